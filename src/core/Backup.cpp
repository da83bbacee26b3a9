#include "Backup.h"

#include "AppGlobals.h"
#include "Messages.h"
#include "MyDataModule.h"

#include <cstdio>

QString ProposedBackupFileName(const QDateTime &dt)
{
    QString stamp = dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    stamp.replace(QLatin1Char(':'), QStringLiteral("："));
    return QStringLiteral("Corvane_V%1[%2].db").arg(QLatin1String(SchemaVersionText), stamp);
}

bool BackupDatabaseTo(const QString &file)
{
    TMyDataModule *dm = MyDataModule();
    const QString failure = dm ? dm->CopyDatabaseTo(file) : QStringLiteral("no database");
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "corvane: backup failed: %s\n", qPrintable(failure));
        ShowMsg(QStringLiteral("数据库备份失败！"));
        return false;
    }
    try {
        dm->SetConfigStr(QStringLiteral("DBPath"), file, 0);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "corvane: remembering the backup file: %s\n", error.what());
    }
    ShowMsg(QStringLiteral("数据库备份成功！"));
    return true;
}
