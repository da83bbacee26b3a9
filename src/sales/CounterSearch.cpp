#include "CounterSearch.h"

#include "Database.h"

QList<GoodsRecord> SearchCounterGoods(const QString &keyword, int limit)
{
    QList<GoodsRecord> result;
    const QString pattern = Db::likeContains(keyword.trimmed());
    SqlQuery query = Exec(
        QStringLiteral("select * from ShangPin where (ShuLiang > 0 or YuDing = '是') and (Name like :K escape '\\' "
                       "or DanWei like :K escape '\\' or BianHao like :K escape '\\' or BeiZhu like :K escape '\\' "
                       "or PinYin like :K escape '\\' or UID like :K escape '\\') order by ID limit :Limit"),
        {{QStringLiteral("K"), pattern}, {QStringLiteral("Limit"), limit}});
    while (query.next())
        result.append(GoodsRecord::fromQuery(query));
    return result;
}
