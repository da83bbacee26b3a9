/*
 * Qt Test cases that drive StoredValuePayment directly, and then TForm_ChuZhiKa inside the
 * TForm_SellMessage checkout. Each case builds a TestShop and seeds a member card with addCard. It
 * then checks the card lookup, the password check and the agreed amount, and what reaches the
 * HuiYuan and Sell tables. The password throttle is a process-wide singleton, so init clears it
 * before every case. Modal dialogs are answered from zero-delay timers that fire once the dialog's
 * event loop runs. ScopedHooks restores the checkout's hooks so that a replaced storedValue hook
 * stays within its case.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "CardPassword.h"
#include "Clock.h"
#include "Controls.h"
#include "Database.h"
#include "MemberLedgers.h"
#include "ScopedHooks.h"
#include "StoredValuePayment.h"
#include "StoredValueWindows.h"
#include "TestFixture.h"
#include "Unit_ChuZhiKa.h"
#include "Unit_SellMessage.h"
#include "Utils.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// The stored-value card at checkout: the amount proposed and agreed, the card
// password (wrong, right, legacy, empty, slowed down), and the dialog the
// checkout opens.
class tst_StoredValue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void agreement_data();
    void agreement();
    void wrongPasswordThenRightOne();
    void wrongPasswordsSlowTheCardDown();
    void dialogResults_data();
    void dialogResults();
    void dialogShowsTheCardOnTheTicket();
    void dialogShowsTheWaitWhileAPasswordIsChecked();
    void balanceSpentMeanwhileRefusesTheSale();
};

namespace {

// Returns the named child control of form as the QLineEdit that callers read and type into.
QLineEdit *box(QWidget *form, const char *name)
{
    return Control(form, name);
}

// The member is added first, and then Pwd is overwritten by plain SQL, so a case can plant a
// PasswordHash value, a CardPassword::hash value or an empty one; points default to zero.
void addCard(const QString &cid, double balance, const QString &storedPwd, double points = 0)
{
    AddMember({.CID = cid, .Name = QStringLiteral("张三"), .PID = 1, .JiFen = points, .ChuZhi = balance});
    Exec(QStringLiteral("update HuiYuan set Pwd = :P where CID = :C"),
         {{QStringLiteral("P"), storedPwd}, {QStringLiteral("C"), cid}});
}

} // namespace

// Failures are counted per card for the whole process; without clearing, the three failures of one
// case would still hold card 8001 back in the next.
void tst_StoredValue::init()
{
    CardPasswordThrottle::instance().clear();
}

// The stored password is always the hash of 315926, so only that password column is accepted;
// proposed is the lesser of due and balance, e.g. due 130 with balance 100 proposes 100.
void tst_StoredValue::agreement_data()
{
    QTest::addColumn<QString>("due");
    QTest::addColumn<double>("balance");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("typed");      // empty: take the proposal
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("agreed");
    QTest::newRow("due below the balance") << "30" << 100.0 << "30" << "315926" << "" << "" << "30";
    QTest::newRow("due above the balance") << "130" << 100.0 << "100" << "315926" << "" << "" << "100";
    QTest::newRow("more than due is accepted") << "30" << 100.0 << "30" << "315926" << "50" << "" << "50";
    QTest::newRow("all of the balance") << "100" << 100.0 << "100" << "315926" << "100" << "" << "100";
    QTest::newRow("nothing") << "30" << 100.0 << "30" << "315926" << "0" << "" << "0";
    QTest::newRow("above the balance") << "30" << 100.0 << "30" << "315926" << "120" << "余额不足！" << "";
    // 100.005 is refused against a balance of 100, so the typed amount is not cut to 100.00 before
    // the comparison.
    QTest::newRow("rounds above the balance") << "30" << 100.0 << "30" << "315926" << "100.005" << "余额不足！" << "";
    // A lone space is refused as empty, so the amount text is trimmed before the empty check.
    QTest::newRow("empty amount") << "30" << 100.0 << "30" << "315926" << " " << "请输入本次的使用金额！" << "";
    QTest::newRow("negative amount") << "30" << 100.0 << "30" << "315926" << "-5" << "请正确输入本次的使用金额！" << "";
    QTest::newRow("junk amount") << "30" << 100.0 << "30" << "315926" << "1.2.3" << "请正确输入本次的使用金额！" << "";
    // From agree, a wrong password gives the same refusal as no password at all.
    QTest::newRow("wrong password") << "30" << 100.0 << "30" << "000000" << "" << "请输入密码！" << "";
    // A zero balance proposes 0, and agreeing to 0 is accepted.
    QTest::newRow("empty balance") << "30" << 0.0 << "0" << "315926" << "" << "" << "0";
}

void tst_StoredValue::agreement()
{
    QFETCH(QString, due);
    QFETCH(double, balance);
    QFETCH(QString, proposed);
    QFETCH(QString, password);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    QFETCH(QString, agreed);
    TestShop shop;
    addCard(QStringLiteral("8001"), balance, PasswordHash(QStringLiteral("315926")));
    // Every row's due parses, so the optional from Money::parse is dereferenced without a check.
    StoredValuePayment payment(Db::connection(), *Money::parse(due));
    // The card number is trimmed before the lookup; a miss returns a message, while a hit returns
    // an empty QString.
    QCOMPARE(payment.lookUp(QStringLiteral(" 9999 ")), QStringLiteral("未找到该卡号的会员！"));
    // After a failed lookup no card is held, so agree refuses with the swipe prompt before it
    // judges the password or the amount.
    QCOMPARE(payment.agree(password, QStringLiteral("1")).refusal, QStringLiteral("请刷卡！"));
    QCOMPARE(payment.lookUp(QStringLiteral(" 8001 ")), QString());
    QCOMPARE(payment.proposed().text(), proposed);
    // An empty typed column feeds the proposal's own text back into agree, which tests the round
    // trip from proposed().
    const StoredValuePayment::Agreement result = payment.agree(password, typed.isEmpty() ? payment.proposed().text() : typed);
    QCOMPARE(result.refusal, refusal);
    if (refusal.isEmpty())
        QCOMPARE(result.amount.text(), agreed);
    // Agreeing debits nothing: the checkout does, in the sale.
    QCOMPARE(ScalarValue(QStringLiteral("select ChuZhi from HuiYuan")).toDouble(), balance);
}

void tst_StoredValue::wrongPasswordThenRightOne()
{
    TestShop shop;
    addCard(QStringLiteral("8001"), 100, PasswordHash(QStringLiteral("2468")));
    StoredValuePayment payment(Db::connection(), Money::fromYuan(30));
    QCOMPARE(payment.lookUp(QStringLiteral("8001")), QString());
    // checkPassword returns an empty QString on success and a message otherwise, and it records
    // each failure in the throttle.
    QCOMPARE(payment.checkPassword(QStringLiteral("1357")), QStringLiteral("请输入正确的会员卡密码！"));
    QCOMPARE(CardPasswordThrottle::instance().failures(QStringLiteral("8001")), 1);
    // A failed check leaves the stored value as it was; only a success rewrites it.
    QCOMPARE(ScalarValue(QStringLiteral("select Pwd from HuiYuan")).toString(), PasswordHash(QStringLiteral("2468")));
    QCOMPARE(payment.checkPassword(QStringLiteral("2468")), QString());
    QCOMPARE(CardPasswordThrottle::instance().failures(QStringLiteral("8001")), 0);
    // The legacy value is replaced by a strong hash at its first use.
    const QString stored = ScalarValue(QStringLiteral("select Pwd from HuiYuan")).toString();
    QVERIFY(stored.startsWith(QLatin1String("$argon2id$")));
    QVERIFY(CardPassword::verify(stored, QStringLiteral("2468")).ok);
    // Agreement converts to true when the amount is accepted.
    QVERIFY(payment.agree(QStringLiteral("2468"), QStringLiteral("30")));
    // A member issued without a password pays with an empty password box.
    addCard(QStringLiteral("8002"), 10, QString());
    QCOMPARE(payment.lookUp(QStringLiteral("8002")), QString());
    // With no stored password, a non-empty password is refused.
    QCOMPARE(payment.agree(QStringLiteral("2468"), QStringLiteral("5")).refusal, QStringLiteral("请输入密码！"));
    QVERIFY(payment.agree(QString(), QStringLiteral("5")));
}

void tst_StoredValue::wrongPasswordsSlowTheCardDown()
{
    TestShop shop;
    // Fixing the clock makes the throttle's wait count against Clock rather than wall time.
    Clock::set(QDateTime(QDate(2026, 5, 1), QTime(10, 0)));
    addCard(QStringLiteral("8001"), 100, CardPassword::hash(QStringLiteral("2468")));
    StoredValuePayment payment(Db::connection(), Money::fromYuan(30));
    QCOMPARE(payment.lookUp(QStringLiteral("8001")), QString());
    // Three wrong tries trip the throttle, so the fourth check is refused even though it is right.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(payment.checkPassword(QStringLiteral("1")), QStringLiteral("请输入正确的会员卡密码！"));
    // Even the right password waits now; the refusal says how long.
    QCOMPARE(payment.checkPassword(QStringLiteral("2468")), QStringLiteral("密码错误次数过多，请1秒后再试！"));
    QCOMPARE(payment.agree(QStringLiteral("2468"), QStringLiteral("30")).refusal,
             QStringLiteral("密码错误次数过多，请1秒后再试！"));
    // One second on the test clock ends the wait; the right password then passes and agree
    // accepts.
    Clock::advance(1);
    QCOMPARE(payment.checkPassword(QStringLiteral("2468")), QString());
    QVERIFY(payment.agree(QStringLiteral("2468"), QStringLiteral("30")));
}

void tst_StoredValue::dialogResults_data()
{
    QTest::addColumn<QString>("press");
    // result is the dialog's result code for each button: OK gives 1, Cancel 2 and Close 7.
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("cardBox");   // the checkout's "储值卡：" afterwards
    QTest::addColumn<QString>("ticketCard");
    QTest::newRow("确定") << "BitBtn_OK" << 1 << int(ChoiceOutcome::Chosen) << "30" << "8001";
    QTest::newRow("取消") << "BitBtn_Cancel" << 2 << int(ChoiceOutcome::Removed) << "0" << "";
    // Close leaves the choice Unchanged; since no card was chosen before, the box still reads 0,
    // just as after Cancel.
    QTest::newRow("关闭") << "BitBtn_Close" << 7 << int(ChoiceOutcome::Unchanged) << "0" << "";
}

// The checkout's "储值卡" through the real dialog: agreed, removed, or left alone.
void tst_StoredValue::dialogResults()
{
    QFETCH(QString, press);
    QFETCH(int, result);
    QFETCH(int, outcome);
    QFETCH(QString, cardBox);
    QFETCH(QString, ticketCard);
    TestShop shop;
    // The 12 points let the Chosen row check YuanShiJiFen.
    addCard(QStringLiteral("8001"), 100, PasswordHash(QStringLiteral("315926")), 12);
    AddTicket({.SellNum = QStringLiteral("T1"), .lines = {TicketLine{.DanJia = 30}}});
    ScopedHooks<TForm_SellMessage::Hooks> keep(TForm_SellMessage::hooks());
    // Installs the real dialog as the checkout's stored-value window, inside the hooks that keep
    // restores.
    RegisterStoredValueWindows();
    TForm_SellMessage checkout(QStringLiteral("30"), QStringLiteral("T1"));
    checkout.show();
    int shownResult = -1;
    // The timer fires only once ChooseCard's modal dialog spins its event loop; the lambda then
    // plays the cashier.
    QTimer::singleShot(0, this, [&] {
        auto *form = qobject_cast<TForm_ChuZhiKa *>(QApplication::activeModalWidget());
        if (!form) {
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();   // never leave the test waiting on a dialog
            QFAIL("the checkout did not open the stored-value dialog");
        }
        box(form, "LabeledEdit_CID")->setText(QStringLiteral("8001"));
        // LookUp fills the name, the balance of 100 and the proposal of 30, the lesser of due 30
        // and balance 100.
        form->LookUp();
        QCOMPARE(box(form, "LabeledEdit_Name")->text(), QStringLiteral("张三"));
        QCOMPARE(box(form, "LabeledEdit_YuE")->text(), QStringLiteral("100"));
        QCOMPARE(box(form, "LabeledEdit_BenCiShiYong")->text(), QStringLiteral("30"));
        box(form, "LabeledEdit_Pwd")->setText(QStringLiteral("315926"));
        Control<QPushButton>(form, press.toLatin1().constData())->click();
        // The result is read right after the click, while the form still exists.
        shownResult = form->result();
    });
    checkout.ChooseCard();
    QCOMPARE(shownResult, result);
    QCOMPARE(box(&checkout, "LabeledEdit_ChuZhiKa")->text(), cardBox);
    QCOMPARE(checkout.values().HuiYuanKaHao, ticketCard);
    // coalesce makes a NULL card number compare equal to the empty ticketCard.
    QCOMPARE(ScalarValue(QStringLiteral("select coalesce(HuiYuanKaHao, '') from Sell")).toString(), ticketCard);
    if (outcome == int(ChoiceOutcome::Chosen)) {
        QCOMPARE(checkout.values().HuiYuanName, QStringLiteral("张三"));
        QCOMPARE(checkout.values().YuanShiJiFen, QStringLiteral("12"));
        QCOMPARE(ScalarValue(QStringLiteral("select ChuZhiKa from Sell")).toDouble(), 30.0);
    }
    // Neither the dialog nor the choice debits the card.
    QCOMPARE(ScalarValue(QStringLiteral("select ChuZhi from HuiYuan")).toDouble(), 100.0);
}

// The card already on the ticket is looked up at once; the password is asked next.
void tst_StoredValue::dialogShowsTheCardOnTheTicket()
{
    TestShop shop;
    addCard(QStringLiteral("8001"), 20, PasswordHash(QStringLiteral("315926")));
    // A dialog given a card number looks it up when shown, proposing 20, the lesser of due 35 and
    // balance 20, and puts focus on the password.
    TForm_ChuZhiKa form(QStringLiteral("8001"), Money::fromYuan(35));
    form.show();
    QCOMPARE(box(&form, "LabeledEdit_YuE")->text(), QStringLiteral("20"));
    QCOMPARE(box(&form, "LabeledEdit_BenCiShiYong")->text(), QStringLiteral("20"));
    QCOMPARE(form.focusWidget(), box(&form, "LabeledEdit_Pwd"));
    // A wrong password at Enter is said and cleared; the right one moves on to the amount.
    box(&form, "LabeledEdit_Pwd")->setText(QStringLiteral("1"));
    // PasswordEntered is the Enter handler of the password box.
    form.PasswordEntered();
    QCOMPARE(shop.messages().texts().value(0), QStringLiteral("请输入正确的会员卡密码！"));
    QCOMPARE(box(&form, "LabeledEdit_Pwd")->text(), QString());
    box(&form, "LabeledEdit_Pwd")->setText(QStringLiteral("315926"));
    form.PasswordEntered();
    QCOMPARE(form.focusWidget(), box(&form, "LabeledEdit_BenCiShiYong"));
    // An unknown card empties the member and says so on the information line.
    box(&form, "LabeledEdit_CID")->setText(QStringLiteral("9999"));
    form.LookUp();
    QCOMPARE(form.findChild<QLabel *>(QStringLiteral("Label_Info"))->text(), QStringLiteral("未找到该卡号的会员！"));
    QCOMPARE(box(&form, "LabeledEdit_Name")->text(), QString());
    // OK with no member found shows the swipe prompt and leaves the dialog open.
    form.BitBtn_OKClick();
    QCOMPARE(shop.messages().texts().constLast(), QStringLiteral("请刷卡！"));
    QVERIFY(form.isVisible());
}

// The password's hash is slow on purpose; while it is worked out the window goes on
// (a timer fires), shows that it is checking, and takes no second try.
void tst_StoredValue::dialogShowsTheWaitWhileAPasswordIsChecked()
{
    TestShop shop;
    addCard(QStringLiteral("8001"), 20, CardPassword::hash(QStringLiteral("315926")));
    TForm_ChuZhiKa form(QStringLiteral("8001"), Money::fromYuan(35));
    form.show();
    auto *info = form.findChild<QLabel *>(QStringLiteral("Label_Info"));
    QLineEdit *password = box(&form, "LabeledEdit_Pwd");
    QStringList seen;
    // The timer fires while PasswordEntered's slow check yields to the event loop; it records the
    // label, the cursor and the box state, then presses Return for a second try.
    QTimer::singleShot(0, &form, [&] {
        const QCursor *cursor = QApplication::overrideCursor();
        seen << info->text()
             << QLatin1String(cursor && cursor->shape() == Qt::BusyCursor ? "busy" : "normal")
             << QLatin1String(password->isEnabled() ? "open" : "resting");
        QTest::keyClick(password, Qt::Key_Return);
    });
    password->setText(QStringLiteral("1"));
    form.PasswordEntered();
    QCOMPARE(seen, QStringList({QStringLiteral("正在验证密码，请稍候……"), QStringLiteral("busy"), QStringLiteral("resting")}));
    // Only one refusal and one failure were recorded, so the Return pressed on the disabled box
    // started no second check.
    QCOMPARE(shop.messages().texts(), QStringList{QStringLiteral("请输入正确的会员卡密码！")});
    QCOMPARE(CardPasswordThrottle::instance().failures(QStringLiteral("8001")), 1);
    // Once the check ends, the busy cursor, the disabled box and the label text are all undone,
    // and focus returns to the password.
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(password->isEnabled());
    QCOMPARE(info->text(), QString());
    QCOMPARE(form.focusWidget(), password);
}

// The balance is checked again in the sale's write: a card emptied elsewhere after
// the amount was agreed never goes below zero, and the sale stays open.
void tst_StoredValue::balanceSpentMeanwhileRefusesTheSale()
{
    TestShop shop;
    // An empty stored password lets the dialog's OK pass with an empty password box.
    addCard(QStringLiteral("8001"), 100, QString());
    AddTicket({.SellNum = QStringLiteral("T1"), .lines = {TicketLine{.DanJia = 80}}});
    ScopedHooks<TForm_SellMessage::Hooks> keep(TForm_SellMessage::hooks());
    // The hook replaces the modal dialog with one that agrees at once, with no exec, proposing 80
    // from due 80 and balance 100, and returns a Chosen CardChoice.
    TForm_SellMessage::hooks().storedValue = [](QWidget *, const QString &, Money due) {
        TForm_ChuZhiKa form(QStringLiteral("8001"), due);
        form.show();
        form.BitBtn_OKClick();   // empty password, the proposal of 80
        TForm_SellMessage::CardChoice choice;
        choice.outcome = ChoiceOutcome::Chosen;
        choice.HuiYuanKaHao = form.member()->CID;
        choice.HuiYuanName = form.member()->Name;
        choice.amount = form.amount();
        return choice;
    };
    TForm_SellMessage checkout(QStringLiteral("80"), QStringLiteral("T1"));
    checkout.show();
    checkout.ChooseCard();
    QCOMPARE(box(&checkout, "LabeledEdit_ChuZhiKa")->text(), QStringLiteral("80"));
    // The balance drops to 50 after the agreement, below the 80 agreed.
    Exec(QStringLiteral("update HuiYuan set ChuZhi = 50"));   // another till took 50
    // Confirm checks the balance again when it writes; the refusal leaves the balance at 50, the
    // sale in state 0 and no SellRecord row at state 100.
    checkout.Confirm();
    QCOMPARE(shop.messages().texts(), QStringList{QStringLiteral("余额不足！")});
    QVERIFY(checkout.isVisible());
    QCOMPARE(ScalarValue(QStringLiteral("select ChuZhi from HuiYuan")).toDouble(), 50.0);
    QCOMPARE(ScalarValue(QStringLiteral("select SellState from Sell")).toInt(), 0);
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("SellState = 100")), 0);
}

// QTEST_MAIN provides main and the application object that the widget cases need.
QTEST_MAIN(tst_StoredValue)
#include "tst_storedvalue.moc"
