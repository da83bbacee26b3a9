#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

// The time choice of the list windows' query boxes.
enum class TimeRange {
    Before,    // "早于起始时间"
    After,     // "晚于起始时间"
    Between,   // "在两个时间之间" (both ends included; the default)
};

// How the single-picker choices treat the start time itself: the lists leave it
// out ("<", ">"), the sales statistics count it ("<=", ">=").
enum class RangeEnds { Exclusive, Inclusive };

// The condition on column (the caller's own fixed text) with its bound values
// :StartDt and :EndDt, for example "CreateDt between :StartDt and :EndDt".
QString TimeRangeCondition(const QString &column, TimeRange range, RangeEnds ends = RangeEnds::Exclusive);
QVariantMap TimeRangeParams(TimeRange range, const QDateTime &start, const QDateTime &end);

// The query boxes' default times: the first day of the current month at 00:00,
// and today at 23:00.
QDateTime DefaultRangeStart();
QDateTime DefaultRangeEnd();
