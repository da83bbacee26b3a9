/*
 * Gives tests database files they can build and inspect outside the data modules. DatabaseFile
 * opens a path on its own uniquely named Qt connection and releases that connection on
 * destruction. The two build functions use it to create a file and close it again. DatabaseContent
 * reads a finished file as ordered text, so two databases can be compared by string.
 */
#include "DatabaseFiles.h"

#include "Database.h"
#include "Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>

QString TestDataPath(const QString &name)
{
    QString folder = qEnvironmentVariable("CORVANE_TEST_DATA");
    if (folder.isEmpty())
        folder = QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/../core/data");
    return QDir(folder).filePath(name);
}

DatabaseFile::DatabaseFile(const QString &path)
{
    // The process-wide counter gives each instance its own connection name, so several files can
    // be open at once.
    static std::atomic<int> counter{0};
    m_name = QStringLiteral("CorvaneTestFile%1").arg(++counter);
    QDir().mkpath(QFileInfo(path).absolutePath());
    Db::open(path, m_name);
}

DatabaseFile::~DatabaseFile()
{
    {
        // The handle lives in its own block so it is destroyed before removeDatabase is called.
        // Passing false fetches the connection without reopening it.
        QSqlDatabase database = QSqlDatabase::database(m_name, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase DatabaseFile::db() const
{
    return QSqlDatabase::database(m_name, false);
}

void DatabaseFile::exec(const QString &sql, const QVariantMap &params)
{
    Exec(sql, params, db());
}

QVariant DatabaseFile::scalar(const QString &sql, const QVariantMap &params)
{
    return ScalarValue(sql, params, db());
}

void BuildDatabaseFromScript(const QString &path, const QString &scriptFile)
{
    QFile script(scriptFile);
    // The script is checked before the DatabaseFile is made, so an unreadable script throws
    // DbError without opening the target path.
    if (!script.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("cannot read ") + scriptFile);
    DatabaseFile file(path);
    RunSqlScript(file.db(), QString::fromUtf8(script.readAll()));
}

void BuildDatabaseWithVersion(const QString &path, const QString &version)
{
    CreateDatabase(path);
    DatabaseFile file(path);
    file.exec(QStringLiteral("update Versions set Versions = :Versions"), {{QStringLiteral("Versions"), version}});
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString DatabaseContent(const QString &path)
{
    if (!QFileInfo::exists(path))
        return QStringLiteral("<missing>");
    static std::atomic<int> dumps{0};
    const QString name = QStringLiteral("ContentDump%1").arg(++dumps);
    QStringList dump;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            dump << QStringLiteral("<cannot open>");
        } else {
            QSqlQuery schema(db);
            // Sorting by type and name makes the dump independent of creation order. Table names
            // are collected for the row pass.
            schema.exec(QStringLiteral("select type, name, sql from sqlite_master order by type, name"));
            QStringList tables;
            while (schema.next()) {
                dump << schema.value(2).toString();
                if (schema.value(0).toString() == QLatin1String("table"))
                    tables << schema.value(1).toString();
            }
            if (schema.lastError().isValid())
                dump << QStringLiteral("<error> ") + schema.lastError().text();
            for (const QString &table : std::as_const(tables)) {
                QSqlQuery rows(db);
                // Rows come in rowid order, each as the table name followed by its values joined
                // by '|'. For example, a Users row (1, 'a') becomes "Users|1|a".
                rows.exec(QStringLiteral("select * from \"%1\" order by rowid").arg(table));
                while (rows.next()) {
                    QStringList values{table};
                    for (int i = 0; i < rows.record().count(); ++i)
                        values << rows.value(i).toString();
                    dump << values.join(QLatin1Char('|'));
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return dump.join(QLatin1Char('\n'));
}
