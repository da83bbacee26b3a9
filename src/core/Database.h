#pragma once

#include "Money.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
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

// Name of the GUI thread's connection.
QString mainConnectionName();

// The calling thread's connection. On the GUI thread: the shop database
// (App().DatabasePath), opened on first use. On any other thread: the
// ThreadConnection that thread installed; without one this throws, it never opens
// a connection behind the thread's back. Throws DbError when the file cannot be opened.
QSqlDatabase connection();

// What a connection is opened from: a plain value, so a worker thread takes a copy
// on the GUI thread and never reads the application globals itself.
struct ConnectionSpec
{
    QString driver = QStringLiteral("QSQLITE");
    QString databaseName;       // SQLite: the file; PostgreSQL: the database
    QString host;               // PostgreSQL only
    int port = -1;
    QString user;
    QString password;
    QString options;            // extra driver options (PostgreSQL: "connect_timeout=5" …)
    int busyTimeoutMs = 5000;   // SQLite only
};

// The shop database as the GUI thread sees it (App().DatabasePath).
ConnectionSpec localDatabaseSpec();

// Opens a connection with the program's settings (SQLite: WAL journal, full sync,
// busy timeout). Throws DbError on failure.
QSqlDatabase open(const ConnectionSpec &spec, const QString &connectionName);
QSqlDatabase open(const QString &path, const QString &connectionName, int busyTimeoutMs = 5000);

// Closes and forgets the GUI thread's connection (the next connection() reopens it).
void closeThisThread();

// Closes and forgets the GUI thread's connections to the shop database.
void closeAll();

// A worker thread's own connection: created at the top of the thread's run(),
// with a name no other thread ever had, removed in its destructor. While it lives,
// connection() on that thread returns it. One per thread at a time.
class ThreadConnection
{
public:
    explicit ThreadConnection(const ConnectionSpec &spec);
    ~ThreadConnection();
    ThreadConnection(const ThreadConnection &) = delete;
    ThreadConnection &operator=(const ThreadConnection &) = delete;

    QSqlDatabase database() const;
    QString name() const { return m_name; }

private:
    QString m_name;
    ThreadConnection *m_previous = nullptr;
};

// The few places where SQLite and PostgreSQL speak differently. Chosen from the
// connection's driver; everything else is written once in portable SQL
// (LIMIT, aliased derived tables, RETURNING, "||").
class Dialect
{
public:
    enum Kind { SQLite, PostgreSQL };

    static Dialect of(const QSqlDatabase &db);
    explicit Dialect(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }

    // Statement that begins a write transaction (empty: use the driver's transaction()).
    QString beginWrite() const;
    // Month (1..12), day of month and year of a stored date-time, as integer expressions.
    QString month(const QString &expression) const;
    QString day(const QString &expression) const;
    QString year(const QString &expression) const;
    // Text concatenation of the parts.
    QString concat(const QStringList &parts) const;
    // An identifier that is a reserved word (Check) quoted.
    QString quote(const QString &identifier) const;
    // A money or points expression rounded to the four decimals Money keeps (a
    // floating value, like the REAL and double precision columns).
    QString roundedMoney(const QString &expression) const;

private:
    Kind m_kind;
};

// Runs an INSERT with "RETURNING ID" appended and returns the new row's ID
// (portable: no rowid, no lastInsertId()).
qint64 InsertReturningId(const QSqlDatabase &db, const QString &insertSql, const QVariantMap &params);

// Stored date-time text: "yyyy-MM-dd HH:mm:ss" (sortable, so BETWEEN works).
QString dateTimeText(const QDateTime &dt);
QDateTime parseDateTime(const QVariant &value);

// A stored amount read back (Money::fromDb: Null is 0); DbError when what is stored
// is no amount within range, so that it fails like the read it came from.
Money moneyValue(const QVariant &value);
Points pointsValue(const QVariant &value);
// The same, but 0 for what is no amount (as the stored value's text reads back).
Money moneyOrZero(const QVariant &value);

// "%text%" with LIKE wildcards escaped; use with "LIKE :p ESCAPE '\'".
QString likeContains(const QString &text);

// Deletes a database file with its -wal, -shm and -journal companions.
void removeDatabaseFiles(const QString &path);

// True when name is a table of the schema (for statements whose table varies).
bool isKnownTable(const QString &name);

} // namespace Db

// QSqlQuery that throws DbError instead of returning false. On a PostgreSQL
// connection the statement runs through PgStatement instead (libpq's unnamed
// statements with the values as parameters: nothing is prepared on the server by
// name and no value is written into the text), so statements work the same through
// a connection pooler in transaction mode; raw() is then not the statement run.
class SqlQuery
{
public:
    explicit SqlQuery(const QSqlDatabase &db = Db::connection());

    // A statement kept prepared on db (see Db::StatementCache): taken from the
    // connection's cache or prepared now; it goes back, reset and with its values
    // cleared, when the last copy of this query is gone. A statement in use is
    // never handed out twice, so a query may run while another of the same text
    // is still being read.
    static SqlQuery kept(const QSqlDatabase &db, const QString &sql);

    SqlQuery &prepare(const QString &sql);
    SqlQuery &bind(const QString &placeholder, const QVariant &value);
    SqlQuery &exec();
    SqlQuery &exec(const QString &sql);   // unprepared statement without parameters
    // Runs the prepared statement; false (nothing thrown) when it failed: lastError() says why.
    bool tryExec();
    QSqlError lastError() const;

    bool next();
    QVariant value(const QString &column) const;
    QVariant value(int index) const;
    int rowsAffected() const;
    // The result's columns (names and types).
    QSqlRecord record() const;
    QVariant lastInsertId() const;
    QSqlQuery &raw();

private:
    // The QSqlQuery, shared by the copies of this query (QSqlQuery itself is not
    // meant to be copied); a kept one goes back to its connection's cache.
    struct Statement;
    SqlQuery(std::shared_ptr<Statement> statement, const QString &sql);
    void release();   // the statement no longer goes back to the cache

    std::shared_ptr<Statement> m_statement;
    QString m_sql;
};

namespace Db {

// The statements kept prepared per connection of the calling thread: Exec,
// ScalarValue and the write guard's own statements run from it instead of parsing
// their text again on every call. Forgotten when a connection is closed through
// this module (and whenever a connection's handle changed).
namespace StatementCache {
// Finalizes the statements kept for the connection (all of this thread's when empty).
void forget(const QString &connectionName = QString());
// Statements kept for the connection now (for tests and benchmarks).
int size(const QString &connectionName);
} // namespace StatementCache

} // namespace Db

// Runs one statement with named parameters; returns the executed query. The
// statement is kept prepared on its connection (SqlQuery::kept).
SqlQuery Exec(const QString &sql, const QVariantMap &params = {}, const QSqlDatabase &db = Db::connection());

// Value of the first column of the first row, or an invalid QVariant when there is no row.
QVariant ScalarValue(const QString &sql, const QVariantMap &params = {}, const QSqlDatabase &db = Db::connection());

// The one write guard. It nests: the outermost guard of a connection begins the
// write (SQLite: BEGIN IMMEDIATE, so it never loses to another writer after a
// read; PostgreSQL: the driver's transaction, so a commit that the server turned
// into a rollback is seen), every guard inside it is a savepoint. A guard that is
// not committed undoes its own level when it goes out of scope; an inner level's
// failure can be caught and the outer write goes on. Never hold one across a
// network call or a long computation: other writers wait for it.
class WriteGuard
{
public:
    explicit WriteGuard(const QSqlDatabase &db = Db::connection());
    ~WriteGuard();
    WriteGuard(const WriteGuard &) = delete;
    WriteGuard &operator=(const WriteGuard &) = delete;

    // Outermost: makes the write durable (throws DbError when the commit fails; the
    // write is then undone). Inner: keeps this level's changes in the outer write.
    void commit();
    // Undoes this level now.
    void rollback();

    // 0 for the outermost guard of the connection, 1 for the first savepoint …
    int depth() const { return m_depth; }
    // Guards open on the connection (0 when no write is open).
    static int openDepth(const QSqlDatabase &db);

private:
    void close();

    QSqlDatabase m_db;
    int m_depth = 0;
    bool m_open = false;
};
