#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The printers of the print system (CUPS) and RAW jobs sent to them.
// The server is the one the user's CUPS configuration names (CUPS_SERVER,
// client.conf, else the local scheduler). Every exchange with it is bounded by
// a timeout, so an unreachable server fails within a couple of seconds.
namespace CupsPrinters {

inline constexpr int TimeoutMs = 2000;

// Names of the installed printers (no instances), sorted; empty when the
// server cannot be reached.
QStringList InstalledPrinters();

// The queue a name selects: that printer when it is installed (names compare
// without case, as CUPS does), else — when fallBackToDefault — the default
// printer. Empty with error set when there is none.
QString ResolvePrinter(const QString &name, bool fallBackToDefault, QString *error);

struct JobResult
{
    bool ok = false;
    bool opened = false;   // the printer was found and took the job
    QString error;         // the print system's text when !ok
};

// A RAW job of one document: the bytes go to the printer unchanged.
// printer must be an installed queue (see ResolvePrinter).
JobResult PrintRaw(const QString &printer, const QString &documentName, const QByteArray &bytes);

} // namespace CupsPrinters
