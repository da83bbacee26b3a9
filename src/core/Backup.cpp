/*
 * Backs up, restores and clears the shop database. BackupDatabaseTo has the data module copy the
 * database and, on success, stores the target as the per-user DBPath setting that LastBackupFile
 * reads back. RestoreDatabaseFrom closes every connection, runs RestoreDatabaseFile through
 * RunBlocking and then UpgradeDatabase. ClearTestData empties most tables in one write.
 */
#include "Backup.h"

#include "AppGlobals.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "ProgramHooks.h"
#include "Schema.h"
#include "WholeDatabase.h"

#include <QStringList>

QString ProposedBackupFileName(const QDateTime &dt)
{
    QString stamp = dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    stamp.replace(QLatin1Char(':'), QStringLiteral("："));
    return QStringLiteral("Corvane_V%1[%2].db").arg(QLatin1String(SchemaVersionText), stamp);
}

bool BackupDatabaseTo(const QString &file)
{
    TMyDataModule *dm = MyDataModule();
    // This stays the failure when there is no data module, so the backup reports failure without
    // touching any file.
    QString failure = QStringLiteral("no database");
    if (dm) {
        ShowInfoWindow(QStringLiteral("数据备份中，请稍等。。。"));
        failure = dm->CopyDatabaseTo(file);
        CloseInfoWindow();
    }
    if (!failure.isEmpty()) {
        qCWarning(lcDb).noquote() << "backup failed:" << failure;
        // A target the backup must never be written to is named with the reason.
        if (failure.startsWith(QStringLiteral("不能备份到")))
            MsgBoxLines(failure.split(QLatin1Char('\n')), 0, 2);
        else
            ShowMsg(QStringLiteral("数据库备份失败！"));
        return false;
    }
    // The copy is already written, so failing to remember its path is only logged and the backup
    // still reports success.
    try {
        dm->SetConfigStr(QStringLiteral("DBPath"), file, 0);
    } catch (const std::exception &error) {
        qCWarning(lcDb).noquote() << "remembering the backup file:" << QString::fromUtf8(error.what());
    }
    ShowMsg(QStringLiteral("数据库备份成功！"));
    return true;
}

QString LastBackupFile()
{
    try {
        if (TMyDataModule *dm = MyDataModule())
            return dm->GetConfigStr(QStringLiteral("DBPath"), QString(), 0);
    } catch (const std::exception &error) {
        qCWarning(lcDb).noquote() << "reading the last backup file:" << QString::fromUtf8(error.what());
    }
    return {};
}

QString RestoreDatabaseFrom(const QString &file)
{
    const QString database = App().DatabasePath;
    // The copy needs the database to itself: this program lets go of it first.
    Db::closeAll();
    ShowInfoWindow(QStringLiteral("数据恢复中，请稍等。。。"));
    const QString failure = RunBlocking([&] { return RestoreDatabaseFile(file, database); });
    CloseInfoWindow();
    if (!failure.isEmpty()) {
        qCWarning(lcDb).noquote() << "restore refused:" << failure;
        return failure;
    }
    // Reached only after a successful copy; a refused restore returns before the schema is
    // touched.
    UpgradeDatabase(0);
    return {};
}

bool ClearTestData()
{
    static const QStringList kept = {QStringLiteral("Config"), QStringLiteral("QuanXian"), QStringLiteral("Users"),
                                     QStringLiteral("Versions")};
    try {
        const QSqlDatabase db = Db::connection();
        const Db::Dialect dialect = Db::Dialect::of(db);
        WriteGuard write(db);
        SqlQuery list(db);
        // The escape makes the underscore literal, so only names starting with sqlite_ are
        // skipped, not every name made of sqlite plus any one character.
        list.exec(QStringLiteral("select name from sqlite_master where type = 'table' and name not like 'sqlite\\_%' "
                                 "escape '\\' order by name"));
        // All names are read before any delete runs, so the listing query is finished first.
        QStringList tables;
        while (list.next())
            tables << list.value(0).toString();
        for (const QString &table : std::as_const(tables)) {
            // Any name containing V_ is skipped, wherever it appears in the name.
            if (table.contains(QStringLiteral("V_")) || kept.contains(table))
                continue;
            // The names come from the database's own catalogue and are quoted as identifiers.
            QString sql = QStringLiteral("Delete From ") + dialect.quote(table);
            // Both category tables keep their top-level rows (PID 0), so the trees still have
            // their roots.
            if (table == QLatin1String("HuiYuanFenLei") || table == QLatin1String("FenLei"))
                sql += QStringLiteral(" where PID <> 0");
            SqlQuery(db).exec(sql);
        }
        // A single commit after every delete, so all the deletes land as one write.
        write.commit();
        // Set only after the commit, so a failed clear never marks the data as cleared.
        MyDataModule()->SetConfigBool(QStringLiteral("HasClear"), true, 0);
        return true;
    } catch (const std::exception &error) {
        qCWarning(lcDb).noquote() << "clearing the test data:" << QString::fromUtf8(error.what());
        Db::closeAll();
        return false;
    }
}
