/*
 * Runs the catalogue's indexed keyword search and wraps its SQL as a subquery. It keeps only goods
 * in stock (ShuLiang above 0) or marked made to order (YuDing '是'), sorts them by ID, and returns
 * at most limit items.
 */
#include "CounterSearch.h"

#include "Database.h"
#include "GoodsSearch.h"

QList<GoodsItem> SearchCounterGoods(const QString &keyword, int limit)
{
    // The catalogue's indexed search, narrowed to what the counter may sell.
    const GoodsSearch::Statement matching = GoodsSearch::select(QStringLiteral("*"), keyword.trimmed());
    QVariantMap params = matching.params;
    params.insert(QStringLiteral("CounterLimit"), limit);
    SqlQuery query = Exec(QStringLiteral("select * from (") + matching.sql
                              + QStringLiteral(") as Matching where (ShuLiang > 0 or YuDing = '是') order by ID "
                                             "limit :CounterLimit"),
                          params);
    QList<GoodsItem> result;
    while (query.next())
        result.append(GoodsSearch::itemFromQuery(query));
    return result;
}
