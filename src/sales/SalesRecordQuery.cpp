#include "SalesRecordQuery.h"

#include "Database.h"
#include "Utils.h"

namespace {

const QString SalesColumns =
    QStringLiteral("select *, (ShiShouJinE - ChengBenJinE) as LiRun from Sell where SellState = 100 and ");

} // namespace

SalesRecordQuery::Statement SalesRecordQuery::Sales(TimeRange range, const QDateTime &start, const QDateTime &end)
{
    return {SalesColumns + TimeRangeCondition(QStringLiteral("CreateDt"), range) + QStringLiteral(" Order By ID Desc"),
            TimeRangeParams(range, start, end)};
}

SalesRecordQuery::Statement SalesRecordQuery::Keyword(const QString &keyword)
{
    return {SalesColumns
                + QStringLiteral("(HuiYuanKaHao like :Pattern escape '\\' or SellNum like :Pattern escape '\\' or "
                                 "PeiSongNum like :Pattern escape '\\' or Seller like :Pattern escape '\\' or "
                                 "HostID like :Pattern escape '\\') Order By ID Desc"),
            {{QStringLiteral("Pattern"), Db::likeContains(cleanKeyword(keyword))}}};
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
