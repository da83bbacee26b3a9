/*
 * Follows one member through the stored-value windows: a card with a password, a top-up of 100, a
 * sale of 30 paid from the card, a points exchange, and a sale on monthly account. The test fixes
 * the clock, the number format "0.#" and a points rate of 1, and sends receipts to an empty file
 * set as the parallel printer port so the printed bytes can be read back. All steps share one
 * member row, so each balance and points check depends on the steps before it. Modal dialogs are
 * answered from a zero-delay timer that runs once the dialog's event loop starts.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "CardPassword.h"
#include "Clock.h"
#include "Controls.h"
#include "CounterTicket.h"
#include "Database.h"
#include "DeviceTestSupport.h"
#include "Gbk.h"
#include "MyDataModule.h"
#include "ReceiptPrinter.h"
#include "ScopedHooks.h"
#include "StoredValueWindows.h"
#include "TestFixture.h"
#include "Unit_ChongZhi.h"
#include "Unit_ChuZhiKa.h"
#include "Unit_JiFenDuiHuan.h"
#include "Unit_SellMessage.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// A member's road through the windows: a card with a password, a top-up of 100,
// a sale of 30 paid from the card after a wrong password, the balance and points
// on the card and on the printed receipt, a points exchange, and a sale on
// monthly account that leaves its debt row.
class tst_MemberE2e : public QObject
{
    Q_OBJECT

private slots:
    void cardTopUpPaymentPointsAndMonthlyAccount();
};

namespace {

// A ticket of one goods line with the member attached, as the counter leaves it.
QString memberTicket(const QString &card)
{
    // The goods must already exist: FindGoodsByCode is dereferenced without a check.
    CounterTicket ticket;
    ticket.AddGoods(*FindGoodsByCode(QStringLiteral("NC01")));
    ticket.SetSellValue(QStringLiteral("HuiYuanKaHao"), card);
    // The ticket's sell number is what the Sell and GuaZhang rows are later looked up by.
    return ticket.CurrentSellNum;
}

} // namespace

void tst_MemberE2e::cardTopUpPaymentPointsAndMonthlyAccount()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 6, 18), QTime(14, 5)));
    // With "0.#" whole amounts show without decimals, so 100 shows as "100".
    App().NumberFormat = QStringLiteral("0.#");
    // At a rate of 1 each amount paid earns the same number of points: 30 paid gives 30 points.
    App().PointsRate = 1;
    AddGoods({.Name = QStringLiteral("芝士蛋糕"), .BianHao = QStringLiteral("NC01"), .DanJia = 30, .HuiYuanJia = 30});
    const QString printer = shop.appDir() + QStringLiteral("lp0");
    // The printer file starts empty, so everything read back later comes from this test's sale.
    QVERIFY(CreateEmptyFile(printer));
    MyDataModule()->SetConfigStr(QStringLiteral("ComboBox_XiaoPiaoPrinterName"), ParallelPrinterName(), 0);
    MyDataModule()->SetConfigStr(QStringLiteral("Form_PosConfig_LabeledEdit_BingKouPort"), printer, 0);
    // Makes Confirm print the receipt.
    MyDataModule()->SetConfigBool(QStringLiteral("CheckBox_PrintOnSell"), true, 0);
    ScopedHooks<TForm_SellMessage::Hooks> keep(TForm_SellMessage::hooks());
    RegisterStoredValueWindows();

    // The card, issued with its password.
    const qint64 member = AddMember({.CID = QStringLiteral("66880001"), .Name = QStringLiteral("林小雨")});
    QVERIFY(CardPassword::setForMember(Db::connection(), member, QStringLiteral("2468")));

    // Top-up of 100.
    {
        TForm_ChongZhi topUp(QStringLiteral("66880001"));
        topUp.show();
        QCOMPARE(Control(&topUp, "LabeledEdit_Name")->text(), QStringLiteral("林小雨"));
        QCOMPARE(Control(&topUp, "LabeledEdit_YuZhi")->text(), QStringLiteral("0"));
        Control(&topUp, "LabeledEdit_ChongZhi")->setText(QStringLiteral("100"));
        Control<QPushButton>(&topUp, "BitBtn_OK")->click();
        QCOMPARE(Control(&topUp, "LabeledEdit_YuZhi")->text(), QStringLiteral("100"));
        // After the top-up the balance box shows the new 100 and the entry box is reset to 0.
        QCOMPARE(Control(&topUp, "LabeledEdit_ChongZhi")->text(), QStringLiteral("0"));
    }
    // A top-up raises no message.
    QCOMPARE(shop.messages().texts(), QStringList());

    // A sale of 30 with the member attached, paid from the card after a wrong password.
    const QString firstSale = memberTicket(QStringLiteral("66880001"));
    TForm_SellMessage checkout(QStringLiteral("30"), firstSale);
    checkout.show();
    bool cardAgreed = false;
    // ChooseCard shows the card dialog modally, so these steps run from the event loop once it is
    // open; any other modal dialog is closed so the test cannot hang.
    QTimer::singleShot(0, this, [&] {
        auto *card = qobject_cast<TForm_ChuZhiKa *>(QApplication::activeModalWidget());
        if (!card) {
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        QCOMPARE(Control(card, "LabeledEdit_CID")->text(), QStringLiteral("66880001"));
        QCOMPARE(Control(card, "LabeledEdit_YuE")->text(), QStringLiteral("100"));
        QCOMPARE(Control(card, "LabeledEdit_BenCiShiYong")->text(), QStringLiteral("30"));
        Control(card, "LabeledEdit_Pwd")->setText(QStringLiteral("1357"));
        // The wrong password empties the password box and raises one message, checked after
        // ChooseCard returns.
        card->PasswordEntered();
        QCOMPARE(Control(card, "LabeledEdit_Pwd")->text(), QString());
        Control(card, "LabeledEdit_Pwd")->setText(QStringLiteral("2468"));
        card->PasswordEntered();
        Control<QPushButton>(card, "BitBtn_OK")->click();
        // cardAgreed records whether the card dialog closed with ResultOK.
        cardAgreed = card->result() == TForm_DialogTemplate::ResultOK;
    });
    checkout.ChooseCard();
    QVERIFY(cardAgreed);
    QCOMPARE(shop.messages().texts(), QStringList{QStringLiteral("请输入正确的会员卡密码！")});
    // The card pays the whole 30, so nothing is left for other payment.
    QCOMPARE(Control(&checkout, "LabeledEdit_ChuZhiKa")->text(), QStringLiteral("30"));
    QCOMPARE(Control(&checkout, "LabeledEdit_QiTaJinE")->text(), QStringLiteral("0"));
    checkout.Confirm();
    QCOMPARE(checkout.result(), int(QDialog::Accepted));

    const QVariantMap card = FirstRow(QStringLiteral("select ChuZhi, JiFen from HuiYuan"));
    // The balance is 100 − 30 = 70, and the 30 paid earns 30 points.
    QCOMPARE(card.value(QStringLiteral("ChuZhi")).toDouble(), 70.0);
    QCOMPARE(card.value(QStringLiteral("JiFen")).toDouble(), 30.0);
    const QVariantMap sale = FirstRow(QStringLiteral("select * from Sell where SellNum = :S"), {{QStringLiteral("S"), firstSale}});
    QCOMPARE(sale.value(QStringLiteral("SellState")).toInt(), 100);
    QCOMPARE(sale.value(QStringLiteral("ChuZhiKa")).toDouble(), 30.0);
    QCOMPARE(sale.value(QStringLiteral("HuiYuanKaHao")).toString(), QStringLiteral("66880001"));
    QCOMPARE(RowCount(QStringLiteral("ZhangWu"), QStringLiteral("Name = '销售款'")), 0);   // nothing left to pay in cash
    // The receipt: the card payment and the member's points.
    const QByteArray receipt = ReadFileBytes(printer);
    // 32 columns: a Chinese character takes two.
    const QStringList lines{QStringLiteral("储值卡：") + QString(20, QLatin1Char(' ')) + QStringLiteral("￥30"),
                            QStringLiteral("持卡人：林小雨"),
                            QStringLiteral("本次积分：") + QString(18, QLatin1Char(' ')) + QStringLiteral("30分"),
                            QStringLiteral("累计积分：") + QString(18, QLatin1Char(' ')) + QStringLiteral("30分")};
    for (const QString &line : lines)
        QVERIFY2(receipt.contains(QByteArray(ToGbk(line) + "\r\n")), qPrintable(line));

    // Points exchange: 10 of the 30 points.
    {
        TForm_JiFenDuiHuan exchange;
        exchange.show();
        Control(&exchange, "LabeledEdit_KaHao")->setText(QStringLiteral("66880001"));
        // The lookup fills the points box from the card number.
        exchange.LookUp();
        QCOMPARE(Control(&exchange, "LabeledEdit_JiFen")->text(), QStringLiteral("30"));
        Control(&exchange, "LabeledEdit_DuiHuan")->setText(QStringLiteral("10"));
        Control<QPlainTextEdit>(&exchange, "Memo_BeiZhu")->setPlainText(QStringLiteral("奶茶一杯"));
        Control<QPushButton>(&exchange, "BitBtn_OK")->click();
        // 30 − 10 = 20 points remain, shown in the same box.
        QCOMPARE(Control(&exchange, "LabeledEdit_JiFen")->text(), QStringLiteral("20"));
    }
    QCOMPARE(shop.messages().texts().constLast(), QStringLiteral("积分兑换成功！本次使用积分：10 分"));
    QCOMPARE(ScalarValue(QStringLiteral("select JiFen from HuiYuan")).toDouble(), 20.0);
    QCOMPARE(ScalarValue(QStringLiteral("select BeiZhu from JiFenDuiHuanRecord")).toString(), QStringLiteral("奶茶一杯"));

    // A sale on monthly account: the debt row instead of income.
    Clock::advance(60);
    const QString secondSale = memberTicket(QStringLiteral("66880001"));
    TForm_SellMessage monthly(QStringLiteral("30"), secondSale);
    monthly.show();
    // Opens the extra payment controls, where the payment combo box lives.
    monthly.ToggleMore();
    Control<QComboBox>(&monthly, "ComboBoxEx_ZhiFuShouDuan")->setCurrentText(QStringLiteral("月结"));
    monthly.Confirm();
    QCOMPARE(monthly.result(), int(QDialog::Accepted));
    const QVariantMap debt = FirstRow(QStringLiteral("select * from GuaZhang"));
    QCOMPARE(debt.value(QStringLiteral("HuiYuanKaHao")).toString(), QStringLiteral("66880001"));
    QCOMPARE(debt.value(QStringLiteral("HuiYuanName")).toString(), QStringLiteral("林小雨"));
    QCOMPARE(debt.value(QStringLiteral("JinE")).toDouble(), 30.0);
    QCOMPARE(debt.value(QStringLiteral("SellNum")).toString(), secondSale);
    // The debt row starts unsettled and carries the card, name, amount and sell number.
    QCOMPARE(debt.value(QStringLiteral("State")).toString(), QStringLiteral("未结算"));
    QCOMPARE(RowCount(QStringLiteral("ZhangWu"), QStringLiteral("Name = '销售款'")), 0);
    // The balance stays 70, while points rise to 30 + 30 = 50: a monthly-account sale still earns
    // points.
    QCOMPARE(ScalarValue(QStringLiteral("select ChuZhi from HuiYuan")).toDouble(), 70.0);
    QCOMPARE(ScalarValue(QStringLiteral("select JiFen from HuiYuan")).toDouble(), 50.0);
}

QTEST_MAIN(tst_MemberE2e)
#include "tst_member_e2e.moc"
