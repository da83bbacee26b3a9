/*
 * Builds the sales list's statements as SQL text with named parameters that the caller runs. Both
 * sale statements share one column list, with the computed profit and the host name.
 */
#include "SalesRecordQuery.h"

#include "Database.h"
#include "Utils.h"
#include "WorkstationNames.h"

namespace {

// The sales with their profit and the workstation as shown (HostName).
QString salesColumns()
{
    // The text ends in "and " so each caller appends its own condition directly after it.
    return QStringLiteral("select *, (ShiShouJinE - ChengBenJinE) as LiRun, ") + WorkstationNames::HostNameColumn()
           + QStringLiteral(" from Sell where SellState = 100 and ");
}

QVariantMap withHostName(QVariantMap params)
{
    // Every statement built on salesColumns names the HostName column's parameters, so each one
    // must carry them.
    params.insert(WorkstationNames::HostNameParams());
    return params;
}

} // namespace

SalesRecordQuery::Statement SalesRecordQuery::Sales(TimeRange range, const QDateTime &start, const QDateTime &end)
{
    return {salesColumns() + TimeRangeCondition(QStringLiteral("CreateDt"), range) + QStringLiteral(" Order By ID Desc"),
            withHostName(TimeRangeParams(range, start, end))};
}

SalesRecordQuery::Statement SalesRecordQuery::Keyword(const QString &keyword)
{
    // One Pattern parameter serves all five columns, and each LIKE declares the backslash as its
    // escape character to match the escaped pattern built from the cleaned keyword.
    return {salesColumns()
                + QStringLiteral("(HuiYuanKaHao like :Pattern escape '\\' or SellNum like :Pattern escape '\\' or "
                                 "PeiSongNum like :Pattern escape '\\' or Seller like :Pattern escape '\\' or "
                                 "HostID like :Pattern escape '\\') Order By ID Desc"),
            withHostName({{QStringLiteral("Pattern"), Db::likeContains(cleanKeyword(keyword))}})};
}

SalesRecordQuery::Statement SalesRecordQuery::Lines(const QString &sellNum)
{
    return {QStringLiteral("Select * from SellRecord where SellNum = :SellNum order by ID"),
            {{QStringLiteral("SellNum"), sellNum}}};
}

QString SalesRecordQuery::cleanKeyword(const QString &keyword)
{
    return CleanKeyword(keyword, MaxKeywordLength);
}
