/*
 * Runs one temporary PostgreSQL cluster per test process and gives each test its own database
 * cloned from a template. PgServer::instance creates the cluster on its first call. start runs
 * initdb in a temporary folder, starts the postmaster with pg_ctl on a free loopback port,
 * launches a watchdog and loads the head-office schema into a template database. The result, or
 * the failure text, is cached for all later calls, and qAddPostRoutine stops the server before the
 * application object is destroyed. PgDatabase creates, opens and finally drops a uniquely named
 * database from that template, and DialectDatabase hands table-driven tests either the SQLite
 * connection or a migrated PostgreSQL database.
 */
#include "PgServer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QThread>
#include <QVersionNumber>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#ifndef CORVANE_HEADOFFICE_SCHEMA
#error "CORVANE_HEADOFFICE_SCHEMA must name headoffice/schema.sql"
#endif
#ifndef CORVANE_HEADOFFICE_MIGRATE
#error "CORVANE_HEADOFFICE_MIGRATE must name headoffice/migrate.sql"
#endif

namespace {

// initdb makes this the cluster's superuser and spec connects as it; with trust authentication it
// needs no password.
const char *const superuser = "corvane";

QString adminConnectionName()
{
    return QStringLiteral("PgServerAdmin");
}

QString findBinDir()
{
    // CORVANE_PG_BIN wins when set. Otherwise the highest version folder holding bin/initdb is
    // taken: with folders 14 and 16, the result is /usr/lib/postgresql/16/bin.
    const QString configured = qEnvironmentVariable("CORVANE_PG_BIN");
    if (!configured.isEmpty())
        return configured;
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QString best;
    QVersionNumber bestVersion;
    for (const QString &entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QVersionNumber version = QVersionNumber::fromString(entry);
        if (QFile::exists(root.filePath(entry + QStringLiteral("/bin/initdb"))) && version > bestVersion) {
            bestVersion = version;
            best = root.filePath(entry + QStringLiteral("/bin"));
        }
    }
    return best;
}

// Runs every statement of a script whose statements end with a line ending in ';'.
QString runScript(QSqlDatabase &db, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("cannot read ") + path;
    QString statement;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Only whole lines beginning with -- are skipped.
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        statement += line + QLatin1Char('\n');
        // A statement ends only where a line's last non-space character is ';', so statements
        // spanning several lines accumulate until then.
        if (!line.trimmed().endsWith(QLatin1Char(';')))
            continue;
        QSqlQuery query(db);
        if (!query.exec(statement))
            return query.lastError().text() + QStringLiteral(" [") + statement.trimmed() + QLatin1Char(']');
        statement.clear();
    }
    // Text left without a closing ';' counts as a failure rather than being ignored.
    if (!statement.trimmed().isEmpty())
        return QStringLiteral("unterminated statement in ") + path;
    return {};
}

} // namespace

namespace {
// Holds the cluster only after start succeeded; stopServer resets it at application shutdown, and
// instance returns null from then on.
std::unique_ptr<PgServer> theServer;

// Stops the server while the application object and the SQL connections still exist.
void stopServer()
{
    theServer.reset();
}
} // namespace

PgServer *PgServer::instance(QString *error)
{
    // Both are function statics, so start is attempted once per process; every later call reuses
    // the outcome, including a failure.
    static QString failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::unique_ptr<PgServer> candidate(new PgServer);
        failure = candidate->start();
        if (failure.isEmpty())
            theServer = std::move(candidate);
        else
            candidate.reset();   // removes what was started
        qAddPostRoutine(stopServer);
    }
    if (!theServer && error)
        *error = failure.isEmpty() ? QStringLiteral("the server has been stopped") : failure;
    return theServer.get();
}

PgServer::~PgServer()
{
    stop();
}

QString PgServer::run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    // Merged channels put the program's error output into the text returned on failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(m_dir);
    // As root, the same program and arguments run through runuser as the postgres user.
    if (m_asPostgres)
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                             QStringLiteral("--"), program}
                                                     + arguments);
    else
        process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs))
        return program + QStringLiteral(": ") + process.errorString();
    // A program still running after timeoutMs is killed and reported; a crash or non-zero exit
    // code returns its trimmed output; success returns an empty string.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return program + QStringLiteral(": no answer within %1 ms").arg(timeoutMs);
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll()).trimmed();
    return {};
}

QString PgServer::start()
{
    m_binDir = findBinDir();
    if (m_binDir.isEmpty())
        return QStringLiteral("PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb; run ./corvane setup)");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral("the QtSql PostgreSQL driver is not installed (libqt6sql6-psql)");

    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/corvane-pg-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return QStringLiteral("cannot create a temporary folder");
    m_dir = QString::fromLocal8Bit(pattern);

    // The server refuses to run as root: the cluster belongs to the postgres user.
    m_asPostgres = geteuid() == 0;
    if (m_asPostgres) {
        const passwd *user = getpwnam("postgres");
        if (!user)
            return QStringLiteral("running as root and there is no postgres system user to run the server");
        // Only the folder is handed over; initdb then creates data inside it as postgres.
        if (chown(pattern.constData(), user->pw_uid, user->pw_gid) != 0)
            return QStringLiteral("cannot give %1 to the postgres user").arg(m_dir);
    }

    const QString data = m_dir + QStringLiteral("/data");
    // Trust authentication, UTF8 and no locale; --no-sync skips flushing to disk, and the run may
    // take up to two minutes.
    QString failure = run(m_binDir + QStringLiteral("/initdb"),
                          {QStringLiteral("-D"), data, QStringLiteral("-U"), QString::fromLatin1(superuser),
                           QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                           QStringLiteral("--no-locale"), QStringLiteral("--no-sync")},
                          120000);
    if (!failure.isEmpty())
        return failure;

    // A port found free may be taken before the server binds it: try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = FreeLoopbackPort();
        if (m_port == 0)
            return QStringLiteral("no free port on 127.0.0.1");
        // fsync, full page writes and synchronous commit are off for speed; -k puts the Unix
        // socket in the temporary folder.
        m_options = QStringLiteral("-h 127.0.0.1 -p %1 -k %2 -c fsync=off -c full_page_writes=off "
                                   "-c synchronous_commit=off -c max_connections=50")
                        .arg(m_port)
                        .arg(m_dir);
        failure = startAgain();
        if (failure.isEmpty())
            break;
    }
    if (!failure.isEmpty())
        return failure;
    // m_running is set only after a successful start, so stop signals only a postmaster this
    // object started.
    m_running = true;
    startWatchdog();
    // The template is loaded last; a failure here becomes start's result, and instance then
    // discards the server.
    return loadTemplate();
}

QString PgServer::startAgain()
{
    // Reuses m_options, so a start after shutDown binds the same port; -w waits up to 60 s until
    // the server accepts connections.
    return run(m_binDir + QStringLiteral("/pg_ctl"),
               {QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-l"), m_dir + QStringLiteral("/server.log"),
                QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"), m_options,
                QStringLiteral("start")},
               90000);
}

QString PgServer::shutDown()
{
    // The admin connection is closed and its cached statements forgotten before the server stops;
    // its name stays registered.
    if (QSqlDatabase::contains(adminConnectionName())) {
        Db::StatementCache::forget(adminConnectionName());
        QSqlDatabase::database(adminConnectionName(), false).close();
    }
    return run(m_binDir + QStringLiteral("/pg_ctl"),
               {QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-m"), QStringLiteral("fast"),
                QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("stop")},
               90000);
}

// A test executable that crashes or aborts never reaches stop(): a small watcher
// ends the server and removes its folder once this process has gone.
void PgServer::startWatchdog()
{
    // $0 is this process's pid and $1 the folder. Once the process is gone, the script sends
    // SIGINT to the pid read from postmaster.pid, waits up to 10 s (100 × 0.1 s) for that file to
    // vanish, then removes the folder.
    static const char *const script =
        "while [ -e /proc/$0 ]; do sleep 1; done; "
        "pid=$(head -n 1 \"$1/data/postmaster.pid\" 2>/dev/null) && kill -INT \"$pid\" 2>/dev/null; "
        "i=0; while [ -e \"$1/data/postmaster.pid\" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done; "
        "rm -rf \"$1\"";
    QProcess::startDetached(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromLatin1(script),
                                                   QString::number(QCoreApplication::applicationPid()), m_dir});
}

QSqlDatabase PgServer::admin()
{
    // Connects as the superuser to the postgres maintenance database, under one fixed connection
    // name.
    return Db::open(spec(QStringLiteral("postgres")), adminConnectionName());
}

QString PgServer::loadTemplate()
{
    try {
        QSqlDatabase server = admin();
        QSqlQuery create(server);
        // Each test database is created from this template, so the schema script runs once per
        // process.
        if (!create.exec(QStringLiteral("CREATE DATABASE ") + templateName()))
            return create.lastError().text();
        const QString name = QStringLiteral("PgServerTemplate");
        QString failure;
        {
            // The inner scope ends the handle before removeDatabase is called for that connection
            // name.
            QSqlDatabase db = Db::open(spec(templateName()), name);
            failure = runScript(db, QStringLiteral(CORVANE_HEADOFFICE_SCHEMA));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return failure;
    } catch (const DbError &error) {
        return error.text();
    }
}

Db::ConnectionSpec PgServer::spec(const QString &database) const
{
    Db::ConnectionSpec spec;
    spec.driver = QStringLiteral("QPSQL");
    spec.databaseName = database;
    spec.host = QStringLiteral("127.0.0.1");
    spec.port = m_port;
    spec.user = QString::fromLatin1(superuser);
    // connect_timeout=10 caps each connection attempt at 10 s.
    spec.options = QStringLiteral("connect_timeout=10");
    return spec;
}

void PgServer::createDatabase(const QString &name)
{
    // The new database is a copy of the template, so it already has the head-office schema.
    SqlQuery(admin()).exec(QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" TEMPLATE ") + templateName());
}

QString PgServer::useTls(const QString &certificateFile, const QString &keyFile)
{
    // An empty certificate path turns TLS off and leaves files untouched; otherwise both files are
    // copied into the folder first.
    const bool on = !certificateFile.isEmpty();
    const QString certificate = m_dir + QStringLiteral("/server.crt");
    const QString key = m_dir + QStringLiteral("/server.key");
    if (on) {
        // QFile::copy does not overwrite, so earlier copies are removed first.
        QFile::remove(certificate);
        QFile::remove(key);
        if (!QFile::copy(certificateFile, certificate) || !QFile::copy(keyFile, key))
            return QStringLiteral("cannot copy the certificate and key to ") + m_dir;
        // The server takes a key only its own user can read.
        QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (m_asPostgres) {
            const passwd *user = getpwnam("postgres");
            if (!user || chown(QFile::encodeName(certificate).constData(), user->pw_uid, user->pw_gid) != 0
                || chown(QFile::encodeName(key).constData(), user->pw_uid, user->pw_gid) != 0)
                return QStringLiteral("cannot give the key to the postgres user");
        }
    }
    try {
        QSqlDatabase server = admin();
        if (on) {
            // ALTER SYSTEM writes the server's auto configuration; pg_reload_conf below makes the
            // postmaster reread it.
            SqlQuery(server).exec(QStringLiteral("ALTER SYSTEM SET ssl_cert_file = '%1'").arg(certificate));
            SqlQuery(server).exec(QStringLiteral("ALTER SYSTEM SET ssl_key_file = '%1'").arg(key));
        }
        SqlQuery(server).exec(QStringLiteral("ALTER SYSTEM SET ssl = %1").arg(on ? QStringLiteral("on") : QStringLiteral("off")));
        SqlQuery(server).exec(QStringLiteral("SELECT pg_reload_conf()"));
        // The postmaster reloads on its signal; wait until a session sees it.
        for (int i = 0; i < 100; ++i) {
            Db::ConnectionSpec probe = spec(QStringLiteral("postgres"));
            const QString name = QStringLiteral("PgServerTlsProbe");
            bool done = false;
            {
                QSqlDatabase db = Db::open(probe, name);
                done = ScalarValue(QStringLiteral("SELECT current_setting('ssl')"), {}, db).toString() == (on ? QLatin1String("on") : QLatin1String("off"));
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
            if (done)
                return {};
            QThread::msleep(50);
        }
        return QStringLiteral("the server did not take the TLS settings (see server.log)");
    } catch (const DbError &error) {
        return error.text();
    }
}

void PgServer::dropDatabase(const QString &name)
{
    // WITH (FORCE) ends sessions still connected to the database; IF EXISTS lets a second drop
    // pass quietly.
    SqlQuery(admin()).exec(QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)"));
}

void PgServer::stop()
{
    // The admin connection is removed, not just closed, since the server is about to go.
    if (QSqlDatabase::contains(adminConnectionName())) {
        {
            QSqlDatabase db = QSqlDatabase::database(adminConnectionName(), false);
            db.close();
        }
        QSqlDatabase::removeDatabase(adminConnectionName());
    }
    if (m_running) {
        // Fast shutdown of the postmaster, then wait until it has gone.
        QFile pidFile(m_dir + QStringLiteral("/data/postmaster.pid"));
        if (pidFile.open(QIODevice::ReadOnly)) {
            // The first line of postmaster.pid is the postmaster's pid; SIGINT asks for fast
            // shutdown, and kill(pid, 0) is polled for up to 10 s (200 × 50 ms) until it fails.
            const pid_t pid = pid_t(QString::fromLatin1(pidFile.readLine()).trimmed().toLongLong());
            pidFile.close();
            if (pid > 0 && kill(pid, SIGINT) == 0) {
                for (int i = 0; i < 200 && kill(pid, 0) == 0; ++i)
                    QThread::msleep(50);
            }
        }
        m_running = false;
    }
    // The folder goes even when the server never ran, as after a failed initdb.
    if (!m_dir.isEmpty())
        QDir(m_dir).removeRecursively();
}

// ---- one database per test ------------------------------------------------------

PgDatabase::PgDatabase()
{
    // The process id and the atomic counter keep names apart within and across test processes,
    // e.g. test_4242_3 with connection PgDatabase_3.
    static std::atomic<int> counter{0};
    PgServer *server = PgServer::instance(&m_error);
    // instance has already written the failure text into m_error.
    if (!server)
        return;
    const int n = ++counter;
    m_name = QStringLiteral("test_%1_%2").arg(QCoreApplication::applicationPid()).arg(n);
    m_connection = QStringLiteral("PgDatabase_%1").arg(n);
    try {
        server->createDatabase(m_name);
        m_spec = server->spec(m_name);
        // m_spec is kept so reconnect can open the same database again under the same name.
        Db::open(m_spec, m_connection);
    } catch (const DbError &error) {
        m_error = error.text();
    }
}

PgDatabase::~PgDatabase()
{
    if (!m_connection.isEmpty() && QSqlDatabase::contains(m_connection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
    if (m_name.isEmpty())
        return;
    // After stopServer, instance returns null and the drop is skipped; stop then removes the whole
    // folder.
    if (PgServer *server = PgServer::instance(nullptr)) {
        try {
            server->dropDatabase(m_name);
        } catch (const DbError &error) {
            qWarning().noquote() << "dropping a test database:" << error.text();
        }
    }
}

QSqlDatabase PgDatabase::db() const
{
    return QSqlDatabase::database(m_connection, false);
}

QSqlDatabase PgDatabase::reconnect()
{
    // Cached statements for the connection are forgotten before it closes, then it is reopened
    // from the saved spec under the same name.
    Db::StatementCache::forget(m_connection);
    db().close();
    return Db::open(m_spec, m_connection);
}

// ---- table-driven over both dialects ------------------------------------------------

DialectDatabase::DialectDatabase(bool postgres)
{
    if (!postgres) {
        // The SQLite row uses the program's own connection and needs no setup.
        db = Db::connection();
        return;
    }
    pg = std::make_unique<PgDatabase>();
    if (!pg->isOpen()) {
        error = QStringLiteral("PostgreSQL test server: ") + pg->error();
        return;
    }
    db = pg->db();
    QFile migrate(QStringLiteral(CORVANE_HEADOFFICE_MIGRATE));
    QSqlQuery query(db);
    // Applies the migration, then adds store S0001 and maps the session's login to it; the error
    // text joins the query error and the file error.
    if (!migrate.open(QIODevice::ReadOnly) || !query.exec(QString::fromUtf8(migrate.readAll()))
        || !query.exec(QStringLiteral("INSERT INTO DianPuList(DianPuBianHao, Flag) VALUES ('S0001', 1)"))
        || !query.exec(QStringLiteral("INSERT INTO store_login(login, dianpubianhao) VALUES (session_user, 'S0001')")))
        error = QStringLiteral("head-office functions: ") + query.lastError().text() + migrate.errorString();
}

void AddDialectRows()
{
    // Each test run twice, once per dialect, reads the postgres column to choose its database.
    QTest::addColumn<bool>("postgres");
    QTest::newRow("SQLite") << false;
    QTest::newRow("PostgreSQL") << true;
}

int FreeLoopbackPort()
{
    // Port 0 makes the system choose a free port, which is read and released; 0 means listening
    // failed.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const int port = probe.serverPort();
    probe.close();
    return port;
}
