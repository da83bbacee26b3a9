#pragma once

#include "SqlStatement.h"
#include "TimeRange.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The operation log (table RiZhi): its list and its clearing. Entries are
// written through TMyDataModule::WriteLog only.
class OperationLog
{
public:
    // The entries written in the range whose description contains the keyword
    // (cleaned, capped; empty: all), newest first; entries of the same second in
    // the order they were written.
    static SqlStatement List(TimeRange range, const QDateTime &start, const QDateTime &end, const QString &keyword);

    // Deletes the listed entries with one deletion record of their IDs, each
    // followed by ",", all or nothing. Not logged itself.
    static bool Clear(const QList<qint64> &ids, QString *error = nullptr);

    // Permission code of the clearing.
    static constexpr int ClearPermission = 67;
};
