/*
 * Tests the cash windows built on the shift logic: the petty-cash dialog, the handover dialog, the
 * shift record list, and how the main window and the counter reach them. Tests find real widgets
 * by object name, type into them with QTest, and queue answers for message boxes through the shop
 * fixture. Modal dialogs are handled with whenModal, which must be armed before the call that
 * opens the dialog, because that call blocks until the dialog closes. cleanup resets the static
 * hooks and the restart handler after each slot, since their lambdas capture locals of the
 * finished test.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "CashWindows.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Database.h"
#include "ProgramControl.h"
#include "TestFixture.h"
#include "Unit_BeiYongJin.h"
#include "Unit_JiaoBan.h"
#include "Unit_JiaoBanJiLuQuery.h"
#include "Unit_Main.h"
#include "Unit_POS.h"
#include "Unit_PosQuery.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The LoginDt of the shift row that openShiftRow inserts.
const QDateTime ShiftStart(QDate(2026, 3, 8), QTime(8, 0));

// Aborts the whole run when the edit is missing, so later checks never work on a null pointer.
QLineEdit *edit(QWidget *form, const char *name)
{
    auto *found = form->findChild<QLineEdit *>(QLatin1String(name));
    if (!found)
        qFatal("no edit %s", name);
    return found;
}

// Aborts the run when the button is missing, for the same reason as edit.
QPushButton *button(QWidget *form, const char *name)
{
    auto *found = form->findChild<QPushButton *>(QLatin1String(name));
    if (!found)
        qFatal("no button %s", name);
    return found;
}

// Reads the first two columns of each top-level row as name=value, the same shape linesOf uses for
// stored figures.
QStringList rowsOf(const QTreeWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0) + QLatin1Char('=') + list->topLevelItem(i)->text(1);
    return rows;
}

// Runs action on the modal window of class T as soon as it is shown.
template <class T>
void whenModal(QObject *context, std::function<void(T *)> action)
{
    // The function is held in a shared_ptr so that the lambda can schedule itself again.
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [context, action, attempt] {
        // Timers still fire inside the modal dialog's event loop, so polling every 10 ms finds the
        // dialog once it is active.
        if (auto *window = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // The action may close and delete the window, so the guard is checked before touching
            // it again.
            QPointer<T> guard(window);
            action(window);
            // A failed check leaves the window open: close it so the test goes on.
            if (guard && guard->isVisible())
                guard->reject();
            return;
        }
        // The context is the timer's receiver, so pending attempts are dropped if it is destroyed.
        QTimer::singleShot(10, context, *attempt);
    };
    // The first attempt waits for the next pass of the event loop, which runs once the opening
    // call has started the modal loop.
    QTimer::singleShot(0, context, *attempt);
}

// Inserts an open shift (State 0) directly, with the declared and actual float both set to
// declaredFloat, without going through the petty-cash dialog.
void openShiftRow(double declaredFloat)
{
    Exec(QStringLiteral("insert into JiaoBan(JiaoBanNum, UserName, UserID, HostID, YuanShiBeiYongJin, "
                        "ShiJiBeiYongJin, LoginDt, State, Flag) values('20260308080000', '管理员', 1, 'LocalHost', "
                        ":Float, :Float, :LoginDt, 0, 0)"),
         {{QStringLiteral("Float"), declaredFloat}, {QStringLiteral("LoginDt"), Db::dateTimeText(ShiftStart)}});
}

// SellNum is the creation time to the second, so two sales need different seconds.
void addCashSale(double amount, const QDateTime &createDt)
{
    Exec(QStringLiteral("insert into Sell(SellNum, ZongJinE, ShiShouJinE, ZhiFuShouDuan, QiTaJinE, DaiJinQuan, "
                        "ChuZhiKa, SellerID, HostID, CreateDt, SellState) values(:Num, :JinE, :JinE, '现金', :JinE, 0, 0, "
                        "1, 'LocalHost', :CreateDt, 100)"),
         {{QStringLiteral("Num"), createDt.toString(QStringLiteral("yyyyMMddHHmmss"))},
          {QStringLiteral("JinE"), amount},
          {QStringLiteral("CreateDt"), Db::dateTimeText(createDt)}});
}

} // namespace

class tst_ShiftWindows : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void tillEntryOpensShiftThenTill();
    void pettyCashNormalCase();
    void handoverByKeys();
    void shiftRecordList();
    void counterQueryAndHandover();
};

void tst_ShiftWindows::cleanup()
{
    // The hooks are static and capture test locals by reference, so they must not outlive the
    // slot.
    TForm_Main::hooks() = {};
    TForm_Main::ClearProvided();
    TForm_POS::hooks() = {};
    SetRestartHandler({});
}

// First use: the main window's till command asks for the float, then opens the till.
void tst_ShiftWindows::tillEntryOpensShiftThenTill()
{
    TestShop shop;
    Clock::set(ShiftStart);
    // Registers the windows so the main window and the counter can open them.
    RegisterCashWindows();
    int tills = 0;
    // The hook counts till openings instead of showing the till.
    TForm_Main::hooks().openTill = [&tills](QWidget *) { ++tills; };
    bool checked = false;
    // Armed before TillEntryCheck, which blocks while the petty-cash dialog is modal.
    whenModal<TForm_BeiYongJin>(this, [&checked](TForm_BeiYongJin *form) {
        QLineEdit *declared = edit(form, "LabeledEdit_YiLiuJinE");
        QLineEdit *actual = edit(form, "LabeledEdit_ShiJiJinE");
        QVERIFY(form->firstUse());
        QVERIFY(!declared->isReadOnly());
        // On first use only the declared float can be typed; the actual field copies it, as the
        // check after typing shows.
        QVERIFY(actual->isReadOnly());
        QCOMPARE(actual->focusPolicy(), Qt::NoFocus);
        QCOMPARE(edit(form, "LabeledEdit_BeiZhu")->text(), QStringLiteral("第一次使用，初始备用金"));
        QCOMPARE(form->focusWidget(), declared);
        QTest::keyClicks(declared, QStringLiteral("200"));
        QCOMPARE(actual->text(), QStringLiteral("200"));
        checked = true;
        // OK closes the dialog and lets TillEntryCheck go on to open the till.
        button(form, "BitBtn_OK")->click();
    });
    TForm_Main main;
    main.TillEntryCheck();
    QVERIFY(checked);
    QCOMPARE(tills, 1);
    const QVariantMap shift = FirstRow(QStringLiteral("select * from JiaoBan"));
    QCOMPARE(shift.value(QStringLiteral("YuanShiBeiYongJin")).toDouble(), 200.0);
    QCOMPARE(shift.value(QStringLiteral("State")).toInt(), 0);

    // The same cashier enters again: the till opens without the petty cash.
    main.TillEntryCheck();
    QCOMPARE(tills, 2);
    // No second shift row is written.
    QCOMPARE(RowCount(QStringLiteral("JiaoBan")), 1);
}

void tst_ShiftWindows::pettyCashNormalCase()
{
    TestShop shop;
    // A handed-over shift with a float of 150 makes this a normal opening, not a first use.
    Exec(QStringLiteral("insert into JiaoBan(JiaoBanNum, HostID, State, BeiYongJin) values('1', 'LocalHost', 1, 150)"));
    TForm_BeiYongJin form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QLineEdit *declared = edit(&form, "LabeledEdit_YiLiuJinE");
    QLineEdit *actual = edit(&form, "LabeledEdit_ShiJiJinE");
    QVERIFY(!form.firstUse());
    QCOMPARE(declared->text(), QStringLiteral("150"));
    QVERIFY(declared->isReadOnly());
    QCOMPARE(declared->focusPolicy(), Qt::NoFocus);
    QCOMPARE(actual->text(), QStringLiteral("150"));

    // A letter is refused with a message and leaves the text unchanged.
    QTest::keyClick(actual, Qt::Key_A);
    QCOMPARE(shop.messages().lastText(), QStringLiteral("请输入数字！"));
    QCOMPARE(actual->text(), QStringLiteral("150"));

    actual->selectAll();
    QTest::keyClicks(actual, QStringLiteral("140"));
    button(&form, "BitBtn_OK")->click();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("备用金不一致请填写原因！"));
    // Only the seeded row exists, so nothing was stored while the note was missing.
    QCOMPARE(RowCount(QStringLiteral("JiaoBan")), 1);

    edit(&form, "LabeledEdit_BeiZhu")->insert(QStringLiteral("少了10元"));   // typed through the input method
    button(&form, "BitBtn_OK")->click();
    QCOMPARE(form.result(), int(TForm_DialogTemplate::ResultOK));
    // The newest row is the one the dialog just stored.
    const QVariantMap shift = FirstRow(QStringLiteral("select * from JiaoBan order by ID desc"));
    QCOMPARE(shift.value(QStringLiteral("YuanShiBeiYongJin")).toDouble(), 150.0);
    QCOMPARE(shift.value(QStringLiteral("ShiJiBeiYongJin")).toDouble(), 140.0);
    QCOMPARE(shift.value(QStringLiteral("BeiZhu")).toString(), QStringLiteral("少了10元"));
}

void tst_ShiftWindows::handoverByKeys()
{
    TestShop shop;
    openShiftRow(200);
    // One cash sale at 09:00.
    addCashSale(200.5, ShiftStart.addSecs(3600));
    // The clock is set to 16:00, when the handover takes place.
    Clock::set(ShiftStart.addSecs(8 * 3600));
    TForm_JiaoBan form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(edit(&form, "LabeledEdit_JiaoBanRen")->text(), QStringLiteral("管理员"));
    // The window lists the card and voucher lines even when they are zero.
    QCOMPARE(rowsOf(form.findChild<QTreeWidget *>(QStringLiteral("ListView_Detail"))),
             (QStringList{QStringLiteral("现金=200.5元"), QStringLiteral("储值卡=0元"), QStringLiteral("代金券=0元"),
                          QStringLiteral("代金券数量=0张")}));
    QCOMPARE(edit(&form, "LabeledEdit_ShangCiYiLiu")->text(), QStringLiteral("200"));
    // 200 declared + 200.5 sold = 400.5.
    QCOMPARE(edit(&form, "LabeledEdit_XianJinZongE")->text(), QStringLiteral("400.5"));
    QLineEdit *taken = edit(&form, "LabeledEdit_TiZou");
    QLineEdit *left = edit(&form, "LabeledEdit_BenCiYiLiu");
    QCOMPARE(form.focusWidget(), taken);
    QCOMPARE(left->text(), QStringLiteral("0"));

    // Everything taken: the empty drawer is questioned twice; No to the second stops.
    QTest::keyClicks(taken, QStringLiteral("400.5"));
    QCOMPARE(left->text(), QStringLiteral("0"));
    // Two answers are queued, one per question about the empty drawer; with the second one the
    // handover stops.
    shop.messages().setNextAnswers({6, 7});
    button(&form, "BitBtn_OK")->click();
    QCOMPARE(shop.messages().texts().size(), 2);
    QCOMPARE(shop.messages().shown().at(1).picture, 2);
    QVERIFY(form.isVisible());
    QCOMPARE(RowCount(QStringLiteral("JiaoBanDetail")), 0);

    // Taking 300 leaves 100.5; Enter in the amount moves on, the confirmation stores.
    taken->selectAll();
    QTest::keyClicks(taken, QStringLiteral("300"));
    // 400.5 - 300 = 100.5, recomputed as the amount is typed.
    QCOMPARE(left->text(), QStringLiteral("100.5"));
    // Return in the amount moves focus on instead of submitting.
    QTest::keyClick(taken, Qt::Key_Return);
    QCOMPARE(form.focusWidget(), edit(&form, "LabeledEdit_LiuYan"));
    edit(&form, "LabeledEdit_LiuYan")->insert(QStringLiteral("硬币在左格"));
    // One answer for the single confirmation before storing.
    shop.messages().setNextAnswer(6);
    button(&form, "BitBtn_OK")->click();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("确定要交班？"));
    QCOMPARE(form.result(), int(TForm_DialogTemplate::ResultOK));
    const QVariantMap shift = FirstRow(QStringLiteral("select * from JiaoBan"));
    QCOMPARE(shift.value(QStringLiteral("State")).toInt(), 1);
    QCOMPARE(shift.value(QStringLiteral("BeiYongJin")).toDouble(), 100.5);
    QCOMPARE(shift.value(QStringLiteral("TiZou")).toDouble(), 300.0);
    QCOMPARE(shift.value(QStringLiteral("LiuYan")).toString(), QStringLiteral("硬币在左格"));
    // One detail row per listed line.
    QCOMPARE(RowCount(QStringLiteral("JiaoBanDetail")), 4);
}

void tst_ShiftWindows::shiftRecordList()
{
    TestShop shop;
    // The clock is set well after both shifts.
    Clock::set(QDateTime(QDate(2026, 3, 20), QTime(12, 0)));
    // A is handed over and has two detail rows; B is still open and has one.
    Exec(QStringLiteral("insert into JiaoBan(JiaoBanNum, UserName, HostID, State, YuanShiBeiYongJin, BeiYongJin, "
                        "LoginDt, JiaoBanDt) values('A', '管理员', 'LocalHost', 1, 200, 100.5, '2026-03-08 08:00:00', "
                        "'2026-03-08 16:00:00')"));
    Exec(QStringLiteral("insert into JiaoBan(JiaoBanNum, UserName, HostID, State, LoginDt) values('B', '收银员', "
                        "'LocalHost', 0, '2026-03-09 08:00:00')"));
    Exec(QStringLiteral("insert into JiaoBanDetail(JiaoBanNum, Name, CValue, Flag) values('A', '现金', '350.5元', 0), "
                        "('A', '代金券数量', '0张', 0), ('B', '现金', '1元', 0)"));
    RegisterCashWindows();
    TForm_Main main;
    main.show();
    // The list is opened through the main window's menu item, found by name.
    QVERIFY(main.run(QStringLiteral("MenuItem_JiaoBanJiLuQuery")));
    auto *list = main.findChild<TForm_JiaoBanJiLuQuery *>();
    QVERIFY(list);
    auto *shifts = list->findChild<DataGrid *>(QStringLiteral("DBGridEh_JiaoBanJiLu"));
    auto *figures = list->findChild<DataGrid *>(QStringLiteral("DBGridEh_JiaoBanDetail"));
    // The open shift is not listed.
    QCOMPARE(shifts->rowCount(), 1);
    QCOMPARE(shifts->footerText(QStringLiteral("UserName")), QStringLiteral("累计：1笔"));
    // The figures grid shows A's two detail rows; B's row is not shown.
    QCOMPARE(figures->rowCount(), 2);
    QCOMPARE(figures->value(0, QStringLiteral("CValue")).toString(), QStringLiteral("350.5元"));
}

// The counter's "查询" and "交班" buttons reach the windows of this subsystem.
void tst_ShiftWindows::counterQueryAndHandover()
{
    TestShop shop;
    openShiftRow(200);
    addCashSale(350.5, ShiftStart.addSecs(3600));
    // The clock is set to 12:00.
    Clock::set(ShiftStart.addSecs(4 * 3600));
    RegisterCashWindows();
    int restarts = 0;
    // Counts restarts instead of restarting the program.
    SetRestartHandler([&restarts] { ++restarts; });
    TForm_POS pos;
    pos.resize(1024, 768);
    pos.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pos));

    bool queried = false;
    // Armed before the click, which blocks while the query window is modal.
    whenModal<TForm_PosQuery>(this, [&queried](TForm_PosQuery *query) {
        auto *sales = query->findChild<DataGrid *>(QStringLiteral("DBGridEh_Sell"));
        QCOMPARE(sales->rowCount(), 1);
        QCOMPARE(query->findChild<QTabWidget *>()->currentIndex(), 0);
        QCOMPARE(edit(query, "LabeledEdit_ShangCiYiLiu")->text(), QStringLiteral("200"));
        // 200 declared + 350.5 sold = 550.5.
        QCOMPARE(edit(query, "LabeledEdit_XianJinZongJi")->text(), QStringLiteral("550.5"));
        queried = true;
        QTest::keyClick(query, Qt::Key_Escape);
    });
    button(&pos, "BitBtn_Query")->click();
    QVERIFY(queried);
    // Escape closed the query window, so no modal window is left.
    QVERIFY(!QApplication::activeModalWidget());

    // Taking 500 of 550.5 leaves 50.5.
    whenModal<TForm_JiaoBan>(this, [](TForm_JiaoBan *handover) {
        QTest::keyClicks(edit(handover, "LabeledEdit_TiZou"), QStringLiteral("500"));
        button(handover, "BitBtn_OK")->click();
    });
    // One answer for the confirmation before storing.
    shop.messages().setNextAnswer(6);
    button(&pos, "BitBtn_JiaoBan")->click();
    // A completed handover from the counter triggers one restart.
    QCOMPARE(restarts, 1);
    QCOMPARE(FirstRow(QStringLiteral("select BeiYongJin from JiaoBan")).value(QStringLiteral("BeiYongJin")).toDouble(),
             50.5);
}

// Creates a full widget application, because these tests show windows.
QTEST_MAIN(tst_ShiftWindows)
#include "tst_shiftwindows.moc"
