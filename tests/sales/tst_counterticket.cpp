/*
 * Exercises CounterTicket against a fresh TestShop database, with Clock pinned so that ticket
 * numbers and stamps are predictable. Each slot adds goods through the builders, drives the ticket
 * through AddGoods, EditLine, Hold, Recall, CancelSale or ChooseMember, and then checks two
 * things: the Sell and SellRecord rows read back with FirstRow, RowCount and ScalarValue, and the
 * ticket's own view through Lines() and BasketTotal. The tickets share one database, so a ticket
 * object that is destroyed or forgotten leaves its rows behind for the next ticket or for
 * ResumeOpenTicket and Recall to pick up.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Clock.h"
#include "CounterTicket.h"
#include "Database.h"
#include "MemberDiscount.h"
#include "Receipt.h"
#include "TestFixture.h"
#include "Utils.h"

#include <QTest>

#include <algorithm>

// Every slot builds its own TestShop and sets Clock before adding goods, so no state carries over
// between slots.
class tst_CounterTicket : public QObject
{
    Q_OBJECT

private slots:
    void ticketRowsAsWritten();
    void resume_data();
    void resume();
    void sameCodeTwiceVersusMadeToOrder();
    void stockRule_data();
    void stockRule();
    void promotionBoundary_data();
    void promotionBoundary();
    void ticketNumbersWithinOneSecond();
    void totalInShopFormat();
    void editChecks_data();
    void editChecks();
    void recalculationOrder();
    void deleteLastLine();
    void cancelSale();
    void holdAndRecall();
    void recallMergeKeepsBothLines();
    void undoPaymentAttachments();
    void setSellValueOnlyKnownColumns();
    void lineTextsLongerThanTheirColumns();
    void memberDiscount_data();
    void memberDiscount();

private:
    GoodsItem goods(const QString &code);
};

// Looks goods up by code and aborts the whole run with qFatal when none exist, so AddGoods must
// come first.
GoodsItem tst_CounterTicket::goods(const QString &code)
{
    const std::optional<GoodsItem> found = FindGoodsByCode(code);
    if (!found)
        qFatal("no goods %s", qPrintable(code));
    return *found;
}

void tst_CounterTicket::ticketRowsAsWritten()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 3, 8), QTime(14, 30, 5)));
    AddGoods({.Name = QStringLiteral("珍珠奶茶"), .BianHao = QStringLiteral("6901"), .DanJia = 12.345});
    CounterTicket ticket;
    // The first unit on an empty ticket also creates the Sell row; there was no row before this
    // call.
    QVERIFY(ticket.AddGoods(goods(QStringLiteral("6901"))).added);
    // The number is the clock to the second, so 14:30:05 ends the number in 143005.
    QCOMPARE(ticket.CurrentSellNum, QStringLiteral("20260308143005"));
    const QVariantMap sell = FirstRow(QStringLiteral("select * from Sell"));
    QCOMPARE(sell.value(QStringLiteral("SellState")).toInt(), 0);
    QCOMPARE(sell.value(QStringLiteral("HostID")).toString(), QStringLiteral("LocalHost"));
    QCOMPARE(sell.value(QStringLiteral("ZhiFuShouDuan")).toString(), QStringLiteral("现金"));
    QCOMPARE(sell.value(QStringLiteral("Seller")).toString(), QStringLiteral("管理员"));
    QCOMPARE(sell.value(QStringLiteral("CreateDt")).toString(), QStringLiteral("2026-03-08 14:30:05"));
    const QVariantMap line = FirstRow(QStringLiteral("select * from SellRecord"));
    QCOMPARE(line.value(QStringLiteral("DanJia")).toDouble(), 12.35);   // the price in NumberFormat "0.##"
    QCOMPARE(line.value(QStringLiteral("JinE")).toDouble(), 12.35);
    // ZheKou 10 is the undiscounted value; recalculationOrder shows 8 taking 20% off and 12 adding
    // 20%.
    QCOMPARE(line.value(QStringLiteral("ZheKou")).toDouble(), 10.0);
    QCOMPARE(line.value(QStringLiteral("ShuLiang")).toDouble(), 1.0);
    QCOMPARE(line.value(QStringLiteral("PeiSongStateID")).toInt(), -1);
    QCOMPARE(line.value(QStringLiteral("DaoGou")).toString(), QStringLiteral("管理员"));
    QCOMPARE(line.value(QStringLiteral("Nian")).toInt(), 2026);
    QCOMPARE(line.value(QStringLiteral("Ri")).toInt(), 8);
    QCOMPARE(line.value(QStringLiteral("BeiZhu")).toString(), QString());
    QCOMPARE(ticket.BasketTotal.text(), QStringLiteral("12.35"));
}

void tst_CounterTicket::resume_data()
{
    QTest::addColumn<bool>("withLines");
    QTest::newRow("with lines") << true;
    QTest::newRow("without lines") << false;
}

void tst_CounterTicket::resume()
{
    QFETCH(bool, withLines);
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 3, 8), QTime(14, 30, 5)));
    AddGoods({.BianHao = QStringLiteral("1"), .DanJia = 8});
    {
        CounterTicket first;
        // Creates the Sell row with no lines; leaving the scope destroys the object but not the
        // open row.
        first.EnsureTicket();
        if (withLines) {
            first.AddGoods(goods(QStringLiteral("1")));
            first.AddGoods(goods(QStringLiteral("1")));
        }
    }
    // An open ticket of another workstation is not ours.
    Exec(QStringLiteral("insert into Sell(SellNum, HostID, SellState) values('1', 'OtherHost', 0)"));
    CounterTicket reopened;
    // True only when this host's open ticket has lines; an open ticket without lines is deleted
    // rather than resumed.
    QCOMPARE(reopened.ResumeOpenTicket(), withLines);
    if (withLines) {
        QCOMPARE(reopened.CurrentSellNum, QStringLiteral("20260308143005"));
        // Both units of 8 went onto one line: 2 × 8 = 16.
        QCOMPARE(reopened.BasketTotal.text(), QStringLiteral("16"));
    } else {
        QVERIFY(reopened.CurrentSellNum.isEmpty());
        QCOMPARE(RowCount(QStringLiteral("Sell"), QStringLiteral("HostID = 'LocalHost'")), 0);
    }
    QCOMPARE(RowCount(QStringLiteral("Sell"), QStringLiteral("HostID = 'OtherHost'")), 1);
}

void tst_CounterTicket::sameCodeTwiceVersusMadeToOrder()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 3, 8), QTime(14, 30, 5)));
    AddGoods({.Name = QStringLiteral("奶茶"), .BianHao = QStringLiteral("A"), .DanJia = 9});
    AddGoods({.Name = QStringLiteral("生日蛋糕"), .BianHao = QStringLiteral("B"), .DanJia = 88, .ShuLiang = 0,
              .YuDing = QStringLiteral("是")});
    CounterTicket ticket;
    // Each unit hands back its line as stored, and whether it made the line.
    const auto add = [this, &ticket](const QString &code, bool newLine) {
        const CounterTicket::AddResult result = ticket.AddGoods(goods(code));
        QCOMPARE(result.newLine, newLine);
        const QList<BasketLine> stored = ticket.Lines();
        const auto it = std::find_if(stored.begin(), stored.end(),
                                     [&result](const BasketLine &line) { return line.ID == result.line.ID; });
        QVERIFY(it != stored.end());
        QCOMPARE(result.line.BianHao, code);
        QCOMPARE(result.line.ShuLiang, it->ShuLiang);
        QCOMPARE(result.line.JinE, it->JinE);
        QCOMPARE(result.line.Name, it->Name);
    };
    for (int i = 0; i < 2; ++i) {
        add(QStringLiteral("A"), i == 0);
        // B has stock 0 and YuDing "是", so it is sold anyway, and each unit gets a line of its
        // own.
        add(QStringLiteral("B"), true);
    }
    const QList<BasketLine> lines = ticket.Lines();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].ShuLiang, 2.0);
    QCOMPARE(lines[0].JinE.toDouble(), 18.0);
    QCOMPARE(lines[1].BianHao, QStringLiteral("B"));
    QCOMPARE(lines[2].BianHao, QStringLiteral("B"));
    QCOMPARE(lines[2].ShuLiang, 1.0);
    // 2 × 9 + 88 + 88 = 194.
    QCOMPARE(ticket.BasketTotal.text(), QStringLiteral("194"));
}

void tst_CounterTicket::stockRule_data()
{
    QTest::addColumn<double>("stock");
    QTest::addColumn<QString>("yuDing");
    QTest::addColumn<bool>("sold");
    // Of these rows, only stock exactly 0 together with YuDing "否" is refused.
    QTest::newRow("stock 0, not made to order") << 0.0 << "否" << false;
    QTest::newRow("stock below 0 is sold") << -3.0 << "否" << true;
    QTest::newRow("stock 0, made to order") << 0.0 << "是" << true;
    QTest::newRow("stock 0, no made-to-order mark") << 0.0 << "" << true;
}

void tst_CounterTicket::stockRule()
{
    QFETCH(double, stock);
    QFETCH(QString, yuDing);
    QFETCH(bool, sold);
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 3, 8), QTime(14, 30, 5)));
    AddGoods({.BianHao = QStringLiteral("S"), .ShuLiang = stock, .YuDing = yuDing});
    CounterTicket ticket;
    const CounterTicket::AddResult result = ticket.AddGoods(goods(QStringLiteral("S")));
    QCOMPARE(result.added, sold);
    QCOMPARE(RowCount(QStringLiteral("SellRecord")), sold ? 1 : 0);
    if (!sold) {
        QCOMPARE(result.refusal, QStringLiteral("库存为空不能销售！"));
        QCOMPARE(result.picture, 2);
        // A refused unit must not create the Sell row either, so the stock check runs before the
        // ticket is made.
        QCOMPARE(RowCount(QStringLiteral("Sell")), 0);   // nothing is written
    }
}

void tst_CounterTicket::promotionBoundary_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<double>("price");
    const QDateTime end(QDate(2026, 3, 8), QTime(18, 0));
    // The end instant itself still sells at the promotion price; one second later it is DanJia
    // again.
    QTest::newRow("before the end") << end.addSecs(-1) << 7.5;
    QTest::newRow("at the end") << end << 7.5;
    QTest::newRow("after the end") << end.addSecs(1) << 10.0;
}

void tst_CounterTicket::promotionBoundary()
{
    QFETCH(QDateTime, now);
    QFETCH(double, price);
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 3, 8), QTime(14, 30, 5)));
    // The goods are written at 14:30:05, and only then is the clock moved to the instant under
    // test.
    AddGoods({.BianHao = QStringLiteral("P"), .DanJia = 10, .CuXiaoJia = 7.5,
              .EndCuXiaoDt = QDateTime(QDate(2026, 3, 8), QTime(18, 0))});
    Clock::set(now);
    CounterTicket ticket;
    ticket.AddGoods(goods(QStringLiteral("P")));
    const BasketLine line = ticket.Lines().value(0);
    QCOMPARE(line.DanJia.toDouble(), price);
    // BeiZhu carries the promotion note only when the promotion price was used.
    QCOMPARE(line.BeiZhu, price < 10 ? QStringLiteral("[促销价销售，促销截止日期：2026-3-8]") : QString());
}

void tst_CounterTicket::ticketNumbersWithinOneSecond()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 3, 8), QTime(14, 30, 5)));
    AddGoods({.BianHao = QStringLiteral("1")});
    CounterTicket first;
    first.AddGoods(goods(QStringLiteral("1")));
    QVERIFY(first.Hold() == CounterTicket::HoldOutcome::Held);
    // Forget drops the held ticket from this object, leaving CurrentSellNum empty.
    first.Forget();
    CounterTicket second;
    second.AddGoods(goods(QStringLiteral("1")));
    QCOMPARE(first.CurrentSellNum, QString());
    // 143005 is already taken within the same second, so the next ticket gets 143006 and numbers
    // stay unique.
    QCOMPARE(second.CurrentSellNum, QStringLiteral("20260308143006"));
    QCOMPARE(RowCount(QStringLiteral("Sell")), 2);
}

void tst_CounterTicket::totalInShopFormat()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 3, 8), QTime(14, 30, 5)));
    // With one decimal, 1.25 is shown as 1.3.
    App().NumberFormat = QStringLiteral("0.#");
    AddGoods({.BianHao = QStringLiteral("1"), .DanJia = 1.25});
    AddGoods({.BianHao = QStringLiteral("2"), .DanJia = 1.25});
    CounterTicket ticket;
    ticket.AddGoods(goods(QStringLiteral("1")));
    ticket.AddGoods(goods(QStringLiteral("2")));
    // Each price is taken in the shop's format first: 1.3 + 1.3.
    QCOMPARE(ticket.BasketTotal.text(), QStringLiteral("2.6"));
    Exec(QStringLiteral("update SellRecord set JinE = 1.25"));
    // RefreshTotal re-reads the stored JinE values and formats their sum, 1.25 + 1.25 = 2.5,
    // rather than formatting each line first.
    QCOMPARE(ticket.RefreshTotal().text(), QStringLiteral("2.5"));
}

void tst_CounterTicket::editChecks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Empty input gets its own message, apart from the not-a-number one.
    QTest::newRow("empty") << "" << "字段内容不能为空，请输入！";
    QTest::newRow("minus") << "-1" << "请输入数字！";
    QTest::newRow("comma") << "1,5" << "请输入数字！";
    QTest::newRow("two points") << "1.2.3" << "请输入数字！";
    QTest::newRow("exponent") << "1e3" << "请输入数字！";
    QTest::newRow("above the limit") << "500000.01" << "请输入正确的数值！";
    // 500000 is inclusive; 500000.01 already gets the range message.
    QTest::newRow("the limit") << "500000" << "";
    QTest::newRow("plain") << "2" << "";
}

void tst_CounterTicket::editChecks()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 3, 8), QTime(14, 30, 5)));
    AddGoods({.BianHao = QStringLiteral("1"), .DanJia = 12});
    CounterTicket ticket;
    // The same text is tried in each editable numeric field, one after another.
    for (const char *field : {"ZheKou", "ShuLiang", "JinE", "DanJia"}) {
        // Each field on a line of its own: edits that add up (500000 × 500000 × …) go
        // beyond what an amount can hold and are refused for that.
        for (const auto &line : ticket.Lines())
            ticket.DeleteLine(line.ID);
        ticket.AddGoods(goods(QStringLiteral("1")));
        const qint64 id = ticket.Lines().value(0).ID;
        const CounterTicket::EditResult result = ticket.EditLine(id, QLatin1String(field), text);
        // ok is true exactly when no message is expected.
        QCOMPARE(result.ok, message.isEmpty());
        QCOMPARE(result.message, message);
        if (!message.isEmpty())
            QCOMPARE(result.picture, 2);
    }
    // After the loop only the DanJia field's line is left; its JinE is still 12 × 1 at ZheKou 10.
    if (!message.isEmpty())
        QCOMPARE(ticket.Lines().value(0).JinE.toDouble(), 12.0);   // refused values change nothing
}

void tst_CounterTicket::recalculationOrder()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 3, 8), QTime(14, 30, 5)));
    AddGoods({.BianHao = QStringLiteral("1"), .DanJia = 12});
    CounterTicket ticket;
    // All three units merge into one line: 3 × 12 = 36.
    for (int i = 0; i < 3; ++i)
        ticket.AddGoods(goods(QStringLiteral("1")));
    const qint64 id = ticket.Lines().value(0).ID;
    QCOMPARE(ticket.Lines().value(0).JinE.toDouble(), 36.0);
    QVERIFY(ticket.EditLine(id, QStringLiteral("ShuLiang"), QStringLiteral("2")).ok);
    // 2 × 12 = 24.
    QCOMPARE(ticket.Lines().value(0).JinE.toDouble(), 24.0);
    QVERIFY(ticket.EditLine(id, QStringLiteral("ZheKou"), QStringLiteral("8")).ok);
    // 24 × 8 / 10 = 19.2.
    QCOMPARE(ticket.Lines().value(0).JinE.toDouble(), 19.2);
    // An amount typed directly stays until price, quantity or discount change.
    QVERIFY(ticket.EditLine(id, QStringLiteral("JinE"), QStringLiteral("20")).ok);
    QCOMPARE(ticket.Lines().value(0).JinE.toDouble(), 20.0);
    QCOMPARE(ticket.Lines().value(0).ZheKou, 8.0);
    QVERIFY(ticket.EditLine(id, QStringLiteral("ShuLiang"), QStringLiteral("3")).ok);
    // Changing ShuLiang discards the typed 20 and recomputes: 3 × 12 × 8 / 10 = 28.8.
    QCOMPARE(ticket.Lines().value(0).JinE.toDouble(), 28.8);
    // Above 10 is a surcharge.
    QVERIFY(ticket.EditLine(id, QStringLiteral("ZheKou"), QStringLiteral("12")).ok);
    // 3 × 12 × 12 / 10 = 43.2.
    QCOMPARE(ticket.Lines().value(0).JinE.toDouble(), 43.2);
    QCOMPARE(ticket.BasketTotal.text(), QStringLiteral("43.2"));
    // A further unit of a discounted line is discounted too.
    ticket.AddGoods(goods(QStringLiteral("1")));
    QCOMPARE(ticket.Lines().value(0).ShuLiang, 4.0);
    // 4 × 12 × 12 / 10 = 57.6, so the merged unit takes the line's ZheKou.
    QCOMPARE(ticket.Lines().value(0).JinE.toDouble(), 57.6);
    // DaoGou is a text field and gets no numeric checks.
    QVERIFY(ticket.EditLine(id, QStringLiteral("DaoGou"), QStringLiteral("小王")).ok);
    QCOMPARE(ticket.Lines().value(0).DaoGou, QStringLiteral("小王"));
}

void tst_CounterTicket::deleteLastLine()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 3, 8), QTime(14, 30, 5)));
    AddGoods({.BianHao = QStringLiteral("1"), .DanJia = 5});
    CounterTicket ticket;
    ticket.AddGoods(goods(QStringLiteral("1")));
    ticket.DeleteLine(ticket.Lines().value(0).ID);
    QCOMPARE(ticket.LineCount(), 0);
    QCOMPARE(ticket.BasketTotal.text(), QStringLiteral("0"));
    // With no lines left, Hold reports Empty instead of holding an empty ticket.
    QVERIFY(ticket.Hold() == CounterTicket::HoldOutcome::Empty);
}

void tst_CounterTicket::cancelSale()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 3, 8), QTime(14, 30, 5)));
    AddGoods({.BianHao = QStringLiteral("1")});
    CounterTicket ticket;
    ticket.AddGoods(goods(QStringLiteral("1")));
    // A PeiSong row and voucher Q1 point at this ticket's number; Q2 points at another number and
    // must survive.
    Exec(QStringLiteral("insert into PeiSong(PeiSongNum, SellNum) values('P1', :S)"),
         {{QStringLiteral("S"), ticket.CurrentSellNum}});
    Exec(QStringLiteral("insert into DaiJinQuan(BianHao, StateID, State, XiaoFeiUID, SellNum) values('Q1', 1, '使用中', 1, :S), "
                        "('Q2', 1, '使用中', 2, 'other')"),
         {{QStringLiteral("S"), ticket.CurrentSellNum}});
    QVERIFY(ticket.CancelSale());
    QCOMPARE(RowCount(QStringLiteral("Sell")), 0);
    QCOMPARE(RowCount(QStringLiteral("SellRecord")), 0);
    // The ticket's PeiSong row is deleted together with the sale.
    QCOMPARE(RowCount(QStringLiteral("PeiSong")), 0);
    // Only this user's reserved voucher is released.
    QCOMPARE(FirstRow(QStringLiteral("select StateID, State, SellNum from DaiJinQuan where BianHao = 'Q1'")),
             (QVariantMap{{QStringLiteral("StateID"), 0}, {QStringLiteral("State"), QStringLiteral("未使用")},
                          {QStringLiteral("SellNum"), QString()}}));
    QCOMPARE(ScalarValue(QStringLiteral("select StateID from DaiJinQuan where BianHao = 'Q2'")).toInt(), 1);
}

void tst_CounterTicket::holdAndRecall()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 3, 8), QTime(14, 30, 5)));
    AddGoods({.BianHao = QStringLiteral("1"), .DanJia = 3});
    CounterTicket ticket;
    ticket.AddGoods(goods(QStringLiteral("1")));
    ticket.AddGoods(goods(QStringLiteral("1")));
    const QString number = ticket.CurrentSellNum;
    QVERIFY(ticket.Hold() == CounterTicket::HoldOutcome::Held);
    // Hold marks the lines with SellState -1; there is one row because both units merged.
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("SellState = -1")), 1);
    ticket.Forget();
    // HeldTickets is static and reads from the database, so it still lists the ticket after
    // Forget.
    QCOMPARE(CounterTicket::HeldTickets().size(), 1);
    QCOMPARE(CounterTicket::HeldTickets().value(0).SellNum, number);

    // The same object is reused after Forget; false recalls the ticket as its own instead of
    // merging it into a current one.
    QVERIFY(ticket.Recall(number, false));
    QCOMPARE(ticket.CurrentSellNum, number);
    QCOMPARE(ticket.BasketTotal.text(), QStringLiteral("6"));
    // Recall sets both the Sell row and its lines back to state 0 and removes the ticket from the
    // held list.
    QCOMPARE(RowCount(QStringLiteral("Sell"), QStringLiteral("SellState = 0")), 1);
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("SellState = 0")), 1);
    QVERIFY(CounterTicket::HeldTickets().isEmpty());
}

void tst_CounterTicket::recallMergeKeepsBothLines()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 3, 8), QTime(14, 30, 5)));
    AddGoods({.BianHao = QStringLiteral("1"), .DanJia = 3});
    CounterTicket held;
    held.AddGoods(goods(QStringLiteral("1")));
    held.SetSellValue(QStringLiteral("HuiYuanKaHao"), QStringLiteral("8001"));
    const QString heldNumber = held.CurrentSellNum;
    held.Hold();
    // Sixty seconds later, so the current ticket gets a different number from the held one.
    Clock::advance(60);
    CounterTicket current;
    current.AddGoods(goods(QStringLiteral("1")));
    // True moves the held ticket's lines into the current ticket and deletes the held Sell row.
    QVERIFY(current.Recall(heldNumber, true));
    // The recalled line is appended, not merged with the current line of the same code.
    QCOMPARE(current.LineCount(), 2);
    QCOMPARE(current.BasketTotal.text(), QStringLiteral("6"));
    QCOMPARE(RowCount(QStringLiteral("Sell")), 1);   // the held ticket's own row is gone
    // One more unit goes to one line only.
    current.AddGoods(goods(QStringLiteral("1")));
    // A new scan adds to the first matching line only.
    QCOMPARE(current.Lines().value(0).ShuLiang, 2.0);
    QCOMPARE(current.Lines().value(1).ShuLiang, 1.0);
}

void tst_CounterTicket::undoPaymentAttachments()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 3, 8), QTime(14, 30, 5)));
    AddGoods({.BianHao = QStringLiteral("1")});
    CounterTicket ticket;
    ticket.AddGoods(goods(QStringLiteral("1")));
    ticket.SetSellValue(QStringLiteral("HuiYuanKaHao"), QStringLiteral("8001"));
    ticket.SetSellValue(QStringLiteral("DaiJinQuan"), QStringLiteral("5"));
    ticket.SetSellValue(QStringLiteral("PeiSongNum"), QStringLiteral("P9"));
    // The lines are tied to the delivery by a direct update, so the undo must clear them as well.
    Exec(QStringLiteral("update SellRecord set PeiSongNum = 'P9'"));
    Exec(QStringLiteral("insert into PeiSong(PeiSongNum, SellNum) values('P9', :S)"),
         {{QStringLiteral("S"), ticket.CurrentSellNum}});
    // Clears the voucher amount and the delivery from the Sell row, from its lines and from
    // PeiSong, but not the member.
    ticket.UndoPaymentAttachments();
    const QVariantMap sell = FirstRow(QStringLiteral("select * from Sell"));
    QCOMPARE(sell.value(QStringLiteral("DaiJinQuan")).toDouble(), 0.0);
    QCOMPARE(sell.value(QStringLiteral("PeiSongNum")).toString(), QString());
    QCOMPARE(sell.value(QStringLiteral("HuiYuanKaHao")).toString(), QStringLiteral("8001"));   // the member stays
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("PeiSongNum = ''")), 1);
    QCOMPARE(RowCount(QStringLiteral("PeiSong")), 0);
}

void tst_CounterTicket::setSellValueOnlyKnownColumns()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 3, 8), QTime(14, 30, 5)));
    CounterTicket ticket;
    ticket.EnsureTicket();
    // A name that is not a known Sell column throws DbError instead of being written into the
    // update.
    QVERIFY_THROWS_EXCEPTION(DbError, ticket.SetSellValue(QStringLiteral("SellState = 100, Flag"), QStringLiteral("1")));
    // A value containing quotes is stored exactly as given.
    ticket.SetSellValue(QStringLiteral("HuiYuanKaHao"), QStringLiteral("x' or '1'='1"));
    QCOMPARE(ScalarValue(QStringLiteral("select HuiYuanKaHao from Sell")).toString(), QStringLiteral("x' or '1'='1"));
}

void tst_CounterTicket::lineTextsLongerThanTheirColumns()
{
    TestShop shop;
    // No clock is set here, because only the length checks matter.
    AddGoods({.Name = QStringLiteral("珍珠奶茶"), .BianHao = QStringLiteral("1")});
    // A goods row written before the widths were enforced.
    AddGoods({.Name = QString(100000, QChar(0x8336)), .BianHao = QStringLiteral("2")});
    CounterTicket ticket;
    QVERIFY(ticket.AddGoods(goods(QStringLiteral("1"))).added);
    const qint64 line = ScalarValue(QStringLiteral("select ID from SellRecord")).toLongLong();
    try {
        // The name is checked against its column width when the line is written, and DbError
        // reports the limit and the actual length.
        ticket.AddGoods(goods(QStringLiteral("2")));
        QFAIL("a name of 100,000 characters was sold");
    } catch (const DbError &error) {
        QCOMPARE(error.text(), QStringLiteral("名称不能超过100个字符（现有100000个）！"));
    }
    // The failed add wrote nothing; only the first line is there.
    QCOMPARE(RowCount(QStringLiteral("SellRecord")), 1);

    // DaoGou over 50 characters is refused through EditResult rather than thrown.
    const CounterTicket::EditResult edit = ticket.EditLine(line, QStringLiteral("DaoGou"), QString(51, QLatin1Char('d')));
    QVERIFY(!edit.ok);
    QCOMPARE(edit.message, QStringLiteral("导购不能超过50个字符（现有51个）！"));
    QVERIFY(ticket.EditLine(line, QStringLiteral("DaoGou"), QString(50, QLatin1Char('d'))).ok);

    // SetRequirements writes KouWei; 20 characters pass and 21 throw DbError.
    ticket.SetRequirements(line, QString(20, QChar(0x51B0)));
    QVERIFY_THROWS_EXCEPTION(DbError, ticket.SetRequirements(line, QString(21, QChar(0x51B0))));
    const QVariantMap row = FirstRow(QStringLiteral("select DaoGou, KouWei from SellRecord"));
    QCOMPARE(row.value(QStringLiteral("DaoGou")).toString(), QString(50, QLatin1Char('d')));
    QCOMPARE(row.value(QStringLiteral("KouWei")).toString(), QString(20, QChar(0x51B0)));
}

// The member category's discount on the ticket, a shop setting off by default: a
// chosen member's category discount goes onto the full-price lines and onto lines
// added later, exactly; a line discounted by hand keeps its own; taking the member
// off gives the full price back. The receipt shows the discount and what it saved.
void tst_CounterTicket::memberDiscount_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<double>("categoryZheKou");
    QTest::addColumn<QString>("withMember");     // basket total with the member chosen
    QTest::addColumn<QString>("withMore");       // after one more A and a new D
    // Off: 12.99 + 30 + 2.02 = 45.01, then 25.98 + 30 + 2.02 + 5.5 = 63.5.
    QTest::newRow("off: the counter as it was") << false << 9.0 << "45.01" << "63.5";
    // 11.69 + 27 + 2.02 = 40.71, then 23.38 + 27 + 2.02 + 4.95 = 57.35.
    QTest::newRow("on, 9折") << true << 9.0 << "40.71" << "57.35";
    // 11.04 + 25.5 + 2.02 = 38.56, then 22.08 + 25.5 + 2.02 + 4.68 = 54.28, where 5.5 × 8.5 / 10 =
    // 4.675 is taken as 4.68.
    QTest::newRow("on, 8.5折") << true << 8.5 << "38.56" << "54.28";
    QTest::newRow("on, a category without a discount") << true << 10.0 << "45.01" << "63.5";
}

void tst_CounterTicket::memberDiscount()
{
    QFETCH(bool, enabled);
    QFETCH(double, categoryZheKou);
    QFETCH(QString, withMember);
    QFETCH(QString, withMore);
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 3, 8), QTime(14, 30)));
    // The setting starts off in a fresh shop.
    QVERIFY(!MemberDiscount::Enabled());
    MemberDiscount::SetEnabled(enabled);
    // The category is created only after the setting is switched, so the setting applies to it.
    const qint64 gold = AddMemberCategory({.Name = QStringLiteral("金卡"), .ZheKou = categoryZheKou});
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("张三"), .PID = gold});
    AddGoods({.Name = QStringLiteral("奶茶"), .BianHao = QStringLiteral("A"), .DanJia = 12.99});
    AddGoods({.Name = QStringLiteral("蛋糕"), .BianHao = QStringLiteral("B"), .DanJia = 30});
    AddGoods({.Name = QStringLiteral("面包"), .BianHao = QStringLiteral("C"), .DanJia = 4.04});
    AddGoods({.Name = QStringLiteral("蛋挞"), .BianHao = QStringLiteral("D"), .DanJia = 5.5});
    CounterTicket ticket;
    ticket.AddGoods(goods(QStringLiteral("A")));
    ticket.AddGoods(goods(QStringLiteral("B")));
    ticket.AddGoods(goods(QStringLiteral("C")));
    // The bread is discounted by hand to 5折 first: 2.02.
    const qint64 bread = ticket.Lines().at(2).ID;
    QVERIFY(ticket.EditLine(bread, QStringLiteral("ZheKou"), QStringLiteral("5")).ok);
    ticket.SetSellValue(QStringLiteral("HuiYuanKaHao"), QStringLiteral("8001"));

    // Returns the applied ZheKou only when the setting is on and the category's ZheKou is below
    // 10; otherwise it returns nothing and the lines stay as they were.
    const std::optional<double> applied = ticket.ChooseMember(QStringLiteral("8001"));
    QCOMPARE(applied.has_value(), enabled && categoryZheKou < 10);
    QCOMPARE(ticket.BasketTotal.text(), withMember);
    // The hand-set 5 on the bread is not replaced by the category's value.
    QCOMPARE(ticket.Lines().at(2).ZheKou, 5.0);
    ticket.AddGoods(goods(QStringLiteral("A")));
    ticket.AddGoods(goods(QStringLiteral("D")));
    QCOMPARE(ticket.BasketTotal.text(), withMore);
    const QList<BasketLine> lines = ticket.Lines();
    QCOMPARE(lines.size(), 4);
    // The bread is left out of both sums: 25.98 + 30 + 5.5 = 61.48.
    const Money fullPrice = Money::fromDb(25.98) + Money::fromDb(30) + Money::fromDb(5.5);
    Money discounted;
    for (const BasketLine &line : lines) {
        if (line.ID != bread)
            discounted += line.JinE;
    }
    // Compared as Money, so each line must equal LineAmount exactly, with no float tolerance.
    QCOMPARE(discounted, applied ? MemberDiscount::LineAmount(Money::fromDb(12.99), 2, categoryZheKou)
                                       + MemberDiscount::LineAmount(Money::fromDb(30), 1, categoryZheKou)
                                       + MemberDiscount::LineAmount(Money::fromDb(5.5), 1, categoryZheKou)
                                 : fullPrice);

    // The receipt names the discount and what it took off.
    ReceiptSale sale;
    sale.SellNum = ticket.CurrentSellNum;
    sale.HuiYuanKaHao = QStringLiteral("8001");
    sale.HuiYuanName = QStringLiteral("张三");
    const QString receipt = BuildReceipt(sale).join(QLatin1Char('\n'));
    QCOMPARE(receipt.contains(QStringLiteral("会员折扣：")), bool(applied));
    if (applied) {
        QVERIFY2(receipt.contains(FormatNumber(categoryZheKou) + QStringLiteral("折")), qPrintable(receipt));
        // The saving shown is full price minus the discounted lines; for 9, 61.48 − 55.33 = 6.15.
        QVERIFY2(receipt.contains(QStringLiteral("￥") + (fullPrice - discounted).text()), qPrintable(receipt));
    }

    // The member taken off: full price again, the hand discount stays.
    ticket.ChooseMember(QString());
    QCOMPARE(ticket.BasketTotal.text(), QStringLiteral("63.5"));
    QCOMPARE(ticket.Lines().at(2).ZheKou, 5.0);
    QCOMPARE(ticket.Lines().at(2).JinE.toDouble(), 2.02);
}

QTEST_GUILESS_MAIN(tst_CounterTicket)
#include "tst_counterticket.moc"
