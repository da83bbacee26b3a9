// The flows that handle secrets leave their record in the program's log file, and
// never the secrets themselves: user passwords at login and when changed, card
// passwords, the head-office password (saved, and used right and wrong against a real
// head office under the store's login), and the SMS gateway account's password.

#include "AppGlobals.h"
#include "Builders.h"
#include "CardPassword.h"
#include "ChainTestSupport.h"
#include "GuardedTestMain.h"
#include "HeadOfficeLink.h"
#include "LoopbackHttpServer.h"
#include "Logging.h"
#include "SmsGateway.h"
#include "TestFixture.h"
#include "Unit_Login.h"
#include "Users.h"

#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// Each row of flows_data names one flow. flows runs that flow against a fresh shop and a fresh log
// file, then reads the file back: every expected record must be in it, and no secret may appear in
// any form.
class tst_LogSecrets : public QObject
{
    Q_OBJECT

private slots:
    // Runs once for all rows. It installs the program's logger before the filter rules, so that
    // lines from every category level, debug included, reach the file that each row opens.
    void initTestCase();
    // Runs after every row, including a failed one, so the next row starts with no open log file
    // and no head-office session. The named connection is removed only after it is closed, so the
    // same name can be opened again.
    void cleanup();
    // Undoes initTestCase: empty filter rules restore the default filtering, and a null handler
    // restores Qt's default message output.
    void cleanupTestCase();
    void flows_data();
    void flows();
};

namespace {

// Non-ASCII user name, converted with fromUtf8 at each use. The expected records contain it
// verbatim, so they only match if the file is written and read back as UTF-8.
constexpr auto UserName = "收银员";

// Logs in through the login window.
void logIn(const QString &name, const QString &password)
{
    // A fresh window on each call, destroyed on return, so a second attempt starts from empty edit
    // boxes.
    TForm_Login login;
    login.show();
    login.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Name"))->setText(name);
    login.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Pwd"))->setText(password);
    // The click handler is called directly, and the caller checks the message or the current user
    // right after it returns.
    login.BitBtn_LoginClick();
}

// The gateway's answer to "测试" (the balance query) of the settings page.
void queryBalance(const SmsGateway::Settings &settings, const QString &password, QString *failure)
{
    // A new gateway on each call. The spy is attached before the query starts, so a finished
    // signal sent during queryBalance is still recorded.
    SmsGateway gateway(settings);
    QSignalSpy finished(&gateway, &SmsGateway::finished);
    gateway.queryBalance(QStringLiteral("acc"), password);
    // Runs the event loop for up to 10 s. A timeout fails the test but returns only from this
    // helper, and *failure keeps its previous value.
    QVERIFY(finished.wait(10000));
    *failure = finished.at(0).at(0).toString();
}

} // namespace

void tst_LogSecrets::initTestCase()
{
    Logging::Install();
    // Every level of the program's categories is written, debug included.
    QLoggingCategory::setFilterRules(QStringLiteral("corvane.*=true"));
}

void tst_LogSecrets::cleanup()
{
    Logging::CloseFile();
    HeadOfficeLink::CloseSessionConnection();
    QSqlDatabase::removeDatabase(HeadOfficeLink::SessionConnectionName());
}

void tst_LogSecrets::cleanupTestCase()
{
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(nullptr);
}

void tst_LogSecrets::flows_data()
{
    // Column "secrets": every string here is checked raw and percent-encoded, and neither form may
    // be in the log.
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QStringList>("secrets");
    // Each record is matched with contains, so a record can be a prefix that stops where a
    // variable part such as a port or a member id begins.
    QTest::addColumn<QStringList>("records");   // what the flow leaves in the log
    const QString user = QString::fromUtf8(UserName);
    // secrets[0] is the wrong password and secrets[1] the right one, which is the one stored for
    // the user.
    QTest::newRow("login, wrong then right password")
        << "login" << QStringList{QStringLiteral("Lg-wrong#4471"), QStringLiteral("Lg-right&9032")}
        << QStringList{QStringLiteral("info corvane.core: login refused: wrong password for user ") + user,
                       QStringLiteral("info corvane.core: user ") + user + QStringLiteral(" logged in")};
    // The secret is typed as the user name. The expected refusal names no user, so a refusal that
    // quoted the unknown name would fail the secret check.
    QTest::newRow("password typed in the name box")
        << "loginName" << QStringList{QStringLiteral("Lg-typo=6604")}
        << QStringList{QStringLiteral("info corvane.core: login refused: unknown user name")};
    // secrets[0] is the stored old password, [1] the new one (typed twice), and [2] the wrong old
    // password tried first.
    QTest::newRow("password change, wrong then right old password")
        << "changePassword"
        << QStringList{QStringLiteral("Old-1180?"), QStringLiteral("New-7745/"), QStringLiteral("Bad-2203+")}
        << QStringList{QStringLiteral("info corvane.core: password change refused: wrong old password for user ") + user,
                       QStringLiteral("info corvane.core: user ") + user + QStringLiteral(" changed the password")};
    // [0] is set as the card password and [1] is a wrong try. The last check passes [0] as the
    // card number, so the "unknown card" record must not quote the number given.
    QTest::newRow("card password set, checked wrong and right, unknown card")
        << "card" << QStringList{QStringLiteral("Cd-3391;"), QStringLiteral("Cd-wrong 0067")}
        << QStringList{QStringLiteral("info corvane.members: card password of member "),
                       QStringLiteral("info corvane.members: wrong card password for card 8001"),
                       QStringLiteral("info corvane.members: card password check: unknown card")};
    QTest::newRow("head-office password saved, used wrong and right")
        << "headOffice" << QStringList{QStringLiteral("Ho-right;5521"), QStringLiteral("Ho-wrong=8840")}
        << QStringList{QStringLiteral("info corvane.chain: head-office settings saved: server 127.0.0.1:"),
                       QStringLiteral("warning corvane.chain: connecting to head office 127.0.0.1:1 "),
                       QStringLiteral("info corvane.chain: connected to head office 127.0.0.1:")};
    // The single secret is sent both in the query and inside the redirect's address. The middle
    // record is only a phrase, matched anywhere in the log.
    QTest::newRow("SMS gateway test, answered and sent elsewhere")
        << "sms" << QStringList{QStringLiteral("Sm-44&10#")}
        << QStringList{QStringLiteral("info corvane.members: SMS gateway http://127.0.0.1:"),
                       QStringLiteral("balance query answered"),
                       QStringLiteral("warning corvane.members: SMS gateway http://127.0.0.1:")};
}

void tst_LogSecrets::flows()
{
    QFETCH(QString, flow);
    QFETCH(QStringList, secrets);
    QFETCH(QStringList, records);
    TestShop shop;
    PrivateConfig config;
    // Removed with its contents when the row ends, after the file has been closed.
    QTemporaryDir logDir;
    // OpenFile returns an empty string on success, and any other text is the reason it failed.
    QCOMPARE(Logging::OpenFile(Logging::FolderIn(logDir.path())), QString());
    const QString user = QString::fromUtf8(UserName);

    if (flow == QLatin1String("login")) {
        // The user is stored with the hash of the right password, secrets[1].
        AddUser({user, HashUserPassword(secrets.at(1)), QStringLiteral("_1_"), 0});
        logIn(user, secrets.at(0));
        QCOMPARE(shop.messages().lastText(), QStringLiteral("密码错误！"));
        logIn(user, secrets.at(1));
        QCOMPARE(App().CurrentUser.UserName, user);
    } else if (flow == QLatin1String("loginName")) {
        // The secret goes in the name box and the password box is left empty.
        logIn(secrets.at(0), QString());
        QCOMPARE(shop.messages().lastText(), QStringLiteral("用户名错误！"));
    } else if (flow == QLatin1String("changePassword")) {
        // Logged in as a user whose stored password is secrets[0].
        shop.loginAs(AddUser({user, HashUserPassword(secrets.at(0)), QStringLiteral("_1_"), 0}));
        // The wrong old password [2] is refused first. Then the right one [0] changes the password
        // to [1], with the same value given as both new password and confirmation.
        QVERIFY(!ChangeCurrentUserPassword(secrets.at(2), secrets.at(1), secrets.at(1)).ok);
        QVERIFY(ChangeCurrentUserPassword(secrets.at(0), secrets.at(1), secrets.at(1)).ok);
    } else if (flow == QLatin1String("card")) {
        // Card number 8001. The member id it returns varies, which is why the card record stops at
        // "member ".
        const qint64 member = AddMember({.CID = QStringLiteral("8001")});
        QVERIFY(CardPassword::setForMember(Db::connection(), member, secrets.at(0)));
        // Wrong, then right, then an unknown card number: this order produces the three records in
        // the row's order.
        QVERIFY(!CardPassword::checkCard(Db::connection(), QStringLiteral("8001"), secrets.at(1)));
        QVERIFY(CardPassword::checkCard(Db::connection(), QStringLiteral("8001"), secrets.at(0)));
        QVERIFY(!CardPassword::checkCard(Db::connection(), secrets.at(0), secrets.at(0)));
    } else if (flow == QLatin1String("headOffice")) {
        PG_DATABASE(pg);
        // Empty string on success; it installs what the head office needs before any store
        // registers.
        QCOMPARE(LoadHeadOfficeFunctions(pg.db()), QString());
        HeadOfficeLink::Params params = HeadOfficeParams(RegisterStore(pg.db(), QStringLiteral("S001")));
        params.password = secrets.at(0);
        // Gives the store login's role the secret as its real password, so the saved params can
        // connect. The value is spliced into the statement with arg, and the row's secrets contain
        // no single quote.
        SqlQuery(pg.db()).exec(QStringLiteral("ALTER ROLE %1 PASSWORD '%2'").arg(params.login, params.password));
        QCOMPARE(HeadOfficeLink::Save(params), QString());
        // Save followed by Load must return the same password.
        QCOMPARE(HeadOfficeLink::Load().password, params.password);
        // Typed wrong, to a port nothing listens on: refused.
        HeadOfficeLink::Params wrong = HeadOfficeParams(RegisterStore(pg.db(), QStringLiteral("S002")), 1);
        wrong.password = secrets.at(1);
        // A non-empty return is the error text; this attempt produces the warning record.
        QVERIFY(!HeadOfficeLink::OpenSessionConnection(wrong).isEmpty());
        // Connects with the params read back by Load, which proves the saved password is usable.
        QCOMPARE(HeadOfficeLink::OpenSessionConnection(HeadOfficeLink::Load()), QString());
        HeadOfficeLink::CloseSessionConnection();
    } else if (flow == QLatin1String("sms")) {
        LoopbackHttpServer server;
        // Replies are consumed in order: the first request gets this 200 answer and the second
        // gets the redirect below. The checks after the two calls rely on exactly two requests.
        server.addReply(200, QStringLiteral("<body>ERRID=0&amp;帐号余额=88&amp;企业简称=店</body>").toUtf8(),
                        "text/html; charset=utf-8");
        // A gateway that sends the request elsewhere, the password repeated in the address.
        QUrl elsewhere(QStringLiteral("http://192.0.2.7:81/QueryAccInfos.asp"));
        // The secret is put into the redirect target percent-encoded, the form the log check also
        // looks for.
        elsewhere.setQuery(QStringLiteral("password=") + QString::fromLatin1(QUrl::toPercentEncoding(secrets.at(0))));
        server.addRedirect(302, elsewhere);
        SmsGateway::Settings settings = SmsGateway::SettingsFor(server.url(QStringLiteral("/gw/")).toString(), QString());
        QString failure;
        queryBalance(settings, secrets.at(0), &failure);
        // First call: answered, so no failure text.
        QCOMPARE(failure, QString());
        queryBalance(settings, secrets.at(0), &failure);
        QVERIFY(failure.startsWith(QStringLiteral("查询失败：")));
        QCOMPARE(server.requests().size(), 2);
    }

    // The file is closed before it is read back, so every line written so far is in it.
    Logging::CloseFile();
    QFile file(Logging::FileIn(logDir.path()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    for (const QString &record : std::as_const(records))
        QVERIFY2(log.contains(record), qPrintable(record + QStringLiteral(" missing from:\n") + log));
    for (const QString &secret : std::as_const(secrets)) {
        // Each secret is checked both as typed and percent-encoded, the form it takes inside a
        // URL.
        for (const QString &form : {secret, QString::fromLatin1(QUrl::toPercentEncoding(secret))})
            QVERIFY2(!log.contains(form), qPrintable(form + QStringLiteral(" in:\n") + log));
    }
}

CORVANE_GUARDED_TEST_MAIN(tst_LogSecrets)
#include "tst_logsecrets.moc"
