/*
 * Looks goods up by code and books stock moves against them. The dialog first calls lookup, which
 * supplies goodsId, lookedUpCode and price for a StockMoveRequest. book then validates the request
 * against that lookup and builds one log row. Inside one WriteGuard transaction it adjusts
 * ShuLiang, inserts the ShangHuoCheHuo row and writes a log line. query builds the filtered
 * listing of the log. clear deletes log rows together with a deletion record. Database errors
 * raised inside either transaction are caught and returned in the result.
 */
#include "StockMoves.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "ColumnWidths.h"
#include "Database.h"
#include "GoodsSearch.h"
#include "MyDataModule.h"

#include <cmath>

namespace {

// Builds a Refused result; newStock stays 0 and error stays empty.
StockMoveResult refused(const QString &message, StockMoveResult::Focus focus)
{
    StockMoveResult result;
    result.outcome = StockMoveResult::Outcome::Refused;
    result.message = message;
    result.focus = focus;
    return result;
}

} // namespace

QString StockMoves::operationText(StockDirection direction)
{
    return direction == StockDirection::StockIn ? QStringLiteral("上货") : QStringLiteral("撤货");
}

StockLookup StockMoves::lookup(const QString &code)
{
    StockLookup result;
    // Only a blank code is trimmed away. The query itself binds the code untrimmed, so surrounding
    // spaces must match the stored BianHao.
    if (code.trimmed().isEmpty()) {
        result.message = QStringLiteral("请输入物品编号！");
        return result;
    }
    // Two rows are enough to tell a unique code from a duplicated one without reading every match.
    SqlQuery query = Exec(QStringLiteral("Select ") + GoodsSearch::itemColumns()
                              + QStringLiteral(" from ShangPin where BianHao = :BianHao limit 2"),
                          {{QStringLiteral("BianHao"), code}});
    QList<GoodsItem> found;
    while (query.next())
        found.append(GoodsSearch::itemFromQuery(query));
    if (found.size() > 1) {
        result.message = QStringLiteral("物品编号重复，不能上货撤货！");
    } else if (found.isEmpty()) {
        result.message = QStringLiteral("没有找到该编号的物品，不能上货撤货！");
    } else {
        result.found = true;
        result.goods = found.constFirst();
    }
    return result;
}

StockMoveResult StockMoves::book(const StockMoveRequest &request)
{
    using Focus = StockMoveResult::Focus;
    // The checks run in order: goods looked up, quantity present and numeric, withdrawal within
    // the shown stock, then the code unchanged. The first check that fails decides the message and
    // the focus.
    if (request.goodsId < 0)
        return refused(QStringLiteral("请输入要修改的物品编号并回车！"), Focus::Code);
    const QString quantityText = request.quantityText.trimmed();
    if (quantityText.isEmpty())
        return refused(QStringLiteral("请输入正确的数量！"), Focus::Quantity);
    bool ok = false;
    const double quantity = quantityText.toDouble(&ok);
    // isfinite rejects texts such as "inf" that parse as numbers. A negative quantity is refused;
    // zero is allowed.
    if (!ok || !std::isfinite(quantity) || quantity < 0)
        return refused(QStringLiteral("请输入正确的数量！"), Focus::Quantity);
    // The comparison is against the stock text as displayed, not the database. An unparsable text
    // reads as 0, so any positive withdrawal is then refused. For example, shown "5" and typed "6"
    // is refused.
    if (request.direction == StockDirection::Withdrawal && quantity > request.shownStock.trimmed().toDouble())
        return refused(QStringLiteral("请输入正确的数量！"), Focus::Quantity);
    // If the code field was edited after the lookup, goodsId may belong to another item, so the
    // user must press Enter again.
    if (request.codeText != request.lookedUpCode)
        return refused(QStringLiteral("请输入编号后回车！"), Focus::Code);

    const QString operation = operationText(request.direction);
    // The stock change carries the sign. The log row keeps the positive quantity, and Operate
    // records the direction.
    const double change = request.direction == StockDirection::StockIn ? quantity : -quantity;
    const QVariantMap logRow{{QStringLiteral("Name"), request.name},
                             {QStringLiteral("ShuLiang"), quantity},
                             {QStringLiteral("UID"), App().CurrentUser.UserName},
                             {QStringLiteral("Operate"), operation},
                             {QStringLiteral("DanWei"), request.unit},
                             {QStringLiteral("BianHao"), request.codeText},
                             {QStringLiteral("DanJia"), request.price.toDb()},
                             {QStringLiteral("ShangPinID"), request.goodsId},
                             {QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now())}};
    // The width check runs before the transaction so that a refusal writes nothing. Focus goes to
    // the code field only when BianHao is the column that is too long.
    if (const std::optional<ColumnWidths::Excess> excess =
            ColumnWidths::tooLong(QStringLiteral("ShangHuoCheHuo"), logRow))
        return refused(excess->message, excess->column == QLatin1String("BianHao") ? Focus::Code : Focus::None);
    StockMoveResult result;
    try {
        WriteGuard tx;
        // The stock is incremented in SQL rather than overwritten with a computed value, so the
        // move applies to the current stored stock even when the dialog shows a stale figure.
        const int changed = Exec(QStringLiteral("Update ShangPin set ShuLiang = ShuLiang + :ShangHuo, Flag = -1 "
                                                "where ID = :ID"),
                                 {{QStringLiteral("ShangHuo"), change}, {QStringLiteral("ID"), request.goodsId}})
                                .rowsAffected();
        // No row means the item is gone since the lookup. Throwing here skips commit, so no log
        // row remains.
        if (changed != 1)
            throw DbError(QStringLiteral("goods item %1 does not exist").arg(request.goodsId));
        Exec(QStringLiteral("Insert Into ShangHuoCheHuo(Name, ShuLiang, UID, Operate, DanWei, BianHao, Flag, DanJia, "
                            "ShangPinID, CreateDt) values(:Name, :ShuLiang, :UID, :Operate, :DanWei, :BianHao, 0, "
                            ":DanJia, :ShangPinID, :CreateDt)"),
             logRow);
        // The log line quotes the quantity as it was typed, not the parsed number.
        MyDataModule()->WriteLog(operation + QStringLiteral(",商品名称：") + request.name + QLatin1Char(' ') + operation
                                 + QStringLiteral("数量：") + request.quantityText + QStringLiteral(" 操作人：")
                                 + App().CurrentUser.UserName);
        tx.commit();
        result.outcome = StockMoveResult::Outcome::Booked;
        // Re-read after commit, so the dialog shows the stored stock including any other changes.
        result.newStock = ScalarValue(QStringLiteral("select ShuLiang from ShangPin where ID = :ID"),
                                      {{QStringLiteral("ID"), request.goodsId}})
                              .toDouble();
    } catch (const DbError &error) {
        result.outcome = StockMoveResult::Outcome::Failed;
        result.error = error.text();
    }
    return result;
}

SqlStatement StockMoves::query(TimeRange range, const QDateTime &start, const QDateTime &end)
{
    // The time condition is spliced in as SQL text, and its values are bound from TimeRangeParams.
    // JiaZhi is computed per row.
    return {QStringLiteral("select *,DanJia*ShuLiang as JiaZhi from ShangHuoCheHuo where ")
                + TimeRangeCondition(QStringLiteral("CreateDt"), range) + QStringLiteral(" order by ID desc"),
            TimeRangeParams(range, start, end)};
}

QDateTime StockMoves::defaultStart()
{
    return DefaultRangeStart();
}

QDateTime StockMoves::defaultEnd()
{
    return DefaultRangeEnd();
}

bool StockMoves::clear(const QList<qint64> &ids, QString *error)
{
    try {
        WriteGuard tx;
        QString list;
        SqlQuery remove;
        // Prepared once and bound again for each id in the loop.
        remove.prepare(QStringLiteral("Delete from ShangHuoCheHuo where ID = :ID"));
        for (const qint64 id : ids) {
            remove.bind(QStringLiteral(":ID"), id).exec();
            list += QString::number(id) + QLatin1Char(',');
        }
        // Any return other than 1 throws, which undoes the deletes above. An empty ids list still
        // records an empty list.
        if (MyDataModule()->RecordDeletion(QStringLiteral("ShangHuoCheHuo"), list) != 1)
            throw DbError(QStringLiteral("the deletion record for head office could not be written"));
        MyDataModule()->WriteLog(QStringLiteral("清空上货撤货记录，操作人：") + App().CurrentUser.UserName);
        tx.commit();
        return true;
    } catch (const DbError &e) {
        // error is optional; the caller may pass null and keep only the false.
        if (error)
            *error = e.text();
        return false;
    }
}
