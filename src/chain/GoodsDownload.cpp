#include "GoodsDownload.h"

#include "HeadOfficeLink.h"

#include <QDateTime>

namespace GoodsDownload {

namespace {

// Positions in GoodsColumns().
constexpr int ColID = 0;
constexpr int ColBianHao = 2;
constexpr int ColCreateDt = 11;

QVariant localValue(const QVariant &value, int column)
{
    if (value.isNull())
        return value;
    if (column == ColCreateDt) {
        const QDateTime dt = Db::parseDateTime(value);
        return dt.isValid() ? QVariant(Db::dateTimeText(dt)) : QVariant();
    }
    return value;
}

} // namespace

const QStringList &GoodsColumns()
{
    static const QStringList columns{
        QStringLiteral("ID"),       QStringLiteral("Name"),    QStringLiteral("BianHao"),    QStringLiteral("DanWei"),
        QStringLiteral("DanJia"),   QStringLiteral("HuiYuanJia"), QStringLiteral("CuXiaoJia"), QStringLiteral("BaoZhiQi"),
        QStringLiteral("BeiZhu"),   QStringLiteral("ImgName"), QStringLiteral("UID"),        QStringLiteral("CreateDt"),
        QStringLiteral("TiCheng"),  QStringLiteral("YuDing"),  QStringLiteral("PIDs"),       QStringLiteral("PinYin")};
    return columns;
}

Catalogue Fetch(const QSqlDatabase &head)
{
    Catalogue catalogue;
    const QStringList &columns = GoodsColumns();
    {
        SqlQuery query(head);
        query.raw().setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "))
                      + QStringLiteral(" FROM goods_catalogue() ORDER BY ID"));
        query.exec();
        while (query.next()) {
            QVariantList row;
            row.reserve(columns.size());
            for (int i = 0; i < columns.size(); ++i)
                row << localValue(query.value(i), i);
            catalogue.goods << row;
        }
    }
    if (catalogue.goods.isEmpty())
        return catalogue;   // nothing changes locally, categories included
    SqlQuery query(head);
    query.raw().setForwardOnly(true);
    query.exec(QStringLiteral("SELECT ID, Name, PID FROM goods_categories() ORDER BY ID"));
    while (query.next())
        catalogue.categories << QVariantList{query.value(0), query.value(1), query.value(2)};
    return catalogue;
}

Counts Apply(const Catalogue &catalogue, const QSqlDatabase &local)
{
    Counts counts;
    if (catalogue.goods.isEmpty())
        return counts;
    const QStringList &columns = GoodsColumns();

    WriteGuard guard(local);
    // Every local item is marked as not listed, and its ID moved out of the way (the
    // items head office lists take head office's IDs, which may be another local
    // item's ID just now).
    SqlQuery(local).exec(QStringLiteral("UPDATE ShangPin SET Flag = 2, ID = -ID WHERE ID > 0"));
    SqlQuery(local).exec(QStringLiteral("UPDATE ShangPin SET Flag = 2 WHERE ID <= 0"));

    QStringList assignments;
    for (const QString &column : columns) {
        if (column != QLatin1String("BianHao"))
            assignments << column + QStringLiteral(" = :") + column;
    }
    // One local item per code takes head office's row: the one first entered when
    // the shop has several items with the code (the highest of the moved IDs); the
    // others stay marked and go, so no code is ever doubled by the download.
    // "+Flag": the code's index finds the row; the Flag index (every row is 2 now)
    // would make each lookup a scan of the catalogue.
    SqlQuery update(local);
    update.prepare(QStringLiteral("UPDATE ShangPin SET ") + assignments.join(QStringLiteral(", "))
                   + QStringLiteral(", Flag = -1 WHERE ID = (SELECT MAX(ID) FROM ShangPin WHERE BianHao = :BianHao AND +Flag = 2)"));
    SqlQuery insert(local);
    insert.prepare(QStringLiteral("INSERT INTO ShangPin (") + columns.join(QStringLiteral(", "))
                   + QStringLiteral(", Flag) VALUES (:") + columns.join(QStringLiteral(", :")) + QStringLiteral(", 0)"));

    for (const QVariantList &row : catalogue.goods) {
        for (int i = 0; i < columns.size(); ++i)
            update.bind(QLatin1Char(':') + columns.at(i), row.at(i));
        update.exec();
        if (update.rowsAffected() == 1) {
            ++counts.updated;
            continue;
        }
        for (int i = 0; i < columns.size(); ++i)
            insert.bind(QLatin1Char(':') + columns.at(i), row.at(i));
        insert.exec();
        ++counts.inserted;
    }
    SqlQuery remove(local);
    remove.exec(QStringLiteral("DELETE FROM ShangPin WHERE Flag = 2"));
    counts.removed = remove.rowsAffected();

    if (!catalogue.categories.isEmpty()) {
        SqlQuery(local).exec(QStringLiteral("DELETE FROM FenLei"));
        SqlQuery category(local);
        category.prepare(QStringLiteral("INSERT INTO FenLei (ID, Name, PID, Flag) VALUES (:ID, :Name, :PID, 1)"));
        for (const QVariantList &row : catalogue.categories) {
            category.bind(QStringLiteral(":ID"), row.at(0)).bind(QStringLiteral(":Name"), row.at(1)).bind(QStringLiteral(":PID"), row.at(2));
            category.exec();
            ++counts.categories;
        }
    }
    guard.commit();
    return counts;
}

Outcome Run(const QString &storeNumber, const Db::ConnectionSpec &head, const Db::ConnectionSpec &local)
{
    Outcome outcome;
    if (storeNumber.trimmed().isEmpty()) {
        outcome.message = QStringLiteral("没有找到店铺编号");
        return outcome;
    }
    Counts counts;
    outcome.error = HeadOfficeLink::RunOffThread(head, [&](const QSqlDatabase &headDb) {
        const Catalogue catalogue = Fetch(headDb);
        Db::ThreadConnection shop(local);
        counts = Apply(catalogue, shop.database());
    });
    outcome.ok = outcome.error.isEmpty();
    outcome.counts = counts;
    outcome.message = outcome.ok ? QStringLiteral("获取商品资料成功！") : QStringLiteral("获取商品资料失败！");
    return outcome;
}

} // namespace GoodsDownload
