/*
 * Drives the login window against a test shop whose database or stored settings are damaged, and
 * checks what the user is told and what still works. Each test builds a TestShop fixture and
 * spoils one thing: it overwrites the file, drops a table, blocks writes, stores an unparsable
 * setting, or uses up the password attempts. It then presses the login button through pressLogin
 * and reads the fixture's recorded messages, the window's Tag and the App() globals. The tests
 * read Tag 1 as a login that was taken and Tag 0 as one that was refused.
 */
#include "AppGlobals.h"
#include "Database.h"
#include "MyDataModule.h"
#include "TestFixture.h"
#include "Unit_Login.h"
#include "Users.h"
#include "Utils.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The login window on a database that cannot serve it: the user is told why,
// and what can still work does.
class tst_Login : public QObject
{
    Q_OBJECT

private slots:
    void brokenDatabaseShowsTheError_data();
    void brokenDatabaseShowsTheError();
    void readOnlyDatabaseKeepsTheOldHash();
    void unreadableDisplaySettingsFallBack_data();
    void unreadableDisplaySettingsFallBack();
    void enterDuringTheCountdownSaysWhy();

private:
    static void pressLogin(TForm_Login &login, const QString &password = QString());
};

// Fills in the built-in account's name and the given password, which is empty by default, then
// clicks the real button. A click through QTest goes through the button itself, so a disabled
// button ignores it, unlike a direct call to BitBtn_LoginClick.
void tst_Login::pressLogin(TForm_Login &login, const QString &password)
{
    // Widgets are looked up by object name, so these names must stay in step with the login
    // window's widgets.
    login.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Name"))->setText(QStringLiteral("管理员"));
    login.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Pwd"))->setText(password);
    QTest::mouseClick(login.findChild<QPushButton *>(QStringLiteral("BitBtn_Login")), Qt::LeftButton);
}

void tst_Login::brokenDatabaseShowsTheError_data()
{
    // One row spoils the file itself and expects the driver's own "not a database" text. The other
    // row removes only the Users table and expects the error to name that table.
    QTest::addColumn<bool>("corrupt");
    QTest::addColumn<QString>("expected");
    QTest::newRow("corrupt file") << true << QStringLiteral("not a database");
    QTest::newRow("table missing") << false << QStringLiteral("Users");
}

void tst_Login::brokenDatabaseShowsTheError()
{
    QFETCH(bool, corrupt);
    QFETCH(QString, expected);
    TestShop shop;
    if (corrupt) {
        // Closes every connection before the file is overwritten, so no open handle keeps serving
        // the old pages.
        Db::closeAll();
        QFile file(shop.databasePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Writing 4096 bytes of 'x' replaces the start of the file, including the SQLite header,
        // so the file is no longer recognised as a database.
        file.write(QByteArray(4096, 'x'));
        file.close();
        // Without the write-ahead log and shared-memory files, SQLite has nothing to recover the
        // old pages from.
        QFile::remove(shop.databasePath() + QStringLiteral("-wal"));
        QFile::remove(shop.databasePath() + QStringLiteral("-shm"));
    } else {
        Exec(QStringLiteral("Drop Table Users"));
    }
    // The log is cleared so that the count below sees only the messages caused by this press.
    shop.messages().clear();
    TForm_Login login;
    login.show();
    pressLogin(login);
    // The failure reaches the user exactly once.
    QCOMPARE(shop.messages().texts().size(), 1);
    QVERIFY2(shop.messages().lastText().contains(expected), qPrintable(shop.messages().lastText()));
    QCOMPARE(shop.messages().shown().last().picture, 2);
    // The login is not taken and the window stays open, so the user can retry or close it.
    QCOMPARE(login.Tag, 0);
    QVERIFY(login.isVisible());
}

void tst_Login::readOnlyDatabaseKeepsTheOldHash()
{
    TestShop shop;
    // PasswordHash gives the older hash format. A normal login replaces it with a stronger one
    // (see tst_mainwindow's loginWindow), which needs a write.
    const QString legacy = PasswordHash(QStringLiteral("8899"));
    Exec(QStringLiteral("Update Users Set Pwd = :Pwd where ID = 1"), {{QStringLiteral("Pwd"), legacy}});
    Exec(QStringLiteral("PRAGMA query_only = 1"));   // every write now fails as on a read-only file
    // CheckLogin is called directly, without the window, so only the password check and the hash
    // upgrade are exercised.
    const LoginResult result = CheckLogin(QStringLiteral("管理员"), QStringLiteral("8899"));
    QCOMPARE(result.outcome, LoginOutcome::Ok);
    // The upgrade write fails, but the login still succeeds and reports the hash that is still
    // stored.
    QCOMPARE(result.user.UserPwdHash, legacy);
    // A wrong password is still told apart from a right one while the database cannot be written.
    QCOMPARE(CheckLogin(QStringLiteral("管理员"), QStringLiteral("8898")).outcome, LoginOutcome::WrongPassword);
    Exec(QStringLiteral("PRAGMA query_only = 0"));
    // Once writes are allowed again, the row still holds the old hash, so the failed upgrade left
    // nothing half-written.
    QCOMPARE(ScalarValue(QStringLiteral("select Pwd from Users where ID = 1")).toString(), legacy);
}

void tst_Login::unreadableDisplaySettingsFallBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("uid");
    // Each row stores one value that cannot be parsed, under the given setting name and UID column
    // value.
    QTest::newRow("points rate with a comma") << QStringLiteral("LabeledEdit_JiFen") << QStringLiteral("1,5") << -1;
    QTest::newRow("precision as a word") << QStringLiteral("ComboBox_JingDu") << QStringLiteral("two") << -1;
    QTest::newRow("feed lines empty") << QStringLiteral("Form_Config_LabeledEdit_JinZhi") << QStringLiteral(" ") << 1;
    QTest::newRow("chain flag as a word") << QStringLiteral("CheckBox_LianSuo") << QStringLiteral("yes") << 1;
}

void tst_Login::unreadableDisplaySettingsFallBack()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(int, uid);
    TestShop shop;
    Exec(QStringLiteral("Insert Into Config(CName, CValue, UID) values(:CName, :CValue, :UID)"),
         {{QStringLiteral("CName"), name}, {QStringLiteral("CValue"), text}, {QStringLiteral("UID"), uid}});
    // The user is reset so that the login really loads the settings, and PointsRate is set to 7 so
    // that a fall back to 1 can be seen.
    App().CurrentUser = {};
    App().PointsRate = 7;
    TForm_Login login;
    login.show();
    pressLogin(login);
    // A bad setting is not reported at login.
    QCOMPARE(shop.messages().texts(), QStringList());
    QCOMPARE(login.Tag, 1);
    // Every row expects the same four values, whichever single setting was spoiled.
    QCOMPARE(App().PointsRate, 1.0);
    QCOMPARE(App().NumberFormat, QStringLiteral("0.#"));
    QCOMPARE(App().FeedLines, 2);
    QVERIFY(!App().TrayEnabled);
    // The stored text stays for the settings window to show and correct.
    QCOMPARE(MyDataModule()->GetConfigStr(name, QString(), uid == -1 ? 1 : 0), text);
}

// After repeated wrong passwords the login button counts down; Enter in the
// password box then tells the user why nothing happens.
void tst_Login::enterDuringTheCountdownSaysWhy()
{
    TestShop shop;
    TForm_Login login;
    login.show();
    // Enough wrong passwords to start the countdown that disables the login button.
    for (int i = 0; i < 4; ++i)
        pressLogin(login, QStringLiteral("wrong"));
    QVERIFY(!login.findChild<QPushButton *>(QStringLiteral("BitBtn_Login"))->isEnabled());
    shop.messages().clear();
    auto *password = login.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Pwd"));
    password->setFocus();
    // With the button disabled, Return in the password box has to give its own message instead of
    // doing nothing.
    QTest::keyClick(password, Qt::Key_Return);
    QVERIFY2(shop.messages().lastText().startsWith(QStringLiteral("登陆失败次数过多")),
             qPrintable(shop.messages().lastText()));
    QCOMPARE(login.Tag, 0);
}

QTEST_MAIN(tst_Login)
#include "tst_login.moc"
