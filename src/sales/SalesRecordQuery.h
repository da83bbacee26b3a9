#pragma once

#include "SqlStatement.h"
#include "TimeRange.h"

#include <QDateTime>
#include <QString>

// The statements of the sales list: completed sales (SellState 100) with their
// profit LiRun = ShiShouJinE - ChengBenJinE, newest first, and the lines of one
// sale. A sale is listed under the time it was completed (checkout sets
// Sell.CreateDt), not the time its ticket was started.
class SalesRecordQuery
{
public:
    using Statement = SqlStatement;

    // Completed sales in the time range.
    static Statement Sales(TimeRange range, const QDateTime &start, const QDateTime &end);

    // Completed sales whose member card, sale number, delivery number, cashier or
    // host contains the keyword. The keyword is cleaned first (cleanKeyword) and
    // bound as an escaped LIKE pattern, so '%', '_', '\' and quotes are searched
    // for as text. Call only with a keyword that is not empty after cleaning.
    static Statement Keyword(const QString &keyword);

    // The lines of one sale.
    static Statement Lines(const QString &sellNum);

    // Longest keyword searched: the widest of the five columns (VARCHAR(50)).
    static constexpr int MaxKeywordLength = 50;
    // Control characters removed, trimmed, at most MaxKeywordLength characters.
    static QString cleanKeyword(const QString &keyword);
};
