#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <stdexcept>

// The one exception type for database failures; carries the driver's text.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString &text);
    QString text() const { return m_text; }

private:
    QString m_text;
};

namespace Db {

// Name of the GUI thread's connection; other threads get their own name.
QString mainConnectionName();

// The calling thread's connection to App().DatabasePath, opened on first use.
// Throws DbError when the file cannot be opened.
QSqlDatabase connection();

// Opens a connection with the program's SQLite settings (WAL journal, full sync,
// busy timeout). Throws DbError on failure.
QSqlDatabase open(const QString &path, const QString &connectionName, int busyTimeoutMs = 5000);

// Closes and forgets the calling thread's connection (the next connection() reopens it).
void closeThisThread();

// Closes and forgets every connection to the database, on every thread's name.
void closeAll();

// Stored date-time text: "yyyy-MM-dd HH:mm:ss" (sortable, so BETWEEN works).
QString dateTimeText(const QDateTime &dt);
QDateTime parseDateTime(const QVariant &value);

// "%text%" with LIKE wildcards escaped; use with "LIKE :p ESCAPE '\'".
QString likeContains(const QString &text);

// Deletes a database file with its -wal, -shm and -journal companions.
void removeDatabaseFiles(const QString &path);

// True when name is a table of the schema (for statements whose table varies).
bool isKnownTable(const QString &name);

} // namespace Db

// A failure that is handled where it happens but must not pass silently: written to stderr.
void LogError(const char *what, const QString &text);

// QSqlQuery that throws DbError instead of returning false.
class SqlQuery
{
public:
    explicit SqlQuery(const QSqlDatabase &db = Db::connection());

    SqlQuery &prepare(const QString &sql);
    SqlQuery &bind(const QString &placeholder, const QVariant &value);
    SqlQuery &exec();
    SqlQuery &exec(const QString &sql);   // unprepared statement without parameters

    bool next() { return m_query.next(); }
    QVariant value(const QString &column) const { return m_query.value(column); }
    QVariant value(int index) const { return m_query.value(index); }
    int rowsAffected() const { return m_query.numRowsAffected(); }
    QVariant lastInsertId() const { return m_query.lastInsertId(); }
    QSqlQuery &raw() { return m_query; }

private:
    QSqlQuery m_query;
    QString m_sql;
};

// Runs one statement with named parameters; returns the executed query.
SqlQuery Exec(const QString &sql, const QVariantMap &params = {}, const QSqlDatabase &db = Db::connection());

// Value of the first column of the first row, or an invalid QVariant when there is no row.
QVariant ScalarValue(const QString &sql, const QVariantMap &params = {}, const QSqlDatabase &db = Db::connection());

// RAII write transaction (BEGIN IMMEDIATE): rolls back unless commit() was called.
class Transaction
{
public:
    explicit Transaction(const QSqlDatabase &db = Db::connection());
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    void rollback();

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

// RAII savepoint: a transaction of its own when none is open, a nested part of the
// caller's transaction otherwise. Rolls its part back unless released. name is the
// caller's fixed identifier.
class Savepoint
{
public:
    explicit Savepoint(const QString &name, const QSqlDatabase &db = Db::connection());
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;

    void release();

private:
    QSqlDatabase m_db;
    QString m_name;
    bool m_open = false;
};
