#pragma once

#include "Database.h"

#include <QSqlDatabase>
#include <QString>
#include <QTest>

#include <memory>

// A PostgreSQL server for the tests of one executable: a new cluster (initdb) in a
// temporary folder, run as the unprivileged `postgres` system user when the tests run
// as root (the server refuses root), listening on 127.0.0.1 only on a free port, its
// unix sockets in the temporary folder. A template database is loaded from
// headoffice/schema.sql; every test gets a fresh copy of it (PgDatabase).
// Started on first use, stopped and removed when the executable ends (a watcher
// process does it when the executable dies without ending normally).
// Binaries: /usr/lib/postgresql/<version>/bin (newest), or $CORVANE_PG_BIN.
// A TCP port on 127.0.0.1 that nothing listens on now (0 when none is found).
int FreeLoopbackPort();

class PgServer
{
public:
    // The running server, or nullptr with *error set (PostgreSQL not installed,
    // start failure …). A failed start is not retried.
    static PgServer *instance(QString *error);

    ~PgServer();
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;

    int port() const { return m_port; }
    // How to reach one of its databases (TCP on 127.0.0.1, the fixture's superuser).
    Db::ConnectionSpec spec(const QString &database) const;
    static QString templateName() { return QStringLiteral("corvane_template"); }

    // CREATE DATABASE name TEMPLATE the template; DROP DATABASE … WITH (FORCE).
    void createDatabase(const QString &name);
    void dropDatabase(const QString &name);

    // Serves TLS with this certificate and key (PEM files, copied for the server),
    // or only plain text when both are empty; new connections see it at once.
    // Empty on success, else the reason.
    QString useTls(const QString &certificateFile, const QString &keyFile);

    // Head office going down and coming back: a fast shutdown (every session ended, new
    // ones refused) and a start with the same port and settings. Connections of the
    // test reach it again only when opened anew. Empty on success, else the reason.
    QString shutDown();
    QString startAgain();

private:
    PgServer() = default;
    QString start();
    QString run(const QString &program, const QStringList &arguments, int timeoutMs);
    QString loadTemplate();
    void startWatchdog();
    QSqlDatabase admin();
    void stop();

    QString m_dir;        // temporary folder, owned by the server's user
    QString m_binDir;
    QString m_options;    // the server's command-line settings
    int m_port = 0;
    bool m_asPostgres = false;
    bool m_running = false;
};

// A fresh head-office database for one test, opened on the calling thread under a
// connection name of its own; dropped (other sessions ended) when it goes out of scope.
class PgDatabase
{
public:
    PgDatabase();
    ~PgDatabase();
    PgDatabase(const PgDatabase &) = delete;
    PgDatabase &operator=(const PgDatabase &) = delete;

    bool isOpen() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString name() const { return m_name; }
    QSqlDatabase db() const;
    Db::ConnectionSpec spec() const { return m_spec; }
    // Opens db() anew (after the server went down and came back).
    QSqlDatabase reconnect();

private:
    QString m_name;
    QString m_connection;
    QString m_error;
    Db::ConnectionSpec m_spec;
};

// Declares a PgDatabase and fails the test (never skips it) when PostgreSQL cannot run.
#define PG_DATABASE(var)                                                                                      \
    PgDatabase var;                                                                                           \
    QVERIFY2(var.isOpen(), qPrintable(QStringLiteral("PostgreSQL test server: ") + var.error()))

// The connection of one dialect for a table-driven test: the shop database (a TestShop
// must be alive) or a fresh head-office database with its functions (headoffice/
// migrate.sql), whose owner connection is also store S0001's login, so that the
// member functions a store calls answer it and fixtures can still be written.
struct DialectDatabase
{
    explicit DialectDatabase(bool postgres);

    std::unique_ptr<PgDatabase> pg;
    QSqlDatabase db;
    QString error;   // empty when db is usable
};

// For a test whose _data has a bool column "postgres": declares var and fails (never
// skips) when the PostgreSQL side cannot run.
#define DIALECT_DATABASE(var)                                                                                 \
    QFETCH(bool, postgres);                                                                                   \
    DialectDatabase var(postgres);                                                                            \
    QVERIFY2(var.error.isEmpty(), qPrintable(var.error))

// Adds the rows "SQLite" and "PostgreSQL" of the column "postgres".
void AddDialectRows();
