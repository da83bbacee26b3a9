/*
 * Drives the member list window, the member card dialog, the category dialog and picker, and the
 * main window's member items against a fresh TestShop database, then checks what the grids,
 * footers, tree and message boxes show and which rows reach HuiYuan and HuiYuanFenLei. Each test
 * slot creates its own TestShop, adds data through the builders, opens a window, and acts on it
 * through its slots or key clicks. It then reads the grid back or runs SQL. Hooks a slot installs
 * (top-up, worker progress, head office connection) live outside the windows, so cleanup clears
 * them after every slot. Several checks rely on DataGrid loading only DefaultFirstRows rows at
 * first and fetching the rest on scroll or on demand.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "DataGrid.h"
#include "Database.h"
#include "MemberWindows.h"
#include "MyDataModule.h"
#include "PgServer.h"
#include "ScopedHooks.h"
#include "TestFixture.h"
#include "Unit_FaXinKa.h"
#include "Unit_FenLei.h"
#include "Unit_HuiYuanFenLeiEdit.h"
#include "Unit_HuiYuanInfo.h"
#include "Unit_HuiYuanManager.h"
#include "GridReport.h"
#include "MemberRecords.h"
#include "Unit_Main.h"
#include "WidgetTestSupport.h"
#include "WorkerProgress.h"

#include <QAction>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <atomic>

// The member list window and the main window's member items.
class tst_MemberRecordsWindows : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void rightsShowTheItems_data();
    void rightsShowTheItems();
    void listOpensWithTheNewestAndFilters();
    void memberHistory();
    void longListLoadsAsItScrolls_data();
    void longListLoadsAsItScrolls();
    void exportingAVeryLongListLoadsOffTheWindowThread_data();
    void exportingAVeryLongListLoadsOffTheWindowThread();
    void searchBeforeTheKeywordIndexExists();
    void deleteMemberAndCategory();
    void enterEditsTheCurrentMember();
    void cardDialogRefusesPointsBeyondTheRange();
    void categoryDialog_data();
    void categoryDialog();
    void moveToAnotherCategory();
    void chainEditionIssuesOnTheHeadOffice();
};

namespace {

// Collects the CID of every row the grid has loaded so far, in row order, so a filter result can
// be compared as one list. Rows not yet fetched are not included, because rowCount counts loaded
// rows and not totalRowCount.
QStringList cardsOf(const DataGrid *grid)
{
    QStringList cards;
    for (int row = 0; row < grid->rowCount(); ++row)
        cards << grid->value(row, QStringLiteral("CID")).toString();
    return cards;
}

// Searches all tree levels for the first item whose text starts with name and makes it current.
// Prefix matching lets callers pass "金卡" for an item shown as "金卡(1)" with its member count. A
// missing name fails the test with the name as its message, but QVERIFY2 returns only from this
// helper, so the caller carries on.
void selectNode(QTreeWidget *tree, const QString &name)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(name, Qt::MatchStartsWith | Qt::MatchRecursive);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    tree->setCurrentItem(found.first());
}

} // namespace

// Runs after every test slot and resets the global state the slots set: the main window's provided
// items, the list window's hooks, the head office connection provider and both worker progress
// callbacks.
void tst_MemberRecordsWindows::cleanup()
{
    TForm_Main::ClearProvided();
    TForm_HuiYuanManager::hooks() = {};
    SetHeadOfficeConnectionProvider({});
    workerProgressWatcher() = {};
    workerProgressReporter() = {};
}

void tst_MemberRecordsWindows::rightsShowTheItems_data()
{
    // Each row gives the user's permission string and the names expected to be visible, in the
    // order the test collects them: main window actions first, then the list's toolbar actions.
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<QStringList>("shown");   // items of the main window and the list shown
    QTest::newRow("all") << "_22_25_67_68_72_"
                         << QStringLiteral("MenuItem_FaXinKa MenuItem_HuiYuanManager ToolButton_FaXinKa ToolButton_ChongZhi "
                                    "ToolButton_Edit ToolButton_Delete")
                                .split(QLatin1Char(' '));
    QTest::newRow("list only") << "_72_" << QStringList{QStringLiteral("MenuItem_HuiYuanManager")};
    QTest::newRow("issue and edit") << "_22_67_72_"
                                    << QStringLiteral("MenuItem_FaXinKa MenuItem_HuiYuanManager ToolButton_FaXinKa "
                                               "ToolButton_Edit")
                                           .split(QLatin1Char(' '));
    QTest::newRow("top-up and delete") << "_25_68_" << QStringLiteral("ToolButton_ChongZhi ToolButton_Delete").split(QLatin1Char(' '));
}

void tst_MemberRecordsWindows::rightsShowTheItems()
{
    QFETCH(QString, permissions);
    QFETCH(QStringList, shown);
    TestShop shop;
    App().CurrentUser.Permissions = permissions;
    RegisterMemberWindows();
    // The no-op top-up hook is installed before the list is built; cleanup clears it again.
    TForm_HuiYuanManager::hooks().topUp = [](QWidget *, const QString &) {};
    TForm_Main main;
    main.show();
    TForm_HuiYuanManager list;
    const QStringList items{QStringLiteral("MenuItem_FaXinKa"), QStringLiteral("MenuItem_HuiYuanManager")};
    const QStringList buttons{QStringLiteral("ToolButton_FaXinKa"), QStringLiteral("ToolButton_ChongZhi"),
                              QStringLiteral("ToolButton_Edit"), QStringLiteral("ToolButton_Delete")};
    QStringList visible;
    // Only the main window's two member actions are checked; main.action(item) and findChild below
    // are dereferenced without a null check.
    for (const QString &item : items) {
        if (main.action(item)->isVisible())
            visible << item;
    }
    for (const QString &name : buttons) {
        if (list.findChild<QAction *>(name)->isVisible())
            visible << name;
    }
    // Comparing lists also compares order, so the data rows must list menu items before buttons.
    QCOMPARE(visible, shown);
}

void tst_MemberRecordsWindows::listOpensWithTheNewestAndFilters()
{
    TestShop shop;
    // Category 1 is the parent given to 金卡 and the tree's root "会员分类"; members 1..3 go into 金卡 and
    // all others into category 1.
    const qint64 gold = AddMemberCategory({.Name = QStringLiteral("金卡"), .PID = 1, .ZheKou = 8.5});
    for (int i = 1; i <= 102; ++i)
        AddMember({.CID = QString::number(8000 + i), .Name = i == 5 ? QStringLiteral("王小明") : QStringLiteral("张三"),
                   .PID = i <= 3 ? gold : 1});
    // Only 8101 gets a birthday. Newest first, 8102 is row 0 and 8101 is row 1, where ShengRi
    // shows the month and day as "05-06".
    Exec(QStringLiteral("update HuiYuan set HBirthday = '1990-05-06 00:00:00' where CID = '8101'"));
    TForm_HuiYuanManager list;
    list.resize(1000, 700);
    list.show();
    DataGrid *grid = list.DBGridEh_HuiYuanKa;
    // Although 102 members exist, the list opens with 100 rows and its footer counts those 100.
    QCOMPARE(grid->rowCount(), 100);
    QCOMPARE(grid->value(0, QStringLiteral("CID")).toString(), QStringLiteral("8102"));
    QCOMPARE(grid->value(1, QStringLiteral("ShengRi")).toString(), QStringLiteral("05-06"));
    QCOMPARE(grid->footerText(QStringLiteral("Name")), QStringLiteral("累计：100位"));

    selectNode(list.TreeView_FenLei, QStringLiteral("金卡"));
    // The gold filter keeps members i = 1..3, that is, cards 8001 to 8003.
    QCOMPARE(cardsOf(grid), QStringLiteral("8001 8002 8003").split(QLatin1Char(' ')));
    // All members: the first rows now, the count over all of them.
    selectNode(list.TreeView_FenLei, QStringLiteral("会员分类"));
    QCOMPARE(grid->rowCount(), DataGrid::DefaultFirstRows);
    QCOMPARE(grid->totalRowCount(), 102);
    QCOMPARE(grid->footerText(QStringLiteral("Name")), QStringLiteral("累计：102位"));

    // Only member 5's name contains the keyword.
    list.LabeledEdit_KeyWord->setText(QStringLiteral("小明"));
    QCOMPARE(cardsOf(grid), QStringList{QStringLiteral("8005")});
    // A blank keyword leaves the list as it is.
    list.LabeledEdit_KeyWord->setText(QStringLiteral("   "));
    QCOMPARE(cardsOf(grid), QStringList{QStringLiteral("8005")});
    // "100%" matches no member, which leaves an empty grid for the edit check below.
    list.LabeledEdit_KeyWord->setText(QStringLiteral("100%"));
    QCOMPARE(grid->rowCount(), 0);
    // Nothing to edit.
    shop.messages().clear();
    // The slot is called directly while no row is loaded.
    list.ToolButton_EditClick();
    QCOMPARE(shop.messages().texts(), QStringList{QStringLiteral("没有可供编辑的记录！")});
}

void tst_MemberRecordsWindows::longListLoadsAsItScrolls_data()
{
    // points is the sum of JiFen over the matches. Member i gets JiFen = i, so n matches sum to
    // n(n+1)/2, for example 250·251/2 = 31375 and 240·241/2 = 28920.
    QTest::addColumn<bool>("byKeyword");   // else every member (the root category)
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("points");
    QTest::newRow("every member") << false << 250 << 250 * 251 / 2;
    // The keyword 明 occurs only in the names of members 1..240; members 241..250 are named 张三.
    QTest::newRow("a very common keyword") << true << 240 << 240 * 241 / 2;
}

void tst_MemberRecordsWindows::longListLoadsAsItScrolls()
{
    QFETCH(bool, byKeyword);
    QFETCH(int, total);
    QFETCH(int, points);
    TestShop shop;
    {
        // The 250 inserts run under one guard, which is committed inside the block before the
        // window opens.
        WriteGuard guard;
        for (int i = 1; i <= 250; ++i)
            AddMember({.CID = QString::number(10000 + i),
                       .Name = i <= 240 ? QStringLiteral("明%1").arg(i) : QStringLiteral("张三"), .JiFen = double(i)});
        guard.commit();
    }
    TForm_HuiYuanManager list;
    list.resize(1000, 700);
    list.show();
    DataGrid *grid = list.DBGridEh_HuiYuanKa;
    // Reopens the list either by keyword search or by selecting the root. The root is cleared
    // first so that setCurrentItem sees a change even when it was already current.
    const auto openList = [&] {
        if (byKeyword) {
            list.search(QStringLiteral("明"));
        } else {
            list.TreeView_FenLei->setCurrentItem(nullptr);
            selectNode(list.TreeView_FenLei, QStringLiteral("会员分类"));
        }
    };
    openList();
    QCOMPARE(grid->rowCount(), DataGrid::DefaultFirstRows);
    QVERIFY(grid->hasMoreRows());
    // In this list, row 0 is the first member added, and the last row after scrolling is 10000 +
    // total.
    QCOMPARE(grid->value(0, QStringLiteral("CID")).toString(), QStringLiteral("10001"));
    // The footers count and sum every match, not the rows loaded.
    QTRY_COMPARE(grid->footerText(QStringLiteral("Name")), QStringLiteral("累计：%1位").arg(total));
    QCOMPARE(grid->footerText(QStringLiteral("JiFen")), QStringLiteral("%1分").arg(points));

    // Scrolling down loads the rest in order; the footers stay.
    for (int page = 0; page < 10 && grid->hasMoreRows(); ++page) {
        grid->scrollToBottom();
        QCoreApplication::processEvents();
    }
    QVERIFY(!grid->hasMoreRows());
    QCOMPARE(grid->rowCount(), total);
    QCOMPARE(grid->value(total - 1, QStringLiteral("CID")).toString(), QString::number(10000 + total));
    QCOMPARE(grid->footerText(QStringLiteral("Name")), QStringLiteral("累计：%1位").arg(total));
    QCOMPARE(grid->footerText(QStringLiteral("JiFen")), QStringLiteral("%1分").arg(points));

    // Refreshing returns to a row beyond the first screenful.
    grid->setCurrentRow(150);
    list.ToolButton_RefreshClick();
    QCOMPARE(grid->currentRow(), 150);
    QCOMPARE(grid->currentValue(QStringLiteral("CID")).toString(), QStringLiteral("10151"));

    // Export takes every match.
    openList();
    QCOMPARE(grid->rowCount(), DataGrid::DefaultFirstRows);
    QCOMPARE(ReportDatasetFromGrid(QStringLiteral("list"), grid).rowCount(), total);

    // Sorting reads the first rows again in that order, and scrolling goes on in it.
    openList();
    // With JiFen = i, the highest score in descending order equals total, and the current row goes
    // back to 0.
    grid->sortByField(QStringLiteral("JiFen"), Qt::DescendingOrder);
    QCOMPARE(grid->rowCount(), DataGrid::DefaultFirstRows);
    QCOMPARE(grid->value(0, QStringLiteral("JiFen")).toInt(), total);
    QCOMPARE(grid->currentRow(), 0);
    for (int page = 0; page < 10 && grid->hasMoreRows(); ++page) {
        grid->scrollToBottom();
        QCoreApplication::processEvents();
    }
    QCOMPARE(grid->rowCount(), total);
    // Every row r must hold total − r, which checks that batches fetched after the sort continue
    // in the sorted order.
    for (int row = 0; row < total; ++row)
        QCOMPARE(grid->value(row, QStringLiteral("JiFen")).toInt(), total - row);
    QCOMPARE(grid->footerText(QStringLiteral("JiFen")), QStringLiteral("%1分").arg(points));
}

void tst_MemberRecordsWindows::exportingAVeryLongListLoadsOffTheWindowThread_data()
{
    QTest::addColumn<bool>("cancel");   // "取消" clicked while the rows are loading
    QTest::newRow("loaded") << false;
    QTest::newRow("cancelled") << true;
}

// Sorting a list with many rows not loaded yet reads only its first rows again;
// taking every row (export, print) loads them on a worker behind a progress dialog
// (the window keeps painting), and "取消" leaves the first rows.
void tst_MemberRecordsWindows::exportingAVeryLongListLoadsOffTheWindowThread()
{
    QFETCH(bool, cancel);
    TestShop shop;
    // The member count exceeds DataGrid::LoadAsideRows by 1000, so taking every row goes through
    // the worker.
    const int total = DataGrid::LoadAsideRows + 1000;
    {
        WriteGuard guard;
        for (int i = 1; i <= total; ++i)
            AddMember({.CID = QString::number(100000 + i), .Name = QStringLiteral("会员%1").arg(i), .JiFen = double(i)});
        guard.commit();
    }
    TForm_HuiYuanManager list;
    list.resize(1000, 700);
    list.show();
    DataGrid *grid = list.DBGridEh_HuiYuanKa;
    selectNode(list.TreeView_FenLei, QStringLiteral("会员分类"));
    QCOMPARE(grid->rowCount(), DataGrid::DefaultFirstRows);

    // When cancelling, the worker waits at its second report until "取消" was clicked.
    const Qt::HANDLE gui = QThread::currentThreadId();
    std::atomic<bool> offTheWindowThread{true};
    std::atomic<int> reports{0};
    // The worker calls this on each progress report. When a row cancels, the second report waits
    // for stopRequested in 10 ms steps, at most 6000 steps (60 s), so the dialog has time to see
    // the click.
    workerProgressReporter() = [&](WorkerProgress &progress) {
        offTheWindowThread = offTheWindowThread && QThread::currentThreadId() != gui;
        if (++reports == 2 && cancel) {
            for (int i = 0; i < 6000 && !progress.stopRequested; ++i)
                QThread::msleep(10);
        }
    };
    // The progress dialog's callback clicks the dialog's QPushButton once the second report has
    // happened and the row asks for cancel. Once wasCanceled turns true, it clicks no more.
    workerProgressWatcher() = [&](QProgressDialog *dialog, WorkerProgress &) {
        if (cancel && reports >= 2 && !dialog->wasCanceled())
            dialog->findChild<QPushButton *>()->click();
    };

    // Sorting rereads only the first rows on the window thread, so no worker report has happened
    // yet.
    grid->sortByField(QStringLiteral("JiFen"), Qt::DescendingOrder);
    QCOMPARE(reports.load(), 0);
    QCOMPARE(grid->rowCount(), DataGrid::DefaultFirstRows);
    QVERIFY(grid->hasMoreRows());
    QCOMPARE(grid->value(0, QStringLiteral("JiFen")).toInt(), total);

    // fetchAllRows returns whether every row arrived: true when loading finished, false after
    // "取消".
    QCOMPARE(grid->fetchAllRows(), !cancel);
    QVERIFY(reports >= 2);
    QVERIFY(offTheWindowThread);
    if (cancel) {
        // A cancelled fetch keeps the first rows, already sorted, and still has more to load.
        QCOMPARE(grid->rowCount(), DataGrid::DefaultFirstRows);
        QVERIFY(grid->hasMoreRows());
    } else {
        QCOMPARE(grid->rowCount(), total);
        QCOMPARE(grid->value(total - 1, QStringLiteral("JiFen")).toInt(), 1);
    }
    // In both cases the descending sort on JiFen survives, and no message box was shown.
    QCOMPARE(grid->value(0, QStringLiteral("JiFen")).toInt(), total);
    QCOMPARE(grid->sortField(), QStringLiteral("JiFen"));
    QVERIFY(shop.messages().texts().isEmpty());
}

void tst_MemberRecordsWindows::searchBeforeTheKeywordIndexExists()
{
    TestShop shop;
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("王小明")});
    AddMember({.CID = QStringLiteral("8002"), .Name = QStringLiteral("小红")});
    AddMember({.CID = QStringLiteral("8003"), .Name = QStringLiteral("李小明")});
    // On a fresh shop the keyword index is not ready, so the first search cannot use it.
    QVERIFY(!MemberRecords::keywordIndex().ready(Db::connection()));
    TForm_HuiYuanManager list;
    list.show();
    // The first search answers by scan and starts building the index.
    list.LabeledEdit_KeyWord->setText(QStringLiteral("小明"));
    QCOMPARE(cardsOf(list.DBGridEh_HuiYuanKa), QStringLiteral("8001 8003").split(QLatin1Char(' ')));
    // The progress bar shows while the index builds. QTRY waits for it to hide, after which the
    // index must report ready.
    QVERIFY(!list.ProgressBar_KeyWordIndex->isHidden());
    QTRY_VERIFY(list.ProgressBar_KeyWordIndex->isHidden());
    QVERIFY(MemberRecords::keywordIndex().ready(Db::connection()));
    // 小 occurs in all three names, so all three cards come back once the index answers.
    list.LabeledEdit_KeyWord->setText(QStringLiteral("小"));
    QCOMPARE(cardsOf(list.DBGridEh_HuiYuanKa), QStringLiteral("8001 8002 8003").split(QLatin1Char(' ')));
}

void tst_MemberRecordsWindows::memberHistory()
{
    TestShop shop;
    AddMember({.CID = QStringLiteral("8001")});
    AddMember({.CID = QStringLiteral("8002"), .Name = QStringLiteral("李四")});
    // S1 has two lines and S2 has one. The update below gives every Sell row card 8001, so both
    // sales belong to that member.
    AddTicket({.SellNum = QStringLiteral("S1"), .SellState = 100, .lines = {{}, {}}});
    AddTicket({.SellNum = QStringLiteral("S2"), .SellState = 100, .lines = {{}}});
    Exec(QStringLiteral("update Sell set HuiYuanKaHao = '8001'"));
    // This inserts one exchange record for 8001.
    Exec(QStringLiteral("insert into JiFenDuiHuanRecord(CID, YuanShiJiFen, DuiHuanJiFen, ShengYuJiFen, Flag) "
                        "values('8001', 10, 5, 5, 0)"));
    TForm_HuiYuanManager list;
    list.show();
    DataGrid *members = list.DBGridEh_HuiYuanKa;
    members->setCurrentRow(1);   // 8001 (newest first)
    QCOMPARE(members->currentValue(QStringLiteral("CID")).toString(), QStringLiteral("8001"));
    // Selecting 8001 opens its two sales, the lines of the current sale, and its one exchange
    // record.
    QCOMPARE(list.DBGridEh_Sell->rowCount(), 2);
    QCOMPARE(list.DBGridEh_SellRecord->rowCount(), 2);   // the lines of the first sale
    QCOMPARE(list.DBGridEh_DuiHuanJiLu->rowCount(), 1);
    // Row 1 of the sales is S2, the sale with a single line.
    list.DBGridEh_Sell->setCurrentRow(1);
    QCOMPARE(list.DBGridEh_SellRecord->rowCount(), 1);
    members->setCurrentRow(0);
    // 8002 has neither sales nor exchanges. The sales and exchange grids are empty, and the line
    // grid is closed rather than empty.
    QCOMPARE(list.DBGridEh_Sell->rowCount(), 0);
    QVERIFY(!list.DBGridEh_SellRecord->isOpen());
    QCOMPARE(list.DBGridEh_DuiHuanJiLu->rowCount(), 0);
    // A keyword closes the history.
    members->setCurrentRow(1);
    // The keyword matches only 8002's name while 8001 was current, so the sales grid must be
    // closed or empty.
    list.LabeledEdit_KeyWord->setText(QStringLiteral("李"));
    QVERIFY(!list.DBGridEh_Sell->isOpen() || list.DBGridEh_Sell->rowCount() == 0);
}

void tst_MemberRecordsWindows::deleteMemberAndCategory()
{
    TestShop shop;
    const qint64 gold = AddMemberCategory({.Name = QStringLiteral("金卡"), .PID = 1});
    AddMember({.CID = QStringLiteral("8001"), .PID = gold});
    AddMember({.CID = QStringLiteral("8002"), .Name = QStringLiteral("李四")});
    // 8002 is added twice, so HuiYuan starts with three rows that include a duplicated card
    // number.
    AddMember({.CID = QStringLiteral("8002"), .Name = QStringLiteral("李四")});
    TForm_HuiYuanManager list;
    list.show();
    DataGrid *members = list.DBGridEh_HuiYuanKa;
    members->setCurrentRow(0);
    // With answer 7 to the confirmation, nothing is deleted and three rows remain.
    shop.messages().setNextAnswer(7);
    list.ToolButton_DeleteClick();
    QCOMPARE(RowCount(QStringLiteral("HuiYuan")), 3);
    // With answer 6, the Delete key deletes. Both 8002 rows go, leaving only 8001.
    shop.messages().setNextAnswer(6);
    QTest::keyClick(members, Qt::Key_Delete);
    QCOMPARE(shop.messages().lastText(), QStringLiteral("确定要删除该会员？"));
    QCOMPARE(RowCount(QStringLiteral("HuiYuan")), 1);
    QCOMPARE(cardsOf(members), QStringList{QStringLiteral("8001")});

    // The root cannot go; a category goes with its members.
    selectNode(list.TreeView_FenLei, QStringLiteral("会员分类"));
    // With the root current, the category delete refuses and asks for a category.
    list.MenuItem_DeleteFenLeiClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("请选择要删除的分类！"));
    selectNode(list.TreeView_FenLei, QStringLiteral("金卡"));
    // Answer 6 confirms. 金卡 goes together with its member 8001, leaving only the root row and a
    // childless root in the tree.
    shop.messages().setNextAnswer(6);
    list.MenuItem_DeleteFenLeiClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("这将删除该分类下的所有会员，确实要删除该会员分类？"));
    QCOMPARE(RowCount(QStringLiteral("HuiYuan")), 0);
    QCOMPARE(RowCount(QStringLiteral("HuiYuanFenLei")), 1);
    QCOMPARE(list.TreeView_FenLei->topLevelItemCount(), 1);
    QCOMPARE(list.TreeView_FenLei->topLevelItem(0)->childCount(), 0);
}

void tst_MemberRecordsWindows::enterEditsTheCurrentMember()
{
    TestShop shop;
    AddMember({.CID = QStringLiteral("8001")});
    AddMember({.CID = QStringLiteral("8002"), .Name = QStringLiteral("李四")});
    TForm_HuiYuanManager list;
    list.show();
    DataGrid *members = list.DBGridEh_HuiYuanKa;
    members->setCurrentRow(1);
    bool checked = false;
    // WhenModal runs the lambda once a TForm_FaXinKa is open modally. The lambda checks the dialog
    // was loaded with the current member, renames the member and accepts.
    WhenModal<TForm_FaXinKa>(this, [&checked](TForm_FaXinKa *form) {
        QLineEdit *name = NamedChild<QLineEdit>(form, "LabeledEdit_Name");
        QCOMPARE(NamedChild<QLineEdit>(form, "LabeledEdit_KaHao")->text(), QStringLiteral("8001"));
        QCOMPARE(name->text(), QStringLiteral("张三"));
        name->setText(QStringLiteral("张三丰"));
        checked = true;
        NamedChild<QPushButton>(form, "BitBtn_OK")->click();
    });
    // Return in the member grid opens the edit dialog for the current row, which is 8001 at row 1.
    QTest::keyClick(members, Qt::Key_Return);
    QVERIFY(checked);
    QCOMPARE(shop.messages().lastText(), QStringLiteral("会员信息更新成功！"));
    // Refreshed in place.
    QCOMPARE(members->currentRow(), 1);
    QCOMPARE(members->currentValue(QStringLiteral("Name")).toString(), QStringLiteral("张三丰"));
}

// 21 digits typed as a new card's points: said, focused, nothing written.
void tst_MemberRecordsWindows::cardDialogRefusesPointsBeyondTheRange()
{
    TestShop shop;
    AddMemberCategory({.Name = QStringLiteral("金卡"), .PID = 1});
    TForm_FaXinKa form;
    form.show();
    selectNode(form.TreeView_FenLei, QStringLiteral("金卡"));
    NamedChild<QLineEdit>(&form, "LabeledEdit_KaHao")->setText(QStringLiteral("8101"));
    NamedChild<QLineEdit>(&form, "LabeledEdit_Name")->setText(QStringLiteral("王五"));
    QLineEdit *points = NamedChild<QLineEdit>(&form, "LabeledEdit_JiFen");
    // The box is cleared so the typed digits are its whole text.
    points->clear();
    QTest::keyClicks(points, QStringLiteral("123456789012345678901"));
    NamedChild<QPushButton>(&form, "BitBtn_OK")->click();
    // The range message is the only message. The points box keeps focus with its text selected for
    // retyping, and no member row is written.
    QCOMPARE(shop.messages().texts(), QStringList{QStringLiteral("积分超出允许的范围，请重新输入！")});
    QCOMPARE(form.focusWidget(), points);
    QCOMPARE(points->selectedText(), QStringLiteral("123456789012345678901"));
    QCOMPARE(RowCount(QStringLiteral("HuiYuan")), 0);
}

void tst_MemberRecordsWindows::categoryDialog_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("stored");   // "name=discount" of the category afterwards, empty when none
    // stored "银卡=9.5" means the newest child of the root is named 银卡 with discount 9.5. An empty
    // stored means 金卡=8.5 is still the newest.
    QTest::newRow("new") << false << "银卡" << "9.5" << "" << int(TForm_DialogTemplate::ResultOK) << "银卡=9.5";
    // An empty discount box is saved as 10.
    QTest::newRow("new, discount left empty") << false << "银卡" << "" << "" << int(TForm_DialogTemplate::ResultOK)
                                              << "银卡=10";
    QTest::newRow("edit") << true << "白金卡" << "8" << "" << int(TForm_DialogTemplate::ResultOK) << "白金卡=8";
    // A blank name is refused. A result of 0 means the dialog was not accepted.
    QTest::newRow("no name") << false << " " << "9" << "请输入分类名称！" << 0 << "";
    const QString wrongDiscount = QStringLiteral("享受折扣请输入0到10之间的数字！");
    // Non-numeric, infinite, negative and over-10 discounts all get the same message. For edit
    // rows, 金卡 keeps 8.5.
    QTest::newRow("discount no number: stays open, says why") << true << "白金卡" << "九折" << wrongDiscount << 0
                                                                 << "金卡=8.5";
    QTest::newRow("infinite discount") << true << "白金卡" << "inf" << wrongDiscount << 0 << "金卡=8.5";
    QTest::newRow("negative discount") << false << "银卡" << "-5" << wrongDiscount << 0 << "";
    QTest::newRow("discount of 1000") << false << "银卡" << "1000" << wrongDiscount << 0 << "";
}

void tst_MemberRecordsWindows::categoryDialog()
{
    QFETCH(bool, existing);
    QFETCH(QString, name);
    QFETCH(QString, discount);
    QFETCH(QString, message);
    QFETCH(int, result);
    QFETCH(QString, stored);
    TestShop shop;
    // Every row starts with the root and 金卡 at 8.5, which makes two rows in HuiYuanFenLei.
    const qint64 gold = AddMemberCategory({.Name = QStringLiteral("金卡"), .PID = 1, .ZheKou = 8.5});
    // An ID opens 金卡 for editing. "-1" opens a new category, whose discount box starts at 10.
    TForm_HuiYuanFenLeiEdit form(existing ? QString::number(gold) : QStringLiteral("-1"));
    form.show();
    QCOMPARE(NamedChild<QLineEdit>(&form, "LabeledEdit_ZheKou")->text(),
             existing ? QStringLiteral("8.5") : QStringLiteral("10"));
    NamedChild<QLineEdit>(&form, "LabeledEdit_Name")->setText(name);
    NamedChild<QLineEdit>(&form, "LabeledEdit_ZheKou")->setText(discount);
    NamedChild<QPushButton>(&form, "BitBtn_OK")->click();
    QCOMPARE(shop.messages().texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(form.result(), result);
    QString found;
    // The newest child of the root: the category just added when a new one was accepted, otherwise
    // 金卡.
    SqlQuery query = Exec(QStringLiteral("select Name, ZheKou from HuiYuanFenLei where PID = 1 order by ID desc"));
    if (query.next())
        found = query.value(0).toString() + QLatin1Char('=') + query.value(1).toString();
    QCOMPARE(found, stored.isEmpty() ? QStringLiteral("金卡=8.5") : stored);
    // Only an accepted new category adds a third row.
    QCOMPARE(RowCount(QStringLiteral("HuiYuanFenLei")), (existing || result != TForm_DialogTemplate::ResultOK) ? 2 : 3);
    // On a discount refusal, the discount box is focused with the typed text selected.
    if (message == QStringLiteral("享受折扣请输入0到10之间的数字！")) {
        QCOMPARE(form.focusWidget(), NamedChild<QLineEdit>(&form, "LabeledEdit_ZheKou"));
        QCOMPARE(NamedChild<QLineEdit>(&form, "LabeledEdit_ZheKou")->selectedText(), discount);
    }
}

void tst_MemberRecordsWindows::moveToAnotherCategory()
{
    TestShop shop;
    AddMemberCategory({.Name = QStringLiteral("金卡"), .PID = 1});
    AddMember({.CID = QStringLiteral("8001")});
    TForm_HuiYuanManager list;
    list.show();
    list.DBGridEh_HuiYuanKa->setCurrentRow(0);
    bool checked = false;
    // The picker opens modally from the menu. OK on the root leaves it open; OK on 金卡 then closes
    // it.
    WhenModal<TForm_FenLei>(this, [&checked](TForm_FenLei *picker) {
        // The root is no choice.
        picker->TreeView_FenLei->setCurrentItem(picker->TreeView_FenLei->topLevelItem(0));
        picker->BitBtn_OKClick();
        QVERIFY(picker->isVisible());
        selectNode(picker->TreeView_FenLei, QStringLiteral("金卡"));
        checked = true;
        picker->BitBtn_OKClick();
    });
    list.MenuItem_SelectFenLeiClick();
    QVERIFY(checked);
    // The member now belongs to 金卡, and the list's tree shows 金卡 with a count of one.
    QCOMPARE(ScalarValue(QStringLiteral("select HuiYuanFenLei.Name from HuiYuan join HuiYuanFenLei on "
                                        "HuiYuanFenLei.ID = HuiYuan.PID"))
                 .toString(),
             QStringLiteral("金卡"));
    QCOMPARE(list.TreeView_FenLei->findItems(QStringLiteral("金卡(1)"), Qt::MatchRecursive).size(), 1);
}

void tst_MemberRecordsWindows::chainEditionIssuesOnTheHeadOffice()
{
    TestShop shop;
    // Head office with its functions, reached as store S0001's login.
    const DialectDatabase head(true);
    // A non-empty error fails the test with its text.
    QVERIFY2(head.error.isEmpty(), qPrintable(head.error));
    shop.dm().SetConfigStr(QStringLiteral("ComboBox_Type"), QStringLiteral("连锁版"), 1);
    // head is captured by reference, so it must outlive every use of the provider. cleanup resets
    // the provider afterwards.
    SetHeadOfficeConnectionProvider([&head] { return head.db; });
    const qint64 gold = AddMemberCategory({.Name = QStringLiteral("金卡"), .PID = 1});
    // The category tree is the shop's; the members are written at the head office.
    AddMemberCategory({.Name = QStringLiteral("金卡"), .PID = 1}, head.db);
    TForm_FaXinKa form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    selectNode(form.TreeView_FenLei, QStringLiteral("金卡"));
    NamedChild<QLineEdit>(&form, "LabeledEdit_KaHao")->setText(QStringLiteral("8101"));
    NamedChild<QLineEdit>(&form, "LabeledEdit_Name")->setText(QStringLiteral("王五"));
    // The new card is written at the head office only, and its PID there equals the ID of the
    // shop's 金卡, the node picked in the tree.
    NamedChild<QPushButton>(&form, "BitBtn_OK")->click();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("会员信息添加成功，如果需要可以继续添加"));
    QCOMPARE(RowCount(QStringLiteral("HuiYuan"), QStringLiteral("CID = '8101'"), {}, head.db), 1);
    QCOMPARE(RowCount(QStringLiteral("HuiYuan"), QStringLiteral("CID = '8101'")), 0);
    QCOMPARE(ScalarValue(QStringLiteral("select PID from HuiYuan"), {}, head.db).toLongLong(), gold);

    // The counter finds the card where checkout will read it.
    TForm_HuiYuanInfo lookup;
    // 8101 exists only at the head office, so the name found here comes from there.
    lookup.setCard(QStringLiteral("8101"));
    lookup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lookup));
    QCOMPARE(NamedChild<QLineEdit>(&lookup, "LabeledEdit_Name")->text(), QStringLiteral("王五"));
}

// QTEST_MAIN creates the application object the widgets need and runs every slot, with cleanup
// after each one.
QTEST_MAIN(tst_MemberRecordsWindows)
#include "tst_memberrecordswindows.moc"
