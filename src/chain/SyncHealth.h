#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "SqlStatement.h"

// What the upload has done per table in this program run: the last successful
// upload and the last error, written by the upload thread, read by the window.
namespace SyncHealth {

struct Entry
{
    QString table;
    QDateTime lastSuccess;   // invalid: not yet in this run
    QString lastError;       // empty: none since the last success
    QDateTime lastErrorAt;
};

void RecordSuccess(const QString &table);
void RecordError(const QString &table, const QString &text);
Entry Get(const QString &table);
void Clear();

// While the synchroniser waits to reach head office again: the error that made it
// wait (empty while it does not wait), and the status line's text for the seconds left.
void RecordRetry(const QString &error);
void ClearRetry();
QString RetryError();
QString RetryText(qint64 seconds);

// One row per uploaded table (and the deletions and replenishment requests) with
// the fields TabName (its name for the shop), Pending (rows waiting to be sent,
// counted in the shop database), LastSuccess (text, "yyyy-MM-dd HH:mm:ss" or empty)
// and LastError (text).
SqlStatement Statement();

} // namespace SyncHealth
