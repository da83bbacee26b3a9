#pragma once

#include "SqlStatement.h"
#include "TimeRange.h"

#include <QDateTime>
#include <QString>

// Sales on monthly account (table GuaZhang): the lists, settling one record
// (which books its income in the cash book) and deleting one.
class MonthlySettlement
{
public:
    static inline const QString Unsettled = QStringLiteral("未结算");
    static inline const QString Settled = QStringLiteral("已结算");

    // The unsettled records (the window's first list).
    static SqlStatement UnsettledList();
    // Records of both states sold in the range, newest first.
    static SqlStatement ListByDate(TimeRange range, const QDateTime &start, const QDateTime &end);
    // Records whose member name, card, ticket number, cashier or settling user
    // contains the keyword (cleaned, capped); empty sql when the keyword is empty.
    static SqlStatement ListByKeyword(const QString &keyword);

    // Settles one record: the state change, one "月结结算" income entry with the
    // ticket number and the log line, all or nothing. A record that is already
    // settled (also by someone else just now) is refused. Empty on success, else
    // the message to show.
    static QString Settle(qint64 id);
    // Deletes one record (either state) with its log line; its income entry stays.
    static QString Delete(qint64 id);
};
