/*
 * Drives the shop's cake-order windows end to end and checks both what the dialogs show and the
 * rows they leave in the database. Each test builds a fresh TestShop and seeds goods, tickets,
 * deliveries or vouchers through builder helpers. Time-dependent tests pin the clock with
 * Clock::set. Modal dialogs are scripted in advance with whenModal, ahead of the click that opens
 * them, and the checks after that click run once the dialog has closed. Results are read back with
 * FirstRow, ScalarValue and RowCount from tables such as PeiSong, ZhangWu, Sell, SellRecord,
 * DanGaoPei and DaiJinQuan. Tests that change global hooks or provided menu items restore or clear
 * them so later tests start clean.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "CakeBases.h"
#include "Clock.h"
#include "CounterTicket.h"
#include "Database.h"
#include "DepositOrder.h"
#include "OrdersWindows.h"
#include "Report.h"
#include "ReportExport.h"
#include "ScopedHooks.h"
#include "ShiftHandover.h"
#include "TestFixture.h"
#include "TillQuery.h"
#include "Unit_DanGaoPeiJinHuo.h"
#include "Unit_DanGaoPeiManager.h"
#include "Unit_DingJinPeiSong.h"
#include "Unit_Main.h"
#include "Unit_PeiSong.h"
#include "Unit_PeiSongManager.h"
#include "Unit_SellMessage.h"
#include "Unit_DaiJinQuanManager.h"
#include "Unit_UseDaiJinQuan.h"
#include "Vouchers.h"
#include "WhenModal.h"
#include "DataGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Returns the CValue text of the first handover line whose Name matches. An unknown name yields an
// empty string, so a QCOMPARE against it fails with an empty actual value rather than crashing.
QString shiftLine(const ShiftFigures &figures, const QString &name)
{
    for (const ShiftFigureLine &line : figures.lines) {
        if (line.Name == name)
            return line.CValue;
    }
    return {};
}

// Opens a shift by inserting a JiaoBan row for this host, logged in at the given time. Its
// JiaoBanNum is that time formatted yyyyMMddHHmmss; for example, 8:00 on 2026-05-01 gives
// 20260501080000, so shifts opened at different times get distinct numbers. The handover tests
// call it before selling so that sales and completions happen inside an open shift.
void openShift(const QDateTime &at)
{
    Exec(QStringLiteral("insert into JiaoBan(JiaoBanNum, UserName, UserID, HostID, YuanShiBeiYongJin, LoginDt, State, Flag) "
                        "values(:N, '管理员', 1, :Host, 0, :At, 0, 0)"),
         {{QStringLiteral("N"), at.toString(QStringLiteral("yyyyMMddHHmmss"))},
          {QStringLiteral("Host"), HostID()},
          {QStringLiteral("At"), Db::dateTimeText(at)}});
}

} // namespace

// A cake ordered with a deposit through the windows, made on a base from stock,
// planned in the day view and completed the next day.
class tst_OrderWindows : public QObject
{
    Q_OBJECT

private slots:
    void cakeOrderFromCounterToHandover();
    void completionWithVoucherNextDay();
    void closeOnFreshOrderLeavesNothing();
    void orderGridsKeepLayoutAndShowDiscounts();
    void completedOrderCannotBeOpened();
    void orderDeskShowsOverdueFirst();
    // Each _data slot adds rows that the test slot of the same name reads with QFETCH, so that
    // slot runs once per row.
    void purchaseSurvivesOnlyWithOk_data();
    void purchaseSurvivesOnlyWithOk();
    void purchaseQuantitiesAreWholePieces_data();
    void purchaseQuantitiesAreWholePieces();
    void rightsHideButtons_data();
    void rightsHideButtons();
    void viewFilterAndKeyword_data();
    void viewFilterAndKeyword();
    void voucherBox_data();
    void voucherBox();
    void closingReleasesReservedVouchers();
    void mainWindowItems_data();
    void mainWindowItems();
};

// Follows the money of one 168 order. The 50 paid at the counter leaves 118 owed on the PeiSong
// row. The day-one handover shows those 118 as debt and only 50 as cash. The next day's completion
// books the 118 as income, so ZhangWu adds up to 50 + 118 = 168.
void tst_OrderWindows::cakeOrderFromCounterToHandover()
{
    TestShop shop;
    QDir().mkpath(ReportFolder());
    // The slip rendered later needs the PeiSongDan.html template in the report folder. QFile::copy
    // refuses to overwrite an existing file, so this copy only succeeds while the fresh shop's
    // folder does not already hold it.
    QVERIFY(QFile::copy(QStringLiteral(SHIPPED_TEMPLATES "/PeiSongDan.html"), ReportFolder() + QStringLiteral("PeiSongDan.html")));
    RegisterOrdersWindows();
    const QDate day1(2026, 5, 1);
    // The order number checked below, 20260501090000, is this pinned instant formatted
    // yyyyMMddHHmmss.
    Clock::set(QDateTime(day1, QTime(9, 0)));
    openShift(QDateTime(day1, QTime(8, 0)));
    // The shop's only goods item, priced 168; that is the amount handed to the payment dialog
    // below.
    AddGoods({.Name = QStringLiteral("生日蛋糕"), .BianHao = QStringLiteral("C8"), .DanJia = 168, .ShuLiang = 0,
              .YuDing = QStringLiteral("是")});

    // The cake bases: a type, then a purchase of 3.
    {
        TForm_DanGaoPeiManager bases;
        bases.show();
        bases.ComboBoxEx_ChiCun->setEditText(QStringLiteral("8寸"));
        bases.ComboBoxEx_KouWei->setEditText(QStringLiteral("巧克力"));
        bases.BitBtn_Add->click();
        QCOMPARE(bases.DBGridEh_list->rowCount(), 1);
        // The purchase dialog lists one row per base, and column 2 holds the quantity, so the 3
        // entered here becomes the new base's stock once OK is clicked.
        whenModal<TForm_DanGaoPeiJinHuo>(this, [](TForm_DanGaoPeiJinHuo *purchase) {
            QCOMPARE(purchase->DBGridEh_ShangPinDetail->rowCount(), 1);
            purchase->DBGridEh_ShangPinDetail->item(0, 2)->setData(Qt::EditRole, 3);
            purchase->BitBtn_OK->click();
        });
        // Triggering the toolbar action opens the purchase dialog modally. The handler registered
        // just above fills it in and confirms it, and the checks that follow run after it has
        // closed.
        bases.findChild<QAction *>(QStringLiteral("ToolButton_JinHuo"))->trigger();
        // The new base now holds 3; assigning it to the order later takes one, which leaves the 2
        // checked after payment.
        QCOMPARE(bases.DBGridEh_list->currentValue(QStringLiteral("KuCun")).toInt(), 3);
        QCOMPARE(bases.DBGridEh_JinHuo->rowCount(), 1);
    }

    // The counter's ticket, paid with a deposit of 50 on 168.
    CounterTicket ticket;
    ticket.AddGoods(*FindGoodsByCode(QStringLiteral("C8")));
    // The ticket line's BeiZhu is written straight into the table so that the rendered slip can
    // later be checked for that text.
    Exec(QStringLiteral("update SellRecord set BeiZhu = '生日快乐'"));
    // The payment dialog takes the amount due as text, 168, together with the ticket's number.
    TForm_SellMessage payment(QStringLiteral("168"), ticket.CurrentSellNum);
    payment.show();
    QVERIFY(payment.findChild<QPushButton *>(QStringLiteral("BitBtn_DingJin"))->isEnabled());
    // The deposit dialog opens with the ticket's single line and a wanted date one day after the
    // clock: 2026-05-02 from 2026-05-01 9:00. Picking the first base in the combo and pressing the
    // base button copies that base's size onto the current line.
    whenModal<TForm_DingJinPeiSong>(this, [](TForm_DingJinPeiSong *order) {
        QCOMPARE(order->DBGridEh_list->rowCount(), 1);
        QCOMPARE(order->DateTimePicker_Date->date(), QDate(2026, 5, 2));
        order->ComboBox_DanGaoPei->setCurrentIndex(0);
        order->BitBtn_DanGaoPei->click();
        QCOMPARE(order->DBGridEh_list->currentValue(QStringLiteral("ChiCun")).toString(), QStringLiteral("8寸"));
        order->LabeledEdit_Name->setText(QStringLiteral("李四"));
        order->LabeledEdit_Phone->setText(QStringLiteral("13900000000"));
        order->ComboBoxEx_Addr->setEditText(QStringLiteral("河西路8号"));
        // Time 9:30 on the default date gives the TiHuoDt of 2026-05-02 09:30:00 checked after
        // payment.
        order->DateTimePicker_Time->setTime(QTime(9, 30));
        order->BitBtn_OK->click();
    });
    payment.findChild<QPushButton *>(QStringLiteral("BitBtn_DingJin"))->click();
    QCOMPARE(payment.values().PeiSongNum, QStringLiteral("20260501090000"));
    auto *paid = payment.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_KeHuFuKuan"));
    paid->setFocus();
    paid->selectAll();
    // selectAll followed by typing replaces whatever the field held, so the payment becomes 50.
    // The other fields update as the keys arrive: 168 − 50 = 118 still owed, and no change because
    // the payment is below the total.
    QTest::keyClicks(paid, QStringLiteral("50"));
    QCOMPARE(payment.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_DingJinQianKuan"))->text(), QStringLiteral("118"));
    QCOMPARE(payment.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_ZhaoLing"))->text(), QStringLiteral("0"));
    // Return in the payment field accepts the dialog. The rows checked next exist only after that.
    QTest::keyClick(paid, Qt::Key_Return);
    QCOMPARE(payment.result(), int(QDialog::Accepted));

    // Only the customer's 50 reaches ZhangWu at this point. The PeiSong row keeps 118 as YuKuan
    // and the full 168 as DingJinZongJinE, and the base stock has dropped from 3 to 2.
    const QVariantMap order = FirstRow(QStringLiteral("select * from PeiSong"));
    QCOMPARE(order.value(QStringLiteral("YuKuan")).toDouble(), 118.0);
    QCOMPARE(order.value(QStringLiteral("DingJinZongJinE")).toDouble(), 168.0);
    QCOMPARE(order.value(QStringLiteral("FangShi")).toString(), QStringLiteral("配送"));
    QCOMPARE(order.value(QStringLiteral("TiHuoDt")).toString(), QStringLiteral("2026-05-02 09:30:00"));
    QCOMPARE(ScalarValue(QStringLiteral("select JinE from ZhangWu where Name = '销售款'")).toDouble(), 50.0);
    QCOMPARE(ScalarValue(QStringLiteral("select KuCun from DanGaoPei")).toInt(), 2);

    // The till query lists it; the handover keeps the balance out of the drawer.
    const TillQuery::Statement orders = TillQuery::DeliveryOrders();
    // The till's delivery-order statement comes as SQL plus bound parameters; running it must
    // return this order as its first row.
    SqlQuery listed = Exec(orders.sql, orders.params);
    QVERIFY(listed.next());
    QCOMPARE(listed.value(QStringLiteral("PeiSongNum")).toString(), QStringLiteral("20260501090000"));
    ShiftFigures figures = ShiftHandover::ComputeShiftFigures();
    QCOMPARE(shiftLine(figures, QStringLiteral("订货欠款")), QStringLiteral("118元"));
    QCOMPARE(figures.XianJinZongE, QStringLiteral("50"));

    // Today's desk shows it tomorrow, with its cake size.
    Clock::set(QDateTime(day1, QTime(18, 0)));
    {
        // At 18:00 on day one, the day view's first node is today, with no orders, and the second
        // node is tomorrow. Tomorrow's header lists cake sizes with counts, and each child shows
        // the wanted time in column 0 and the order number in column 1.
        TForm_PeiSongManager desk;
        desk.show();
        // Page 1 of the view tabs holds TreeWidget_Days.
        desk.PageControl_View->setCurrentIndex(1);
        QTreeWidgetItem *tomorrow = desk.TreeWidget_Days->topLevelItem(1);
        QVERIFY(tomorrow->text(0).startsWith(QStringLiteral("2026-5-2")));
        QVERIFY2(tomorrow->text(0).contains(QStringLiteral("蛋糕：8寸 ×1")), qPrintable(tomorrow->text(0)));
        QCOMPARE(tomorrow->childCount(), 1);
        QCOMPARE(tomorrow->child(0)->text(0), QStringLiteral("9:30"));
        QCOMPARE(tomorrow->child(0)->text(1), QStringLiteral("20260501090000"));
        QCOMPARE(desk.TreeWidget_Days->topLevelItem(0)->childCount(), 0);

        // The production slip, rendered to PDF.
        Report slip;
        // FillSlip looks the order up by its number and returns false if it cannot fill the
        // report. The rendered HTML must carry the line note, the wanted date and time in unpadded
        // form, and the address.
        QVERIFY(TForm_PeiSongManager::FillSlip(slip, QStringLiteral("20260501090000")));
        const QString html = slip.Render();
        QVERIFY(html.contains(QStringLiteral("生日快乐")));
        QVERIFY(html.contains(QStringLiteral("2026-5-2 9:30")));
        QVERIFY(html.contains(QStringLiteral("河西路8号")));
        const QString pdf = shop.appDir() + QStringLiteral("slip.pdf");
        // ExportReport returns an error text, which is empty on success. The file is then checked
        // only for its PDF header bytes.
        QCOMPARE(ExportReport(slip, pdf, ExportFormat::Pdf), QString());
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
    }

    // The next day, in a new shift: on its way, then completed without vouchers.
    const QDate day2 = day1.addDays(1);
    // A second shift opens on day two, so the handover computed at the end reports the balance
    // collected (订货回款) instead of day one's debt.
    openShift(QDateTime(day2, QTime(8, 0)));
    Clock::set(QDateTime(day2, QTime(9, 0)));
    TForm_PeiSongManager manager;
    manager.show();
    // The grid lists the order even though it was created the previous day, because it is still
    // open.
    QCOMPARE(manager.DBGridEh_PeiSong->rowCount(), 1);   // created yesterday, still open
    // Each time it opens, the delivery dialog proposes the next state. The first time it shows
    // 正在配送 with the balance of 118. The second time it shows 配送完成, and the balance label turns
    // into 返还余款.
    whenModal<TForm_PeiSong>(this, [](TForm_PeiSong *dialog) {
        QCOMPARE(dialog->ComboBoxEx_State->currentText(), QStringLiteral("正在配送"));
        QCOMPARE(dialog->LabeledEdit_YuKuan->text(), QStringLiteral("118"));
        dialog->BitBtn_OK->click();
    });
    // Opens the delivery dialog for the grid's current row. This first OK stamps PeiSongDt with
    // the clock, 2026-05-02 09:00.
    manager.ToolButton_PeiSongClick();
    QCOMPARE(manager.DBGridEh_PeiSong->currentValue(QStringLiteral("PeiSongState")).toString(), QStringLiteral("正在配送"));
    // Moving the clock to 9:40 before completing makes WanChengDt differ from PeiSongDt, so each
    // timestamp can be traced to its own step.
    Clock::set(QDateTime(day2, QTime(9, 40)));
    whenModal<TForm_PeiSong>(this, [](TForm_PeiSong *dialog) {
        QCOMPARE(dialog->ComboBoxEx_State->currentText(), QStringLiteral("配送完成"));
        QCOMPARE(dialog->Label_YuKuan->text(), QStringLiteral("返还余款："));
        dialog->BitBtn_OK->click();
    });
    // Completion asks for confirmation first. The queued answer 6 lets it go ahead, and the text
    // of the question is checked afterwards.
    shop.messages().setNextAnswer(6);
    manager.ToolButton_PeiSongClick();
    QVERIFY(shop.messages().contains(QStringLiteral("配送完成后将不能进行其它操作，是否继续？")));

    const QVariantMap done = FirstRow(QStringLiteral("select * from PeiSong"));
    // After completion the order is in state 2 and its ticket line follows it. The 118 is booked
    // as 订货余款 with the sale number as its note. The sale keeps the 50 paid at the counter, 168 as
    // its other amount, and no voucher.
    QCOMPARE(done.value(QStringLiteral("PeiSongStateID")).toInt(), 2);
    QCOMPARE(done.value(QStringLiteral("PeiSongDt")).toString(), QStringLiteral("2026-05-02 09:00:00"));
    QCOMPARE(done.value(QStringLiteral("WanChengDt")).toString(), QStringLiteral("2026-05-02 09:40:00"));
    QCOMPARE(done.value(QStringLiteral("PeiSongRen")).toString(), QStringLiteral("自取"));
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("PeiSongStateID = 2")), 1);
    const QVariantMap income = FirstRow(QStringLiteral("select * from ZhangWu where Name = '订货余款'"));
    QCOMPARE(income.value(QStringLiteral("JinE")).toDouble(), 118.0);
    QCOMPARE(income.value(QStringLiteral("BeiZhu")).toString(), QStringLiteral("销售编号：") + ticket.CurrentSellNum);
    const QVariantMap sell = FirstRow(QStringLiteral("select * from Sell"));
    QCOMPARE(sell.value(QStringLiteral("QiTaJinE")).toDouble(), 168.0);
    QCOMPARE(sell.value(QStringLiteral("KeHuFuKuan")).toDouble(), 50.0);
    QCOMPARE(sell.value(QStringLiteral("DaiJinQuan")).toDouble(), 0.0);
    QCOMPARE(sell.value(QStringLiteral("SellState")).toInt(), 100);
    // Deposit and balance make up the order.
    QCOMPARE(ScalarValue(QStringLiteral("select sum(JinE) from ZhangWu")).toDouble(), 168.0);
    // The new shift's handover counts the balance collected.
    figures = ShiftHandover::ComputeShiftFigures();
    QCOMPARE(shiftLine(figures, QStringLiteral("订货回款")), QStringLiteral("118元"));
}

// The same cake order, completed the next day with a 30 voucher chosen in the
// redemption dialog: the voucher covers part of the 118 still owed.
void tst_OrderWindows::completionWithVoucherNextDay()
{
    // Same setup as the first test, with one difference. The payment dialog's hooks and the
    // delivery dialog's voucher hook are held by ScopedHooks, so whatever the registrations put
    // into them is put back when the test ends.
    TestShop shop;
    ScopedHooks<TForm_SellMessage::Hooks> keep(TForm_SellMessage::hooks());
    RegisterOrdersWindows();
    RegisterVoucherWindows();
    ScopedHooks keepVoucherHook(TForm_PeiSong::voucherHook());
    const QDate day1(2026, 5, 1);
    Clock::set(QDateTime(day1, QTime(9, 0)));
    openShift(QDateTime(day1, QTime(8, 0)));
    AddGoods({.Name = QStringLiteral("生日蛋糕"), .BianHao = QStringLiteral("C8"), .DanJia = 168, .ShuLiang = 0,
              .YuDing = QStringLiteral("是")});
    const Vouchers::BatchResult batch = Vouchers::createBatch(
        Db::connection(), {QStringLiteral("7"), QStringLiteral("000#"), QStringLiteral("1"), QStringLiteral("1"),
                           QStringLiteral("30"), QDateTime(QDate(2026, 6, 1), QTime(0, 0))});
    // A failed batch prints its refusal text in the test output. The voucher numbered 0001,
    // entered below, comes from this batch.
    QVERIFY2(batch, qPrintable(batch.refusal));

    CounterTicket ticket;
    ticket.AddGoods(*FindGoodsByCode(QStringLiteral("C8")));
    // Neither a base nor a time is chosen here, so the order keeps the dialog's defaults; only the
    // customer fields are filled in before OK.
    TForm_SellMessage payment(QStringLiteral("168"), ticket.CurrentSellNum);
    payment.show();
    whenModal<TForm_DingJinPeiSong>(this, [](TForm_DingJinPeiSong *order) {
        order->LabeledEdit_Name->setText(QStringLiteral("王五"));
        order->LabeledEdit_Phone->setText(QStringLiteral("13800000000"));
        order->ComboBoxEx_Addr->setEditText(QStringLiteral("湖滨路3号"));
        order->BitBtn_OK->click();
    });
    payment.findChild<QPushButton *>(QStringLiteral("BitBtn_DingJin"))->click();
    auto *paid = payment.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_KeHuFuKuan"));
    paid->setFocus();
    paid->selectAll();
    QTest::keyClicks(paid, QStringLiteral("50"));
    QTest::keyClick(paid, Qt::Key_Return);
    QCOMPARE(payment.result(), int(QDialog::Accepted));
    // As in the first test, 168 − 50 leaves 118 owed.
    QCOMPARE(ScalarValue(QStringLiteral("select YuKuan from PeiSong")).toDouble(), 118.0);

    // The next day the voucher is entered in the real redemption dialog.
    const QDate day2 = day1.addDays(1);
    openShift(QDateTime(day2, QTime(8, 0)));
    Clock::set(QDateTime(day2, QTime(10, 15)));
    TForm_PeiSongManager manager;
    manager.show();
    QCOMPARE(manager.DBGridEh_PeiSong->rowCount(), 1);
    QString voucherBox, balanceBox;
    // The outer handler captures this so it can register a nested handler: the redemption dialog
    // opens from inside the delivery dialog, so its script must be set up before the double click
    // that opens it. The two texts are copied out because the checks run only after the dialog has
    // closed.
    whenModal<TForm_PeiSong>(this, [this, &voucherBox, &balanceBox](TForm_PeiSong *dialog) {
        // Completion is selected by its text rather than by an index, so the step does not depend
        // on the order of the states in the combo.
        dialog->ComboBoxEx_State->setCurrentIndex(dialog->ComboBoxEx_State->findText(QStringLiteral("配送完成")));
        whenModal<TForm_UseDaiJinQuan>(this, [](TForm_UseDaiJinQuan *form) {
            auto *number = form->findChild<QLineEdit *>(QStringLiteral("LabeledEdit_BianHao"));
            number->setText(QStringLiteral("0001"));
            // Return after typing the number enters the voucher; OK then confirms the choice.
            QTest::keyClick(number, Qt::Key_Return);
            form->findChild<QPushButton *>(QStringLiteral("BitBtn_OK"))->click();
        });
        // Double-clicking the voucher box opens the redemption dialog. Afterwards the box shows
        // the voucher total, 30, and the balance box shows 118 − 30 = 88.
        QTest::mouseDClick(dialog->LabeledEdit_DaiJinQuan, Qt::LeftButton);
        voucherBox = dialog->LabeledEdit_DaiJinQuan->text();
        balanceBox = dialog->LabeledEdit_YuKuan->text();
        dialog->BitBtn_OK->click();
    });
    shop.messages().setNextAnswer(6);
    manager.ToolButton_PeiSongClick();
    QCOMPARE(voucherBox, QStringLiteral("30"));
    QCOMPARE(balanceBox, QStringLiteral("88"));

    // 118 owed, 30 of it in the voucher: 88 taken in, the ticket's other payment
    // reduced by what the voucher covered.
    const QVariantMap income = FirstRow(QStringLiteral("select * from ZhangWu where Name = '订货余款'"));
    // The ledger gets 88 rather than 118, so ZhangWu adds up to 50 + 88 = 138. Unlike the
    // completion without a voucher, this entry's note is empty.
    QCOMPARE(income.value(QStringLiteral("JinE")).toDouble(), 88.0);
    QCOMPARE(income.value(QStringLiteral("LeiBie")).toString(), QStringLiteral("收入"));
    QCOMPARE(income.value(QStringLiteral("BeiZhu")).toString(), QString());
    QCOMPARE(ScalarValue(QStringLiteral("select sum(JinE) from ZhangWu")).toDouble(), 138.0);
    // The voucher is marked used by this sale at the completion time. The sale records it as
    // DaiJinQuan 30, its QiTaJinE drops to 168 − 30 = 138, and KeHuFuKuan stays 50.
    const QVariantMap voucher = FirstRow(QStringLiteral("select * from DaiJinQuan where BianHao = '0001'"));
    QCOMPARE(voucher.value(QStringLiteral("StateID")).toInt(), 2);
    QCOMPARE(voucher.value(QStringLiteral("State")).toString(), QStringLiteral("已使用"));
    QCOMPARE(voucher.value(QStringLiteral("SellNum")).toString(), ticket.CurrentSellNum);
    QCOMPARE(voucher.value(QStringLiteral("XiaoFeiDt")).toString(), QStringLiteral("2026-05-02 10:15:00"));
    const QVariantMap sell = FirstRow(QStringLiteral("select * from Sell"));
    QCOMPARE(sell.value(QStringLiteral("DaiJinQuan")).toDouble(), 30.0);
    QCOMPARE(sell.value(QStringLiteral("QiTaJinE")).toDouble(), 138.0);
    QCOMPARE(sell.value(QStringLiteral("KeHuFuKuan")).toDouble(), 50.0);
    QCOMPARE(sell.value(QStringLiteral("SellState")).toInt(), 100);
    const QVariantMap done = FirstRow(QStringLiteral("select * from PeiSong"));
    QCOMPARE(done.value(QStringLiteral("PeiSongStateID")).toInt(), 2);
    QCOMPARE(done.value(QStringLiteral("PeiSongState")).toString(), QStringLiteral("配送完成"));
    QCOMPARE(done.value(QStringLiteral("WanChengDt")).toString(), QStringLiteral("2026-05-02 10:15:00"));
    // The PeiSong row keeps the original 118 as YuKuan; the voucher shows only in the sale, the
    // voucher row and the ledger.
    QCOMPARE(done.value(QStringLiteral("YuKuan")).toDouble(), 118.0);
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("PeiSongStateID = 2")), 1);
}

void tst_OrderWindows::closeOnFreshOrderLeavesNothing()
{
    TestShop shop;
    // A ticket with two lines, priced 20 and 30.
    AddTicket({.SellNum = QStringLiteral("S1"), .lines = {{.DanJia = 20}, {.DanJia = 30}}});
    {
        // Opening the deposit dialog without an order number creates a PeiSong row at once, which
        // is why one row exists while the dialog is shown. Close on an order that was never saved
        // deletes the row again and clears the number from the ticket's lines and its Sell row.
        TForm_DingJinPeiSong dialog(QStringLiteral("S1"), QString(), QString());
        dialog.show();
        QCOMPARE(RowCount(QStringLiteral("PeiSong")), 1);
        dialog.BitBtn_Close->click();
        QCOMPARE(dialog.result(), int(TForm_DingJinPeiSong::ResultClose));
    }
    QCOMPARE(RowCount(QStringLiteral("PeiSong")), 0);
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("PeiSongNum <> ''")), 0);
    QCOMPARE(ScalarValue(QStringLiteral("select PeiSongNum from Sell")).toString(), QString());

    // Saved once, then reopened and closed: it stays. Delete takes a line off.
    QString number;
    {
        TForm_DingJinPeiSong dialog(QStringLiteral("S1"), QString(), QString());
        dialog.show();
        dialog.CheckBox_ZiQu->setChecked(true);
        // Delete takes the current line off the order, leaving only the 30 line, so the saved
        // deposit total is 30 rather than 50.
        QTest::keyClick(dialog.DBGridEh_list, Qt::Key_Delete);
        QCOMPARE(dialog.DBGridEh_list->rowCount(), 1);
        dialog.BitBtn_OK->click();
        number = dialog.PeiSongNum();
        QCOMPARE(dialog.DingJinZongJinE(), QStringLiteral("30"));
    }
    {
        // Reopening with the saved number loads its pickup choice. Close on an order that was
        // saved before leaves it as stored.
        TForm_DingJinPeiSong dialog(QStringLiteral("S1"), QString(), number);
        dialog.show();
        QVERIFY(dialog.CheckBox_ZiQu->isChecked());
        dialog.BitBtn_Close->click();
    }
    QCOMPARE(ScalarValue(QStringLiteral("select DingJinZongJinE from PeiSong where PeiSongNum = :N"),
                         {{QStringLiteral("N"), number}})
                 .toDouble(),
             30.0);
    // Esc removes it in any case.
    {
        TForm_DingJinPeiSong dialog(QStringLiteral("S1"), QString(), number);
        dialog.show();
        // Unlike Close, Escape deletes even a saved order. The dialog then reports an empty
        // number, and one ticket line is left with PeiSongStateID −1.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(TForm_DingJinPeiSong::ResultCancel));
        QCOMPARE(dialog.PeiSongNum(), QString());
    }
    QCOMPARE(RowCount(QStringLiteral("PeiSong")), 0);
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("PeiSongStateID = -1")), 1);
}

// An open order past its wanted time heads the order desk, marked, with its date.
void tst_OrderWindows::orderDeskShowsOverdueFirst()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 5, 3), QTime(12, 0)));
    // Two pickup orders seen from 2026-05-03 12:00: S1 wanted the day before at 9:00, S2 the day
    // after at 10:00. The clock steps one second after each creation so the two orders are not
    // created at the same instant.
    for (const auto &[sellNum, at] : {std::pair{"S1", QDateTime(QDate(2026, 5, 2), QTime(9, 0))},
                                      std::pair{"S2", QDateTime(QDate(2026, 5, 4), QTime(10, 0))}}) {
        AddTicket({.SellNum = QLatin1String(sellNum), .lines = {{.Name = QStringLiteral("蛋糕")}}});
        // Create makes an order for the ticket and returns its number. Save returns an error text,
        // which is empty when it stored the pickup time.
        const QString number = DepositOrder::Create(QLatin1String(sellNum), QString());
        QCOMPARE(DepositOrder::Save({.PeiSongNum = number, .ZiQu = true, .TiHuoDt = at}), QString());
        Clock::set(Clock::now().addSecs(1));
    }
    TForm_PeiSongManager desk;
    desk.show();
    desk.PageControl_View->setCurrentIndex(1);
    QTreeWidget *days = desk.TreeWidget_Days;
    // Eight top-level nodes: the overdue node first, then the days starting with today at index 1,
    // so the order for 2026-05-04 sits under index 2. In the first test, with nothing overdue,
    // today was at index 0.
    QCOMPARE(days->topLevelItemCount(), 8);
    QTreeWidgetItem *overdue = days->topLevelItem(0);
    QVERIFY2(overdue->text(0).startsWith(QStringLiteral("已超时  1单")), qPrintable(overdue->text(0)));
    QCOMPARE(overdue->childCount(), 1);
    // An overdue child shows its full date, 2026-5-2 9:00, while children under a day show only
    // the time, such as 10:00.
    QCOMPARE(overdue->child(0)->text(0), QStringLiteral("2026-5-2 9:00"));
    const QColor normal = days->topLevelItem(2)->child(0)->foreground(1).color();
    // The overdue child and the overdue header are both drawn in a colour that differs from their
    // ordinary counterparts.
    QVERIFY(overdue->child(0)->foreground(1).color() != normal);
    QVERIFY(overdue->foreground(0).color() != days->topLevelItem(1)->foreground(0).color());
    QVERIFY(days->topLevelItem(1)->text(0).startsWith(QStringLiteral("2026-5-3")));
    QCOMPARE(days->topLevelItem(2)->child(0)->text(0), QStringLiteral("10:00"));
}

// The deposit dialog's lines grid keeps the layout the user gave it; the delivery
// window shows each line's discount with its "折".
void tst_OrderWindows::orderGridsKeepLayoutAndShowDiscounts()
{
    TestShop shop;
    // One line priced 20 at a discount of 9.5.
    AddTicket({.SellNum = QStringLiteral("S1"), .lines = {{.DanJia = 20, .ZheKou = 9.5}}});
    QString number;
    {
        TForm_DingJinPeiSong dialog(QStringLiteral("S1"), QString(), QString());
        dialog.show();
        DataGrid *lines = dialog.DBGridEh_list;
        // Width, visibility and visual order are changed on the first dialog's grid, and the
        // second dialog, a new instance, must come up with the same layout. setVisualOrder with
        // JinE alone moves that field to the front.
        lines->setStoredColumnWidth(lines->columnOfField(QStringLiteral("BeiZhu")), 222);
        lines->setColumnVisible(lines->columnOfField(QStringLiteral("KouWei")), false);
        lines->setVisualOrder({QStringLiteral("JinE")});
        dialog.CheckBox_ZiQu->setChecked(true);
        dialog.BitBtn_OK->click();
        number = dialog.PeiSongNum();
    }
    {
        TForm_DingJinPeiSong dialog(QStringLiteral("S1"), QString(), number);
        dialog.show();
        DataGrid *lines = dialog.DBGridEh_list;
        QCOMPARE(lines->storedColumnWidth(lines->columnOfField(QStringLiteral("BeiZhu"))), 222);
        QVERIFY(!lines->isColumnVisible(lines->columnOfField(QStringLiteral("KouWei"))));
        QCOMPARE(lines->visualOrder().constFirst(), QStringLiteral("JinE"));
        dialog.BitBtn_Close->click();
    }

    TForm_PeiSongManager deliveries;
    deliveries.show();
    DataGrid *lines = deliveries.DBGridEh_PeiSongRecord;
    QCOMPARE(lines->rowCount(), 1);
    const int discount = lines->columnOfField(QStringLiteral("ZheKou"));
    // The delivery window's lines grid formats ZheKou as the number followed by 折, so 9.5 shows as
    // 9.5折.
    QCOMPARE(lines->model()->index(0, discount).data().toString(), QStringLiteral("9.5折"));
}

void tst_OrderWindows::completedOrderCannotBeOpened()
{
    TestShop shop;
    // A delivery that is already in state 2.
    AddDelivery({.PeiSongNum = QStringLiteral("P1"), .PeiSongState = QStringLiteral("配送完成"), .PeiSongStateID = 2});
    TForm_PeiSongManager manager;
    manager.show();
    QCOMPARE(manager.DBGridEh_PeiSong->rowCount(), 1);
    // Trying to open the delivery dialog on a completed order is refused with a message.
    manager.ToolButton_PeiSongClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("已经完成的订单不能继续操作！"));
    // The delete asks twice; a No to the second keeps the order.
    shop.messages().setNextAnswers({6, 7});
    manager.ToolButton_DeleteClick();
    QCOMPARE(RowCount(QStringLiteral("PeiSong")), 1);
    shop.messages().setNextAnswers({6, 6});
    manager.ToolButton_DeleteClick();
    QCOMPARE(RowCount(QStringLiteral("PeiSong")), 0);
}

void tst_OrderWindows::purchaseSurvivesOnlyWithOk_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("stock");
    // Two of the five bases get quantities 4 and 2. Only OK stores them, as two purchase lines and
    // a total stock of 6; Cancel and Close store neither.
    QTest::newRow("确定") << "BitBtn_OK" << 2 << 6;
    QTest::newRow("取消") << "BitBtn_Cancel" << 0 << 0;
    QTest::newRow("关闭") << "BitBtn_Close" << 0 << 0;
}

void tst_OrderWindows::purchaseSurvivesOnlyWithOk()
{
    QFETCH(QString, button);
    QFETCH(int, lines);
    QFETCH(int, stock);
    TestShop shop;
    for (const char *flavour : {"原味", "巧克力", "芒果", "草莓", "抹茶"})
        CakeBases::Add(QStringLiteral("8寸"), QString::fromUtf8(flavour));
    TForm_DanGaoPeiJinHuo purchase;
    purchase.show();
    QCOMPARE(purchase.DBGridEh_ShangPinDetail->rowCount(), 5);
    purchase.DBGridEh_ShangPinDetail->item(1, 2)->setData(Qt::EditRole, 4);
    purchase.DBGridEh_ShangPinDetail->item(3, 2)->setData(Qt::EditRole, 2);
    // The footer adds up the quantities as they are entered, 4 + 2 = 6, before anything is saved.
    QVERIFY(purchase.findChild<QLabel *>(QStringLiteral("Label_Footer"))->text().endsWith(QStringLiteral("进货：6")));
    purchase.findChild<QPushButton *>(button)->click();
    // Rows left at 0 make no purchase line, so OK stores 2 lines for the 5 rows.
    QCOMPARE(RowCount(QStringLiteral("DanGaoPeiJinHuo")), lines);
    QCOMPARE(ScalarValue(QStringLiteral("select sum(KuCun) from DanGaoPei")).toInt(), stock);
}

void tst_OrderWindows::purchaseQuantitiesAreWholePieces_data()
{
    QTest::addColumn<QVariant>("quantity");
    QTest::addColumn<int>("stock");   // of the base afterwards; -1: refused, no change
    // Quantities from 1 to 99999 are accepted, as the refusal message states: 99999 is taken,
    // while 100000, −5, 2.5 and text are refused.
    QTest::newRow("three") << QVariant(3) << 3;
    QTest::newRow("as many as a purchase takes") << QVariant(99999) << 99999;
    QTest::newRow("negative") << QVariant(-5) << -1;
    QTest::newRow("above the bound") << QVariant(100000) << -1;
    QTest::newRow("a fraction") << QVariant(2.5) << -1;
    QTest::newRow("text") << QVariant(QStringLiteral("五")) << -1;
}

// A purchase adds whole pieces: a quantity below 0, above the bound or not whole
// is shown on its cell and nothing is stored.
void tst_OrderWindows::purchaseQuantitiesAreWholePieces()
{
    QFETCH(QVariant, quantity);
    QFETCH(int, stock);
    TestShop shop;
    CakeBases::Add(QStringLiteral("8寸"), QStringLiteral("原味"));
    CakeBases::Add(QStringLiteral("8寸"), QStringLiteral("芒果"));
    // Both bases start at stock 2 and the first row always gets 1. A success therefore gives 3 on
    // the first base and 2 + quantity on the second. A refusal leaves the sum at 2 + 2 = 4.
    Exec(QStringLiteral("update DanGaoPei set KuCun = 2"));
    TForm_DanGaoPeiJinHuo purchase;
    purchase.show();
    QTableWidget *grid = purchase.DBGridEh_ShangPinDetail;
    grid->item(0, 2)->setData(Qt::EditRole, 1);
    grid->item(1, 2)->setData(Qt::EditRole, quantity);
    purchase.BitBtn_OK->click();
    // A refused value keeps the dialog open, moves the cursor to the offending cell at row 1,
    // column 2, and stores no nonzero line, not even the valid first row.
    if (stock < 0) {
        QCOMPARE(shop.messages().texts(), QStringList{QStringLiteral("进货数量请输入1到99999之间的整数！")});
        QVERIFY(purchase.isVisible());
        QCOMPARE(grid->currentRow(), 1);
        QCOMPARE(grid->currentColumn(), 2);
        QCOMPARE(ScalarValue(QStringLiteral("select sum(KuCun) from DanGaoPei")).toInt(), 4);
        QCOMPARE(RowCount(QStringLiteral("DanGaoPeiJinHuo"), QStringLiteral("ShuLiang <> 0")), 0);
        // The editor itself takes no negative number.
        grid->setCurrentCell(1, 2);
        grid->editItem(grid->item(1, 2));
        // The cell editor is a spin box bounded 0 to 99999. The refused values above were set
        // directly on the item, bypassing it.
        auto *editor = grid->findChild<QSpinBox *>();
        QVERIFY(editor);
        QCOMPARE(editor->minimum(), 0);
        QCOMPARE(editor->maximum(), 99999);
        return;
    }
    QCOMPARE(shop.messages().texts(), QStringList());
    QCOMPARE(ScalarValue(QStringLiteral("select KuCun from DanGaoPei where KouWei = '芒果'")).toInt(), 2 + stock);
    QCOMPARE(ScalarValue(QStringLiteral("select KuCun from DanGaoPei where KouWei = '原味'")).toInt(), 3);
}

void tst_OrderWindows::rightsHideButtons_data()
{
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("deleteShown");
    QTest::addColumn<bool>("deliverShown");
    QTest::addColumn<bool>("addShown");
    QTest::addColumn<bool>("voidShown");
    // Each row gives the rights of a user logged in before either window is built. It lists
    // whether delete and deliver show on the order manager, and whether the add panel and the void
    // action show on the bases manager.
    QTest::newRow("none") << "_64_51_" << false << false << false << false;
    QTest::newRow("all") << "_64_65_66_51_52_53_54_55_" << true << true << true << true;
    QTest::newRow("deliver and add only") << "_66_52_" << false << true << true << false;
}

void tst_OrderWindows::rightsHideButtons()
{
    QFETCH(QString, rights);
    QFETCH(bool, deleteShown);
    QFETCH(bool, deliverShown);
    QFETCH(bool, addShown);
    QFETCH(bool, voidShown);
    TestShop shop;
    shop.loginAs(AddUser({.QuanXian = rights}));
    TForm_PeiSongManager deliveries;
    deliveries.show();
    QCOMPARE(deliveries.findChild<QAction *>(QStringLiteral("ToolButton_Delete"))->isVisible(), deleteShown);
    QCOMPARE(deliveries.findChild<QAction *>(QStringLiteral("ToolButton_PeiSong"))->isVisible(), deliverShown);
    TForm_DanGaoPeiManager bases;
    bases.show();
    QCOMPARE(bases.Panel_Add->isVisible(), addShown);
    QCOMPARE(bases.findChild<QAction *>(QStringLiteral("ToolButton_ZuoFei"))->isVisible(), voidShown);
}

void tst_OrderWindows::viewFilterAndKeyword_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<QStringList>("shown");
    // Views 0, 1 and 2 each show the one order whose PeiSongStateID matches. View −1 shows all
    // three as P2, P1, P0, the reverse of the order in which they were added.
    QTest::newRow("还未配送") << 0 << QStringList{QStringLiteral("P0")};
    QTest::newRow("正在配送") << 1 << QStringList{QStringLiteral("P1")};
    QTest::newRow("配送完成") << 2 << QStringList{QStringLiteral("P2")};
    QTest::newRow("全部记录") << -1 << QStringList{QStringLiteral("P2"), QStringLiteral("P1"), QStringLiteral("P0")};
}

void tst_OrderWindows::viewFilterAndKeyword()
{
    QFETCH(int, view);
    QFETCH(QStringList, shown);
    TestShop shop;
    // Three orders, P0 to P2, each in the state equal to its index and with a phone number ending
    // in that index.
    for (int state = 0; state < 3; ++state)
        AddDelivery({.PeiSongNum = QStringLiteral("P%1").arg(state), .Phone = QStringLiteral("1390000000%1").arg(state),
                     .PeiSongStateID = state});
    TForm_PeiSongManager manager;
    manager.show();
    manager.ViewFilter(view);
    QStringList numbers;
    for (int row = 0; row < manager.DBGridEh_PeiSong->rowCount(); ++row)
        numbers << manager.DBGridEh_PeiSong->value(row, QStringLiteral("PeiSongNum")).toString();
    QCOMPARE(numbers, shown);
    // A keyword clears the view filter and searches every order.
    manager.LabeledEdit_KeyWord->setText(QStringLiteral("13900000001"));
    QCOMPARE(manager.DBGridEh_PeiSong->rowCount(), 1);
    QCOMPARE(manager.DBGridEh_PeiSong->value(0, QStringLiteral("PeiSongNum")).toString(), QStringLiteral("P1"));
    QCOMPARE(manager.DBGridEh_PeiSongRecord->isOpen(), true);
}

void tst_OrderWindows::voucherBox_data()
{
    QTest::addColumn<QString>("yuKuan");
    QTest::addColumn<QString>("vouchers");
    QTest::addColumn<QString>("shown");
    // The balance box shows the balance minus the vouchers and never goes below zero: 50 − 30 =
    // 20, while 20 − 30 and 30 − 30 both show 0.
    QTest::newRow("balance 50, vouchers 30") << "50" << "30" << "20";
    QTest::newRow("balance 20, vouchers 30") << "20" << "30" << "0";
    QTest::newRow("balance equal to vouchers") << "30" << "30" << "0";
}

void tst_OrderWindows::voucherBox()
{
    QFETCH(QString, yuKuan);
    QFETCH(QString, vouchers);
    QFETCH(QString, shown);
    TestShop shop;
    // Money::parse returns an optional-like value; it is dereferenced directly because every data
    // row holds a valid amount.
    const Money redeemed = *Money::parse(vouchers);
    auto &hook = TForm_PeiSong::voucherHook();
    // The dialog calls this hook to choose vouchers. This one reports a choice of the given amount
    // only for sale S1, the sale the dialog below is built for, and no change for any other sale.
    hook = [redeemed](QWidget *, const QString &sellNum) {
        return TForm_PeiSong::VoucherChoice{sellNum == QStringLiteral("S1") ? ChoiceOutcome::Chosen : ChoiceOutcome::Unchanged,
                                            redeemed};
    };
    TForm_PeiSong dialog({.SellNum = QStringLiteral("S1"), .PeiSongNum = QStringLiteral("P1"), .YuKuan = yuKuan});
    dialog.show();
    QCOMPARE(dialog.LabeledEdit_YuKuan->text(), yuKuan);
    QTest::mouseDClick(dialog.LabeledEdit_DaiJinQuan, Qt::LeftButton);
    QCOMPARE(dialog.LabeledEdit_DaiJinQuan->text(), vouchers);
    QCOMPARE(dialog.LabeledEdit_YuKuan->text(), shown);
    // Removing the vouchers shows the whole balance again.
    hook = [](QWidget *, const QString &) { return TForm_PeiSong::VoucherChoice{ChoiceOutcome::Removed, {}}; };
    // Space in the voucher box calls the hook again. This time the hook reports Removed, so the
    // box resets to 0 and the balance returns to its full amount.
    QTest::keyClick(dialog.LabeledEdit_DaiJinQuan, Qt::Key_Space);
    QCOMPARE(dialog.LabeledEdit_DaiJinQuan->text(), QStringLiteral("0"));
    QCOMPARE(dialog.LabeledEdit_YuKuan->text(), yuKuan);
    // voucherHook() hands out a reference to a single hook, so it is emptied here; otherwise later
    // tests would still get this one.
    hook = {};
}

void tst_OrderWindows::closingReleasesReservedVouchers()
{
    TestShop shop;
    AddTicket({.SellNum = QStringLiteral("S1"), .lines = {{.DanJia = 168}}});
    AddDelivery({.PeiSongNum = QStringLiteral("P1"), .SellNum = QStringLiteral("S1"), .YuKuan = 50});
    // Q1 is reserved for this sale and Q2 for another sale, S9; both are then given XiaoFeiUID 1.
    AddVoucher({.BianHao = QStringLiteral("Q1"), .JinE = 30, .StateID = 1, .State = QStringLiteral("已预定"),
                .SellNum = QStringLiteral("S1")});
    AddVoucher({.BianHao = QStringLiteral("Q2"), .JinE = 10, .StateID = 1, .State = QStringLiteral("已预定"),
                .SellNum = QStringLiteral("S9")});
    Exec(QStringLiteral("update DaiJinQuan set XiaoFeiUID = 1"));
    TForm_PeiSongManager manager;
    manager.show();
    // Closing the delivery dialog without OK releases both reservations, including the one for S9.
    // The order stays in state 0 and nothing is booked.
    whenModal<TForm_PeiSong>(this, [](TForm_PeiSong *dialog) { dialog->BitBtn_Close->click(); });
    manager.ToolButton_PeiSongClick();
    // Every reservation of the user is released; the order is unchanged.
    QCOMPARE(RowCount(QStringLiteral("DaiJinQuan"), QStringLiteral("StateID = 0 and State = '未使用' and SellNum = ''")), 2);
    QCOMPARE(ScalarValue(QStringLiteral("select PeiSongStateID from PeiSong")).toInt(), 0);
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 0);
}

void tst_OrderWindows::mainWindowItems_data()
{
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("deliveriesShown");
    QTest::addColumn<bool>("basesShown");
    // Each row pairs a rights string with whether the deliveries and bases menu items are visible.
    QTest::newRow("both") << "_64_51_" << true << true;
    QTest::newRow("deliveries only") << "_64_" << true << false;
    QTest::newRow("neither") << "_" << false << false;
}

void tst_OrderWindows::mainWindowItems()
{
    QFETCH(QString, rights);
    QFETCH(bool, deliveriesShown);
    QFETCH(bool, basesShown);
    TestShop shop;
    // Provided menu items are cleared before registering and again at the end, so this test's
    // registrations do not carry over into other tests.
    TForm_Main::ClearProvided();
    RegisterOrdersWindows();
    shop.loginAs(AddUser({.QuanXian = rights}));
    TForm_Main main;
    main.show();
    QAction *deliveries = main.action(QStringLiteral("MenuItem_PeiSongManager"));
    QAction *bases = main.action(QStringLiteral("MenuItem_DanGaoPeiManager"));
    QVERIFY(deliveries && bases);
    QCOMPARE(deliveries->isVisible(), deliveriesShown);
    QCOMPARE(bases->isVisible(), basesShown);
    if (deliveriesShown) {
        deliveries->trigger();
        // A second trigger reuses the open manager instead of adding another child to the main
        // window.
        deliveries->trigger();   // one instance
        QCOMPARE(main.findChildren<TForm_PeiSongManager *>().size(), 1);
    }
    TForm_Main::ClearProvided();
}

// QTEST_MAIN creates the QApplication that the widgets need and runs each private test slot in
// turn.
QTEST_MAIN(tst_OrderWindows)
#include "tst_orderwindows.moc"
