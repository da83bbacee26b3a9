/*
 * Exercises the SaleReturns functions on sales made through SellAtCounter and checks what they
 * leave in the database tables. Before every test function, and before every data row, init builds
 * a fresh TestShop, fixes the clock, sets the points rate to 1 and adds goods A (price 6, cost 2,
 * stock 100) and B (price 10, cost 3, stock 50); cleanup then destroys the shop and resets the
 * clock. A test sells, may open a line with OpenLineReturn and price it with QuantityTyped or
 * RefundFor, and then calls ReturnLine or ReturnWholeSale. Stock, points, cash book, returns log
 * and DeleteRecord rows are read back through the static SQL helpers, and refused or failed
 * returns must leave those figures unchanged.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Checkout.h"
#include "Clock.h"
#include "CounterTicket.h"
#include "Database.h"
#include "MemberLedgers.h"
#include "RunOnWorker.h"
#include "SaleReturns.h"
#include "TestFixture.h"
#include "tst_salereturns_sale.h"

#include <QTest>

// Returns of sales made through the counter's own path (ticket, checkout).
class tst_SaleReturns : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before, and cleanup after, each test function and each row of its data
    // table, so no test sees another test's sales.
    void init();
    void cleanup();
    // Each _data slot declares columns and rows that the slot of the same name reads with QFETCH;
    // the slot runs once per row.
    void typedQuantity_data();
    void typedQuantity();
    void lineReturn_data();
    void lineReturn();
    void typedFiguresRoundedOnce_data();
    void typedFiguresRoundedOnce();
    void lastLineDeletesSale();
    void deliveryOrderGoesWithItsLastLine();
    void points_data();
    void points();
    void cakeBaseGoesBack();
    void sameLineFromTwoConnections_data();
    void sameLineFromTwoConnections();
    void refusals_data();
    void refusals();
    void failedReturnChangesNothing();
    void wholeSale();
    void wholeSalePoints_data();
    void wholeSalePoints();
    void ledgersAgree();
    void clearLog();

private:
    // Sells the goods (code, count) through the counter and checkout; returns the
    // sale's number. With a card the member earns the sale's points.
    QString sell(const QList<QPair<QString, int>> &codes, const QString &card = QString(),
                 const QString &voucher = QString(), const QString &storedValue = QString());
    // The static helpers read the current database through ScalarValue and convert the first
    // column of the first row; lineOf finds the SellRecord ID for a sale number and goods code.
    static qint64 lineOf(const QString &sellNum, const QString &code);
    static double stock(const QString &code);
    static double points(const QString &card);
    // Sums only the ZhangWu rows whose LeiBie is '支出', which is where the tests expect refunds to
    // be booked.
    static Money cashBookExpenses();
    static Money returnsLogTotal();

    // Owned per test: created in init and released in cleanup, before the clock is reset.
    std::unique_ptr<TestShop> m_shop;
};

// The fixed clock gives every sale a known SellDt, and a points rate of 1 makes a member's points
// equal the sale total, e.g. 5 × A earns 30.
void tst_SaleReturns::init()
{
    m_shop = std::make_unique<TestShop>();
    Clock::set(QDateTime(QDate(2026, 6, 1), QTime(10, 0)));
    App().PointsRate = 1;
    AddGoods({.Name = QStringLiteral("芒果布丁"), .BianHao = QStringLiteral("A"), .DanJia = 6, .ChengBenJia = 2,
              .ShuLiang = 100});
    AddGoods({.Name = QStringLiteral("红豆奶茶"), .BianHao = QStringLiteral("B"), .DanJia = 10, .ChengBenJia = 3,
              .ShuLiang = 50});
}

// Drops the shop first, then restores the real clock so later code does not inherit the fixed
// time.
void tst_SaleReturns::cleanup()
{
    m_shop.reset();
    Clock::reset();
}

// An empty card sells without a member, so no points are earned; voucher and storedValue are
// passed on unchanged and are used only by refusals.
QString tst_SaleReturns::sell(const QList<QPair<QString, int>> &codes, const QString &card, const QString &voucher,
                              const QString &storedValue)
{
    return SellAtCounter(codes, card, voucher, storedValue);
}

// Builds the parameter map that matches DeleteRecord.IDs, which holds the id followed by a comma:
// id 42 gives "42,".
static QVariantMap idsOf(qint64 id)
{
    return {{QStringLiteral("IDs"), QVariant(QString::number(id) + QLatin1Char(','))}};
}

qint64 tst_SaleReturns::lineOf(const QString &sellNum, const QString &code)
{
    return ScalarValue(QStringLiteral("select ID from SellRecord where SellNum = :S and BianHao = :B"),
                       {{QStringLiteral("S"), sellNum}, {QStringLiteral("B"), code}})
        .toLongLong();
}

double tst_SaleReturns::stock(const QString &code)
{
    return ScalarValue(QStringLiteral("select ShuLiang from ShangPin where BianHao = :B"), {{QStringLiteral("B"), code}})
        .toDouble();
}

double tst_SaleReturns::points(const QString &card)
{
    return ScalarValue(QStringLiteral("select JiFen from HuiYuan where CID = :C"), {{QStringLiteral("C"), card}}).toDouble();
}

Money tst_SaleReturns::cashBookExpenses()
{
    // coalesce makes the sum 0 rather than null when no expense row exists, so an untouched cash
    // book compares equal to Money().
    return Money::fromDb(ScalarValue(QStringLiteral("select coalesce(sum(JinE), 0) from ZhangWu where LeiBie = '支出'")));
}

Money tst_SaleReturns::returnsLogTotal()
{
    // Total JinE over every ShangPinTuiHuo row; also 0 when the log is empty.
    return Money::fromDb(ScalarValue(QStringLiteral("select coalesce(sum(JinE), 0) from ShangPinTuiHuo")));
}

// A line of 5 × 6.00 is opened; the refund is quantity × 6, e.g. typing 7 is cut back to the
// line's 5 and gives 30, and 0.5 gives 3.
void tst_SaleReturns::typedQuantity_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("refund");
    QTest::newRow("two of five") << "2" << "2" << "12";
    QTest::newRow("more than the line resets to the line") << "7" << "5" << "30";
    QTest::newRow("the whole line") << "5" << "5" << "30";
    QTest::newRow("half a unit") << "0.5" << "0.5" << "3";
}

void tst_SaleReturns::typedQuantity()
{
    QFETCH(QString, typed);
    QFETCH(QString, quantity);
    QFETCH(QString, refund);
    const QString sellNum = sell({{QStringLiteral("A"), 5}});
    // Opening yields either a line or a refusal text; the text is shown if the line is missing.
    const ReturnOpening opening = SaleReturns::OpenLineReturn(lineOf(sellNum, QStringLiteral("A")));
    QVERIFY2(opening.line, qPrintable(opening.refusal));
    const auto result = SaleReturns::QuantityTyped(*opening.line, typed);
    QVERIFY(result);
    QCOMPARE(result->quantity, quantity);
    QCOMPARE(result->refund, refund);
    // An empty quantity gives no result at all instead of a zero quantity.
    QVERIFY(!SaleReturns::QuantityTyped(*opening.line, QString()));
}

// Worked rows: returning 2 of A leaves 3 on the line, amount 30 − 12 = 18, stock 95 + 2 = 97, sale
// total 40 − 12 = 28 and cost 13 − 2 × 2 = 9. Returning 0.5 leaves 4.5, amount 27, stock 95.5,
// total 37 and cost 12.
void tst_SaleReturns::lineReturn_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("refund");
    QTest::addColumn<int>("linesLeft");
    QTest::addColumn<double>("lineQuantity");   // left on the line (when kept)
    QTest::addColumn<double>("lineAmount");
    QTest::addColumn<double>("stockAfter");
    QTest::addColumn<double>("saleTotal");
    QTest::addColumn<double>("costAfter");
    // A sale of 5 × 6.00 (cost 2) and 1 × 10.00 (cost 3): total 40, cost 13.
    QTest::newRow("two of five") << "2" << "12" << 2 << 3.0 << 18.0 << 97.0 << 28.0 << 9.0;
    QTest::newRow("the whole line") << "5" << "30" << 1 << 0.0 << 0.0 << 100.0 << 10.0 << 3.0;
    // A refund typed as 10 instead of 12 moves the line amount and the sale total by 10, but the
    // cost still falls by 2 × 2, because cost follows the quantity and not the refund.
    QTest::newRow("refund typed over") << "2" << "10" << 2 << 3.0 << 20.0 << 97.0 << 30.0 << 9.0;
    QTest::newRow("a part of a unit") << "0.5" << "3" << 2 << 4.5 << 27.0 << 95.5 << 37.0 << 12.0;
}

void tst_SaleReturns::lineReturn()
{
    QFETCH(QString, quantity);
    QFETCH(QString, refund);
    QFETCH(int, linesLeft);
    QFETCH(double, lineQuantity);
    QFETCH(double, lineAmount);
    QFETCH(double, stockAfter);
    QFETCH(double, saleTotal);
    QFETCH(double, costAfter);
    const QString sellNum = sell({{QStringLiteral("A"), 5}, {QStringLiteral("B"), 1}});
    // The sale has taken 5 of A out of 100 before any return.
    QCOMPARE(stock(QStringLiteral("A")), 95.0);
    const qint64 line = lineOf(sellNum, QStringLiteral("A"));
    // Moves the clock so the log's CreateDt can be told apart from the sale's SellDt.
    Clock::set(QDateTime(QDate(2026, 6, 2), QTime(9, 30)));

    const ReturnResult result = SaleReturns::ReturnLine({line, quantity, refund, QStringLiteral("坏了")});
    QVERIFY2(result, qPrintable(result.refusal));
    QVERIFY(!result.saleDeleted);

    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("SellNum = :S"), {{QStringLiteral("S"), sellNum}}),
             linesLeft);
    // A partly returned line stays with reduced figures and Flag −1; a fully returned line is
    // removed and its id is written to DeleteRecord as "id,".
    if (linesLeft == 2) {
        const QVariantMap kept = FirstRow(QStringLiteral("select * from SellRecord where ID = :ID"), {{QStringLiteral("ID"), line}});
        QCOMPARE(kept.value(QStringLiteral("ShuLiang")).toDouble(), lineQuantity);
        QCOMPARE(kept.value(QStringLiteral("JinE")).toDouble(), lineAmount);
        QCOMPARE(kept.value(QStringLiteral("Flag")).toInt(), -1);
    } else {
        QCOMPARE(ScalarValue(QStringLiteral("select IDs from DeleteRecord where TabName = 'SellRecord'")).toString(),
                 QString::number(line) + QLatin1Char(','));
    }
    QCOMPARE(stock(QStringLiteral("A")), stockAfter);
    // The other line's goods are untouched: B stays at 50 − 1.
    QCOMPARE(stock(QStringLiteral("B")), 49.0);

    const double refunded = refund.toDouble();
    const QVariantMap sale = FirstRow(QStringLiteral("select * from Sell where SellNum = :S"), {{QStringLiteral("S"), sellNum}});
    QCOMPARE(sale.value(QStringLiteral("ZongJinE")).toDouble(), saleTotal);
    // ShiShouJinE and QiTaJinE fall with ZongJinE, while ZhaoLing holds the refunded amount.
    QCOMPARE(sale.value(QStringLiteral("ShiShouJinE")).toDouble(), saleTotal);
    QCOMPARE(sale.value(QStringLiteral("QiTaJinE")).toDouble(), saleTotal);
    QCOMPARE(sale.value(QStringLiteral("ZhaoLing")).toDouble(), refunded);
    QCOMPARE(sale.value(QStringLiteral("ChengBenJinE")).toDouble(), costAfter);
    QCOMPARE(sale.value(QStringLiteral("Flag")).toInt(), -1);

    // The fresh shop holds only this return, so the first ShangPinTuiHuo row is the one written
    // here.
    const QVariantMap logged = FirstRow(QStringLiteral("select * from ShangPinTuiHuo"));
    QCOMPARE(logged.value(QStringLiteral("Name")).toString(), QStringLiteral("芒果布丁"));
    QCOMPARE(logged.value(QStringLiteral("BianHao")).toString(), QStringLiteral("A"));
    QCOMPARE(logged.value(QStringLiteral("ShuLiang")).toDouble(), quantity.toDouble());
    QCOMPARE(logged.value(QStringLiteral("JinE")).toDouble(), refunded);
    // YuanShuLiang and YuanJinE keep the line as it stood before the return: 5 units for 30.
    QCOMPARE(logged.value(QStringLiteral("YuanShuLiang")).toDouble(), 5.0);
    QCOMPARE(logged.value(QStringLiteral("YuanJinE")).toDouble(), 30.0);
    QCOMPARE(logged.value(QStringLiteral("SellDt")).toString(), QStringLiteral("2026-06-01 10:00:00"));
    QCOMPARE(logged.value(QStringLiteral("CreateDt")).toString(), QStringLiteral("2026-06-02 09:30:00"));
    QCOMPARE(logged.value(QStringLiteral("BeiZhu")).toString(), QStringLiteral("坏了"));
    QCOMPARE(logged.value(QStringLiteral("UserName")).toString(), App().CurrentUser.UserName);
    QCOMPARE(logged.value(QStringLiteral("HostID")).toString(), HostID());

    // The refund is booked as one expense row named '退货', with the goods name in BeiZhu.
    const QVariantMap expense = FirstRow(QStringLiteral("select * from ZhangWu where LeiBie = '支出'"));
    QCOMPARE(expense.value(QStringLiteral("Name")).toString(), QStringLiteral("退货"));
    QCOMPARE(expense.value(QStringLiteral("JinE")).toDouble(), refunded);
    QCOMPARE(expense.value(QStringLiteral("BeiZhu")).toString(), QStringLiteral("芒果布丁"));
    // The newest RiZhi row quotes the quantity exactly as it was typed, so "0.5" appears as "0.5".
    QCOMPARE(ScalarValue(QStringLiteral("select MiaoShu from RiZhi order by ID desc limit 1")).toString(),
             QStringLiteral("退货，物品名称：芒果布丁 条码编号：A 退货数量：") + quantity + QStringLiteral(" 操作人：")
                 + App().CurrentUser.UserName);
}

// Figures typed with more decimals than NumberFormat ("0.##") shows are rounded once:
// the line, the sale, the stock, the returns log, the cash book and the points all
// move by the same amount.
void tst_SaleReturns::typedFiguresRoundedOnce_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("refund");
    QTest::addColumn<double>("returned");   // quantity as shown
    QTest::addColumn<double>("refunded");   // refund as shown
    // A sale of 5 × 6.00 (A) and 1 × 10.00 (B) to a member at rate 1.
    QTest::newRow("part of a line") << "A" << "1" << "2.345" << 1.0 << 2.35;
    // The fraction is rounded to two places: 2.345 becomes 2.35 and 2.344 becomes 2.34, and 0.505
    // units become 0.51.
    QTest::newRow("refund rounded down") << "A" << "1" << "2.344" << 1.0 << 2.34;
    QTest::newRow("quantity with more decimals") << "A" << "0.505" << "3.03" << 0.51 << 3.03;
    // 9.995 rounds to 10.00, the whole B line, so the B line is removed rather than left with
    // nothing.
    QTest::newRow("whole line") << "B" << "1" << "9.995" << 1.0 << 10.0;
}

void tst_SaleReturns::typedFiguresRoundedOnce()
{
    QFETCH(QString, code);
    QFETCH(QString, quantity);
    QFETCH(QString, refund);
    QFETCH(double, returned);
    QFETCH(double, refunded);
    AddMember({.CID = QStringLiteral("8001"), .JiFen = 0});
    // The member sale earns 40 points at rate 1, so its points later show the rounded refund
    // directly: 40 − shown.
    const QString sellNum = sell({{QStringLiteral("A"), 5}, {QStringLiteral("B"), 1}}, QStringLiteral("8001"));
    const qint64 line = lineOf(sellNum, code);
    const QVariantMap before = FirstRow(QStringLiteral("select * from SellRecord where ID = :ID"), {{QStringLiteral("ID"), line}});
    const double stockBefore = stock(code);

    const ReturnResult result = SaleReturns::ReturnLine({line, quantity, refund, {}});
    QVERIFY2(result, qPrintable(result.refusal));

    // The shown refund is rebuilt from the expected rounded number, e.g. 2.35, and every ledger
    // below must move by exactly that Money.
    const Money shown = *Money::parse(QString::number(refunded));
    const double lineQuantity = before.value(QStringLiteral("ShuLiang")).toDouble();
    const QVariantMap after = FirstRow(QStringLiteral("select * from SellRecord where ID = :ID"), {{QStringLiteral("ID"), line}});
    // Only the B row returns the whole line, so only there the SellRecord row is gone; the other
    // rows keep line − returned units and amount − shown.
    if (returned == lineQuantity) {
        QVERIFY(after.isEmpty());
    } else {
        QCOMPARE(after.value(QStringLiteral("ShuLiang")).toDouble(), lineQuantity - returned);
        QCOMPARE(Money::fromDb(after.value(QStringLiteral("JinE"))),
                 Money::fromDb(before.value(QStringLiteral("JinE"))) - shown);
    }
    QCOMPARE(stock(code), stockBefore + returned);
    const QVariantMap sale = FirstRow(QStringLiteral("select * from Sell where SellNum = :S"), {{QStringLiteral("S"), sellNum}});
    QCOMPARE(Money::fromDb(sale.value(QStringLiteral("ZongJinE"))), Money::fromYuan(40) - shown);
    QCOMPARE(Money::fromDb(sale.value(QStringLiteral("ShiShouJinE"))), Money::fromYuan(40) - shown);
    QCOMPARE(Money::fromDb(sale.value(QStringLiteral("QiTaJinE"))), Money::fromYuan(40) - shown);
    QCOMPARE(Money::fromDb(sale.value(QStringLiteral("ZhaoLing"))), shown);
    const QVariantMap logged = FirstRow(QStringLiteral("select * from ShangPinTuiHuo"));
    QCOMPARE(Money::fromDb(logged.value(QStringLiteral("JinE"))), shown);
    QCOMPARE(logged.value(QStringLiteral("ShuLiang")).toDouble(), returned);
    QCOMPARE(cashBookExpenses(), shown);
    QCOMPARE(Money::fromDb(points(QStringLiteral("8001"))), Money::fromYuan(40) - shown);
}

// Returning B keeps the sale, because A's line is still on it; returning A then removes the last
// line, and the Sell row goes with it.
void tst_SaleReturns::lastLineDeletesSale()
{
    const QString sellNum = sell({{QStringLiteral("A"), 2}, {QStringLiteral("B"), 1}});
    // The sale ID is read while the Sell row still exists, so the DeleteRecord entry can be
    // matched after it is removed.
    const qint64 saleId = ScalarValue(QStringLiteral("select ID from Sell")).toLongLong();
    QVERIFY(SaleReturns::ReturnLine({lineOf(sellNum, QStringLiteral("B")), QStringLiteral("1"), QStringLiteral("10"), {}}));
    QCOMPARE(RowCount(QStringLiteral("Sell")), 1);
    const ReturnResult last =
        SaleReturns::ReturnLine({lineOf(sellNum, QStringLiteral("A")), QStringLiteral("2"), QStringLiteral("12"), {}});
    QVERIFY(last);
    QVERIFY(last.saleDeleted);
    QCOMPARE(RowCount(QStringLiteral("Sell")), 0);
    QCOMPARE(RowCount(QStringLiteral("SellRecord")), 0);
    QCOMPARE(RowCount(QStringLiteral("DeleteRecord"), QStringLiteral("TabName = 'Sell' and IDs = :IDs"),
                      idsOf(saleId)),
             1);
    // Each of the two returns leaves one log row, and stock is back at 100 and 50.
    QCOMPARE(RowCount(QStringLiteral("ShangPinTuiHuo")), 2);
    QCOMPARE(stock(QStringLiteral("A")), 100.0);
    QCOMPARE(stock(QStringLiteral("B")), 50.0);
    // The line is gone: returning it again gives nothing back.
    const ReturnResult again =
        SaleReturns::ReturnLine({lineOf(sellNum, QStringLiteral("A")), QStringLiteral("2"), QStringLiteral("12"), {}});
    // A third return of the removed line is refused with ReturnFailedText and puts no stock back.
    QCOMPARE(again.refusal, QString::fromUtf8(ReturnFailedText));
    QCOMPARE(stock(QStringLiteral("A")), 100.0);
}

// A delivery order stays while a line of it is left, and goes with its last line.
void tst_SaleReturns::deliveryOrderGoesWithItsLastLine()
{
    // The delivery order is built by hand: a PeiSong row 'P1' is linked to the sale and to all its
    // lines.
    const QString sellNum = sell({{QStringLiteral("A"), 2}, {QStringLiteral("B"), 1}});
    Exec(QStringLiteral("insert into PeiSong(PeiSongNum, SellNum, YuKuan) values('P1', :S, 0)"), {{QStringLiteral("S"), sellNum}});
    Exec(QStringLiteral("update Sell set PeiSongNum = 'P1'"));
    Exec(QStringLiteral("update SellRecord set PeiSongNum = 'P1'"));
    const qint64 orderId = ScalarValue(QStringLiteral("select ID from PeiSong")).toLongLong();

    QVERIFY(SaleReturns::ReturnLine({lineOf(sellNum, QStringLiteral("A")), QStringLiteral("2"), QStringLiteral("12"), {}}));
    // With B's line still on the sale, the order and the sale's PeiSongNum both stay.
    QCOMPARE(RowCount(QStringLiteral("PeiSong")), 1);
    QCOMPARE(ScalarValue(QStringLiteral("select PeiSongNum from Sell")).toString(), QStringLiteral("P1"));

    // Part of the last line keeps the order; the rest of it takes the order along.
    QVERIFY(SaleReturns::ReturnLine({lineOf(sellNum, QStringLiteral("B")), QStringLiteral("0.5"), QStringLiteral("5"), {}}));
    // Half of B is returned and half is left, so the order is still there.
    QCOMPARE(RowCount(QStringLiteral("PeiSong")), 1);
    const ReturnResult last =
        SaleReturns::ReturnLine({lineOf(sellNum, QStringLiteral("B")), QStringLiteral("0.5"), QStringLiteral("5"), {}});
    QVERIFY(last);
    QVERIFY(last.saleDeleted);
    QCOMPARE(RowCount(QStringLiteral("PeiSong")), 0);
    // Removing the last half deletes the sale and the order, and logs the order's id in
    // DeleteRecord.
    QCOMPARE(RowCount(QStringLiteral("DeleteRecord"), QStringLiteral("TabName = 'PeiSong' and IDs = :IDs"), idsOf(orderId)), 1);
    QCOMPARE(RowCount(QStringLiteral("Sell")), 0);
}

// Each member starts with 100 points. At rate 1 the sale earns 30 and returning 2 × 6 takes back
// 12, leaving 118; at rate 0.5 it is 100 + 15 − 6 = 109; after spending 125 the balance is 5 and
// the return takes it to −7; with no card the balance stays 100.
void tst_SaleReturns::points_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("spent");         // points exchanged after the sale
    QTest::addColumn<double>("pointsAfter");   // after returning 2 of 5 × 6.00
    QTest::newRow("rate 1") << "8001" << 1.0 << 0.0 << 100.0 + 30 - 12;
    QTest::newRow("rate 0.5") << "8001" << 0.5 << 0.0 << 100.0 + 15 - 6;
    QTest::newRow("points already spent go below zero") << "8001" << 1.0 << 125.0 << 100.0 + 30 - 125 - 12;
    QTest::newRow("no member") << "" << 1.0 << 0.0 << 100.0;
}

void tst_SaleReturns::points()
{
    QFETCH(QString, card);
    QFETCH(double, rate);
    QFETCH(double, spent);
    QFETCH(double, pointsAfter);
    App().PointsRate = rate;
    AddMember({.CID = QStringLiteral("8001"), .JiFen = 100});
    const QString sellNum = sell({{QStringLiteral("A"), 5}}, card);
    if (spent > 0)
        QVERIFY(DeductPoints(Db::connection(), QStringLiteral("8001"), Points::fromYuan(qint64(spent))));
    QVERIFY(SaleReturns::ReturnLine({lineOf(sellNum, QStringLiteral("A")), QStringLiteral("2"), QStringLiteral("12"), {}}));
    QCOMPARE(points(QStringLiteral("8001")), pointsAfter);
}

// Goods C has DanGaoPei rows by ChiCun and KouWei; a return must put stock back into only the row
// that matches the line's size and flavour.
void tst_SaleReturns::cakeBaseGoesBack()
{
    AddGoods({.Name = QStringLiteral("芒果蛋糕"), .BianHao = QStringLiteral("C"), .DanJia = 88, .ShuLiang = 7,
              .YuDing = QStringLiteral("是")});
    // Three rows start with KuCun 3: two of one size and two of one flavour, so a wrong match on
    // only one key would show up.
    for (const auto &[size, flavour] : {std::pair{"8寸", "芒果"}, {"8寸", "草莓"}, {"6寸", "芒果"}})
        Exec(QStringLiteral("insert into DanGaoPei(ChiCun, KouWei, KuCun) values(:C, :K, 3)"),
             {{QStringLiteral("C"), QString::fromUtf8(size)}, {QStringLiteral("K"), QString::fromUtf8(flavour)}});
    // The sale is built by hand, not through sell(), so the line's ChiCun and KouWei can be set
    // before CommitSale runs.
    CounterTicket ticket;
    ticket.AddGoods(*FindGoodsByCode(QStringLiteral("C")));
    Exec(QStringLiteral("update SellRecord set ChiCun = '8寸', KouWei = '芒果'"));
    PaymentValues v;
    v.SellNum = ticket.CurrentSellNum;
    // The payment figures are all 88, the price of one C.
    v.ZongJinE = v.ShiShouJinE = v.CashDue = v.KeHuFuKuan = QStringLiteral("88");
    QVERIFY(CommitSale(v));
    ticket.Forget();
    const auto base = [](const char *size, const char *flavour) {
        return ScalarValue(QStringLiteral("select KuCun from DanGaoPei where ChiCun = :C and KouWei = :K"),
                           {{QStringLiteral("C"), QString::fromUtf8(size)}, {QStringLiteral("K"), QString::fromUtf8(flavour)}})
            .toInt();
    };
    // The sale used up one base of its size and flavour; the return puts it back.
    QCOMPARE(base("8寸", "芒果"), 2);

    QVERIFY(SaleReturns::ReturnLine({lineOf(v.SellNum, QStringLiteral("C")), QStringLiteral("1"), QStringLiteral("88"), {}}));
    // Only the matching base goes back from 2 to 3; the other two stay at 3 and C's stock returns
    // to 7.
    QCOMPARE(base("8寸", "芒果"), 3);
    QCOMPARE(base("8寸", "草莓"), 3);
    QCOMPARE(base("6寸", "芒果"), 3);
    QCOMPARE(stock(QStringLiteral("C")), 7.0);
}

// Each row returns part of A's line of 5 from two connections. 3 then 3 is refused, because only 2
// remain, so stock is 95 + 3 = 98; the whole line twice, or the whole line and then 2, is refused;
// 2 and then 3 goes through and stock is back at 100.
void tst_SaleReturns::sameLineFromTwoConnections_data()
{
    QTest::addColumn<QString>("first");    // returned by the other window (its own connection)
    QTest::addColumn<QString>("second");   // then by this one, from the same opened line
    QTest::addColumn<bool>("secondGoesThrough");
    QTest::addColumn<double>("stockAfter");
    QTest::newRow("3 and 3 of 5") << "3" << "3" << false << 98.0;
    QTest::newRow("the whole line twice") << "5" << "5" << false << 100.0;
    QTest::newRow("the whole line, then a part") << "5" << "2" << false << 100.0;
    QTest::newRow("2 and then the rest") << "2" << "3" << true << 100.0;
}

void tst_SaleReturns::sameLineFromTwoConnections()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, secondGoesThrough);
    QFETCH(double, stockAfter);
    const QString sellNum = sell({{QStringLiteral("A"), 5}, {QStringLiteral("B"), 1}});
    const qint64 line = lineOf(sellNum, QStringLiteral("A"));
    // Both windows opened the line while it held 5.
    const ReturnOpening here = SaleReturns::OpenLineReturn(line);
    QVERIFY(here.line);
    // This refund is priced from the line as opened with 5 units, before the other connection
    // changes it; e.g. 3 gives 18.
    const QString secondRefund = SaleReturns::RefundFor(*here.line, second.toDouble())->text();

    ReturnResult other;
    // The worker's opening and return stand in for the other window, on its own connection; a
    // failed opening is thrown as a DbError so the worker reports it.
    RunOnWorker([&] {
        const ReturnOpening there = SaleReturns::OpenLineReturn(line);
        if (!there.line)
            throw DbError(there.refusal);
        other = SaleReturns::ReturnLine({line, first, SaleReturns::RefundFor(*there.line, first.toDouble())->text(), {}});
    });
    QVERIFY2(other, qPrintable(other.refusal));

    // The second return comes from the line as opened earlier, so it is judged against the current
    // line and refused when the line no longer holds the quantity.
    const ReturnResult mine = SaleReturns::ReturnLine({line, second, secondRefund, {}});
    QCOMPARE(bool(mine), secondGoesThrough);
    if (!secondGoesThrough)
        QCOMPARE(mine.refusal, QString::fromUtf8(ReturnFailedText));
    // A refused second return leaves no log row and no '退货' expense, so each count is the number
    // of returns that went through.
    const int returns = secondGoesThrough ? 2 : 1;
    QCOMPARE(stock(QStringLiteral("A")), stockAfter);
    QCOMPARE(RowCount(QStringLiteral("ShangPinTuiHuo")), returns);
    QCOMPARE(RowCount(QStringLiteral("ZhangWu"), QStringLiteral("Name = '退货'")), returns);
    const double returned = ScalarValue(QStringLiteral("select sum(ShuLiang) from ShangPinTuiHuo")).toDouble();
    const double left = ScalarValue(QStringLiteral("select coalesce(sum(ShuLiang), 0) from SellRecord where ID = :ID"),
                                    {{QStringLiteral("ID"), line}})
                            .toDouble();
    // Whatever happened, what was logged as returned plus what is left on the line still equals
    // the 5 sold.
    QCOMPARE(returned + left, 5.0);
    // The sale total plus all logged refunds still equals the 40 sold.
    QCOMPARE(Money::fromDb(ScalarValue(QStringLiteral("select ZongJinE from Sell"))) + returnsLogTotal(),
             Money::fromYuan(40));
}

// A sale paid with a voucher or stored value is refused with StoredValueRefundText. An empty, 0 or
// 0.00 quantity gets NoReturnQuantityText, and an empty refund gets NoRefundText. 6 of 5, a refund
// of 31 over the line's 30, and "1e3" get ReturnFailedText.
void tst_SaleReturns::refusals_data()
{
    QTest::addColumn<QString>("voucher");
    QTest::addColumn<QString>("storedValue");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("refund");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("paid with a voucher") << "5" << "" << "1" << "6" << StoredValueRefundText;
    QTest::newRow("paid with stored value") << "" << "10" << "1" << "6" << StoredValueRefundText;
    QTest::newRow("no quantity") << "" << "" << "" << "6" << NoReturnQuantityText;
    QTest::newRow("zero quantity") << "" << "" << "0" << "6" << NoReturnQuantityText;
    QTest::newRow("zero written otherwise") << "" << "" << "0.00" << "6" << NoReturnQuantityText;
    QTest::newRow("no refund") << "" << "" << "1" << "" << NoRefundText;
    QTest::newRow("more than the line holds") << "" << "" << "6" << "36" << ReturnFailedText;
    QTest::newRow("a refund above the line") << "" << "" << "1" << "31" << ReturnFailedText;
    QTest::newRow("junk quantity") << "" << "" << "1e3" << "6" << ReturnFailedText;
}

void tst_SaleReturns::refusals()
{
    QFETCH(QString, voucher);
    QFETCH(QString, storedValue);
    QFETCH(QString, quantity);
    QFETCH(QString, refund);
    QFETCH(QString, refusal);
    AddMember({.CID = QStringLiteral("8001"), .ChuZhi = 100});
    // The member card is passed only for the stored-value row; that member holds ChuZhi 100.
    const QString sellNum = sell({{QStringLiteral("A"), 5}}, storedValue.isEmpty() ? QString() : QStringLiteral("8001"),
                                 voucher, storedValue);
    const qint64 line = lineOf(sellNum, QStringLiteral("A"));
    // For voucher and stored-value sales, opening the line and returning the whole sale are
    // refused with the same text.
    if (!voucher.isEmpty() || !storedValue.isEmpty()) {
        QCOMPARE(SaleReturns::OpenLineReturn(line).refusal, refusal);
        QCOMPARE(SaleReturns::ReturnWholeSale(sellNum).refusal, refusal);
    }
    QCOMPARE(SaleReturns::ReturnLine({line, quantity, refund, {}}).refusal, refusal);
    // Every refusal leaves stock at 95, the line at 5, no log rows and no expense.
    QCOMPARE(stock(QStringLiteral("A")), 95.0);
    QCOMPARE(RowCount(QStringLiteral("ShangPinTuiHuo")), 0);
    QCOMPARE(RowCount(QStringLiteral("SellRecord")), 1);
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from SellRecord")).toDouble(), 5.0);
    QCOMPARE(cashBookExpenses(), Money());
}

void tst_SaleReturns::failedReturnChangesNothing()
{
    AddMember({.CID = QStringLiteral("8001"), .JiFen = 0});
    const QString sellNum = sell({{QStringLiteral("A"), 5}}, QStringLiteral("8001"));
    // The cash book cannot be written: nothing of the return may stay.
    Exec(QStringLiteral("drop table ZhangWu"));
    const ReturnResult result =
        SaleReturns::ReturnLine({lineOf(sellNum, QStringLiteral("A")), QStringLiteral("2"), QStringLiteral("12"), {}});
    // The return fails on the missing cash book, and stock, line, sale total, log and the 30
    // points earned all stay as they were.
    QCOMPARE(result.refusal, QString::fromUtf8(ReturnFailedText));
    QCOMPARE(stock(QStringLiteral("A")), 95.0);
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from SellRecord")).toDouble(), 5.0);
    QCOMPARE(ScalarValue(QStringLiteral("select ZongJinE from Sell")).toDouble(), 30.0);
    QCOMPARE(RowCount(QStringLiteral("ShangPinTuiHuo")), 0);
    QCOMPARE(points(QStringLiteral("8001")), 30.0);
    // A whole-sale return also fails and the Sell row stays.
    QVERIFY(!SaleReturns::ReturnWholeSale(sellNum));
    QCOMPARE(RowCount(QStringLiteral("Sell")), 1);
    QCOMPARE(stock(QStringLiteral("A")), 95.0);
}

// A rounded-down sale of 3 × 6.00 and 1 × 10.00 that took in 27: the refund is
// what it took in, shared over the lines in the returns log.
void tst_SaleReturns::wholeSale()
{
    AddMember({.CID = QStringLiteral("8001"), .JiFen = 0});
    // The sale totals 3 × 6 + 10 = 28; the next update records only 27 taken in.
    const QString sellNum = sell({{QStringLiteral("A"), 3}, {QStringLiteral("B"), 1}}, QStringLiteral("8001"));
    Exec(QStringLiteral("update Sell set ShiShouJinE = 27, QiTaJinE = 27"));
    Exec(QStringLiteral("insert into PeiSong(PeiSongNum, SellNum, YuKuan) values('P1', :S, 0)"),
         {{QStringLiteral("S"), sellNum}});
    Exec(QStringLiteral("update Sell set PeiSongNum = 'P1'"));
    const qint64 orderId = ScalarValue(QStringLiteral("select ID from PeiSong")).toLongLong();
    // Points were earned on the 28 before rounding down, not on the 27 taken in.
    QCOMPARE(points(QStringLiteral("8001")), 28.0);

    const ReturnResult result = SaleReturns::ReturnWholeSale(sellNum);
    QVERIFY2(result, qPrintable(result.refusal));
    QVERIFY(result.saleDeleted);
    QCOMPARE(RowCount(QStringLiteral("Sell")), 0);
    QCOMPARE(RowCount(QStringLiteral("SellRecord")), 0);
    QCOMPARE(RowCount(QStringLiteral("PeiSong")), 0);
    QCOMPARE(RowCount(QStringLiteral("DeleteRecord"), QStringLiteral("TabName = 'PeiSong' and IDs = :IDs"),
                      idsOf(orderId)),
             1);
    // One DeleteRecord row covers the SellRecord lines removed by the whole return.
    QCOMPARE(RowCount(QStringLiteral("DeleteRecord"), QStringLiteral("TabName = 'SellRecord'")), 1);
    QCOMPARE(stock(QStringLiteral("A")), 100.0);
    QCOMPARE(stock(QStringLiteral("B")), 50.0);
    const QVariantMap expense = FirstRow(QStringLiteral("select * from ZhangWu where LeiBie = '支出'"));
    QCOMPARE(expense.value(QStringLiteral("Name")).toString(), QStringLiteral("整单退货"));
    // The single expense, named '整单退货', is the 27 taken in, and the two log rows share it and sum
    // to 27.
    QCOMPARE(expense.value(QStringLiteral("JinE")).toDouble(), 27.0);
    QCOMPARE(RowCount(QStringLiteral("ZhangWu"), QStringLiteral("LeiBie = '支出'")), 1);
    QCOMPARE(RowCount(QStringLiteral("ShangPinTuiHuo")), 2);
    QCOMPARE(returnsLogTotal(), Money::fromYuan(27));
    // All 28 points go back, leaving the member at 0.
    QCOMPARE(points(QStringLiteral("8001")), 0.0);
    QCOMPARE(ScalarValue(QStringLiteral("select MiaoShu from RiZhi order by ID desc limit 1")).toString(),
             QStringLiteral("删除销售记录, 操作人：") + App().CurrentUser.UserName + QStringLiteral(" 销售单号：") + sellNum);
    // Gone: a second whole return finds nothing.
    QVERIFY(!SaleReturns::ReturnWholeSale(sellNum));
    // Still exactly one expense row, so the refused second return booked nothing.
    QCOMPARE(RowCount(QStringLiteral("ZhangWu"), QStringLiteral("LeiBie = '支出'")), 1);
}

// A whole return takes back the points the sale still holds: checkout awarded them on
// the total before rounding down, and line returns have already taken back theirs.
void tst_SaleReturns::wholeSalePoints_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("charged");      // what the sale took in of its 28
    QTest::addColumn<QString>("lineRefund");   // a return of one A first (empty: none)
    // The sale totals 28; charged overwrites what it took in, and lineRefund, when set, returns
    // one A first.
    QTest::newRow("rounded down") << 1.0 << "27" << "";
    QTest::newRow("rounded down, rate 0.5") << 0.5 << "27" << "";
    QTest::newRow("paid in full") << 1.0 << "28" << "";
    QTest::newRow("rounded down after a line return") << 1.0 << "27" << "6";
    QTest::newRow("after a smaller line refund") << 0.5 << "27.5" << "4.5";
}

void tst_SaleReturns::wholeSalePoints()
{
    QFETCH(double, rate);
    QFETCH(QString, charged);
    QFETCH(QString, lineRefund);
    App().PointsRate = rate;
    AddMember({.CID = QStringLiteral("8001"), .JiFen = 100});
    const QString sellNum = sell({{QStringLiteral("A"), 3}, {QStringLiteral("B"), 1}}, QStringLiteral("8001"));
    // The charged figure is set after checkout, so the points earned are still based on 28.
    Exec(QStringLiteral("update Sell set ShiShouJinE = :C, QiTaJinE = :C"), {{QStringLiteral("C"), charged.toDouble()}});
    // Checkout awarded 28 × rate, e.g. 100 + 14 at rate 0.5, whatever was charged.
    QCOMPARE(points(QStringLiteral("8001")), 100 + 28 * rate);
    if (!lineRefund.isEmpty())
        QVERIFY(SaleReturns::ReturnLine({lineOf(sellNum, QStringLiteral("A")), QStringLiteral("1"), lineRefund, {}}));

    const ReturnResult result = SaleReturns::ReturnWholeSale(sellNum);
    QVERIFY2(result, qPrintable(result.refusal));
    // Whatever the rate, rounding or earlier line return, the member ends at the starting 100.
    QCOMPARE(points(QStringLiteral("8001")), 100.0);
}

// After several returns the stock, the member's points, the cash book and the
// returns log tell the same story.
void tst_SaleReturns::ledgersAgree()
{
    AddMember({.CID = QStringLiteral("8001"), .JiFen = 0});
    // The first sale totals 5 × 6 + 2 × 10 = 50 and the second 4 × 6 = 24, so together they earn
    // 74 points.
    const QString first = sell({{QStringLiteral("A"), 5}, {QStringLiteral("B"), 2}}, QStringLiteral("8001"));
    const QString second = sell({{QStringLiteral("A"), 4}}, QStringLiteral("8001"));
    QCOMPARE(points(QStringLiteral("8001")), 74.0);
    QVERIFY(SaleReturns::ReturnLine({lineOf(first, QStringLiteral("A")), QStringLiteral("2"), QStringLiteral("12"), {}}));
    QVERIFY(SaleReturns::ReturnLine({lineOf(first, QStringLiteral("B")), QStringLiteral("2"), QStringLiteral("20"), {}}));
    QVERIFY(SaleReturns::ReturnWholeSale(second));
    // The returns refund 12 + 20 + 24 + 6 = 62 and bring back 2 + 4 + 1 = 7 units of A.
    QVERIFY(SaleReturns::ReturnLine({lineOf(first, QStringLiteral("A")), QStringLiteral("1"), QStringLiteral("6"), {}}));

    const Money refunded = Money::fromYuan(12 + 20 + 24 + 6);
    QCOMPARE(returnsLogTotal(), refunded);
    QCOMPARE(cashBookExpenses(), refunded);
    QCOMPARE(ScalarValue(QStringLiteral("select sum(ShuLiang) from ShangPinTuiHuo where BianHao = 'A'")).toDouble(), 7.0);
    // 9 units of A were sold and 7 came back: 100 − 9 + 7 = 98.
    QCOMPARE(stock(QStringLiteral("A")), 100.0 - 9 + 7);
    QCOMPARE(stock(QStringLiteral("B")), 50.0);
    // Points fall by the refunds at rate 1: 74 − 62 = 12.
    QCOMPARE(points(QStringLiteral("8001")), 74.0 - refunded.toDouble());
    // What is left of the sales is what was sold less what came back.
    QCOMPARE(Money::fromDb(ScalarValue(QStringLiteral("select sum(ZongJinE) from Sell"))), Money::fromYuan(74) - refunded);
    // Only 2 units of A are left, on the first sale's line.
    QCOMPARE(ScalarValue(QStringLiteral("select sum(ShuLiang) from SellRecord")).toDouble(), 2.0);
}

void tst_SaleReturns::clearLog()
{
    const QString sellNum = sell({{QStringLiteral("A"), 5}});
    // The first return is made at the init clock time and the second after the clock moves a month
    // on, so the log holds one row on each side of the range.
    QVERIFY(SaleReturns::ReturnLine({lineOf(sellNum, QStringLiteral("A")), QStringLiteral("1"), QStringLiteral("6"), {}}));
    Clock::set(QDateTime(QDate(2026, 7, 3), QTime(10, 0)));
    QVERIFY(SaleReturns::ReturnLine({lineOf(sellNum, QStringLiteral("A")), QStringLiteral("1"), QStringLiteral("6"), {}}));
    // The Between range ends before the second return, so the query shows only the first log row.
    const SqlStatement june = SaleReturns::LogQuery(TimeRange::Between, QDateTime(QDate(2026, 6, 1), QTime(0, 0)),
                                                     QDateTime(QDate(2026, 6, 30), QTime(23, 0)));
    QList<qint64> ids;
    SqlQuery shown = Exec(june.sql, june.params);
    while (shown.next()) {
        ids << shown.value(QStringLiteral("ID")).toLongLong();
        // The log names the shop where the workstation is shown; the row keeps its HostID.
        QCOMPARE(shown.value(QStringLiteral("HostName")).toString(), QStringLiteral("沐岚川蛋糕房"));
        QCOMPARE(shown.value(QStringLiteral("HostID")).toString(), HostID());
    }
    QCOMPARE(ids.size(), 1);
    // ClearLog removes only the listed IDs: the later row stays, and the removed id is written to
    // DeleteRecord as "id,".
    QVERIFY(SaleReturns::ClearLog(ids));
    QCOMPARE(RowCount(QStringLiteral("ShangPinTuiHuo")), 1);
    QCOMPARE(ScalarValue(QStringLiteral("select IDs from DeleteRecord where TabName = 'ShangPinTuiHuo'")).toString(),
             QString::number(ids.constFirst()) + QLatin1Char(','));
    // Clearing the log writes its own RiZhi entry naming the current user.
    QCOMPARE(ScalarValue(QStringLiteral("select MiaoShu from RiZhi order by ID desc limit 1")).toString(),
             QStringLiteral("清空退货记录，操作人：") + App().CurrentUser.UserName);
}

// Runs the test object under a QCoreApplication without a GUI.
QTEST_GUILESS_MAIN(tst_SaleReturns)
#include "tst_salereturns.moc"
