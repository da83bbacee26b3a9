#pragma once

#include "Database.h"

#include <QString>

// The head-office connection: its settings (per user: server, database, login; shop-wide:
// the TLS mode), the password in the secret store, and the program's head-office
// connection that the connection test opens.
namespace HeadOfficeLink {

struct Params
{
    QString server;     // "host" or "host:port"
    QString database;
    QString login;
    QString password;
    QString sslMode;    // libpq sslmode: disable, allow, prefer, require, verify-ca, verify-full
};

// Settings keys.
inline const char *const KeyServer = "IP";
inline const char *const KeyDatabase = "LabeledEdit_DBName";
inline const char *const KeyLogin = "LabeledEdit_DBID";
inline const char *const KeySslMode = "HeadOfficeSslMode";
inline const char *const SecretKey = "HeadOfficePassword";

Params Load();
// Stores the settings and the password (secret store); empty on success, else the reason.
QString Save(const Params &params);

// How to reach head office. Every value is handed to the driver as a value (libpq
// quotes it), never spliced into a connection text.
Db::ConnectionSpec ConnectionSpec(const Params &params);
bool ValidSslMode(const QString &mode);

// The GUI thread's head-office connection ("ADOConnection_SQL"): opened with params,
// registered as the member connection's provider on success. Empty on success,
// else the driver's reason.
QString OpenSessionConnection(const Params &params);
void CloseSessionConnection();
QString SessionConnectionName();

} // namespace HeadOfficeLink
