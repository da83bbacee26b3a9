/*
 * Builds the statements of the shift record list: handed-over shifts filtered on JiaoBanDt for a
 * time range, the JiaoBanDetail lines of one shift by its number, and the window's default range.
 */
#include "ShiftRecordQuery.h"

#include "Clock.h"
#include "Database.h"

ShiftRecordQuery::Statement ShiftRecordQuery::Shifts(TimeRange range, const QDateTime &start, const QDateTime &end)
{
    return {QStringLiteral("select * from JiaoBan where ") + TimeRangeCondition(QStringLiteral("JiaoBanDt"), range),
            TimeRangeParams(range, start, end)};
}

ShiftRecordQuery::Statement ShiftRecordQuery::Figures(const QString &jiaoBanNum)
{
    return {QStringLiteral("Select * from JiaoBanDetail Where JiaoBanNum = :JiaoBanNum"),
            {{QStringLiteral("JiaoBanNum"), jiaoBanNum}}};
}

QDateTime ShiftRecordQuery::DefaultStart()
{
    return DefaultRangeStart();
}

QDateTime ShiftRecordQuery::DefaultEnd()
{
    return DefaultRangeEnd();
}
