/*
 * Drives the payment dialog of a counter ticket through its keys, buttons and card and voucher
 * hooks, and checks both the boxes it shows and the rows it leaves in the Sell, ZhangWu and
 * HuiYuan tables. Each test builds a fresh TestShop and opens a one-line ticket with openTicket.
 * It then passes that ticket's number, with the amount due as text, to the dialog. Card and
 * voucher choices come from replaceable hooks in TForm_SellMessage::hooks(), and every test that
 * replaces one first takes a ScopedHooks over them.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "CounterTicket.h"
#include "Database.h"
#include "ScopedHooks.h"
#include "TestFixture.h"
#include "Unit_SellMessage.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The payment dialog driven by keys.
class tst_SellMessage : public QObject
{
    Q_OBJECT

private slots:
    void exactPaymentByEnter();
    void typedMoneyAndChange();
    void lettersAreRefused();
    // Supplies the rows for pasteKeepsOnlyNumbers: which box, the clipboard text pasted into it
    // and the text the box must show afterwards.
    void pasteKeepsOnlyNumbers_data();
    void pasteKeepsOnlyNumbers();
    void roundDownButton();
    void escapeCancels();
    void failedCommitKeepsTheDialogOpen();
    void storedValueCard();
    void unknownCardRefusesTheSale();
    void vouchersChosenAndRemoved();

private:
    static QString openTicket(double price);
    // findChild returns null when no child has that object name, so each name passed here must
    // match the dialog's boxes exactly.
    static QLineEdit *box(TForm_SellMessage &dialog, const char *name)
    {
        return dialog.findChild<QLineEdit *>(QLatin1String(name));
    }
};

// Adds goods coded A at the given unit price, puts one of it on a new counter ticket and returns
// that ticket's sell number. The dialog uses the number to find the Sell row it completes, while
// callers pass the due amount separately as text, so the two must agree, as price 35.8 with due
// "35.8".
QString tst_SellMessage::openTicket(double price)
{
    AddGoods({.BianHao = QStringLiteral("A"), .DanJia = price});
    CounterTicket ticket;
    ticket.AddGoods(*FindGoodsByCode(QStringLiteral("A")));
    return ticket.CurrentSellNum;
}

void tst_SellMessage::exactPaymentByEnter()
{
    TestShop shop;
    const QString number = openTicket(35.8);
    // The paid box starts at the amount due, so change starts at 0 and a bare Enter pays exactly.
    TForm_SellMessage dialog(QStringLiteral("35.8"), number);
    dialog.show();
    QCOMPARE(box(dialog, "LabeledEdit_KeHuFuKuan")->text(), QStringLiteral("35.8"));
    QCOMPARE(box(dialog, "LabeledEdit_ZhaoLing")->text(), QStringLiteral("0"));
    QTest::keyClick(box(dialog, "LabeledEdit_KeHuFuKuan"), Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // After the commit the ticket's SellState is 100, the completed state, and one income row
    // holds the whole due amount.
    QCOMPARE(ScalarValue(QStringLiteral("select SellState from Sell")).toInt(), 100);
    QCOMPARE(ScalarValue(QStringLiteral("select JinE from ZhangWu")).toDouble(), 35.8);
}

void tst_SellMessage::typedMoneyAndChange()
{
    TestShop shop;
    const QString number = openTicket(35.8);
    TForm_SellMessage dialog(QStringLiteral("35.8"), number);
    dialog.show();
    QLineEdit *paid = box(dialog, "LabeledEdit_KeHuFuKuan");
    paid->selectAll();
    // Typing 30 over the selected text gives change 30 - 35.8 = -5.8, because the change box
    // follows each keystroke.
    QTest::keyClicks(paid, QStringLiteral("30"));
    QCOMPARE(box(dialog, "LabeledEdit_ZhaoLing")->text(), QStringLiteral("-5.8"));
    // Enter with negative change is refused with a message, and the dialog stays open for another
    // amount.
    QTest::keyClick(paid, Qt::Key_Return);
    QCOMPARE(shop.messages().lastText(), QStringLiteral("请输入正确的收银金额！"));
    QVERIFY(dialog.isVisible());
    paid->selectAll();
    QTest::keyClicks(paid, QStringLiteral("100"));
    // 100 - 35.8 = 64.2 change.
    QCOMPARE(box(dialog, "LabeledEdit_ZhaoLing")->text(), QStringLiteral("64.2"));
    QTest::keyClick(paid, Qt::Key_Return);
    // values() reports the change as the text shown in the box, while the Sell row keeps both the
    // money handed over and the change as numbers.
    QCOMPARE(dialog.values().ZhaoLing, QStringLiteral("64.2"));
    QCOMPARE(ScalarValue(QStringLiteral("select KeHuFuKuan from Sell")).toDouble(), 100.0);
    QCOMPARE(ScalarValue(QStringLiteral("select ZhaoLing from Sell")).toDouble(), 64.2);
    // Income is the cash due, not the money handed over.
    QCOMPARE(ScalarValue(QStringLiteral("select JinE from ZhangWu")).toDouble(), 35.8);
}

void tst_SellMessage::lettersAreRefused()
{
    TestShop shop;
    TForm_SellMessage dialog(QStringLiteral("10"), openTicket(10));
    dialog.show();
    QLineEdit *paid = box(dialog, "LabeledEdit_KeHuFuKuan");
    paid->clear();
    // Of the three keys only the digit is accepted; the letter and the minus sign are each refused
    // with their own message, hence two identical messages and a box holding just 1.
    QTest::keyClicks(paid, QStringLiteral("1a-"));
    QCOMPARE(paid->text(), QStringLiteral("1"));
    QCOMPARE(shop.messages().texts(), (QStringList{QStringLiteral("请输入数字！"), QStringLiteral("请输入数字！")}));
}

void tst_SellMessage::pasteKeepsOnlyNumbers_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");
    // A paste that is not a plain number is refused whole: 12abc leaves the box empty rather than
    // keeping the 12, and a leading minus is refused too.
    QTest::newRow("paid, letters") << "LabeledEdit_KeHuFuKuan" << "12abc" << "";
    QTest::newRow("paid, minus") << "LabeledEdit_KeHuFuKuan" << "-5" << "";
    QTest::newRow("paid, number") << "LabeledEdit_KeHuFuKuan" << "20.5" << "20.5";
    // The invoice box filters pastes the same way as the paid box.
    QTest::newRow("invoice, letters") << "LabeledEdit_FaPiao" << "x1" << "";
}

void tst_SellMessage::pasteKeepsOnlyNumbers()
{
    QFETCH(QString, box);
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    TestShop shop;
    TForm_SellMessage dialog(QStringLiteral("10"), openTicket(10));
    dialog.show();
    QLineEdit *edit = dialog.findChild<QLineEdit *>(box);
    edit->clear();
    // The real system clipboard is used, which needs the GUI application object that QTEST_MAIN
    // creates.
    QApplication::clipboard()->setText(pasted);
    edit->paste();
    QCOMPARE(edit->text(), shown);
}

void tst_SellMessage::roundDownButton()
{
    TestShop shop;
    TForm_SellMessage dialog(QStringLiteral("35.8"), openTicket(35.8));
    dialog.show();
    // The round-down button drops the fraction: 35.8 becomes 35 in the received, other-amount and
    // paid boxes, so change stays 0.
    dialog.findChild<QPushButton *>(QStringLiteral("BitBtn_MoLing"))->click();
    QCOMPARE(box(dialog, "LabeledEdit_ShiShouJinE")->text(), QStringLiteral("35"));
    QCOMPARE(box(dialog, "LabeledEdit_QiTaJinE")->text(), QStringLiteral("35"));
    QCOMPARE(box(dialog, "LabeledEdit_KeHuFuKuan")->text(), QStringLiteral("35"));
    QCOMPARE(box(dialog, "LabeledEdit_ZhaoLing")->text(), QStringLiteral("0"));
}

void tst_SellMessage::escapeCancels()
{
    TestShop shop;
    TForm_SellMessage dialog(QStringLiteral("10"), openTicket(10));
    dialog.show();
    // Escape rejects the dialog without touching the ticket, whose SellState keeps its open value
    // 0.
    QTest::keyClick(box(dialog, "LabeledEdit_KeHuFuKuan"), Qt::Key_Escape);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(ScalarValue(QStringLiteral("select SellState from Sell")).toInt(), 0);
}

void tst_SellMessage::failedCommitKeepsTheDialogOpen()
{
    TestShop shop;
    TForm_SellMessage dialog(QStringLiteral("10"), openTicket(10));
    dialog.show();
    Exec(QStringLiteral("update Sell set SellState = 100"));   // completed elsewhere meanwhile
    // Because the row is already completed, the commit fails: the dialog reports the rollback,
    // stays open and writes no income row.
    QTest::keyClick(box(dialog, "LabeledEdit_KeHuFuKuan"), Qt::Key_Return);
    QCOMPARE(shop.messages().lastText(), QStringLiteral("收银操作失败，已执行回滚！"));
    QVERIFY(dialog.isVisible());
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 0);
}

// The card dialog's choice fills the card box and the ticket; Enter debits the card.
void tst_SellMessage::storedValueCard()
{
    TestShop shop;
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("张三"), .JiFen = 7, .ChuZhi = 100});
    Money offeredDue;
    // The guard is taken before the hook is replaced, on the same hooks object the dialog reads.
    ScopedHooks<TForm_SellMessage::Hooks> keep(TForm_SellMessage::hooks());
    // The hook records the cash due it is offered and answers as if member card 8001 were chosen,
    // with 7 points and 30.5 to debit.
    TForm_SellMessage::hooks().storedValue = [&](QWidget *, const QString &, Money cashDue) {
        offeredDue = cashDue;
        return TForm_SellMessage::CardChoice{ChoiceOutcome::Chosen, QStringLiteral("8001"), Points::fromYuan(7),
                                             QStringLiteral("金卡"), QStringLiteral("张三"),
                                             *Money::parse(QStringLiteral("30.5"))};
    };
    TForm_SellMessage dialog(QStringLiteral("35.8"), openTicket(35.8));
    dialog.show();
    // ChooseCard calls the storedValue hook directly, with no click or key.
    dialog.ChooseCard();
    QCOMPARE(offeredDue, *Money::parse(QStringLiteral("35.8")));
    QCOMPARE(box(dialog, "LabeledEdit_ChuZhiKa")->text(), QStringLiteral("30.5"));
    // Other amount is the due left after the card: 35.8 - 30.5 = 5.3. The card amount and number
    // reach the Sell row at once, before Enter.
    QCOMPARE(box(dialog, "LabeledEdit_QiTaJinE")->text(), QStringLiteral("5.3"));
    QCOMPARE(ScalarValue(QStringLiteral("select ChuZhiKa from Sell")).toDouble(), 30.5);
    QCOMPARE(ScalarValue(QStringLiteral("select HuiYuanKaHao from Sell")).toString(), QStringLiteral("8001"));
    // The 7 points from the choice come back as the member's starting points.
    QCOMPARE(dialog.values().YuanShiJiFen, QStringLiteral("7"));
    QTest::keyClick(box(dialog, "LabeledEdit_KeHuFuKuan"), Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // On commit the member's stored value drops from 100 to 100 - 30.5 = 69.5, and income records
    // only the 5.3 not paid by card.
    QCOMPARE(ScalarValue(QStringLiteral("select ChuZhi from HuiYuan")).toDouble(), 69.5);
    QCOMPARE(ScalarValue(QStringLiteral("select JinE from ZhangWu")).toDouble(), 5.3);
}

// A card that no member holds: the sale is refused and the dialog stays open.
void tst_SellMessage::unknownCardRefusesTheSale()
{
    TestShop shop;
    ScopedHooks<TForm_SellMessage::Hooks> keep(TForm_SellMessage::hooks());
    // Card 9999 has no member row, yet the choice still covers the full due of 10.
    TForm_SellMessage::hooks().storedValue = [](QWidget *, const QString &, Money) {
        return TForm_SellMessage::CardChoice{ChoiceOutcome::Chosen, QStringLiteral("9999"), Points(), QString(),
                                             QString(), Money::fromYuan(10)};
    };
    TForm_SellMessage dialog(QStringLiteral("10"), openTicket(10));
    dialog.show();
    dialog.ChooseCard();
    // With the card covering all 10, the paid box shows 0.
    QCOMPARE(box(dialog, "LabeledEdit_KeHuFuKuan")->text(), QStringLiteral("0"));
    // The member is looked up only on commit, so the refusal comes on Enter: the dialog stays open
    // and the ticket keeps state 0.
    QTest::keyClick(box(dialog, "LabeledEdit_KeHuFuKuan"), Qt::Key_Return);
    QCOMPARE(shop.messages().lastText(), QStringLiteral("未找到该卡号的会员！"));
    QVERIFY(dialog.isVisible());
    QCOMPARE(ScalarValue(QStringLiteral("select SellState from Sell")).toInt(), 0);
}

void tst_SellMessage::vouchersChosenAndRemoved()
{
    TestShop shop;
    // next is captured by reference, so changing it between calls changes what the hook answers.
    TForm_SellMessage::VoucherChoice next{ChoiceOutcome::Chosen, Money::fromYuan(50)};
    ScopedHooks<TForm_SellMessage::Hooks> keep(TForm_SellMessage::hooks());
    TForm_SellMessage::hooks().vouchers = [&](QWidget *, const QString &) { return next; };
    TForm_SellMessage dialog(QStringLiteral("35.8"), openTicket(35.8));
    dialog.show();
    dialog.ChooseVouchers();
    // A 50 voucher against 35.8 due leaves other amount 0, not -14.2.
    QCOMPARE(box(dialog, "LabeledEdit_DaiJinQuan")->text(), QStringLiteral("50"));
    QCOMPARE(box(dialog, "LabeledEdit_QiTaJinE")->text(), QStringLiteral("0"));
    QCOMPARE(ScalarValue(QStringLiteral("select DaiJinQuan from Sell")).toDouble(), 50.0);
    // An Unchanged answer keeps the earlier 50 and ignores its own amount of 20.
    next = {ChoiceOutcome::Unchanged, Money::fromYuan(20)};
    dialog.ChooseVouchers();
    QCOMPARE(box(dialog, "LabeledEdit_DaiJinQuan")->text(), QStringLiteral("50"));
    // Removed clears the vouchers: the box shows 0, other amount returns to the full 35.8, and the
    // Sell row's DaiJinQuan is reset to 0.
    next = {ChoiceOutcome::Removed, Money()};
    dialog.ChooseVouchers();
    QCOMPARE(box(dialog, "LabeledEdit_DaiJinQuan")->text(), QStringLiteral("0"));
    QCOMPARE(box(dialog, "LabeledEdit_QiTaJinE")->text(), QStringLiteral("35.8"));
    QCOMPARE(ScalarValue(QStringLiteral("select DaiJinQuan from Sell")).toDouble(), 0.0);
}

// QTEST_MAIN creates a QApplication, which the dialog's widgets and the clipboard need.
QTEST_MAIN(tst_SellMessage)
#include "tst_sellmessage.moc"
