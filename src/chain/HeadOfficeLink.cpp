#include "HeadOfficeLink.h"

#include "AppGlobals.h"
#include "MyDataModule.h"
#include "SecretStore.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QThread>

#include <atomic>
#include <optional>

namespace HeadOfficeLink {

namespace {
Db::ConnectionSpec sessionSpec;
Db::ConnectionSpec memberSpec;
std::optional<LinkSecurity> sessionLink;

// A value of a libpq connection option, quoted (a file name may hold spaces or quotes).
QString conninfoValue(const QString &value)
{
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
    std::optional<Db::ConnectionSpec> shop;
    if (!App().DatabasePath.isEmpty() && QFileInfo::exists(App().DatabasePath))
        shop = Db::localDatabaseSpec();
    const QString failure = RunOffThread(memberSpec, [&](const QSqlDatabase &head) {
        std::optional<Db::ThreadConnection> own;
        if (shop)
            own.emplace(*shop);
        work(head);
    });
    if (failure.isEmpty())
        return {};
    LogError("member data at head office", failure);
    return QString::fromUtf8(HeadOfficeUnreachableText);
}

// The session connection as member data's connection; head office out of reach says so in words.
QSqlDatabase openSessionForMembers()
{
    try {
        return Db::open(sessionSpec, SessionConnectionName());
    } catch (const DbError &error) {
        LogError("member data at head office", error.text());
        throw DbError(QString::fromUtf8(HeadOfficeUnreachableText));
    }
}

void registerMemberDatabase(const Params &params)
{
    memberSpec = ConnectionSpec(params);
    memberSpec.options.replace(QStringLiteral("connect_timeout=10"),
                               QStringLiteral("connect_timeout=%1;tcp_user_timeout=%2")
                                   .arg(MemberConnectTimeoutS)
                                   .arg(MemberTcpTimeoutMs));
    SetHeadOfficeRunner(runMemberWork);
}
} // namespace

void UseForMembers(const Params &params)
{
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
    if (params.sslMode.isEmpty())
        params.sslMode = params.server.trimmed().isEmpty() ? QStringLiteral("verify-full") : QStringLiteral("prefer");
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
        dm->SetConfigStr(QLatin1String(KeySslMode), ValidSslMode(params.sslMode) ? params.sslMode : QStringLiteral("verify-full"), 1);
        dm->SetConfigStr(QLatin1String(KeyCaFile), params.caFile.trimmed(), 1);
    }
    return SecretStore::Write(QLatin1String(SecretKey), params.password);
}

Db::ConnectionSpec ConnectionSpec(const Params &params)
{
    Db::ConnectionSpec spec;
    spec.driver = QStringLiteral("QPSQL");
    spec.databaseName = params.database.trimmed();
    QString host = params.server.trimmed();
    if (host.isEmpty() || host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
        host = QStringLiteral("localhost");
    // "host:port" (an IPv6 address is written in brackets: "[::1]:5432").
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && (host.count(QLatin1Char(':')) == 1 || host.startsWith(QLatin1Char('[')))) {
        bool ok = false;
        const int port = host.mid(colon + 1).toInt(&ok);
        if (ok && port > 0 && port < 65536) {
            spec.port = port;
            host = host.left(colon);
        }
    }
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    spec.host = host;
    spec.user = params.login.trimmed();
    spec.password = params.password;
    const QString ssl = ValidSslMode(params.sslMode) ? params.sslMode : QStringLiteral("verify-full");
    spec.options = QStringLiteral("connect_timeout=10;sslmode=") + ssl
                   + QStringLiteral(";keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3");
    const QString ca = params.caFile.trimmed();
    if (!ca.isEmpty())
        spec.options += QStringLiteral(";sslrootcert=") + conninfoValue(ca);
    return spec;
}

LinkSecurity ReadLinkSecurity(const QSqlDatabase &head, const QString &sslMode)
{
    LinkSecurity link;
    SqlQuery query(head);
    query.exec(QStringLiteral("SELECT ssl, version FROM pg_stat_ssl WHERE pid = pg_backend_pid()"));
    if (query.next() && query.value(0).toBool()) {
        link.encrypted = true;
        link.protocol = query.value(1).toString();
        // libpq opens a verify-ca or verify-full connection only when the check passed.
        link.certificateVerified = sslMode == QLatin1String("verify-ca") || sslMode == QLatin1String("verify-full");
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
    const QString protocol = link.protocol.isEmpty() ? QString() : QStringLiteral("（%1）").arg(link.protocol);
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

QString RunOffThread(const Db::ConnectionSpec &spec, const std::function<void(const QSqlDatabase &head)> &work)
{
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("HeadOfficeWork_%1").arg(++serial);
    QString failure;
    QThread *worker = QThread::create([&] {
        try {
            QSqlDatabase head = Db::open(spec, name);
            work(head);
            head.close();
        } catch (const DbError &error) {
            failure = error.text();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        QSqlDatabase::removeDatabase(name);
    });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    if (!worker->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
    return failure;
}

QString SessionConnectionName()
{
    return QStringLiteral("ADOConnection_SQL");
}

void CloseSessionConnection()
{
    sessionLink.reset();
    SetHeadOfficeConnectionProvider({});
    SetHeadOfficeRunner({});
    if (QSqlDatabase::contains(SessionConnectionName()))
        QSqlDatabase::database(SessionConnectionName(), false).close();
}

QString OpenSessionConnection(const Params &params)
{
    CloseSessionConnection();
    try {
        sessionSpec = ConnectionSpec(params);
        Db::open(sessionSpec, SessionConnectionName());
    } catch (const DbError &error) {
        CloseSessionConnection();
        return error.text();
    }
    SetHeadOfficeConnectionProvider(openSessionForMembers);
    registerMemberDatabase(params);
    return {};
}

} // namespace HeadOfficeLink
