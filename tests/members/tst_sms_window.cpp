#include "Builders.h"
#include "Clock.h"
#include "Controls.h"
#include "Database.h"
#include "Gbk.h"
#include "LoopbackHttpServer.h"
#include "MyDataModule.h"
#include "ReminderWindows.h"
#include "ScopedHooks.h"
#include "TestFixture.h"
#include "Unit_Config.h"
#include "Unit_SendMsg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <QUrlQuery>

// The text-message window: its member lists, refusals, the counter, the stored
// message, and sending through a real HTTP server on the loopback address; the
// gateway's address, encoding and test on the settings window.
class tst_SmsWindow : public QObject
{
    Q_OBJECT

private slots:
    void memberList_data();
    void memberList();
    void choosingMemberShowsIt();
    void refusals_data();
    void refusals();
    void sendsTickedMembersInBatches();
    void replies_data();
    void replies();
    void failureSaysWhatWasNotSent_data();
    void failureSaysWhatWasNotSent();
    void nestedTablesReplyShownAsText();
    void messageCounterAndStoredText();
    void gatewaySetInSettingsIsUsed();
    void settingsRefuseOtherAddresses_data();
    void settingsRefuseOtherAddresses();
    void settingsTestQueriesBalance();
};

namespace {

void addMember(const QString &name, const QString &mobile, const QString &birthday = QString(),
               const QString &tiXing = QStringLiteral("是"), const QString &sex = QStringLiteral("男"))
{
    MemberRow row;
    row.CID = name;
    row.Name = name;
    row.Mobile = mobile;
    const qint64 id = AddMember(row);
    Exec(QStringLiteral("update HuiYuan set RiLi = '阳历', HBirthday = :HBirthday, TiXing = :TiXing, Sex = :Sex "
                        "where ID = :ID"),
         {{QStringLiteral("HBirthday"), birthday.isEmpty() ? QVariant() : QVariant(birthday)},
          {QStringLiteral("TiXing"), tiXing},
          {QStringLiteral("Sex"), sex},
          {QStringLiteral("ID"), id}});
}

QStringList memberNames(TForm_SendMsg &window)
{
    auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("RzCheckTree_GeZhuList"));
    QStringList names;
    QTreeWidgetItem *root = tree->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        names << root->child(i)->text(0);
    return names;
}

void fillAccount(TForm_SendMsg &window, const QString &account, const QString &password, const QString &text)
{
    window.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_ZhangHao"))->setText(account);
    window.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Pwd"))->setText(password);
    window.findChild<QPlainTextEdit *>(QStringLiteral("Memo_Msg"))->setPlainText(text);
}

void setGateway(TestShop &shop, const QString &url)
{
    shop.dm().SetConfigStr(QStringLiteral("SmsGatewayUrl"), url, 1);
}

QString replyShown(TForm_SendMsg &window)
{
    return window.findChild<QWidget *>(QStringLiteral("WebBrowser_Reply"))->property("plainText").toString();
}

bool sendEnabled(TForm_SendMsg &window)
{
    return window.findChild<QPushButton *>(QStringLiteral("BitBtn_Send"))->isEnabled();
}

} // namespace

void tst_SmsWindow::memberList_data()
{
    QTest::addColumn<bool>("birthdayMode");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("birthday") << true << QStringList{QStringLiteral("a")};
    QTest::newRow("advertising") << false << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
}

void tst_SmsWindow::memberList()
{
    QFETCH(bool, birthdayMode);
    QFETCH(QStringList, names);
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 5, 20), QTime(9, 0)));
    addMember(QStringLiteral("c"), QStringLiteral("13800000003"), QStringLiteral("1990-01-01 00:00:00"));
    addMember(QStringLiteral("b"), QStringLiteral("13800000002"), QStringLiteral("1990-05-20 00:00:00"), QStringLiteral("否"));
    addMember(QStringLiteral("a"), QStringLiteral("13800000001"), QStringLiteral("1990-05-20 00:00:00"));
    TForm_SendMsg window(birthdayMode ? TForm_SendMsg::Mode::Birthday : TForm_SendMsg::Mode::Advertising);
    window.show();
    auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("RzCheckTree_GeZhuList"));
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("会员列表"));
    QVERIFY(tree->topLevelItem(0)->isExpanded());
    QCOMPARE(memberNames(window), names);
    QCOMPARE(window.windowTitle(), QStringLiteral("短信群发、生日祝福"));
}

void tst_SmsWindow::choosingMemberShowsIt()
{
    TestShop shop;
    addMember(QStringLiteral("李丽"), QStringLiteral("13800000009"), QString(), QStringLiteral("是"), QStringLiteral("女"));
    TForm_SendMsg window(TForm_SendMsg::Mode::Advertising);
    window.show();
    auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("RzCheckTree_GeZhuList"));
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Name"))->text(), QStringLiteral("李丽"));
    QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Phone"))->text(), QStringLiteral("13800000009"));
    QVERIFY(window.findChild<QRadioButton *>(QStringLiteral("RadioButton_Female"))->isChecked());
}

void tst_SmsWindow::refusals_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("gatewaySet");
    QTest::addColumn<QString>("message");
    QTest::newRow("no account") << " " << "pw" << "hi" << true << "请填写用户名和密码！";
    QTest::newRow("no password") << "acc" << "  " << "hi" << true << "请填写用户名和密码！";
    QTest::newRow("no text") << "acc" << "pw" << "" << true << "请填写短信内容！";
    QTest::newRow("gateway not set up") << "acc" << "pw" << "hi" << false
                                        << "短信网关未设置，请先在系统配置的“短信设置”页填写短信网关地址！";
}

void tst_SmsWindow::refusals()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, text);
    QFETCH(bool, gatewaySet);
    QFETCH(QString, message);
    TestShop shop;
    LoopbackHttpServer server;
    if (gatewaySet)
        setGateway(shop, server.url().toString());
    addMember(QStringLiteral("a"), QStringLiteral("13800000001"));
    TForm_SendMsg window(TForm_SendMsg::Mode::Advertising);
    window.show();
    window.findChild<QTreeWidget *>(QStringLiteral("RzCheckTree_GeZhuList"))->topLevelItem(0)->setCheckState(0, Qt::Checked);
    fillAccount(window, account, password, text);
    window.BitBtn_SendClick();
    QCOMPARE(shop.messages().texts(), QStringList{message});
    QTest::qWait(50);
    QCOMPARE(server.requests().size(), 0);
    QVERIFY(sendEnabled(window));
}

void tst_SmsWindow::sendsTickedMembersInBatches()
{
    TestShop shop;
    LoopbackHttpServer server;
    for (int i = 0; i < 3; ++i)
        server.addReply(200, QStringLiteral("<html><body>第%1批发送成功</body></html>").arg(i + 1).toUtf8(),
                        "text/html; charset=utf-8");
    setGateway(shop, server.url(QStringLiteral("/gw/")).toString());
    {
        WriteGuard tx;
        for (int i = 0; i < 250; ++i)
            addMember(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')));
        addMember(QStringLiteral("fixed"), QStringLiteral("02088888888"));
        addMember(QStringLiteral("nomobile"), QString());
        tx.commit();
    }
    TForm_SendMsg window(TForm_SendMsg::Mode::Advertising);
    window.show();
    auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("RzCheckTree_GeZhuList"));
    tree->topLevelItem(0)->setCheckState(0, Qt::Checked);   // ticks every member
    fillAccount(window, QStringLiteral("shop"), QStringLiteral("pw&1"), QStringLiteral("周末全场八折 & 买一送一 #新品+"));
    window.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Test"))->setText(QStringLiteral("13700000000"));
    window.BitBtn_SendClick();
    QVERIFY(!sendEnabled(window));
    QVERIFY(server.waitForRequests(3, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(sendEnabled(window), 10000);
    QCOMPARE(server.requests().size(), 3);
    const QList<int> sizes = {101, 101, 49};
    for (int i = 0; i < 3; ++i) {
        const QUrlQuery query(server.requests().at(i).url());
        const QStringList numbers =
            query.queryItemValue(QStringLiteral("destaddr"), QUrl::FullyDecoded).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        QCOMPARE(numbers.size(), sizes.at(i));
        QCOMPARE(query.queryItemValue(QStringLiteral("content"), QUrl::FullyDecoded),
                 QStringLiteral("周末全场八折 & 买一送一 #新品+"));
        QCOMPARE(query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded), QStringLiteral("pw&1"));
        QVERIFY(server.requests().at(i).target.startsWith("/gw/sendSmsadv.asp?"));
    }
    QVERIFY(QUrlQuery(server.requests().at(2).url()).queryItemValue(QStringLiteral("destaddr"), QUrl::FullyDecoded).endsWith(QStringLiteral("13700000000;")));
    QCOMPARE(window.statusText(), QStringLiteral("第3批发送成功"));
    QVERIFY(shop.messages().texts().isEmpty());
}

void tst_SmsWindow::replies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("status");
    QTest::newRow("balance") << QStringLiteral("<html><body>ERRID=0&amp;帐号余额=88&amp;企业简称=店</body></html>").toUtf8()
                             << QStringLiteral("当前帐户剩余88条可用短信");
    QTest::newRow("wrong password") << QByteArray("<html><body>ERRID=1</body></html>")
                                    << QStringLiteral("查询失败，用户名或密码错误！");
}

void tst_SmsWindow::replies()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, status);
    TestShop shop;
    LoopbackHttpServer server;
    // The page names a picture on the gateway and runs a script: neither may happen.
    const QByteArray extra = QByteArray("<img src=\"") + server.url(QStringLiteral("/logo.png")).toEncoded()
                             + QByteArray("\"><script>alert(1)</script></body>");
    const QByteArray page = body.replace(QByteArray("</body>"), extra);
    server.addReply(200, page, "text/html; charset=utf-8");
    setGateway(shop, server.url().toString());
    TForm_SendMsg window(TForm_SendMsg::Mode::Advertising);
    window.show();
    fillAccount(window, QStringLiteral("acc"), QStringLiteral("pw"), QString());
    window.findChild<QPushButton *>(QStringLiteral("BitBtn_Query"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.statusText(), status, 10000);
    QTRY_VERIFY(sendEnabled(window));
    QTest::qWait(100);
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(server.requests().at(0).target.startsWith("/QueryAccInfos.asp?"));
    const QString shown = replyShown(window);
    QVERIFY(shown.startsWith(QStringLiteral("ERRID=")));
    QVERIFY(!shown.contains(QStringLiteral("alert")));
}

void tst_SmsWindow::failureSaysWhatWasNotSent_data()
{
    QTest::addColumn<QString>("fault");   // http404, http500, redirect
    QTest::addColumn<QString>("status");
    const QString unknown = QStringLiteral("5个号码状态未知（网关可能已发送，重发前请核实）");
    QTest::newRow("turned down") << "http404" << "发送中断：短信网关返回错误（HTTP 404），5个号码未发送";
    QTest::newRow("gateway fault") << "http500" << QStringLiteral("发送中断：短信网关返回错误（HTTP 500），") + unknown;
    QTest::newRow("redirect elsewhere") << "redirect"
                                        << QStringLiteral("发送中断：短信网关要求转到其他地址（%1），未跟随，") + unknown;
}

void tst_SmsWindow::failureSaysWhatWasNotSent()
{
    QFETCH(QString, fault);
    QFETCH(QString, status);
    TestShop shop;
    LoopbackHttpServer server;
    LoopbackHttpServer elsewhere;
    if (fault == QLatin1String("http404"))
        server.addReply(404, "<body>Not found</body>");
    else if (fault == QLatin1String("http500"))
        server.addReply(500, "<body>Internal error</body>");
    else
        server.addRedirect(302, elsewhere.url(QStringLiteral("/sendSmsadv.asp")));
    if (fault == QLatin1String("redirect"))
        status = status.arg(QStringLiteral("http://127.0.0.1:%1").arg(elsewhere.port()));
    setGateway(shop, server.url().toString());
    for (int i = 0; i < 5; ++i)
        addMember(QStringLiteral("m%1").arg(i), QStringLiteral("1390000000%1").arg(i));
    TForm_SendMsg window(TForm_SendMsg::Mode::Advertising);
    window.show();
    window.findChild<QTreeWidget *>(QStringLiteral("RzCheckTree_GeZhuList"))->topLevelItem(0)->setCheckState(0, Qt::Checked);
    fillAccount(window, QStringLiteral("acc"), QStringLiteral("pw"), QStringLiteral("hi"));
    window.BitBtn_SendClick();
    QTRY_VERIFY_WITH_TIMEOUT(sendEnabled(window), 10000);
    QCOMPARE(window.statusText(), status);
    QVERIFY(replyShown(window).endsWith(status));
    QCOMPARE(elsewhere.requests().size(), 0);
}

// A few hundred bytes of nested tables: laid out as HTML they stall the window for
// minutes; shown as text they are just the text.
void tst_SmsWindow::nestedTablesReplyShownAsText()
{
    TestShop shop;
    LoopbackHttpServer server;
    QByteArray page = "<html><body>";
    for (int i = 0; i < 25; ++i)
        page += "<table><tr><td>";
    page += QStringLiteral("ERRID=0&amp;帐号余额=88&amp;企业简称=店").toUtf8();
    for (int i = 0; i < 25; ++i)
        page += "</td></tr></table>";
    page += "</body></html>";
    server.addReply(200, page, "text/html; charset=utf-8");
    setGateway(shop, server.url().toString());
    TForm_SendMsg window(TForm_SendMsg::Mode::Advertising);
    window.show();
    fillAccount(window, QStringLiteral("acc"), QStringLiteral("pw"), QString());
    window.BitBtn_QueryClick();
    QTRY_COMPARE_WITH_TIMEOUT(window.statusText(), QStringLiteral("当前帐户剩余88条可用短信"), 10000);
    QCOMPARE(replyShown(window), QStringLiteral("ERRID=0&帐号余额=88&企业简称=店"));
    // The window still answers: it paints, and a click on 清除 is handled.
    QVERIFY(!window.grab().isNull());
    window.findChild<QPushButton *>(QStringLiteral("BitBtn_Clear"))->click();
    QCOMPARE(window.statusText(), QString());
}

void tst_SmsWindow::messageCounterAndStoredText()
{
    TestShop shop;
    shop.dm().SetConfigStr(QStringLiteral("ShortMsg"), QStringLiteral("生日快乐ab"), 0);
    {
        TForm_SendMsg window(TForm_SendMsg::Mode::Birthday);
        window.show();
        auto *memo = window.findChild<QPlainTextEdit *>(QStringLiteral("Memo_Msg"));
        auto *counter = window.findChild<QLabel *>(QStringLiteral("Label_Count"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("生日快乐ab"));
        QCOMPARE(counter->text(), QStringLiteral("字数统计： 10 字节"));
        memo->setPlainText(QStringLiteral("新年好!"));
        QCOMPARE(counter->text(), QStringLiteral("字数统计： 7 字节"));
        window.BitBtn_ClearClick();
        QCOMPARE(counter->text(), QStringLiteral("字数统计： 0 字节"));
        memo->setPlainText(QStringLiteral("中秋快乐"));
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }
    QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("ShortMsg"), QString(), 0), QStringLiteral("中秋快乐"));
    // The password is never among the stored settings.
    QCOMPARE(RowCount(QStringLiteral("Config"), QStringLiteral("CValue like '%pw%'")), 0);
}

namespace {

QString storedSetting(const QString &key)
{
    return ScalarValue(QStringLiteral("select CValue from Config where CName = :CName"),
                       {{QStringLiteral("CName"), key}})
        .toString();
}

QStringList g_logged;

void recordMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_logged << text;
}

} // namespace

// The address and encoding typed on the settings window are stored, shown again,
// and used by the text-message window.
void tst_SmsWindow::gatewaySetInSettingsIsUsed()
{
    TestShop shop;
    LoopbackHttpServer server;
    server.addReply(200, QStringLiteral("<body>发送成功</body>").toUtf8(), "text/html; charset=utf-8");
    const QString address = server.url(QStringLiteral("/gw/")).toString();
    {
        TForm_Config config;
        config.show();
        Control(&config, "LabeledEdit_SmsGatewayUrl")->setText(QStringLiteral(" ") + address + QStringLiteral(" "));
        Control<QComboBox>(&config, "ComboBox_SmsEncoding")->setCurrentText(QStringLiteral("GBK"));
        Control<QPushButton>(&config, "BitBtn_OK")->click();
        QCOMPARE(config.result(), int(TForm_Config::ResultOK));
    }
    QCOMPARE(storedSetting(QStringLiteral("SmsGatewayUrl")), address);
    QCOMPARE(storedSetting(QStringLiteral("SmsEncoding")), QStringLiteral("GBK"));
    {
        TForm_Config again;
        QCOMPARE(Control(&again, "LabeledEdit_SmsGatewayUrl")->text(), address);
        QCOMPARE(Control<QComboBox>(&again, "ComboBox_SmsEncoding")->currentText(), QStringLiteral("GBK"));
    }

    addMember(QStringLiteral("a"), QStringLiteral("13800000001"));
    TForm_SendMsg window(TForm_SendMsg::Mode::Advertising);
    window.show();
    window.findChild<QTreeWidget *>(QStringLiteral("RzCheckTree_GeZhuList"))->topLevelItem(0)->setCheckState(0, Qt::Checked);
    fillAccount(window, QStringLiteral("acc"), QStringLiteral("pw"), QStringLiteral("生日快乐"));
    window.BitBtn_SendClick();
    QVERIFY(server.waitForRequests(1, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(sendEnabled(window), 10000);
    const QByteArray target = server.requests().at(0).target;
    QVERIFY(target.startsWith("/gw/sendSmsadv.asp?"));
    const QByteArray content = "&content=" + ToGbk(QStringLiteral("生日快乐")).toPercentEncoding();
    QVERIFY(target.contains(content));
    QCOMPARE(window.statusText(), QStringLiteral("发送成功"));
    QVERIFY(shop.messages().texts().isEmpty());
}

void tst_SmsWindow::settingsRefuseOtherAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    const QString notHttp = QStringLiteral("短信网关地址无效，请填写以 http:// 或 https:// 开头的地址！");
    QTest::newRow("ftp") << "ftp://sms.example.com/" << notHttp;
    QTest::newRow("file") << "file:///etc/" << notHttp;
    QTest::newRow("no scheme") << "sms.example.com/gw" << notHttp;
    QTest::newRow("no host") << "http://" << notHttp;
    QTest::newRow("script") << "javascript:alert(1)" << notHttp;
    QTest::newRow("password in it") << "https://shop:secret@sms.example.com/gw"
                                    << QStringLiteral("短信网关地址中不能含有账号或密码，账号和密码在发送时填写！");
}

void tst_SmsWindow::settingsRefuseOtherAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, message);
    TestShop shop;
    TForm_Config config;
    config.show();
    Control(&config, "LabeledEdit_SmsGatewayUrl")->setText(address);
    Control<QPushButton>(&config, "BitBtn_OK")->click();
    QCOMPARE(shop.messages().texts(), QStringList{message});
    QVERIFY(config.isVisible());
    QCOMPARE(storedSetting(QStringLiteral("SmsGatewayUrl")), QString());
}

// "测试" asks the gateway typed on the page (saved or not) for the balance, with
// an account and password typed there that are never stored nor logged.
void tst_SmsWindow::settingsTestQueriesBalance()
{
    ScopedHooks<TForm_Config::Hooks> keep(TForm_Config::hooks());
    RegisterSmsGatewayTest();
    TestShop shop;
    LoopbackHttpServer server;
    server.addReply(200, QStringLiteral("<body>ERRID=0&amp;帐号余额=88&amp;企业简称=店</body>").toUtf8(),
                    "text/html; charset=utf-8");
    const QString password = QStringLiteral("Pw-5521");
    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    {
        TForm_Config config;
        config.show();
        Control(&config, "LabeledEdit_SmsGatewayUrl")->setText(server.url(QStringLiteral("/gw/")).toString());
        Control(&config, "LabeledEdit_SmsZhangHao")->setText(QStringLiteral("acc"));
        Control(&config, "LabeledEdit_SmsPwd")->setText(password);
        QCOMPARE(Control(&config, "LabeledEdit_SmsPwd")->echoMode(), QLineEdit::Password);
        Control<QPushButton>(&config, "BitBtn_SmsTest")->click();
        QTRY_COMPARE_WITH_TIMEOUT(Control<QLabel>(&config, "Label_SmsTestStatus")->text(),
                                  QStringLiteral("当前帐户剩余88条可用短信"), 10000);
        QVERIFY(Control<QPushButton>(&config, "BitBtn_SmsTest")->isEnabled());
        Control<QPushButton>(&config, "BitBtn_OK")->click();
    }
    qInstallMessageHandler(previous);
    QCOMPARE(server.requests().size(), 1);
    const QUrlQuery query(server.requests().at(0).url());
    QVERIFY(server.requests().at(0).target.startsWith("/gw/QueryAccInfos.asp?"));
    QCOMPARE(query.queryItemValue(QStringLiteral("username")), QStringLiteral("acc"));
    QCOMPARE(query.queryItemValue(QStringLiteral("password")), password);
    QCOMPARE(RowCount(QStringLiteral("Config"), QStringLiteral("CValue like '%Pw-5521%' or CValue = 'acc'")), 0);
    for (const QString &line : std::as_const(g_logged))
        QVERIFY2(!line.contains(password), qPrintable(line));
    QVERIFY(shop.messages().texts().isEmpty());
}

QTEST_MAIN(tst_SmsWindow)
#include "tst_sms_window.moc"
