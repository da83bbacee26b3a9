/*
 * Turns a list window's time choice into an SQL condition on a column plus its bound values, and
 * gives the query boxes' default times. Callers must build the condition and the parameters from
 * the same TimeRange, so that each placeholder gets bound.
 */
#include "TimeRange.h"

#include "Clock.h"
#include "Database.h"

QString TimeRangeCondition(const QString &column, TimeRange range, RangeEnds ends)
{
    const bool inclusive = ends == RangeEnds::Inclusive;
    switch (range) {
    case TimeRange::Before:
        return column + (inclusive ? QStringLiteral(" <= :StartDt") : QStringLiteral(" < :StartDt"));
    case TimeRange::After:
        return column + (inclusive ? QStringLiteral(" >= :StartDt") : QStringLiteral(" > :StartDt"));
    case TimeRange::Between:
        break;
    }
    // Between always includes both ends, whatever ends says.
    return column + QStringLiteral(" between :StartDt and :EndDt");
}

QVariantMap TimeRangeParams(TimeRange range, const QDateTime &start, const QDateTime &end)
{
    QVariantMap params{{QStringLiteral("StartDt"), Db::dateTimeText(start)}};
    // Only Between uses :EndDt, so only it binds end.
    if (range == TimeRange::Between)
        params.insert(QStringLiteral("EndDt"), Db::dateTimeText(end));
    return params;
}

QDateTime DefaultRangeStart()
{
    const QDate today = Clock::today();
    return QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0));
}

QDateTime DefaultRangeEnd()
{
    return QDateTime(Clock::today(), QTime(23, 0));
}
