#include "AdminCommands.h"

#include "AppGlobals.h"
#include "Database.h"
#include "Installation.h"
#include "MyDataModule.h"
#include "Schema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

void out(const QString &text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

void err(const QString &text)
{
    std::fprintf(stderr, "CorvaneManager: %s\n", qPrintable(text));
}

struct Options
{
    bool version = false;
    bool init = false;
    QString backup;
    QString dataDir;
    QString error;
};

Options parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption init(QStringLiteral("init"));
    const QCommandLineOption backup(QStringLiteral("backup"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QString(), QStringLiteral("DIR"));
    parser.addOptions({version, init, backup, dataDir});
    Options options;
    if (!parser.parse(arguments)) {
        options.error = parser.errorText();
        return options;
    }
    options.version = parser.isSet(version);
    options.init = parser.isSet(init);
    options.backup = parser.value(backup);
    options.dataDir = parser.value(dataDir);
    return options;
}

QString storedVersion()
{
    return ScalarValue(QStringLiteral("Select Versions from Versions")).toString();
}

int runInit()
{
    const bool existed = QFileInfo::exists(App().DatabasePath);
    TMyDataModule module(App().AppDir);
    try {
        Db::connection();
        if (existed)
            module.CheckSchemaVersion();
        const QString version = storedVersion();
        out(QStringLiteral("schema version %1").arg(version));
        const double value = version.toDouble();
        if (value > SchemaVersion + 1e-9) {
            err(QStringLiteral("the database at %1 is newer than this program (%2)")
                    .arg(App().DatabasePath, QLatin1String(SchemaVersionText)));
            return 3;
        }
        if (value < SchemaVersion - 1e-9) {
            err(QStringLiteral("the database at %1 could not be brought to version %2")
                    .arg(App().DatabasePath, QLatin1String(SchemaVersionText)));
            return 1;
        }
        return 0;
    } catch (const DbError &error) {
        err(QStringLiteral("cannot open the database %1: %2").arg(App().DatabasePath, error.text()));
        return 1;
    }
}

int runBackup(const QString &file)
{
    if (!QFileInfo::exists(App().DatabasePath)) {
        err(QStringLiteral("no database at %1").arg(App().DatabasePath));
        return 1;
    }
    TMyDataModule module(App().AppDir);
    const QString failure = module.CopyDatabaseTo(QFileInfo(file).absoluteFilePath());
    if (!failure.isEmpty()) {
        err(QStringLiteral("backup failed: %1").arg(failure));
        return 1;
    }
    out(QFileInfo(file).absoluteFilePath());
    return 0;
}

} // namespace

QString DataDirArgument(const QStringList &arguments)
{
    return parse(arguments).dataDir;
}

int RunAdminCommand(const QStringList &arguments)
{
    const Options options = parse(arguments);
    if (!options.error.isEmpty()) {
        err(options.error);
        return 2;
    }
    if (options.version) {
        out(QStringLiteral("CorvaneManager %1").arg(QLatin1String(SchemaVersionText)));
        return 0;
    }
    if (!options.init && options.backup.isEmpty())
        return -1;

    App().AppDir = ResolveAppDir(options.dataDir);
    App().DatabasePath = App().AppDir + QStringLiteral("/data/Corvane.db");
    if (options.init)
        return runInit();
    return runBackup(options.backup);
}
