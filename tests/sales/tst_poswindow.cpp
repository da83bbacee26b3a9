/*
 * Drives the counter window as a cashier or scanner would, with simulated keys, clicks and the
 * window's public actions, on a fresh TestShop per case. seedGoods() adds three goods whose codes
 * overlap on purpose, and showCounter() sizes, shows and activates the window and focuses the
 * entry box, which the typing cases need first. Windows the counter would open (member choice,
 * settings, checkout) and its display output are replaced through TForm_POS::hooks(), each time
 * under a ScopedHooks object that restores the old hooks when the case ends. Results are read from
 * the ticket, the database tables, child widgets found by object name and the recorded messages;
 * yes/no prompts are answered in advance with setNextAnswer.
 */
#include "AppGlobals.h"
#include "BasketModel.h"
#include "Builders.h"
#include "Clock.h"
#include "Database.h"
#include "MemberDiscount.h"
#include "MyDataModule.h"
#include "ScopedHooks.h"
#include "TestFixture.h"
#include "Utils.h"
#include "Unit_GuaZhangList.h"
#include "Unit_POS.h"
#include "Unit_TeShuYaoQiu.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

// Drives the real counter window with keys, as a cashier (or a barcode scanner) would.
class tst_PosWindow : public QObject
{
    Q_OBJECT

private slots:
    void resumeOpenTicket_data();
    void resumeOpenTicket();
    void scannerBurstAddsOneLine_data();
    void scannerBurstAddsOneLine();
    void pinyinSearchAndEnter();
    void messagesForUnknownCodeAndEmptyBasket();
    void goodsButton();
    void editByKeyRefusesBadValues();
    void holdAndRecallByKeys();
    void cancelSale();
    void closeWithLinesKeepsTheTicket();
    void requirementsOnePerGroup();
    void memberChoice();
    void memberDiscountAtTheCounter();
    void footerShowsTheShop_data();
    void footerShowsTheShop();
    void fullScreenSettingKeepsTheCounterOpen();
    void enterWithinTheSearchDelayAddsTheFirstMatch();
    void basketLayoutIsKept();
    void refusedValueWhileMovingKeepsTheEditor();
    void basketFitsA1024By768Screen();
    void headingIsTheShopTitle_data();
    void headingIsTheShopTitle();

private:
    // 69012345678 is the start of 6901234567892, so a substring match would find both; 2001 is the
    // short code most cases type. Prices are 12, 11 and 10.
    static void seedGoods();
    static QLineEdit *entry(TForm_POS &pos) { return pos.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Num")); }
    // Key events only reach an active window, and the entry is focused last so later keyClicks
    // land in it.
    static void showCounter(TForm_POS &pos);
};

void tst_PosWindow::seedGoods()
{
    const qint64 tea = AddCategory({QStringLiteral("奶茶"), 1});
    AddGoods({.Name = QStringLiteral("珍珠奶茶"), .BianHao = QStringLiteral("6901234567892"), .DanJia = 12,
              .CategoryID = tea});
    AddGoods({.Name = QStringLiteral("珍珠奶绿"), .BianHao = QStringLiteral("69012345678"), .DanJia = 11,
              .CategoryID = tea});
    AddGoods({.Name = QStringLiteral("柠檬茶"), .BianHao = QStringLiteral("2001"), .DanJia = 10, .CategoryID = tea});
}

void tst_PosWindow::showCounter(TForm_POS &pos)
{
    pos.resize(1280, 800);
    pos.show();
    QApplication::setActiveWindow(&pos);
    QVERIFY(QTest::qWaitForWindowActive(&pos));
    entry(pos)->setFocus();
}

void tst_PosWindow::resumeOpenTicket_data()
{
    QTest::addColumn<bool>("withLines");
    QTest::newRow("with lines") << true;
    QTest::newRow("without lines") << false;
}

void tst_PosWindow::resumeOpenTicket()
{
    QFETCH(bool, withLines);
    TestShop shop;
    seedGoods();
    TicketRow ticket;
    // A fixed sell number so the resumed ticket can be matched by it.
    ticket.SellNum = QStringLiteral("20260101120000");
    if (withLines)
        ticket.lines = {TicketLine{.BianHao = QStringLiteral("2001"), .DanJia = 10, .ShuLiang = 2}};
    AddTicket(ticket);
    TForm_POS pos;
    showCounter(pos);
    // Only an open ticket with lines is resumed, 2 units at 10 giving 20; an empty one leaves no
    // current number and its Sell row is gone.
    QCOMPARE(pos.ticket().CurrentSellNum, withLines ? ticket.SellNum : QString());
    QCOMPARE(pos.ticket().BasketTotal.text(), withLines ? QStringLiteral("20") : QStringLiteral("0"));
    QCOMPARE(RowCount(QStringLiteral("Sell")), withLines ? 1 : 0);
    QCOMPARE(pos.findChild<QLabel *>(QStringLiteral("Label_FooterCount"))->text(),
             withLines ? QStringLiteral("总计：1笔") : QStringLiteral("总计：0笔"));
}

void tst_PosWindow::scannerBurstAddsOneLine_data()
{
    QTest::addColumn<bool>("searchAsYouType");
    QTest::newRow("search as you type") << true;
    QTest::newRow("plain code entry") << false;
}

void tst_PosWindow::scannerBurstAddsOneLine()
{
    QFETCH(bool, searchAsYouType);
    TestShop shop;
    seedGoods();
    // Run with search-as-you-type on and off; the scanned code must add one line the same way in
    // both.
    shop.dm().SetConfigBool(QStringLiteral("Form_PosConfig_CheckBox_QueryOnChange"), searchAsYouType, 0);
    QStringList shown;
    ScopedHooks<TForm_POS::Hooks> keep(TForm_POS::hooks());
    // Records each display call as code:value instead of writing to a port.
    TForm_POS::hooks().display = [&](int code, const QString &value) { shown << QString::number(code) + QLatin1Char(':') + value; };
    // The customer display is switched on so the counter calls the display hook after each added
    // unit.
    shop.dm().SetConfigBool(QStringLiteral("Form_PosConfig_CheckBox_KeXian"), true, 0);
    shop.dm().SetConfigStr(QStringLiteral("Form_PosConfig_LabeledEdit_KeXianPort"), shop.appDir() + QStringLiteral("none"), 0);
    TForm_POS pos;
    showCounter(pos);
    // "6901234567892" also contains the code of 珍珠奶绿: the scanned code must win.
    QTest::keyClicks(entry(pos), QStringLiteral("6901234567892"));
    QTest::keyClick(entry(pos), Qt::Key_Return);
    // The second unit changes its line in the list; the list is not read again.
    auto *list = pos.findChild<QTableView *>(QStringLiteral("DBGridEh_list"));
    // Spies attached after the first unit: a second unit of the same goods must change the
    // existing row (one dataChanged, no reset).
    QSignalSpy resets(list->model(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(list->model(), &QAbstractItemModel::dataChanged);
    QTest::keyClicks(entry(pos), QStringLiteral("6901234567892"));
    QTest::keyClick(entry(pos), Qt::Key_Return);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(list->model()->index(0, BasketModel::ShuLiang).data().toString(), QStringLiteral("2"));
    QCOMPARE(list->currentIndex().row(), 0);
    const QList<BasketLine> lines = pos.ticket().Lines();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.value(0).Name, QStringLiteral("珍珠奶茶"));
    QCOMPARE(lines.value(0).ShuLiang, 2.0);
    QVERIFY(entry(pos)->text().isEmpty());
    // The display got the running total after each unit: 12, then 2 × 12 = 24.
    QCOMPARE(shown, (QStringList{QStringLiteral("50:12"), QStringLiteral("50:24")}));
}

void tst_PosWindow::pinyinSearchAndEnter()
{
    TestShop shop;
    seedGoods();
    TForm_POS pos;
    showCounter(pos);
    QTest::keyClicks(entry(pos), QStringLiteral("nmc"));   // 柠檬茶
    auto *list = pos.findChild<QTableView *>(QStringLiteral("DBGridEh_Search"));
    // QTRY_ because the search list appears after a delay; "nmc" matches only one of the seeded
    // names.
    QTRY_VERIFY(list->isVisible() && list->model()->rowCount() == 1);
    QTest::keyClick(entry(pos), Qt::Key_Return);
    QCOMPARE(pos.ticket().Lines().value(0).BianHao, QStringLiteral("2001"));
    QVERIFY(!list->isVisible());
    // A keyword with LIKE wildcards is searched as text.
    QTest::keyClicks(entry(pos), QStringLiteral("%"));
    QTRY_VERIFY(list->isVisible());
    QTRY_COMPARE(list->model()->rowCount(), 0);
    // Escape closes only the search list; the counter stays open.
    QTest::keyClick(entry(pos), Qt::Key_Escape);
    QVERIFY(!list->isVisible());
    QVERIFY(pos.isVisible());
}

void tst_PosWindow::messagesForUnknownCodeAndEmptyBasket()
{
    TestShop shop;
    seedGoods();
    shop.dm().SetConfigBool(QStringLiteral("Form_PosConfig_CheckBox_QueryOnChange"), false, 0);
    TForm_POS pos;
    showCounter(pos);
    // Enter on an empty entry with an empty basket asks for goods instead of checking out.
    QTest::keyClick(entry(pos), Qt::Key_Return);
    QCOMPARE(shop.messages().lastText(), QStringLiteral("请先添加客户要购买的商品！"));
    QTest::keyClicks(entry(pos), QStringLiteral("999"));
    QTest::keyClick(entry(pos), Qt::Key_Return);
    QCOMPARE(shop.messages().lastText(), QStringLiteral("没有找到该编号的物品！"));
    // Deleting the last line and pressing Enter asks for goods again.
    entry(pos)->clear();
    QTest::keyClicks(entry(pos), QStringLiteral("2001"));
    QTest::keyClick(entry(pos), Qt::Key_Return);
    pos.DeleteCurrentLine();
    shop.messages().clear();
    bool checkedOut = false;
    ScopedHooks<TForm_POS::Hooks> keep(TForm_POS::hooks());
    // The hook only records that checkout was reached; with the last line deleted, Enter must stop
    // at the message before it.
    TForm_POS::hooks().checkout = [&](TForm_POS *, const QString &, const QString &) {
        checkedOut = true;
        return CheckoutFigures{};
    };
    QTest::keyClick(entry(pos), Qt::Key_Return);
    QCOMPARE(shop.messages().lastText(), QStringLiteral("请先添加客户要购买的商品！"));
    QVERIFY(!checkedOut);
}

void tst_PosWindow::goodsButton()
{
    TestShop shop;
    seedGoods();
    TForm_POS pos;
    showCounter(pos);
    QPushButton *button = nullptr;
    // Polled because the goods buttons may only exist some time after the window shows.
    QTRY_VERIFY((button = pos.findChild<QPushButton *>(QStringLiteral("GoodsButton_3"))) != nullptr);
    button->click();
    button->click();
    QCOMPARE(pos.ticket().Lines().value(0).Name, QStringLiteral("柠檬茶"));
    QCOMPARE(pos.ticket().Lines().value(0).ShuLiang, 2.0);
}

void tst_PosWindow::editByKeyRefusesBadValues()
{
    TestShop shop;
    seedGoods();
    TForm_POS pos;
    showCounter(pos);
    for (int i = 0; i < 3; ++i) {
        QTest::keyClicks(entry(pos), QStringLiteral("2001"));
        QTest::keyClick(entry(pos), Qt::Key_Return);
    }
    // F7 opens an in-place quantity editor on the current line, holding its quantity 3.
    QTest::keyClick(&pos, Qt::Key_F7);
    QLineEdit *editor = nullptr;
    QTRY_VERIFY((editor = pos.findChild<QLineEdit *>(QStringLiteral("Editor_ShuLiang"))) != nullptr);
    QCOMPARE(editor->text(), QStringLiteral("3"));
    editor->setText(QStringLiteral("-1"));
    // -1 is refused with the numbers-only message and the editor stays open for another try.
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(shop.messages().lastText(), QStringLiteral("请输入数字！"));
    QVERIFY(pos.findChild<QLineEdit *>(QStringLiteral("Editor_ShuLiang")));   // still open
    editor->setText(QStringLiteral("2"));
    QTest::keyClick(editor, Qt::Key_Return);
    // 2 units at 10 give a line amount and basket total of 20.
    QCOMPARE(pos.ticket().Lines().value(0).JinE.toDouble(), 20.0);
    QCOMPARE(pos.ticket().BasketTotal.text(), QStringLiteral("20"));
}

void tst_PosWindow::holdAndRecallByKeys()
{
    TestShop shop;
    seedGoods();
    TForm_POS pos;
    showCounter(pos);
    QTest::keyClicks(entry(pos), QStringLiteral("2001"));
    QTest::keyClick(entry(pos), Qt::Key_Return);
    const QString held = pos.ticket().CurrentSellNum;
    // F2 holds the ticket: its Sell row stays with SellState -1 and the counter starts over with
    // no number.
    QTest::keyClick(&pos, Qt::Key_F2);
    QVERIFY(pos.ticket().CurrentSellNum.isEmpty());
    QCOMPARE(RowCount(QStringLiteral("Sell"), QStringLiteral("SellState = -1")), 1);

    // F3 opens a modal list whose loop blocks the key click; this zero-delay timer runs inside
    // that loop, checks the one held ticket and picks it with Enter.
    QTimer::singleShot(0, this, [] {
        auto *list = qobject_cast<TForm_GuaZhangList *>(QApplication::activeModalWidget());
        QVERIFY(list);
        QCOMPARE(list->findChild<QListWidget *>()->count(), 1);
        QTest::keyClick(list, Qt::Key_Return);
    });
    QTest::keyClick(&pos, Qt::Key_F3);
    QCOMPARE(pos.ticket().CurrentSellNum, held);
    QCOMPARE(pos.ticket().BasketTotal.text(), QStringLiteral("10"));
    // Recalled, the ticket is open again (SellState 0) with its total of 10.
    QCOMPARE(RowCount(QStringLiteral("Sell"), QStringLiteral("SellState = 0")), 1);

    // With lines in the basket, "No" to merging changes nothing.
    QTest::keyClick(&pos, Qt::Key_F2);
    QTest::keyClicks(entry(pos), QStringLiteral("2001"));
    QTest::keyClick(entry(pos), Qt::Key_Return);
    // Answered in advance with 7, the value the comment above calls No, read when the merge
    // question is asked.
    shop.messages().setNextAnswer(7);
    QTest::keyClick(&pos, Qt::Key_F3);
    QCOMPARE(shop.messages().lastText(), QStringLiteral("是否要合并单子？"));
    // Refusing the merge leaves the held ticket as it was: still one row with SellState -1.
    QCOMPARE(RowCount(QStringLiteral("Sell"), QStringLiteral("SellState = -1")), 1);
}

void tst_PosWindow::cancelSale()
{
    TestShop shop;
    seedGoods();
    TForm_POS pos;
    showCounter(pos);
    QTest::keyClicks(entry(pos), QStringLiteral("2001"));
    QTest::keyClick(entry(pos), Qt::Key_Return);
    // The first cancel prompt is refused, so the line remains; the second is accepted and removes
    // both the ticket and its lines.
    shop.messages().setNextAnswer(7);
    QTest::keyClick(&pos, Qt::Key_F4);
    QCOMPARE(RowCount(QStringLiteral("SellRecord")), 1);
    shop.messages().setNextAnswer(6);
    QTest::keyClick(&pos, Qt::Key_F4);
    QCOMPARE(RowCount(QStringLiteral("Sell")), 0);
    QCOMPARE(RowCount(QStringLiteral("SellRecord")), 0);
    // After cancelling, the summary starts with 0 owed for the last sale.
    QVERIFY(pos.summaryText().startsWith(QStringLiteral("上笔应收：0元")));
}

void tst_PosWindow::closeWithLinesKeepsTheTicket()
{
    TestShop shop;
    seedGoods();
    QString number;
    {
        TForm_POS pos;
        showCounter(pos);
        QTest::keyClicks(entry(pos), QStringLiteral("2001"));
        QTest::keyClick(entry(pos), Qt::Key_Return);
        // Kept to check that reopening the counter resumes this same ticket.
        number = pos.ticket().CurrentSellNum;
        shop.messages().setNextAnswer(7);
        // Escape with lines asks first: refusing keeps the window, agreeing closes it, and the
        // ticket stays stored for the next opening.
        QTest::keyClick(&pos, Qt::Key_Escape);
        QVERIFY(pos.isVisible());
        shop.messages().setNextAnswer(6);
        QTest::keyClick(&pos, Qt::Key_Escape);
        QVERIFY(!pos.isVisible());
        QCOMPARE(shop.messages().lastText(), QStringLiteral("还未销售完成确定要退出系统？"));
    }
    TForm_POS again;
    showCounter(again);
    QCOMPARE(again.ticket().CurrentSellNum, number);
    QCOMPARE(again.ticket().LineCount(), 1);
}

void tst_PosWindow::requirementsOnePerGroup()
{
    TestShop shop;
    // Two groups of two names; the dialog keeps at most one ticked name per group.
    Exec(QStringLiteral("insert into TeShuYaoQiu(Name, GroupName) values('少冰', '冰度'), ('去冰', '冰度'), "
                        "('半糖', '甜度'), ('全糖', '甜度')"));
    // The ticked names come in as one comma list; 已下架 is not in the table.
    TForm_TeShuYaoQiu dialog(QStringLiteral("去冰,全糖,已下架"));
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("CheckListBox_TeShuYaoQiu"));
    QCOMPARE(dialog.Result(), QStringLiteral("去冰,全糖"));   // a name no longer offered is dropped
    list->item(1)->setCheckState(Qt::Checked);   // 少冰: 去冰 is unticked
    QCOMPARE(dialog.Result(), QStringLiteral("少冰,全糖"));
    // Item 5 is 全糖, the only tick in its group, as the result going from 少冰,全糖 to 少冰 shows.
    list->item(5)->setCheckState(Qt::Unchecked);
    QCOMPARE(dialog.Result(), QStringLiteral("少冰"));
}

// The member window's answer: a card chosen, removed, or nothing changed.
void tst_PosWindow::memberChoice()
{
    TestShop shop;
    seedGoods();
    ChoiceOutcome next = ChoiceOutcome::Chosen;
    QStringList asked;
    ScopedHooks<TForm_POS::Hooks> keep(TForm_POS::hooks());
    // Stands in for the member window; asked collects the card passed in, which is the ticket's
    // current card, empty at first.
    TForm_POS::hooks().member = [&](TForm_POS *, const QString &card) {
        asked << card;
        return MemberChoice{next, QStringLiteral("8001"), QStringLiteral("张三")};
    };
    TForm_POS pos;
    showCounter(pos);
    const auto ticketCard = [] { return ScalarValue(QStringLiteral("select HuiYuanKaHao from Sell")).toString(); };
    // Choosing a member writes the card to the ticket's Sell row even with an empty basket.
    pos.MemberButton();
    QCOMPARE(ticketCard(), QStringLiteral("8001"));
    next = ChoiceOutcome::Unchanged;
    pos.MemberButton();
    QCOMPARE(ticketCard(), QStringLiteral("8001"));
    next = ChoiceOutcome::Removed;
    pos.MemberButton();
    QCOMPARE(ticketCard(), QString());
    // Each call got the card the ticket held before it: none, then 8001 twice, since Removed
    // clears it only after the call.
    QCOMPARE(asked, (QStringList{QString(), QStringLiteral("8001"), QStringLiteral("8001")}));
}

// With the shop's member discount on, choosing a member discounts the basket on the
// screen at once and says so; taking the member off gives the full price back.
void tst_PosWindow::memberDiscountAtTheCounter()
{
    TestShop shop;
    seedGoods();
    MemberDiscount::SetEnabled(true);
    // ZheKou 9 on the member's category: 12 + 10 = 22 becomes 22 × 0.9 = 19.8 once the member is
    // chosen.
    const qint64 gold = AddMemberCategory({.Name = QStringLiteral("金卡"), .ZheKou = 9});
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("张三"), .PID = gold});
    ChoiceOutcome next = ChoiceOutcome::Chosen;
    ScopedHooks<TForm_POS::Hooks> keep(TForm_POS::hooks());
    TForm_POS::hooks().member = [&](TForm_POS *, const QString &) {
        return MemberChoice{next, QStringLiteral("8001"), QStringLiteral("张三")};
    };
    TForm_POS pos;
    showCounter(pos);
    for (const char *code : {"6901234567892", "2001"}) {
        QTest::keyClicks(entry(pos), QLatin1String(code));
        QTest::keyClick(entry(pos), Qt::Key_Return);
    }
    auto *sum = pos.findChild<QLabel *>(QStringLiteral("Label_FooterSum"));
    auto *info = pos.findChild<QLabel *>(QStringLiteral("Label_BottomInfo"));
    QCOMPARE(pos.ticket().BasketTotal.text(), QStringLiteral("22"));
    pos.MemberButton();
    QCOMPARE(pos.ticket().BasketTotal.text(), QStringLiteral("19.8"));
    // The footer sum uses the app's money format, so the expected text is built the same way
    // rather than written out.
    QCOMPARE(sum->text(), FormatNumber(19.8, App().MoneyFormat));
    QCOMPARE(info->text(), QStringLiteral("会员：张三(8001)  会员折扣：9折"));
    next = ChoiceOutcome::Removed;
    pos.MemberButton();
    QCOMPARE(pos.ticket().BasketTotal.text(), QStringLiteral("22"));
    QCOMPARE(info->text(), QString());
}

// The footer names the shop (its chain store number once registered), never the
// workstation name stored in the tickets.
void tst_PosWindow::footerShowsTheShop_data()
{
    QTest::addColumn<QString>("storeNumber");
    QTest::addColumn<QString>("storeName");
    QTest::addColumn<QString>("shown");
    // A store number, once set, wins over the store name; with neither, the receipt title is
    // shown.
    QTest::newRow("a shop on its own: its receipt title") << "" << "" << "沐岚川蛋糕房";
    QTest::newRow("a store with a name only") << "" << "河西店" << "河西店";
    QTest::newRow("a registered chain store") << "0012" << "河西店" << "0012";
}

void tst_PosWindow::footerShowsTheShop()
{
    QFETCH(QString, storeNumber);
    QFETCH(QString, storeName);
    QFETCH(QString, shown);
    TestShop shop;
    // Both columns are set for every row, empty strings covering a shop without a number or name.
    Exec(QStringLiteral("update Versions set DianPuBianHao = :N, DianPuName = :M"),
         {{QStringLiteral("N"), storeNumber}, {QStringLiteral("M"), storeName}});
    TForm_POS pos;
    const QString footer = pos.findChild<QLabel *>(QStringLiteral("Label_Version"))->text();
    QVERIFY2(footer.contains(QStringLiteral("门店号：") + shown + QStringLiteral("  ")), qPrintable(footer));
    // The footer must not contain HostID() anywhere, whatever else it shows.
    QVERIFY2(!footer.contains(HostID()), qPrintable(footer));
}

void tst_PosWindow::fullScreenSettingKeepsTheCounterOpen()
{
    TestShop shop;
    seedGoods();
    ScopedHooks<TForm_POS::Hooks> keep(TForm_POS::hooks());
    // Stands in for the settings dialog and turns full screen on, as if the user had saved it.
    TForm_POS::hooks().settings = [&](TForm_POS *) {
        shop.dm().SetConfigBool(QStringLiteral("Form_PosConfig_CheckBox_QuanPing"), true, 0);
        return true;
    };
    TForm_POS pos;
    pos.resize(1024, 768);
    bool shownAfterF10 = false;
    // exec() blocks in the counter's own loop, so F10 and done(7) are queued to run inside it; the
    // inner zero-delay timer lets F10's handling finish before closing.
    QTimer::singleShot(0, &pos, [&] {
        QTest::keyClick(&pos, Qt::Key_F10);
        shownAfterF10 = pos.isVisible();
        QTimer::singleShot(0, &pos, [&] { pos.done(7); });
    });
    // Only the test's own done(7) ends the modal counter.
    QCOMPARE(pos.exec(), 7);
    QVERIFY(shownAfterF10);
    QVERIFY(!pos.windowFlags().testFlag(Qt::FramelessWindowHint));   // the frame changes at the next opening
}

void tst_PosWindow::headingIsTheShopTitle_data()
{
    QTest::addColumn<QString>("stored");   // the user's own heading; "-": none stored yet
    QTest::addColumn<QString>("shown");
    QTest::newRow("none stored") << "-" << "街角甜品屋";
    QTest::newRow("left empty") << "" << "街角甜品屋";
    // A heading equal to the default an earlier version stored counts as unset and gives way to
    // the shop title.
    QTest::newRow("stored by an earlier version as its default") << "沐岚川奶茶店收银系统" << "街角甜品屋";
    QTest::newRow("typed by the user") << "一号收银台" << "一号收银台";
}

void tst_PosWindow::headingIsTheShopTitle()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    TestShop shop;
    shop.dm().SetConfigStr(QStringLiteral("LabeledEdit_Title"), QStringLiteral("街角甜品屋"), 1);
    // Called after storing the title so the data module holds it before the counter is built.
    shop.dm().LoadDisplaySettings();
    if (stored != QLatin1String("-"))
        shop.dm().SetConfigStr(QStringLiteral("Form_PosConfig_LabeledEdit_PosTopTxt"), stored, 0);
    TForm_POS pos;
    QCOMPARE(pos.findChild<QLabel *>(QStringLiteral("Label_Title"))->text(), shown);
    // The same text is used for the heading label and the window title.
    QCOMPARE(pos.windowTitle(), shown);
}

void tst_PosWindow::enterWithinTheSearchDelayAddsTheFirstMatch()
{
    TestShop shop;
    seedGoods();
    TForm_POS pos;
    showCounter(pos);
    // Enter follows the typing at once, before the search list has appeared.
    QTest::keyClicks(entry(pos), QStringLiteral("nmc"));
    // Enter arrives before the search delay has run out; the counter must still add the first
    // match for the typed keyword, code 2001.
    QTest::keyClick(entry(pos), Qt::Key_Return);
    QCOMPARE(pos.ticket().Lines().value(0).BianHao, QStringLiteral("2001"));
    QVERIFY(shop.messages().lastText().isEmpty());
    QTest::keyClicks(entry(pos), QStringLiteral("xyz"));
    QTest::keyClick(entry(pos), Qt::Key_Return);
    // A keyword with no match gets the unknown-code message and adds no line.
    QCOMPARE(shop.messages().lastText(), QStringLiteral("没有找到该编号的物品！"));
    QCOMPARE(pos.ticket().LineCount(), 1);
}

void tst_PosWindow::basketLayoutIsKept()
{
    TestShop shop;
    seedGoods();
    // Looked up by field name, since the column's visual position changes with the saved layout.
    const int daoGou = BasketModel::columnOf(QStringLiteral("DaoGou"));
    {
        TForm_POS pos;
        showCounter(pos);
        auto *list = pos.findChild<QTableView *>(QStringLiteral("DBGridEh_list"));
        // Width and order are changed inside a scope, so destroying the window must save them for
        // the new one to reload.
        list->setColumnWidth(daoGou, 143);
        list->horizontalHeader()->moveSection(list->horizontalHeader()->visualIndex(daoGou), 0);
    }
    TForm_POS again;
    showCounter(again);
    auto *list = again.findChild<QTableView *>(QStringLiteral("DBGridEh_list"));
    QCOMPARE(list->columnWidth(daoGou), 143);
    QCOMPARE(list->horizontalHeader()->logicalIndex(0), daoGou);
}

void tst_PosWindow::refusedValueWhileMovingKeepsTheEditor()
{
    TestShop shop;
    seedGoods();
    TForm_POS pos;
    showCounter(pos);
    for (const char *code : {"2001", "69012345678"}) {
        QTest::keyClicks(entry(pos), QString::fromLatin1(code));
        QTest::keyClick(entry(pos), Qt::Key_Return);
    }
    auto *list = pos.findChild<QTableView *>(QStringLiteral("DBGridEh_list"));
    const int row = list->currentIndex().row();
    QTest::keyClick(&pos, Qt::Key_F7);
    QLineEdit *editor = nullptr;
    QTRY_VERIFY((editor = pos.findChild<QLineEdit *>(QStringLiteral("Editor_ShuLiang"))) != nullptr);
    editor->setText(QStringLiteral("-1"));
    // Moves off the edited row in whichever direction exists, so leaving the row triggers the
    // check of -1.
    QTest::keyClick(editor, row == 0 ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(shop.messages().lastText(), QStringLiteral("请输入数字！"));
    QCOMPARE(pos.findChild<QLineEdit *>(QStringLiteral("Editor_ShuLiang")), editor);   // still open
    // The refused value also stops the move: the current row is unchanged.
    QCOMPARE(list->currentIndex().row(), row);
    // Esc leaves the edit mode with the whole line highlighted again.
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!pos.findChild<QLineEdit *>(QStringLiteral("Editor_ShuLiang")));
    // After Escape the whole row is selected and focus is back in the entry box.
    QVERIFY(list->selectionModel()->isRowSelected(row, QModelIndex()));
    QVERIFY(entry(pos)->hasFocus());
}

// On a 1024 x 768 screen every basket column is on screen without scrolling sideways.
void tst_PosWindow::basketFitsA1024By768Screen()
{
    TestShop shop;
    seedGoods();
    TForm_POS pos;
    pos.resize(1024, 768);
    pos.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pos));
    for (const char *code : {"6901234567892", "2001"}) {
        QTest::keyClicks(entry(pos), QString::fromLatin1(code));
        QTest::keyClick(entry(pos), Qt::Key_Return);
    }
    auto *list = pos.findChild<QTableView *>(QStringLiteral("DBGridEh_list"));
    // QTRY_ because column widths settle after layout; the header's total length must fit in the
    // viewport.
    QTRY_VERIFY(list->horizontalHeader()->length() <= list->viewport()->width());
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    // Saves a screenshot only when CORVANE_SHOTS names a directory; it does not affect the result.
    if (!qEnvironmentVariableIsEmpty("CORVANE_SHOTS"))
        pos.grab().save(qEnvironmentVariable("CORVANE_SHOTS") + QStringLiteral("/counter-1024.png"));
}

QTEST_MAIN(tst_PosWindow)
#include "tst_poswindow.moc"
