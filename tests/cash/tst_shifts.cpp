/*
 * Tests the petty-cash opening and shift handover logic against the test database, without any
 * windows. The helpers in the anonymous namespace insert sale, refund, order, top-up and
 * used-voucher rows with times taken from one fixed shift start. openShift sets the clock to the
 * shift start, opens the shift there, then moves the clock to a later Now, so the computed figures
 * cover that window. Each test builds its own TestShop, seeds rows, then calls PettyCash or
 * ShiftHandover. It compares the returned figure lines, the rounded texts and the stored JiaoBan
 * and JiaoBanDetail rows. Clock::set must come before OpenShift, because the shift number and
 * LoginDt follow the clock.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Clock.h"
#include "Database.h"
#include "PettyCash.h"
#include "ShiftHandover.h"
#include "ShiftRecordQuery.h"
#include "ShiftRow.h"
#include "TestFixture.h"

#include <QTest>

namespace {

// Every seeded time is built from this start, so the tests never depend on the real clock.
const QDateTime ShiftStart(QDate(2026, 3, 8), QTime(8, 0));
// The clock value used as the current time while a shift is open; figuresOfAShift seeds a sale one
// minute later that must not count.
const QDateTime Now(QDate(2026, 3, 8), QTime(16, 0));

// Builds a time on the shift's day, moved by daysFromShift; at(18, 0, -1) is 18:00 on the day
// before the shift, used as the sale time of a refund for an earlier sale.
QDateTime at(int hour, int minute = 0, int daysFromShift = 0)
{
    return QDateTime(ShiftStart.date().addDays(daysFromShift), QTime(hour, minute));
}

// A completed sale as the checkout stores it.
struct Sale
{
    // The default means puts the sale on the cash line; figuresOfAShift passes another means to
    // move one sale onto a different line.
    QString means = QStringLiteral("现金");
    double cashDue = 0;          // QiTaJinE
    // A QVariant lets a test store NULL; the default 0 stores a zero amount.
    QVariant vouchers = 0;       // DaiJinQuan (NULL when invalid)
    QVariant card = 0;           // ChuZhiKa
    // The default 10:00 lies inside the shift window from 08:00 to Now at 16:00.
    QDateTime createDt = at(10);
    // Seller 1 matches the UserID the opened shift stores (checked in firstUseThenNormalOpening);
    // sales by other sellers are left out of the figures.
    qint64 sellerId = 1;
};

void addSale(const Sale &sale)
{
    // The counter is never reset, so each sale gets a distinct SellNum (S1, S2, ...) across all
    // tests in the run.
    static int counter = 0;
    // Every sale gets the same host, SellState and Flag, so only means, amounts, seller and time
    // differ between seeded rows.
    Exec(QStringLiteral("insert into Sell(SellNum, ZhiFuShouDuan, QiTaJinE, DaiJinQuan, ChuZhiKa, SellerID, HostID, "
                        "CreateDt, SellState, Flag) values(:SellNum, :Means, :QiTaJinE, :DaiJinQuan, :ChuZhiKa, "
                        ":SellerID, 'LocalHost', :CreateDt, 100, 0)"),
         {{QStringLiteral("SellNum"), QStringLiteral("S%1").arg(++counter)},
          {QStringLiteral("Means"), sale.means},
          {QStringLiteral("QiTaJinE"), sale.cashDue},
          {QStringLiteral("DaiJinQuan"), sale.vouchers},
          {QStringLiteral("ChuZhiKa"), sale.card},
          {QStringLiteral("SellerID"), sale.sellerId},
          {QStringLiteral("CreateDt"), Db::dateTimeText(sale.createDt)}});
}

// Each refund stores both its own time and the time of the sale it reverses. In figuresOfAShift, a
// refund made in the shift for a sale from the day before counts. A refund for a sale made in this
// shift does not count, and neither does one stored under another host.
void addRefund(double amount, const QDateTime &createDt, const QDateTime &sellDt,
               const QString &host = QStringLiteral("LocalHost"))
{
    Exec(QStringLiteral("insert into ShangPinTuiHuo(Name, JinE, SellDt, CreateDt, HostID, Flag) values('奶茶', :JinE, "
                        ":SellDt, :CreateDt, :HostID, 0)"),
         {{QStringLiteral("JinE"), amount},
          {QStringLiteral("SellDt"), Db::dateTimeText(sellDt)},
          {QStringLiteral("CreateDt"), Db::dateTimeText(createDt)},
          {QStringLiteral("HostID"), host}});
}

// A default-constructed completed time is invalid, so WanChengDt is stored as NULL, which is how
// the tests seed orders that are still open.
void addOrder(double balance, const QDateTime &createDt, int state, const QDateTime &completed = {})
{
    Exec(QStringLiteral("insert into PeiSong(PeiSongNum, YuKuan, CreateDt, WanChengDt, PeiSongStateID, HostID, Flag) "
                        "values(:Num, :YuKuan, :CreateDt, :WanChengDt, :State, 'LocalHost', 0)"),
         {{QStringLiteral("Num"), Db::dateTimeText(createDt)},
          {QStringLiteral("YuKuan"), balance},
          {QStringLiteral("CreateDt"), Db::dateTimeText(createDt)},
          {QStringLiteral("WanChengDt"), completed.isValid() ? QVariant(Db::dateTimeText(completed)) : QVariant()},
          {QStringLiteral("State"), state}});
}

// Top-ups default to the local host; figuresOfAShift adds one under another host and one before
// the shift, and neither counts.
void addTopUp(double amount, const QDateTime &createDt, const QString &host = QStringLiteral("LocalHost"))
{
    Exec(QStringLiteral("insert into ChongZhiRecord(Name, CID, ChongZhi, CreateDt, UserID, HostID, Flag) "
                        "values('张三', '8001', :ChongZhi, :CreateDt, 1, :HostID, 0)"),
         {{QStringLiteral("ChongZhi"), amount},
          {QStringLiteral("CreateDt"), Db::dateTimeText(createDt)},
          {QStringLiteral("HostID"), host}});
}

// Each row is one used voucher. The figures count the rows used inside the window by the shift's
// user, which is two of the four seeded in figuresOfAShift.
void addUsedVoucher(const QDateTime &used, qint64 userId)
{
    Exec(QStringLiteral("insert into DaiJinQuan(BianHao, JinE, StateID, XiaoFeiDt, XiaoFeiUID) values('Q', 10, 2, "
                        ":XiaoFeiDt, :UID)"),
         {{QStringLiteral("XiaoFeiDt"), Db::dateTimeText(used)}, {QStringLiteral("UID"), userId}});
}

// Opens a shift at ShiftStart with the given float and sets the clock to Now.
void openShift(const QString &declared, const QString &actual = QString(), const QString &note = QString())
{
    // The opening time becomes the shift's LoginDt, the lower bound of the figure window.
    Clock::set(ShiftStart);
    // An empty actual means the counted float equals the declared one, so no note is needed.
    const PettyCash::Result opened = PettyCash::OpenShift({declared, actual.isEmpty() ? declared : actual, note});
    // On failure, QVERIFY2 marks the test failed and prints the refusal, but it returns only from
    // this helper.
    QVERIFY2(opened.opened, qPrintable(opened.refusal));
    // Moving the clock to Now sets the upper bound for ComputeShiftFigures.
    Clock::set(Now);
}

// Joins each line as Name=CValue and keeps their order, so comparing lists checks both which lines
// appear and their order.
QStringList linesOf(const ShiftFigures &figures)
{
    QStringList lines;
    for (const ShiftFigureLine &line : figures.lines)
        lines << line.Name + QLatin1Char('=') + line.CValue;
    return lines;
}

} // namespace

// Test slots for the shift logic; each slot builds its own TestShop and sets the clock it needs.
class tst_Shifts : public QObject
{
    Q_OBJECT

private slots:
    void firstUseThenNormalOpening();
    void openingChecks_data();
    void openingChecks();
    void shiftNumbersWithinOneSecond();
    void shiftWithoutSales();
    void figuresOfAShift();
    void stepLinesAndCashTotalRounding_data();
    void stepLinesAndCashTotalRounding();
    void floatLeftForNextShift_data();
    void floatLeftForNextShift();
    void handoverChecks_data();
    void handoverChecks();
    void handoverStoredAndFloatChain();
    void failedHandoverStoresNothing();
    void recordQueryListsHandedOverShiftsOnly();
};

// With no shift stored yet, Begin reports first use, an empty declared float and a fixed note.
void tst_Shifts::firstUseThenNormalOpening()
{
    TestShop shop;
    const PettyCash::Start first = PettyCash::Begin();
    QVERIFY(first.firstUse);
    QCOMPARE(first.YiLiuJinE, QString());
    QCOMPARE(first.BeiZhu, QStringLiteral("第一次使用，初始备用金"));

    // A clock value with nonzero seconds shows that the shift number includes the seconds.
    Clock::set(QDateTime(QDate(2026, 3, 8), QTime(8, 0, 5)));
    const PettyCash::Result opened = PettyCash::OpenShift({QStringLiteral("200"), QStringLiteral("200"), first.BeiZhu});
    QVERIFY(opened.opened);
    // The shift number is the opening time written as fourteen digits, year down to second.
    QCOMPARE(opened.JiaoBanNum, QStringLiteral("20260308080005"));
    const QVariantMap row = FirstRow(QStringLiteral("select * from JiaoBan"));
    // A newly opened shift has State 0, and JiaoBanDt stays NULL until handover.
    QCOMPARE(row.value(QStringLiteral("State")).toInt(), 0);
    QCOMPARE(row.value(QStringLiteral("Flag")).toInt(), 0);
    QCOMPARE(row.value(QStringLiteral("UserID")).toInt(), 1);
    QCOMPARE(row.value(QStringLiteral("UserName")).toString(), QStringLiteral("管理员"));
    QCOMPARE(row.value(QStringLiteral("HostID")).toString(), QStringLiteral("LocalHost"));
    QCOMPARE(row.value(QStringLiteral("YuanShiBeiYongJin")).toDouble(), 200.0);
    QCOMPARE(row.value(QStringLiteral("LoginDt")).toString(), QStringLiteral("2026-03-08 08:00:05"));
    QVERIFY(row.value(QStringLiteral("JiaoBanDt")).isNull());

    // Handed over with 87.25 left: the next opening shows that float in the shop's format.
    Exec(QStringLiteral("update JiaoBan set State = 1, BeiYongJin = 87.25"));
    // With one optional decimal, the stored 87.25 appears as 87.3 in both the declared and actual
    // fields.
    App().NumberFormat = QStringLiteral("0.#");
    const PettyCash::Start next = PettyCash::Begin();
    QVERIFY(!next.firstUse);
    QCOMPARE(next.YiLiuJinE, QStringLiteral("87.3"));
    QCOMPARE(next.ShiJiJinE, QStringLiteral("87.3"));
    // A normal opening proposes no note, unlike the first use.
    QCOMPARE(next.BeiZhu, QString());
}

void tst_Shifts::openingChecks_data()
{
    // Each row gives the three inputs, the expected refusal text and the field it points at; an
    // empty refusal means the shift opens and the field is 0.
    QTest::addColumn<QString>("declared");
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("refusal");   // empty: opened
    QTest::addColumn<int>("field");
    const int declaredField = int(PettyCash::Field::YiLiuJinE);
    const int actualField = int(PettyCash::Field::ShiJiJinE);
    const int noteField = int(PettyCash::Field::BeiZhu);
    // Input made only of spaces counts as blank.
    QTest::newRow("declared blank") << " " << "200" << "" << "请正确填写遗留备用金！" << declaredField;
    QTest::newRow("actual blank") << "200" << "  " << "" << "请正确填写备用金！" << actualField;
    // A note made of one space does not count as a reason.
    QTest::newRow("differ, no note") << "200" << "180" << " " << "备用金不一致请填写原因！" << noteField;
    // 200 and 200.0 are the same amount but count as differing, so the check compares the trimmed
    // text, not the value.
    QTest::newRow("differ only as text") << "200" << "200.0" << "" << "备用金不一致请填写原因！" << noteField;
    QTest::newRow("differ with note") << "200" << "180" << "少了20" << "" << 0;
    // Spaces around the declared amount are trimmed before comparing, so no note is needed here.
    QTest::newRow("same after trimming") << " 200 " << "200" << "" << "" << 0;
    // A float that is no number would be stored as text in a number column.
    QTest::newRow("declared not a number") << "二百" << "二百" << "" << "请正确填写遗留备用金！" << declaredField;
    QTest::newRow("actual not a number") << "200" << "2.0.0" << "note" << "请正确填写备用金！" << actualField;
    // More than any amount holds is refused as such, not stored.
    QTest::newRow("declared beyond range") << "100000000000000000000" << "200" << "note"
                                           << "金额超出允许的范围，请重新输入！" << declaredField;
    // Even an 18-digit amount is refused as out of range.
    QTest::newRow("actual beyond range") << "200" << "123456789012345678" << "note"
                                         << "金额超出允许的范围，请重新输入！" << actualField;
}

void tst_Shifts::openingChecks()
{
    QFETCH(QString, declared);
    QFETCH(QString, actual);
    QFETCH(QString, note);
    QFETCH(QString, refusal);
    QFETCH(int, field);
    TestShop shop;
    // The input is passed as declared, actual, note, in that order.
    const PettyCash::Result result = PettyCash::OpenShift({declared, actual, note});
    QCOMPARE(result.opened, refusal.isEmpty());
    QCOMPARE(result.refusal, refusal);
    QCOMPARE(int(result.field), field);
    // A refusal must leave JiaoBan empty; a successful opening stores exactly one row.
    QCOMPARE(RowCount(QStringLiteral("JiaoBan")), refusal.isEmpty() ? 1 : 0);
    if (refusal.isEmpty()) {
        const QVariantMap row = FirstRow(QStringLiteral("select * from JiaoBan"));
        // The stored actual float is the counted amount, and the note is stored as typed.
        QCOMPARE(row.value(QStringLiteral("ShiJiBeiYongJin")).toDouble(), actual.toDouble());
        QCOMPARE(row.value(QStringLiteral("BeiZhu")).toString(), note);
    }
}

// Two openings in the same clock second must still get different shift numbers. NewShiftNumber
// still gives 14 characters, so the numbers differ at the same length.
void tst_Shifts::shiftNumbersWithinOneSecond()
{
    TestShop shop;
    Clock::set(ShiftStart);
    const PettyCash::Result first = PettyCash::OpenShift({QStringLiteral("1"), QStringLiteral("1"), {}});
    const PettyCash::Result second = PettyCash::OpenShift({QStringLiteral("1"), QStringLiteral("1"), {}});
    QVERIFY(first.opened && second.opened);
    QVERIFY(first.JiaoBanNum != second.JiaoBanNum);
    QCOMPARE(NewShiftNumber().size(), 14);
}

// With nothing sold, the only line is the voucher count at zero, and the cash total equals the
// declared float.
void tst_Shifts::shiftWithoutSales()
{
    TestShop shop;
    openShift(QStringLiteral("200"));
    const ShiftFigures figures = ShiftHandover::ComputeShiftFigures();
    QVERIFY(figures.hasShift);
    QCOMPARE(linesOf(figures), QStringList{QStringLiteral("代金券数量=0张")});
    QCOMPARE(figures.ShangCiYiLiu, QStringLiteral("200"));
    QCOMPARE(figures.XianJinZongE, QStringLiteral("200"));
}

// One shift with every kind of row, and rows just outside it that must not count.
void tst_Shifts::figuresOfAShift()
{
    TestShop shop;
    // One optional decimal: 55.75 shows as 55.8 and 12.25 as 12.3.
    App().NumberFormat = QStringLiteral("0.#");
    // The actual float differs from the declared one; the cash total starts from the declared.
    openShift(QStringLiteral("200"), QStringLiteral("190"), QStringLiteral("少了10"));

    // The cash line adds QiTaJinE of the cash sales by seller 1 in the window: 35.5 + 20.25 =
    // 55.75.
    addSale({.cashDue = 35.5});
    // The voucher and stored-value parts go to their own lines, while cashDue still counts as
    // cash.
    addSale({.cashDue = 20.25, .vouchers = 5, .card = 12.25});
    // A sale with another means goes to that means' line and stays out of the cash line.
    addSale({.means = QStringLiteral("银行卡"), .cashDue = 100});
    addSale({.cashDue = 999, .sellerId = 2});                              // another cashier
    addSale({.cashDue = 999, .createDt = at(7, 59)});                      // before the shift
    addSale({.cashDue = 999, .createDt = at(16, 1)});                      // after now
    // The voucher count is 2: the uses at 09:00 and 11:00 by user 1. The use by user 2 and the one
    // before the shift are left out.
    addUsedVoucher(at(9), 1);
    addUsedVoucher(at(11), 1);
    addUsedVoucher(at(11), 2);
    addUsedVoucher(at(7), 1);
    addRefund(12.5, at(9), at(18, 0, -1));                               // sold yesterday
    addRefund(6, at(9), at(8, 30));                                      // sold in this shift
    // A refund under another host is left out even though its times qualify.
    addRefund(999, at(9), at(18, 0, -1), QStringLiteral("OtherHost"));
    addOrder(30.5, at(10), 0);                                           // taken now, still open
    addOrder(999, at(10), 2, at(12));                                    // taken and completed now
    addOrder(13.5, at(10, 0, -2), 2, at(13));                            // taken before, completed now
    addOrder(999, at(10, 0, -2), 1);                                     // taken before, still open
    // Only this 100 counts; the other-host top-up and the one at 07:00 are left out.
    addTopUp(100, at(11));
    addTopUp(999, at(11), QStringLiteral("OtherHost"));
    addTopUp(999, at(7));

    const ShiftFigures figures = ShiftHandover::ComputeShiftFigures();
    // The lines come in this fixed order, with the means lines first and the order and top-up
    // lines last.
    const QStringList expected = {
        QStringLiteral("现金=55.8元"),         // 35.5 + 20.25
        QStringLiteral("银行卡=100元"),
        QStringLiteral("储值卡=12.3元"),
        QStringLiteral("代金券=5元"),
        QStringLiteral("代金券数量=2张"),
        QStringLiteral("以前销售退款=12元"),    // 12.5, halves to even
        QStringLiteral("订货欠款=30元"),        // 30.5
        QStringLiteral("订货回款=14元"),        // 13.5
        QStringLiteral("会员卡充值=100元"),
    };
    QCOMPARE(linesOf(figures), expected);
    // The previous float is the declared 200, not the counted 190.
    QCOMPARE(figures.ShangCiYiLiu, QStringLiteral("200"));
    // 200 + 55.75 = 255.8 shown; - 12.5 = 243.3; - 30.5 = 212.8; + 13.5 = 226.3; + 100 = 326.3
    QCOMPARE(figures.XianJinZongE, QStringLiteral("326.3"));
}

// Each change of the cash total works on the text shown after the step before.
void tst_Shifts::stepLinesAndCashTotalRounding_data()
{
    // Each row pairs a refund for an earlier sale with its whole-number line and with the cash
    // total after 200 + 55.75 is shown as 255.8.
    QTest::addColumn<double>("refund");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("cash");
    // The line rounds halves to even (12.5 to 12, 13.5 to 14), while the total subtracts the full
    // amount: 255.8 - 12.5 = 243.3 and 255.8 - 13.5 = 242.3.
    QTest::newRow("12.5 shows 12") << 12.5 << "12元" << "243.3";
    QTest::newRow("13.5 shows 14") << 13.5 << "14元" << "242.3";
    // 255.8 - 12.55 = 243.25 -> 243.3 (from the unrounded 255.75 it would be 243.2)
    QTest::newRow("rounded text carried on") << 12.55 << "13元" << "243.3";
}

void tst_Shifts::stepLinesAndCashTotalRounding()
{
    QFETCH(double, refund);
    QFETCH(QString, line);
    QFETCH(QString, cash);
    TestShop shop;
    App().NumberFormat = QStringLiteral("0.#");
    openShift(QStringLiteral("200"));
    // A single sale of 55.75 makes the total before the refund show as 255.8.
    addSale({.cashDue = 55.75});
    addRefund(refund, at(9), at(18, 0, -1));
    const ShiftFigures figures = ShiftHandover::ComputeShiftFigures();
    // The result also has other lines, so only the presence of the refund line is checked.
    QVERIFY(linesOf(figures).contains(QStringLiteral("以前销售退款=") + line));
    QCOMPARE(figures.XianJinZongE, cash);
}

void tst_Shifts::floatLeftForNextShift_data()
{
    // The float left is the cash total minus the amount taken, in the shop's format.
    QTest::addColumn<QString>("cash");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("left");
    QTest::newRow("part taken") << "326.3" << "300" << "26.3";
    // Taking everything leaves 0 without a decimal.
    QTest::newRow("all taken") << "326.3" << "326.3" << "0";
    // A negative result is returned, not refused.
    QTest::newRow("more than the drawer holds") << "326.3" << "400" << "-73.7";
    // A taken amount that does not parse gives an empty text.
    QTest::newRow("not a number") << "326.3" << "1.2.3" << "";
}

void tst_Shifts::floatLeftForNextShift()
{
    QFETCH(QString, cash);
    QFETCH(QString, taken);
    QFETCH(QString, left);
    TestShop shop;
    App().NumberFormat = QStringLiteral("0.#");
    QCOMPARE(ShiftHandover::FloatLeftForNextShift(cash, taken), left);
}

void tst_Shifts::handoverChecks_data()
{
    // Rows cover the order of the checks: a blank float comes first, then the question about a
    // zero float, then a blank taken amount, then the range check.
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<bool>("zeroConfirmed");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    const int ready = int(HandoverCheck::Outcome::Ready);
    const int refused = int(HandoverCheck::Outcome::Refused);
    const int ask = int(HandoverCheck::Outcome::AskZeroFloat);
    // An amount was taken, but the blank float is refused first.
    QTest::newRow("no float left") << " " << "100" << false << refused << "请输入为下一班留下的备用金！";
    // The taken amount is empty, yet the zero float is asked about before it is checked.
    QTest::newRow("zero float asked") << "0" << "" << false << ask << "为下一班留下的备用金为0，是否继续？";
    QTest::newRow("zero float confirmed, nothing taken") << "0" << " " << true << refused << "请输入本次提走金额！";
    QTest::newRow("zero float confirmed") << "0" << "326.3" << true << ready << "";
    // A negative float, where more was taken than the drawer holds, passes without a question.
    QTest::newRow("negative float") << "-73.7" << "400" << false << ready << "";
    QTest::newRow("taken beyond range") << "10" << "100000000000000000000" << false << refused
                                        << "金额超出允许的范围，请重新输入！";
}

void tst_Shifts::handoverChecks()
{
    QFETCH(QString, left);
    QFETCH(QString, taken);
    QFETCH(bool, zeroConfirmed);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    // This call runs without a TestShop; the third input, the note, is empty.
    const HandoverCheck check = ShiftHandover::Check({left, taken, {}}, zeroConfirmed);
    QCOMPARE(int(check.outcome), outcome);
    QCOMPARE(check.message, message);
}

void tst_Shifts::handoverStoredAndFloatChain()
{
    TestShop shop;
    openShift(QStringLiteral("200"));
    addSale({.cashDue = 150.5});
    addTopUp(50, at(12));
    const ShiftFigures figures = ShiftHandover::ComputeShiftFigures();
    // 200 declared + 150.5 cash sale + 50 top-up = 400.5.
    QCOMPARE(figures.XianJinZongE, QStringLiteral("400.5"));
    const QString left = ShiftHandover::FloatLeftForNextShift(figures.XianJinZongE, QStringLiteral("300"));
    // 400.5 - 300 = 100.5 left for the next shift.
    QCOMPARE(left, QStringLiteral("100.5"));
    // Store marks the shift handed over and writes one detail row per figure line.
    QVERIFY(ShiftHandover::Store(figures, {left, QStringLiteral("300"), QStringLiteral("零钱不多了")}));

    const QVariantMap shift = FirstRow(QStringLiteral("select * from JiaoBan"));
    QCOMPARE(shift.value(QStringLiteral("State")).toInt(), 1);
    QCOMPARE(shift.value(QStringLiteral("BeiYongJin")).toDouble(), 100.5);
    QCOMPARE(shift.value(QStringLiteral("TiZou")).toDouble(), 300.0);
    QCOMPARE(shift.value(QStringLiteral("LiuYan")).toString(), QStringLiteral("零钱不多了"));
    // The handover time is the clock, which openShift left at Now.
    QCOMPARE(shift.value(QStringLiteral("JiaoBanDt")).toString(), QStringLiteral("2026-03-08 16:00:00"));
    QStringList stored;
    // Each detail row carries the shift number and Flag 0; reading by ID gives back the lines in
    // the order of the figures.
    SqlQuery details = Exec(QStringLiteral("select * from JiaoBanDetail order by ID"));
    while (details.next()) {
        QCOMPARE(details.value(QStringLiteral("JiaoBanNum")).toString(), figures.JiaoBanNum);
        QCOMPARE(details.value(QStringLiteral("Flag")).toInt(), 0);
        stored << details.value(QStringLiteral("Name")).toString() + QLatin1Char('=')
                      + details.value(QStringLiteral("CValue")).toString();
    }
    QCOMPARE(stored, linesOf(figures));

    // The next cashier finds 100.5 declared but counts 90: the next handover starts from 100.5.
    shop.loginAs(AddUser({}));
    // Begin proposes the float stored at the last handover.
    QCOMPARE(PettyCash::Begin().YiLiuJinE, QStringLiteral("100.5"));
    // The next shift opens at 17:00, after the handover, and its figures are taken at 20:00.
    Clock::set(at(17));
    QVERIFY(PettyCash::OpenShift({QStringLiteral("100.5"), QStringLiteral("90"), QStringLiteral("少了")}).opened);
    Clock::set(at(20));
    const ShiftFigures next = ShiftHandover::ComputeShiftFigures();
    QCOMPARE(next.ShangCiYiLiu, QStringLiteral("100.5"));
    // The cash total starts from the declared 100.5, not the 90 counted.
    QCOMPARE(next.XianJinZongE, QStringLiteral("100.5"));
    // The previous cashier's sale and top-up belong to the previous shift.
    QCOMPARE(linesOf(next), QStringList{QStringLiteral("代金券数量=0张")});
}

void tst_Shifts::failedHandoverStoresNothing()
{
    TestShop shop;
    openShift(QStringLiteral("200"));
    addSale({.cashDue = 10});
    addTopUp(50, at(12));
    // The figures include a top-up line, so the trigger below can refuse the last insert.
    const ShiftFigures figures = ShiftHandover::ComputeShiftFigures();
    // The last figure line cannot be written.
    Exec(QStringLiteral("create trigger refuse before insert on JiaoBanDetail when NEW.Name = '会员卡充值' "
                        "begin select raise(abort, 'disk full'); end"));
    // Store reports failure instead of throwing.
    QVERIFY(!ShiftHandover::Store(figures, {QStringLiteral("60"), QStringLiteral("200"), {}}));
    // The detail rows written before the refused one are gone, and the shift row is unchanged, so
    // the details and the shift update are kept or dropped together.
    QCOMPARE(RowCount(QStringLiteral("JiaoBanDetail")), 0);
    const QVariantMap shift = FirstRow(QStringLiteral("select * from JiaoBan"));
    QCOMPARE(shift.value(QStringLiteral("State")).toInt(), 0);
    QVERIFY(shift.value(QStringLiteral("BeiYongJin")).isNull());
}

void tst_Shifts::recordQueryListsHandedOverShiftsOnly()
{
    TestShop shop;
    Clock::set(Now);
    // A shift with a handover time gets State 1; a NULL time makes it open with State 0.
    const auto addShift = [](const QString &num, const QVariant &handedOver) {
        Exec(QStringLiteral("insert into JiaoBan(JiaoBanNum, HostID, State, LoginDt, JiaoBanDt) values(:Num, "
                            "'LocalHost', :State, '2026-03-01 08:00:00', :Dt)"),
             {{QStringLiteral("Num"), num},
              {QStringLiteral("State"), handedOver.isNull() ? 0 : 1},
              {QStringLiteral("Dt"), handedOver}});
    };
    addShift(QStringLiteral("A"), QStringLiteral("2026-02-27 20:00:00"));
    addShift(QStringLiteral("B"), QStringLiteral("2026-03-05 20:00:00"));
    addShift(QStringLiteral("C"), QStringLiteral("2026-03-08 22:59:00"));
    addShift(QStringLiteral("D"), QVariant());   // open
    const auto numbers = [](const ShiftRecordQuery::Statement &statement) {
        QStringList found;
        SqlQuery query = Exec(statement.sql, statement.params);
        while (query.next())
            found << query.value(QStringLiteral("JiaoBanNum")).toString();
        found.sort();
        return found;
    };
    // Both defaults derive from the clock set at Now; the default end of 23:00 keeps C, handed
    // over at 22:59, inside.
    const QDateTime start = ShiftRecordQuery::DefaultStart();
    const QDateTime end = ShiftRecordQuery::DefaultEnd();
    QCOMPARE(start, QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    QCOMPARE(end, QDateTime(QDate(2026, 3, 8), QTime(23, 0)));
    using Range = TimeRange;
    // Between lists B and C; A was handed over before the start, and the open D is never listed.
    QCOMPARE(numbers(ShiftRecordQuery::Shifts(Range::Between, start, end)), QStringLiteral("B,C").split(QLatin1Char(',')));
    // Before lists only A.
    QCOMPARE(numbers(ShiftRecordQuery::Shifts(Range::Before, start, end)), QStringList{QStringLiteral("A")});
    // After lists B and C, both handed over after the start.
    QCOMPARE(numbers(ShiftRecordQuery::Shifts(Range::After, start, end)), QStringLiteral("B,C").split(QLatin1Char(',')));
}

// Runs without a widget application, since these tests open no windows.
QTEST_GUILESS_MAIN(tst_Shifts)
#include "tst_shifts.moc"
