/*
 * Tests the sales statistics: totals and commission per goods, staff member, cashier and delivery
 * person, the check on the rate text, which tickets and times are counted, the monthly trend, the
 * query plan, and pie slices with their labels. The helpers put tickets and deliveries straight
 * into the tables with builders and SQL. compute() runs CheckRate, Query and Rows in that order,
 * and described() turns the rows into name=value/commission text so that whole results can be
 * compared. Each test function builds its own TestShop.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Checkout.h"
#include "Clock.h"
#include "CounterTicket.h"
#include "Database.h"
#include "GoodsSearch.h"
#include "SalesStatistics.h"
#include "TestFixture.h"
#include "Utils.h"

#include <QTest>

using Kind = SalesStatistics::Kind;
// Needed so Kind and TimeRange can serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(SalesStatistics::Kind)
Q_DECLARE_METATYPE(TimeRange)

namespace {

const QDateTime MonthStart(QDate(2026, 3, 1), QTime(0, 0));
// Ends at 23:00 rather than midnight, so a ticket one hour later is the first instant of the next
// month and tests whether the end is inclusive.
const QDateTime MonthEnd(QDate(2026, 3, 31), QTime(23, 0));

QDateTime march(int day, int hour = 12)
{
    // Noon by default keeps a ticket well inside its day.
    return QDateTime(QDate(2026, 3, day), QTime(hour, 0));
}

// A ticket whose lines carry the serving staff member and the cashier.
void addTicket(const QString &sellNum, int state, const QDateTime &at, const QList<TicketLine> &lines,
               const QString &daoGou = QStringLiteral("小王"), const QString &seller = QStringLiteral("管理员"))
{
    // AddTicket creates the lines; the update below then sets staff and cashier on every
    // SellRecord row of the sale, so all lines of one ticket share them.
    AddTicket({.SellNum = sellNum, .SellState = state, .CreateDt = at, .lines = lines});
    Exec(QStringLiteral("update SellRecord set DaoGou = :DaoGou, Seller = :Seller where SellNum = :SellNum"),
         {{QStringLiteral("DaoGou"), daoGou}, {QStringLiteral("Seller"), seller}, {QStringLiteral("SellNum"), sellNum}});
}

void addCompletedDelivery(const QString &num, const QString &who, const QDateTime &done, int stateId = 2)
{
    // The delivery number also serves as its sale number.
    const qint64 id = AddDelivery({.PeiSongNum = num, .SellNum = num});
    Exec(QStringLiteral("update PeiSong set PeiSongRen = :Who, PeiSongStateID = :State, WanChengDt = :Done "
                        "where ID = :ID"),
         {{QStringLiteral("Who"), who},
          {QStringLiteral("State"), stateId},
          {QStringLiteral("Done"), Db::dateTimeText(done)},
          {QStringLiteral("ID"), id}});
}

QList<SalesStatistics::Row> compute(Kind kind, const QString &rateText = QString(),
                                    TimeRange range = TimeRange::Between, const QDateTime &start = MonthStart,
                                    const QDateTime &end = MonthEnd)
{
    // Stays 0 for kinds without a rate, such as Goods, so their commission reads 0.
    double multiplier = 0;
    if (SalesStatistics::HasRate(kind)) {
        const SalesStatistics::Rate rate = SalesStatistics::CheckRate(kind, rateText);
        if (!rate.ok)
            qFatal("rate refused: %s", qPrintable(rate.message));
        multiplier = rate.multiplier;
    }
    // Query builds the SQL statement from the kind, range, times and multiplier, and Rows reads it
    // into rows.
    return SalesStatistics::Rows(kind, SalesStatistics::Query(kind, range, start, end, multiplier));
}

QStringList described(const QList<SalesStatistics::Row> &rows)
{
    QStringList texts;
    for (const SalesStatistics::Row &row : rows) {
        // Deliveries carry a count, so they read 老张=3/15; the other kinds have a count of 0 and
        // show their amount, as in 小王=1000/50.
        texts << row.name + QLatin1Char('=') + (row.count != 0 ? FormatNumber(row.count) : row.amount.text())
                     + QLatin1Char('/') + row.commission.text();
    }
    return texts;
}

} // namespace

class tst_SalesStatistics : public QObject
{
    Q_OBJECT

private slots:
    void commission_data();
    void commission();
    void rateChecks_data();
    void rateChecks();
    void onlyCompletedSalesCount_data();
    void onlyCompletedSalesCount();
    void saleFromTheCounterCountsOnceCompleted();
    void timeConditionsIncludeThePickedTimes_data();
    void timeConditionsIncludeThePickedTimes();
    void trendPerMonth();
    void statisticsReadOnlyCompletedLineIndexes_data();
    void statisticsReadOnlyCompletedLineIndexes();
    void pieGroupsSmallSlices();
    void sliceLabels();
};

void tst_SalesStatistics::commission_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("staff at 5 %") << Kind::Staff << "5"
                                  << QStringList{QStringLiteral("小王=1000/50"), QStringLiteral("小李=10/0.5")};
    QTest::newRow("staff at 2.5 %, blanks trimmed")
        << Kind::Staff << " 2.5 " << QStringList{QStringLiteral("小王=1000/25"), QStringLiteral("小李=10/0.25")};
    // The cashier has both tickets: 1000 + 10 = 1010, and 2 % of that is 20.2.
    QTest::newRow("cashier at 2 %") << Kind::Cashier << "2" << QStringList{QStringLiteral("管理员=1010/20.2")};
    QTest::newRow("deliveries at 5 per delivery")
        << Kind::Delivery << "5" << QStringList{QStringLiteral("老张=3/15"), QStringLiteral("老赵=1/5")};
    QTest::newRow("goods, no commission")
        << Kind::Goods << "" << QStringList{QStringLiteral("蛋糕=1000/0"), QStringLiteral("奶茶=10/0")};
}

void tst_SalesStatistics::commission()
{
    QFETCH(Kind, kind);
    QFETCH(QString, rate);
    QFETCH(QStringList, expected);
    TestShop shop;
    addTicket(QStringLiteral("1"), 100, march(2),
              {{.Name = QStringLiteral("蛋糕"), .DanJia = 400, .ShuLiang = 2}, {.Name = QStringLiteral("蛋糕"), .DanJia = 200}});
    addTicket(QStringLiteral("2"), 100, march(3), {{.Name = QStringLiteral("奶茶"), .DanJia = 10}}, QStringLiteral("小李"));
    for (int i = 1; i <= 3; ++i)
        addCompletedDelivery(QStringLiteral("PS%1").arg(i), QStringLiteral("老张"), march(4 + i));
    addCompletedDelivery(QStringLiteral("PS4"), QStringLiteral("老赵"), march(9));
    addCompletedDelivery(QStringLiteral("PS5"), QStringLiteral("老赵"), march(9), 1);      // on its way
    addCompletedDelivery(QStringLiteral("PS6"), QStringLiteral("老张"), march(9).addMonths(1)); // next month
    QCOMPARE(described(compute(kind, rate)), expected);
}

void tst_SalesStatistics::rateChecks_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("multiplier");
    // Staff and cashier rates are percentages (5 becomes 0.05); the delivery rate is an amount per
    // delivery and is kept as it is.
    QTest::newRow("staff 5") << Kind::Staff << "5" << "" << 0.05;
    QTest::newRow("cashier 0.5") << Kind::Cashier << "0.5" << "" << 0.005;
    QTest::newRow("delivery 5 per delivery") << Kind::Delivery << "5" << "" << 5.0;
    // Text of spaces alone counts as empty, because it is trimmed first.
    QTest::newRow("staff empty") << Kind::Staff << "  " << "请输入导购员提成比例！" << 0.0;
    QTest::newRow("cashier empty") << Kind::Cashier << "" << "请输入收银员提成比例！" << 0.0;
    QTest::newRow("delivery empty") << Kind::Delivery << "" << "请输入配送员提成比例！" << 0.0;
    // These rows check that a percent sign, a minus sign, a second point, a point with no digits
    // and an exponent are all refused as wrong rates.
    QTest::newRow("staff 5%") << Kind::Staff << "5%" << "请输入正确的导购员提成比例！" << 0.0;
    QTest::newRow("cashier minus") << Kind::Cashier << "-2" << "请输入正确的收银员提成比例！" << 0.0;
    QTest::newRow("delivery two points") << Kind::Delivery << "1.2.3" << "请输入正确的配送员提成比例！" << 0.0;
    QTest::newRow("a lone point") << Kind::Staff << "." << "请输入正确的导购员提成比例！" << 0.0;
    QTest::newRow("exponent") << Kind::Staff << "1e2" << "请输入正确的导购员提成比例！" << 0.0;
}

void tst_SalesStatistics::rateChecks()
{
    QFETCH(Kind, kind);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(double, multiplier);
    const SalesStatistics::Rate rate = SalesStatistics::CheckRate(kind, text);
    QCOMPARE(rate.message, message);
    QCOMPARE(rate.ok, message.isEmpty());
    if (rate.ok) {
        QCOMPARE(rate.multiplier, multiplier);
        // The accepted text is kept trimmed, so " 2.5 " is stored as "2.5".
        QCOMPARE(rate.text, text.trimmed());
    }
}

void tst_SalesStatistics::onlyCompletedSalesCount_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("goods") << Kind::Goods << QStringList{QStringLiteral("蛋糕=100/0")};
    QTest::newRow("staff") << Kind::Staff << QStringList{QStringLiteral("小王=100/5")};
    QTest::newRow("cashier") << Kind::Cashier << QStringList{QStringLiteral("管理员=100/5")};
}

// Lines of an open ticket and of a held one were never paid for: they earn no
// commission and are no sales.
void tst_SalesStatistics::onlyCompletedSalesCount()
{
    QFETCH(Kind, kind);
    QFETCH(QStringList, expected);
    TestShop shop;
    // Only state 100 counts here: the paid 100 at 5 % gives 5, and the open and held tickets add
    // nothing.
    addTicket(QStringLiteral("paid"), 100, march(2), {{.Name = QStringLiteral("蛋糕"), .DanJia = 100}});
    addTicket(QStringLiteral("open"), 0, march(2), {{.Name = QStringLiteral("蛋糕"), .DanJia = 500}});
    addTicket(QStringLiteral("held"), -1, march(2), {{.Name = QStringLiteral("奶茶"), .DanJia = 700}});
    QCOMPARE(described(compute(kind, QStringLiteral("5"))), expected);
}

// The whole way of the counter: lines of a ticket count only after the checkout.
void tst_SalesStatistics::saleFromTheCounterCountsOnceCompleted()
{
    TestShop shop;
    Clock::set(march(5, 10));
    AddGoods({.Name = QStringLiteral("芒果蛋糕"), .BianHao = QStringLiteral("A"), .DanJia = 88});
    CounterTicket ticket;
    ticket.AddGoods(*FindGoodsByCode(QStringLiteral("A")));
    ticket.AddGoods(*FindGoodsByCode(QStringLiteral("A")));
    // While the ticket is still open its lines are not counted, and March's trend slot (index 2,
    // counting January as 0) stays empty.
    QVERIFY(compute(Kind::Goods).isEmpty());
    QCOMPARE(SalesStatistics::TrendAmounts(2026).at(2), Money());

    PaymentValues values;
    values.SellNum = ticket.CurrentSellNum;
    // Every amount is the basket total, so the payment is exact and needs no change.
    values.ZongJinE = values.ShiShouJinE = values.CashDue = values.KeHuFuKuan = ticket.BasketTotal.text();
    QVERIFY(CommitSale(values));
    // After the commit the two cakes count as 2 × 88 = 176.
    QCOMPARE(described(compute(Kind::Goods)), QStringList{QStringLiteral("芒果蛋糕=176/0")});
    QCOMPARE(SalesStatistics::TrendAmounts(2026).at(2), Money::fromYuan(176));
}

void tst_SalesStatistics::timeConditionsIncludeThePickedTimes_data()
{
    QTest::addColumn<TimeRange>("range");
    QTest::addColumn<QStringList>("expected");
    // Lines at 3-1 0:00 (the start itself), 3-10, 3-31 23:00 (the end itself), 4-1.
    QTest::newRow("before the start, start included") << TimeRange::Before << QStringList{QStringLiteral("a=1/0")};
    QTest::newRow("after the start, start included")
        << TimeRange::After << QStringList{QStringLiteral("d=1000/0"), QStringLiteral("c=100/0"),
                                           QStringLiteral("b=10/0"), QStringLiteral("a=1/0")};
    QTest::newRow("between, both ends included")
        << TimeRange::Between << QStringList{QStringLiteral("c=100/0"), QStringLiteral("b=10/0"), QStringLiteral("a=1/0")};
}

void tst_SalesStatistics::timeConditionsIncludeThePickedTimes()
{
    QFETCH(TimeRange, range);
    QFETCH(QStringList, expected);
    TestShop shop;
    addTicket(QStringLiteral("1"), 100, MonthStart, {{.Name = QStringLiteral("a"), .DanJia = 1}});
    addTicket(QStringLiteral("2"), 100, march(10), {{.Name = QStringLiteral("b"), .DanJia = 10}});
    addTicket(QStringLiteral("3"), 100, MonthEnd, {{.Name = QStringLiteral("c"), .DanJia = 100}});
    // One hour after MonthEnd is the first instant of April, just outside Between.
    addTicket(QStringLiteral("4"), 100, MonthEnd.addSecs(3600), {{.Name = QStringLiteral("d"), .DanJia = 1000}});
    QCOMPARE(described(compute(Kind::Goods, QString(), range)), expected);
}

void tst_SalesStatistics::trendPerMonth()
{
    TestShop shop;
    // The last minute of January lands in slot 0; the second ticket, 3 × 20 = 60, lands in slot
    // 11. The other-year ticket and the held one add nothing.
    addTicket(QStringLiteral("1"), 100, QDateTime(QDate(2026, 1, 31), QTime(23, 59)), {{.DanJia = 12.5}});
    addTicket(QStringLiteral("2"), 100, QDateTime(QDate(2026, 12, 1), QTime(0, 0)), {{.DanJia = 20, .ShuLiang = 3}});
    addTicket(QStringLiteral("3"), 100, QDateTime(QDate(2025, 12, 1), QTime(9, 0)), {{.DanJia = 999}});
    addTicket(QStringLiteral("4"), -1, QDateTime(QDate(2026, 1, 5), QTime(9, 0)), {{.DanJia = 999}});
    const QList<Money> months = SalesStatistics::TrendAmounts(2026);
    QCOMPARE(months.size(), 12);
    QCOMPARE(months.at(0).text(), QStringLiteral("12.5"));
    QCOMPARE(months.at(11).text(), QStringLiteral("60"));
    // Slots 1 to 10 had no completed sales.
    for (int month = 1; month < 11; ++month)
        QVERIFY(months.at(month).isZero());
}

void tst_SalesStatistics::statisticsReadOnlyCompletedLineIndexes_data()
{
    // Kinds are passed as int so that -1 can stand for the trend, which has no kind.
    QTest::addColumn<int>("kind");   // -1: the trend
    QTest::addColumn<TimeRange>("range");
    QTest::addColumn<int>("days");
    QTest::newRow("goods, a month") << int(Kind::Goods) << TimeRange::Between << 30;
    // Two years checks that the index is still chosen for a wide range.
    QTest::newRow("goods, two years") << int(Kind::Goods) << TimeRange::Between << 730;
    QTest::newRow("staff, from a time on") << int(Kind::Staff) << TimeRange::After << 0;
    QTest::newRow("cashiers, before a time") << int(Kind::Cashier) << TimeRange::Before << 0;
    QTest::newRow("trend") << -1 << TimeRange::Between << 0;
}

// The statistics are answered from the indexes of completed lines alone (which
// the open tickets' lines never enter), without reading the table.
void tst_SalesStatistics::statisticsReadOnlyCompletedLineIndexes()
{
    QFETCH(int, kind);
    QFETCH(TimeRange, range);
    QFETCH(int, days);
    TestShop shop;
    const SalesStatistics::Statement statement
        = kind < 0 ? SalesStatistics::Trend(2026)
                   : SalesStatistics::Query(Kind(kind), range, MonthStart, MonthStart.addDays(days), 0.1);
    // For explain query plan, SQLite puts each step's detail text in column 3.
    SqlQuery plan = Exec(QStringLiteral("explain query plan ") + statement.sql, statement.params);
    QStringList steps;
    while (plan.next())
        steps << plan.value(3).toString();
    // The first step must be a covering-index search; on failure every step is printed, joined by
    // |.
    QVERIFY2(steps.first().contains(QLatin1String("USING COVERING INDEX IX_SellRecord_Sold")), qPrintable(steps.join(u'|')));
}

void tst_SalesStatistics::pieGroupsSmallSlices()
{
    QList<SalesStatistics::Row> rows;
    // The amounts add up to 1000, so every amount in yuan is also its share in tenths of a
    // percent.
    for (const auto &[name, amount] : QList<QPair<QString, int>>{
             {QStringLiteral("a"), 500}, {QStringLiteral("b"), 400}, {QStringLiteral("c"), 50},
             {QStringLiteral("d"), 20}, {QStringLiteral("e"), 20}, {QStringLiteral("f"), 10}, {QStringLiteral("g"), 0}}) {
        SalesStatistics::Row row;
        row.name = name;
        row.amount = Money::fromYuan(amount);
        rows << row;
    }
    QStringList shown;
    for (const SalesStatistics::Slice &slice : SalesStatistics::PieSlices(rows))
        shown << slice.name + QLatin1Char('=') + FormatNumber(slice.value) + QLatin1Char('@')
                     + FormatNumber(slice.share * 100);
    // Below 3 % of 1000: d, e and f together; nothing for g.
    QCOMPARE(shown, (QStringList{QStringLiteral("a=500@50"), QStringLiteral("b=400@40"), QStringLiteral("c=50@5"),
                                 QStringLiteral("其他=50@5")}));
    // At most three slices: the rest is "其他".
    shown.clear();
    // At most three slices: a and b keep theirs, and the third becomes 其他 = 50 + 20 + 20 + 10 =
    // 100.
    for (const SalesStatistics::Slice &slice : SalesStatistics::PieSlices(rows, 0.03, 3))
        shown << slice.name + QLatin1Char('=') + FormatNumber(slice.value);
    QCOMPARE(shown, (QStringList{QStringLiteral("a=500"), QStringLiteral("b=400"), QStringLiteral("其他=100")}));
    // A single small slice keeps its name.
    rows.remove(3, 3);
    QCOMPARE(SalesStatistics::PieSlices(rows).constLast().name, QStringLiteral("c"));
}

void tst_SalesStatistics::sliceLabels()
{
    const SalesStatistics::Slice big{QStringLiteral("蛋糕"), 12345.675, 0.1234};
    // 12345.675 is shown rounded to 12,345.68 with a thousands separator, and a share of 0.1234
    // becomes 12.3%.
    QCOMPARE(SalesStatistics::SliceLabel(Kind::Goods, big), QStringLiteral("蛋糕 12,345.68元 (12.3%)"));
    const SalesStatistics::Slice deliveries{QStringLiteral("老张"), 3, 0.75};
    // Delivery values are counts, shown with 单 instead of 元; a share of 0.75 becomes 75%.
    QCOMPARE(SalesStatistics::SliceLabel(Kind::Delivery, deliveries), QStringLiteral("老张 3单 (75%)"));
}

// No widget is created here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_SalesStatistics)
#include "tst_salesstatistics.moc"
