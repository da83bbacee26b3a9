/*
 * Exercises the main window and the windows around it. It covers the list windows in the MDI area,
 * which menu items, tool buttons and navigation buttons the permission codes and handlers allow,
 * till entry, closing with backup, backup, restore and clearing, the status bar, tray, login and
 * lock, export to a workbook, and the program's language. Most tests build a TestShop fixture and
 * replace the window's outside effects (file choosers, restart and exit handlers, hooks, file and
 * URL openers) with lambdas that record what was asked of them. The questions the window asks are
 * answered by values queued on the fixture's messages: the tests' own comments treat 6 as Yes and
 * 7 as No, and a row name treats 2 as cancel. cleanup runs after every test and resets these
 * static handlers, so no lambda that captured a finished test's locals can be called later.
 */
#include "AppEvents.h"
#include "AppGlobals.h"
#include "Builders.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Database.h"
#include "GridReport.h"
#include "MyDataModule.h"
#include "ProgramControl.h"
#include "ProgramHooks.h"
#include "ReportPreview.h"
#include "StartUp.h"
#include "TimeRangeBox.h"
#include "TestFixture.h"
#include "TiShiMessageSink.h"
#include "Unit_Login.h"
#include "Unit_Main.h"
#include "Unit_TiShi.h"
#include "Users.h"
#include "Utils.h"

#include <QDesktopServices>

#include <QAction>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QScopeGuard>
#include <QTableView>
#include <QToolButton>
#include <QClipboard>
#include <QLabel>
#include <QSettings>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBox>
#include <QVBoxLayout>
#include <QXmlStreamReader>

// A widget type with no content, used only as a kind of list window for OpenListWindow.
class ListWindowA : public QWidget
{
    Q_OBJECT
};

// A list window as the subsystems build them: a search box above a grid.
class GoodsListWindow : public QWidget
{
    Q_OBJECT

public:
    // Column indexes follow the setColumns order: BianHao is 0, Name is 1, ChengBenJia is 2 and
    // DanJia is 3. exportData hides index 2 and moves Name to the front. BianHao carries a count
    // footer and DanJia a sum footer.
    GoodsListWindow()
    {
        setObjectName(QStringLiteral("Form_GoodsList"));
        auto *layout = new QVBoxLayout(this);
        search = new QLineEdit(this);
        layout->addWidget(search);
        grid = new DataGrid(QStringLiteral("DBGridEh_ShangPin"), this);
        grid->setColumns({
            DataGridColumn(QStringLiteral("BianHao"), QStringLiteral("编号"))
                .withFooter(DataGridColumn::Footer::Count, QStringLiteral("共0种")),
            DataGridColumn(QStringLiteral("Name"), QStringLiteral("名称")),
            DataGridColumn(QStringLiteral("ChengBenJia"), QStringLiteral("成本价"), 80, DataGridColumn::Format::Money),
            DataGridColumn(QStringLiteral("DanJia"), QStringLiteral("单价"), 80, DataGridColumn::Format::Money)
                .withFooter(DataGridColumn::Footer::Sum),
        });
        layout->addWidget(grid);
    }
    // Public so that tests can give the focus to the search box or the grid, and open the grid on
    // a query.
    QLineEdit *search;
    DataGrid *grid;
};

// Takes the addresses the program asks the desktop to open.
class OpenedUrls : public QObject
{
    Q_OBJECT

public slots:
    // Must be a slot: QDesktopServices::setUrlHandler calls it by the name "open" through the
    // meta-object system.
    void open(const QUrl &url) { urls << url; }

public:
    QList<QUrl> urls;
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
    void trayFollowsTheDisplaySettings_data();
    void trayFollowsTheDisplaySettings();
    void shopTitleIsTheApplicationTitle();
    void uploadStatusFromAnotherThread();
    void statusPanelClickOpensTheSyncHealth();
    void updateClosesWithoutQuestions_data();
    void updateClosesWithoutQuestions();
    void exportData_data();
    void exportData();
    void emptyNavigationGroupHides();
    void navigationBarComesBack();
    void calendarPopUpsSpeakChinese();
    void systemTextsGetALeadSentence_data();
    void systemTextsGetALeadSentence();
    void logFileForSupport();
};

namespace {

// The cells of a workbook's first sheet, row by row, shared strings resolved
// (the file is read by unzip, not by the writer).
QList<QStringList> workbookRows(const QString &file)
{
    // Prints one member of the archive to stdout with "unzip -p". A timeout after 30 s, or a
    // non-zero exit, gives empty bytes, which the readers below parse as no strings or no rows.
    // The unzip program must be on the PATH.
    auto part = [&](const QString &name) {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, name});
        if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
            return QByteArray();
        return unzip.readAllStandardOutput();
    };
    QStringList strings;
    // Shared strings are indexed by their position. Each <si> element's text, including any
    // rich-text runs inside it, is one entry.
    QXmlStreamReader shared(part(QStringLiteral("xl/sharedStrings.xml")));
    while (!shared.atEnd()) {
        if (shared.readNext() == QXmlStreamReader::StartElement && shared.name() == QLatin1String("si"))
            strings << shared.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    QList<QStringList> rows;
    QXmlStreamReader sheet(part(QStringLiteral("xl/worksheets/sheet1.xml")));
    // Holds the t attribute of the latest <c> element, which decides how that cell's <v> is read.
    QString type;
    while (!sheet.atEnd()) {
        sheet.readNext();
        if (!sheet.isStartElement())
            continue;
        // Each <row> starts a new list. A cell with no <v> or <is> adds nothing, so a row's
        // entries close up. For example, the footer row in exportData gives only two entries,
        // because the name cell is left empty.
        if (sheet.name() == QLatin1String("row")) {
            rows.append(QStringList());
        } else if (sheet.name() == QLatin1String("c")) {
            type = sheet.attributes().value(QLatin1String("t")).toString();
        } else if (sheet.name() == QLatin1String("v") && !rows.isEmpty()) {
            const QString value = sheet.readElementText();
            // With t="s" the value is an index into the shared strings, so "0" gives the first
            // string. An index out of range gives an empty string. Any other type keeps the raw
            // text, such as "12.5".
            rows.last() << (type == QLatin1String("s") ? strings.value(value.toInt()) : value);
        } else if (sheet.name() == QLatin1String("is") && !rows.isEmpty()) {
            // Inline strings carry their text inside <is> instead of <v>.
            rows.last() << sheet.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    return rows;
}

} // namespace

// Hooks, provided commands, choosers, openers and the restart and exit handlers are all static.
// Resetting them here keeps one test's lambdas, and the references they captured, from reaching
// the next test.
void tst_MainWindow::cleanup()
{
    TForm_Main::hooks() = {};
    TForm_Main::ClearProvided();
    TForm_Main::SetBackupFileChooser({});
    TForm_Main::SetRestoreFileChooser({});
    SetExportFileChooser({});
    SetExportedFileOpener({});
    SetRestartHandler({});
    SetProgramExitHandler({});
}

void tst_MainWindow::singleInstanceListWindows()
{
    TestShop shop;
    TForm_Main main;
    main.show();
    // A second request for the same window type returns the open window instead of adding a
    // sub-window.
    ListWindowA *first = main.OpenListWindow<ListWindowA>();
    ListWindowA *second = main.OpenListWindow<ListWindowA>();
    QCOMPARE(first, second);
    QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
    QVERIFY(main.mdiArea()->subWindowList().first()->isMaximized());
    // The sub-window may leave the list only once events are processed, so the count is polled.
    first->close();
    QTRY_COMPARE(main.mdiArea()->subWindowList().size(), 0);
    // After the window is closed, the same type can be opened again.
    QVERIFY(main.OpenListWindow<ListWindowA>() != nullptr);
    QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
}

void tst_MainWindow::permissionsHideItems_data()
{
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<bool>("backupVisible");
    QTest::addColumn<bool>("tillVisible");
    // Backup follows code 71. The till button shows with "_69_" but not with "_10_", because codes
    // are matched whole between underscores, not as digits inside another code.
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
    // A do-nothing till hook gives the till action something to run. The test reads only
    // visibility.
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
    // Registered handlers do not override the permission codes: both actions stay hidden.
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
    // The navigation bar and the hot keys need the same codes: "系统设置" is hidden
    // and Alt+F6 does not open the goods list.
    auto *nav = main.findChild<QPushButton *>(QStringLiteral("Nav_系统设置"));
    // Navigation buttons are named "Nav_" followed by their caption.
    QVERIFY(nav && nav->isHidden());
    QVERIFY(main.findChild<QPushButton *>(QStringLiteral("Nav_条码打印"))->isHidden());
    // The window has to be active for the Alt+F6 key to reach its shortcuts.
    QApplication::setActiveWindow(&main);
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(&main, Qt::Key_F6, Qt::AltModifier);
    QCOMPARE(goods, 0);
    QCOMPARE(settings, 0);
    // The refused hot key tells the user so, with the shared no-right text.
    QCOMPARE(shop.messages().lastText(), QString::fromUtf8(NoRightText));
}

void tst_MainWindow::tillEntryCheck_data()
{
    QTest::addColumn<int>("lastState");     // -1: no shift row
    QTest::addColumn<int>("lastUser");
    QTest::addColumn<bool>("shiftOpened");  // what the petty-cash window answers
    QTest::addColumn<QString>("expected");
    // State 0 is an open shift and state 1 one that was handed over. For example, in the last row
    // the latest shift for this workstation is open (state 0) and belongs to user 2. Neither
    // window opens, and only the refusal message appears.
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
        // Placed between the other two rows, so that it is the latest row only for this
        // workstation, not the latest row overall.
        Exec(QStringLiteral("insert into JiaoBan(UserID, HostID, State) values(:U, 'LocalHost', :S)"),
             {{QStringLiteral("U"), lastUser}, {QStringLiteral("S"), lastState}});
        Exec(QStringLiteral("insert into JiaoBan(UserID, HostID, State) values(9, 'OtherHost', 0)"));
    }
    QStringList happened;
    // What the shift hook returns decides whether the till opens afterwards. A cancelled
    // petty-cash window stops at "shift".
    TForm_Main::hooks().openShift = [&](QWidget *) {
        happened << QStringLiteral("shift");
        return shiftOpened;
    };
    TForm_Main::hooks().openTill = [&](QWidget *) { happened << QStringLiteral("till"); };
    TForm_Main main;
    // Called directly, without showing the window, so that only the check and its hooks run.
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
    // With code 71, the close first asks the backup question. Yes opens the chooser, and an empty
    // chosen name keeps the window open. Without 71, only the quit question is asked, and No keeps
    // the window open.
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
    // Answers are used in order, one for each question asked.
    for (int answer : answers)
        shop.messages().setNextAnswer(answer);
    // An empty file name is what a cancelled file dialog gives back.
    const QString target = chosenFile.isEmpty() ? QString() : shop.appDir() + chosenFile;
    TForm_Main::SetBackupFileChooser([&](QWidget *, const QString &) { return target; });
    TForm_Main main;
    main.show();
    // QWidget::close reports whether the window actually closed.
    QCOMPARE(main.close(), closed);
    QCOMPARE(shop.messages().texts().value(0), question);
    if (!target.isEmpty())
        QVERIFY(QFile::exists(target));
}

void tst_MainWindow::backupProposesNameAndAsksBeforeOverwrite()
{
    TestShop shop;
    // The test clock is pinned, so the proposed name built from the current date and time is known
    // exactly.
    Clock::set(QDateTime(QDate(2011, 2, 16), QTime(9, 5, 30)));
    QString proposed;
    const QString target = shop.appDir() + QStringLiteral("backup.db");
    TForm_Main::SetBackupFileChooser([&](QWidget *, const QString &name) {
        proposed = name;
        return target;
    });
    TForm_Main main;
    QVERIFY(main.BackupDatabase());
    // The time part uses full-width colons, not ':'.
    QCOMPARE(proposed, QStringLiteral("Corvane_V4.9[2011-02-16 09：05：30].db"));
    QCOMPARE(shop.messages().lastText(), QStringLiteral("数据库备份成功！"));
    // The chosen path is stored as DBPath. restoreAsksThreeTimesThenRestarts shows that this value
    // is where the restore chooser starts.
    QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("DBPath"), QString(), 0), target);

    // The same name again: asked first; No keeps the old file.
    shop.messages().clear();
    // The same target again: the overwrite question comes first, and No leaves the old file and
    // returns false.
    shop.messages().setNextAnswer(7);
    QVERIFY(!main.BackupDatabase());
    QCOMPARE(shop.messages().texts(), QStringList{QStringLiteral("该文件已经存在是否要覆盖？")});
    // Yes overwrites it and returns true.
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
    // The upload is paused before the file is chosen and written, and resumed only afterwards.
    QCOMPARE(steps, (QStringList{QStringLiteral("suspend"), QStringLiteral("backup"), QStringLiteral("resume")}));
    QCOMPARE(shop.messages().lastText(), QStringLiteral("数据库备份成功！"));
}

void tst_MainWindow::wholeDatabaseItems_data()
{
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<bool>("hasClear");
    QTest::addColumn<bool>("restoreVisible");
    QTest::addColumn<bool>("clearVisible");
    // Restore needs code 0. Clearing does not need it, but it disappears once HasClear is set.
    // Compacting shows in every row.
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
    // Yes answers are queued first, then one No. With 3 Yes answers the No is never used.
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
    // An empty result from CopyDatabaseTo is taken as success. The "in the backup" entry is in the
    // copy, and "after the backup" is only in the live database.
    QVERIFY(shop.dm().CopyDatabaseTo(backup).isEmpty());
    shop.dm().SetConfigStr(QStringLiteral("DBPath"), backup, 0);
    shop.dm().WriteLog(QStringLiteral("after the backup"));
    int restarts = 0;
    // Restart is recorded instead of performed.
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
    // Questions stop at the first No. For example, answered = 1 gives the first two questions, and
    // answered = 3 gives all three.
    QCOMPARE(shop.messages().texts(), questions.mid(0, qMin(answered + 1, 3)));
    QCOMPARE(restarts, answered == 3 ? 1 : 0);
    // The chooser is opened only after all three questions were answered Yes, and it starts at the
    // stored DBPath.
    QCOMPARE(start, answered == 3 ? backup : QString());
    // After the restore, the live database is the copy, so the entry written after the backup is
    // gone.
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
    // All three questions are answered Yes, so that the check on the file itself is reached.
    shop.messages().setNextAnswers({6, 6, 6});
    TForm_Main main;

    main.RestoreDatabase();

    QVERIFY2(shop.messages().lastText().contains(QStringLiteral("不是有效的数据备份")), qPrintable(shop.messages().lastText()));
    QCOMPARE(restarts, 0);
    // A refused file leaves the database as it was, and no restart happens.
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
        // Lists the user tables, leaving out SQLite's own.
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
        // Each category table gets a top-level row (PID 0) and a child of it.
        Exec(QStringLiteral("insert into %1(ID, PID, Name) values(1, 0, '顶层'), (2, 1, '下层')").arg(QLatin1String(table)));
    }
    int restarts = 0;
    SetRestartHandler([&] { ++restarts; });
    shop.messages().setNextAnswer(6);
    TForm_Main main;
    main.show();
    // Counts are taken after the window is shown. The kept tables may gain rows, but must lose
    // none.
    QMap<QString, int> keptRows;
    for (const QString &table : kept)
        keptRows[table] = RowCount(table);
    QVERIFY(!main.findChild<QPushButton *>(QStringLiteral("Nav_清空数据"))->isHidden());

    main.findChild<QPushButton *>(QStringLiteral("Nav_清空数据"))->click();

    // First the confirmation question, then the notice given before the restart.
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
    // The flag is set afterwards, which hides the clearing items (see wholeDatabaseItems).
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
    // The user name contains an apostrophe and the password is stored with the older hash. The row
    // gets ID 2.
    AddUser({QStringLiteral("o'brien"), PasswordHash(QStringLiteral("pw")), QStringLiteral("_1_"), 0});
    TForm_Login login;
    login.show();
    auto *name = login.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Name"));
    auto *pwd = login.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Pwd"));

    // A name shaped like an SQL condition must be taken as plain text and match nobody. The name
    // box is then emptied.
    name->setText(QStringLiteral("nobody' or '1'='1"));
    login.BitBtn_LoginClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("用户名错误！"));
    QVERIFY(name->text().isEmpty());
    QCOMPARE(login.Tag, 0);

    name->setText(QStringLiteral("o'brien"));
    pwd->setText(QStringLiteral("wrong"));
    login.BitBtn_LoginClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("密码错误！"));
    // A wrong password empties only the password box.
    QVERIFY(pwd->text().isEmpty());

    pwd->setText(QStringLiteral("pw"));
    login.BitBtn_LoginClick();
    QCOMPARE(login.Tag, 1);
    QCOMPARE(App().CurrentUser.UserName, QStringLiteral("o'brien"));
    // The per-user settings file is named from the user's ID padded to three digits: ID 2 gives
    // "CONFIG002.ini".
    QCOMPARE(App().UserConfigName, QStringLiteral("CONFIG002.ini"));
    // The last user's name is kept in the ini file.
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
    // LockScreen runs a modal login and does not return until the screen is unlocked. This closure
    // polls every 10 ms until that dialog is active. On its first run it tries a wrong password
    // and a refused close, then schedules itself again. On the second run it unlocks with the
    // built-in account's empty password.
    std::function<void()> drive = [&] {
        auto *login = qobject_cast<TForm_Login *>(QApplication::activeModalWidget());
        if (!login) {
            QTimer::singleShot(10, this, drive);
            return;
        }
        auto *name = login->findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Name"));
        auto *pwd = login->findChild<QLineEdit *>(QStringLiteral("LabeledEdit_Pwd"));
        // Under the lock, the name cannot be changed: only the password is asked for.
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
    // Both stages ran, the quit question was asked, and no modal window is left.
    QCOMPARE(step, 1);
    QVERIFY(!exitRequested);
    QVERIFY(shop.messages().contains(QStringLiteral("是否要退出系统？")));
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_MainWindow::wrongPasswordsSlowTheLoginDown()
{
    TestShop shop;
    // The countdown is measured on the test clock, so it is pinned.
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
    // One message for each of the three wrong passwords, after which the button is disabled.
    QCOMPARE(shop.messages().shown().size(), 3);
    QVERIFY(!button->isEnabled());
    // While waiting, even the right password is not taken.
    pwd->clear();
    // Even a direct call during the wait is refused, and it adds no message.
    login.BitBtn_LoginClick();
    QCOMPARE(login.Tag, 0);
    QCOMPARE(shop.messages().shown().size(), 3);
    // The button comes back through the window's own timing, so it is polled after the test clock
    // is moved on.
    Clock::advance(2);
    QTRY_VERIFY(button->isEnabled());
    login.BitBtn_LoginClick();
    QCOMPARE(login.Tag, 1);
}

void tst_MainWindow::trayFollowsTheDisplaySettings_data()
{
    QTest::addColumn<bool>("chain");
    QTest::addColumn<QString>("hint");
    // Both rows expect the same tooltip. Only visibility follows the chain-shop flag.
    QTest::newRow("chain shop") << true << "沐岚川蛋糕房经营管理系统";
    QTest::newRow("single shop") << false << "沐岚川蛋糕房经营管理系统";
}

void tst_MainWindow::trayFollowsTheDisplaySettings()
{
    QFETCH(bool, chain);
    QFETCH(QString, hint);
    TestShop shop;
    shop.dm().SetConfigBool(QStringLiteral("CheckBox_LianSuo"), chain, 0);
    // Display settings are read into the globals before the window is built, and the window reads
    // them from there.
    shop.dm().LoadDisplaySettings();
    TForm_Main main;
    main.show();
    auto *tray = main.findChild<QSystemTrayIcon *>(QStringLiteral("RzTrayIcon_Main"));
    QVERIFY(tray);
    QCOMPARE(tray->toolTip(), hint);
    QCOMPARE(tray->isVisible(), chain);
    // The program's own mark, not an empty or default icon.
    QVERIFY(!tray->icon().pixmap(32, 32).isNull());
    // The tray, the window and ApplicationIcon show the same image at 32 by 32.
    QCOMPARE(tray->icon().pixmap(32, 32).toImage(), TForm_Main::ApplicationIcon().pixmap(32, 32).toImage());
    QCOMPARE(main.windowIcon().pixmap(32, 32).toImage(), tray->icon().pixmap(32, 32).toImage());

    // Clicking the icon brings a minimised main window back.
    main.showMinimized();
    QVERIFY(main.isMinimized());
    // The activation signal is sent as the tray would send it for a click.
    emit tray->activated(QSystemTrayIcon::Trigger);
    QVERIFY(!main.isMinimized());
}

void tst_MainWindow::shopTitleIsTheApplicationTitle()
{
    TestShop shop;
    const QString title = QStringLiteral("街角甜品屋");
    // The title is stored as a setting and not yet applied.
    shop.dm().SetConfigStr(QStringLiteral("LabeledEdit_Title"), title, 1);
    // Starting from the start-up title shows that ApplyShopTitle is what changes the display name.
    QApplication::setApplicationDisplayName(TForm_Main::StartUpTitle());
    // Read at start-up, before anybody logs in.
    ApplyShopTitle();
    QCOMPARE(QGuiApplication::applicationDisplayName(), title);
    {
        TForm_Login login;
        QCOMPARE(login.findChild<QLabel *>(QStringLiteral("Label1"))->text(), title);
    }
    shop.dm().LoadDisplaySettings();
    TForm_Main main;
    // The title is set before the window is shown and is kept once it is shown.
    QCOMPARE(main.windowTitle(), title);
    main.show();
    QCOMPARE(main.windowTitle(), title);
    QCOMPARE(QGuiApplication::applicationDisplayName(), title);
    QCOMPARE(main.findChild<QSystemTrayIcon *>(QStringLiteral("RzTrayIcon_Main"))->toolTip(), title);
}

void tst_MainWindow::uploadStatusFromAnotherThread()
{
    TestShop shop;
    TForm_Main main;
    main.show();
    auto *panel = main.findChild<QLabel *>(QStringLiteral("StatusPanel_2"));
    QVERIFY(panel->text().isEmpty());
    // The signal is sent from a worker thread. It reaches the label only through the window's
    // thread, so the text is polled after the worker ends.
    QScopedPointer<QThread> worker(QThread::create([] {
        emit AppEvents::instance()->syncStatus(QStringLiteral("正在上传销售记录……"));
    }));
    worker->start();
    QVERIFY(worker->wait(10000));
    // Queued onto the window's thread: shown once the events are delivered.
    QTRY_COMPARE(panel->text(), QStringLiteral("正在上传销售记录……"));
    // The window counts an upload as running from the first status until syncEnded.
    QVERIFY(main.UploadRunning());
    emit AppEvents::instance()->syncEnded();
    QTRY_VERIFY(panel->text().isEmpty());
    QVERIFY(!main.UploadRunning());
}

void tst_MainWindow::statusPanelClickOpensTheSyncHealth()
{
    TestShop shop;
    int opened = 0;
    TForm_Main::Provide(QStringLiteral("Status_SyncHealth"), [&](TForm_Main *) { ++opened; });
    TForm_Main main;
    main.show();
    auto *panel = main.findChild<QLabel *>(QStringLiteral("StatusPanel_2"));
    // A single click acts only after this timer, so the opening is polled.
    auto *pending = main.findChild<QTimer *>(QStringLiteral("Timer_StatusClick"));
    panel->setText(QStringLiteral("上传完成"));

    QTest::mouseClick(panel, Qt::LeftButton);
    QTRY_COMPARE(opened, 1);

    // A double click copies the text and opens nothing.
    QTest::mousePress(panel, Qt::LeftButton);
    QTest::mouseRelease(panel, Qt::LeftButton);
    QTest::mouseDClick(panel, Qt::LeftButton);
    QTest::mouseRelease(panel, Qt::LeftButton);
    QVERIFY(!pending->isActive());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("上传完成"));
    QCOMPARE(opened, 1);
}

void tst_MainWindow::updateClosesWithoutQuestions_data()
{
    QTest::addColumn<QString>("permissions");
    QTest::newRow("with backup code") << "_71_";
    QTest::newRow("without backup code") << "_1_";
}

void tst_MainWindow::updateClosesWithoutQuestions()
{
    QFETCH(QString, permissions);
    TestShop shop;
    App().CurrentUser.Permissions = permissions;
    TForm_Main main;
    main.show();
    // Before the notice the close asks (and the close box answer keeps the window).
    QVERIFY(!main.close());
    QCOMPARE(shop.messages().shown().size(), 1);
    shop.messages().clear();
    // After the update notice the window closes with no question, whatever the backup code.
    emit AppEvents::instance()->updateAboutToReplace();
    QVERIFY(main.close());
    QVERIFY(shop.messages().texts().isEmpty());
}

void tst_MainWindow::exportData_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    // The export works on the list window that has the focus. With no list window, with the focus
    // outside the grid, or with an empty grid, the export stops with a message and writes no file.
    QTest::newRow("no list window") << "none" << "没有可导出数据的列表。";
    QTest::newRow("search box has the focus") << "search" << "请【先点击一下】要导出数据的列表然后再导出。";
    QTest::newRow("empty list") << "empty" << "列表没有数据！";
    QTest::newRow("list clicked") << "goods" << "";   // the workbook opens, no message
}

void tst_MainWindow::exportData()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    TestShop shop;
    // Display formats are set so that the workbook can be seen to keep plain numbers: 12.5, not a
    // money text.
    App().NumberFormat = QStringLiteral("0.##");
    App().MoneyFormat = QStringLiteral("￥0.##");
    AddGoods({.Name = QStringLiteral("珍珠奶茶"), .BianHao = QStringLiteral("0001"), .DanJia = 12.5, .ShuLiang = 5});
    AddGoods({.Name = QStringLiteral("蛋糕"), .BianHao = QStringLiteral("0042"), .DanJia = 30, .ShuLiang = 2});
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("导出数据.xlsx"));
    QString proposed;
    QStringList opened;
    SetExportFileChooser([&](const QString &base, ExportFormat) {
        proposed = base;
        return target;
    });
    SetExportedFileOpener([&](const QString &file) { opened << file; });
    // The navigation button reaches the export through this hook. The hook passes the base name
    // that the chooser receives.
    TForm_Main::hooks().exportGrid = [](QWidget *owner, DataGrid *grid) {
        ExportGridToExcel(owner, grid, QStringLiteral("导出数据"));
    };
    TForm_Main main;
    main.show();
    // Focus is followed only in an active window.
    QApplication::setActiveWindow(&main);
    QVERIFY(QTest::qWaitForWindowActive(&main));
    if (situation != QLatin1String("none")) {
        auto *list = main.OpenListWindow<GoodsListWindow>();
        // "where 0" gives the columns but no rows.
        list->grid->open(situation == QLatin1String("empty") ? QStringLiteral("select * from ShangPin where 0")
                                                             : QStringLiteral("select * from ShangPin order by BianHao"));
        list->grid->setColumnVisible(2, false);   // cost hidden
        list->grid->setVisualOrder({QStringLiteral("Name")});
        if (situation == QLatin1String("search"))
            list->search->setFocus();
        else
            list->grid->setFocus();
    }
    auto *nav = main.findChild<QPushButton *>(QStringLiteral("Nav_导出数据"));
    QVERIFY(nav && !nav->isHidden());

    nav->click();

    QCOMPARE(shop.messages().texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (situation != QLatin1String("goods")) {
        QVERIFY(!QFile::exists(target));
        return;
    }
    QCOMPARE(proposed, QStringLiteral("导出数据"));
    QCOMPARE(opened, QStringList{target});
    // Visible columns in their shown order, the rows, the footer.
    const QList<QStringList> rows = workbookRows(target);
    // A header row, two goods rows and a footer row.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0), (QStringList{QStringLiteral("名称"), QStringLiteral("编号"), QStringLiteral("单价")}));
    QCOMPARE(rows.at(1), (QStringList{QStringLiteral("珍珠奶茶"), QStringLiteral("0001"), QStringLiteral("12.5")}));
    QCOMPARE(rows.at(2), (QStringList{QStringLiteral("蛋糕"), QStringLiteral("0042"), QStringLiteral("30")}));
    // The footer's count and sum stay numbers (the name column has no footer).
    QCOMPARE(rows.at(3), (QStringList{QStringLiteral("2"), QStringLiteral("42.5")}));
}

void tst_MainWindow::emptyNavigationGroupHides()
{
    TestShop shop;
    // No messages window is installed and the test data were cleared before:
    // "常用工具" has nothing to offer.
    shop.dm().SetConfigBool(QStringLiteral("HasClear"), true, 0);
    TForm_Main main;
    main.show();
    // Navigation groups are pages of a QToolBox. A group with no visible button is removed, and it
    // comes back at its old position.
    auto *bar = main.findChild<QToolBox *>(QStringLiteral("RzGroupBar_Left"));
    auto titles = [bar] {
        QStringList all;
        for (int i = 0; i < bar->count(); ++i)
            all << bar->itemText(i);
        return all;
    };
    QCOMPARE(titles(), (QStringList{QStringLiteral("常用业务"), QStringLiteral("辅助工具")}));
    // An item that appears brings its group back, in its place.
    main.findChild<QPushButton *>(QStringLiteral("Nav_清空数据"))->show();
    // The groups are rebuilt after the button's visibility changes, not at once, so the titles are
    // polled.
    QTRY_COMPARE(titles(), (QStringList{QStringLiteral("常用业务"), QStringLiteral("常用工具"), QStringLiteral("辅助工具")}));
    main.findChild<QPushButton *>(QStringLiteral("Nav_清空数据"))->hide();
    QTRY_COMPARE(titles(), (QStringList{QStringLiteral("常用业务"), QStringLiteral("辅助工具")}));
}

void tst_MainWindow::navigationBarComesBack()
{
    TestShop shop;
    TForm_Main main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QAction *toggle = main.action(QStringLiteral("ToolButton_Show"));
    // The items of the group shown, for example "配置列表" and "导出数据".
    QWidget *settings = main.findChild<QToolBox *>(QStringLiteral("RzGroupBar_Left"))->currentWidget();
    QVERIFY(toggle->isChecked());
    QVERIFY(settings->isVisible());
    // Two rounds show that the bar can be hidden and brought back more than once.
    for (int round = 0; round < 2; ++round) {
        toggle->trigger();
        QVERIFY(!toggle->isChecked());
        QTRY_VERIFY(!settings->isVisible());
        toggle->trigger();
        QVERIFY(toggle->isChecked());
        QTRY_VERIFY(settings->isVisible());
    }
    // The tool bars offer no menu of their own that could hide them beyond reach.
    QVERIFY(main.createPopupMenu() == nullptr);
}

void tst_MainWindow::calendarPopUpsSpeakChinese()
{
    // A till started by a service: the system speaks no Chinese (LANG=C.UTF-8).
    QLocale::setDefault(QLocale::c());
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
    InstallProgramLanguage();

    TimeRangeBox box(QStringLiteral("时间"), QDateTime(QDate(2026, 12, 7), QTime(8, 5)),
                     QDateTime(QDate(2026, 12, 31), QTime(23, 59)));
    box.DateTimePicker_Start->setFocus();
    QCalendarWidget *calendar = box.DateTimePicker_Start->calendarWidget();
    QVERIFY(calendar);
    auto *month = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    QVERIFY(month);
    QCOMPARE(month->text(), QStringLiteral("十二月"));
    auto *days = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(days);
    QStringList names;
    // Row 0 of the calendar's day table is its header of weekday names.
    for (int column = 0; column < days->model()->columnCount(); ++column)
        names << days->model()->index(0, column).data().toString();
    QVERIFY2(names.contains(QStringLiteral("周一")), qPrintable(names.join(QLatin1Char(' '))));
    // The program's own fixed formats stay as they were.
    QCOMPARE(box.DateTimePicker_Start->text(), QStringLiteral("2026-12-07 08:05"));
    // The number format still uses '.' and no grouping under the program's language.
    QCOMPARE(FormatNumber(1234.5, QStringLiteral("0.##")), QStringLiteral("1234.5"));
}

void tst_MainWindow::systemTextsGetALeadSentence_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Text from the driver gets a leading sentence. The program's own texts, including one that
    // names a program, are shown unchanged.
    QTest::newRow("driver text") << "database is locked Unable to fetch row" << "系统错误：database is locked Unable to fetch row";
    QTest::newRow("program text") << "数据库备份成功！" << "数据库备份成功！";
    QTest::newRow("program text naming a file") << "无法启动程序：gedit" << "无法启动程序：gedit";
}

// The prompt dialog itself is the one place where texts reach the screen.
void tst_MainWindow::systemTextsGetALeadSentence()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // A real prompt sink, so that the dialog is really built.
    TiShiMessageSink sink;
    SetMessageSink(&sink);
    QString seen;
    // Runs once the dialog's modal loop is going. It reads the shown text and closes the dialog.
    // If no dialog is active, seen stays empty and the comparison fails.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<TForm_TiShi *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = dialog->findChild<QLabel *>(QStringLiteral("Label_Info"))->text();
        dialog->close();
    });
    ShowMsgIcon(text, 2);
    // The sink is removed again, so later tests do not show real dialogs.
    SetMessageSink(nullptr);
    QCOMPARE(seen, shown);
}


// Support finds the log: "查看日志文件" opens its folder for any logged-in user, and
// the about window names the file.
void tst_MainWindow::logFileForSupport()
{
    TestShop shop;
    // A permission string holding no codes: the log item needs none.
    App().CurrentUser.Permissions = QStringLiteral("_");
    OpenedUrls opened;
    // File URLs go to OpenedUrls instead of the desktop, and the guard removes the handler at the
    // end.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    TForm_Main main;
    main.show();
    QAction *item = main.action(QStringLiteral("MenuItem_LogFile"));
    QVERIFY(item);
    QVERIFY(item->isVisible());
    QCOMPARE(item->text(), QStringLiteral("查看日志文件"));
    item->trigger();
    // The folder holding the log is opened, not the log file itself, and no message is shown.
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(shop.appDir() + QStringLiteral("log"))});
    QVERIFY(shop.messages().texts().isEmpty());

    TForm_About about(&main);
    auto *label = about.findChild<QLabel *>(QStringLiteral("Label_LogFile"));
    QVERIFY(label);
    // The about window names the log file inside that folder.
    QCOMPARE(label->text(), QStringLiteral("日志文件：") + shop.appDir() + QStringLiteral("log/corvane.log"));
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
