#pragma once

#include "SqlStatement.h"
#include "TimeRange.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

// The statements of the shift record list. The filter is on the handover time,
// so a shift that has not been handed over is never listed.
class ShiftRecordQuery
{
public:
    using Statement = SqlStatement;

    // Shifts handed over in the range.
    static Statement Shifts(TimeRange range, const QDateTime &start, const QDateTime &end);
    // Figures of one shift (its JiaoBanDetail rows).
    static Statement Figures(const QString &jiaoBanNum);

    // Default times of the window: the first day of the current month at 00:00,
    // and today at 23:00.
    static QDateTime DefaultStart();
    static QDateTime DefaultEnd();
};
