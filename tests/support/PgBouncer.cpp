/*
 * Starts a private PgBouncer process in front of the test PostgreSQL server and stops it when the
 * object is destroyed. The constructor calls start. start runs the pooler's lookup SQL as the
 * owner, writes an ini and a user list into a fresh temporary folder, launches the process on a
 * free loopback port and waits until it accepts TCP connections. Any failure comes back as text
 * kept in m_error, so callers check error() instead of catching. through points a direct
 * connection spec at the pooler, and SetPassword gives a login a SCRAM password the pooler can
 * verify.
 */
#include "PgBouncer.h"
#include "PgServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

#ifndef CORVANE_HEADOFFICE_POOLER
#error "CORVANE_HEADOFFICE_POOLER must name headoffice/pooler.sql"
#endif

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

QString PgBouncer::executable()
{
    // The first of two fixed paths that exists wins; an empty result makes start fail with a
    // message before anything is created.
    for (const char *path : {"/usr/sbin/pgbouncer", "/usr/bin/pgbouncer"}) {
        if (QFile::exists(QLatin1String(path)))
            return QLatin1String(path);
    }
    return {};
}

PgBouncer::PgBouncer(const QSqlDatabase &owner, const Limits &limits)
{
    m_error = start(owner, limits);
}

PgBouncer::~PgBouncer()
{
    // m_process is null when start failed before launching. Terminate asks for a clean stop; after
    // 10 s the process is killed, then given 5 s more to end.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(10000))
            m_process->kill();
        m_process->waitForFinished(5000);
    }
    if (!m_dir.isEmpty())
        QDir(m_dir).removeRecursively();
}

QString PgBouncer::start(const QSqlDatabase &owner, const Limits &limits)
{
    const QString program = executable();
    if (program.isEmpty())
        return QStringLiteral("pgbouncer is not installed (run ./corvane setup)");

    // The lookup login and function, as head office's README sets them up.
    {
        QFile script(QStringLiteral(CORVANE_HEADOFFICE_POOLER));
        if (!script.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read ") + script.fileName();
        QSqlQuery query(owner);
        // The whole script is sent in one exec call, as a single batch.
        if (!query.exec(QString::fromUtf8(script.readAll())))
            return QStringLiteral("headoffice/pooler.sql: ") + query.lastError().text();
    }

    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/corvane-pgbouncer-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the path of the created folder.
    if (!mkdtemp(pattern.data()))
        return QStringLiteral("cannot create a temporary folder");
    m_dir = QString::fromLocal8Bit(pattern);
    // Under root the pooler is started with -u postgres, so the folder and files it reads are
    // handed to that user further down.
    const bool asPostgres = geteuid() == 0;
    const passwd *postgres = asPostgres ? getpwnam("postgres") : nullptr;
    if (asPostgres && !postgres)
        return QStringLiteral("running as root and there is no postgres system user to run pgbouncer");

    // FreeLoopbackPort returns 0 only when it cannot listen at all; the port is merely free at
    // this moment.
    m_port = FreeLoopbackPort();
    if (m_port == 0)
        return QStringLiteral("no free port on 127.0.0.1");
    const QString ini = m_dir + QStringLiteral("/pgbouncer.ini");
    const QString users = m_dir + QStringLiteral("/userlist.txt");
    // The nine values passed together fill %1 to %9; the separate arg(m_dir) then fills the lowest
    // placeholder left, %10, which appears twice. The [databases] entry maps the owner's database
    // name to the same name on the owner's host and port.
    const QByteArray config =
        QStringLiteral("[databases]\n"
                       "%1 = host=%2 port=%3 dbname=%1\n"
                       "[pgbouncer]\n"
                       "listen_addr = 127.0.0.1\n"
                       "listen_port = %4\n"
                       "unix_socket_dir =\n"
                       "pool_mode = transaction\n"
                       "auth_type = scram-sha-256\n"
                       "auth_file = %5\n"
                       "auth_user = corvane_pooler\n"
                       "auth_query = SELECT usename, passwd FROM pooler.store_login_secret($1)\n"
                       "max_client_conn = %6\n"
                       "default_pool_size = %7\n"
                       "max_db_connections = %8\n"
                       "server_round_robin = %9\n"
                       "log_connections = 0\n"
                       "log_disconnections = 0\n"
                       "logfile = %10/pgbouncer.log\n"
                       "pidfile = %10/pgbouncer.pid\n")
            .arg(owner.databaseName(), owner.hostName(), QString::number(owner.port()), QString::number(m_port), users,
                 QString::number(limits.maxClients), QString::number(limits.poolSize),
                 QString::number(limits.maxServerConnections), QLatin1String(limits.roundRobin ? "1" : "0"))
            .arg(m_dir)
            .toUtf8();
    // The lookup login's own password: the test server trusts loopback logins, so any.
    if (!writeFile(ini, config) || !writeFile(users, "\"corvane_pooler\" \"pooler\"\n"))
        return QStringLiteral("cannot write the pooler's settings in ") + m_dir;
    // The folder and both files must be readable by the postgres user once pgbouncer drops root.
    if (asPostgres) {
        for (const QString &path : {m_dir, ini, users}) {
            if (chown(QFile::encodeName(path).constData(), postgres->pw_uid, postgres->pw_gid) != 0)
                return QStringLiteral("cannot give %1 to the postgres user").arg(path);
        }
    }

    m_process = std::make_unique<QProcess>();
    // Its log goes to its logfile; a pipe nobody reads would stop it once full.
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("-q")};
    if (asPostgres)
        arguments << QStringLiteral("-u") << QStringLiteral("postgres");
    arguments << ini;
    m_process->start(program, arguments);
    // waitForStarted only confirms the program launched; the probe loop below decides when it is
    // ready.
    if (!m_process->waitForStarted(10000))
        return QStringLiteral("pgbouncer did not start: ") + m_process->errorString();
    // A watcher ends the pooler should this process end without its destructor.
    static const char *const script = "while [ -e /proc/$0 ]; do sleep 1; done; kill \"$1\" 2>/dev/null";
    // In the shell, $0 is this process's pid and $1 the pooler's: the loop checks /proc once a
    // second while this process lives, then kills the pooler.
    QProcess::startDetached(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromLatin1(script),
                                                   QString::number(QCoreApplication::applicationPid()),
                                                   QString::number(m_process->processId())});
    // Ready when it accepts connections.
    QElapsedTimer waited;
    waited.start();
    // Polls for up to 20 s: a pooler that has exited fails at once with the tail of its log; a TCP
    // connect that succeeds within 500 ms means it listens; otherwise it sleeps 50 ms and retries.
    while (waited.elapsed() < 20000) {
        if (m_process->state() == QProcess::NotRunning)
            return QStringLiteral("pgbouncer ended: ") + log();
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        if (probe.waitForConnected(500))
            return {};
        QThread::msleep(50);
    }
    return QStringLiteral("pgbouncer does not accept connections: ") + log();
}

// Only host and port change; database name, user and password stay, which matches the [databases]
// entry that keeps the database's name.
Db::ConnectionSpec PgBouncer::through(const Db::ConnectionSpec &direct) const
{
    Db::ConnectionSpec spec = direct;
    spec.host = QStringLiteral("127.0.0.1");
    spec.port = m_port;
    return spec;
}

void PgBouncer::SetPassword(const QSqlDatabase &owner, Db::ConnectionSpec &login, const QString &password)
{
    // Setting password_encryption first makes the ALTER ROLE below store a SCRAM verifier, which
    // the pooler's scram-sha-256 authentication needs.
    SqlQuery(owner).exec(QStringLiteral("SET password_encryption = 'scram-sha-256'"));
    // The password is bound as a parameter into a session setting; format's %L then quotes it as a
    // literal inside the DO block.
    Exec(QStringLiteral("SELECT set_config('corvane.pw', :pw, false)"), {{QStringLiteral("pw"), password}}, owner);
    SqlQuery(owner).exec(QStringLiteral("DO $$ BEGIN EXECUTE format('ALTER ROLE %I PASSWORD %L', '")
                         + login.user + QStringLiteral("', current_setting('corvane.pw')); END $$"));
    // The caller's spec is updated so connections made from it present this password.
    login.password = password;
}

QString PgBouncer::log() const
{
    QFile file(m_dir + QStringLiteral("/pgbouncer.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only the last 4000 bytes are returned, to keep failure messages short; an unreadable log
    // gives an empty string.
    return QString::fromLocal8Bit(file.readAll().right(4000));
}
