/*
 * Tests TillQuery against a shop database that TestShop sets up for each test, with the time
 * pinned through Clock::set. The helpers insert JiaoBan shifts, completed Sell rows and
 * ChongZhiRecord top-ups through Exec with named parameters, and write every time with
 * Db::dateTimeText. Each test creates the shop, sets the clock and seeds rows before it calls
 * ComputeCashSummary, TodaysSales or DeliveryOrders. column runs a returned Statement and collects
 * one field in row order, and linesOf flattens a CashSummary into "name=value" texts so whole
 * summaries compare in one QCOMPARE.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Clock.h"
#include "Database.h"
#include "TestFixture.h"
#include "TillQuery.h"

#include <QTest>

namespace {

// Every time in these tests is built from this day through at(), so results do not depend on when
// the suite runs.
const QDate Today(2026, 3, 8);

// days shifts the date, so at(22, 0, -1) is 22:00 on the day before Today and at(0, 0, -3) is
// midnight three days earlier.
QDateTime at(int hour, int minute = 0, int days = 0)
{
    return QDateTime(Today.addDays(days), QTime(hour, minute));
}

// JiaoBanNum is the login time as yyyyMMddHHmmss, so shifts with different login times get
// different numbers. The declared float goes into both YuanShiBeiYongJin and ShiJiBeiYongJin, and
// the shift always belongs to UserID 1.
void addShift(const QDateTime &loginDt, double declaredFloat)
{
    Exec(QStringLiteral("insert into JiaoBan(JiaoBanNum, UserID, HostID, YuanShiBeiYongJin, ShiJiBeiYongJin, LoginDt, "
                        "State, Flag) values(:Num, 1, 'LocalHost', :Float, :Float, :LoginDt, 0, 0)"),
         {{QStringLiteral("Num"), loginDt.toString(QStringLiteral("yyyyMMddHHmmss"))},
          {QStringLiteral("Float"), declaredFloat},
          {QStringLiteral("LoginDt"), Db::dateTimeText(loginDt)}});
}

// A completed sale; vouchers and card stay NULL unless given.
void addSale(const QString &num, const QDateTime &createDt, const QString &means, double cashDue,
             const QVariant &vouchers = {}, const QVariant &card = {}, qint64 sellerId = 1)
{
    // cashDue fills ZongJinE, ShiShouJinE and QiTaJinE alike, and SellState 100 marks the sale
    // completed. The default sellerId 1 matches the shift's UserID, so passing 2 makes the sale
    // belong to another cashier.
    Exec(QStringLiteral("insert into Sell(SellNum, ZongJinE, ShiShouJinE, ZhiFuShouDuan, QiTaJinE, DaiJinQuan, "
                        "ChuZhiKa, SellerID, HostID, CreateDt, SellState) values(:Num, :Due, :Due, :Means, :Due, "
                        ":DaiJinQuan, :ChuZhiKa, :SellerID, 'LocalHost', :CreateDt, 100)"),
         {{QStringLiteral("Num"), num},
          {QStringLiteral("Due"), cashDue},
          {QStringLiteral("Means"), means},
          {QStringLiteral("DaiJinQuan"), vouchers},
          {QStringLiteral("ChuZhiKa"), card},
          {QStringLiteral("SellerID"), sellerId},
          {QStringLiteral("CreateDt"), Db::dateTimeText(createDt)}});
}

// Only the amount and the time vary, which lets the tests place top-ups before or after the
// shift's login.
void addTopUp(double amount, const QDateTime &createDt)
{
    Exec(QStringLiteral("insert into ChongZhiRecord(Name, CID, ChongZhi, CreateDt, HostID, Flag) values('张三', "
                        "'8001', :ChongZhi, :CreateDt, 'LocalHost', 0)"),
         {{QStringLiteral("ChongZhi"), amount}, {QStringLiteral("CreateDt"), Db::dateTimeText(createDt)}});
}

// Values keep the statement's row order, so a comparison against this list also checks the
// ordering.
QStringList column(const TillQuery::Statement &statement, const QString &field)
{
    QStringList values;
    SqlQuery query = Exec(statement.sql, statement.params);
    while (query.next())
        values << query.value(field).toString();
    return values;
}

// A line with name "现金" and value "350.5元" becomes "现金=350.5元".
QStringList linesOf(const TillQuery::CashSummary &summary)
{
    QStringList lines;
    for (const TillQuery::CashLine &line : summary.lines)
        lines << line.name + QLatin1Char('=') + line.value;
    return lines;
}

} // namespace

class tst_TillQuery : public QObject
{
    Q_OBJECT

private slots:
    void cashSummary();
    void voucherAndCardRows();
    void dayEndsAt2300();
    void deliveryOrders_data();
    void deliveryOrders();
};

// Worked totals: 300 + 50.5 = 350.5 in cash. Sale 4 is left out because it comes before the 08:00
// login, and sale 5 because seller 2 is not the shift's user. Top-ups give 60 + 40 = 100, and the
// 999 at 07:00 is left out. The drawer holds 200 + 350.5 + 100 = 650.5.
void tst_TillQuery::cashSummary()
{
    TestShop shop;
    // With the clock at 18:00, every seeded row lies in the past.
    Clock::set(at(18));
    addShift(at(8), 200);
    addSale(QStringLiteral("1"), at(9), QStringLiteral("现金"), 300);
    addSale(QStringLiteral("2"), at(10), QStringLiteral("现金"), 50.5);
    addSale(QStringLiteral("3"), at(11), QStringLiteral("银行卡"), 88);
    addSale(QStringLiteral("4"), at(7), QStringLiteral("现金"), 999);                     // before the shift
    addSale(QStringLiteral("5"), at(11), QStringLiteral("现金"), 999, {}, {}, 2);          // another cashier
    addTopUp(60, at(12));
    addTopUp(40, at(13));
    addTopUp(999, at(7));
    const TillQuery::CashSummary summary = TillQuery::ComputeCashSummary();
    QVERIFY(summary.hasShift);
    QCOMPARE(summary.ShangCiYiLiu, QStringLiteral("200"));
    // No voucher or card payment since the shift started: no rows for them.
    QCOMPARE(linesOf(summary), (QStringList{QStringLiteral("现金=350.5元"), QStringLiteral("银行卡=88元"),
                                            QStringLiteral("会员卡充值=100元")}));
    // The bank card sale leaves the drawer alone.
    QCOMPARE(summary.XianJinZongJi, QStringLiteral("650.5"));
}

void tst_TillQuery::voucherAndCardRows()
{
    TestShop shop;
    // "0.#" keeps at most one decimal. The expected texts show 20.25 as 20.3, 7.25 as 7.3 and 12.5
    // as 12.
    App().NumberFormat = QStringLiteral("0.#");
    Clock::set(at(18));
    addShift(at(8), 100);
    // Sale 1 carries 20 in vouchers and 0 on the card, and sale 2 carries 7.25 on the card and no
    // vouchers. Each total is then non-zero, so both the 代金券 and 储值卡 rows appear.
    addSale(QStringLiteral("1"), at(9), QStringLiteral("现金"), 10, 20, 0);
    addSale(QStringLiteral("2"), at(9), QStringLiteral("现金"), 10.25, 0, 7.25);
    addTopUp(12.5, at(12));
    const TillQuery::CashSummary summary = TillQuery::ComputeCashSummary();
    QCOMPARE(linesOf(summary), (QStringList{QStringLiteral("现金=20.3元"), QStringLiteral("代金券=20元"),
                                            QStringLiteral("储值卡=7.3元"), QStringLiteral("会员卡充值=12元")}));
    // 100 + 20.25 shown as 120.3, then the top-up of 12.5 on that text.
    QCOMPARE(summary.XianJinZongJi, QStringLiteral("132.8"));
}

// Today's list ends at 23:00; the cash summary runs to the current moment.
void tst_TillQuery::dayEndsAt2300()
{
    TestShop shop;
    // The clock at 23:45 lies after the 23:30 sale, so the summary includes it even though today's
    // list stops at 23:00.
    Clock::set(at(23, 45));
    addShift(at(8), 0);
    // The sale from the previous evening falls outside both today's list and the shift, which
    // began at 08:00.
    addSale(QStringLiteral("yesterday"), at(22, 0, -1), QStringLiteral("现金"), 1);
    addSale(QStringLiteral("morning"), at(0, 0), QStringLiteral("现金"), 2);
    addSale(QStringLiteral("before23"), at(23, 0), QStringLiteral("现金"), 3);
    addSale(QStringLiteral("late"), at(23, 30), QStringLiteral("现金"), 4);
    // Seller 2's noon sale is missing from both the list and the summary, so both filter by
    // seller.
    addSale(QStringLiteral("other"), at(12), QStringLiteral("现金"), 5, {}, {}, 2);
    // Newest first, and the 23:00 bound is inclusive: before23 at exactly 23:00 is listed, and
    // late at 23:30 is not.
    QCOMPARE(column(TillQuery::TodaysSales(), QStringLiteral("SellNum")),
             (QStringList{QStringLiteral("before23"), QStringLiteral("morning")}));
    // 3 + 4 since the shift began at 08:00, the 23:30 sale included.
    const TillQuery::CashSummary summary = TillQuery::ComputeCashSummary();
    QCOMPARE(linesOf(summary), QStringList{QStringLiteral("现金=7元")});
    QCOMPARE(summary.XianJinZongJi, QStringLiteral("7"));
}

void tst_TillQuery::deliveryOrders_data()
{
    // Open orders (state 1) are listed at any age. Completed orders (state 2) are listed only if
    // created at or after midnight three days back, measured with the clock at 15:00.
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("listed");
    QTest::newRow("a week old, open") << 7 << 1 << true;
    QTest::newRow("a week old, completed") << 7 << 2 << false;
    QTest::newRow("three days old at midnight, completed") << 3 << 2 << true;
    QTest::newRow("four days old, completed") << 4 << 2 << false;
    QTest::newRow("today, completed") << 0 << 2 << true;
}

void tst_TillQuery::deliveryOrders()
{
    QFETCH(int, daysAgo);
    QFETCH(int, state);
    QFETCH(bool, listed);
    TestShop shop;
    Clock::set(at(15));
    // CreateDt is midnight daysAgo days before Today, so the three-days row sits exactly on the
    // boundary.
    Exec(QStringLiteral("insert into PeiSong(PeiSongNum, CreateDt, PeiSongStateID, HostID) values('P', :CreateDt, "
                        ":State, 'LocalHost')"),
         {{QStringLiteral("CreateDt"), Db::dateTimeText(at(0, 0, -daysAgo))}, {QStringLiteral("State"), state}});
    // The single PeiSong row is listed either once or not at all.
    QCOMPARE(column(TillQuery::DeliveryOrders(), QStringLiteral("PeiSongNum")).size(), listed ? 1 : 0);
}

QTEST_GUILESS_MAIN(tst_TillQuery)
#include "tst_tillquery.moc"
