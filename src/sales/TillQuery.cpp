/*
 * Builds the till's statements for today's sales, sale lines and delivery orders, and computes the
 * shift's cash summary. The summary starts from this host's latest shift record. It then lists,
 * from that shift's login up to now, the current user's sales per payment means, vouchers and
 * stored-value card, and this host's member card top-ups. Only cash sales and top-ups move the
 * running cash total. Statements are returned for the caller to run, while ComputeCashSummary runs
 * its own queries.
 */
#include "TillQuery.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "Database.h"
#include "Utils.h"

#include <cmath>

namespace {

const QString Yuan = QStringLiteral("元");

} // namespace

QDateTime TillQuery::DayEnd()
{
    // Today is taken to end at 23:00, not midnight, so later records fall outside both today's
    // sales and the delivery list's range.
    return QDateTime(Clock::today(), QTime(23, 0));
}

TillQuery::Statement TillQuery::TodaysSales()
{
    // Only the current user's sales from 00:00 today are listed, newest first.
    return {QStringLiteral("Select * from Sell Where (CreateDt Between :Dt1 and :Dt2) and SellerID = :SellerID order by "
                           "id desc"),
            {{QStringLiteral("Dt1"), Db::dateTimeText(QDateTime(Clock::today(), QTime(0, 0)))},
             {QStringLiteral("Dt2"), Db::dateTimeText(DayEnd())},
             {QStringLiteral("SellerID"), App().CurrentUser.UserID.toLongLong()}}};
}

TillQuery::Statement TillQuery::SaleLines(const QString &sellNum)
{
    return {QStringLiteral("Select * from SellRecord Where SellNum = :SellNum"), {{QStringLiteral("SellNum"), sellNum}}};
}

TillQuery::Statement TillQuery::DeliveryOrders()
{
    // The list holds orders created from three days before today, plus any order whose state is
    // below 2 whatever its age.
    return {QStringLiteral("Select * from PeiSong Where (CreateDt Between :Dt1 and :Dt2) or PeiSongStateID < 2 order by "
                           "id desc"),
            {{QStringLiteral("Dt1"), Db::dateTimeText(QDateTime(Clock::today().addDays(-3), QTime(0, 0)))},
             {QStringLiteral("Dt2"), Db::dateTimeText(DayEnd())}}};
}

TillQuery::Statement TillQuery::OrderLines(const QString &peiSongNum)
{
    return {QStringLiteral("Select * from SellRecord Where PeiSongNum = :PeiSongNum"),
            {{QStringLiteral("PeiSongNum"), peiSongNum}}};
}

TillQuery::CashSummary TillQuery::ComputeCashSummary()
{
    CashSummary summary;
    // The host's shift with the highest ID is taken. With none, the summary keeps hasShift false
    // and its default fields.
    SqlQuery shift = Exec(QStringLiteral("Select * from JiaoBan Where HostID = :HostID order By ID desc limit 1"),
                          {{QStringLiteral("HostID"), HostID()}});
    if (!shift.next())
        return summary;
    summary.hasShift = true;
    const QVariant login = shift.value(QStringLiteral("LoginDt"));
    summary.shiftStart = Db::parseDateTime(login);
    // When LoginDt does not parse, the stored text is bound as it is, so the time range still
    // starts at the shift's own value.
    const QString start = summary.shiftStart.isValid() ? Db::dateTimeText(summary.shiftStart) : login.toString();
    summary.ShangCiYiLiu = AmountFieldText(shift.value(QStringLiteral("YuanShiBeiYongJin")));
    // The total starts as the float's text, so with no cash sales and no top-ups it shows the
    // float itself.
    summary.XianJinZongJi = summary.ShangCiYiLiu;
    const Money shiftFloat = Db::moneyOrZero(shift.value(QStringLiteral("YuanShiBeiYongJin")));
    // The cash total as shown: each change rounds to the shop's number format
    // (displayed), and the next one starts from that.
    Money cash = shiftFloat;

    const qint64 user = App().CurrentUser.UserID.toLongLong();
    {
        // Sums QiTaJinE per payment means for the user's sales within the shift.
        SqlQuery query = Exec(QStringLiteral("Select ZhiFuShouDuan, sum(QiTaJinE) as JinE From Sell Where (CreateDt "
                                             "Between :Dt1 and :Dt2) and SellerID = :SellerID Group By ZhiFuShouDuan"),
                              {{QStringLiteral("Dt1"), start},
                               {QStringLiteral("Dt2"), Db::dateTimeText(Clock::now())},
                               {QStringLiteral("SellerID"), user}});
        while (query.next()) {
            const QString means = query.value(QStringLiteral("ZhiFuShouDuan")).toString();
            const Money amount = Db::moneyValue(query.value(QStringLiteral("JinE")));
            summary.lines << CashLine{means, amount.text() + Yuan};
            if (means == QStringLiteral("现金")) {
                // Only the 现金 line adds to the cash total; the other means are only listed.
                cash = (shiftFloat + amount).displayed();
                summary.XianJinZongJi = cash.text();
            }
        }
    }
    {
        // This single aggregate row has null sums when no sale matched, and those lines are then
        // skipped.
        SqlQuery query = Exec(QStringLiteral("Select sum(DaiJinQuan) as TDaiJinQuan, sum(ChuZhiKa) as TChuZhiKa From "
                                             "Sell Where (CreateDt Between :Dt1 and :Dt2) and SellerID = :SellerID"),
                              {{QStringLiteral("Dt1"), start},
                               {QStringLiteral("Dt2"), Db::dateTimeText(Clock::now())},
                               {QStringLiteral("SellerID"), user}});
        if (query.next()) {
            const QVariant vouchers = query.value(QStringLiteral("TDaiJinQuan"));
            if (!vouchers.isNull())
                summary.lines << CashLine{QStringLiteral("代金券"), Db::moneyValue(vouchers).text() + Yuan};
            const QVariant card = query.value(QStringLiteral("TChuZhiKa"));
            if (!card.isNull())
                summary.lines << CashLine{QStringLiteral("储值卡"), Db::moneyValue(card).text() + Yuan};
        }
    }
    {
        // Top-ups are counted by host, unlike the sales above, which are counted by user.
        const QVariant topUps = ScalarValue(QStringLiteral("Select sum(ChongZhi) as CJinE From ChongZhiRecord Where "
                                                           "(CreateDt Between :Dt1 and :Dt2) and HostID = :HostID"),
                                            {{QStringLiteral("Dt1"), start},
                                             {QStringLiteral("Dt2"), Db::dateTimeText(Clock::now())},
                                             {QStringLiteral("HostID"), HostID()}});
        // With no matching top-ups the sum is null, so the line is left out and the total stays
        // unchanged.
        if (!topUps.isNull() && topUps.isValid()) {
            const Money amount = Db::moneyValue(topUps);
            // The line shows whole yuan, halves to the even one, whatever the number format.
            summary.lines << CashLine{QStringLiteral("会员卡充值"), QString::number(RoundHalfEven(amount.toDouble())) + Yuan};
            // The full top-up amount, not the whole-yuan figure on its line, is added to the total
            // after the cash sales.
            cash = (cash + amount).displayed();
            summary.XianJinZongJi = cash.text();
        }
    }
    return summary;
}
