#include "Database.h"

#include "AppGlobals.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QSqlError>
#include <QThread>

#include <cstdio>

DbError::DbError(const QString &text)
    : std::runtime_error(text.toStdString())
    , m_text(text)
{
}

namespace Db {

namespace {
QString threadConnectionName()
{
    QThread *mainThread = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    if (!mainThread || QThread::currentThread() == mainThread)
        return mainConnectionName();
    return mainConnectionName() + QLatin1Char('_')
           + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

QString errorText(const QSqlError &error)
{
    QString text = error.driverText();
    if (!error.databaseText().isEmpty())
        text += QStringLiteral(": ") + error.databaseText();
    return text;
}
} // namespace

QString mainConnectionName()
{
    return QStringLiteral("MyADOConnection");
}

QSqlDatabase open(const QString &path, const QString &connectionName, int busyTimeoutMs)
{
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
                          ? QSqlDatabase::database(connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    if (db.isOpen() && db.databaseName() == path)
        return db;
    db.close();
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open())
        throw DbError(errorText(db.lastError()));
    QSqlQuery pragma(db);
    for (const char *statement : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=OFF"}) {
        if (!pragma.exec(QString::fromLatin1(statement))) {
            const QString text = errorText(pragma.lastError());
            db.close();
            throw DbError(text);
        }
    }
    return db;
}

QSqlDatabase connection()
{
    const QString name = threadConnectionName();
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
    }
    if (App().DatabasePath.isEmpty())
        throw DbError(QStringLiteral("no database path set"));
    return open(App().DatabasePath, name);
}

void closeThisThread()
{
    const QString name = threadConnectionName();
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void closeAll()
{
    const QStringList names = QSqlDatabase::connectionNames();
    for (const QString &name : names) {
        if (!name.startsWith(mainConnectionName()))
            continue;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

QString dateTimeText(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime parseDateTime(const QVariant &value)
{
    if (value.isNull())
        return {};
    const QString text = value.toString().trimmed();
    for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss",
                               "yyyy-M-d H:mm:ss", "yyyy-MM-dd", "yyyy-M-d"}) {
        const QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(format));
        if (dt.isValid())
            return dt;
    }
    return {};
}

QString likeContains(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

void removeDatabaseFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

bool isKnownTable(const QString &name)
{
    static const QSet<QString> tables = {
        QStringLiteral("ChongZhiRecord"), QStringLiteral("Config"), QStringLiteral("DaiJinQuan"),
        QStringLiteral("DanGaoPei"), QStringLiteral("DanGaoPeiJinHuo"), QStringLiteral("DanGaoPeiShiYong"),
        QStringLiteral("DeleteRecord"), QStringLiteral("FenLei"), QStringLiteral("GuaZhang"),
        QStringLiteral("HuiYuan"), QStringLiteral("HuiYuanAddr"), QStringLiteral("HuiYuanFenLei"),
        QStringLiteral("JiaoBan"), QStringLiteral("JiaoBanDetail"), QStringLiteral("JiFenDuiHuanRecord"),
        QStringLiteral("Languages"), QStringLiteral("MyFiles"), QStringLiteral("PanDianRecord"),
        QStringLiteral("PanDianTemp"), QStringLiteral("PeiHuo"), QStringLiteral("PeiSong"),
        QStringLiteral("QuanXian"), QStringLiteral("RiZhi"), QStringLiteral("Sell"), QStringLiteral("SellRecord"),
        QStringLiteral("ShangHuoCheHuo"), QStringLiteral("ShangPin"), QStringLiteral("ShangPinTuiHuo"),
        QStringLiteral("TeShuYaoQiu"), QStringLiteral("TiaoMaTab"), QStringLiteral("Users"),
        QStringLiteral("Versions"), QStringLiteral("YuanGong"), QStringLiteral("ZhangWu")};
    return tables.contains(name);
}

} // namespace Db

void LogError(const char *what, const QString &text)
{
    std::fprintf(stderr, "corvane: %s: %s\n", what, qPrintable(text));
}

SqlQuery::SqlQuery(const QSqlDatabase &db)
    : m_query(db)
{
    m_query.setForwardOnly(true);
}

SqlQuery &SqlQuery::prepare(const QString &sql)
{
    m_sql = sql;
    if (!m_query.prepare(sql))
        throw DbError(Db::errorText(m_query.lastError()) + QStringLiteral(" [") + sql + QLatin1Char(']'));
    return *this;
}

SqlQuery &SqlQuery::bind(const QString &placeholder, const QVariant &value)
{
    m_query.bindValue(placeholder, value);
    return *this;
}

SqlQuery &SqlQuery::exec()
{
    if (!m_query.exec())
        throw DbError(Db::errorText(m_query.lastError()) + QStringLiteral(" [") + m_sql + QLatin1Char(']'));
    return *this;
}

SqlQuery &SqlQuery::exec(const QString &sql)
{
    m_sql = sql;
    if (!m_query.exec(sql))
        throw DbError(Db::errorText(m_query.lastError()) + QStringLiteral(" [") + sql + QLatin1Char(']'));
    return *this;
}

SqlQuery Exec(const QString &sql, const QVariantMap &params, const QSqlDatabase &db)
{
    SqlQuery query(db);
    query.prepare(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.bind(QLatin1Char(':') + it.key(), it.value());
    query.exec();
    return query;
}

QVariant ScalarValue(const QString &sql, const QVariantMap &params, const QSqlDatabase &db)
{
    SqlQuery query = Exec(sql, params, db);
    return query.next() ? query.value(0) : QVariant();
}

Transaction::Transaction(const QSqlDatabase &db)
    : m_db(db)
{
    SqlQuery(m_db).exec(QStringLiteral("BEGIN IMMEDIATE"));
    m_open = true;
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("ROLLBACK")))
        std::fprintf(stderr, "corvane: rollback failed: %s\n", qPrintable(query.lastError().text()));
}

void Transaction::commit()
{
    SqlQuery(m_db).exec(QStringLiteral("COMMIT"));
    m_open = false;
}

void Transaction::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    SqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
}

Savepoint::Savepoint(const QString &name, const QSqlDatabase &db)
    : m_db(db)
    , m_name(name)
{
    SqlQuery(m_db).exec(QStringLiteral("SAVEPOINT ") + m_name);
    m_open = true;
}

Savepoint::~Savepoint()
{
    if (!m_open)
        return;
    QSqlQuery undo(m_db);
    if (!undo.exec(QStringLiteral("ROLLBACK TO ") + m_name) || !undo.exec(QStringLiteral("RELEASE ") + m_name))
        std::fprintf(stderr, "corvane: savepoint rollback failed: %s\n", qPrintable(undo.lastError().text()));
}

void Savepoint::release()
{
    SqlQuery(m_db).exec(QStringLiteral("RELEASE ") + m_name);
    m_open = false;
}
