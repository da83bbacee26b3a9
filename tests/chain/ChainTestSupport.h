#pragma once

#include "Database.h"
#include "HeadOfficeLink.h"
#include "PgServer.h"

#include <QSqlDatabase>
#include <QString>

// The head-office settings of a store reaching the test's head office (on another
// port when given: 1 is a port nothing listens on), without TLS.
HeadOfficeLink::Params HeadOfficeParams(const PgDatabase &pg, int port = 0);

// Loads headoffice/migrate.sql into a head-office database; empty on success.
QString LoadHeadOfficeFunctions(const QSqlDatabase &db);

// Registers a store at head office (DianPuList) with the given Flag.
void RegisterStore(const QSqlDatabase &db, const QString &storeNumber, int flag = 1);

// Rows of the store shop database: each insert gives the row's ID.
qint64 AddLog(const QString &text, int flag = 0);
qint64 AddSoldLine(const QString &sellNum, const QString &name, double qty, double price, int flag = 0);
void AddTicket(const QString &sellNum, const QString &payment, const QString &card);

// Number of pending rows of a local table (Flag < 1).
int LocalPending(const QString &table);
