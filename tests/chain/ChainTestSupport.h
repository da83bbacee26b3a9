#pragma once

#include "Database.h"
#include "HeadOfficeLink.h"
#include "PgServer.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

// The head-office settings of a store reaching the test's head office under its
// login (on another port when given: 1 is a port nothing listens on), without TLS.
HeadOfficeLink::Params HeadOfficeParams(const Db::ConnectionSpec &store, int port = 0);

// Secrets (the head-office password) go to a file in a temporary config folder
// while it lives, never to the user's keyring or config.
struct PrivateConfig
{
    QTemporaryDir dir;
    PrivateConfig();
    ~PrivateConfig();
};

// Certificates for a head office speaking TLS, made by openssl in dir: the chain's
// authority (chain-ca.crt), another one (other-ca.crt), and head office's certificate
// and key signed by the chain's, made out to 127.0.0.1 (server.crt, server.key).
// Empty on success, else what openssl said.
QString MakeTestCertificates(const QString &dir);

// Loads headoffice/migrate.sql into a head-office database; empty on success.
QString LoadHeadOfficeFunctions(const QSqlDatabase &db);

// Makes the store's login as head office's add-store command does (run on owner, the
// head office's owner connection): the store is in DianPuList with the given Flag
// and a name, its login is "store_" + the number in lower case. Returns how the
// store reaches head office: owner's server and database under the store's login.
Db::ConnectionSpec RegisterStore(const QSqlDatabase &owner, const QString &storeNumber, int flag = 1);
// A store's login for a new store (head office gives the number, returned in number).
Db::ConnectionSpec AddNewStoreLogin(const QSqlDatabase &owner, const QString &login, QString *number = nullptr);

// Rows of the store shop database: each insert gives the row's ID.
qint64 AddLog(const QString &text, int flag = 0);
qint64 AddSoldLine(const QString &sellNum, const QString &name, double qty, double price, int flag = 0);
void AddTicket(const QString &sellNum, const QString &payment, const QString &card);

// Number of pending rows of a local table (Flag < 1).
int LocalPending(const QString &table);
