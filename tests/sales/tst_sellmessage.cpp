#include "AppGlobals.h"
#include "Builders.h"
#include "CounterTicket.h"
#include "Database.h"
#include "TestFixture.h"
#include "Unit_SellMessage.h"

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
    void roundDownButton();
    void escapeCancels();
    void failedCommitKeepsTheDialogOpen();

private:
    static QString openTicket(double price);
    static QLineEdit *box(TForm_SellMessage &dialog, const char *name)
    {
        return dialog.findChild<QLineEdit *>(QLatin1String(name));
    }
};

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
    TForm_SellMessage dialog(QStringLiteral("35.8"), number);
    dialog.show();
    QCOMPARE(box(dialog, "LabeledEdit_KeHuFuKuan")->text(), QStringLiteral("35.8"));
    QCOMPARE(box(dialog, "LabeledEdit_ZhaoLing")->text(), QStringLiteral("0"));
    QTest::keyClick(box(dialog, "LabeledEdit_KeHuFuKuan"), Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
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
    QTest::keyClicks(paid, QStringLiteral("30"));
    QCOMPARE(box(dialog, "LabeledEdit_ZhaoLing")->text(), QStringLiteral("-5.8"));
    QTest::keyClick(paid, Qt::Key_Return);
    QCOMPARE(shop.messages().lastText(), QStringLiteral("请输入正确的收银金额！"));
    QVERIFY(dialog.isVisible());
    paid->selectAll();
    QTest::keyClicks(paid, QStringLiteral("100"));
    QCOMPARE(box(dialog, "LabeledEdit_ZhaoLing")->text(), QStringLiteral("64.2"));
    QTest::keyClick(paid, Qt::Key_Return);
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
    QTest::keyClicks(paid, QStringLiteral("1a-"));
    QCOMPARE(paid->text(), QStringLiteral("1"));
    QCOMPARE(shop.messages().texts(), (QStringList{QStringLiteral("请输入数字！"), QStringLiteral("请输入数字！")}));
}

void tst_SellMessage::roundDownButton()
{
    TestShop shop;
    TForm_SellMessage dialog(QStringLiteral("35.8"), openTicket(35.8));
    dialog.show();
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
    QTest::keyClick(box(dialog, "LabeledEdit_KeHuFuKuan"), Qt::Key_Return);
    QCOMPARE(shop.messages().lastText(), QStringLiteral("收银操作失败，已执行回滚！"));
    QVERIFY(dialog.isVisible());
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 0);
}

QTEST_MAIN(tst_SellMessage)
#include "tst_sellmessage.moc"
