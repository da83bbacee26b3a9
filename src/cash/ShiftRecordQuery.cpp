#include "ShiftRecordQuery.h"

#include "Clock.h"
#include "Database.h"

ShiftRecordQuery::Statement ShiftRecordQuery::Shifts(Range range, const QDateTime &start, const QDateTime &end)
{
    switch (range) {
    case Range::BeforeStart:
        return {QStringLiteral("select * from JiaoBan where JiaoBanDt < :StartDt"),
                {{QStringLiteral("StartDt"), Db::dateTimeText(start)}}};
    case Range::AfterStart:
        return {QStringLiteral("select * from JiaoBan where JiaoBanDt > :StartDt"),
                {{QStringLiteral("StartDt"), Db::dateTimeText(start)}}};
    case Range::Between:
        break;
    }
    return {QStringLiteral("select * from JiaoBan where JiaoBanDt between :StartDt and :EndDt"),
            {{QStringLiteral("StartDt"), Db::dateTimeText(start)}, {QStringLiteral("EndDt"), Db::dateTimeText(end)}}};
}

ShiftRecordQuery::Statement ShiftRecordQuery::Figures(const QString &jiaoBanNum)
{
    return {QStringLiteral("Select * from JiaoBanDetail Where JiaoBanNum = :JiaoBanNum"),
            {{QStringLiteral("JiaoBanNum"), jiaoBanNum}}};
}

QDateTime ShiftRecordQuery::DefaultStart()
{
    const QDate today = Clock::today();
    return QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0));
}

QDateTime ShiftRecordQuery::DefaultEnd()
{
    return QDateTime(Clock::today(), QTime(23, 0));
}
