// Runs one whole-database operation on the shop in argv[2], the way the program
// does, so that the crash tests can stop it (CORVANE_CRASH_AT) at any step:
//   file_operator create|compact|upgrade APPDIR
//   file_operator backup|restore APPDIR FILE
// Prints "done" when the operation finished, exits 1 when it failed.
#include "AppGlobals.h"
#include "Database.h"
#include "MyDataModule.h"
#include "ProgramHooks.h"
#include "Schema.h"
#include "WholeDatabase.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QByteArray operation = argv[1];
    const QString file = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    TMyDataModule module(QString::fromLocal8Bit(argv[2]));
    if (!module.DatabaseRefusal().isEmpty())
        return 1;
    App().CurrentUser = {QStringLiteral("1"), QStringLiteral("管理员"), QString(), QStringLiteral("_")};
    bool ok = true;
    if (operation == "compact") {
        ok = module.CompactAndRepair(App().DatabasePath) == 1;
    } else if (operation == "backup") {
        ok = module.CopyDatabaseTo(file).isEmpty();
    } else if (operation == "upgrade") {
        module.CheckSchemaVersion();
    } else if (operation == "restore") {
        bool restarted = false;
        SetRestartHandler([&] { restarted = true; });
        Db::closeAll();
        ok = RestoreDatabaseFile(file, App().DatabasePath).isEmpty();
        if (ok)
            UpgradeDatabase(0);
        ok = ok && restarted;
    } else if (operation != "create") {
        return 2;
    }
    std::printf(ok ? "done\n" : "failed\n");
    return ok ? 0 : 1;
}
