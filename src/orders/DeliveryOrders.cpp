/*
 * Implements delivery-order queries and writes. The query builders return SQL with named
 * parameters for the caller to run. ChangeState is the one multi-table write. It moves an order
 * and its sale lines to a new state, and on completion it consumes reserved vouchers, adjusts the
 * ticket and books an income entry, all in one guarded write. State IDs index StateTexts, so 0, 1
 * and 2 mean new, in delivery and completed. Every date query also lists orders below 2 whatever
 * their date.
 */
#include "DeliveryOrders.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "Database.h"
#include "Logging.h"
#include "MemberLedgers.h"
#include "MyDataModule.h"

namespace DeliveryOrders {

namespace {

// Search keywords are cut to this many characters after trimming.
constexpr int KeywordCap = 50;

QString text(const QString &value)
{
    // Null strings become empty ones, so the bound value is '' rather than NULL.
    return value.isNull() ? QStringLiteral("") : value;
}

} // namespace

QStringList StateTexts()
{
    return {QStringLiteral("新配送单"), QStringLiteral("正在配送"), QStringLiteral("配送完成")};
}

SqlStatement Query(TimeRange range, const QDateTime &start, const QDateTime &end)
{
    const QVariantMap startOnly{{QStringLiteral("StartDt"), Db::dateTimeText(start)}};
    // In each branch the "or PeiSongStateID < 2" keeps every unfinished order in the list whatever
    // the date filter.
    switch (range) {
    case TimeRange::Before:
        return {QStringLiteral("select * from PeiSong where CreateDt < :StartDt or PeiSongStateID < 2 Order By ID Desc"),
                startOnly};
    case TimeRange::After:
        return {QStringLiteral("select * from PeiSong where CreateDt > :StartDt or PeiSongStateID < 2 Order By ID Desc"),
                startOnly};
    // Any other range uses both bounds, and between includes both ends.
    default:
        return {QStringLiteral("select * from PeiSong where CreateDt between :StartDt and :EndDt  or PeiSongStateID < 2 "
                               "Order By ID Desc"),
                {{QStringLiteral("StartDt"), Db::dateTimeText(start)}, {QStringLiteral("EndDt"), Db::dateTimeText(end)}}};
    }
}

SqlStatement Search(const QString &keyword)
{
    const QString k = keyword.trimmed().left(KeywordCap);
    // An empty or all-blank keyword gives an empty statement, which the caller must treat as no
    // search.
    if (k.isEmpty())
        return {};
    // Every LIKE declares backslash as its escape character, so a backslash in the bound pattern
    // makes the next % or _ literal.
    return {QStringLiteral("Select * from PeiSong where Addr like :K ESCAPE '\\' or SellNum like :K ESCAPE '\\' or "
                           "PeiSongNum like :K ESCAPE '\\' or PeiSongRen like :K ESCAPE '\\' or Phone like :K ESCAPE '\\' "
                           "Order By ID Desc"),
            {{QStringLiteral("K"), Db::likeContains(k)}}};
}

SqlStatement Lines(const QString &peiSongNum)
{
    return {QStringLiteral("Select * from SellRecord where PeiSongNum = :PeiSongNum order by ID"),
            {{QStringLiteral("PeiSongNum"), peiSongNum}}};
}

Money BalanceAfterVouchers(Money yuKuan, Money vouchers)
{
    // Never negative. A balance of 50 with vouchers of 80 gives 0, and a balance of 80 with
    // vouchers of 30 gives 50.
    return yuKuan > vouchers ? yuKuan - vouchers : Money();
}

ChangeResult ChangeState(const StateChange &change)
{
    const QStringList states = StateTexts();
    // The ID indexes StateTexts, so only 0 to 2 pass.
    if (change.PeiSongStateID < 0 || change.PeiSongStateID >= states.size())
        return {QStringLiteral("请选状态！"), {}};
    try {
        const QSqlDatabase db = Db::connection();
        const QDateTime now = Clock::now();
        // Every statement below passes db explicitly, so all of them belong to this guarded write.
        WriteGuard write(db);
        SqlQuery order = Exec(QStringLiteral("Select SellNum, YuKuan from PeiSong Where PeiSongNum = :PeiSongNum"),
                              {{QStringLiteral("PeiSongNum"), change.PeiSongNum}}, db);
        if (!order.next())
            return {QStringLiteral("配送单不存在！"), {}};
        const QString sellNum = order.value(0).toString();
        const Money yuKuan = Money::fromDb(order.value(1));
        const QString state = states.at(change.PeiSongStateID);
        // The state check is part of the update: a completed order is never changed,
        // so a second completion (another window, another till) writes nothing.
        SqlQuery updated = Exec(QStringLiteral("Update PeiSong Set PeiSongState = :PeiSongState, PeiSongStateID = "
                                               ":PeiSongStateID, PeiSongRen = :PeiSongRen, PeiSongRenID = :PeiSongRenID "
                                               "Where PeiSongNum = :PeiSongNum and PeiSongStateID < 2"),
                                {{QStringLiteral("PeiSongState"), state},
                                 {QStringLiteral("PeiSongStateID"), change.PeiSongStateID},
                                 {QStringLiteral("PeiSongRen"), text(change.PeiSongRen)},
                                 {QStringLiteral("PeiSongRenID"), change.PeiSongRenID},
                                 {QStringLiteral("PeiSongNum"), change.PeiSongNum}},
                                db);
        // The order was found above, so zero rows here means it is already completed.
        if (updated.rowsAffected() != 1)
            return {QString::fromUtf8(CompletedRefusal), {}};
        // The sale lines carry a copy of the state and are kept in step with the order.
        Exec(QStringLiteral("Update SellRecord Set PeiSongState = :PeiSongState, PeiSongStateID = :PeiSongStateID "
                            "Where PeiSongNum = :PeiSongNum"),
             {{QStringLiteral("PeiSongState"), state},
              {QStringLiteral("PeiSongStateID"), change.PeiSongStateID},
              {QStringLiteral("PeiSongNum"), change.PeiSongNum}},
             db);
        ChangeResult result;
        if (change.PeiSongStateID == 1) {
            Exec(QStringLiteral("Update PeiSong Set PeiSongDt = :PeiSongDt Where PeiSongNum = :PeiSongNum"),
                 {{QStringLiteral("PeiSongDt"), Db::dateTimeText(now)}, {QStringLiteral("PeiSongNum"), change.PeiSongNum}},
                 db);
        } else if (change.PeiSongStateID == Completed) {
            Exec(QStringLiteral("Update PeiSong Set WanChengDt = :WanChengDt Where PeiSongNum = :PeiSongNum"),
                 {{QStringLiteral("WanChengDt"), Db::dateTimeText(now)}, {QStringLiteral("PeiSongNum"), change.PeiSongNum}},
                 db);
            QString remark = QStringLiteral("");
            // Without vouchers, the whole outstanding balance becomes income and the remark names
            // the sale.
            if (change.voucherAmount.isZero()) {
                result.income = yuKuan;
                remark = QStringLiteral("销售编号：") + sellNum;
            } else {
                const VoucherUse use{sellNum,  App().CurrentUser.UserID.toInt(), App().CurrentUser.UserName,
                                     now,      HostID(),                         text(App().StoreName),
                                     text(App().StoreNumber)};
                const LedgerResult vouchers = ConsumeReservedVouchers(db, use, change.voucherAmount);
                if (!vouchers)
                    return {vouchers.refusal, {}};
                // The ticket's voucher column gets the full voucher amount, but its other payments
                // drop only by the part the balance covers. A balance of 50 with vouchers of 80
                // gives DaiJinQuan +80, QiTaJinE -50 and income 0.
                const Money covered = qMin(yuKuan, change.voucherAmount);
                SqlQuery sell = Exec(QStringLiteral("Update Sell Set DaiJinQuan = DaiJinQuan + :JinE1, QiTaJinE = QiTaJinE "
                                                    "- :JinE2 Where SellNum = :SellNum"),
                                     {{QStringLiteral("JinE1"), change.voucherAmount.toDb()},
                                      {QStringLiteral("JinE2"), covered.toDb()},
                                      {QStringLiteral("SellNum"), sellNum}},
                                     db);
                // This throws rather than returns, so the catch below reports it and commit is
                // never reached.
                if (sell.rowsAffected() != 1)
                    throw DbError(QStringLiteral("no ticket %1 for order %2").arg(sellNum, change.PeiSongNum));
                result.income = BalanceAfterVouchers(yuKuan, change.voucherAmount);
            }
            // The income entry belongs to the settlement: when it cannot be written,
            // the completion is undone with it.
            TMyDataModule *dm = MyDataModule();
            // The entry is booked even when the income is 0. A missing data module, or any count
            // other than 1, aborts the whole completion.
            if (!dm || dm->AddAccountEntry(db, QString::fromUtf8(IncomeName), result.income, remark,
                                           QStringLiteral("收入"), now)
                           != 1)
                throw DbError(QStringLiteral("the income entry of order %1 was not written").arg(change.PeiSongNum));
        }
        write.commit();
        return result;
    } catch (const std::exception &error) {
        // Exceptions derived from std::exception are logged and returned as the refusal text, with
        // the write left uncommitted.
        qCWarning(lcOrders).noquote() << "changing a delivery order:" << QString::fromUtf8(error.what());
        return {QString::fromUtf8(error.what()), {}};
    }
}

void Delete(const QString &peiSongNum)
{
    WriteGuard write;
    // The sale and its lines are detached by blanking their order number before the order row is
    // deleted.
    const QVariantMap params{{QStringLiteral("NewPeiSongNum"), QStringLiteral("")},
                             {QStringLiteral("PeiSongNum"), peiSongNum}};
    Exec(QStringLiteral("Update Sell Set PeiSongNum = :NewPeiSongNum Where PeiSongNum = :PeiSongNum"), params);
    Exec(QStringLiteral("Update SellRecord Set PeiSongNum = :NewPeiSongNum Where PeiSongNum = :PeiSongNum"), params);
    Exec(QStringLiteral("Delete From PeiSong Where PeiSongNum = :PeiSongNum"), {{QStringLiteral("PeiSongNum"), peiSongNum}});
    write.commit();
}

void ReleaseReservedVouchers(int userId)
{
    WriteGuard write;
    // Every voucher the user holds reserved (StateID 1) goes back to unused (0), with its sale,
    // host and shop fields blanked.
    Exec(QStringLiteral("Update DaiJinQuan Set StateID = 0, State = :State, SellNum = :SellNum, HostID = :HostID, "
                        "ShiYongDianPuName = :ShiYongDianPuName, ShiYongDianPuBianHao = :ShiYongDianPuBianHao, "
                        "XiaoFeiUName = :XiaoFeiUName Where StateID = 1 and XiaoFeiUID = :XiaoFeiUID"),
         {{QStringLiteral("State"), QStringLiteral("未使用")},
          {QStringLiteral("SellNum"), QStringLiteral("")},
          {QStringLiteral("HostID"), QStringLiteral("")},
          {QStringLiteral("ShiYongDianPuName"), QStringLiteral("")},
          {QStringLiteral("ShiYongDianPuBianHao"), QStringLiteral("")},
          {QStringLiteral("XiaoFeiUName"), QStringLiteral("")},
          {QStringLiteral("XiaoFeiUID"), userId}});
    write.commit();
}

QList<Courier> Couriers()
{
    QList<Courier> couriers;
    // Couriers come from the staff table in ID order.
    SqlQuery query = Exec(QStringLiteral("Select ID, Name from YuanGong order by ID"));
    while (query.next())
        couriers.append({query.value(0).toInt(), query.value(1).toString()});
    return couriers;
}

} // namespace DeliveryOrders
