#pragma once

#include "Database.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QString>

#include <memory>

// A PgBouncer (Debian's pgbouncer) in front of the PostgreSQL test server, started by a
// test or benchmark and ended with this object: its own ini in a temporary folder, on
// a free loopback port, pool_mode = transaction. Store logins authenticate with SCRAM
// against their head-office password, which the pooler looks up the way
// headoffice/README.md sets it up (headoffice/pooler.sql: auth_user corvane_pooler,
// auth_query pooler.store_login_secret). Run as the postgres user when the tests run
// as root (the pooler refuses root).
class PgBouncer
{
public:
    struct Limits
    {
        int maxServerConnections = 40;   // max_db_connections: server connections of the database, all logins
        int poolSize = 20;               // default_pool_size: server connections of one login
        int maxClients = 100;            // max_client_conn
        // server_round_robin: a server connection freed goes to the end of the queue, so
        // one client's transactions in a row land on different server connections
        // whenever the login's pool holds more than one.
        bool roundRobin = false;
    };

    static QString executable();   // empty when pgbouncer is not installed

    // owner: the fixture's superuser connection to the head-office database (the
    // lookup function is made there).
    PgBouncer(const QSqlDatabase &owner, const Limits &limits);
    ~PgBouncer();
    PgBouncer(const PgBouncer &) = delete;
    PgBouncer &operator=(const PgBouncer &) = delete;

    QString error() const { return m_error; }   // empty when running
    int port() const { return m_port; }
    // direct, reaching the same database through the pooler.
    Db::ConnectionSpec through(const Db::ConnectionSpec &direct) const;
    // Gives a store's login the password it authenticates with at the pooler (as the
    // owner; the server keeps its SCRAM verifier).
    static void SetPassword(const QSqlDatabase &owner, Db::ConnectionSpec &login, const QString &password);
    // The pooler's log (for a failure's message).
    QString log() const;

private:
    QString start(const QSqlDatabase &owner, const Limits &limits);

    QString m_dir;
    int m_port = 0;
    std::unique_ptr<QProcess> m_process;
    QString m_error;
};
