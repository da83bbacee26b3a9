/*
 * Checks deposit orders, their delivery states and settlement, and cake-base stock against a real
 * shop database. Each test slot builds its own TestShop and seeds rows with helpers such as
 * AddTicket, AddDelivery, AddGoods and CakeBases::Add. It pins Clock to fixed instants, calls the
 * DepositOrder, DeliveryOrders, Checkout, CakeBases and OrderDesk functions, and reads the rows
 * back through ScalarValue, RowCount and FirstRow. Order and purchase numbers follow the pinned
 * clock as yyyyMMddhhmmss, and the tests expect a second number made in the same second to take
 * the next second's value. Data-driven tests come in pairs, where QtTest feeds each X_data table
 * row by row into the slot X.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "CakeBases.h"
#include "Checkout.h"
#include "Clock.h"
#include "CounterTicket.h"
#include "Database.h"
#include "DeliveryOrders.h"
#include "DepositOrder.h"
#include "OrderDesk.h"
#include "RunOnWorker.h"
#include "TestFixture.h"

#include <QSet>
#include <QTest>
#include <QThread>

// Deposit orders, their delivery and settlement, and cake-base stock, on a real
// shop database.
class tst_Orders : public QObject
{
    Q_OBJECT

private slots:
    void createMarksTicketAndRemoveLeavesNothing();
    void lineTakenOffKeepsItsMark();
    void saveChecks_data();
    void saveChecks();
    void wantedTimeKeepsMinutes();
    void numbersInOneSecondDiffer();
    void numbersUniqueAcrossTwoConnections();
    void depositCheckoutKeepsBalance();
    // Feeds completion; QtTest links the two slots by the "_data" suffix, so renaming one without
    // the other drops the table.
    void completion_data();
    void completion();
    void settlingTwiceIsImpossible();
    void queriesAlwaysShowOpenOrders();
    void searchTakesWildcardsLiterally();
    void deleteKeepsTheSale();
    void voidStock_data();
    void voidStock();
    void addBaseTypes();
    void purchaseBatches();
    void purchaseQuantities_data();
    void purchaseQuantities();
    void purchasesInOneSecondGetOwnNumbers();
    void saleUsesItsCakeBase();
    void dayViewCountsCakesPerSize();
    void overdueOrdersComeApart();

private:
    // Inserts a sale with the given lines and hands back its number, so a call can sit directly
    // inside DepositOrder::Create.
    static QString ticketWithLines(const QString &sellNum, QList<TicketLine> lines);
};

QString tst_Orders::ticketWithLines(const QString &sellNum, QList<TicketLine> lines)
{
    // Passing {{}} gives one line whose fields all keep their default values.
    AddTicket({.SellNum = sellNum, .lines = lines});
    return sellNum;
}

void tst_Orders::createMarksTicketAndRemoveLeavesNothing()
{
    TestShop shop;
    // With the clock at 2026-05-01 10:00:00, the expected order number is "20260501100000".
    Clock::set(QDateTime(QDate(2026, 5, 1), QTime(10, 0, 0)));
    const QString sell = ticketWithLines(QStringLiteral("S1"), {{.BianHao = QStringLiteral("A"), .DanJia = 100},
                                                                {.BianHao = QStringLiteral("B"), .DanJia = 68}});
    const QString number = DepositOrder::Create(sell, QStringLiteral("8001"));
    QCOMPARE(number, QStringLiteral("20260501100000"));
    const QVariantMap order = FirstRow(QStringLiteral("select * from PeiSong"));
    QCOMPARE(order.value(QStringLiteral("PeiSongState")).toString(), QStringLiteral("新配送单"));
    QCOMPARE(order.value(QStringLiteral("HuiYuanKaHao")).toString(), QStringLiteral("8001"));
    QCOMPARE(order.value(QStringLiteral("SellNum")).toString(), sell);
    // Create must mark every line of the ticket (here both) with the new order number and state 0.
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("PeiSongNum = :N and PeiSongStateID = 0"),
                      {{QStringLiteral("N"), number}}),
             2);
    QCOMPARE(ScalarValue(QStringLiteral("select PeiSongNum from Sell")).toString(), number);
    // The total comes back as text without decimals: 100 + 68 = "168".
    QCOMPARE(DepositOrder::LinesTotal(sell, number), QStringLiteral("168"));

    // Remove must undo all three marks: the order row, the line numbers and the sale's number.
    DepositOrder::Remove(sell, number);
    QCOMPARE(RowCount(QStringLiteral("PeiSong")), 0);
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("PeiSongNum <> ''")), 0);
    QCOMPARE(ScalarValue(QStringLiteral("select PeiSongNum from Sell")).toString(), QString());
}

void tst_Orders::lineTakenOffKeepsItsMark()
{
    TestShop shop;
    const QString sell = ticketWithLines(QStringLiteral("S1"), {{.BianHao = QStringLiteral("A"), .DanJia = 100},
                                                                {.BianHao = QStringLiteral("B"), .DanJia = 68}});
    const QString number = DepositOrder::Create(sell, QString());
    // The line is found by its code, because its ID depends on insertion order.
    const qint64 line = ScalarValue(QStringLiteral("select ID from SellRecord where BianHao = 'B'")).toLongLong();
    DepositOrder::TakeLineOff(line);
    // Taking B off drops its 68 from the total: 168 − 68 = 100.
    QCOMPARE(DepositOrder::LinesTotal(sell, number), QStringLiteral("100"));
    // Every line off: the total is 0 and the order still saves with it.
    DepositOrder::TakeLineOff(ScalarValue(QStringLiteral("select ID from SellRecord where BianHao = 'A'")).toLongLong());
    QCOMPARE(DepositOrder::LinesTotal(sell, number), QStringLiteral("0"));
    // Save returns an empty string when it accepts; a pick-up with a zero deposit is accepted.
    QCOMPARE(DepositOrder::Save({.PeiSongNum = number, .ZiQu = true, .TiHuoDt = Clock::now(), .DingJinZongJinE = QStringLiteral("0")}),
             QString());
    QCOMPARE(ScalarValue(QStringLiteral("select DingJinZongJinE from PeiSong")).toDouble(), 0.0);
    DepositOrder::Remove(sell, number);
    // Unlike the first test's lines, lines taken off keep state −1 after Remove rather than being
    // reset.
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("PeiSongStateID = -1")), 2);
}

void tst_Orders::saveChecks_data()
{
    QTest::addColumn<bool>("ziQu");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("addr");
    // "refusal" is the exact text Save is expected to return (empty means accepted), and "fangShi"
    // is the FangShi stored afterwards.
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("fangShi");
    // Pick-up needs none of the contact fields and is stored as 自取.
    QTest::newRow("pick-up, nothing filled") << true << "" << "" << "" << "" << "自取";
    // A name of a single space counts as missing, and a refused save leaves FangShi empty.
    QTest::newRow("delivery, no contact") << false << " " << "139" << "路1号" << "请填写收货人！" << "";
    // A phone of only spaces is refused just like an empty one.
    QTest::newRow("delivery, no phone") << false << "李四" << "  " << "路1号" << "请填写联系电话！" << "";
    QTest::newRow("delivery, no address") << false << "李四" << "139" << "" << "请填写收货地址！" << "";
    QTest::newRow("delivery, complete") << false << "李四" << "139" << "路1号" << "" << "配送";
}

void tst_Orders::saveChecks()
{
    QFETCH(bool, ziQu);
    QFETCH(QString, name);
    QFETCH(QString, phone);
    QFETCH(QString, addr);
    QFETCH(QString, refusal);
    QFETCH(QString, fangShi);
    TestShop shop;
    // One line at 20, matching the deposit of "20" saved below.
    const QString sell = ticketWithLines(QStringLiteral("S1"), {{.DanJia = 20}});
    const QString number = DepositOrder::Create(sell, QString());
    QCOMPARE(DepositOrder::Save({.PeiSongNum = number, .ZiQu = ziQu, .LianXiRen = name, .Phone = phone, .Addr = addr,
                                 .TiHuoDt = Clock::now(), .DingJinZongJinE = QStringLiteral("20")}),
             refusal);
    // FangShi is read back after every row, so a refused Save must not have written it.
    QCOMPARE(ScalarValue(QStringLiteral("select FangShi from PeiSong")).toString(), fangShi);
}

void tst_Orders::wantedTimeKeepsMinutes()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 5, 1), QTime(16, 42, 17)));
    // WantedTime joins the date and time and drops the seconds: 9:30:45 on the next day becomes
    // 2026-05-02 09:30.
    const QDateTime wanted = DepositOrder::WantedTime(Clock::today().addDays(1), QTime(9, 30, 45));
    QCOMPARE(wanted, QDateTime(QDate(2026, 5, 2), QTime(9, 30)));
    const QString number = DepositOrder::Create(ticketWithLines(QStringLiteral("S1"), {{}}), QString());
    DepositOrder::Save({.PeiSongNum = number, .ZiQu = true, .TiHuoDt = wanted, .DingJinZongJinE = QStringLiteral("10")});
    // The stored text keeps the form "yyyy-MM-dd hh:mm:ss" with zero seconds.
    QCOMPARE(ScalarValue(QStringLiteral("select TiHuoDt from PeiSong")).toString(), QStringLiteral("2026-05-02 09:30:00"));
}

void tst_Orders::numbersInOneSecondDiffer()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 5, 1), QTime(10, 0, 0)));
    const QString first = DepositOrder::Create(ticketWithLines(QStringLiteral("S1"), {{}}), QString());
    const QString second = DepositOrder::Create(ticketWithLines(QStringLiteral("S2"), {{}}), QString());
    QCOMPARE(first, QStringLiteral("20260501100000"));
    // Both orders come from the same pinned second; the second one takes the next second's number
    // rather than colliding.
    QCOMPARE(second, QStringLiteral("20260501100001"));
}

void tst_Orders::numbersUniqueAcrossTwoConnections()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 5, 1), QTime(10, 0, 0)));
    // 50 tickets, T0 to T49, are written on the main connection before any thread starts, so the
    // threads only create orders.
    constexpr int perTill = 25;
    for (int i = 0; i < 2 * perTill; ++i)
        ticketWithLines(QStringLiteral("T%1").arg(i), {{}});
    // Two tills, each on its own connection, make orders at the same instant.
    const Db::ConnectionSpec spec = Db::localDatabaseSpec();
    QList<QThread *> tills;
    for (int till = 0; till < 2; ++till) {
        // Till 0 takes tickets T0 to T24 and till 1 takes T25 to T49, so no ticket is shared.
        tills << QThread::create([spec, till] {
            Db::ThreadConnection connection(spec);
            for (int i = 0; i < perTill; ++i)
                DepositOrder::Create(QStringLiteral("T%1").arg(till * perTill + i), QString());
        });
    }
    // Both threads are created before either starts, so their Create calls overlap.
    for (QThread *thread : tills)
        thread->start();
    for (QThread *thread : tills) {
        // The 60-second bound turns a deadlock into a failed check instead of a hung suite.
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    QCOMPARE(RowCount(QStringLiteral("PeiSong")), 2 * perTill);
    // A distinct count equal to the row count means no number was issued twice, even though both
    // tills read the same pinned second.
    QCOMPARE(ScalarValue(QStringLiteral("select count(distinct PeiSongNum) from PeiSong")).toInt(), 2 * perTill);
    // Every ticket points at its own order.
    QCOMPARE(RowCount(QStringLiteral("Sell s join PeiSong p on p.PeiSongNum = s.PeiSongNum and p.SellNum = s.SellNum")),
             2 * perTill);
}

void tst_Orders::depositCheckoutKeepsBalance()
{
    TestShop shop;
    // YuDing "是" marks the goods as made to order.
    AddGoods({.Name = QStringLiteral("生日蛋糕"), .BianHao = QStringLiteral("C8"), .DanJia = 168, .YuDing = QStringLiteral("是")});
    CounterTicket ticket;
    ticket.AddGoods(*FindGoodsByCode(QStringLiteral("C8")));
    // The counter ticket's own sale number becomes the order's sale.
    const QString number = DepositOrder::Create(ticket.CurrentSellNum, QString());
    DepositOrder::Save({.PeiSongNum = number, .ZiQu = true, .TiHuoDt = Clock::now().addDays(1), .DingJinZongJinE = QStringLiteral("168")});
    // Paying 50 against 168 with the deposit flag set gives no change and leaves 168 − 50 = 118
    // owed.
    const ChangeResult change = ComputeChange(Money::fromYuan(50), Money::fromYuan(168), true);
    QCOMPARE(change.ZhaoLing.text(), QStringLiteral("0"));
    QCOMPARE(change.DingJinQianKuan.text(), QStringLiteral("118"));
    PaymentValues values;
    values.SellNum = ticket.CurrentSellNum;
    // The chained assignment sets all three amounts to "168".
    values.ZongJinE = values.ShiShouJinE = values.CashDue = QStringLiteral("168");
    values.KeHuFuKuan = QStringLiteral("50");
    values.DingJinQianKuan = change.DingJinQianKuan.text();
    values.PeiSongNum = number;
    // CommitSale is expected to book the 50 as 销售款 and leave the 118 as the order's YuKuan.
    QVERIFY(CommitSale(values));
    const double yuKuan = ScalarValue(QStringLiteral("select YuKuan from PeiSong")).toDouble();
    const double deposit = ScalarValue(QStringLiteral("select JinE from ZhangWu where Name = '销售款'")).toDouble();
    QCOMPARE(yuKuan, 118.0);
    QCOMPARE(deposit, 50.0);
    // Deposit plus balance must equal the order total: 50 + 118 = 168.
    QCOMPARE(deposit + yuKuan, ScalarValue(QStringLiteral("select DingJinZongJinE from PeiSong")).toDouble());
}

void tst_Orders::completion_data()
{
    QTest::addColumn<double>("yuKuan");
    QTest::addColumn<double>("vouchers");
    QTest::addColumn<double>("income");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<double>("daiJinQuan");
    // yuKuan is the order balance and vouchers the voucher amount. income and remark are the
    // expected 订货余款 entry, and daiJinQuan and qiTaJinE are the sale's expected split.
    QTest::addColumn<double>("qiTaJinE");
    // Ticket: 168 charged, other payment 168, no vouchers.
    QTest::newRow("no vouchers") << 118.0 << 0.0 << 118.0 << "销售编号：S1" << 0.0 << 168.0;
    // Even a zero balance books an entry, with amount 0, naming the sale.
    QTest::newRow("no vouchers, nothing owed") << 0.0 << 0.0 << 0.0 << "销售编号：S1" << 0.0 << 168.0;
    // A 30 voucher against a 50 balance: income is 50 − 30 = 20, other payment falls to 168 − 30 =
    // 138, and the remark is empty.
    QTest::newRow("vouchers below the balance") << 50.0 << 30.0 << 20.0 << "" << 30.0 << 138.0;
    // A 30 voucher against a 20 balance: income is 0, and other payment falls only by the balance,
    // to 168 − 20 = 148, while DaiJinQuan records the full 30.
    QTest::newRow("vouchers above the balance") << 20.0 << 30.0 << 0.0 << "" << 30.0 << 148.0;
}

void tst_Orders::completion()
{
    QFETCH(double, yuKuan);
    QFETCH(double, vouchers);
    QFETCH(double, income);
    QFETCH(QString, remark);
    QFETCH(double, daiJinQuan);
    QFETCH(double, qiTaJinE);
    TestShop shop;
    ticketWithLines(QStringLiteral("S1"), {{.DanJia = 168}});
    // The sale is put straight into state 100 with 168 paid otherwise, so completion starts from a
    // settled sale.
    Exec(QStringLiteral("update Sell set SellState = 100, DaiJinQuan = 0, QiTaJinE = 168"));
    AddDelivery({.PeiSongNum = QStringLiteral("P1"), .SellNum = QStringLiteral("S1"), .YuKuan = yuKuan});
    if (vouchers > 0) {
        AddVoucher({.BianHao = QStringLiteral("Q1"), .JinE = vouchers, .StateID = 1, .State = QStringLiteral("已预定"),
                    .SellNum = QStringLiteral("S1")});
        Exec(QStringLiteral("update DaiJinQuan set XiaoFeiUID = 1"));
    }
    // The clock is pinned here so WanChengDt must read 2026-05-02 15:00:00.
    Clock::set(QDateTime(QDate(2026, 5, 2), QTime(15, 0)));
    const DeliveryOrders::ChangeResult result = DeliveryOrders::ChangeState(
        {.PeiSongNum = QStringLiteral("P1"), .PeiSongStateID = 2, .PeiSongRen = QStringLiteral("自取"),
         .voucherAmount = Money::parse(QString::number(vouchers)).value()});
    // On failure, the refusal text is shown as the failure message.
    QVERIFY2(result, qPrintable(result.refusal));
    const QVariantMap entry = FirstRow(QStringLiteral("select * from ZhangWu where Name = '订货余款'"));
    QCOMPARE(entry.value(QStringLiteral("JinE")).toDouble(), income);
    QCOMPARE(entry.value(QStringLiteral("BeiZhu")).toString(), remark);
    QCOMPARE(entry.value(QStringLiteral("LeiBie")).toString(), QStringLiteral("收入"));
    const QVariantMap sell = FirstRow(QStringLiteral("select DaiJinQuan, QiTaJinE from Sell"));
    QCOMPARE(sell.value(QStringLiteral("DaiJinQuan")).toDouble(), daiJinQuan);
    QCOMPARE(sell.value(QStringLiteral("QiTaJinE")).toDouble(), qiTaJinE);
    const QVariantMap order = FirstRow(QStringLiteral("select * from PeiSong"));
    QCOMPARE(order.value(QStringLiteral("PeiSongStateID")).toInt(), 2);
    QCOMPARE(order.value(QStringLiteral("PeiSongState")).toString(), QStringLiteral("配送完成"));
    QCOMPARE(order.value(QStringLiteral("WanChengDt")).toString(), QStringLiteral("2026-05-02 15:00:00"));
    // Completing with PeiSongRen 自取 is expected to store PeiSongRenID −1.
    QCOMPARE(order.value(QStringLiteral("PeiSongRenID")).toInt(), -1);
    // Completion books the balance but leaves YuKuan on the order unchanged.
    QCOMPARE(order.value(QStringLiteral("YuKuan")).toDouble(), yuKuan);
    // The one voucher must move to StateID 2 once the order completes.
    if (vouchers > 0)
        QCOMPARE(RowCount(QStringLiteral("DaiJinQuan"), QStringLiteral("StateID = 2")), 1);
}

void tst_Orders::settlingTwiceIsImpossible()
{
    TestShop shop;
    ticketWithLines(QStringLiteral("S1"), {{.DanJia = 168}});
    AddDelivery({.PeiSongNum = QStringLiteral("P1"), .SellNum = QStringLiteral("S1"), .YuKuan = 118});
    // The line carries P1 so that state changes reach it, as the next check on PeiSongState shows.
    Exec(QStringLiteral("update SellRecord set PeiSongNum = 'P1'"));
    QVERIFY(DeliveryOrders::ChangeState({.PeiSongNum = QStringLiteral("P1"), .PeiSongStateID = 1}));
    QCOMPARE(ScalarValue(QStringLiteral("select PeiSongState from SellRecord")).toString(), QStringLiteral("正在配送"));
    // The first completion, from state 1 to 2, is accepted.
    QVERIFY(DeliveryOrders::ChangeState({.PeiSongNum = QStringLiteral("P1"), .PeiSongStateID = 2}));
    // Again on this connection, and from another till's connection: refused, nothing booked.
    const DeliveryOrders::ChangeResult again = DeliveryOrders::ChangeState({.PeiSongNum = QStringLiteral("P1"), .PeiSongStateID = 2});
    QCOMPARE(again.refusal, QStringLiteral("已经完成的订单不能继续操作！"));
    DeliveryOrders::ChangeResult other;
    // The lambda runs through RunOnWorker, and even a step back to state 0 is refused once the
    // order is complete.
    RunOnWorker([&other] { other = DeliveryOrders::ChangeState({.PeiSongNum = QStringLiteral("P1"), .PeiSongStateID = 0}); });
    QCOMPARE(other.refusal, QStringLiteral("已经完成的订单不能继续操作！"));
    // Exactly one balance entry exists, the one booked by the first completion.
    QCOMPARE(RowCount(QStringLiteral("ZhangWu"), QStringLiteral("Name = '订货余款'")), 1);
    QCOMPARE(ScalarValue(QStringLiteral("select PeiSongStateID from PeiSong")).toInt(), 2);
}

void tst_Orders::queriesAlwaysShowOpenOrders()
{
    TestShop shop;
    // Orders added while the clock reads 1 April are the old ones; NEW-DONE is added on 1 May.
    Clock::set(QDateTime(QDate(2026, 4, 1), QTime(9, 0)));
    AddDelivery({.PeiSongNum = QStringLiteral("OLD-OPEN")});
    AddDelivery({.PeiSongNum = QStringLiteral("OLD-DONE"), .PeiSongStateID = 2});
    Clock::set(QDateTime(QDate(2026, 5, 1), QTime(9, 0)));
    AddDelivery({.PeiSongNum = QStringLiteral("NEW-DONE"), .PeiSongStateID = 2});
    // Collects PeiSongNum values in the order the query returns them, so the expected lists below
    // also fix that order.
    const auto numbers = [](const SqlStatement &statement) {
        QStringList found;
        SqlQuery query = Exec(statement.sql, statement.params);
        while (query.next())
            found << query.value(QStringLiteral("PeiSongNum")).toString();
        return found;
    };
    const QDateTime start(QDate(2026, 5, 1), QTime(0, 0));
    const QDateTime end(QDate(2026, 5, 1), QTime(23, 0));
    // Between 1 May 0:00 and 23:00 gives NEW-DONE, plus OLD-OPEN, which lies outside the range but
    // is open; OLD-DONE is left out.
    QCOMPARE(numbers(DeliveryOrders::Query(TimeRange::Between, start, end)),
             (QStringList{QStringLiteral("NEW-DONE"), QStringLiteral("OLD-OPEN")}));
    // Before the start gives the old done order and again the open one.
    QCOMPARE(numbers(DeliveryOrders::Query(TimeRange::Before, start, end)),
             (QStringList{QStringLiteral("OLD-DONE"), QStringLiteral("OLD-OPEN")}));
    // After 2 May nothing done matches, yet the open order still appears.
    QCOMPARE(numbers(DeliveryOrders::Query(TimeRange::After, start.addDays(1), end)), QStringList{QStringLiteral("OLD-OPEN")});
}

void tst_Orders::searchTakesWildcardsLiterally()
{
    TestShop shop;
    // P2's "1000" would match "100%" if the percent sign worked as a LIKE wildcard, so only P1 may
    // be found.
    AddDelivery({.PeiSongNum = QStringLiteral("P1"), .Addr = QStringLiteral("河西路100%号")});
    AddDelivery({.PeiSongNum = QStringLiteral("P2"), .Addr = QStringLiteral("河西路1000号")});
    // The surrounding spaces are expected to be trimmed before matching.
    const SqlStatement search = DeliveryOrders::Search(QStringLiteral(" 100% "));
    SqlQuery query = Exec(search.sql, search.params);
    QVERIFY(query.next());
    QCOMPARE(query.value(QStringLiteral("PeiSongNum")).toString(), QStringLiteral("P1"));
    QVERIFY(!query.next());
    // A blank search yields an empty statement, which callers must not execute.
    QVERIFY(DeliveryOrders::Search(QStringLiteral("  ")).sql.isEmpty());
}

void tst_Orders::deleteKeepsTheSale()
{
    TestShop shop;
    const QString sell = ticketWithLines(QStringLiteral("S1"), {{.DanJia = 168}});
    const QString number = DepositOrder::Create(sell, QString());
    // The sale is settled before its order is deleted.
    Exec(QStringLiteral("update Sell set SellState = 100"));
    // Delete must remove the order, keep the sale settled with its number cleared, and reset the
    // line state text to 新配送单.
    DeliveryOrders::Delete(number);
    QCOMPARE(RowCount(QStringLiteral("PeiSong")), 0);
    QCOMPARE(RowCount(QStringLiteral("Sell"), QStringLiteral("PeiSongNum = '' and SellState = 100")), 1);
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("PeiSongNum = '' and PeiSongState = '新配送单'")), 1);
}

void tst_Orders::voidStock_data()
{
    // "stock" is the starting KuCun, "quantity" the typed text, "refusal" the expected message,
    // and "stockAfter" the KuCun afterwards.
    QTest::addColumn<int>("stock");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("stockAfter");
    QTest::newRow("2 of 10") << 10 << "2" << "" << 8;
    // Asking for more than is held is refused and the stock stays at 9.
    QTest::newRow("10 of 9") << 9 << "10" << "库存没有这么多！！" << 9;
    QTest::newRow("all of them") << 5 << "5" << "" << 0;
    QTest::newRow("empty stock") << 0 << "1" << "库存为空无法作废！" << 0;
    // "2x" is refused by the check, so Void never runs.
    QTest::newRow("not a number") << 5 << "2x" << "请输入数字！" << 5;
}

void tst_Orders::voidStock()
{
    QFETCH(int, stock);
    QFETCH(QString, quantity);
    QFETCH(QString, refusal);
    QFETCH(int, stockAfter);
    TestShop shop;
    QCOMPARE(CakeBases::Add(QStringLiteral("8寸"), QStringLiteral("巧克力")), QString());
    Exec(QStringLiteral("update DanGaoPei set KuCun = :K"), {{QStringLiteral("K"), stock}});
    const qint64 id = ScalarValue(QStringLiteral("select ID from DanGaoPei")).toLongLong();
    // Void runs only when CheckVoid returns empty, which keeps the toInt below away from unchecked
    // text.
    QString result = CakeBases::CheckVoid(quantity, stock);
    if (result.isEmpty())
        result = CakeBases::Void(id, QStringLiteral("8寸"), QStringLiteral("巧克力"), quantity.toInt(), QStringLiteral("坏了"));
    QCOMPARE(result, refusal);
    QCOMPARE(ScalarValue(QStringLiteral("select KuCun from DanGaoPei")).toInt(), stockAfter);
    // Each accepted void leaves one usage row with YongTu 作废, and a refusal leaves none.
    QCOMPARE(RowCount(QStringLiteral("DanGaoPeiShiYong"), QStringLiteral("YongTu = '作废'")), refusal.isEmpty() ? 1 : 0);
    // Stock 0 can be deleted; above 0 it cannot.
    QCOMPARE(CakeBases::CheckDelete(stockAfter).isEmpty(), stockAfter == 0);
}

void tst_Orders::addBaseTypes()
{
    TestShop shop;
    // A size of one space counts as empty.
    QCOMPARE(CakeBases::Add(QStringLiteral(" "), QStringLiteral("巧克力")), QStringLiteral("请填写蛋糕尺寸！"));
    QCOMPARE(CakeBases::Add(QStringLiteral("8寸"), QString()), QStringLiteral("请填写蛋糕口味！"));
    QCOMPARE(CakeBases::Add(QStringLiteral("8寸"), QStringLiteral("巧克力")), QString());
    // The same size and flavour a second time is refused.
    QCOMPARE(CakeBases::Add(QStringLiteral("8寸"), QStringLiteral("巧克力")),
             QStringLiteral("库存中已经有该型号的蛋糕柸，不能重复录入！"));
    // The same size with another flavour is a new type.
    QCOMPARE(CakeBases::Add(QStringLiteral("8寸"), QStringLiteral("芒果")), QString());
    // Both new types start with zero stock.
    QCOMPARE(RowCount(QStringLiteral("DanGaoPei"), QStringLiteral("KuCun = 0")), 2);
    // Sizes lists each size once, so two 8寸 flavours give one entry.
    QCOMPARE(CakeBases::Sizes(), QStringList{QStringLiteral("8寸")});
}

void tst_Orders::purchaseBatches()
{
    TestShop shop;
    for (const char *flavour : {"原味", "巧克力", "芒果", "草莓", "抹茶"})
        CakeBases::Add(QStringLiteral("8寸"), QString::fromUtf8(flavour));
    // Quantities for two of five types.
    const QString batch = CakeBases::StartPurchase();
    // StartPurchase opens one line per base type, five here.
    QCOMPARE(RowCount(QStringLiteral("DanGaoPeiJinHuo")), 5);
    CakeBases::SetPurchaseQuantity(ScalarValue(QStringLiteral("select ID from DanGaoPeiJinHuo where KouWei = '芒果'")).toLongLong(), 4);
    CakeBases::SetPurchaseQuantity(ScalarValue(QStringLiteral("select ID from DanGaoPeiJinHuo where KouWei = '抹茶'")).toLongLong(), 2);
    // Confirming adds each line's quantity to its stock; the drop then deletes the three zero
    // lines, leaving two in the batch.
    CakeBases::ConfirmPurchase(batch);
    CakeBases::DropEmptyPurchaseLines(batch);
    QCOMPARE(RowCount(QStringLiteral("DanGaoPeiJinHuo"), QStringLiteral("JinHuoNum = :B"), {{QStringLiteral("B"), batch}}), 2);
    QCOMPARE(ScalarValue(QStringLiteral("select KuCun from DanGaoPei where KouWei = '芒果'")).toInt(), 4);
    QCOMPARE(ScalarValue(QStringLiteral("select KuCun from DanGaoPei where KouWei = '抹茶'")).toInt(), 2);
    // 4 + 2 = 6, so the untouched types stay at 0.
    QCOMPARE(ScalarValue(QStringLiteral("select sum(KuCun) from DanGaoPei")).toInt(), 6);
    // A cancelled batch leaves no lines and no stock change.
    const QString cancelled = CakeBases::StartPurchase();
    // The batch filter keeps the lookup on the new batch's 原味 line.
    CakeBases::SetPurchaseQuantity(ScalarValue(QStringLiteral("select ID from DanGaoPeiJinHuo where JinHuoNum = :B "
                                                              "and KouWei = '原味'"),
                                               {{QStringLiteral("B"), cancelled}})
                                       .toLongLong(),
                                   9);
    // Deleting the batch removes its lines and leaves stock at 6, so the 9 is never added.
    CakeBases::DeletePurchase(cancelled);
    QCOMPARE(RowCount(QStringLiteral("DanGaoPeiJinHuo"), QStringLiteral("JinHuoNum = :B"), {{QStringLiteral("B"), cancelled}}), 0);
    QCOMPARE(ScalarValue(QStringLiteral("select sum(KuCun) from DanGaoPei")).toInt(), 6);
}

void tst_Orders::purchaseQuantities_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    // A blank entry and 0 both pass the check.
    QTest::newRow("none") << "" << true;
    QTest::newRow("zero") << "0" << true;
    // Spaces around a number are allowed.
    QTest::newRow("one") << " 1 " << true;
    // 99999 is the highest accepted quantity and 100000 the first refused.
    QTest::newRow("the bound") << "99999" << true;
    QTest::newRow("negative") << "-5" << false;
    QTest::newRow("above the bound") << "100000" << false;
    QTest::newRow("a fraction") << "2.5" << false;
    QTest::newRow("not a number") << "5个" << false;
}

// Purchase quantities are whole pieces from 1 up to a bound (0: not bought): the
// check, the line's write and the stock's both refuse any other.
void tst_Orders::purchaseQuantities()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    const QString refusal = QStringLiteral("进货数量请输入1到99999之间的整数！");
    // The check needs no database, so it runs before the TestShop exists.
    QCOMPARE(CakeBases::CheckPurchaseQuantity(typed), accepted ? QString() : refusal);

    TestShop shop;
    CakeBases::Add(QStringLiteral("8寸"), QStringLiteral("原味"));
    const QString batch = CakeBases::StartPurchase();
    const qint64 line = ScalarValue(QStringLiteral("select ID from DanGaoPeiJinHuo")).toLongLong();
    // SetPurchaseQuantity refuses the same out-of-range values with the same text and, as the next
    // check shows, writes nothing.
    QCOMPARE(CakeBases::SetPurchaseQuantity(line, -5), refusal);
    QCOMPARE(CakeBases::SetPurchaseQuantity(line, 100000), refusal);
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from DanGaoPeiJinHuo")).toInt(), 0);
    // A line holding a negative quantity however it got there is not added.
    Exec(QStringLiteral("update DanGaoPeiJinHuo set ShuLiang = -5"));
    // Confirming refuses the whole batch while any line holds −5, and stock stays at 0.
    QCOMPARE(CakeBases::ConfirmPurchase(batch), refusal);
    QCOMPARE(ScalarValue(QStringLiteral("select KuCun from DanGaoPei")).toInt(), 0);
    // After a valid 7 replaces the −5, the same batch confirms and stock becomes 7.
    QCOMPARE(CakeBases::SetPurchaseQuantity(line, 7), QString());
    QCOMPARE(CakeBases::ConfirmPurchase(batch), QString());
    QCOMPARE(ScalarValue(QStringLiteral("select KuCun from DanGaoPei")).toInt(), 7);
}

void tst_Orders::purchasesInOneSecondGetOwnNumbers()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 5, 1), QTime(10, 0, 0)));
    CakeBases::Add(QStringLiteral("6寸"), QStringLiteral("原味"));
    const QString first = CakeBases::StartPurchase();
    const QString second = CakeBases::StartPurchase();
    // Purchase batch numbers come from the clock like order numbers, and a second batch in the
    // same second takes the next second.
    QCOMPARE(first, QStringLiteral("20260501100000"));
    QCOMPARE(second, QStringLiteral("20260501100001"));
}

void tst_Orders::saleUsesItsCakeBase()
{
    TestShop shop;
    CakeBases::Add(QStringLiteral("8寸"), QStringLiteral("巧克力"));
    // Five chocolate 8寸 bases are in stock.
    Exec(QStringLiteral("update DanGaoPei set KuCun = 5"));
    AddGoods({.Name = QStringLiteral("生日蛋糕"), .BianHao = QStringLiteral("C8"), .DanJia = 168, .ShuLiang = 0,
              .YuDing = QStringLiteral("是")});
    AddGoods({.Name = QStringLiteral("蜡烛"), .BianHao = QStringLiteral("L1"), .DanJia = 2, .ShuLiang = 50});
    CounterTicket ticket;
    ticket.AddGoods(*FindGoodsByCode(QStringLiteral("C8")));
    ticket.AddGoods(*FindGoodsByCode(QStringLiteral("C8")));
    ticket.AddGoods(*FindGoodsByCode(QStringLiteral("L1")));
    // Both cakes on the chocolate base; the candles carry the same names but are no made-to-order goods.
    Exec(QStringLiteral("update SellRecord set ChiCun = '8寸', KouWei = '巧克力'"));
    PaymentValues values;
    values.SellNum = ticket.CurrentSellNum;
    values.ZongJinE = values.ShiShouJinE = values.CashDue = values.KeHuFuKuan = ticket.BasketTotal.text();
    QVERIFY(CommitSale(values));
    // 5 − 2 = 3: each cake takes one base, and the candle line is not counted despite its matching
    // size and flavour.
    QCOMPARE(ScalarValue(QStringLiteral("select KuCun from DanGaoPei")).toInt(), 3);
    // The made-to-order goods' own count stays at 0, while the candle count drops from 50 to 49.
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from ShangPin where BianHao = 'C8'")).toDouble(), 0.0);
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from ShangPin where BianHao = 'L1'")).toDouble(), 49.0);
}

void tst_Orders::dayViewCountsCakesPerSize()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 5, 1), QTime(18, 0)));
    // S1 holds two cakes and one candle at the default quantity of 1.
    ticketWithLines(QStringLiteral("S1"), {{.Name = QStringLiteral("蛋糕"), .ShuLiang = 2}, {.Name = QStringLiteral("蜡烛")}});
    ticketWithLines(QStringLiteral("S2"), {{.Name = QStringLiteral("蛋糕")}});
    ticketWithLines(QStringLiteral("S3"), {{.Name = QStringLiteral("蛋糕")}});
    const QString tomorrowLate = DepositOrder::Create(QStringLiteral("S1"), QString());
    const QString tomorrowEarly = DepositOrder::Create(QStringLiteral("S2"), QString());
    const QString done = DepositOrder::Create(QStringLiteral("S3"), QString());
    Exec(QStringLiteral("update SellRecord set ChiCun = '8寸' where Name = '蛋糕' and SellNum = 'S1'"));
    // S3's cake gets no size; it is completed below anyway.
    Exec(QStringLiteral("update SellRecord set ChiCun = '6寸' where Name = '蛋糕' and SellNum = 'S2'"));
    const QDate tomorrow(2026, 5, 2);
    // Save is accepted here without any DingJinZongJinE.
    DepositOrder::Save({.PeiSongNum = tomorrowLate, .ZiQu = true, .TiHuoDt = QDateTime(tomorrow, QTime(17, 30))});
    DepositOrder::Save({.PeiSongNum = tomorrowEarly, .ZiQu = true, .TiHuoDt = QDateTime(tomorrow, QTime(9, 0))});
    DepositOrder::Save({.PeiSongNum = done, .ZiQu = true, .TiHuoDt = QDateTime(tomorrow, QTime(8, 0))});
    // Completing this order removes it from the coming days.
    QVERIFY(DeliveryOrders::ChangeState({.PeiSongNum = done, .PeiSongStateID = 2}));

    // Seven days are expected, starting today, 1 May, which has no orders.
    const QList<OrderDesk::Day> days = OrderDesk::ComingDays(7);
    QCOMPARE(days.size(), 7);
    QCOMPARE(days.at(0).date, QDate(2026, 5, 1));
    QVERIFY(days.at(0).orders.isEmpty());
    const OrderDesk::Day &day = days.at(1);
    QCOMPARE(day.orders.size(), 2);
    // Orders within a day are sorted by wanted time, so 9:00 comes before 17:30.
    QCOMPARE(day.orders.at(0).PeiSongNum, tomorrowEarly);
    QCOMPARE(day.orders.at(1).PeiSongNum, tomorrowLate);
    // Goods joins each line as name ×quantity with a full-width comma.
    QCOMPARE(day.orders.at(1).Goods, QStringLiteral("蛋糕 ×2，蜡烛 ×1"));
    QCOMPARE(day.sizes.size(), 2);
    // Sizes are listed in order, 6寸 before 8寸, and their counts sum line quantities: 8寸 is 2 from
    // S1.
    QCOMPARE(day.sizes.at(0).ChiCun, QStringLiteral("6寸"));
    QCOMPARE(day.sizes.at(0).count, 1.0);
    QCOMPARE(day.sizes.at(1).ChiCun, QStringLiteral("8寸"));
    QCOMPARE(day.sizes.at(1).count, 2.0);
    // 3 = 2 cakes from S1 + 1 from S2; the candle is not part of the count.
    QCOMPARE(day.cakes, 3.0);
}

// Open orders past their wanted time, of any earlier day or earlier today, are the
// overdue ones; the days start at the present moment, so no order is shown twice.
void tst_Orders::overdueOrdersComeApart()
{
    TestShop shop;
    // Noon on 3 May splits today's orders: S2 at 9:00 is past due and S3 at 15:00 is still ahead.
    Clock::set(QDateTime(QDate(2026, 5, 3), QTime(12, 0)));
    const QList<std::pair<QString, QDateTime>> wanted{
        {QStringLiteral("S1"), QDateTime(QDate(2026, 4, 20), QTime(10, 0))},
        {QStringLiteral("S2"), QDateTime(QDate(2026, 5, 3), QTime(9, 0))},
        {QStringLiteral("S3"), QDateTime(QDate(2026, 5, 3), QTime(15, 0))},
        {QStringLiteral("S4"), QDateTime(QDate(2026, 5, 2), QTime(10, 0))},   // completed
        {QStringLiteral("S5"), QDateTime(QDate(2026, 5, 1), QTime(8, 0))},
    };
    QStringList numbers;
    for (const auto &[sellNum, at] : wanted) {
        ticketWithLines(sellNum, {{.Name = QStringLiteral("蛋糕")}});
        const QString number = DepositOrder::Create(sellNum, QString());
        QVERIFY(!number.isEmpty());
        QCOMPARE(DepositOrder::Save({.PeiSongNum = number, .ZiQu = true, .TiHuoDt = at}), QString());
        numbers << number;
        // Advancing one second per order also moves the clock past noon by a few seconds, which
        // does not reach S3's 15:00.
        Clock::set(Clock::now().addSecs(1));   // each order its own number
    }
    // Every line gets size 6寸.
    Exec(QStringLiteral("update SellRecord set ChiCun = '6寸'"));
    // S4 is completed, so it must appear in neither the overdue list nor the coming days.
    QVERIFY(DeliveryOrders::ChangeState({.PeiSongNum = numbers.at(3), .PeiSongStateID = 2}));

    const OrderDesk::Day overdue = OrderDesk::OverdueOrders();
    // The overdue group is a Day with a null date, since it covers many days.
    QVERIFY(overdue.date.isNull());
    QStringList listed;
    for (const OrderDesk::DayOrder &order : overdue.orders)
        listed << order.PeiSongNum;
    // Listed by wanted time: 20 April (S1), 1 May (S5), then 3 May 9:00 (S2).
    QCOMPARE(listed, (QStringList{numbers.at(0), numbers.at(4), numbers.at(1)}));
    // One cake each for the three overdue orders.
    QCOMPARE(overdue.cakes, 3.0);
    QCOMPARE(overdue.orders.at(0).Goods, QStringLiteral("蛋糕 ×1"));

    const QList<OrderDesk::Day> days = OrderDesk::ComingDays(7);
    QCOMPARE(days.at(0).date, QDate(2026, 5, 3));
    // Today keeps only S3, because S2 already sits in the overdue group.
    QCOMPARE(days.at(0).orders.size(), 1);
    QCOMPARE(days.at(0).orders.at(0).PeiSongNum, numbers.at(2));
    QCOMPARE(days.at(0).cakes, 1.0);
}

// Builds a main with a QCoreApplication only; the moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(tst_Orders)
#include "tst_orders.moc"
