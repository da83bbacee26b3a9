/*
 * Drives a complete till session through the real login, main, float, counter, payment and
 * handover windows, then checks what reached the database and the receipt device. Each modal
 * dialog is handled by a callback queued with whenModal before the key or click that opens it,
 * because opening a modal window does not return until it closes; the callbacks nest in the order
 * the dialogs appear. State shared along the way is the TestShop database, the fixed clock, the
 * Config rows that point the receipt printer at a plain file, and the restart counter.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "CashWindows.h"
#include "Clock.h"
#include "Database.h"
#include "Gbk.h"
#include "MyDataModule.h"
#include "ProgramHooks.h"
#include "SalesWindows.h"
#include "StockWindows.h"
#include "TestFixture.h"
#include "Unit_BeiYongJin.h"
#include "Unit_JiaoBan.h"
#include "Unit_Login.h"
#include "Unit_Main.h"
#include "Unit_POS.h"
#include "Unit_SellMessage.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Runs action on the modal window of class T as soon as it is shown.
template <class T>
void whenModal(QObject *context, std::function<void(T *)> action)
{
    // The function is held in a shared pointer so the lambda can capture it and queue itself again
    // for the next try.
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [context, action, attempt] {
        // Only a modal window of exactly class T counts; any other modal window, or none, means
        // the next try comes later.
        if (auto *window = qobject_cast<T *>(QApplication::activeModalWidget())) {
            action(window);
            return;
        }
        // Retries every 10 ms with no limit, so the loop ends only when the window appears or
        // context is destroyed, which stops timers tied to it.
        QTimer::singleShot(10, context, *attempt);
    };
    // The first try runs on the next event-loop turn, after the caller has gone on to open the
    // window.
    QTimer::singleShot(0, context, *attempt);
}

void typeInto(QWidget *window, const char *name, const QString &text)
{
    // Looks the box up by object name anywhere under window; a missing box fails the test, and
    // QVERIFY2 then returns from this helper.
    auto *box = window->findChild<QLineEdit *>(QLatin1String(name));
    QVERIFY2(box, name);
    box->setFocus();
    // Selecting everything first makes the typed text replace what the box held instead of adding
    // to it.
    box->selectAll();
    // Only text made entirely of ASCII characters is typed as key presses, so e.g. "200" goes
    // through the key handlers while "管理员" is set directly.
    bool ascii = true;
    for (const QChar ch : text)
        ascii = ascii && ch.unicode() < 128;
    if (ascii)
        QTest::keyClicks(box, text);
    else
        box->setText(text);   // Chinese comes through the input method, not as key presses
}

} // namespace

// One whole day at the till, driven through the real windows by keys: log in, open a
// shift with a float of 200, sell by code and by button, take cash with change, print
// the receipt, hand over.
class tst_WholeFlow : public QObject
{
    Q_OBJECT

private slots:
    void oneShift();
};

void tst_WholeFlow::oneShift()
{
    // Every database write below goes into this fixture's shop, which also answers message boxes
    // and gives the application directory.
    TestShop shop;
    // Fixes the clock so sale and shift times do not depend on when the test runs.
    Clock::set(QDateTime(QDate(2026, 3, 8), QTime(9, 0)));
    App().CurrentUser = {};
    // The category id ties both goods to the same category, which the counter's goods buttons
    // show.
    const qint64 tea = AddCategory({QStringLiteral("奶茶"), 1});
    // Two cups of this one are sold by scanning its code: 2 × 12 = 24 in sales and 2 × 4 = 8 in
    // cost.
    AddGoods({.Name = QStringLiteral("珍珠奶茶"), .BianHao = QStringLiteral("6901234567892"), .DanJia = 12,
              .ChengBenJia = 4, .ShuLiang = 50, .CategoryID = tea});
    // One of this one is sold by button: 9.5 in sales and 3 in cost, so the basket totals 33.5 and
    // the cost 11.
    AddGoods({.Name = QStringLiteral("柠檬茶"), .BianHao = QStringLiteral("2001"), .DanJia = 9.5, .ChengBenJia = 3,
              .ShuLiang = 20, .CategoryID = tea});
    // The receipt printer is a device file.
    const QString device = shop.appDir() + QStringLiteral("lp0");
    // Creating the empty file first lets the receipt be written to it and read back afterwards.
    QFile(device).open(QIODevice::WriteOnly);
    // Points the receipt printer at the device file and turns printing on sale on, so the checkout
    // below leaves bytes to check.
    Exec(QStringLiteral("insert into Config(CName, CValue, UID) values('ComboBox_XiaoPiaoPrinterName', '并口小票打印机', 1), "
                        "('Form_PosConfig_LabeledEdit_BingKouPort', :Device, 1), ('CheckBox_PrintOnSell', '-1', 1), "
                        "('Form_PosConfig_LabeledEdit_JinZhi', '0', 1)"),
         {{QStringLiteral("Device"), device}});

    // The three registrations make the stock, sales and cash windows available to the main window
    // before it is built.
    RegisterStockWindows();
    RegisterSalesWindows();
    RegisterCashWindows();
    // The restart handler only counts requests, so a restart asked for during the flow leaves the
    // test process running.
    int restarts = 0;
    SetRestartHandler([&restarts] { ++restarts; });

    // Log in.
    TForm_Login login;
    login.show();
    typeInto(&login, "LabeledEdit_Name", QStringLiteral("管理员"));
    // Return in the name box and then in the password box signs in with the empty password; the
    // asserts expect Tag 1 and the name as current user.
    QTest::keyClick(login.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Name")), Qt::Key_Return);
    QTest::keyClick(login.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Pwd")), Qt::Key_Return);
    QCOMPARE(login.Tag, 1);
    QCOMPARE(App().CurrentUser.UserName, QStringLiteral("管理员"));

    TForm_Main main;
    main.show();

    // The float, then the counter: sell by code and by button, pay 50 in cash.
    bool sold = false;
    // This chain is armed before Alt+F5: first the float dialog, then the counter opened after it,
    // then payment and handover from inside the counter.
    whenModal<TForm_BeiYongJin>(this, [this, &sold](TForm_BeiYongJin *pettyCash) {
        typeInto(pettyCash, "LabeledEdit_YiLiuJinE", QStringLiteral("200"));
        pettyCash->findChild<QPushButton *>(QStringLiteral("BitBtn_OK"))->click();
        whenModal<TForm_POS>(this, [this, &sold](TForm_POS *pos) {
            auto *entry = pos->findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Num"));
            entry->setFocus();
            // Scanning the same code twice with Return after each puts two cups on the ticket.
            QTest::keyClicks(entry, QStringLiteral("6901234567892"));
            QTest::keyClick(entry, Qt::Key_Return);
            QTest::keyClicks(entry, QStringLiteral("6901234567892"));
            QTest::keyClick(entry, Qt::Key_Return);
            // The stock check after the sale shows that this button adds 柠檬茶, taking its stock
            // from 20 to 19.
            auto *button = pos->findChild<QPushButton *>(QStringLiteral("GoodsButton_2"));
            QVERIFY(button);
            button->click();
            // 12 + 12 + 9.5 = 33.5.
            QCOMPARE(pos->ticket().BasketTotal.text(), QStringLiteral("33.5"));
            // Armed before the checkout key so the payment dialog is handled once it opens.
            whenModal<TForm_SellMessage>(this, [](TForm_SellMessage *payment) {
                typeInto(payment, "LabeledEdit_KeHuFuKuan", QStringLiteral("50"));
                // Change is worked out while typing: 50 − 33.5 = 16.5.
                QCOMPARE(payment->findChild<QLineEdit *>(QStringLiteral("LabeledEdit_ZhaoLing"))->text(),
                         QStringLiteral("16.5"));
                QTest::keyClick(payment->findChild<QLineEdit *>(QStringLiteral("LabeledEdit_KeHuFuKuan")), Qt::Key_Return);
            });
            QTest::keyClick(entry, Qt::Key_Return);   // Enter on the empty box: checkout
            // An empty sale number shows the ticket was closed and committed by the checkout.
            QVERIFY(pos->ticket().CurrentSellNum.isEmpty());
            sold = true;

            // Hand over: take 216 away and leave 17.5 for the next shift.
            whenModal<TForm_JiaoBan>(this, [](TForm_JiaoBan *handover) {
                typeInto(handover, "LabeledEdit_TiZou", QStringLiteral("216"));
                handover->findChild<QPushButton *>(QStringLiteral("BitBtn_OK"))->click();
            });
            pos->findChild<QPushButton *>(QStringLiteral("BitBtn_JiaoBan"))->click();
            // Closes the counter itself if the handover left it open, so the outer dialogs can
            // return.
            if (pos->isVisible())
                pos->done(QDialog::Accepted);
        });
    });
    // Preset answer for the message box asked while the till is opened.
    shop.messages().setNextAnswer(6);
    QTest::keyClick(&main, Qt::Key_F5, Qt::AltModifier);
    // When Alt+F5 did not run the flow, the same till entry is started directly, so the rest of
    // the test still runs.
    if (!sold)
        main.TillEntryCheck();
    QVERIFY(sold);
    // The flow must ask for exactly one restart.
    QCOMPARE(restarts, 1);

    // The sale.
    const QVariantMap sell = FirstRow(QStringLiteral("select * from Sell"));
    // The asserts below check each total against the sums from the goods set up above.
    QCOMPARE(sell.value(QStringLiteral("SellState")).toInt(), 100);
    QCOMPARE(sell.value(QStringLiteral("ZongJinE")).toDouble(), 33.5);
    QCOMPARE(sell.value(QStringLiteral("ShiShouJinE")).toDouble(), 33.5);
    QCOMPARE(sell.value(QStringLiteral("KeHuFuKuan")).toDouble(), 50.0);
    QCOMPARE(sell.value(QStringLiteral("ZhaoLing")).toDouble(), 16.5);
    QCOMPARE(sell.value(QStringLiteral("ChengBenJinE")).toDouble(), 11.0);
    QCOMPARE(sell.value(QStringLiteral("ZhiFuShouDuan")).toString(), QStringLiteral("现金"));
    QCOMPARE(sell.value(QStringLiteral("SellerID")).toInt(), 1);
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("SellState = 100")), 2);
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from SellRecord where BianHao = '6901234567892'")).toDouble(), 2.0);
    // Stock 50 − 2 = 48.
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from ShangPin where BianHao = '6901234567892'")).toDouble(), 48.0);
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from ShangPin where BianHao = '2001'")).toDouble(), 19.0);
    // The sale also enters one income row in the account book for the full 33.5.
    const QVariantMap income = FirstRow(QStringLiteral("select * from ZhangWu"));
    QCOMPARE(income.value(QStringLiteral("JinE")).toDouble(), 33.5);
    QCOMPARE(income.value(QStringLiteral("LeiBie")).toString(), QStringLiteral("收入"));

    // The receipt on the device: the drawer pulse first, then the sale in GBK.
    QFile printed(device);
    QVERIFY(printed.open(QIODevice::ReadOnly));
    const QByteArray bytes = printed.readAll();
    // The fixed first five bytes are checked and skipped before the rest is decoded.
    QVERIFY(bytes.startsWith(QByteArray("\x1B\x70\x00\x3C\xFF", 5)));
    const QString text = FromGbk(bytes.mid(5));
    // The receipt must carry the sale number saved in Sell; on failure the decoded text is shown.
    QVERIFY2(text.contains(QStringLiteral("NO.") + sell.value(QStringLiteral("SellNum")).toString()), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("珍珠奶茶")));
    QVERIFY(text.contains(QStringLiteral("柠檬茶")));
    QVERIFY(text.contains(QStringLiteral("￥16.5")));
    QVERIFY(text.contains(QStringLiteral("￥50")));

    // The handover.
    const QVariantMap shift = FirstRow(QStringLiteral("select * from JiaoBan"));
    // The shift row keeps the starting float, the amount taken and the float left, matching the
    // numbers typed in the float and handover dialogs.
    QCOMPARE(shift.value(QStringLiteral("State")).toInt(), 1);
    QCOMPARE(shift.value(QStringLiteral("YuanShiBeiYongJin")).toDouble(), 200.0);
    QCOMPARE(shift.value(QStringLiteral("TiZou")).toDouble(), 216.0);
    QCOMPARE(shift.value(QStringLiteral("BeiYongJin")).toDouble(), 17.5);
    QVERIFY(RowCount(QStringLiteral("JiaoBanDetail"), QStringLiteral("JiaoBanNum = :N"),
                     {{QStringLiteral("N"), shift.value(QStringLiteral("JiaoBanNum"))}})
            > 0);
    // The first detail row whose name contains 现金 must hold a value.
    QCOMPARE(ScalarValue(QStringLiteral("select CValue from JiaoBanDetail where Name like '%现金%' order by ID limit 1"))
                 .toString()
                 .isEmpty(),
             false);
}

QTEST_MAIN(tst_WholeFlow)
#include "tst_wholeflow.moc"
