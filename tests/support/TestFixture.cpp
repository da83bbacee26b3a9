/*
 * Builds a throwaway shop for each test. The constructor resets the globals and the clock, sends
 * prompts to the scripted sink, copies in an optional existing database, and opens the data module
 * in a temporary folder. The destructor undoes these steps in reverse. FirstRow and RowCount query
 * a connection for checks, and ZipPartText reads a zip member through the external unzip program.
 */
#include "TestFixture.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "Database.h"
#include "MyDataModule.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlRecord>
#include <QTest>

TestShop::TestShop(const QString &existingDatabase)
{
    QVERIFY2(m_dir.isValid(), "temp dir");
    ResetApp();
    Clock::reset();
    SetMessageSink(&m_messages);
    if (!existingDatabase.isEmpty()) {
        QDir(m_dir.path()).mkpath(QStringLiteral("data"));
        QFile::copy(existingDatabase, m_dir.filePath(QStringLiteral("data/Corvane.db")));
        // QFile::copy keeps the source's permissions, so owner read-write is set to let the module
        // write to the copy even when the source is read-only.
        QFile(m_dir.filePath(QStringLiteral("data/Corvane.db")))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    m_module = std::make_unique<TMyDataModule>(m_dir.path());
    // A copied database is left with no one logged in; only a new one gets user 1.
    if (existingDatabase.isEmpty())
        loginAs(1);
}

TestShop::~TestShop()
{
    // The module goes before Db::closeAll() so none of its parts outlive the connections being
    // closed.
    m_module.reset();
    Db::closeAll();
    SetMessageSink(nullptr);
    Clock::reset();
    ResetApp();
}

QString TestShop::appDir() const
{
    return App().AppDir;
}

QString TestShop::databasePath() const
{
    return App().DatabasePath;
}

void TestShop::loginAs(qint64 userId)
{
    const QVariantMap user = FirstRow(QStringLiteral("select * from Users where ID = :ID"),
                                      {{QStringLiteral("ID"), userId}});
    App().CurrentUser.UserID = QString::number(userId);
    App().CurrentUser.UserName = user.value(QStringLiteral("Name")).toString();
    App().CurrentUser.UserPwdHash = user.value(QStringLiteral("Pwd")).toString();
    App().CurrentUser.Permissions = user.value(QStringLiteral("QuanXian")).toString();
}

void TestShop::reopen()
{
    // CurrentUser is saved before the module is rebuilt and is put back afterwards, so the same
    // login survives the reopen.
    const UserRecord user = App().CurrentUser;
    m_module.reset();
    Db::closeAll();
    m_module = std::make_unique<TMyDataModule>(m_dir.path());
    App().CurrentUser = user;
}

QVariantMap FirstRow(const QString &sql, const QVariantMap &params, const QSqlDatabase &db)
{
    QVariantMap row;
    SqlQuery query = Exec(sql, params, db);
    // No row gives an empty map, not a map of null values.
    if (!query.next())
        return row;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        row.insert(record.fieldName(i), query.value(i));
    return row;
}

int RowCount(const QString &table, const QString &where, const QVariantMap &params, const QSqlDatabase &db)
{
    QString sql = QStringLiteral("select count(*) from ") + table;
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where;
    return ScalarValue(sql, params, db).toInt();
}

QString ZipPartText(const QString &file, const QString &part)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, part});
    // Waits up to 60 s. A timeout or a failed start gives an empty string, the same as an empty
    // part.
    if (!unzip.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(unzip.readAllStandardOutput());
}
