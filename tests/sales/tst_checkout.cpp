/*
 * Tests the checkout logic in two layers. Data-driven slots check the pure calculations: cash due
 * after vouchers and card, change and delivery balance, rounding down to whole yuan, and
 * confirmation messages. The commit slots build goods and members in a TestShop database, open a
 * ticket through openTicket, and fill PaymentValues by chaining the same calculations. They then
 * call CommitSale and read back Sell, SellRecord, ShangPin, HuiYuan, ZhangWu, DaiJinQuan, PeiSong
 * and GuaZhang. The refusal cases check that the ticket stays open and that stock, points and
 * balances are untouched.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Checkout.h"
#include "Clock.h"
#include "CounterTicket.h"
#include "Database.h"
#include "MemberLedgers.h"
#include "TestFixture.h"

#include <QTest>

class tst_Checkout : public QObject
{
    Q_OBJECT

private slots:
    void amountChain_data();
    void amountChain();
    void change_data();
    void change();
    void roundDown_data();
    void roundDown();
    void confirmationChecks_data();
    void confirmationChecks();
    void commitWithRoundingDownAndPoints();
    void voucherAboveTotalBooksNoIncome();
    void deliveryBalance();
    void monthlyAccount();
    void stockOfMadeToOrderGoods();
    void pointsRounding();
    void failedCommitStoresNothing();
    void storedValueIsExact();
    void storedValueRefusals_data();
    void storedValueRefusals();
    void tenTenthPointSalesMakeOnePoint();
    void junkAmountIsRefused();

private:
    // A ticket's number plus the payment values a commit needs, with ZongJinE and the ticket's
    // member fields already filled.
    struct Sale
    {
        QString sellNum;
        PaymentValues values;
    };
    // Adds each code count times through CounterTicket. FindGoodsByCode is dereferenced unchecked,
    // so every code must exist in the shop.
    Sale openTicket(const QList<QPair<QString, int>> &codes);
    // Applies the same chain as amountChain to the form fields; all three must parse, since the
    // optionals are dereferenced unchecked.
    static QString cashDue(const PaymentValues &v)
    {
        return ComputeCashDue(*AmountOfBox(v.ShiShouJinE), *AmountOfBox(v.DaiJinQuan, true), *AmountOfBox(v.ChuZhiKa, true))
            .text();
    }
};

tst_Checkout::Sale tst_Checkout::openTicket(const QList<QPair<QString, int>> &codes)
{
    CounterTicket ticket;
    for (const auto &[code, count] : codes) {
        for (int i = 0; i < count; ++i)
            ticket.AddGoods(*FindGoodsByCode(code));
    }
    Sale sale;
    sale.sellNum = ticket.CurrentSellNum;
    sale.values.SellNum = ticket.CurrentSellNum;
    sale.values.ZongJinE = ticket.BasketTotal.text();
    LoadTicketMember(sale.values);
    return sale;
}

void tst_Checkout::amountChain_data()
{
    QTest::addColumn<QString>("charged");
    QTest::addColumn<QString>("vouchers");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("due");
    // Worked rows: 35.8 − 10 − 5.3 = 20.5; a 50 voucher on 35.8 gives 0, never negative; empty
    // voucher or card text counts as 0 because of the true flag.
    QTest::newRow("plain") << "35.8" << "0" << "0" << "35.8";
    QTest::newRow("empty voucher text is 0") << "35.8" << "" << "" << "35.8";
    QTest::newRow("voucher above the total") << "35.8" << "50" << "0" << "0";
    QTest::newRow("card part") << "35.8" << "10" << "5.3" << "20.5";
    QTest::newRow("not a number") << "abc" << "0" << "0" << "error";
}

void tst_Checkout::amountChain()
{
    QFETCH(QString, charged);
    QFETCH(QString, vouchers);
    QFETCH(QString, card);
    QFETCH(QString, due);
    const std::optional<Money> total = AmountOfBox(charged);
    const std::optional<Money> voucherAmount = AmountOfBox(vouchers, true);
    const std::optional<Money> cardAmount = AmountOfBox(card, true);
    // Any box that fails to parse makes the result "error", as in the "abc" row.
    const QString result = total && voucherAmount && cardAmount
                               ? ComputeCashDue(*total, *voucherAmount, *cardAmount).text()
                               : QStringLiteral("error");
    QCOMPARE(result, due);
}

void tst_Checkout::change_data()
{
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("due");
    QTest::addColumn<bool>("delivery");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("balance");
    // Without a delivery order a shortfall shows as negative change (30 − 35.5 = −5.5). With one,
    // the change stays 0 and the 5.5 moves to DingJinQianKuan instead.
    QTest::newRow("exact") << "35" << "35" << false << "0" << "0";
    QTest::newRow("change") << "50" << "35.8" << false << "14.2" << "0";
    QTest::newRow("too little") << "30" << "35.5" << false << "-5.5" << "0";
    QTest::newRow("too little with a delivery order") << "30" << "35.5" << true << "0" << "5.5";
    QTest::newRow("enough with a delivery order") << "40" << "35.5" << true << "4.5" << "0";
}

void tst_Checkout::change()
{
    QFETCH(QString, paid);
    QFETCH(QString, due);
    QFETCH(bool, delivery);
    QFETCH(QString, change);
    QFETCH(QString, balance);
    TestShop shop;
    const ChangeResult result = ComputeChange(*Money::parse(paid), *Money::parse(due), delivery);
    QCOMPARE(result.ZhaoLing.text(), change);
    QCOMPARE(result.DingJinQianKuan.text(), balance);
}

void tst_Checkout::roundDown_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("rounded");
    // Truncates to whole yuan: 35.8 gives 35 and 0.99 gives 0.
    QTest::newRow("35.8") << "35.8" << "35";
    QTest::newRow("whole") << "12" << "12";
    QTest::newRow("0.99") << "0.99" << "0";
    QTest::newRow("zero stays") << "0" << "0";
}

void tst_Checkout::roundDown()
{
    QFETCH(QString, amount);
    QFETCH(QString, rounded);
    QCOMPARE(RoundDownToYuan(*Money::parse(amount)).text(), rounded);
}

void tst_Checkout::confirmationChecks_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("means");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("message");
    // Empty and negative change get the same refusal. Monthly payment passes only when a card
    // number is present.
    QTest::newRow("fine") << "0" << "现金" << "" << "";
    QTest::newRow("negative change") << "-5.5" << "现金" << "" << "请输入正确的收银金额！";
    QTest::newRow("empty change") << "" << "现金" << "" << "请输入正确的收银金额！";
    QTest::newRow("monthly without member") << "0" << "月结" << "" << "必须是会员消费才能月结，否则无法查找月结人信息！";
    QTest::newRow("monthly with member") << "0" << "月结" << "8001" << "";
}

void tst_Checkout::confirmationChecks()
{
    QFETCH(QString, change);
    QFETCH(QString, means);
    QFETCH(QString, card);
    QFETCH(QString, message);
    PaymentValues values;
    values.ZhaoLing = change;
    values.ZhiFuShouDuan = means;
    values.HuiYuanKaHao = card;
    const ConfirmCheck check = CheckConfirmation(values);
    QCOMPARE(check.message, message);
    // Every refusal here comes with picture 2; for the accepted rows the picture is not checked.
    if (!message.isEmpty())
        QCOMPARE(check.picture, 2);
}

void tst_Checkout::commitWithRoundingDownAndPoints()
{
    TestShop shop;
    // A fixed clock makes CreateDt comparable exactly, and PointsRate 1 makes points equal the
    // amount.
    Clock::set(QDateTime(QDate(2026, 6, 1), QTime(10, 0)));
    App().PointsRate = 1;
    AddGoods({.BianHao = QStringLiteral("A"), .DanJia = 17.9, .ChengBenJia = 5, .ShuLiang = 10});
    AddMember({.CID = QStringLiteral("8001"), .JiFen = 100});
    Sale sale = openTicket({{QStringLiteral("A"), 2}});
    // The member is attached to the Sell row directly, then reloaded so values.HuiYuanKaHao comes
    // from the ticket.
    Exec(QStringLiteral("update Sell set HuiYuanKaHao = '8001'"));
    LoadTicketMember(sale.values);
    QCOMPARE(sale.values.ZongJinE, QStringLiteral("35.8"));
    PaymentValues &v = sale.values;
    // Trace: ZongJinE 35.8 rounds to ShiShouJinE 35. With no voucher or card, CashDue is 35, paid
    // exactly, so change is 0. Points come from ZongJinE, not the rounded 35.
    v.ShiShouJinE = RoundDownToYuan(*Money::parse(v.ZongJinE)).text();
    v.CashDue = cashDue(v);
    v.KeHuFuKuan = v.CashDue;
    v.ZhaoLing = ComputeChange(*Money::parse(v.KeHuFuKuan), *Money::parse(v.CashDue), false).ZhaoLing.text();
    v.BenCiJiFen = ComputeBenCiJiFen(v.HuiYuanKaHao, *Money::parse(v.ZongJinE)).text();
    QCOMPARE(v.CashDue, QStringLiteral("35"));
    QCOMPARE(v.ZhaoLing, QStringLiteral("0"));
    QVERIFY(CommitSale(v));

    const QVariantMap sell = FirstRow(QStringLiteral("select * from Sell"));
    QCOMPARE(sell.value(QStringLiteral("SellState")).toInt(), 100);
    QCOMPARE(sell.value(QStringLiteral("ZongJinE")).toDouble(), 35.8);
    QCOMPARE(sell.value(QStringLiteral("ShiShouJinE")).toDouble(), 35.0);
    // Cost 2 × 5 = 10. The points are 35.8, so the running total is 100 + 35.8 = 135.8, and the
    // stock falls from 10 to 8.
    QCOMPARE(sell.value(QStringLiteral("ChengBenJinE")).toDouble(), 10.0);
    QCOMPARE(sell.value(QStringLiteral("JiFen")).toDouble(), 35.8);
    QCOMPARE(sell.value(QStringLiteral("YuanShiJiFen")).toDouble(), 100.0);
    QCOMPARE(sell.value(QStringLiteral("LeiJiJiFen")).toDouble(), 135.8);
    QCOMPARE(sell.value(QStringLiteral("CreateDt")).toString(), QStringLiteral("2026-06-01 10:00:00"));
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("SellState = 100")), 1);
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from ShangPin where BianHao = 'A'")).toDouble(), 8.0);
    QCOMPARE(ScalarValue(QStringLiteral("select JiFen from HuiYuan where CID = '8001'")).toDouble(), 135.8);
    const QVariantMap income = FirstRow(QStringLiteral("select * from ZhangWu"));
    QCOMPARE(income.value(QStringLiteral("Name")).toString(), QStringLiteral("销售款"));
    // Income books the rounded 35, not 35.8.
    QCOMPARE(income.value(QStringLiteral("JinE")).toDouble(), 35.0);
    QCOMPARE(income.value(QStringLiteral("BeiZhu")).toString(),
             QStringLiteral("销售编号：") + sale.sellNum + QStringLiteral("  支付手段：现金"));
    // A ticket is completed once only.
    QVERIFY(!CommitSale(v));
    // The refused second commit leaves stock at 8, so it was not taken twice.
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from ShangPin where BianHao = 'A'")).toDouble(), 8.0);
}

void tst_Checkout::voucherAboveTotalBooksNoIncome()
{
    TestShop shop;
    AddGoods({.BianHao = QStringLiteral("A"), .DanJia = 35.8});
    Sale sale = openTicket({{QStringLiteral("A"), 1}});
    // A voucher of 50 is in use on this ticket. It exceeds the 35.8 total, so cash due is 0 and no
    // income row may be written, while the commit marks the voucher StateID 2 against the sale.
    Exec(QStringLiteral("insert into DaiJinQuan(BianHao, JinE, StateID, State, XiaoFeiUID, SellNum) "
                        "values('Q1', 50, 1, '正在使用', 1, :S)"),
         {{QStringLiteral("S"), sale.sellNum}});
    PaymentValues &v = sale.values;
    v.ShiShouJinE = v.ZongJinE;
    v.DaiJinQuan = QStringLiteral("50");
    v.CashDue = cashDue(v);
    v.KeHuFuKuan = v.CashDue;
    v.ZhaoLing = ComputeChange(*Money::parse(v.KeHuFuKuan), *Money::parse(v.CashDue), false).ZhaoLing.text();
    QCOMPARE(v.CashDue, QStringLiteral("0"));
    QVERIFY(CommitSale(v));
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 0);
    const QVariantMap voucher = FirstRow(QStringLiteral("select * from DaiJinQuan"));
    QCOMPARE(voucher.value(QStringLiteral("StateID")).toInt(), 2);
    QCOMPARE(voucher.value(QStringLiteral("State")).toString(), QStringLiteral("已使用"));
    QCOMPARE(voucher.value(QStringLiteral("SellNum")).toString(), sale.sellNum);
}

void tst_Checkout::deliveryBalance()
{
    TestShop shop;
    AddGoods({.BianHao = QStringLiteral("A"), .DanJia = 35.5});
    Sale sale = openTicket({{QStringLiteral("A"), 1}});
    Exec(QStringLiteral("insert into PeiSong(PeiSongNum, SellNum, YuKuan) values('P1', :S, 0)"),
         {{QStringLiteral("S"), sale.sellNum}});
    PaymentValues &v = sale.values;
    v.PeiSongNum = QStringLiteral("P1");
    v.ShiShouJinE = v.ZongJinE;
    v.CashDue = cashDue(v);
    v.KeHuFuKuan = QStringLiteral("30");
    // Paying 30 of 35.5 on a delivery order gives change 0 and a balance of 5.5. ZhangWu then
    // books only the 30 received, and the PeiSong row's YuKuan becomes 5.5.
    const ChangeResult change = ComputeChange(*Money::parse(v.KeHuFuKuan), *Money::parse(v.CashDue), true);
    v.ZhaoLing = change.ZhaoLing.text();
    v.DingJinQianKuan = change.DingJinQianKuan.text();
    QVERIFY(CheckConfirmation(v).message.isEmpty());
    QVERIFY(CommitSale(v));
    QCOMPARE(ScalarValue(QStringLiteral("select JinE from ZhangWu")).toDouble(), 30.0);
    QCOMPARE(ScalarValue(QStringLiteral("select YuKuan from PeiSong")).toDouble(), 5.5);
}

void tst_Checkout::monthlyAccount()
{
    TestShop shop;
    AddGoods({.BianHao = QStringLiteral("A"), .DanJia = 20});
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("张三")});
    Sale sale = openTicket({{QStringLiteral("A"), 1}});
    Exec(QStringLiteral("update Sell set HuiYuanKaHao = '8001'"));
    LoadTicketMember(sale.values);
    PaymentValues &v = sale.values;
    v.ZhiFuShouDuan = QStringLiteral("月结");
    v.ShiShouJinE = v.ZongJinE;
    // Cash due is set directly because the whole 20 goes on account.
    v.CashDue = QStringLiteral("20");
    v.KeHuFuKuan = QStringLiteral("20");
    v.ZhaoLing = QStringLiteral("0");
    QVERIFY(CheckConfirmation(v).message.isEmpty());
    QVERIFY(CommitSale(v));
    // Monthly payment books no income; a GuaZhang debt of 20 with StateID 0 carries the member's
    // card, name and the ticket number.
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 0);
    const QVariantMap debt = FirstRow(QStringLiteral("select * from GuaZhang"));
    QCOMPARE(debt.value(QStringLiteral("HuiYuanKaHao")).toString(), QStringLiteral("8001"));
    QCOMPARE(debt.value(QStringLiteral("HuiYuanName")).toString(), QStringLiteral("张三"));
    QCOMPARE(debt.value(QStringLiteral("JinE")).toDouble(), 20.0);
    QCOMPARE(debt.value(QStringLiteral("State")).toString(), QStringLiteral("未结算"));
    QCOMPARE(debt.value(QStringLiteral("StateID")).toInt(), 0);
    QCOMPARE(debt.value(QStringLiteral("SellNum")).toString(), sale.sellNum);
}

void tst_Checkout::stockOfMadeToOrderGoods()
{
    TestShop shop;
    AddGoods({.BianHao = QStringLiteral("A"), .DanJia = 10, .ShuLiang = 10});
    // C carries the YuDing flag and starts at stock 0. After selling one, C is still 0, while A
    // falls by 3 from 10 to 7.
    AddGoods({.BianHao = QStringLiteral("C"), .DanJia = 88, .ShuLiang = 0, .YuDing = QStringLiteral("是")});
    Sale sale = openTicket({{QStringLiteral("A"), 3}, {QStringLiteral("C"), 1}});
    PaymentValues &v = sale.values;
    v.ShiShouJinE = v.ZongJinE;
    v.CashDue = v.ZongJinE;
    v.KeHuFuKuan = v.ZongJinE;
    QVERIFY(CommitSale(v));
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from ShangPin where BianHao = 'A'")).toDouble(), 7.0);
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from ShangPin where BianHao = 'C'")).toDouble(), 0.0);
}

void tst_Checkout::pointsRounding()
{
    TestShop shop;
    // Format "0.#" keeps one decimal, so 12.34 gives 12.3 points for a member and 0 without a
    // card.
    App().NumberFormat = QStringLiteral("0.#");
    App().PointsRate = 1;
    const Money total = *Money::parse(QStringLiteral("12.34"));
    QCOMPARE(ComputeBenCiJiFen(QString(), total).text(), QStringLiteral("0"));
    QCOMPARE(ComputeBenCiJiFen(QStringLiteral("8001"), total), *Points::parse(QStringLiteral("12.3")));
}

void tst_Checkout::failedCommitStoresNothing()
{
    TestShop shop;
    AddGoods({.BianHao = QStringLiteral("A"), .DanJia = 20, .ShuLiang = 5});
    AddMember({.CID = QStringLiteral("8001")});
    Sale sale = openTicket({{QStringLiteral("A"), 1}});
    PaymentValues &v = sale.values;
    v.HuiYuanKaHao = QStringLiteral("8001");
    v.ZhiFuShouDuan = QStringLiteral("月结");
    v.ShiShouJinE = v.CashDue = v.KeHuFuKuan = QStringLiteral("20");
    v.BenCiJiFen = QStringLiteral("20");
    // The on-account debt cannot be written: everything before it must go too.
    Exec(QStringLiteral("drop table GuaZhang"));
    // After the refusal the ticket is still SellState 0 with its line, stock stays 5 and the
    // member's points stay 0.
    QVERIFY(!CommitSale(v));
    QCOMPARE(ScalarValue(QStringLiteral("select SellState from Sell")).toInt(), 0);
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("SellState = 0")), 1);
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from ShangPin")).toDouble(), 5.0);
    QCOMPARE(ScalarValue(QStringLiteral("select JiFen from HuiYuan")).toDouble(), 0.0);
}

// A card pays 9.9 of a balance of 10, then 0.1 of the 0.1 left: both go through
// and the card is empty, exactly.
void tst_Checkout::storedValueIsExact()
{
    TestShop shop;
    AddGoods({.BianHao = QStringLiteral("A"), .DanJia = 9.9, .ShuLiang = 10});
    AddGoods({.BianHao = QStringLiteral("B"), .DanJia = 0.1, .ShuLiang = 10});
    AddMember({.CID = QStringLiteral("8001"), .ChuZhi = 10});
    // 10 − 9.9 leaves 0.1, and 0.1 − 0.1 leaves 0. The final check uses == rather than a fuzzy
    // compare, so any binary floating-point residue would fail it.
    for (const QString code : {QStringLiteral("A"), QStringLiteral("B")}) {
        Sale sale = openTicket({{code, 1}});
        PaymentValues &v = sale.values;
        v.HuiYuanKaHao = QStringLiteral("8001");
        v.ShiShouJinE = v.ChuZhiKa = v.ZongJinE;
        // The card covers the whole ShiShouJinE, so nothing is left for cash.
        v.CashDue = v.KeHuFuKuan = QStringLiteral("0");
        const SaleCommit committed = CommitSale(v);
        // SaleCommit converts to bool and carries the refusal text on failure.
        QVERIFY2(committed, qPrintable(committed.refusal));
    }
    QCOMPARE(RowCount(QStringLiteral("Sell"), QStringLiteral("SellState = 100")), 2);
    QVERIFY(ScalarValue(QStringLiteral("select ChuZhi from HuiYuan")).toDouble() == 0.0);
}

// The card is debited inside the sale: an unknown card or too small a balance
// refuses the sale, and nothing of it is stored.
void tst_Checkout::storedValueRefusals_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("unknown card") << "9999" << "5" << "未找到该卡号的会员！";
    // An empty card is refused like an unknown one; 20.01 exceeds the balance of 20 by 0.01.
    QTest::newRow("no card") << "" << "5" << "未找到该卡号的会员！";
    QTest::newRow("balance too low") << "8001" << "20.01" << "余额不足！";
}

void tst_Checkout::storedValueRefusals()
{
    QFETCH(QString, card);
    QFETCH(QString, amount);
    QFETCH(QString, refusal);
    TestShop shop;
    AddGoods({.BianHao = QStringLiteral("A"), .DanJia = 30, .ShuLiang = 5});
    AddMember({.CID = QStringLiteral("8001"), .JiFen = 7, .ChuZhi = 20});
    Sale sale = openTicket({{QStringLiteral("A"), 1}});
    PaymentValues &v = sale.values;
    v.HuiYuanKaHao = card;
    v.ShiShouJinE = v.ZongJinE;
    v.ChuZhiKa = amount;
    // Cash due is 30 minus the card amount, for example 30 − 20.01 = 9.99.
    v.CashDue = v.KeHuFuKuan = cashDue(v);
    // Points are set so the check below shows a refused sale adds none, leaving 7.
    v.BenCiJiFen = QStringLiteral("30");
    QCOMPARE(CommitSale(v).refusal, refusal);
    QCOMPARE(ScalarValue(QStringLiteral("select SellState from Sell")).toInt(), 0);
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("SellState = 0")), 1);
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from ShangPin")).toDouble(), 5.0);
    QCOMPARE(ScalarValue(QStringLiteral("select ChuZhi from HuiYuan")).toDouble(), 20.0);
    QCOMPARE(ScalarValue(QStringLiteral("select JiFen from HuiYuan")).toDouble(), 7.0);
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 0);
}

// Ten sales of 0.1 points make one point, which a one-point exchange may then use.
void tst_Checkout::tenTenthPointSalesMakeOnePoint()
{
    TestShop shop;
    App().PointsRate = 1;
    AddGoods({.BianHao = QStringLiteral("A"), .DanJia = 0.1, .ShuLiang = 100});
    AddMember({.CID = QStringLiteral("8001")});
    for (int i = 0; i < 10; ++i) {
        Clock::set(QDateTime(QDate(2026, 6, 1), QTime(10, i)));   // a new ticket number each time
        Sale sale = openTicket({{QStringLiteral("A"), 1}});
        PaymentValues &v = sale.values;
        v.HuiYuanKaHao = QStringLiteral("8001");
        v.ShiShouJinE = v.CashDue = v.KeHuFuKuan = v.ZongJinE;
        v.BenCiJiFen = ComputeBenCiJiFen(v.HuiYuanKaHao, *Money::parse(v.ZongJinE)).text();
        // Each sale earns 0.1 × rate 1 = 0.1 points; ten must sum to exactly 1, compared with ==.
        QCOMPARE(v.BenCiJiFen, QStringLiteral("0.1"));
        QVERIFY(CommitSale(v));
    }
    QVERIFY(ScalarValue(QStringLiteral("select JiFen from HuiYuan")).toDouble() == 1.0);
    // Exchanging one yuan's worth of points must succeed on the accumulated total and leave 0.
    const PointsResult exchanged = DeductPoints(Db::connection(), QStringLiteral("8001"), Points::fromYuan(1));
    QVERIFY2(exchanged, qPrintable(exchanged.refusal));
    QVERIFY(ScalarValue(QStringLiteral("select JiFen from HuiYuan")).toDouble() == 0.0);
}

// An amount that is not a number is refused, never stored as 0.
void tst_Checkout::junkAmountIsRefused()
{
    TestShop shop;
    AddGoods({.BianHao = QStringLiteral("A"), .DanJia = 20});
    Sale sale = openTicket({{QStringLiteral("A"), 1}});
    PaymentValues &v = sale.values;
    v.ShiShouJinE = v.CashDue = v.KeHuFuKuan = v.ZongJinE;
    // "1.2.3" does not parse. CheckConfirmation and CommitSale both refuse with the same message,
    // and the ticket stays open.
    v.FaPiao = QStringLiteral("1.2.3");
    const ConfirmCheck check = CheckConfirmation(v);
    QCOMPARE(check.message, QStringLiteral("请输入正确的金额！"));
    QCOMPARE(check.picture, 2);
    QCOMPARE(CommitSale(v).refusal, QStringLiteral("请输入正确的金额！"));
    QCOMPARE(ScalarValue(QStringLiteral("select SellState from Sell")).toInt(), 0);
}

QTEST_GUILESS_MAIN(tst_Checkout)
#include "tst_checkout.moc"
