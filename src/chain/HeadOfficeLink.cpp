/*
 * Holds the head-office connection settings and runs work against head office. Load and Save keep
 * the settings in the data module's configuration and the password in the secret store, and
 * ConnectionSpec turns them into a QPSQL spec with timeouts, keepalives and the TLS mode.
 * OpenSessionConnection and UseForMembers fill the file-level session and member specs and
 * register openSessionForMembers and runMemberWork as providers; CloseSessionConnection clears
 * them again. RunOffThread hands work to one Worker thread that keeps a connection from job to job
 * while the caller runs a Waiter event loop; work started from the worker itself gets a thread of
 * its own. LostConnectionReason reads the libpq handle so that a dead kept connection is reopened
 * rather than reused.
 */
#include "HeadOfficeLink.h"

#include "AppGlobals.h"
#include "Logging.h"
#include "MyDataModule.h"
#include "SecretStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutex>
#include <QQueue>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QThread>
#include <QWaitCondition>

#include <libpq-fe.h>

#include <atomic>
#include <memory>
#include <optional>

namespace HeadOfficeLink {

namespace {
// The session's spec; UseForMembers and OpenSessionConnection set it, and openSessionForMembers
// opens it under SessionConnectionName().
Db::ConnectionSpec sessionSpec;
// Spec for member work: the same settings as the session, but with the shorter connect and TCP
// timeouts that registerMemberDatabase puts in.
Db::ConnectionSpec memberSpec;
// Empty until SetSessionLinkSecurity is called; CloseSessionConnection resets it.
std::optional<LinkSecurity> sessionLink;

// A value of a libpq connection option, quoted (a file name may hold spaces or quotes).
QString conninfoValue(const QString &value)
{
    // Each backslash and single quote gets a backslash in front, and the whole value is put in
    // single quotes: C:\ca's.pem becomes 'C:\\ca\'s.pem'.
    QString quoted = QStringLiteral("'");
    for (const QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\''))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('\'');
}

// Member work at head office, off the calling thread; any failure there is shown as
// head office being out of reach (the reason goes to the error log). The work may
// write the shop's side too (the top-up's record, the cash book, the log): on the
// worker, the shop database is a connection of its own.
QString runMemberWork(const MemberWork &work)
{
    // A shop connection is set up only when the local database file exists; otherwise the work
    // runs with head office alone.
    std::optional<Db::ConnectionSpec> shop;
    if (!App().DatabasePath.isEmpty() && QFileInfo::exists(App().DatabasePath))
        shop = Db::localDatabaseSpec();
    const QString failure = RunOffThread(memberSpec, [&](const QSqlDatabase &head) {
        // Opened on the worker before the work and closed when the lambda returns, so the shop
        // connection lasts exactly as long as this one work.
        std::optional<Db::ThreadConnection> own;
        if (shop)
            own.emplace(*shop);
        work(head);
    });
    // The real reason goes only to the log; the caller always gets the fixed unreachable text.
    if (failure.isEmpty())
        return {};
    qCWarning(lcChain).noquote() << "member data at head office:" << failure;
    return QString::fromUtf8(HeadOfficeUnreachableText);
}

// The session connection as member data's connection; head office out of reach says so in words.
QSqlDatabase openSessionForMembers()
{
    // The DbError from the open is logged and then replaced, so callers see the unreachable text
    // and not the driver's message.
    try {
        return Db::open(sessionSpec, SessionConnectionName());
    } catch (const DbError &error) {
        qCWarning(lcChain).noquote() << "member data at head office:" << error.text();
        throw DbError(QString::fromUtf8(HeadOfficeUnreachableText));
    }
}

void registerMemberDatabase(const Params &params)
{
    memberSpec = ConnectionSpec(params);
    // Replaces the connect_timeout=10 that ConnectionSpec writes: "connect_timeout=10;sslmode=…"
    // becomes "connect_timeout=3;tcp_user_timeout=10000;sslmode=…".
    memberSpec.options.replace(QStringLiteral("connect_timeout=10"),
                               QStringLiteral("connect_timeout=%1;tcp_user_timeout=%2")
                                   .arg(MemberConnectTimeoutS)
                                   .arg(MemberTcpTimeoutMs));
    SetHeadOfficeRunner(runMemberWork);
}
} // namespace

void UseForMembers(const Params &params)
{
    // Clears the old providers, runner and link state before new ones are set; nothing is opened
    // here.
    CloseSessionConnection();
    sessionSpec = ConnectionSpec(params);
    SetHeadOfficeConnectionProvider(openSessionForMembers);
    registerMemberDatabase(params);
}

Db::ConnectionSpec MemberSpec()
{
    return memberSpec;
}

bool ValidSslMode(const QString &mode)
{
    static const QStringList modes{QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                   QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes.contains(mode);
}

Params Load()
{
    Params params;
    TMyDataModule *dm = MyDataModule();
    if (dm) {
        params.server = dm->GetConfigStr(QLatin1String(KeyServer), QString(), 0);
        params.database = dm->GetConfigStr(QLatin1String(KeyDatabase), QString(), 0);
        params.login = dm->GetConfigStr(QLatin1String(KeyLogin), QString(), 0);
        params.sslMode = dm->GetConfigStr(QLatin1String(KeySslMode), QString(), 1);
        params.caFile = dm->GetConfigStr(QLatin1String(KeyCaFile), QString(), 1);
    }
    // Default when no mode is stored: an empty server gives verify-full, a stored server gives
    // prefer.
    if (params.sslMode.isEmpty())
        params.sslMode = params.server.trimmed().isEmpty() ? QStringLiteral("verify-full") : QStringLiteral("prefer");
    // A stored mode that is not one of libpq's six names falls back to verify-full.
    if (!ValidSslMode(params.sslMode))
        params.sslMode = QStringLiteral("verify-full");
    params.password = SecretStore::Read(QLatin1String(SecretKey));
    return params;
}

QString Save(const Params &params)
{
    TMyDataModule *dm = MyDataModule();
    if (dm) {
        dm->SetConfigStr(QLatin1String(KeyDatabase), params.database, 0);
        dm->SetConfigStr(QLatin1String(KeyLogin), params.login, 0);
        dm->SetConfigStr(QLatin1String(KeyServer), params.server, 0);
        // An unknown mode is stored as verify-full, the same fallback that Load and ConnectionSpec
        // use.
        dm->SetConfigStr(QLatin1String(KeySslMode), ValidSslMode(params.sslMode) ? params.sslMode : QStringLiteral("verify-full"), 1);
        dm->SetConfigStr(QLatin1String(KeyCaFile), params.caFile.trimmed(), 1);
    }
    // The password is written even when no data module exists; a non-empty result is the store's
    // refusal, and it is returned to the caller.
    const QString refusal = SecretStore::Write(QLatin1String(SecretKey), params.password);
    if (refusal.isEmpty())
        qCInfo(lcChain).noquote() << "head-office settings saved: server" << params.server << "database"
                                  << params.database << "login" << params.login << "TLS" << params.sslMode;
    else
        qCWarning(lcChain).noquote() << "the head-office password could not be stored:" << refusal;
    return refusal;
}

Db::ConnectionSpec ConnectionSpec(const Params &params)
{
    Db::ConnectionSpec spec;
    spec.driver = QStringLiteral("QPSQL");
    spec.databaseName = params.database.trimmed();
    QString host = params.server.trimmed();
    // An empty server or "(local)", in any case, means this machine.
    if (host.isEmpty() || host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
        host = QStringLiteral("localhost");
    // "host:port" (an IPv6 address is written in brackets: "[::1]:5432").
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    // A port is split off only after the last colon, and only when the host has a single colon or
    // is bracketed: "hq:6543" gives host hq and port 6543, "[::1]:5432" gives "[::1]" and 5432,
    // and a bare "::1" stays whole. A non-number or out-of-range port leaves the colon in the
    // host.
    if (colon > 0 && (host.count(QLatin1Char(':')) == 1 || host.startsWith(QLatin1Char('[')))) {
        bool ok = false;
        const int port = host.mid(colon + 1).toInt(&ok);
        if (ok && port > 0 && port < 65536) {
            spec.port = port;
            host = host.left(colon);
        }
    }
    // Brackets are removed whether or not a port was split off, so "[::1]" becomes ::1.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    spec.host = host;
    spec.user = params.login.trimmed();
    spec.password = params.password;
    const QString ssl = ValidSslMode(params.sslMode) ? params.sslMode : QStringLiteral("verify-full");
    spec.options = QStringLiteral("connect_timeout=10;sslmode=") + ssl
                   + QStringLiteral(";keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3");
    const QString ca = params.caFile.trimmed();
    // Only a non-empty CA file is added, quoted by conninfoValue; otherwise libpq picks its
    // default root.
    if (!ca.isEmpty())
        spec.options += QStringLiteral(";sslrootcert=") + conninfoValue(ca);
    return spec;
}

LinkSecurity ReadLinkSecurity(const QSqlDatabase &head, const QString &sslMode)
{
    LinkSecurity link;
    SqlQuery query(head);
    // pg_stat_ssl's row for this session's own backend process.
    query.exec(QStringLiteral("SELECT ssl, version FROM pg_stat_ssl WHERE pid = pg_backend_pid()"));
    if (query.next() && query.value(0).toBool()) {
        link.encrypted = true;
        link.protocol = query.value(1).toString();
        // libpq opens a verify-ca or verify-full connection only when the check passed.
        link.certificateVerified = sslMode == QLatin1String("verify-ca") || sslMode == QLatin1String("verify-full");
        // When there is no row or ssl is false, every flag stays false and the protocol stays
        // empty.
        link.nameVerified = sslMode == QLatin1String("verify-full");
    }
    return link;
}

void SetSessionLinkSecurity(const LinkSecurity &link)
{
    sessionLink = link;
}

std::optional<LinkSecurity> SessionLinkSecurity()
{
    return sessionLink;
}

QString LinkSecurityText(const LinkSecurity &link)
{
    if (!link.encrypted)
        return QStringLiteral("连接状态：未加密（数据以明文传输）");
    // The protocol, when known, is put in full-width parentheses; an empty one is left out.
    const QString protocol = link.protocol.isEmpty() ? QString() : QStringLiteral("（%1）").arg(link.protocol);
    // Checked from strongest to weakest, so a verified name wins over a verified certificate.
    if (link.nameVerified)
        return QStringLiteral("连接状态：已加密%1，服务器证书和名称已验证").arg(protocol);
    if (link.certificateVerified)
        return QStringLiteral("连接状态：已加密%1，服务器证书已验证，未核对服务器名称").arg(protocol);
    return QStringLiteral("连接状态：已加密%1，但未验证服务器证书").arg(protocol);
}

Db::ConnectionSpec SessionSpec()
{
    return sessionSpec;
}

namespace {

PGconn *pgConnection(const QSqlDatabase &db)
{
    // A closed or driverless connection has no handle; the type name is checked so that only a
    // libpq handle is cast.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Named after libpq's struct (PGconn is its typedef).
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    // The variant holds the PGconn pointer itself, so its data is read as a pointer to that
    // pointer.
    return *static_cast<PGconn *const *>(handle.data());
}

bool sameSpec(const Db::ConnectionSpec &a, const Db::ConnectionSpec &b)
{
    // Every field counts, password and options included; any change makes the worker open a new
    // connection.
    return a.driver == b.driver && a.databaseName == b.databaseName && a.host == b.host && a.port == b.port
           && a.user == b.user && a.password == b.password && a.options == b.options;
}

using Work = std::function<void(const QSqlDatabase &head)>;

// Work on a connection opened for it; the failure's text, empty on success.
QString runGuarded(const Work &work, const std::function<QSqlDatabase()> &connection)
{
    // connection() is called inside the try, so a failed open is also returned as text rather than
    // thrown.
    try {
        work(connection());
        return {};
    } catch (const DbError &error) {
        return error.text();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown failure of head-office work");
    }
}

// Keeps the calling thread's events going (without user input) until done() is true;
// the other thread calls wake() (with the mutex held) once it is.
class Waiter
{
public:
    void wait(QMutexLocker<QMutex> &locker, const std::function<bool()> &done)
    {
        // The caller checks done under the mutex before it sets m_loop and unlocks, and the other
        // thread sets done under that mutex, so a wake cannot be lost between the check and exec;
        // done is checked again after each exec.
        while (!done()) {
            QEventLoop loop;
            m_loop = &loop;
            locker.unlock();
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            locker.relock();
            m_loop = nullptr;
        }
    }
    void wake()
    {
        // The queued quit runs in this waiter's own loop; when m_loop is null the waiter is not
        // inside exec and will see done on its next check.
        if (m_loop)
            QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
    }

private:
    QEventLoop *m_loop = nullptr;
};

// The head-office worker: one thread, one connection kept from one work to the next.
class Worker
{
public:
    static Worker &instance()
    {
        static Worker worker;
        return worker;
    }

    ~Worker() { stop(); }

    bool onWorkerThread() const { return m_thread && QThread::currentThread() == m_thread.get(); }

    QString run(const Db::ConnectionSpec &spec, const Work &work)
    {
        // The job lives on the caller's stack; that is sound only because run returns after the
        // worker has set done.
        Job job{spec, &work};
        QMutexLocker locker(&m_mutex);
        if (!m_thread) {
            // The thread starts on the first run; stop removes it, and a later run starts a new
            // one.
            m_thread.reset(QThread::create([this] { loop(); }));
            m_thread->setObjectName(QStringLiteral("HeadOfficeWork"));
            m_thread->start();
            // The post routine is registered only once, so the worker is stopped and joined while
            // QCoreApplication shuts down.
            static const bool stoppedWithTheApplication = [] {
                qAddPostRoutine([] { Worker::instance().stop(); });
                return true;
            }();
            Q_UNUSED(stoppedWithTheApplication);
        }
        m_jobs.enqueue(&job);
        m_changed.wakeAll();
        // While the caller waits, its events go on; they may start other work (queued after this).
        job.waiter.wait(locker, [&job] { return job.done; });
        return job.failure;
    }

    // The loop exits only once the queue is empty, so jobs already queued still run; the join
    // happens outside the lock because the loop needs the mutex to finish.
    void stop()
    {
        {
            QMutexLocker locker(&m_mutex);
            if (!m_thread)
                return;
            m_quit = true;
            m_changed.wakeAll();
        }
        m_thread->wait();
        m_thread.reset();
        // Reset so that a worker started later does not exit at once.
        m_quit = false;
    }

private:
    struct Job
    {
        Db::ConnectionSpec spec;
        const Work *work;
        Waiter waiter;
        QString failure;
        bool done = false;
    };

    Worker() = default;

    void closeKept(QSqlDatabase &kept)
    {
        // The statement cache for the connection's name is cleared before the close.
        Db::StatementCache::forget(m_name);
        kept.close();
    }

    // On the worker: the kept connection, opened anew when it is for other settings,
    // was never opened or is broken.
    QSqlDatabase connection(const Db::ConnectionSpec &spec)
    {
        if (QSqlDatabase::contains(m_name)) {
            QSqlDatabase kept = QSqlDatabase::database(m_name, false);
            // The kept connection is reused only when it is open, was opened with the same spec
            // and shows no sign of being lost; in any other case it is closed and reopened.
            if (kept.isOpen() && sameSpec(spec, m_spec) && LostConnectionReason(kept).isEmpty())
                return kept;
            closeKept(kept);
        }
        m_spec = spec;
        return Db::open(spec, m_name);
    }

    // On the worker: a connection that broke or was left inside a transaction is not used again.
    void afterWork()
    {
        if (!QSqlDatabase::contains(m_name))
            return;
        QSqlDatabase kept = QSqlDatabase::database(m_name, false);
        PGconn *raw = pgConnection(kept);
        if (!raw)
            return;   // none open
        const QString lost = LostConnectionReason(kept);
        // A transaction left open, for example by work that threw in the middle of one, would
        // carry over into the next job, so that connection is closed too.
        if (!lost.isEmpty() || PQtransactionStatus(raw) != PQTRANS_IDLE) {
            if (!lost.isEmpty())
                qCWarning(lcChain).noquote() << "head-office connection:" << lost;
            closeKept(kept);
        }
    }

    void loop()
    {
        // The mutex is held at all times except while a job runs.
        QMutexLocker locker(&m_mutex);
        while (true) {
            while (m_jobs.isEmpty() && !m_quit)
                m_changed.wait(&m_mutex);
            if (m_jobs.isEmpty())
                break;
            Job *job = m_jobs.dequeue();
            locker.unlock();
            // The connection is opened lazily, inside runGuarded, so an open that fails becomes
            // this job's failure text.
            const QString failure = runGuarded(*job->work, [this, job] { return connection(job->spec); });
            afterWork();
            locker.relock();
            // The result is written under the mutex, before the wake, which is what the waiter's
            // done check relies on.
            job->failure = failure;
            job->done = true;
            job->waiter.wake();
        }
        locker.unlock();
        // On exit the kept connection is closed and removed on the thread that opened it.
        if (QSqlDatabase::contains(m_name)) {
            {
                // Inner scope: the handle must be gone before removeDatabase, or Qt reports the
                // connection as still in use.
                QSqlDatabase kept = QSqlDatabase::database(m_name, false);
                closeKept(kept);
            }
            QSqlDatabase::removeDatabase(m_name);
        }
    }

    const QString m_name = QStringLiteral("HeadOfficeWork");
    std::unique_ptr<QThread> m_thread;
    QMutex m_mutex;
    QWaitCondition m_changed;
    QQueue<Job *> m_jobs;
    bool m_quit = false;
    Db::ConnectionSpec m_spec;   // of the kept connection (worker only)
};

// Work on a thread and connection of its own, closed after it (work that itself
// asks for head-office work on the worker).
QString runOnOwnThread(const Db::ConnectionSpec &spec, const Work &work)
{
    // The counter gives each nested run its own connection name (HeadOfficeWork_1,
    // HeadOfficeWork_2, …), so runs at the same time do not clash.
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("HeadOfficeWork_%1").arg(++serial);
    QString failure;
    QMutex mutex;
    Waiter waiter;
    bool done = false;
    // The lambda captures locals by reference; this holds because the function waits for done and
    // then joins the thread before returning.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        const QString result = runGuarded(work, [&] { return Db::open(spec, name); });
        // The connection is closed and removed on the thread that opened it, before the result is
        // published.
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        QMutexLocker locker(&mutex);
        failure = result;
        done = true;
        waiter.wake();
    }));
    worker->start();
    {
        QMutexLocker locker(&mutex);
        waiter.wait(locker, [&done] { return done; });
    }
    worker->wait();
    return failure;
}

} // namespace

QString LostConnectionReason(const QSqlDatabase &head)
{
    if (head.driverName() == QLatin1String("QPSQL")) {
        // With no libpq handle (not open), the check falls through to isOpen.
        if (PGconn *raw = pgConnection(head)) {
            // Reading what arrived (nothing is waited for) finds a connection head office
            // closed: its last words first, then the end of the stream on the next read.
            for (int read = 0; read < 3 && PQstatus(raw) == CONNECTION_OK && PQtransactionStatus(raw) == PQTRANS_IDLE; ++read)
                PQconsumeInput(raw);
            if (PQstatus(raw) == CONNECTION_OK)
                return {};
            const QString message = QString::fromLocal8Bit(PQerrorMessage(raw)).trimmed();
            return message.isEmpty() ? QStringLiteral("the head-office connection is broken") : message;
        }
    }
    // For other drivers, or without a handle, an open connection counts as usable.
    return head.isOpen() ? QString() : QStringLiteral("the head-office connection is closed");
}

QString RunOffThread(const Db::ConnectionSpec &spec, const std::function<void(const QSqlDatabase &head)> &work)
{
    Worker &worker = Worker::instance();
    // Work already on the worker would be queued behind itself and never served, so it runs on a
    // thread of its own.
    if (worker.onWorkerThread())
        return runOnOwnThread(spec, work);
    return worker.run(spec, work);
}

QString SessionConnectionName()
{
    return QStringLiteral("ADOConnection_SQL");
}

void CloseSessionConnection()
{
    // Clears the link state and both providers; the named connection is closed but stays
    // registered.
    sessionLink.reset();
    SetHeadOfficeConnectionProvider({});
    SetHeadOfficeRunner({});
    if (QSqlDatabase::contains(SessionConnectionName()))
        QSqlDatabase::database(SessionConnectionName(), false).close();
}

QString OpenSessionConnection(const Params &params)
{
    // Any old session is closed before the new spec is set; after a failure it is closed again, so
    // no provider stays registered.
    CloseSessionConnection();
    try {
        sessionSpec = ConnectionSpec(params);
        Db::open(sessionSpec, SessionConnectionName());
    } catch (const DbError &error) {
        qCWarning(lcChain).noquote() << "connecting to head office" << params.server << "database" << params.database
                                     << "as" << params.login << "failed:" << error.text();
        CloseSessionConnection();
        return error.text();
    }
    qCInfo(lcChain).noquote() << "connected to head office" << params.server << "database" << params.database << "as"
                              << params.login;
    // Providers are registered only after the session opened without error.
    SetHeadOfficeConnectionProvider(openSessionForMembers);
    registerMemberDatabase(params);
    return {};
}

} // namespace HeadOfficeLink
