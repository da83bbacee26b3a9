/*
 * Answers keyword searches over goods rows through one shared trigram index that is built on first
 * use and reused by every call. Each entry point cleans the keyword first, so all searches see the
 * same text. select and scanStatement only build a statement. ids and rows run the statement from
 * select and read the results in statement order. rows turns each record into a GoodsItem by
 * column name, so it relies on itemColumns naming every field that itemFromQuery reads.
 * ensureIndex and rebuildIndex pass straight through to the same index.
 */
#include "GoodsSearch.h"

#include "TrigramIndex.h"
#include "Utils.h"

namespace {

// The six searched columns, in the order of the plain statement.
const TrigramIndex &goodsIndex()
{
    // A function-local static, so the index description is built once, on the first search, and
    // then shared by every later call.
    static const TrigramIndex index({QStringLiteral("ShangPin"), QStringLiteral("ShangPinSearch"),
                                     {QStringLiteral("Name"), QStringLiteral("DanWei"), QStringLiteral("BianHao"),
                                      QStringLiteral("BeiZhu"), QStringLiteral("PinYin"), QStringLiteral("UID")}});
    return index;
}

} // namespace

QString GoodsSearch::cleanKeyword(const QString &keyword)
{
    return CleanKeyword(keyword, MaxKeywordLength);
}

GoodsSearch::Statement GoodsSearch::select(const QString &columns, const QString &keyword, int limit,
                                           const QSqlDatabase &db)
{
    // The connection is passed on because the index answers for a given database, while the
    // keyword has already been cleaned here.
    return goodsIndex().select(columns, cleanKeyword(keyword), limit, db);
}

GoodsSearch::Statement GoodsSearch::scanStatement(const QString &columns, const QString &keyword, int limit)
{
    // Takes no connection: it only builds the statement text and never consults the index.
    return goodsIndex().scanStatement(columns, cleanKeyword(keyword), limit);
}

QList<qint64> GoodsSearch::ids(const QString &keyword, int limit, const QSqlDatabase &db)
{
    // Only the ID column is selected, so column 0 of each record is the ID.
    const Statement statement = select(QStringLiteral("ID"), keyword, limit, db);
    SqlQuery query = Exec(statement.sql, statement.params, db);
    QList<qint64> result;
    while (query.next())
        result.append(query.value(0).toLongLong());
    return result;
}

QString GoodsSearch::itemColumns()
{
    return QStringLiteral("ID, PIDs, PinYin, Name, BianHao, DanWei, DanJia, HuiYuanJia, CuXiaoJia, EndCuXiaoDt, "
                          "ChengBenJia, ShuLiang, BaoZhiQi, YuDing, BeiZhu, UID, ChiCun");
}

GoodsItem GoodsSearch::itemFromQuery(const SqlQuery &query)
{
    GoodsItem item;
    // Every value is read by column name, so any query passed here must select all the columns
    // that itemColumns lists.
    item.ID = query.value(QStringLiteral("ID")).toLongLong();
    item.PIDs = query.value(QStringLiteral("PIDs")).toString();
    item.PinYin = query.value(QStringLiteral("PinYin")).toString();
    item.Name = query.value(QStringLiteral("Name")).toString();
    item.BianHao = query.value(QStringLiteral("BianHao")).toString();
    item.DanWei = query.value(QStringLiteral("DanWei")).toString();
    // A price stored as no amount reads as 0, as a list shows it.
    item.DanJia = Db::moneyOrZero(query.value(QStringLiteral("DanJia")));
    item.HuiYuanJia = Db::moneyOrZero(query.value(QStringLiteral("HuiYuanJia")));
    item.CuXiaoJia = Db::moneyOrZero(query.value(QStringLiteral("CuXiaoJia")));
    item.EndCuXiaoDt = Db::parseDateTime(query.value(QStringLiteral("EndCuXiaoDt")));
    item.ChiCun = query.value(QStringLiteral("ChiCun")).toString();
    item.ChengBenJia = Db::moneyOrZero(query.value(QStringLiteral("ChengBenJia")));
    // Read as a double, so stock can hold fractional quantities.
    item.ShuLiang = query.value(QStringLiteral("ShuLiang")).toDouble();
    item.BaoZhiQi = query.value(QStringLiteral("BaoZhiQi")).toString();
    item.YuDing = query.value(QStringLiteral("YuDing")).toString();
    item.BeiZhu = query.value(QStringLiteral("BeiZhu")).toString();
    item.UID = query.value(QStringLiteral("UID")).toString();
    return item;
}

QList<GoodsItem> GoodsSearch::rows(const QString &keyword, int limit, const QSqlDatabase &db)
{
    // Uses itemColumns so that itemFromQuery finds every column it reads.
    const Statement statement = select(itemColumns(), keyword, limit, db);
    SqlQuery query = Exec(statement.sql, statement.params, db);
    QList<GoodsItem> result;
    while (query.next())
        result.append(itemFromQuery(query));
    return result;
}

bool GoodsSearch::ensureIndex(const QSqlDatabase &db)
{
    return goodsIndex().ensure(db);
}

void GoodsSearch::rebuildIndex(const QSqlDatabase &db)
{
    goodsIndex().rebuild(db);
}
