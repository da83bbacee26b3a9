/*
 * Tests the single-line return dialog, the whole-sale return command and the returns query window.
 * Each test function gets a new TestShop, a fixed clock and goods A at 6 each with 100 in stock.
 * Every case sells through SellAtCounter, finds the sale's line by its sale number and then checks
 * the dialog's fields, the recorded messages, the stock and the table rows. Message answers are
 * queued on the shop's message recorder before the command that asks them runs.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Checkout.h"
#include "Clock.h"
#include "CounterTicket.h"
#include "DataGrid.h"
#include "MyDataModule.h"
#include "Database.h"
#include "TestFixture.h"
#include "TimeRangeBox.h"
#include "Unit_TuiHuo.h"
#include "Unit_TuiHuoQuery.h"
#include "tst_salereturns_sale.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTest>

// The return dialog, the whole-sale command and the returns log window.
class tst_SaleReturnsWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dialogQuantity_data();
    void dialogQuantity();
    void dialogReturnsPartOfLine();
    void dialogRefusesMissingInput_data();
    void dialogRefusesMissingInput();
    void lineOfVoucherSaleIsRefused();
    void wholeSaleAsksTwice_data();
    void wholeSaleAsksTwice();
    void queryWindow_data();
    void queryWindow();
    void queryPanelWidthIsKept();

private:
    QString sell(int count, const QString &voucher = QString());
    static qint64 lineOf(const QString &sellNum);
    static double stock();

    // Created in init and reset in cleanup, so no sale or message outlives its test row.
    std::unique_ptr<TestShop> m_shop;
};

void tst_SaleReturnsWindows::init()
{
    m_shop = std::make_unique<TestShop>();
    // Fixing the clock makes the return times predictable; queryWindow moves it on by one day to
    // place its second return.
    Clock::set(QDateTime(QDate(2026, 6, 10), QTime(10, 0)));
    AddGoods({.Name = QStringLiteral("芒果布丁"), .BianHao = QStringLiteral("A"), .DanJia = 6, .ShuLiang = 100});
}

void tst_SaleReturnsWindows::cleanup()
{
    // Reset before the clock, the reverse of init's order.
    m_shop.reset();
    Clock::reset();
}

QString tst_SaleReturnsWindows::sell(int count, const QString &voucher)
{
    // Only goods A is sold, with no card, so every sale made here has a single line.
    return SellAtCounter({{QStringLiteral("A"), count}}, QString(), voucher);
}

qint64 tst_SaleReturnsWindows::lineOf(const QString &sellNum)
{
    // Relies on the sale holding one SellRecord row, as sell guarantees; with more lines, which ID
    // comes back is not fixed.
    return ScalarValue(QStringLiteral("select ID from SellRecord where SellNum = :S"), {{QStringLiteral("S"), sellNum}})
        .toLongLong();
}

double tst_SaleReturnsWindows::stock()
{
    // Starts at 100: selling 5 leaves 95, and returning 2 of them brings it to 97.
    return ScalarValue(QStringLiteral("select ShuLiang from ShangPin where BianHao = 'A'")).toDouble();
}

void tst_SaleReturnsWindows::dialogQuantity_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("refund");
    QTest::newRow("two of five") << "2" << "2" << "12";
    // A typed 7 is more than the line's 5, so the quantity falls back to 5 and the refund to 5 × 6
    // = 30; a typed 2 gives 2 × 6 = 12.
    QTest::newRow("seven resets to the line") << "7" << "5" << "30";
}

void tst_SaleReturnsWindows::dialogQuantity()
{
    QFETCH(QString, typed);
    QFETCH(QString, quantity);
    QFETCH(QString, refund);
    const ReturnOpening opening = SaleReturns::OpenLineReturn(lineOf(sell(5)));
    QVERIFY(opening.line);
    TForm_TuiHuo dialog(*opening.line);
    // The dialog opens with the whole line, 5 for 30, and presets the return fields to the same
    // values.
    QCOMPARE(dialog.LabeledEdit_ShuLiang->text(), QStringLiteral("5"));
    QCOMPARE(dialog.LabeledEdit_JinE->text(), QStringLiteral("30"));
    QCOMPARE(dialog.LabeledEdit_TuiHuoShuLiang->text(), QStringLiteral("5"));
    QCOMPARE(dialog.LabeledEdit_TuiHuoJinE->text(), QStringLiteral("30"));
    // Cleared first, because keyClicks appends to the preset 5.
    dialog.LabeledEdit_TuiHuoShuLiang->clear();
    QTest::keyClicks(dialog.LabeledEdit_TuiHuoShuLiang, typed);
    QCOMPARE(dialog.LabeledEdit_TuiHuoShuLiang->text(), quantity);
    QCOMPARE(dialog.LabeledEdit_TuiHuoJinE->text(), refund);
    // A letter is dropped with its message.
    QTest::keyClicks(dialog.LabeledEdit_TuiHuoShuLiang, QStringLiteral("x"));
    QCOMPARE(dialog.LabeledEdit_TuiHuoShuLiang->text(), quantity);
    QCOMPARE(m_shop->messages().lastText(), QStringLiteral("请输入数字！"));
}

void tst_SaleReturnsWindows::dialogReturnsPartOfLine()
{
    const QString sellNum = sell(5);
    const ReturnOpening opening = SaleReturns::OpenLineReturn(lineOf(sellNum));
    TForm_TuiHuo dialog(*opening.line);
    dialog.LabeledEdit_TuiHuoShuLiang->clear();
    QTest::keyClicks(dialog.LabeledEdit_TuiHuoShuLiang, QStringLiteral("2"));
    dialog.LabeledEdit_BeiZhu->setText(QStringLiteral("顾客不要了"));
    // OK returns 2 at 12, and the note is stored with the return.
    dialog.BitBtn_OK->click();
    QCOMPARE(dialog.result(), TForm_DialogTemplate::ResultOK);
    const MessageRequest &done = m_shop->messages().shown().constLast();
    QCOMPARE(done.lines, QStringList({QStringLiteral("退货完成！"), QStringLiteral("物品名称：芒果布丁"),
                                      QStringLiteral("退货数量：2"), QStringLiteral("退还金额：12元")}));
    // 100 − 5 sold + 2 returned = 97, and the sale line keeps 5 − 2 = 3.
    QCOMPARE(stock(), 97.0);
    QCOMPARE(ScalarValue(QStringLiteral("select BeiZhu from ShangPinTuiHuo")).toString(), QStringLiteral("顾客不要了"));
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from SellRecord")).toDouble(), 3.0);
}

void tst_SaleReturnsWindows::dialogRefusesMissingInput_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("refund");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");
    // An empty or zero quantity gives the same message and puts focus back on the quantity field;
    // an empty refund focuses the refund field.
    QTest::newRow("no quantity") << "" << "12" << NoReturnQuantityText << "LabeledEdit_TuiHuoShuLiang";
    QTest::newRow("zero quantity") << "0" << "12" << NoReturnQuantityText << "LabeledEdit_TuiHuoShuLiang";
    QTest::newRow("no refund") << "2" << "" << NoRefundText << "LabeledEdit_TuiHuoJinE";
}

void tst_SaleReturnsWindows::dialogRefusesMissingInput()
{
    QFETCH(QString, quantity);
    QFETCH(QString, refund);
    QFETCH(QString, message);
    QFETCH(QString, focused);
    const ReturnOpening opening = SaleReturns::OpenLineReturn(lineOf(sell(5)));
    TForm_TuiHuo dialog(*opening.line);
    // The dialog must be shown and exposed, or QApplication::focusWidget has nothing to report.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // setText skips the per-key digit check, so empty text can be placed directly.
    dialog.LabeledEdit_TuiHuoShuLiang->setText(quantity);
    dialog.LabeledEdit_TuiHuoJinE->setText(refund);
    dialog.BitBtn_OK->click();
    QCOMPARE(m_shop->messages().lastText(), message);
    QVERIFY(dialog.isVisible());
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focused);
    // Still 95: a refused OK returns nothing.
    QCOMPARE(stock(), 95.0);
}

void tst_SaleReturnsWindows::lineOfVoucherSaleIsRefused()
{
    const QString sellNum = sell(5, QStringLiteral("10"));
    // A line of a sale paid partly by a 10 voucher is refused with the stored-value message, and
    // the stock stays put.
    QVERIFY(!ReturnSaleLine(nullptr, lineOf(sellNum)));
    QCOMPARE(m_shop->messages().lastText(), QString::fromUtf8(StoredValueRefundText));
    QCOMPARE(stock(), 95.0);
}

void tst_SaleReturnsWindows::wholeSaleAsksTwice_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("deleted");
    // As the row names show, 6 answers yes and 7 no; the sale is deleted only when both answers
    // are yes.
    QTest::newRow("yes, yes") << 6 << 6 << true;
    QTest::newRow("yes, no") << 6 << 7 << false;
    QTest::newRow("no") << 7 << 6 << false;
}

void tst_SaleReturnsWindows::wholeSaleAsksTwice()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, deleted);
    const QString sellNum = sell(5);
    m_shop->messages().setNextAnswers({first, second});
    QCOMPARE(ReturnWholeSale(nullptr, sellNum), deleted);
    const QStringList asked = m_shop->messages().texts();
    QCOMPARE(asked.constFirst(), QStringLiteral("确定要删除销售记录？删除后将无法恢复！"));
    QCOMPARE(m_shop->messages().shown().constFirst().picture, 2);
    // The second question is checked only when the first was answered yes.
    if (first == 6)
        QCOMPARE(asked.at(1), QStringLiteral("再次确定要删除销售记录？删除后将无法恢复！"));
    QCOMPARE(RowCount(QStringLiteral("Sell")), deleted ? 0 : 1);
    QCOMPARE(stock(), deleted ? 100.0 : 95.0);
    // A whole return puts all 5 back, to 100, and books one 整单退货 entry of 5 × 6 = 30.
    QCOMPARE(RowCount(QStringLiteral("ZhangWu"), QStringLiteral("Name = '整单退货' and JinE = 30")), deleted ? 1 : 0);
}

void tst_SaleReturnsWindows::queryWindow_data()
{
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<bool>("mayClear");
    // Permission code 21 in the user's list decides whether the clear button is visible.
    QTest::newRow("with code 21") << "_13_21_" << true;
    QTest::newRow("without") << "_13_" << false;
}

void tst_SaleReturnsWindows::queryWindow()
{
    QFETCH(QString, permissions);
    QFETCH(bool, mayClear);
    App().CurrentUser.Permissions = permissions;
    const QString sellNum = sell(5);
    // The second argument is the quantity and the third the refund: 1 for 6 today and 2 for 12 the
    // next day, 3 for 18 in all.
    QVERIFY(SaleReturns::ReturnLine({lineOf(sellNum), QStringLiteral("1"), QStringLiteral("6"), {}}));
    Clock::set(QDateTime(QDate(2026, 6, 11), QTime(9, 0)));
    QVERIFY(SaleReturns::ReturnLine({lineOf(sellNum), QStringLiteral("2"), QStringLiteral("12"), {}}));
    // Last month's return is outside the window's default range.
    Exec(QStringLiteral("insert into ShangPinTuiHuo(Name, ShuLiang, JinE, CreateDt) values('旧', 1, 9, '2026-05-20 10:00:00')"));

    TForm_TuiHuoQuery window;
    QCOMPARE(window.windowTitle(), QStringLiteral("退货查询"));
    // Only the two recent returns fall in the default range, so the footers read 1 + 2 = 3 and 6 +
    // 12 = 18元.
    QCOMPARE(window.DBGridEh_TuiHuo->rowCount(), 2);
    QCOMPARE(window.DBGridEh_TuiHuo->footerText(QStringLiteral("ShuLiang")), QStringLiteral("3"));
    QCOMPARE(window.DBGridEh_TuiHuo->footerText(QStringLiteral("JinE")), QStringLiteral("18元"));
    QCOMPARE(window.ToolButton_Clear->isVisible(), mayClear);

    // Before lists only the old return inserted by SQL.
    window.GroupBox_Time->RadioButton_Before->setChecked(true);
    window.GroupBox_Time->BitBtn_Query->click();
    QCOMPARE(window.DBGridEh_TuiHuo->rowCount(), 1);
    QCOMPARE(window.DBGridEh_TuiHuo->value(0, QStringLiteral("Name")).toString(), QStringLiteral("旧"));

    window.GroupBox_Time->RadioButton_Between->setChecked(true);
    window.GroupBox_Time->BitBtn_Query->click();
    // The answer is queued before the click, because clearing asks for confirmation.
    m_shop->messages().setNextAnswer(6);
    window.ToolButton_ClearClick();
    // Clearing removes only the two returns listed under Between, leaving the old one: 3 rows
    // become 1. Without code 21 nothing is removed.
    QCOMPARE(RowCount(QStringLiteral("ShangPinTuiHuo")), mayClear ? 1 : 3);
    QCOMPARE(window.DBGridEh_TuiHuo->rowCount(), mayClear ? 0 : 2);
}

void tst_SaleReturnsWindows::queryPanelWidthIsKept()
{
    const QString key = QStringLiteral("Form_TuiHuoQuery_PageControl_TuiHuo_Width");
    {
        TForm_TuiHuoQuery window;
        window.resize(1000, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *splitter = window.findChild<QSplitter *>(QStringLiteral("Splitter_TuiHuo"));
        // At this width the first pane opens at 249; the new 300 must be saved when the window is
        // destroyed at the end of the block.
        QCOMPARE(splitter->sizes().constFirst(), 249);
        splitter->setSizes({300, 700});
    }
    // Read after the window is gone, this proves the width is written on destruction.
    QCOMPARE(m_shop->dm().GetConfigInt(key, 0, 0), 300);
    TForm_TuiHuoQuery again;
    again.resize(1000, 500);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    // A new window opens with the saved width, not the default.
    QCOMPARE(again.findChild<QSplitter *>(QStringLiteral("Splitter_TuiHuo"))->sizes().constFirst(), 300);
}

QTEST_MAIN(tst_SaleReturnsWindows)
#include "tst_salereturnswindows.moc"
