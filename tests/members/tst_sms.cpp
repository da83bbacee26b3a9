#include "Gbk.h"
#include "LoopbackHttpServer.h"
#include "SmsGateway.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

// The SMS gateway client against a real HTTP server on the loopback address:
// batches of numbers, values that must arrive intact, the reply markers, and every
// kind of network fault ending with a status text.
class tst_Sms : public QObject
{
    Q_OBJECT

private slots:
    void batches_data();
    void batches();
    void sendsEveryBatchInOrder();
    void valuesArriveIntact_data();
    void valuesArriveIntact();
    void replies_data();
    void replies();
    void replyText_data();
    void replyText();
    void redirects_data();
    void redirects();
    void faults_data();
    void faults();
    void configuration_data();
    void configuration();
};

namespace {

QStringList numbers(int count, int first = 0)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("138%1").arg(first + i, 8, 10, QLatin1Char('0'));
    return list;
}

SmsGateway::Settings settingsFor(const LoopbackHttpServer &server)
{
    SmsGateway::Settings settings;
    settings.baseUrl = server.url(QStringLiteral("/sms")).toString();
    settings.pauseMs = 0;
    return settings;
}

// A query value as the server received it, percent-decoding undone byte for byte.
QByteArray rawValue(const HttpRequest &request, const QByteArray &key)
{
    const QByteArray target = request.target;
    const QByteArray query = target.mid(target.indexOf('?') + 1);
    for (const QByteArray &pair : query.split('&')) {
        if (pair.startsWith(QByteArray(key + '=')))
            return QByteArray::fromPercentEncoding(pair.mid(key.size() + 1));
    }
    return "<missing>";
}

QList<QByteArray> keysOf(const HttpRequest &request)
{
    const QByteArray query = request.target.mid(request.target.indexOf('?') + 1);
    QList<QByteArray> keys;
    for (const QByteArray &pair : query.split('&'))
        keys << pair.left(pair.indexOf('='));
    return keys;
}

} // namespace

void tst_Sms::batches_data()
{
    QTest::addColumn<QStringList>("mobiles");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("250 numbers") << numbers(250) << QString() << QList<int>{101, 101, 48};
    QTest::newRow("250 numbers and two extra") << numbers(250) << QStringLiteral("13900000001;13900000002")
                                               << QList<int>{101, 101, 50};
    QTest::newRow("exactly 101") << numbers(101) << QString() << QList<int>{101};
    QTest::newRow("101 and an extra") << numbers(101) << QStringLiteral("13900000001") << QList<int>{101, 1};
    QTest::newRow("102") << numbers(102) << QString() << QList<int>{101, 1};
    QTest::newRow("fixed-line, empty and blank skipped")
        << (QStringList() << QStringLiteral("02088888888") << QString() << QStringLiteral("  ")
                          << QStringLiteral(" 13800000000 ") << QStringLiteral("+8613800000000"))
        << QString() << QList<int>{1};
    QTest::newRow("no members, extra only") << QStringList() << QStringLiteral("13900000001") << QList<int>{1};
    QTest::newRow("nothing") << QStringList() << QString() << QList<int>{};
}

void tst_Sms::batches()
{
    QFETCH(QStringList, mobiles);
    QFETCH(QString, extra);
    QFETCH(QList<int>, sizes);
    const QStringList batches = SmsGateway::Batches(mobiles, extra);
    QList<int> got;
    for (const QString &batch : batches) {
        QVERIFY(batch.endsWith(QLatin1Char(';')));
        QVERIFY(!batch.contains(QLatin1Char(' ')));
        got << SmsGateway::NumberCount(batch);
    }
    QCOMPARE(got, sizes);
    if (!extra.isEmpty())
        QVERIFY(batches.last().endsWith(extra + QLatin1Char(';')));
}

void tst_Sms::sendsEveryBatchInOrder()
{
    LoopbackHttpServer server;
    for (int i = 0; i < 3; ++i)
        server.addReply(200, QStringLiteral("<html><body>发送成功%1</body></html>").arg(i).toUtf8(),
                        "text/html; charset=utf-8");
    SmsGateway gateway(settingsFor(server));
    QSignalSpy pages(&gateway, &SmsGateway::pageLoaded);
    QSignalSpy finished(&gateway, &SmsGateway::finished);
    const QStringList batches = SmsGateway::Batches(numbers(250), QStringLiteral("13900000001"));
    gateway.send(QStringLiteral(" shop "), QStringLiteral(" secret "), batches, QStringLiteral("生日快乐"));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(0).toString(), QString());
    QCOMPARE(server.requests().size(), 3);
    const QList<int> expected = {101, 101, 49};
    QStringList all;
    for (int i = 0; i < 3; ++i) {
        const HttpRequest &request = server.requests().at(i);
        QCOMPARE(request.method, QByteArray("GET"));
        QVERIFY(request.target.startsWith("/sms/sendSmsadv.asp?"));
        QCOMPARE(keysOf(request), (QList<QByteArray>{"username", "password", "destaddr", "content"}));
        QCOMPARE(rawValue(request, "username"), QByteArray("shop"));
        QCOMPARE(rawValue(request, "password"), QByteArray("secret"));
        const QString destaddr = QString::fromUtf8(rawValue(request, "destaddr"));
        QCOMPARE(SmsGateway::NumberCount(destaddr), expected.at(i));
        all << destaddr.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    QCOMPARE(all, numbers(250) << QStringLiteral("13900000001"));
    QCOMPARE(pages.size(), 3);
    QCOMPARE(pages.at(2).at(1).toString(), QStringLiteral("发送成功2"));
}

void tst_Sms::valuesArriveIntact_data()
{
    QTest::addColumn<bool>("gbk");
    QTest::addColumn<QString>("content");
    const QString tricky = QStringLiteral("a&b=c#d+e f%20g;h?i/j 生日快乐");
    QTest::newRow("utf-8, delimiters and Chinese") << false << tricky;
    QTest::newRow("utf-8, emoji") << false << QStringLiteral("祝你生日快乐🎂😀!");
    QTest::newRow("gbk, delimiters and Chinese") << true << tricky;
}

void tst_Sms::valuesArriveIntact()
{
    QFETCH(bool, gbk);
    QFETCH(QString, content);
    LoopbackHttpServer server;
    server.addReply(200, "<body>OK</body>");
    SmsGateway::Settings settings = settingsFor(server);
    settings.gbk = gbk;
    SmsGateway gateway(settings);
    QSignalSpy finished(&gateway, &SmsGateway::finished);
    const QString account = QStringLiteral("店&铺#1+");
    const QString password = QStringLiteral("p&w=d#+%");
    gateway.send(account, password, {QStringLiteral("13800000000;13900000000;")}, content);
    QVERIFY(finished.wait(10000));
    QCOMPARE(server.requests().size(), 1);
    const HttpRequest &request = server.requests().at(0);
    QCOMPARE(keysOf(request), (QList<QByteArray>{"username", "password", "destaddr", "content"}));
    QCOMPARE(rawValue(request, "username"), account.toUtf8());
    QCOMPARE(rawValue(request, "password"), password.toUtf8());
    QCOMPARE(rawValue(request, "destaddr"), QByteArray("13800000000;13900000000;"));
    QCOMPARE(rawValue(request, "content"), gbk ? ToGbk(content) : content.toUtf8());
    if (!gbk)
        QCOMPARE(QUrlQuery(request.url()).queryItemValue(QStringLiteral("content"), QUrl::FullyDecoded), content);
}

void tst_Sms::replies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("status");
    QTest::newRow("balance") << QStringLiteral("<html><body>ERRID=0&amp;帐号余额=1234&amp;企业简称=小店</body></html>").toUtf8()
                             << QByteArray("text/html; charset=utf-8") << QStringLiteral("当前帐户剩余1234条可用短信");
    QTest::newRow("balance, GBK page") << ToGbk(QStringLiteral("<HTML><BODY>errid=0&amp;帐号余额=56&amp;企业简称=x</BODY></HTML>"))
                                       << QByteArray("text/html; charset=GB2312") << QStringLiteral("当前帐户剩余56条可用短信");
    QTest::newRow("balance, GBK without charset") << ToGbk(QStringLiteral("<body>ERRID=0&amp;帐号余额=7&amp;企业简称=x</body>"))
                                                  << QByteArray("text/html") << QStringLiteral("当前帐户剩余7条可用短信");
    QTest::newRow("wrong account") << QByteArray("<html><body>errid=1</body></html>") << QByteArray("text/html")
                                   << QStringLiteral("查询失败，用户名或密码错误！");
    QTest::newRow("sent") << QStringLiteral("<html><head><title>x</title></head><body><p>Send 成功 ok</p></body></html>").toUtf8()
                          << QByteArray("text/html; charset=utf-8") << QStringLiteral("Send 成功 ok");
    QTest::newRow("marker outside the body") << QStringLiteral("<html><head><title>成功</title></head><body>busy</body></html>").toUtf8()
                                             << QByteArray("text/html; charset=utf-8") << QString();
    QTest::newRow("nothing known") << QByteArray("<html><body>ERRID=5</body></html>") << QByteArray("text/html")
                                   << QString();
}

void tst_Sms::replies()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, status);
    LoopbackHttpServer server;
    server.addReply(200, body, contentType);
    SmsGateway gateway(settingsFor(server));
    QSignalSpy pages(&gateway, &SmsGateway::pageLoaded);
    QSignalSpy finished(&gateway, &SmsGateway::finished);
    gateway.queryBalance(QStringLiteral(" acc "), QStringLiteral(" pw "));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(0).toString(), QString());
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(server.requests().at(0).target.startsWith("/sms/QueryAccInfos.asp?"));
    QCOMPARE(keysOf(server.requests().at(0)), (QList<QByteArray>{"username", "password"}));
    QCOMPARE(rawValue(server.requests().at(0), "username"), QByteArray("acc"));
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.at(0).at(1).toString(), status);
}

void tst_Sms::replyText_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("text");
    QString nested;
    for (int i = 0; i < 25; ++i)
        nested += QStringLiteral("<table><tr><td>");
    nested += QStringLiteral("发送成功");
    for (int i = 0; i < 25; ++i)
        nested += QStringLiteral("</td></tr></table>");
    QTest::newRow("nested tables") << QStringLiteral("<html><body>%1</body></html>").arg(nested) << 4000
                                   << QStringLiteral("发送成功");
    QTest::newRow("body only, lines, cells")
        << QStringLiteral("<HTML><HEAD><TITLE>网关</TITLE></HEAD><BODY class=x><p>第一行</p>\n  <table><tr><td>a</td><td>b</td></tr>"
                          "<tr><td>c</td></tr></table>末行<br>&nbsp;</BODY></HTML>")
        << 4000 << QStringLiteral("第一行\na b\nc\n末行");
    QTest::newRow("scripts, styles and references")
        << QStringLiteral("<body><style>p{}</style>x &amp; y &lt;z&gt; &#25104;&#x529F; &bogus; &<script>alert('<b>')</script>!</body>")
        << 4000 << QStringLiteral("x & y <z> 成功 &bogus; &!");
    QTest::newRow("no body, unclosed tag") << QStringLiteral("ok <b>fine</b> <a href='") << 4000 << QStringLiteral("ok fine");
    QTest::newRow("cut") << QStringLiteral("<body>%1</body>").arg(QString(10000, QLatin1Char('x'))) << 20
                         << QString(20, QLatin1Char('x')) + QStringLiteral("……");
    QTest::newRow("only '<'") << QString(200000, QLatin1Char('<')) << 4000 << QString();
}

void tst_Sms::replyText()
{
    QFETCH(QString, page);
    QFETCH(int, maxChars);
    QFETCH(QString, text);
    QCOMPARE(SmsGateway::ReplyText(page, maxChars), text);
}

void tst_Sms::redirects_data()
{
    QTest::addColumn<QString>("target");   // same, otherPort, otherHost, otherScheme
    QTest::addColumn<bool>("sending");
    QTest::newRow("same origin: followed") << "same" << false;
    QTest::newRow("other port") << "otherPort" << false;
    QTest::newRow("other port, sending") << "otherPort" << true;
    QTest::newRow("other host") << "otherHost" << false;
    QTest::newRow("other scheme") << "otherScheme" << false;
}

// The gateway answers with a redirect: followed on its own scheme, host and port
// only; anywhere else is never asked and the status says why nothing came.
void tst_Sms::redirects()
{
    QFETCH(QString, target);
    QFETCH(bool, sending);
    LoopbackHttpServer server;
    LoopbackHttpServer other;
    other.addReply(200, QStringLiteral("<body>ERRID=0&amp;帐号余额=999&amp;企业简称=x 成功</body>").toUtf8(),
                   "text/html; charset=utf-8");
    QUrl location;
    QString where;
    if (target == QLatin1String("same")) {
        location = server.url(QStringLiteral("/moved/QueryAccInfos.asp?username=acc"));
    } else if (target == QLatin1String("otherPort")) {
        location = other.url(QStringLiteral("/sms/page.asp?password=pw"));
        where = QStringLiteral("http://127.0.0.1:%1").arg(other.port());
    } else if (target == QLatin1String("otherHost")) {
        location = QUrl(QStringLiteral("http://localhost:%1/sms/page.asp").arg(server.port()));
        where = QStringLiteral("http://localhost:%1").arg(server.port());
    } else {
        location = QUrl(QStringLiteral("https://127.0.0.1:%1/sms/page.asp").arg(server.port()));
        where = QStringLiteral("https://127.0.0.1:%1").arg(server.port());
    }
    server.addRedirect(302, location);
    server.addReply(200, QStringLiteral("<body>ERRID=0&amp;帐号余额=77&amp;企业简称=x</body>").toUtf8(),
                    "text/html; charset=utf-8");

    SmsGateway gateway(settingsFor(server));
    QSignalSpy pages(&gateway, &SmsGateway::pageLoaded);
    QSignalSpy finished(&gateway, &SmsGateway::finished);
    if (sending)
        gateway.send(QStringLiteral("acc"), QStringLiteral("pw"), SmsGateway::Batches(numbers(5), QString()),
                     QStringLiteral("hi"));
    else
        gateway.queryBalance(QStringLiteral("acc"), QStringLiteral("pw"));
    QVERIFY(finished.wait(10000));
    QTest::qWait(50);
    QCOMPARE(other.requests().size(), 0);
    if (where.isEmpty()) {
        QCOMPARE(finished.at(0).at(0).toString(), QString());
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests().at(1).target, QByteArray("/moved/QueryAccInfos.asp?username=acc"));
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.at(0).at(1).toString(), QStringLiteral("当前帐户剩余77条可用短信"));
        return;
    }
    const QString fault = QStringLiteral("短信网关要求转到其他地址（%1），未跟随").arg(where);
    QCOMPARE(finished.at(0).at(0).toString(),
             sending ? QStringLiteral("发送中断：%1，5个号码状态未知（网关可能已发送，重发前请核实）").arg(fault)
                     : QStringLiteral("查询失败：") + fault);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(pages.size(), 0);
}

void tst_Sms::faults_data()
{
    QTest::addColumn<QString>("fault");   // silence, http500, http404, unreachable, endless
    QTest::addColumn<bool>("sending");
    QTest::addColumn<QString>("status");
    // The batch under way may have been sent when the gateway took it and gave no
    // usable answer: its numbers are of unknown state, the later ones not sent.
    const QString unknown = QStringLiteral("101个号码状态未知（网关可能已发送，重发前请核实），48个号码未发送");
    QTest::newRow("balance, no answer") << "silence" << false << "查询失败：短信网关无响应（超时）";
    QTest::newRow("send, no answer") << "silence" << true << QStringLiteral("发送中断：短信网关无响应（超时），") + unknown;
    QTest::newRow("send, HTTP 500") << "http500" << true << QStringLiteral("发送中断：短信网关返回错误（HTTP 500），") + unknown;
    QTest::newRow("send, HTTP 404") << "http404" << true << "发送中断：短信网关返回错误（HTTP 404），149个号码未发送";
    QTest::newRow("send, endless reply") << "endless" << true << QStringLiteral("发送中断：短信网关返回的内容过长，") + unknown;
    QTest::newRow("send, unreachable") << "unreachable" << true << "发送中断：无法连接短信网关，250个号码未发送";
    QTest::newRow("balance, unreachable") << "unreachable" << false << "查询失败：无法连接短信网关";
}

namespace {

QStringList g_logged;

void recordMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_logged << text;
}

} // namespace

void tst_Sms::faults()
{
    QFETCH(QString, fault);
    QFETCH(bool, sending);
    QFETCH(QString, status);
    auto server = std::make_unique<LoopbackHttpServer>();
    SmsGateway::Settings settings = settingsFor(*server);
    settings.timeoutMs = 300;
    settings.maxReplyBytes = 4096;
    if (sending)
        server->addReply(200, "<body>成功</body>");   // the first batch goes through
    if (fault == QLatin1String("silence"))
        server->addSilence();
    else if (fault == QLatin1String("http500"))
        server->addReply(500, "<body>成功</body>");
    else if (fault == QLatin1String("http404"))
        server->addReply(404, "<body>Not found</body>");
    else if (fault == QLatin1String("endless"))
        server->addReply(200, QByteArray(64 * 1024, 'x'));
    else
        server.reset();   // nothing listens on that port any more

    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    SmsGateway gateway(settings);
    QSignalSpy finished(&gateway, &SmsGateway::finished);
    const QString password = QStringLiteral("Pw-9431");
    if (sending)
        gateway.send(QStringLiteral("acc"), password, SmsGateway::Batches(numbers(250), QString()), QStringLiteral("hi"));
    else
        gateway.queryBalance(QStringLiteral("acc"), password);
    const bool ended = finished.wait(10000);
    qInstallMessageHandler(previous);
    QVERIFY(ended);
    QCOMPARE(finished.at(0).at(0).toString(), status);
    QVERIFY(!gateway.busy());
    for (const QString &line : std::as_const(g_logged))
        QVERIFY2(!line.contains(password), qPrintable(line));
}

void tst_Sms::configuration_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("usable");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "  " << false;
    QTest::newRow("http") << "http://sms.example.com" << true;
    QTest::newRow("https with path") << "https://sms.example.com/api/" << true;
    QTest::newRow("ftp") << "ftp://sms.example.com/" << false;
    QTest::newRow("no host") << "http://" << false;
    QTest::newRow("file") << "file:///etc/" << false;
}

void tst_Sms::configuration()
{
    QFETCH(QString, base);
    QFETCH(bool, usable);
    SmsGateway::Settings settings;
    settings.baseUrl = base;
    QCOMPARE(SmsGateway::ConfigurationProblem(settings).isEmpty(), usable);
    if (usable) {
        const QUrl url = SmsGateway::BalanceUrl(settings, QStringLiteral("a"), QStringLiteral("b"));
        QVERIFY(url.path().endsWith(QStringLiteral("/QueryAccInfos.asp")));
        QCOMPARE(url.host(), QStringLiteral("sms.example.com"));
    }
}

QTEST_GUILESS_MAIN(tst_Sms)
#include "tst_sms.moc"
