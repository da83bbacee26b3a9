/*
 * Tests monthly-account settlement: settling a GuaZhang record marks it settled, writes one income
 * row to ZhangWu and one RiZhi log line, refuses a second settlement, and leaves the record
 * unsettled when the income insert fails. Other cases cover deleting, the keyword search SQL, the
 * list window's filters, footer and delete confirmations, HTML export, a whole on-account sale
 * from counter to cash book, and menu items gated by permission codes. Each test builds a fresh
 * TestShop with the clock fixed at Now, and addOnAccount writes records straight into the table so
 * every case starts from known rows.
 */
#include "AccountBook.h"
#include "AppGlobals.h"
#include "Builders.h"
#include "Checkout.h"
#include "Clock.h"
#include "CounterTicket.h"
#include "DataGrid.h"
#include "Database.h"
#include "MonthlySettlement.h"
#include "Report.h"
#include "ReportPreview.h"
#include "TestFixture.h"
#include "BackOfficeWindows.h"
#include "Unit_Main.h"
#include "Unit_RiZhi.h"
#include "Unit_YueJie.h"
#include "Unit_ZhangWuManager.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Shared fixed time; the expected log and export texts below show it without leading zeros in
// month and day.
const QDateTime Now(QDate(2026, 3, 18), QTime(15, 30, 5));

// Inserts one on-account record and returns its id; a nonzero stateId stores it as settled, zero
// as unsettled.
qint64 addOnAccount(const QString &card, const QString &name, double jinE, const QString &sellNum,
                    const QDateTime &createDt, int stateId = 0)
{
    // Creator id 1 and the creator name '收银员' are the same for every record, which the cashier
    // keyword search relies on.
    return Db::InsertReturningId(
        Db::connection(),
        QStringLiteral("insert into GuaZhang(HuiYuanKaHao, HuiYuanName, JinE, CreateDt, CreateUID, CreateUName, "
                       "SellNum, State, StateID, Flag) values(:Card, :Name, :JinE, :CreateDt, 1, '收银员', :SellNum, "
                       ":State, :StateID, 0)"),
        {{QStringLiteral("Card"), card},
         {QStringLiteral("Name"), name},
         {QStringLiteral("JinE"), jinE},
         {QStringLiteral("CreateDt"), Db::dateTimeText(createDt)},
         {QStringLiteral("SellNum"), sellNum},
         {QStringLiteral("State"), stateId ? MonthlySettlement::Settled : MonthlySettlement::Unsettled},
         {QStringLiteral("StateID"), stateId}});
}

// Reads the SellNum column of every grid row in display order, so list order is part of each
// comparison.
QStringList sellNums(const DataGrid *grid)
{
    QStringList found;
    for (int row = 0; row < grid->rowCount(); ++row)
        found << grid->value(row, QStringLiteral("SellNum")).toString();
    return found;
}

void trigger(QWidget *form, const char *name)
{
    // A missing action fails the test, and QVERIFY2 returns from this helper without triggering.
    auto *action = form->findChild<QAction *>(QLatin1String(name));
    QVERIFY2(action, name);
    action->trigger();
}

} // namespace

class tst_YueJie : public QObject
{
    Q_OBJECT

private slots:
    void settleBooksOneIncomeInOneWrite();
    void settlingTwiceIsImpossible_data();
    void settlingTwiceIsImpossible();
    void failedIncomeLeavesRecordUnsettled();
    void deleteKeepsIncomeAndLogs();
    void keywordSearch_data();
    void keywordSearch();
    void windowListsAndFilters();
    void exportFileNameAndContents();
    void onAccountSaleSettledToCashBook();
    void menuItemsFollowPermissions_data();
    void menuItemsFollowPermissions();
};

// Settling writes state, settler, settle time and one income row in one call that returns an empty
// message on success.
void tst_YueJie::settleBooksOneIncomeInOneWrite()
{
    TestShop shop;
    Clock::set(Now);
    // Record made three days before Now; the amount has three decimals to test rounding in the
    // income row.
    const qint64 id = addOnAccount(QStringLiteral("8001"), QStringLiteral("张三"), 35.456, QStringLiteral("S1"),
                                   Now.addDays(-3));
    QCOMPARE(MonthlySettlement::Settle(id), QString());
    const QVariantMap row = FirstRow(QStringLiteral("select * from GuaZhang"));
    QCOMPARE(row.value(QStringLiteral("State")).toString(), MonthlySettlement::Settled);
    QCOMPARE(row.value(QStringLiteral("StateID")).toInt(), 1);
    QCOMPARE(row.value(QStringLiteral("JieSuanDt")).toString(), Db::dateTimeText(Now));
    QCOMPARE(row.value(QStringLiteral("JieSuanUName")).toString(), App().CurrentUser.UserName);
    QCOMPARE(row.value(QStringLiteral("JieSuanUID")).toString(), App().CurrentUser.UserID);
    QCOMPARE(row.value(QStringLiteral("Flag")).toInt(), 0);   // never changed here
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 1);
    const QVariantMap entry = FirstRow(QStringLiteral("select * from ZhangWu"));
    QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("月结结算"));
    QCOMPARE(entry.value(QStringLiteral("LeiBie")).toString(), AccountBook::Income);
    // 35.456 is booked rounded to two decimals as 35.46.
    QCOMPARE(entry.value(QStringLiteral("JinE")).toDouble(), 35.46);
    QCOMPARE(entry.value(QStringLiteral("BeiZhu")).toString(), QStringLiteral("销售编号：S1"));
    // The latest log line names the operator, card, member, sale number and the settle time.
    QCOMPARE(FirstRow(QStringLiteral("select MiaoShu from RiZhi order by ID desc")).value(QStringLiteral("MiaoShu")),
             QVariant(QStringLiteral("月结结算，操作人：") + App().CurrentUser.UserName
                      + QStringLiteral(" 会员卡：8001 会员名：张三 销售编号：S1 操作时间：2026-3-18 15:30:05")));
}

void tst_YueJie::settlingTwiceIsImpossible_data()
{
    // false settles once through Settle first; true inserts the record as already settled, as
    // another workstation would leave it.
    QTest::addColumn<bool>("settledBefore");   // by this window or by another workstation
    QTest::newRow("settled here before") << false;
    QTest::newRow("stored as settled") << true;
}

void tst_YueJie::settlingTwiceIsImpossible()
{
    QFETCH(bool, settledBefore);
    TestShop shop;
    Clock::set(Now);
    const qint64 id = addOnAccount(QStringLiteral("8001"), QStringLiteral("张三"), 20, QStringLiteral("S1"), Now,
                                   settledBefore ? 1 : 0);
    if (!settledBefore)
        QCOMPARE(MonthlySettlement::Settle(id), QString());
    // Counts taken after the first settlement, so the refused second call must add no income row
    // and no log line.
    const int entries = RowCount(QStringLiteral("ZhangWu"));
    const int logs = RowCount(QStringLiteral("RiZhi"));
    QCOMPARE(MonthlySettlement::Settle(id), QStringLiteral("已经结算过的不能重复结算！"));
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), entries);
    QCOMPARE(RowCount(QStringLiteral("RiZhi")), logs);
}

void tst_YueJie::failedIncomeLeavesRecordUnsettled()
{
    TestShop shop;
    Clock::set(Now);
    const qint64 id = addOnAccount(QStringLiteral("8001"), QStringLiteral("张三"), 20, QStringLiteral("S1"), Now);
    // The trigger makes every insert into ZhangWu fail, so the income step of the settlement
    // cannot succeed.
    Exec(QStringLiteral("create trigger no_income before insert on ZhangWu begin select raise(abort, 'full'); end"));
    // A non-empty return is the error text; the record must stay at StateID 0 and no settle log
    // may be written.
    QVERIFY(!MonthlySettlement::Settle(id).isEmpty());
    QCOMPARE(RowCount(QStringLiteral("GuaZhang"), QStringLiteral("StateID = 0")), 1);
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu like '月结结算%'")), 0);
}

void tst_YueJie::deleteKeepsIncomeAndLogs()
{
    TestShop shop;
    Clock::set(Now);
    const qint64 id = addOnAccount(QStringLiteral("8001"), QStringLiteral("张三"), 20, QStringLiteral("S1"), Now);
    QCOMPARE(MonthlySettlement::Settle(id), QString());
    // Deleting a settled record removes it but keeps its income row, writes no DeleteRecord row
    // and logs the deletion.
    QCOMPARE(MonthlySettlement::Delete(id), QString());
    QCOMPARE(RowCount(QStringLiteral("GuaZhang")), 0);
    QCOMPARE(RowCount(QStringLiteral("ZhangWu"), QStringLiteral("Name = '月结结算'")), 1);
    QCOMPARE(RowCount(QStringLiteral("DeleteRecord")), 0);
    QCOMPARE(FirstRow(QStringLiteral("select MiaoShu from RiZhi order by ID desc")).value(QStringLiteral("MiaoShu")),
             QVariant(QStringLiteral("删除月结记录，操作人：") + App().CurrentUser.UserName
                      + QStringLiteral(" 会员卡：8001 会员名：张三 销售编号：S1 操作时间：2026-3-18 15:30:05")));
}

void tst_YueJie::keywordSearch_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("found");
    // Each row gives a keyword and the comma-joined sale numbers expected in result order; "-"
    // means no statement should be built.
    QTest::newRow("member name") << QStringLiteral("李") << QStringLiteral("S2");
    QTest::newRow("card") << QStringLiteral("8001") << QStringLiteral("S1");
    QTest::newRow("ticket") << QStringLiteral("S2") << QStringLiteral("S2");
    // Both records carry the cashier name 收银员, and S2 comes before S1 in the result.
    QTest::newRow("cashier") << QStringLiteral("收银") << QStringLiteral("S2,S1");
    // A percent sign must match itself, not act as a wildcard, so neither record is found and the
    // joined result is empty.
    QTest::newRow("percent is literal") << QStringLiteral("%") << QString();
    // A keyword of only spaces yields an empty statement instead of a query.
    QTest::newRow("blank: no query") << QStringLiteral("  ") << QStringLiteral("-");
}

void tst_YueJie::keywordSearch()
{
    QFETCH(QString, keyword);
    QFETCH(QString, found);
    TestShop shop;
    Clock::set(Now);
    addOnAccount(QStringLiteral("8001"), QStringLiteral("张三"), 20, QStringLiteral("S1"), Now);
    addOnAccount(QStringLiteral("8002"), QStringLiteral("李四"), 30, QStringLiteral("S2"), Now);
    // Only the SQL text and its parameters are built here; the test runs them itself.
    const SqlStatement statement = MonthlySettlement::ListByKeyword(keyword);
    if (found == QStringLiteral("-")) {
        QVERIFY(statement.sql.isEmpty());
        return;
    }
    SqlQuery query = Exec(statement.sql, statement.params);
    QStringList nums;
    while (query.next())
        nums << query.value(QStringLiteral("SellNum")).toString();
    QCOMPARE(nums.join(QLatin1Char(',')), found);
}

void tst_YueJie::windowListsAndFilters()
{
    TestShop shop;
    Clock::set(Now);
    // S1 is unsettled and an hour old, S2 settled and half an hour old, S3 unsettled and forty
    // days old.
    addOnAccount(QStringLiteral("8001"), QStringLiteral("张三"), 20, QStringLiteral("S1"), Now.addSecs(-3600));
    addOnAccount(QStringLiteral("8002"), QStringLiteral("李四"), 30, QStringLiteral("S2"), Now.addSecs(-1800), 1);
    addOnAccount(QStringLiteral("8003"), QStringLiteral("王五"), 5.5, QStringLiteral("S3"), Now.addDays(-40));
    TForm_YueJie form;
    DataGrid *grid = form.grid();
    // Opening: only the unsettled records.
    QCOMPARE(sellNums(grid), QStringList({QStringLiteral("S1"), QStringLiteral("S3")}));
    // Checked only when the money format starts with ￥: unsettled 20 + 5.5 = 25.5.
    QCOMPARE(grid->footerText(QStringLiteral("JinE")), App().MoneyFormat.startsWith(QChar(0xFFE5))
                                                           ? QStringLiteral("￥25.5")
                                                           : grid->footerText(QStringLiteral("JinE")));
    // A date query (today) lists settled records too.
    form.BitBtn_QueryClick();
    QCOMPARE(sellNums(grid), QStringList({QStringLiteral("S2"), QStringLiteral("S1")}));
    // The state filter acts on the listed rows; the footer follows it.
    form.SetStateFilter(1);
    QCOMPARE(sellNums(grid), QStringList{QStringLiteral("S2")});
    QVERIFY(grid->footerText(QStringLiteral("JinE")).contains(QStringLiteral("30")));
    // Settling a settled row is refused before asking.
    grid->setCurrentRow(0);
    // The current row is the settled S2, so the refusal message is shown before any confirmation
    // is asked.
    form.ToolButton_SettleClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("已经结算过的不能重复结算！"));
    // "No" to the second question deletes nothing.
    shop.messages().setNextAnswers({6, 7});
    form.ToolButton_DeleteClick();
    QCOMPARE(RowCount(QStringLiteral("GuaZhang")), 3);
    shop.messages().setNextAnswers({6, 6});
    form.ToolButton_DeleteClick();
    QCOMPARE(RowCount(QStringLiteral("GuaZhang")), 2);
}

void tst_YueJie::exportFileNameAndContents()
{
    TestShop shop;
    Clock::set(Now);
    // The export needs the report template in the shop's report folder.
    QDir().mkpath(ReportFolder());
    QVERIFY(QFile::copy(QStringLiteral(SHIPPED_TEMPLATES "/YueJie.html"), ReportFolder() + QStringLiteral("YueJie.html")));
    // Exported files are not opened after saving.
    SetExportedFileOpener([](const QString &) {});
    addOnAccount(QStringLiteral("8001"), QStringLiteral("张三"), 20, QStringLiteral("S1"), Now);
    QTemporaryDir out;
    QString proposed;
    // The chooser records the suggested base name and sends the file to a temporary path instead
    // of asking.
    SetExportFileChooser([&](const QString &base, ExportFormat) {
        proposed = base;
        return out.filePath(QStringLiteral("yuejie.htm"));
    });
    TForm_YueJie form;
    form.ToolButton_ExportHtmlClick();
    // Clears the chooser so it does not reach later tests.
    SetExportFileChooser({});
    // The proposed name puts the time between 【】 with full-width colons, while the HTML text below
    // uses ordinary colons.
    QCOMPARE(proposed, QStringLiteral("【2026-3-18 15：30：05】月结报表"));
    QFile file(out.filePath(QStringLiteral("yuejie.htm")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QVERIFY(html.contains(QStringLiteral("月结报表")));
    QVERIFY(html.contains(QStringLiteral("导出时间：2026-3-18 15:30:05  操作人：") + App().CurrentUser.UserName));
    QVERIFY(html.contains(QStringLiteral("张三")));
    QCOMPARE(shop.messages().lastText(), QStringLiteral("导出完成！"));
}

void tst_YueJie::onAccountSaleSettledToCashBook()
{
    TestShop shop;
    Clock::set(Now);
    // Goods A at 12.5, so two of them make 25.
    AddGoods({.BianHao = QStringLiteral("A"), .DanJia = 12.5, .ShuLiang = 10});
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("张三")});
    // The counter: a basket of two, sold on monthly account to the member.
    CounterTicket ticket;
    // Both scans must be accepted, giving one ticket with 25 in it.
    QVERIFY(ticket.AddGoods(*FindGoodsByCode(QStringLiteral("A"))).added);
    QVERIFY(ticket.AddGoods(*FindGoodsByCode(QStringLiteral("A"))).added);
    // Puts the member card on the open sale so the payment values can load the member.
    Exec(QStringLiteral("update Sell set HuiYuanKaHao = '8001'"));
    PaymentValues values;
    values.SellNum = ticket.CurrentSellNum;
    values.ZongJinE = ticket.BasketTotal.text();
    // Loads the ticket's member into values before the payment fields are copied from the total.
    LoadTicketMember(values);
    values.ShiShouJinE = values.ZongJinE;
    values.CashDue = values.ZongJinE;
    values.KeHuFuKuan = values.ZongJinE;
    // Paying by monthly account is what creates the GuaZhang record settled below.
    values.ZhiFuShouDuan = QStringLiteral("月结");
    QCOMPARE(CheckConfirmation(values).message, QString());
    QVERIFY(CommitSale(values));

    // One hour later, so settling happens after the sale was made.
    Clock::advance(3600);
    TForm_YueJie settle;
    QCOMPARE(sellNums(settle.grid()), QStringList{ticket.CurrentSellNum});
    settle.grid()->setCurrentRow(0);
    // 6 answers the settlement question so it goes ahead; that question must be the last message
    // shown.
    shop.messages().setNextAnswer(6);
    trigger(&settle, "ToolButton_JieSuan");
    QCOMPARE(shop.messages().texts().constLast(), QStringLiteral("确定要进行结算?"));
    // The list of unsettled records no longer shows it.
    QCOMPARE(settle.grid()->rowCount(), 0);
    QCOMPARE(RowCount(QStringLiteral("GuaZhang"), QStringLiteral("StateID = 1")), 1);

    TForm_ZhangWuManager book;
    const DataGrid *grid = book.grid();
    // Takes the last matching row, since the book can hold other entries such as the sale's own
    // income.
    int found = -1;
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->value(row, QStringLiteral("Name")).toString() == QStringLiteral("月结结算"))
            found = row;
    QVERIFY(found >= 0);
    QCOMPARE(grid->value(found, QStringLiteral("ShiJiJinE")).toDouble(), 25.0);
    QCOMPARE(grid->value(found, QStringLiteral("BeiZhu")).toString(), QStringLiteral("销售编号：") + ticket.CurrentSellNum);
    QVariantMap pattern;
    pattern.insert(QStringLiteral("Text"), QString(QStringLiteral("月结结算，%会员卡：8001 会员名：张三 销售编号：")
                                                       + ticket.CurrentSellNum + QStringLiteral("%")));
    // The log line is matched with a like pattern because the operator and time lie between the
    // fixed parts.
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu like :Text"), pattern), 1);
}

void tst_YueJie::menuItemsFollowPermissions_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("code");
    // An empty window marks a dialog, for which no list window is checked.
    QTest::addColumn<QString>("window");   // list window it opens, empty for a modal dialog
    QTest::newRow("帐务管理") << QStringLiteral("MenuItem_ZhangWuManager") << 27 << QStringLiteral("Form_ZhangWuManager");
    QTest::newRow("月结统计") << QStringLiteral("MenuItem_YueJie") << 44 << QStringLiteral("Form_YueJie");
    QTest::newRow("操作日志查询") << QStringLiteral("MenuItem_RiZhi") << 28 << QStringLiteral("Form_RiZhi");
    QTest::newRow("员工管理") << QStringLiteral("MenuItem_YuanGongManager") << 4 << QString();
    QTest::newRow("系统配置") << QStringLiteral("MenuItem_Config") << 2 << QString();
}

void tst_YueJie::menuItemsFollowPermissions()
{
    QFETCH(QString, item);
    QFETCH(int, code);
    QFETCH(QString, window);
    TestShop shop;
    // Clearing before and after keeps window registrations from leaking between data rows.
    TForm_Main::ClearProvided();
    RegisterBackOfficeWindows();
    // Each row is run first without and then with the permission, building a new main window each
    // time.
    for (const bool granted : {false, true}) {
        // Permissions are held as codes between underscores; the denied case holds only code 1.
        App().CurrentUser.Permissions = granted ? QStringLiteral("_%1_").arg(code) : QStringLiteral("_1_");
        TForm_Main main;
        main.show();
        QAction *action = main.action(item);
        QVERIFY(action);
        QCOMPARE(action->isVisible(), granted);
        if (granted && !window.isEmpty()) {
            action->trigger();
            QVERIFY(main.mdiArea()->activeSubWindow());
            QCOMPARE(main.mdiArea()->activeSubWindow()->widget()->objectName(), window);
            // Triggering again must reuse the open list window rather than add a second one.
            action->trigger();   // one instance only
            QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
        }
    }
    TForm_Main::ClearProvided();
}

QTEST_MAIN(tst_YueJie)
#include "tst_yuejie.moc"
