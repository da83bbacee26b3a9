#pragma once

#include <QLoggingCategory>
#include <QString>

// The program's one log. Every subsystem writes through its own category:
//     qCWarning(lcChain) << "upload:" << error.text();
// The handler Logging::Install puts in place gives each message an ISO timestamp,
// its level and its category, and writes it to the log file of the data folder
// (once OpenFile has opened it) and to stderr when stderr is a terminal or no file
// is open. Debug messages of these categories are off unless QT_LOGGING_RULES turns
// them on ("corvane.chain.debug=true").
//
// Nothing secret is ever written to a category: no password, card password,
// head-office password, gateway account password, nor an address that carries one.
Q_DECLARE_LOGGING_CATEGORY(lcCore)      // corvane.core: data module, settings, files, start-up
Q_DECLARE_LOGGING_CATEGORY(lcDb)        // corvane.db: the shop database, its backups and upgrades
Q_DECLARE_LOGGING_CATEGORY(lcUi)        // corvane.ui: windows, grids and their saved layouts
Q_DECLARE_LOGGING_CATEGORY(lcAdmin)     // corvane.admin: the command-line commands (--init, --backup)
Q_DECLARE_LOGGING_CATEGORY(lcCounter)   // corvane.counter: the counter, sales, returns, receipts, devices
Q_DECLARE_LOGGING_CATEGORY(lcStock)     // corvane.stock: goods, stock moves, stock-taking, labels
Q_DECLARE_LOGGING_CATEGORY(lcCash)      // corvane.cash: cash book, shifts, employees, month ends
Q_DECLARE_LOGGING_CATEGORY(lcMembers)   // corvane.members: members, cards, top-ups, vouchers, SMS
Q_DECLARE_LOGGING_CATEGORY(lcOrders)    // corvane.orders: cake orders, deposits, deliveries
Q_DECLARE_LOGGING_CATEGORY(lcChain)     // corvane.chain: the head-office link, uploads, replenishment
Q_DECLARE_LOGGING_CATEGORY(lcReports)   // corvane.reports: reports, exports, label printing

namespace Logging {

struct FileOptions
{
    qint64 maxBytes = 4 * 1024 * 1024;   // the file is rotated before it grows past this
    int keptFiles = 5;                   // rotated files kept beside it: corvane.log.1 … .N
};

// Puts the program's message handler in place (every Qt message passes through it
// from then on, from any thread). Called once, first thing in main.
void Install();

// The log folder of a data folder: <appDir>/log.
QString FolderIn(const QString &appDir);
// The name of the current file in the log folder.
inline constexpr auto FileName = "corvane.log";
// The file the program logs to for a data folder: <appDir>/log/corvane.log.
QString FileIn(const QString &appDir);

// Opens (creating it and the folder where missing) the log file in folder, readable
// by the user only (0600), and writes every message there from now on. Empty on
// success, else the reason; messages then go on to stderr.
QString OpenFile(const QString &folder, const FileOptions &options = {});
// Closes the file; messages go to stderr again.
void CloseFile();
// The open log file; empty when none is open.
QString CurrentFile();

} // namespace Logging
