#include "AppGlobals.h"
#include "Builders.h"
#include "Clock.h"
#include "Database.h"
#include "MyDataModule.h"
#include "ProgramControl.h"
#include "ProgramHooks.h"
#include "TestFixture.h"
#include "Unit_Login.h"
#include "Unit_Main.h"
#include "Users.h"
#include "Utils.h"

#include <QAction>
#include <QLabel>
#include <QSettings>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class ListWindowA : public QWidget
{
    Q_OBJECT
};

class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void singleInstanceListWindows();
    void permissionsHideItems_data();
    void permissionsHideItems();
    void providedCommands();
    void tillEntryCheck_data();
    void tillEntryCheck();
    void closing_data();
    void closing();
    void backupProposesNameAndAsksBeforeOverwrite();
    void backupFromTheMenuRestsTheUpload();
    void wholeDatabaseItems_data();
    void wholeDatabaseItems();
    void restoreAsksThreeTimesThenRestarts_data();
    void restoreAsksThreeTimesThenRestarts();
    void restoreRefusesABrokenFile();
    void clearTestDataKeepsSetupOnly();
    void statusBar();
    void loginWindow();
    void lockYieldsOnlyToThePassword();
    void wrongPasswordsSlowTheLoginDown();
};

void tst_MainWindow::cleanup()
{
    TForm_Main::hooks() = {};
    TForm_Main::ClearProvided();
    TForm_Main::SetBackupFileChooser({});
    TForm_Main::SetRestoreFileChooser({});
    SetRestartHandler({});
    SetProgramExitHandler({});
}

void tst_MainWindow::singleInstanceListWindows()
{
    TestShop shop;
    TForm_Main main;
    main.show();
    ListWindowA *first = main.OpenListWindow<ListWindowA>();
    ListWindowA *second = main.OpenListWindow<ListWindowA>();
    QCOMPARE(first, second);
    QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
    QVERIFY(main.mdiArea()->subWindowList().first()->isMaximized());
    first->close();
    QTRY_COMPARE(main.mdiArea()->subWindowList().size(), 0);
    QVERIFY(main.OpenListWindow<ListWindowA>() != nullptr);
    QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
}

void tst_MainWindow::permissionsHideItems_data()
{
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<bool>("backupVisible");
    QTest::addColumn<bool>("tillVisible");
    QTest::newRow("everything") << "_69_71_" << true << true;
    QTest::newRow("no 71") << "_69_" << false << true;
    QTest::newRow("_10_ is not code 1 or 0") << "_10_" << false << false;
}

void tst_MainWindow::permissionsHideItems()
{
    QFETCH(QString, permissions);
    QFETCH(bool, backupVisible);
    QFETCH(bool, tillVisible);
    TestShop shop;
    App().CurrentUser.Permissions = permissions;
    TForm_Main::hooks().openTill = [](QWidget *) {};
    TForm_Main main;
    main.show();
    QCOMPARE(main.action(QStringLiteral("MenuItem_Backup"))->isVisible(), backupVisible);
    QCOMPARE(main.action(QStringLiteral("ToolButton_POS"))->isVisible(), tillVisible);
    QVERIFY(main.action(QStringLiteral("MenuItem_Lock"))->isVisible());
    // A stand-alone shop has no network menu.
    QVERIFY(!main.menu(QStringLiteral("Menu_Network"))->menuAction()->isVisible());
}

void tst_MainWindow::providedCommands()
{
    TestShop shop;
    App().CurrentUser.Permissions = QStringLiteral("_69_");   // no code 2, no code 31
    int settings = 0;
    int goods = 0;
    TForm_Main::Provide(QStringLiteral("MenuItem_Config"), [&](TForm_Main *) { ++settings; });
    TForm_Main::Provide(QStringLiteral("MenuItem_ShangPinManager"), [&](TForm_Main *) { ++goods; });
    TForm_Main main;
    main.show();
    // Hidden by the missing codes, although provided.
    QVERIFY(!main.action(QStringLiteral("MenuItem_Config"))->isVisible());
    QVERIFY(!main.action(QStringLiteral("ToolButton_ShangPinManager"))->isVisible());
    // Not provided at all: hidden whatever the codes.
    QVERIFY(!main.action(QStringLiteral("MenuItem_YueJie"))->isVisible());
    // The navigation bar knows no codes: "系统设置" still opens the settings.
    auto *nav = main.findChild<QPushButton *>(QStringLiteral("Nav_系统设置"));
    QVERIFY(nav && !nav->isHidden());
    nav->click();
    QCOMPARE(settings, 1);
    QVERIFY(main.findChild<QPushButton *>(QStringLiteral("Nav_条码打印"))->isHidden());
    // Alt+F6 reaches the goods list without the tool button's code.
    QApplication::setActiveWindow(&main);
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(&main, Qt::Key_F6, Qt::AltModifier);
    QCOMPARE(goods, 1);
}

void tst_MainWindow::tillEntryCheck_data()
{
    QTest::addColumn<int>("lastState");     // -1: no shift row
    QTest::addColumn<int>("lastUser");
    QTest::addColumn<bool>("shiftOpened");  // what the petty-cash window answers
    QTest::addColumn<QString>("expected");
    QTest::newRow("first use") << -1 << 1 << true << "shift,till";
    QTest::newRow("first use, petty cash cancelled") << -1 << 1 << false << "shift";
    QTest::newRow("handed over") << 1 << 2 << true << "shift,till";
    QTest::newRow("own open shift") << 0 << 1 << true << "till";
    QTest::newRow("other user's open shift") << 0 << 2 << true << "message";
}

void tst_MainWindow::tillEntryCheck()
{
    QFETCH(int, lastState);
    QFETCH(int, lastUser);
    QFETCH(bool, shiftOpened);
    QFETCH(QString, expected);
    TestShop shop;
    if (lastState >= 0) {
        // An older row of this workstation and a newer row of another one must not decide.
        Exec(QStringLiteral("insert into JiaoBan(UserID, HostID, State) values(9, 'LocalHost', 1)"));
        Exec(QStringLiteral("insert into JiaoBan(UserID, HostID, State) values(:U, 'LocalHost', :S)"),
             {{QStringLiteral("U"), lastUser}, {QStringLiteral("S"), lastState}});
        Exec(QStringLiteral("insert into JiaoBan(UserID, HostID, State) values(9, 'OtherHost', 0)"));
    }
    QStringList happened;
    TForm_Main::hooks().openShift = [&](QWidget *) {
        happened << QStringLiteral("shift");
        return shiftOpened;
    };
    TForm_Main::hooks().openTill = [&](QWidget *) { happened << QStringLiteral("till"); };
    TForm_Main main;
    main.TillEntryCheck();
    if (shop.messages().contains(QStringLiteral("上一班还未交班，交班后下一班才能进行销售！")))
        happened << QStringLiteral("message");
    QCOMPARE(happened.join(QLatin1Char(',')), expected);
}

void tst_MainWindow::closing_data()
{
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QString>("chosenFile");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("question");
    const QString backupQuestion = QStringLiteral("关闭前是否备份数据？");
    const QString quitQuestion = QStringLiteral("确定要退出系统？");
    QTest::newRow("71, cancel") << "_71_" << QList<int>{2} << "" << false << backupQuestion;
    QTest::newRow("71, no") << "_71_" << QList<int>{7} << "" << true << backupQuestion;
    QTest::newRow("71, yes, dialog cancelled") << "_71_" << QList<int>{6} << "" << false << backupQuestion;
    QTest::newRow("71, yes, backup written") << "_71_" << QList<int>{6} << "b.db" << true << backupQuestion;
    QTest::newRow("no 71, no") << "_1_" << QList<int>{7} << "" << false << quitQuestion;
    QTest::newRow("no 71, yes") << "_1_" << QList<int>{6} << "" << true << quitQuestion;
}

void tst_MainWindow::closing()
{
    QFETCH(QString, permissions);
    QFETCH(QList<int>, answers);
    QFETCH(QString, chosenFile);
    QFETCH(bool, closed);
    QFETCH(QString, question);
    TestShop shop;
    App().CurrentUser.Permissions = permissions;
    for (int answer : answers)
        shop.messages().setNextAnswer(answer);
    const QString target = chosenFile.isEmpty() ? QString() : shop.appDir() + chosenFile;
    TForm_Main::SetBackupFileChooser([&](QWidget *, const QString &) { return target; });
    TForm_Main main;
    main.show();
    QCOMPARE(main.close(), closed);
    QCOMPARE(shop.messages().texts().value(0), question);
    if (!target.isEmpty())
        QVERIFY(QFile::exists(target));
}

void tst_MainWindow::backupProposesNameAndAsksBeforeOverwrite()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2011, 2, 16), QTime(9, 5, 30)));
    QString proposed;
    const QString target = shop.appDir() + QStringLiteral("backup.db");
    TForm_Main::SetBackupFileChooser([&](QWidget *, const QString &name) {
        proposed = name;
        return target;
    });
    TForm_Main main;
    QVERIFY(main.BackupDatabase());
    QCOMPARE(proposed, QStringLiteral("Corvane_V4.9[2011-02-16 09：05：30].db"));
    QCOMPARE(shop.messages().lastText(), QStringLiteral("数据库备份成功！"));
    QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("DBPath"), QString(), 0), target);

    // The same name again: asked first; No keeps the old file.
    shop.messages().clear();
    shop.messages().setNextAnswer(7);
    QVERIFY(!main.BackupDatabase());
    QCOMPARE(shop.messages().texts(), QStringList{QStringLiteral("该文件已经存在是否要覆盖？")});
    shop.messages().setNextAnswer(6);
    QVERIFY(main.BackupDatabase());
}

void tst_MainWindow::backupFromTheMenuRestsTheUpload()
{
    TestShop shop;
    QStringList steps;
    TForm_Main::hooks().suspendUpload = [&] { steps << QStringLiteral("suspend"); };
    TForm_Main::hooks().resumeUpload = [&] { steps << QStringLiteral("resume"); };
    TForm_Main::SetBackupFileChooser([&](QWidget *, const QString &) {
        steps << QStringLiteral("backup");
        return shop.appDir() + QStringLiteral("backup.db");
    });
    TForm_Main main;
    main.action(QStringLiteral("MenuItem_Backup"))->trigger();
    QCOMPARE(steps, (QStringList{QStringLiteral("suspend"), QStringLiteral("backup"), QStringLiteral("resume")}));
    QCOMPARE(shop.messages().lastText(), QStringLiteral("数据库备份成功！"));
}

void tst_MainWindow::wholeDatabaseItems_data()
{
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<bool>("hasClear");
    QTest::addColumn<bool>("restoreVisible");
    QTest::addColumn<bool>("clearVisible");
    QTest::newRow("code 0, not cleared") << "_0_" << false << true << true;
    QTest::newRow("no code 0") << "_71_" << false << false << true;
    QTest::newRow("cleared before") << "_0_71_" << true << true << false;
}

void tst_MainWindow::wholeDatabaseItems()
{
    QFETCH(QString, permissions);
    QFETCH(bool, hasClear);
    QFETCH(bool, restoreVisible);
    QFETCH(bool, clearVisible);
    TestShop shop;
    App().CurrentUser.Permissions = permissions;
    shop.dm().SetConfigBool(QStringLiteral("HasClear"), hasClear, 0);
    TForm_Main main;
    main.show();
    QCOMPARE(main.action(QStringLiteral("MenuItem_Restore"))->isVisible(), restoreVisible);
    QCOMPARE(main.action(QStringLiteral("MenuItem_ClearTestData"))->isVisible(), clearVisible);
    QCOMPARE(!main.findChild<QPushButton *>(QStringLiteral("Nav_清空数据"))->isHidden(), clearVisible);
    QVERIFY(main.action(QStringLiteral("MenuItem_Compact"))->isVisible());
}

void tst_MainWindow::restoreAsksThreeTimesThenRestarts_data()
{
    QTest::addColumn<int>("answered");   // questions answered Yes before a No (3: all)
    QTest::newRow("all three") << 3;
    QTest::newRow("No at the second") << 1;
}

void tst_MainWindow::restoreAsksThreeTimesThenRestarts()
{
    QFETCH(int, answered);
    QTemporaryDir files;
    const QString backup = files.filePath(QStringLiteral("backup.db"));
    TestShop shop;
    shop.dm().WriteLog(QStringLiteral("in the backup"));
    QVERIFY(shop.dm().CopyDatabaseTo(backup).isEmpty());
    shop.dm().SetConfigStr(QStringLiteral("DBPath"), backup, 0);
    shop.dm().WriteLog(QStringLiteral("after the backup"));
    int restarts = 0;
    SetRestartHandler([&] { ++restarts; });
    QString start;
    TForm_Main::SetRestoreFileChooser([&](QWidget *, const QString &from) {
        start = from;
        return backup;
    });
    for (int i = 0; i < answered; ++i)
        shop.messages().setNextAnswer(6);
    shop.messages().setNextAnswer(7);
    TForm_Main main;

    main.RestoreDatabase();

    const QStringList questions{QStringLiteral("确实要恢复数据？"), QStringLiteral("再次确实要恢复数据？"),
                                QStringLiteral("再次再次确实要恢复数据？")};
    QCOMPARE(shop.messages().texts(), questions.mid(0, qMin(answered + 1, 3)));
    QCOMPARE(restarts, answered == 3 ? 1 : 0);
    QCOMPARE(start, answered == 3 ? backup : QString());
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu = 'after the backup'")), answered == 3 ? 0 : 1);
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu = 'in the backup'")), 1);
}

void tst_MainWindow::restoreRefusesABrokenFile()
{
    QTemporaryDir files;
    const QString broken = files.filePath(QStringLiteral("broken.db"));
    {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a database");
    }
    TestShop shop;
    shop.dm().WriteLog(QStringLiteral("kept"));
    int restarts = 0;
    SetRestartHandler([&] { ++restarts; });
    TForm_Main::SetRestoreFileChooser([&](QWidget *, const QString &) { return broken; });
    shop.messages().setNextAnswers({6, 6, 6});
    TForm_Main main;

    main.RestoreDatabase();

    QVERIFY2(shop.messages().lastText().contains(QStringLiteral("不是有效的数据备份")), qPrintable(shop.messages().lastText()));
    QCOMPARE(restarts, 0);
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu = 'kept'")), 1);
}

void tst_MainWindow::clearTestDataKeepsSetupOnly()
{
    TestShop shop;
    const QStringList kept{QStringLiteral("Config"), QStringLiteral("QuanXian"), QStringLiteral("Users"),
                           QStringLiteral("Versions")};
    QStringList tables;
    {
        SqlQuery list;
        list.exec(QStringLiteral("select name from sqlite_master where type = 'table' and name not like 'sqlite%'"));
        while (list.next())
            tables << list.value(0).toString();
    }
    // A row in every table; two category levels.
    for (const QString &table : std::as_const(tables)) {
        if (!kept.contains(table))
            Exec(QStringLiteral("insert into \"%1\" default values").arg(table));
    }
    for (const char *table : {"FenLei", "HuiYuanFenLei"}) {
        Exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
        Exec(QStringLiteral("insert into %1(ID, PID, Name) values(1, 0, '顶层'), (2, 1, '下层')").arg(QLatin1String(table)));
    }
    int restarts = 0;
    SetRestartHandler([&] { ++restarts; });
    shop.messages().setNextAnswer(6);
    TForm_Main main;
    main.show();
    QMap<QString, int> keptRows;
    for (const QString &table : kept)
        keptRows[table] = RowCount(table);
    QVERIFY(!main.findChild<QPushButton *>(QStringLiteral("Nav_清空数据"))->isHidden());

    main.findChild<QPushButton *>(QStringLiteral("Nav_清空数据"))->click();

    QCOMPARE(shop.messages().texts(), (QStringList{QStringLiteral("这将数据库中的所有记录，是否继续？"),
                                                  QStringLiteral("数据已经清空，请重新登陆！")}));
    QCOMPARE(restarts, 1);
    for (const QString &table : std::as_const(tables)) {
        if (kept.contains(table))
            QVERIFY2(RowCount(table) >= keptRows.value(table) && keptRows.value(table) > 0, qPrintable(table));
        else if (table == QLatin1String("FenLei") || table == QLatin1String("HuiYuanFenLei"))
            QCOMPARE(ScalarValue(QStringLiteral("select group_concat(Name) from %1").arg(table)).toString(), QStringLiteral("顶层"));
        else
            QVERIFY2(RowCount(table) == 0, qPrintable(table));
    }
    QVERIFY(shop.dm().GetConfigBool(QStringLiteral("HasClear"), false, 0));
}

void tst_MainWindow::statusBar()
{
    TestShop shop;
    TForm_Main main;
    main.show();
    auto *panel0 = main.findChild<QLabel *>(QStringLiteral("StatusPanel_0"));
    auto *panel1 = main.findChild<QLabel *>(QStringLiteral("StatusPanel_1"));
    QCOMPARE(panel0->text(), App().SystemTitle + QStringLiteral("4.9"));
    QCOMPARE(panel1->text(), QStringLiteral("当前用户：管理员"));
}

void tst_MainWindow::loginWindow()
{
    TestShop shop;
    App().CurrentUser = {};
    AddUser({QStringLiteral("o'brien"), PasswordHash(QStringLiteral("pw")), QStringLiteral("_1_"), 0});
    TForm_Login login;
    login.show();
    auto *name = login.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Name"));
    auto *pwd = login.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Pwd"));

    name->setText(QStringLiteral("nobody' or '1'='1"));
    login.BitBtn_LoginClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("用户名错误！"));
    QVERIFY(name->text().isEmpty());
    QCOMPARE(login.Tag, 0);

    name->setText(QStringLiteral("o'brien"));
    pwd->setText(QStringLiteral("wrong"));
    login.BitBtn_LoginClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("密码错误！"));
    QVERIFY(pwd->text().isEmpty());

    pwd->setText(QStringLiteral("pw"));
    login.BitBtn_LoginClick();
    QCOMPARE(login.Tag, 1);
    QCOMPARE(App().CurrentUser.UserName, QStringLiteral("o'brien"));
    QCOMPARE(App().UserConfigName, QStringLiteral("CONFIG002.ini"));
    QCOMPARE(App().IniFile->value(QStringLiteral("Config/LastUID")).toString(), QStringLiteral("o'brien"));
    // The legacy hash was replaced by a strong one.
    const QString stored = ScalarValue(QStringLiteral("select Pwd from Users where ID = 2")).toString();
    QVERIFY(stored.startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(VerifyUserPassword(stored, QStringLiteral("pw")));
}

void tst_MainWindow::lockYieldsOnlyToThePassword()
{
    TestShop shop;
    bool exitRequested = false;
    SetProgramExitHandler([&] { exitRequested = true; });
    int step = 0;
    std::function<void()> drive = [&] {
        auto *login = qobject_cast<TForm_Login *>(QApplication::activeModalWidget());
        if (!login) {
            QTimer::singleShot(10, this, drive);
            return;
        }
        auto *name = login->findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Name"));
        auto *pwd = login->findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Pwd"));
        QVERIFY(name->isReadOnly());
        if (step == 0) {
            // Wrong password: the lock stays.
            pwd->setText(QStringLiteral("x"));
            login->BitBtn_LoginClick();
            QCOMPARE(shop.messages().lastText(), QStringLiteral("密码错误！"));
            // Closing asks; No keeps the lock.
            shop.messages().setNextAnswer(7);
            login->close();
            QVERIFY(login->isVisible());
            QVERIFY(!exitRequested);
            ++step;
            QTimer::singleShot(0, this, drive);
            return;
        }
        pwd->clear();
        login->BitBtn_LoginClick();   // the built-in account's empty password
    };
    QTimer::singleShot(0, this, drive);
    TForm_Main main;
    main.show();
    LockScreen(&main);
    QCOMPARE(step, 1);
    QVERIFY(!exitRequested);
    QVERIFY(shop.messages().contains(QStringLiteral("是否要退出系统？")));
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_MainWindow::wrongPasswordsSlowTheLoginDown()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 5, 1), QTime(10, 0)));
    TForm_Login login;
    login.show();
    login.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Name"))->setText(QStringLiteral("管理员"));
    auto *pwd = login.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Pwd"));
    auto *button = login.findChild<QPushButton *>(QStringLiteral("BitBtn_Login"));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(button->isEnabled());
        pwd->setText(QStringLiteral("guess"));
        login.BitBtn_LoginClick();
    }
    QCOMPARE(shop.messages().shown().size(), 3);
    QVERIFY(!button->isEnabled());
    // While waiting, even the right password is not taken.
    pwd->clear();
    login.BitBtn_LoginClick();
    QCOMPARE(login.Tag, 0);
    QCOMPARE(shop.messages().shown().size(), 3);
    Clock::advance(2);
    QTRY_VERIFY(button->isEnabled());
    login.BitBtn_LoginClick();
    QCOMPARE(login.Tag, 1);
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
