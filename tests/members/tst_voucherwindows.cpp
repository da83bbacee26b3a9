/*
 * Drives the voucher forms against a test database. Each test builds a TestShop, pins the clock to
 * Now, and seeds vouchers either through Vouchers::createBatch or through the forms themselves. It
 * then works the widgets and checks both the messages the shop recorded and the rows in the
 * DaiJinQuan and Sell tables. Modal dialogs are answered by arming whenModal before the call that
 * opens them. The worker-batch test installs process-wide progress hooks, and cleanup clears them
 * after every test function.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Clock.h"
#include "Controls.h"
#include "Database.h"
#include "DataGrid.h"
#include "ScopedHooks.h"
#include "TestFixture.h"
#include "Unit_DaiJinQuanEdit.h"
#include "Unit_DaiJinQuanManager.h"
#include "Unit_Main.h"
#include "Unit_SellMessage.h"
#include "Unit_UseDaiJinQuan.h"
#include "Vouchers.h"
#include "WhenModal.h"
#include "WorkerProgress.h"

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <atomic>

// The voucher windows: redemption from the checkout through to the committed
// sale, the batch dialog, and the list window's rights and void.
class tst_VoucherWindows : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void redemptionAtCheckout_data();
    void redemptionAtCheckout();
    void batchDialog();
    void largeBatchOnAWorker_data();
    void largeBatchOnAWorker();
    void listRights_data();
    void listRights();
    void voidFromTheList();
};

namespace {

// Every test sets this moment with Clock::set, so the default batch text (20260310), the expiry
// checks and the XiaoFeiDt and CreateDt stamps are all predictable.
const QDateTime Now(QDate(2026, 3, 10), QTime(15, 30));

// Issues vouchers directly, without any form, expiring 2026-04-01. The format "000#" with start
// "1" gives the numbers 0001, 0002 and 0003 for issue(3), which the later BianHao checks rely on.
// The "5" is the text the list window's batch tree shows.
void issue(int quantity)
{
    const Vouchers::BatchResult result = Vouchers::createBatch(
        Db::connection(), {QStringLiteral("5"), QStringLiteral("000#"), QStringLiteral("1"), QString::number(quantity),
                           QStringLiteral("10"), QDateTime(QDate(2026, 4, 1), QTime(0, 0))});
    QVERIFY2(result, qPrintable(result.refusal));
}

QLineEdit *box(QWidget *form, const char *name)
{
    return Control(form, name);
}

} // namespace

void tst_VoucherWindows::redemptionAtCheckout_data()
{
    // press is the object name of the button clicked in the redemption dialog. voucherBox is the
    // checkout's voucher box afterwards. ticketVouchers is Sell.DaiJinQuan before the commit.
    // stateAfterSale is the StateID expected on 0001 and 0003 after Confirm.
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("voucherBox");
    QTest::addColumn<QString>("ticketVouchers");
    QTest::addColumn<int>("stateAfterSale");
    // Two accepted vouchers total 20. After the sale they carry StateID 2, which the test below
    // ties to the State text "已使用".
    QTest::newRow("确定 uses the total") << "BitBtn_OK" << "20" << "20" << 2;
    // Released vouchers return to StateID 0, the same as the untouched 0002.
    QTest::newRow("取消 releases") << "BitBtn_Cancel" << "0" << "0" << 0;
    // The ticket is left as it was; the sale takes no vouchers.
    QTest::newRow("关闭 keeps the reservations") << "BitBtn_Close" << "0" << "" << 1;
}

// Two vouchers entered in the redemption dialog from the checkout; the sale's
// commit turns exactly the reserved ones into used ones on the ticket.
void tst_VoucherWindows::redemptionAtCheckout()
{
    QFETCH(QString, press);
    QFETCH(QString, voucherBox);
    QFETCH(QString, ticketVouchers);
    QFETCH(int, stateAfterSale);
    TestShop shop;
    Clock::set(Now);
    // All three issued vouchers start at StateID 0.
    issue(3);
    // The single ticket line of 30 matches the amount the checkout is opened with.
    AddTicket({.SellNum = QStringLiteral("T1"), .lines = {TicketLine{.DanJia = 30}}});
    ScopedHooks<TForm_SellMessage::Hooks> keep(TForm_SellMessage::hooks());
    RegisterVoucherWindows();
    TForm_SellMessage checkout(QStringLiteral("30"), QStringLiteral("T1"));
    checkout.show();
    QString total;
    // This must be armed before ChooseVouchers, because the dialog is modal and ChooseVouchers
    // does not return until it closes. The lambda runs while it is open.
    whenModal<TForm_UseDaiJinQuan>(this, [&](TForm_UseDaiJinQuan *form) {
        // 0001 and 0003 are accepted. The repeat of 0003 is refused with the "already used"
        // message. 0404 was never issued, so it is not found. That yields the two messages and the
        // two grid rows checked below.
        for (const char *number : {"0001", "0003", "0003", "0404"}) {
            box(form, "LabeledEdit_BianHao")->setText(QString::fromLatin1(number));
            QTest::keyClick(box(form, "LabeledEdit_BianHao"), Qt::Key_Return);
        }
        // The total is read before the button is clicked, since the click closes the form.
        total = form->totalText();
        QCOMPARE(form->DBGridEh_list->rowCount(), 2);
        QCOMPARE(form->DBGridEh_list->footerText(QStringLiteral("BianHao")), QStringLiteral("总计：2笔"));
        Control<QPushButton>(form, press.toLatin1().constData())->click();
    });
    checkout.ChooseVouchers();
    QCOMPARE(total, QStringLiteral("20"));
    QCOMPARE(shop.messages().texts(),
             (QStringList{QStringLiteral("该代金券已经被使用过不能再使用，请到后台查询具体原因！"),
                          QStringLiteral("没有找到改编号的代金券！")}));
    QCOMPARE(box(&checkout, "LabeledEdit_DaiJinQuan")->text(), voucherBox);
    // Before the commit, OK has written "20" on the ticket, Cancel has written "0", and Close has
    // left the column empty.
    QCOMPARE(ScalarValue(QStringLiteral("select DaiJinQuan from Sell")).toString(), ticketVouchers);
    // The sale commits with SellState 100 in every row, whatever became of the vouchers.
    checkout.Confirm();
    QCOMPARE(ScalarValue(QStringLiteral("select SellState from Sell")).toInt(), 100);
    // Both reserved vouchers end in the row's state: used, released, or still reserved after
    // Close. 0002 was never entered and stays at 0 in every row.
    QCOMPARE(RowCount(QStringLiteral("DaiJinQuan"), QStringLiteral("BianHao in ('0001', '0003') and StateID = :S"),
                      {{QStringLiteral("S"), stateAfterSale}}),
             2);
    QCOMPARE(RowCount(QStringLiteral("DaiJinQuan"), QStringLiteral("BianHao = '0002' and StateID = 0")), 1);
    // Only used vouchers get the sale number and a XiaoFeiDt equal to Now, formatted by
    // Db::dateTimeText.
    if (stateAfterSale == 2) {
        const QVariantMap used = FirstRow(QStringLiteral("select * from DaiJinQuan where BianHao = '0001'"));
        QCOMPARE(used.value(QStringLiteral("State")).toString(), QStringLiteral("已使用"));
        QCOMPARE(used.value(QStringLiteral("SellNum")).toString(), QStringLiteral("T1"));
        QCOMPARE(used.value(QStringLiteral("XiaoFeiDt")).toString(), Db::dateTimeText(Now));
    }
}

// The batch dialog: digits only, the batch issued, the next start proposed.
void tst_VoucherWindows::batchDialog()
{
    TestShop shop;
    Clock::set(Now);
    TForm_DaiJinQuanEdit form;
    form.show();
    // The batch field defaults to the clock's date, and the format field defaults to "000#".
    QCOMPARE(form.LabeledEdit_PiHao->text(), QStringLiteral("20260310"));
    QCOMPARE(form.LabeledEdit_GeShi->text(), QStringLiteral("000#"));
    // The letter is dropped from "3x", and a single warning is recorded.
    QTest::keyClicks(form.LabeledEdit_ShuLiang, QStringLiteral("3x"));
    QCOMPARE(form.LabeledEdit_ShuLiang->text(), QStringLiteral("3"));
    QCOMPARE(shop.messages().texts(), QStringList{QStringLiteral("请输入数字！")});
    QTest::keyClicks(form.LabeledEdit_JinE, QStringLiteral("10"));
    // The expiry starts at today's midnight, which is refused.
    form.BitBtn_Add->click();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("请选择到期日期！"));
    QCOMPARE(RowCount(QStringLiteral("DaiJinQuan")), 0);
    // The next day's midnight is accepted as an expiry, unlike today's.
    form.DateTimePicker_EndDt->setDateTime(QDateTime(QDate(2026, 3, 11), QTime(0, 0)));
    form.BitBtn_Add->click();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("代金券添加完毕！"));
    // The next start is the last start plus the quantity: 1 + 3 = 4.
    QCOMPARE(form.LabeledEdit_StartBianHao->text(), QStringLiteral("4"));
    QCOMPARE(RowCount(QStringLiteral("DaiJinQuan"), QStringLiteral("PiHao = '20260310' and BianHao in ('0001', '0002', '0003')")), 3);
    // The same batch again: asked, and "No" stores nothing.
    shop.messages().setNextAnswer(7);
    form.BitBtn_Add->click();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("这个批次已经存在是否继续添加！"));
    // The refused repeat leaves the three rows from the first batch.
    QCOMPARE(RowCount(QStringLiteral("DaiJinQuan")), 3);
}

void tst_VoucherWindows::cleanup()
{
    // The hooks' lambdas capture largeBatchOnAWorker's locals by reference, so both are cleared
    // before those locals go out of scope and before any later row or test.
    workerProgressWatcher() = {};
    workerProgressReporter() = {};
}

void tst_VoucherWindows::largeBatchOnAWorker_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<int>("stopAt");     // vouchers done when "取消" is clicked; -1: never
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("worker");    // written on a worker behind the progress dialog
    // A full batch starting at 1 stores 10000 rows and proposes 10001 as the next start.
    QTest::newRow("a whole batch") << "10000" << -1 << "代金券添加完毕！" << 10000 << true;
    // Cancelling at 5000 stores nothing at all, so the start stays at 1.
    QTest::newRow("cancelled half-way") << "10000" << 5000 << "已取消添加，没有添加任何代金券。" << 0 << true;
    // The quantity is refused before any worker starts, so no report arrives and worker is false.
    QTest::newRow("more than a batch") << "10001" << -1 << "每批最多添加10000张代金券，请减少数量！" << 0 << false;
}

// A large batch is written off the window's thread with its progress shown;
// "取消" stores none of it.
void tst_VoucherWindows::largeBatchOnAWorker()
{
    QFETCH(QString, quantity);
    QFETCH(int, stopAt);
    QFETCH(QString, message);
    QFETCH(int, stored);
    QFETCH(bool, worker);
    TestShop shop;
    Clock::set(Now);
    // This is captured on the window's thread, so the reporter can tell whether it is running
    // somewhere else.
    const Qt::HANDLE gui = QThread::currentThreadId();
    std::atomic<bool> offTheWindowThread{true};
    std::atomic<int> reports{0};
    workerProgressReporter() = [&](WorkerProgress &progress) {
        // The flag latches false on the first report made from the window's thread. With no
        // reports at all, as in the refused row, it stays true.
        offTheWindowThread = offTheWindowThread && QThread::currentThreadId() != gui;
        ++reports;
        // The worker waits there until the dialog's "取消" has been clicked.
        for (int i = 0; i < 6000 && progress.done == stopAt && !progress.stopRequested; ++i)
            QThread::msleep(10);
    };
    QString shownAtStop;
    workerProgressWatcher() = [&](QProgressDialog *dialog, WorkerProgress &progress) {
        // The wasCanceled guard makes the click happen once. The bar's text is taken before the
        // click, so it shows the count at the stop.
        if (progress.done == stopAt && !dialog->wasCanceled()) {
            shownAtStop = dialog->findChild<QProgressBar *>()->text();
            // Clicks the dialog's push button, which is its cancel button.
            dialog->findChild<QPushButton *>()->click();
        }
    };
    TForm_DaiJinQuanEdit form;
    form.show();
    form.LabeledEdit_ShuLiang->setText(quantity);
    form.LabeledEdit_JinE->setText(QStringLiteral("10"));
    form.DateTimePicker_EndDt->setDateTime(QDateTime(QDate(2026, 3, 11), QTime(0, 0)));
    form.BitBtn_Add->click();
    QCOMPARE(shop.messages().lastText(), message);
    QCOMPARE(RowCount(QStringLiteral("DaiJinQuan")), stored);
    QCOMPARE(reports > 0, worker);
    QVERIFY(offTheWindowThread);
    QCOMPARE(form.LabeledEdit_StartBianHao->text(), stored ? QStringLiteral("10001") : QStringLiteral("1"));
    if (stopAt >= 0)
        QCOMPARE(shownAtStop, QStringLiteral("%1 / 10000").arg(stopAt));
    if (stored) {
        // The last number is stored as "10000", and every row is stamped with Now.
        QCOMPARE(RowCount(QStringLiteral("DaiJinQuan"), QStringLiteral("CreateDt = '2026-03-10 15:30:00' and BianHao = '10000'")),
                 1);
    }
    // No write is left open on the window's connection.
    QCOMPARE(WriteGuard::openDepth(Db::connection()), 0);
}

void tst_VoucherWindows::listRights_data()
{
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<bool>("add");
    QTest::addColumn<bool>("voidButton");
    QTest::addColumn<bool>("remove");
    // Each row adds at most one number to "_47_", and only the button tied to that number is
    // expected to be visible.
    QTest::newRow("none") << "_47_" << false << false << false;
    QTest::newRow("add") << "_47_48_" << true << false << false;
    QTest::newRow("void") << "_47_49_" << false << true << false;
    QTest::newRow("delete") << "_47_50_" << false << false << true;
}

// The tool buttons follow the user's rights.
void tst_VoucherWindows::listRights()
{
    QFETCH(QString, permissions);
    QFETCH(bool, add);
    QFETCH(bool, voidButton);
    QFETCH(bool, remove);
    TestShop shop;
    // The rights are set before the list is constructed, because visibility is checked straight
    // after construction.
    App().CurrentUser.Permissions = permissions;
    TForm_DaiJinQuanManager list;
    QCOMPARE(list.ToolButton_Add->isVisible(), add);
    QCOMPARE(list.ToolButton_Void->isVisible(), voidButton);
    QCOMPARE(list.ToolButton_Delete->isVisible(), remove);
}

// Void asks twice, voids the selected rows whatever their state, and the views
// and batch tree show the result.
void tst_VoucherWindows::voidFromTheList()
{
    TestShop shop;
    Clock::set(Now);
    issue(3);
    // Reserving 0002 puts a non-unused voucher among the rows to be voided.
    QVERIFY(Vouchers::reserve(Db::connection(), QStringLiteral("0002"), Vouchers::currentHolder(QStringLiteral("T1"))));
    TForm_DaiJinQuanManager list;
    list.show();
    QCOMPARE(list.DBGridEh_DaiJinQuan->rowCount(), 3);
    // The batch tree's first branch holds the batch "5" given in issue.
    QCOMPARE(list.TreeView_PiCi->topLevelItem(0)->child(0)->text(0), QStringLiteral("5"));
    // With nothing selected, void warns and asks nothing.
    list.DBGridEh_DaiJinQuan->clearSelection();
    list.ToolButton_VoidClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("请先用鼠标拖选或者点选要删除的记录！"));
    // Rows 0 and 1 are selected, which are 0001 and 0002 as the check below shows.
    list.DBGridEh_DaiJinQuan->selectRow(0);
    list.DBGridEh_DaiJinQuan->selectionModel()->select(list.DBGridEh_DaiJinQuan->model()->index(1, 0),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    shop.messages().setNextAnswers({6, 7});   // the second question is answered No
    list.ToolButton_VoidClick();
    // Declining either question voids nothing.
    QCOMPARE(RowCount(QStringLiteral("DaiJinQuan"), QStringLiteral("StateID = -2")), 0);
    shop.messages().setNextAnswers({6, 6});
    list.ToolButton_VoidClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("操作成功！"));
    // Both selected rows are voided, including the reserved 0002.
    QCOMPARE(RowCount(QStringLiteral("DaiJinQuan"), QStringLiteral("StateID = -2 and BianHao in ('0001', '0002')")), 2);
    list.setView(Vouchers::View::Void);
    // The void view shows the two voided rows. The unused view shows only 0003.
    QCOMPARE(list.DBGridEh_DaiJinQuan->rowCount(), 2);
    list.setView(Vouchers::View::Unused);
    QCOMPARE(list.DBGridEh_DaiJinQuan->rowCount(), 1);
}

QTEST_MAIN(tst_VoucherWindows)
#include "tst_voucherwindows.moc"
