#include "Database.h"

#include "AppGlobals.h"
#include "Logging.h"
#include "PgStatement.h"
#include "WalCheckpointer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>

#include <sqlite3.h>

#include <atomic>

DbError::DbError(const QString &text)
    : std::runtime_error(text.toStdString())
    , m_text(text)
{
}

namespace Db {

namespace {

// The connection a worker thread installed (nullptr on the GUI thread and on
// threads without one).
thread_local ThreadConnection *installedConnection = nullptr;

bool onGuiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object every thread counts as the GUI thread, so connection() hands
    // out the shared named connection.
    return !app || QThread::currentThread() == app->thread();
}

QString errorText(const QSqlError &error)
{
    // For example, a driver text "X" and a database text "Y" become "X: Y"; an empty database text
    // leaves only "X".
    QString text = error.driverText();
    if (!error.databaseText().isEmpty())
        text += QStringLiteral(": ") + error.databaseText();
    return text;
}

void applySqliteSettings(QSqlDatabase &db)
{
    QSqlQuery pragma(db);
    for (const char *statement : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=OFF"}) {
        if (!pragma.exec(QString::fromLatin1(statement))) {
            const QString text = errorText(pragma.lastError());
            // Closing before the throw means open() never returns a half-configured connection,
            // and the next open() sees it closed and configures it again.
            db.close();
            throw DbError(text);
        }
    }
}

// The shop connection's commits never copy the WAL back into the database file
// themselves (a scan would wait for the database file to be written and synced):
// the checkpointer does it on a thread of its own.
void checkpointInBackground(const QSqlDatabase &db)
{
    // Only the SQLite driver hands out a handle typed "sqlite3*"; any other driver gets no
    // checkpointer.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    // The variant holds the sqlite3 pointer itself, so data() points at that pointer and is
    // dereferenced once.
    if (sqlite3 *raw = *static_cast<sqlite3 *const *>(handle.data()))
        WalCheckpointer::watch(raw, db.databaseName());
}

} // namespace

QString mainConnectionName()
{
    return QStringLiteral("MyADOConnection");
}

ConnectionSpec localDatabaseSpec()
{
    ConnectionSpec spec;
    spec.databaseName = App().DatabasePath;
    return spec;
}

QSqlDatabase open(const ConnectionSpec &spec, const QString &connectionName)
{
    // database(name, false) fetches without opening, so the check below decides whether a reopen
    // is needed.
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
                          ? QSqlDatabase::database(connectionName, false)
                          : QSqlDatabase::addDatabase(spec.driver, connectionName);
    // An open connection with the same driver, database name, host and port is returned as is.
    // User, password and options are not compared.
    if (db.isOpen() && db.driverName() == spec.driver && db.databaseName() == spec.databaseName
        && db.hostName() == spec.host && db.port() == spec.port)
        return db;
    // Closing finalizes the handle's statements, so the checkpointer first stops watching the main
    // connection and this name's kept statements are dropped.
    if (connectionName == mainConnectionName())
        WalCheckpointer::forget();
    StatementCache::forget(connectionName);
    db.close();
    // addDatabase with a driver that is not loaded gives an invalid connection, and that is
    // reported here as an unavailable driver.
    if (!db.isValid())
        throw DbError(QStringLiteral("database driver %1 is not available").arg(spec.driver));
    db.setDatabaseName(spec.databaseName);
    db.setHostName(spec.host);
    db.setPort(spec.port);
    db.setUserName(spec.user);
    db.setPassword(spec.password);
    const bool sqlite = spec.driver == QLatin1String("QSQLITE");
    QString options = spec.options;
    if (sqlite) {
        const QString busy = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(spec.busyTimeoutMs);
        // For example, options "A=1" with busyTimeoutMs 5000 become
        // "A=1;QSQLITE_BUSY_TIMEOUT=5000". Empty options give the busy setting alone.
        options = options.isEmpty() ? busy : options + QLatin1Char(';') + busy;
    }
    db.setConnectOptions(options);
    if (!db.open())
        throw DbError(errorText(db.lastError()));
    if (sqlite)
        applySqliteSettings(db);
    return db;
}

QSqlDatabase open(const QString &path, const QString &connectionName, int busyTimeoutMs)
{
    ConnectionSpec spec;
    spec.databaseName = path;
    spec.busyTimeoutMs = busyTimeoutMs;
    return open(spec, connectionName);
}

QSqlDatabase connection()
{
    // A worker never falls back to the main connection, because a Qt connection may only be used
    // on the thread that created it.
    if (!onGuiThread()) {
        if (!installedConnection)
            throw DbError(QStringLiteral("no database connection on this thread (create a Db::ThreadConnection first)"));
        return installedConnection->database();
    }
    const QString name = mainConnectionName();
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
    }
    if (App().DatabasePath.isEmpty())
        throw DbError(QStringLiteral("no database path set"));
    // Only the data module creates the shop database (complete, under a temporary
    // name); a query never leaves an empty file where the shop's data belongs.
    if (!QFileInfo::exists(App().DatabasePath))
        throw DbError(QStringLiteral("the shop database %1 does not exist").arg(App().DatabasePath));
    // The background checkpointer is attached only when the connection is newly opened here; the
    // early return above skips it.
    QSqlDatabase db = open(localDatabaseSpec(), name);
    checkpointInBackground(db);
    return db;
}

void closeThisThread()
{
    // On a worker thread this does nothing.
    if (!onGuiThread())
        return;   // a worker's connection ends with its ThreadConnection
    const QString name = mainConnectionName();
    if (!QSqlDatabase::contains(name))
        return;
    WalCheckpointer::forget();
    StatementCache::forget(name);
    {
        // The QSqlDatabase copy leaves scope before removeDatabase, which would otherwise warn
        // that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void closeAll()
{
    const QStringList names = QSqlDatabase::connectionNames();
    for (const QString &name : names) {
        // Matches by prefix, so the main connection and any name that starts with it are closed.
        // ThreadConnection names use another prefix, so worker connections are left to their
        // owners.
        if (!name.startsWith(mainConnectionName()))
            continue;
        if (name == mainConnectionName())
            WalCheckpointer::forget();
        StatementCache::forget(name);
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

ThreadConnection::ThreadConnection(const ConnectionSpec &spec)
{
    // One counter for all threads gives each connection a distinct name. It is atomic because
    // workers may construct connections at the same time.
    static std::atomic<quint64> counter{0};
    m_name = QStringLiteral("CorvaneThread_%1").arg(++counter);
    try {
        open(spec, m_name);
    } catch (...) {
        // Nothing is installed, and the name is not left behind either.
        QSqlDatabase::removeDatabase(m_name);
        throw;
    }
    // Installed connections stack: a nested ThreadConnection on the same thread shadows the outer
    // one until it is destroyed, so nested ones must end in the reverse order of their creation.
    m_previous = installedConnection;
    installedConnection = this;
}

ThreadConnection::~ThreadConnection()
{
    // Restores the shadowed connection before closing this one, so connection() never returns this
    // connection while it is closing.
    installedConnection = m_previous;
    StatementCache::forget(m_name);
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase ThreadConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

Dialect Dialect::of(const QSqlDatabase &db)
{
    // Any driver other than QPSQL is treated as SQLite.
    return Dialect(db.driverName() == QLatin1String("QPSQL") ? PostgreSQL : SQLite);
}

QString Dialect::beginWrite() const
{
    // IMMEDIATE takes SQLite's write lock at BEGIN, so a competing writer waits or fails at the
    // start instead of at its first write. The empty text for PostgreSQL makes WriteGuard use
    // QSqlDatabase::transaction().
    return m_kind == SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QString();
}

QString Dialect::month(const QString &expression) const
{
    // For example, month("t.created") on SQLite gives CAST(strftime('%m', t.created) AS INTEGER).
    if (m_kind == SQLite)
        return QStringLiteral("CAST(strftime('%m', ") + expression + QStringLiteral(") AS INTEGER)");
    // The value is cast to TIMESTAMP first, so PostgreSQL can also extract from a column that
    // holds text.
    return QStringLiteral("CAST(EXTRACT(MONTH FROM CAST(") + expression + QStringLiteral(" AS TIMESTAMP)) AS INTEGER)");
}

QString Dialect::day(const QString &expression) const
{
    if (m_kind == SQLite)
        return QStringLiteral("CAST(strftime('%d', ") + expression + QStringLiteral(") AS INTEGER)");
    return QStringLiteral("CAST(EXTRACT(DAY FROM CAST(") + expression + QStringLiteral(" AS TIMESTAMP)) AS INTEGER)");
}

QString Dialect::year(const QString &expression) const
{
    if (m_kind == SQLite)
        return QStringLiteral("CAST(strftime('%Y', ") + expression + QStringLiteral(") AS INTEGER)");
    return QStringLiteral("CAST(EXTRACT(YEAR FROM CAST(") + expression + QStringLiteral(" AS TIMESTAMP)) AS INTEGER)");
}

QString Dialect::concat(const QStringList &parts) const
{
    // Both speak the standard operator; PostgreSQL needs text operands.
    if (m_kind == SQLite)
        return QLatin1Char('(') + parts.join(QStringLiteral(" || ")) + QLatin1Char(')');
    QStringList cast;
    for (const QString &part : parts)
        cast << QStringLiteral("CAST(") + part + QStringLiteral(" AS TEXT)");
    // For example, parts "a" and "1" give (CAST(a AS TEXT) || CAST(1 AS TEXT)) on PostgreSQL and
    // (a || 1) on SQLite.
    return QLatin1Char('(') + cast.join(QStringLiteral(" || ")) + QLatin1Char(')');
}

QString Dialect::roundedMoney(const QString &expression) const
{
    if (m_kind == SQLite)
        return QStringLiteral("round(") + expression + QStringLiteral(", 4)");
    // PostgreSQL's two-argument round takes numeric, hence the cast in, and the cast back to
    // double precision matches SQLite's real result.
    return QStringLiteral("CAST(round(CAST(") + expression + QStringLiteral(" AS numeric), 4) AS double precision)");
}

QString Dialect::quote(const QString &identifier) const
{
    QString escaped = identifier;
    // Doubling embedded quotes is SQL's escape, so a"b becomes "a""b".
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    // PostgreSQL folds unquoted names to lower case and the head-office schema
    // writes them unquoted, so a quoted name there is the lower-case one.
    if (m_kind == PostgreSQL)
        escaped = escaped.toLower();
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString dateTimeText(const QDateTime &dt)
{
    // The text has no time zone and no milliseconds.
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

template <AmountKind Kind>
FixedAmount<Kind> storedAmount(const QVariant &value)
{
    try {
        return FixedAmount<Kind>::fromDb(value);
    } catch (const std::invalid_argument &) {
        // A value that fromDb rejects becomes a DbError quoting the value's text.
        throw DbError(QStringLiteral("'%1' is not an amount").arg(value.toString()));
    }
}

} // namespace

Money moneyValue(const QVariant &value)
{
    return storedAmount<AmountKind::Money>(value);
}

Points pointsValue(const QVariant &value)
{
    return storedAmount<AmountKind::Points>(value);
}

Money moneyOrZero(const QVariant &value)
{
    try {
        return Money::fromDb(value);
    } catch (const std::invalid_argument &) {
        // Unlike moneyValue, an unreadable value gives a default-constructed Money instead of an
        // error.
        return Money();
    }
}

QDateTime parseDateTime(const QVariant &value)
{
    if (value.isNull())
        return {};
    // PostgreSQL hands timestamp columns over as date-time values, not text.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    const QString text = value.toString().trimmed();
    // The formats are tried in order and the first valid parse wins; padded formats come before
    // the unpadded ones that accept single-digit parts.
    for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss",
                               "yyyy-M-d H:mm:ss", "yyyy-MM-dd", "yyyy-M-d"}) {
        const QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(format));
        if (dt.isValid())
            return dt;
    }
    // Text matching no format gives an invalid QDateTime, the same as a null value.
    return {};
}

QString likeContains(const QString &text)
{
    QString escaped = text;
    // Backslashes are escaped first, so the backslashes added for % and _ are not doubled. For
    // example, 50%_off becomes %50\%\_off%.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

void removeDatabaseFiles(const QString &path)
{
    // Removes the main file and its WAL, shared-memory and rollback-journal companions. A missing
    // file makes QFile::remove return false, and that result is ignored.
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
    // Matches exactly and with case, so "shangpin" is not known.
    return tables.contains(name);
}

} // namespace Db

// ---- statements kept prepared per connection ----------------------------------

namespace {

// Kept statements of one connection, valid while the connection keeps its driver
// and its handle (a closed and reopened connection has finalized them).
struct KeptStatements
{
    // QPointer becomes null when the driver is destroyed, so a stale entry is recognised even if a
    // new driver gets the same address.
    QPointer<QSqlDriver> driver;
    const void *handle = nullptr;
    QHash<QString, QList<QSqlQuery>> idle;
    // The number of idle statements over all texts of the connection, capped by
    // MaxKeptPerConnection.
    int count = 0;
};

// Enough for the statements of a screen; beyond it a statement is finalized after use.
constexpr int MaxKeptPerConnection = 200;
// Copies of one statement kept idle (a statement run while another copy is read).
constexpr int MaxKeptPerStatement = 2;

// Connections belong to one thread, and so do their kept statements.
thread_local QHash<QString, KeptStatements> keptStatements;

const void *connectionHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<const void *const *>(handle.data());
}

// The connection's kept statements, emptied first when they belong to an earlier
// opening of the connection.
KeptStatements &keptFor(const QSqlDatabase &db, const void *handle)
{
    KeptStatements &kept = keptStatements[db.connectionName()];
    // A reopened connection has a new handle and its earlier statements were finalized, so the
    // idle lists are dropped instead of reused.
    if (kept.driver != db.driver() || kept.handle != handle) {
        kept.idle.clear();
        kept.count = 0;
        kept.driver = db.driver();
        kept.handle = handle;
    }
    return kept;
}

// True when the statement reads "every column" (select *, t.*, returning *): the
// SQLite driver takes the columns of a result once, at its first row, so such a
// statement must be prepared anew after the table changed; it is never kept.
bool readsEveryColumn(const QString &sql)
{
    // For example, "SELECT * FROM t" finds the word SELECT before the star and returns true, while
    // "count(*)" has "(" before the star and an empty word, so it does not.
    for (qsizetype at = sql.indexOf(QLatin1Char('*')); at >= 0; at = sql.indexOf(QLatin1Char('*'), at + 1)) {
        qsizetype end = at;
        while (end > 0 && sql.at(end - 1).isSpace())
            --end;
        // A star at the very start has nothing before it to test.
        if (end == 0)
            continue;
        const QChar before = sql.at(end - 1);
        if (before == QLatin1Char(',') || before == QLatin1Char('.'))
            return true;
        qsizetype start = end;
        while (start > 0 && sql.at(start - 1).isLetter())
            --start;
        const QStringView word = QStringView(sql).mid(start, end - start);
        for (const char *keyword : {"select", "distinct", "all", "returning"}) {
            if (word.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

struct SqlQuery::Statement
{
    QSqlQuery query;
    // Names the pool entry the destructor returns the query to.
    QString connection;   // set on a kept statement
    QString sql;
    // Compared with the pool entry's handle on return, so a query from an earlier opening of the
    // connection is not pooled.
    const void *handle = nullptr;
    bool keep = false;
    // Recorded only for kept statements, so the destructor can clear those values before the query
    // is reused.
    QStringList bound;    // placeholders given values since the statement was taken
    std::unique_ptr<PgStatement> pg;   // set on a PostgreSQL connection: what runs there

    explicit Statement(QSqlQuery &&q) : query(std::move(q)) {}
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Runs when the last SqlQuery sharing this Statement is destroyed.
    ~Statement()
    {
        if (!keep)
            return;
        // Reset (releases the read a SELECT holds until it is read to the end) and
        // no value of this use is left for the next one.
        query.finish();
        for (const QString &placeholder : std::as_const(bound))
            query.bindValue(placeholder, QVariant());
        const auto found = keptStatements.find(connection);
        // The query goes back only if its connection's entry still exists, belongs to the same
        // opening (same handle and a live driver) and has room. Otherwise it is destroyed with the
        // Statement.
        if (found == keptStatements.end() || found->handle != handle || !found->driver
            || found->count >= MaxKeptPerConnection)
            return;
        QList<QSqlQuery> &copies = found->idle[sql];
        // For example, with two idle copies of one text already kept, a third finished copy is
        // dropped.
        if (copies.size() >= MaxKeptPerStatement)
            return;
        copies.append(std::move(query));
        ++found->count;
    }
};

void Db::StatementCache::forget(const QString &connectionName)
{
    // An empty name clears every connection's kept statements, but only those of this thread,
    // since the map is thread-local.
    if (connectionName.isEmpty())
        keptStatements.clear();
    else
        keptStatements.remove(connectionName);
}

int Db::StatementCache::size(const QString &connectionName)
{
    // value() on a missing entry default-constructs, so an unknown connection reports 0.
    return keptStatements.value(connectionName).count;
}

namespace {

QSqlQuery forwardOnlyQuery(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    // Forward-only lets the driver skip caching rows that have already been read.
    query.setForwardOnly(true);
    return query;
}

} // namespace

SqlQuery::SqlQuery(const QSqlDatabase &db)
    : m_statement(std::make_shared<Statement>(forwardOnlyQuery(db)))
{
    // On PostgreSQL the statement runs through PgStatement, and the QSqlQuery stays for raw() and
    // lastInsertId().
    if (PgStatement::isPostgres(db))
        m_statement->pg = std::make_unique<PgStatement>(db);
}

SqlQuery::SqlQuery(std::shared_ptr<Statement> statement, const QString &sql)
    : m_statement(std::move(statement))
    , m_sql(sql)
{
}

SqlQuery SqlQuery::kept(const QSqlDatabase &db, const QString &sql)
{
    const void *handle = db.isOpen() ? connectionHandle(db) : nullptr;
    if (!handle || readsEveryColumn(sql)) {
        // Only SQLite connections keep statements: SQLite prepares a kept statement
        // again by itself when the schema changed under it (and its columns stay
        // those it names).
        SqlQuery query(db);
        query.prepare(sql);
        return query;
    }
    KeptStatements &kept = keptFor(db, handle);
    const auto idle = kept.idle.find(sql);
    std::shared_ptr<Statement> statement;
    // Reuses an idle copy already prepared for this exact text and takes it out of the
    // connection's count.
    if (idle != kept.idle.end() && !idle->isEmpty()) {
        statement = std::make_shared<Statement>(idle->takeLast());
        --kept.count;
    } else {
        statement = std::make_shared<Statement>(forwardOnlyQuery(db));
        if (!statement->query.prepare(sql))
            throw DbError(Db::errorText(statement->query.lastError()) + QStringLiteral(" [") + sql + QLatin1Char(']'));
    }
    statement->connection = db.connectionName();
    statement->sql = sql;
    statement->handle = handle;
    // Set only after a successful prepare. A Statement whose prepare threw is destroyed with keep
    // false and never enters the pool.
    statement->keep = true;
    return SqlQuery(std::move(statement), sql);
}

void SqlQuery::release()
{
    // Copies of this query that still share the statement see the new text as well.
    m_statement->keep = false;
}

bool SqlQuery::next()
{
    if (m_statement->pg)
        return m_statement->pg->next();
    return m_statement->query.next();
}

QVariant SqlQuery::value(const QString &column) const
{
    if (m_statement->pg)
        return m_statement->pg->value(column);
    return m_statement->query.value(column);
}

QVariant SqlQuery::value(int index) const
{
    if (m_statement->pg)
        return m_statement->pg->value(index);
    return m_statement->query.value(index);
}

int SqlQuery::rowsAffected() const
{
    if (m_statement->pg)
        return m_statement->pg->rowsAffected();
    return m_statement->query.numRowsAffected();
}

QSqlRecord SqlQuery::record() const
{
    if (m_statement->pg)
        return m_statement->pg->record();
    return m_statement->query.record();
}

QVariant SqlQuery::lastInsertId() const
{
    // Read from the QSqlQuery even when the connection has a PgStatement.
    return m_statement->query.lastInsertId();
}

QSqlQuery &SqlQuery::raw()
{
    // Values bound through the raw query are not recorded in bound.
    return m_statement->query;
}

SqlQuery &SqlQuery::prepare(const QString &sql)
{
    // Another text on a kept statement: it no longer goes back to the cache.
    release();
    m_sql = sql;
    if (m_statement->pg) {
        m_statement->pg->prepare(sql);
        return *this;
    }
    if (!m_statement->query.prepare(sql))
        throw DbError(Db::errorText(m_statement->query.lastError()) + QStringLiteral(" [") + sql + QLatin1Char(']'));
    return *this;
}

SqlQuery &SqlQuery::bind(const QString &placeholder, const QVariant &value)
{
    if (m_statement->pg) {
        m_statement->pg->bind(placeholder, value);
        return *this;
    }
    m_statement->query.bindValue(placeholder, value);
    // Each placeholder is recorded once.
    if (m_statement->keep && !m_statement->bound.contains(placeholder))
        m_statement->bound.append(placeholder);
    return *this;
}

SqlQuery &SqlQuery::exec()
{
    // The error text carries the statement's SQL in brackets, so a log shows which statement
    // failed.
    if (!tryExec())
        throw DbError(Db::errorText(lastError()) + QStringLiteral(" [") + m_sql + QLatin1Char(']'));
    return *this;
}

bool SqlQuery::tryExec()
{
    if (m_statement->pg)
        return m_statement->pg->exec();
    return m_statement->query.exec();
}

QSqlError SqlQuery::lastError() const
{
    if (m_statement->pg)
        return m_statement->pg->lastError();
    return m_statement->query.lastError();
}

SqlQuery &SqlQuery::exec(const QString &sql)
{
    release();
    m_sql = sql;
    // Runs the text directly, without a separate prepare step.
    const bool done = m_statement->pg ? m_statement->pg->execText(sql) : m_statement->query.exec(sql);
    if (!done)
        throw DbError(Db::errorText(lastError()) + QStringLiteral(" [") + sql + QLatin1Char(']'));
    return *this;
}

SqlQuery Exec(const QString &sql, const QVariantMap &params, const QSqlDatabase &db)
{
    // Parameter names are given without the colon; for example, {"id": 5} binds ":id".
    SqlQuery query = SqlQuery::kept(db, sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.bind(QLatin1Char(':') + it.key(), it.value());
    query.exec();
    return query;
}

QVariant ScalarValue(const QString &sql, const QVariantMap &params, const QSqlDatabase &db)
{
    SqlQuery query = Exec(sql, params, db);
    // Returns the first column of the first row, or an invalid QVariant when there is no row.
    return query.next() ? query.value(0) : QVariant();
}

qint64 Db::InsertReturningId(const QSqlDatabase &db, const QString &insertSql, const QVariantMap &params)
{
    // RETURNING ID is appended to the text, so insertSql must end where that clause can follow,
    // without a trailing semicolon.
    SqlQuery query = Exec(insertSql + QStringLiteral(" RETURNING ID"), params, db);
    if (!query.next())
        throw DbError(QStringLiteral("no ID returned [") + insertSql + QLatin1Char(']'));
    const qint64 id = query.value(0).toLongLong();
    // finish() resets the statement after the single row is read, so the statement does not hold
    // its read open.
    query.raw().finish();
    return id;
}

// ---- the write guard ----------------------------------------------------------

namespace {

// Open guards per connection of this thread (connections belong to one thread).
thread_local QHash<QString, int> guardDepths;

QString savepointName(int depth)
{
    // For example, depth 1 gives the savepoint name WriteGuard1.
    return QStringLiteral("WriteGuard%1").arg(depth);
}

// SQLite ends a transaction by itself on some failures (a full disk at COMMIT);
// true while one is still open on db.
bool sqliteTransactionOpen(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // On a non-SQLite connection this assumes a transaction is open, so the rollback goes ahead.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return true;
    sqlite3 *raw = *static_cast<sqlite3 *const *>(handle.data());
    // An autocommit value of 0 means a transaction is still open on the handle.
    return raw && sqlite3_get_autocommit(raw) == 0;
}

// BEGIN, SAVEPOINT, RELEASE, ROLLBACK: kept prepared on SQLite; PostgreSQL does
// not prepare them, they run as plain statements there.
void runTransactionStatement(const QSqlDatabase &db, const QString &sql)
{
    if (Db::Dialect::of(db).kind() == Db::Dialect::SQLite)
        Exec(sql, {}, db);
    else
        SqlQuery(db).exec(sql);
}

} // namespace

int WriteGuard::openDepth(const QSqlDatabase &db)
{
    return guardDepths.value(db.connectionName(), 0);
}

WriteGuard::WriteGuard(const QSqlDatabase &db)
    : m_db(db)
{
    // The depth is a reference into the map. It is raised only after BEGIN or SAVEPOINT succeeded,
    // so a throw leaves the count as it was.
    int &depth = guardDepths[m_db.connectionName()];
    if (depth == 0) {
        const QString begin = Db::Dialect::of(m_db).beginWrite();
        if (begin.isEmpty()) {
            if (!m_db.transaction())
                throw DbError(Db::errorText(m_db.lastError()) + QStringLiteral(" [BEGIN]"));
        } else {
            runTransactionStatement(m_db, begin);
        }
    } else {
        runTransactionStatement(m_db, QStringLiteral("SAVEPOINT ") + savepointName(depth));
    }
    // m_depth is the depth before this guard: 0 for the outermost one. A guard opened inside it
    // gets 1 and creates WriteGuard1.
    m_depth = depth++;
    m_open = true;
}

WriteGuard::~WriteGuard()
{
    // A committed or rolled-back guard does nothing here. Otherwise the unfinished write is
    // undone, and any error is logged instead of thrown, because a destructor must not throw.
    if (!m_open)
        return;
    try {
        rollback();
    } catch (const std::exception &error) {
        qCWarning(lcDb).noquote() << "undoing an unfinished write:" << QString::fromUtf8(error.what());
    }
}

void WriteGuard::close()
{
    m_open = false;
    // Puts the depth back to this guard's own depth and removes the entry at 0, so the map holds
    // only connections with open guards.
    int &depth = guardDepths[m_db.connectionName()];
    depth = m_depth;
    if (depth == 0)
        guardDepths.remove(m_db.connectionName());
}

void WriteGuard::commit()
{
    if (!m_open)
        throw DbError(QStringLiteral("commit of a write that is no longer open"));
    // Only the innermost open guard may commit. For example, an outer guard with m_depth 0 sees
    // depth 2 while an inner one is open, not the 1 it needs.
    if (openDepth(m_db) != m_depth + 1)
        throw DbError(QStringLiteral("commit of a write guard while an inner one is open"));
    if (m_depth > 0) {
        // Releasing the savepoint merges the inner work into the enclosing transaction; nothing is
        // durable until the outermost guard commits.
        runTransactionStatement(m_db, QStringLiteral("RELEASE SAVEPOINT ") + savepointName(m_depth));
        close();
        return;
    }
    if (Db::Dialect::of(m_db).kind() == Db::Dialect::PostgreSQL) {
        // close() runs before the check, so the depth is reset even when the commit fails.
        const bool committed = m_db.commit();
        close();
        if (!committed)
            throw DbError(QStringLiteral("the write was not committed: ") + Db::errorText(m_db.lastError()));
        return;
    }
    QString text;
    {
        SqlQuery query = SqlQuery::kept(m_db, QStringLiteral("COMMIT"));
        // COMMIT runs through the raw query, so a failure is caught here instead of being thrown.
        if (query.raw().exec()) {
            close();
            return;
        }
        text = Db::errorText(query.raw().lastError());
    }
    // The caller's destructor undoes what is left; a transaction SQLite already
    // ended is not rolled back twice.
    try {
        rollback();
    } catch (const DbError &error) {
        qCWarning(lcDb).noquote() << "undoing a failed commit:" << error.text();
    }
    throw DbError(QStringLiteral("the write was not committed: ") + text);
}

void WriteGuard::rollback()
{
    if (!m_open)
        return;
    // Closing before the statements means a failed rollback still leaves the guard closed and the
    // depth restored, so the destructor does not try again.
    close();
    if (m_depth > 0) {
        runTransactionStatement(m_db, QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepointName(m_depth));
        // ROLLBACK TO leaves the savepoint on the stack. RELEASE removes it, so a later inner
        // guard at the same depth creates it again cleanly.
        runTransactionStatement(m_db, QStringLiteral("RELEASE SAVEPOINT ") + savepointName(m_depth));
        return;
    }
    if (Db::Dialect::of(m_db).kind() == Db::Dialect::PostgreSQL) {
        if (!m_db.rollback())
            throw DbError(Db::errorText(m_db.lastError()) + QStringLiteral(" [ROLLBACK]"));
        return;
    }
    // Skips the ROLLBACK when SQLite has already ended the transaction, because a ROLLBACK with no
    // open transaction is an error.
    if (!sqliteTransactionOpen(m_db))
        return;
    Exec(QStringLiteral("ROLLBACK"), {}, m_db);
}
