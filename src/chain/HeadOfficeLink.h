#pragma once

#include "Database.h"

#include <QString>

#include <functional>
#include <optional>

// The head-office connection: its settings (per user: server, database, login; shop-wide:
// the TLS mode and the certificate authority's file), the password in the secret
// store, and the program's head-office connection that the connection test opens.
namespace HeadOfficeLink {

struct Params
{
    QString server;     // "host" or "host:port"
    QString database;
    QString login;
    QString password;
    QString sslMode;    // libpq sslmode: disable, allow, prefer, require, verify-ca, verify-full
    QString caFile;     // the certificate authority that signed head office's certificate (PEM); empty: libpq's default
};

// Settings keys.
inline const char *const KeyServer = "IP";
inline const char *const KeyDatabase = "LabeledEdit_DBName";
inline const char *const KeyLogin = "LabeledEdit_DBID";
inline const char *const KeySslMode = "HeadOfficeSslMode";
inline const char *const KeyCaFile = "HeadOfficeSslRootCert";
inline const char *const SecretKey = "HeadOfficePassword";

// The stored settings. A new set-up (no server stored yet) is proposed verify-full;
// one that stored a server but never a TLS mode keeps prefer.
Params Load();
// Stores the settings and the password (secret store); empty on success, else the reason.
QString Save(const Params &params);

// How to reach head office. Every value is handed to the driver as a value (libpq
// quotes it), never spliced into a connection text.
// An unknown TLS mode becomes verify-full.
Db::ConnectionSpec ConnectionSpec(const Params &params);
bool ValidSslMode(const QString &mode);

// What protects an open head-office connection: TLS or not, and what was checked
// (the modes verify-ca and verify-full refuse a connection whose certificate fails).
struct LinkSecurity
{
    bool encrypted = false;
    bool certificateVerified = false;   // signed by the CA file's authority
    bool nameVerified = false;          // and made out to the server's name
    QString protocol;                   // "TLSv1.3" …
};
LinkSecurity ReadLinkSecurity(const QSqlDatabase &head, const QString &sslMode);
// The line the connection dialog shows for it.
QString LinkSecurityText(const LinkSecurity &link);
// What protects the session connection, as the connection test found it (nullopt
// while it is closed).
void SetSessionLinkSecurity(const LinkSecurity &link);
std::optional<LinkSecurity> SessionLinkSecurity();
inline constexpr auto LinkNotTestedText = "连接状态：未测试";

// The GUI thread's head-office connection ("ADOConnection_SQL"): opened with params,
// registered as the member connection's provider on success. Empty on success,
// else the driver's reason.
QString OpenSessionConnection(const Params &params);
void CloseSessionConnection();
QString SessionConnectionName();
// The session connection's settings (empty driver before the connection test opened it).
Db::ConnectionSpec SessionSpec();

// Member data of a chain lives at head office: registers params as where member
// work goes (RunOnMemberConnection runs it off the GUI thread through RunOffThread, so
// every member action uses the worker's one connection; MemberConnectTimeoutS to
// connect, MemberTcpTimeoutMs for a peer that stops answering; head office bounds every
// statement of a store's login itself) and the session connection, opened on first use,
// as memberConnection(). Nothing is connected here.
void UseForMembers(const Params &params);
// The connection settings of member work (empty driver before UseForMembers).
Db::ConnectionSpec MemberSpec();
inline constexpr int MemberConnectTimeoutS = 3;
inline constexpr int MemberTcpTimeoutMs = 10000;

// Runs work on the head-office worker thread while the calling thread keeps processing
// events (without user input), so a window never freezes on a head office that does not
// answer. The worker keeps one head-office connection for all its work: opened with spec
// at first use (connect timeout from spec; the statement timeout is the store login's,
// set at head office, so nothing is set on the session and the connection may be a
// pooler's), used again by the next work, opened anew when spec differs or when it is
// found broken (a connection lost during work is closed, the next work opens one). work
// may open its own shop connection (Db::ThreadConnection). Empty on success, else the
// error's text (a DbError or std::exception thrown by work never leaves the worker).
// Called from work itself, it runs on a thread and connection of their own.
QString RunOffThread(const Db::ConnectionSpec &spec, const std::function<void(const QSqlDatabase &head)> &work);

// Why a head-office connection can no longer be used (libpq's message: head office
// restarted or ended the session, the network dropped it …), empty while it can. What
// arrived meanwhile is read first, so a connection head office closed while it was idle
// is found before it is used again. A connection of another driver counts while it is open.
QString LostConnectionReason(const QSqlDatabase &head);

} // namespace HeadOfficeLink
