/*
 * Exercises the sales record window TForm_SellRecord against a seeded database, with the clock
 * fixed by Clock::set(Now) so the current month is known. Each test builds a TestShop, seeds sales
 * with seedSales or addSale, and builds the window. It then reads the window's grids, footers,
 * charts and tabs by object name, using column, pieLabels and trendBar to turn them into plain
 * values. Returns and whole-sale returns go through the replaceable hooks in
 * TForm_SellRecord::hooks(), and export goes through the chooser and opener set with
 * SetExportFileChooser and SetExportedFileOpener. The last tests drive the main window's menu,
 * which opens, reuses and closes the window.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Database.h"
#include "MyDataModule.h"
#include "ProgramHooks.h"
#include "Report.h"
#include "ReportPreview.h"
#include "ScopedHooks.h"
#include "TestFixture.h"
#include "TimeRangeBox.h"
#include "SalesWindows.h"
#include "Unit_Main.h"
#include "Unit_SellRecord.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPieSeries>
#include <QPieSlice>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using Kind = SalesStatistics::Kind;

namespace {

// Fixed current time for Clock::set; march() builds times in the same month, which is the default
// range of the list and the statistics.
const QDateTime Now(QDate(2026, 3, 20), QTime(15, 0));

// A time in the month of Now, at the given day and hour.
QDateTime march(int day, int hour = 12)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, 0));
}

// Each seeded sale gets a cost of 1 and the given guide on all its lines, which the staff
// statistics group by.
void addSale(const QString &sellNum, const QDateTime &at, int state, const QString &card,
             const QList<TicketLine> &lines, const QString &daoGou = QStringLiteral("小王"))
{
    AddTicket({.SellNum = sellNum, .SellState = state, .CreateDt = at, .lines = lines});
    Exec(QStringLiteral("update Sell set HuiYuanKaHao = :Card, ChengBenJinE = 1 where SellNum = :SellNum"),
         {{QStringLiteral("Card"), card}, {QStringLiteral("SellNum"), sellNum}});
    Exec(QStringLiteral("update SellRecord set DaoGou = :DaoGou where SellNum = :SellNum"),
         {{QStringLiteral("DaoGou"), daoGou}, {QStringLiteral("SellNum"), sellNum}});
}

// Three completed sales this month, one of last year with "2009" in its card, and
// an open ticket that must show nowhere.
void seedSales()
{
    // Totals: 800 + 200 = 1000 here, 3 x 10 = 30 next, then 5, each with cost 1. The staff figures
    // split them into 1005 for the default guide and 30 for the other.
    addSale(QStringLiteral("20260302100000"), march(2), 100, QStringLiteral("8001"),
            {{.Name = QStringLiteral("蛋糕"), .DanJia = 800}, {.Name = QStringLiteral("奶茶"), .DanJia = 200}});
    addSale(QStringLiteral("20260305100000"), march(5), 100, QStringLiteral("92009"),
            {{.Name = QStringLiteral("奶茶"), .DanJia = 10, .ShuLiang = 3}}, QStringLiteral("小李"));
    addSale(QStringLiteral("20260310100000"), march(10), 100, QString(), {{.Name = QStringLiteral("面包"), .DanJia = 5}});
    // Outside the month, so it shows only when a keyword search ignores the date.
    addSale(QStringLiteral("20251201100000"), QDateTime(QDate(2025, 12, 1), QTime(9, 0)), 100, QStringLiteral("2009"),
            {{.Name = QStringLiteral("面包"), .DanJia = 7}});
    // State 0: an open ticket whose card and 999 cake would change every figure if it were
    // counted.
    addSale(QStringLiteral("20260311100000"), march(11), 0, QStringLiteral("2009"),
            {{.Name = QStringLiteral("蛋糕"), .DanJia = 999}});
}

DataGrid *grid(QWidget &form, const char *name)
{
    return form.findChild<DataGrid *>(QLatin1String(name));
}

// Reads one field of every row as text, in grid order.
QStringList column(const DataGrid *grid, const QString &field)
{
    QStringList values;
    for (int row = 0; row < grid->rowCount(); ++row)
        values << grid->value(row, field).toString();
    return values;
}

// Returns the labels of the first series' slices with the line break turned into a space, or an
// empty list when the chart has no series.
QStringList pieLabels(QChartView *view)
{
    QStringList labels;
    const QList<QAbstractSeries *> series = view->chart()->series();
    if (series.isEmpty())
        return labels;
    for (const QPieSlice *slice : static_cast<QPieSeries *>(series.constFirst())->slices())
        labels << QString(slice->label()).replace(QStringLiteral("<br>"), QStringLiteral(" "));   // the name above the figures
    return labels;
}

// The trend chart's bar of a month.
double trendBar(QWidget &form, int month)
{
    auto *view = form.findChild<QChartView *>(QStringLiteral("Chart_QuShi"));
    const QList<QAbstractSeries *> series = view->chart()->series();
    if (series.isEmpty())
        return -1;
    // Bars are indexed from 0, so month 3 is index 2; the -1 above marks a chart with no series.
    return static_cast<QBarSeries *>(series.constFirst())->barSets().constFirst()->at(month - 1);
}

} // namespace

class tst_SellRecordWindow : public QObject
{
    Q_OBJECT

private slots:
    void findSaleByKeywordAsYouType();
    void refreshKeepsTheRow();
    void permissions_data();
    void permissions();
    void statisticsWithPies();
    void refusedRateKeepsThePreviousFigures();
    void returnsGoThroughTheHooks();
    void returnRefreshesEveryFigure();
    void workstationShownAsTheShop();
    void exportStatisticAndList();
    void sizesAreKeptPerUser();
    void oneWindowFromTheMenu();
    void wholeDatabaseWithTheWindowOpen_data();
    void wholeDatabaseWithTheWindowOpen();
};

void tst_SellRecordWindow::findSaleByKeywordAsYouType()
{
    TestShop shop;
    Clock::set(Now);
    seedSales();
    TForm_SellRecord form;
    form.show();
    DataGrid *sales = grid(form, "DBGridEh_Sell");
    DataGrid *lines = grid(form, "DBGridEh_SellDetail");
    // The month's completed sales, newest first, with the lines of the first.
    QCOMPARE(column(sales, QStringLiteral("SellNum")),
             (QStringList{QStringLiteral("20260310100000"), QStringLiteral("20260305100000"),
                          QStringLiteral("20260302100000")}));
    // The footer counts the rows, 3 here.
    QCOMPARE(sales->footerText(QStringLiteral("SellNum")), QStringLiteral("累计：3笔"));
    QCOMPARE(column(lines, QStringLiteral("Name")), QStringList{QStringLiteral("面包")});
    QCOMPARE(lines->footerText(QStringLiteral("Name")), QStringLiteral("累计：1笔"));

    auto *keyword = form.findChild<QLineEdit *>(QStringLiteral("Edit_KeyWord"));
    QVERIFY(keyword);
    QTest::keyClicks(keyword, QStringLiteral("2009"));
    // The search waits for the typing to pause, then lists every completed sale with
    // "2009" in one of its five columns, whatever its date; the open ticket stays out.
    QTRY_COMPARE(column(sales, QStringLiteral("SellNum")),
                 (QStringList{QStringLiteral("20251201100000"), QStringLiteral("20260305100000")}));
    // The lines grid follows the new first row, the sale outside the month, whose one line is
    // bread.
    QCOMPARE(column(lines, QStringLiteral("Name")), QStringList{QStringLiteral("面包")});
    sales->setCurrentRow(1);
    // Row 1 is the sale of three milk teas, so its single line shows quantity 3.
    QCOMPARE(column(lines, QStringLiteral("ShuLiang")), QStringList{QStringLiteral("3")});

    // Wildcards are text: "%" matches no card here, and an empty box leaves the list.
    keyword->clear();
    QTest::keyClicks(keyword, QStringLiteral("%"));
    // Polled again, because the delayed search has to fire before the list empties.
    QTRY_COMPARE(sales->rowCount(), 0);
    keyword->clear();
    // searchKeyword is called directly, so this check needs no waiting.
    form.searchKeyword();
    QCOMPARE(sales->rowCount(), 0);
}

void tst_SellRecordWindow::refreshKeepsTheRow()
{
    TestShop shop;
    Clock::set(Now);
    seedSales();
    TForm_SellRecord form;
    DataGrid *sales = grid(form, "DBGridEh_Sell");
    // The row is picked on a form that was never shown.
    sales->setCurrentRow(1);
    addSale(QStringLiteral("20260312100000"), march(12), 100, QString(), {{.Name = QStringLiteral("咖啡")}});
    // The new sale is the newest, so after the refresh row 1 holds a different sale. The row index
    // is kept, not the sale, and the lines grid follows whichever sale sits there.
    form.ToolButton_RefreshClick();
    QCOMPARE(sales->rowCount(), 4);
    QCOMPARE(sales->currentRow(), 1);
    QCOMPARE(column(grid(form, "DBGridEh_SellDetail"), QStringLiteral("SellNum")),
             QStringList{sales->currentValue(QStringLiteral("SellNum")).toString()});
}

void tst_SellRecordWindow::permissions_data()
{
    // Permission strings list codes between underscores, as the form reads them from the current
    // user.
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<QList<bool>>("tabs");        // sales, statistics, trend
    QTest::addColumn<QList<bool>>("pages");       // the four statistics
    QTest::addColumn<QList<bool>>("buttons");     // 退货, 删除(整单退货), cost columns
    QTest::newRow("sales list only") << "_59_" << QList<bool>{true, false, false}
                                     << QList<bool>{false, false, false, false} << QList<bool>{false, false, false};
    QTest::newRow("statistics, two pages") << "_17_61_63_" << QList<bool>{false, true, false}
                                           << QList<bool>{false, true, false, true} << QList<bool>{false, false, false};
    // With 59, 14, 15 and 43 the return button and cost columns show, yet delete stays hidden
    // until 58 is also present.
    QTest::newRow("delete needs 14 and 58") << "_59_14_15_43_" << QList<bool>{true, false, false}
                                            << QList<bool>{false, false, false, false} << QList<bool>{true, false, true};
    QTest::newRow("everything") << "_59_17_18_60_61_62_63_14_15_58_43_" << QList<bool>{true, true, true}
                                << QList<bool>{true, true, true, true} << QList<bool>{true, true, true};
}

void tst_SellRecordWindow::permissions()
{
    QFETCH(QString, permissions);
    QFETCH(QList<bool>, tabs);
    QFETCH(QList<bool>, pages);
    QFETCH(QList<bool>, buttons);
    TestShop shop;
    Clock::set(Now);
    seedSales();
    // Set before the form is built, since the checks below follow construction with no refresh.
    App().CurrentUser.Permissions = permissions;
    TForm_SellRecord form;
    auto *main = form.findChild<QTabWidget *>(QStringLiteral("PageControl_Main"));
    auto *statistics = form.findChild<QTabWidget *>(QStringLiteral("PageControl_TongJi"));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(main->isTabVisible(i), tabs.at(i));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(statistics->isTabVisible(i), pages.at(i));
    QCOMPARE(form.findChild<QAction *>(QStringLiteral("ToolButton_TuiHuo"))->isVisible(), buttons.at(0));
    QCOMPARE(form.findChild<QAction *>(QStringLiteral("ToolButton_Delete"))->isVisible(), buttons.at(1));
    DataGrid *sales = grid(form, "DBGridEh_Sell");
    // The profit and cost columns share one visibility flag in the data rows.
    const int profit = sales->columnOfField(QStringLiteral("LiRun"));
    QCOMPARE(sales->isColumnVisible(profit), buttons.at(2));
    QCOMPARE(sales->isColumnVisible(sales->columnOfField(QStringLiteral("ChengBenJinE"))), buttons.at(2));
    // Hidden or not, the profit footer is computed: 1000 - 1 + 30 - 1 + 5 - 1.
    QCOMPARE(sales->footerText(profit), QStringLiteral("1032元"));
}

void tst_SellRecordWindow::statisticsWithPies()
{
    TestShop shop;
    Clock::set(Now);
    seedSales();
    TForm_SellRecord form;
    // Opening computes them: this month's completed lines only.
    DataGrid *goods = form.statisticGrid(Kind::Goods);
    QCOMPARE(column(goods, QStringLiteral("Name")),
             (QStringList{QStringLiteral("蛋糕"), QStringLiteral("奶茶"), QStringLiteral("面包")}));
    // 800 + 230 + 5 = 1035: the open ticket's 999 and last year's 7 are left out.
    QCOMPARE(goods->footerText(QStringLiteral("ZongJinE")), QStringLiteral("1035元"));
    // Each share is of 1035: 800 gives 77.3%, 230 gives 22.2% and 5 gives 0.5%.
    QCOMPARE(pieLabels(form.statisticChart(Kind::Goods)),
             (QStringList{QStringLiteral("蛋糕 800元 (77.3%)"), QStringLiteral("奶茶 230元 (22.2%)"),
                          QStringLiteral("面包 5元 (0.5%)")}));
    DataGrid *staff = form.statisticGrid(Kind::Staff);
    // Commission at the default 5%: 1005 gives 50.25 and 30 gives 1.5.
    QCOMPARE(column(staff, QStringLiteral("TiChengJinE")), (QStringList{QStringLiteral("50.25"), QStringLiteral("1.5")}));
    // One cashier sold everything: one whole slice, without an edge drawn from the
    // centre; slices side by side keep their edges.
    auto pie = [&](Kind kind) {
        return static_cast<QPieSeries *>(form.statisticChart(kind)->chart()->series().constFirst());
    };
    // The raw label holds a <br> between the name and the figures, which pieLabels turns into a
    // space.
    QCOMPARE(pie(Kind::Goods)->slices().constFirst()->label(), QStringLiteral("蛋糕<br>800元 (77.3%)"));
    QCOMPARE(pie(Kind::Cashier)->count(), 1);
    QCOMPARE(pie(Kind::Cashier)->slices().constFirst()->pen().style(), Qt::NoPen);
    QVERIFY(pie(Kind::Goods)->slices().constFirst()->pen().style() != Qt::NoPen);
    // The trend bars: March only.
    auto *trend = form.findChild<QChartView *>(QStringLiteral("Chart_QuShi"));
    QVERIFY(trend);
    QCOMPARE(trend->chart()->series().size(), 1);
}

void tst_SellRecordWindow::refusedRateKeepsThePreviousFigures()
{
    TestShop shop;
    Clock::set(Now);
    seedSales();
    TForm_SellRecord form;
    form.show();
    auto *rate = form.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_DaoGouTiChengBiLi"));
    // The rate box starts at 5, the stored rate.
    QCOMPARE(rate->text(), QStringLiteral("5"));
    DataGrid *staff = form.statisticGrid(Kind::Staff);
    const QStringList before = column(staff, QStringLiteral("TiChengJinE"));
    // A rate with a percent sign is not a number the form accepts.
    rate->setText(QStringLiteral("5%"));
    // A new 100 sale means any recomputation would change the figures, so unchanged figures show
    // that nothing was recomputed.
    addSale(QStringLiteral("20260315100000"), march(15), 100, QString(), {{.Name = QStringLiteral("蛋糕"), .DanJia = 100}});
    auto *tongJi = form.findChild<QPushButton *>(QStringLiteral("BitBtn_TongJi"));
    QVERIFY(tongJi);
    tongJi->click();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("请输入正确的导购员提成比例！"));
    QCOMPARE(column(staff, QStringLiteral("TiChengJinE")), before);
    // The refused rate is not stored either.
    QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("LabeledEdit_DaoGouTiChengBiLi"), QString(), 0), QStringLiteral("5"));

    // Without the staff page its rate is not checked and the other pages are computed.
    App().CurrentUser.Permissions = QStringLiteral("_17_60_62_");
    tongJi->click();
    // Still one message, because the bad rate was not checked this time.
    QCOMPARE(shop.messages().texts().size(), 1);
    // 1035 + 100 = 1135: the goods page did recompute, including the new sale.
    QCOMPARE(form.statisticGrid(Kind::Goods)->footerText(QStringLiteral("ZongJinE")), QStringLiteral("1135元"));
    App().CurrentUser.Permissions = QStringLiteral("_17_60_61_62_63_");

    // Spaces around the rate are trimmed and 10 is stored; 10% of 1105 is 110.5 and of 30 is 3.
    rate->setText(QStringLiteral(" 10 "));
    tongJi->click();
    QCOMPARE(column(staff, QStringLiteral("TiChengJinE")), (QStringList{QStringLiteral("110.5"), QStringLiteral("3")}));
    QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("LabeledEdit_DaoGouTiChengBiLi"), QString(), 0), QStringLiteral("10"));
}

void tst_SellRecordWindow::returnsGoThroughTheHooks()
{
    TestShop shop;
    Clock::set(Now);
    seedSales();
    // Taken before the hooks are replaced below, on the same object the form reads.
    ScopedHooks<TForm_SellRecord::Hooks> keep(TForm_SellRecord::hooks());
    TForm_SellRecord form;
    DataGrid *sales = grid(form, "DBGridEh_Sell");
    DataGrid *lines = grid(form, "DBGridEh_SellDetail");
    sales->setCurrentRow(2);   // the sale of two lines
    lines->setCurrentRow(1);
    // The id of the selected second line is what the return hook must receive.
    const qint64 lineId = lines->currentValue(QStringLiteral("ID")).toLongLong();

    // Without the return dialogs the buttons say so and change nothing.
    form.ToolButton_TuiHuoClick();
    // With no returnLine hook set, the button only reports that returns are unavailable.
    QCOMPARE(shop.messages().lastText(), QStringLiteral("退货功能不可用！"));

    qint64 askedLine = 0;
    QString askedSale;
    TForm_SellRecord::hooks().returnLine = [&](QWidget *, qint64 id) {
        askedLine = id;
        // The hook itself removes the line; the form only refreshes afterwards.
        Exec(QStringLiteral("delete from SellRecord where ID = :ID"), {{QStringLiteral("ID"), id}});
        return true;
    };
    TForm_SellRecord::hooks().returnWholeSale = [&](QWidget *, const QString &sellNum) {
        askedSale = sellNum;
        Exec(QStringLiteral("delete from Sell where SellNum = :N"), {{QStringLiteral("N"), sellNum}});
        return true;
    };
    form.ToolButton_TuiHuoClick();
    QCOMPARE(askedLine, lineId);
    // The sale stays selected and its lines drop from 2 to 1.
    QCOMPARE(sales->currentRow(), 2);
    QCOMPARE(lines->rowCount(), 1);   // refreshed after the return
    form.ToolButton_DeleteClick();
    // The whole-sale hook receives the selected sale's number, and once its Sell row is deleted
    // the list drops to 2.
    QCOMPARE(askedSale, QStringLiteral("20260302100000"));
    QCOMPARE(sales->rowCount(), 2);
}

// A return from the window reads every figure it shows again: the list, the
// statistics as they were last computed, their pies and the trend.
void tst_SellRecordWindow::returnRefreshesEveryFigure()
{
    TestShop shop;
    Clock::set(Now);
    seedSales();
    ScopedHooks<TForm_SellRecord::Hooks> keep(TForm_SellRecord::hooks());
    // These hooks delete rows the way a return does, so every figure has something to change.
    TForm_SellRecord::hooks().returnLine = [](QWidget *, qint64 id) {
        Exec(QStringLiteral("delete from SellRecord where ID = :ID"), {{QStringLiteral("ID"), id}});
        return true;
    };
    TForm_SellRecord::hooks().returnWholeSale = [](QWidget *, const QString &sellNum) {
        Exec(QStringLiteral("delete from SellRecord where SellNum = :N"), {{QStringLiteral("N"), sellNum}});
        Exec(QStringLiteral("delete from Sell where SellNum = :N"), {{QStringLiteral("N"), sellNum}});
        return true;
    };
    TForm_SellRecord form;
    DataGrid *sales = grid(form, "DBGridEh_Sell");
    DataGrid *lines = grid(form, "DBGridEh_SellDetail");
    DataGrid *goods = form.statisticGrid(Kind::Goods);
    DataGrid *staff = form.statisticGrid(Kind::Staff);
    QCOMPARE(goods->footerText(QStringLiteral("ZongJinE")), QStringLiteral("1035元"));
    // The March bar before any return; each return below must lower it by the amount returned.
    const double march = trendBar(form, 3);
    QVERIFY(march > 0);

    sales->setCurrentRow(2);   // the sale of the cake and the milk tea
    // The cake line is found by name, so the test does not rely on the line order.
    lines->setCurrentRow(column(lines, QStringLiteral("Name")).indexOf(QStringLiteral("蛋糕")));
    form.ToolButton_TuiHuoClick();
    // 1035 - 800 = 235, and the pie shares are now of 235: 230 gives 97.9% and 5 gives 2.1%.
    QCOMPARE(goods->footerText(QStringLiteral("ZongJinE")), QStringLiteral("235元"));
    QCOMPARE(pieLabels(form.statisticChart(Kind::Goods)),
             (QStringList{QStringLiteral("奶茶 230元 (97.9%)"), QStringLiteral("面包 5元 (2.1%)")}));
    // The default guide drops from 1005 to 205, and 5% of that is 10.25.
    QCOMPARE(column(staff, QStringLiteral("TiChengJinE")), (QStringList{QStringLiteral("10.25"), QStringLiteral("1.5")}));
    QCOMPARE(trendBar(form, 3), march - 800);

    sales->setCurrentRow(1);   // the sale of 小李
    // Returning the whole 30 sale leaves 235 - 30 = 205, removes the other guide from the staff
    // list and lowers the bar by 800 + 30 in all.
    form.ToolButton_DeleteClick();
    QCOMPARE(goods->footerText(QStringLiteral("ZongJinE")), QStringLiteral("205元"));
    QCOMPARE(column(staff, QStringLiteral("DaoGou")), QStringList{QStringLiteral("小王")});
    QCOMPARE(trendBar(form, 3), march - 830);
}

// "主机号" (also in the export, which takes the list's columns) names the shop: its
// chain store number once registered, else its name; the stored HostID stays.
void tst_SellRecordWindow::workstationShownAsTheShop()
{
    TestShop shop;
    Clock::set(Now);
    seedSales();
    TForm_SellRecord form;
    DataGrid *sales = grid(form, "DBGridEh_Sell");
    const int host = sales->columnOfField(QStringLiteral("HostName"));
    QVERIFY(host >= 0);
    QCOMPARE(sales->columns().at(host).caption, QStringLiteral("主机号"));
    // Before a chain store number is registered, each row shows the shop's name.
    QCOMPARE(column(sales, QStringLiteral("HostName")), QStringList(3, QStringLiteral("沐岚川蛋糕房")));
    Exec(QStringLiteral("update Versions set DianPuBianHao = '0012', DianPuName = '河西店'"));
    // A new query shows the registered number 0012 in place of the name.
    form.BitBtn_QueryClick();
    QCOMPARE(column(sales, QStringLiteral("HostName")), QStringList(3, QStringLiteral("0012")));
    // HostID keeps the workstation's own id.
    QCOMPARE(column(sales, QStringLiteral("HostID")), QStringList(3, HostID()));
}

void tst_SellRecordWindow::exportStatisticAndList()
{
    TestShop shop;
    Clock::set(Now);
    seedSales();
    QTemporaryDir out;
    QString proposed;
    // The chooser records the proposed base name and answers a fixed path whose suffix follows the
    // chosen format; the opener does nothing, so no exported file is opened.
    SetExportFileChooser([&](const QString &base, ExportFormat format) {
        proposed = base;
        return out.filePath(QStringLiteral("x.") + ExportSuffix(format));
    });
    SetExportedFileOpener([](const QString &) {});
    // Export needs its templates in the report folder, so the shipped ones are copied there before
    // the form is built.
    QDir().mkpath(ReportFolder());
    for (const QString &name : QDir(QStringLiteral(SHIPPED_TEMPLATES)).entryList(QDir::Files))
        QFile::copy(QStringLiteral(SHIPPED_TEMPLATES "/") + name, ReportFolder() + name);
    TForm_SellRecord form;
    auto *main = form.findChild<QTabWidget *>(QStringLiteral("PageControl_Main"));
    auto *pages = form.findChild<QTabWidget *>(QStringLiteral("PageControl_TongJi"));
    // Statistics tab, page 1, the staff page, whose report title ends the proposed name.
    main->setCurrentIndex(1);
    pages->setCurrentIndex(1);
    form.ToolButton_ExportClick(true);
    QVERIFY2(!proposed.isEmpty(), qPrintable(shop.messages().texts().join(QLatin1Char('|'))));
    // The base name puts the fixed clock time in brackets before the report title.
    QCOMPARE(proposed, QStringLiteral("【2026-3-20 15：00：00】导购员售统计报表"));
    QCOMPARE(shop.messages().lastText(), QStringLiteral("导出完成！"));
    // The chooser's path with the htm suffix is where the export was written.
    QFile page(out.filePath(QStringLiteral("x.htm")));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    QVERIFY2(html.contains(QStringLiteral("导出时间：2026-3-20 15:00:00  操作人：管理员")), qPrintable(html.left(2000)));
    QVERIFY(html.contains(QStringLiteral("小李")));

    // Back on the list tab the same path is written again, so the file is closed and reopened to
    // read the new export.
    main->setCurrentIndex(0);
    form.ToolButton_ExportClick(true);
    QCOMPARE(proposed, QStringLiteral("【2026-3-20 15：00：00】销售报表"));
    page.close();
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString list = QString::fromUtf8(page.readAll());
    QVERIFY(list.contains(QStringLiteral("销售报表")));
    QVERIFY(list.contains(QStringLiteral("20260305100000")));
    QVERIFY(list.contains(QStringLiteral("蛋糕")));   // the lines of each sale
    // Clearing the chooser and opener keeps them from reaching later tests.
    SetExportFileChooser({});
    SetExportedFileOpener({});
}

void tst_SellRecordWindow::sizesAreKeptPerUser()
{
    TestShop shop;
    Clock::set(Now);
    // A stored left width of 300 is applied when the form is built.
    shop.dm().SetConfigInt(QStringLiteral("Form_SellRecordPanel_Left_Width"), 300, 0);
    {
        TForm_SellRecord form;
        form.resize(1000, 700);
        form.show();
        auto *splitter = form.findChild<QSplitter *>(QStringLiteral("Splitter_Sell"));
        QCOMPARE(splitter->sizes().constFirst(), 300);
        // The new width is saved when the form is destroyed at the end of this block.
        splitter->setSizes({280, 700});
    }
    // 280 was written by the destructor, along with a positive height for the sales grid.
    QCOMPARE(shop.dm().GetConfigInt(QStringLiteral("Form_SellRecordPanel_Left_Width"), 0, 0), 280);
    QCOMPARE(shop.dm().GetConfigInt(QStringLiteral("Form_SellRecordDBGridEh_Sell_Height"), 0, 0) > 0, true);
}

// "销售查询统计" opens the window once; asking again brings it back.
void tst_SellRecordWindow::oneWindowFromTheMenu()
{
    TestShop shop;
    Clock::set(Now);
    // Clears any registered windows and then registers the sales ones, so the menu item has a
    // window to open.
    TForm_Main::ClearProvided();
    RegisterSalesWindows();
    TForm_Main main;
    main.show();
    QVERIFY(main.run(QStringLiteral("MenuItem_SellQuery")));
    // The second run brings the open window forward instead of adding another.
    QVERIFY(main.run(QStringLiteral("MenuItem_SellQuery")));
    QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
    QVERIFY(qobject_cast<TForm_SellRecord *>(main.mdiArea()->subWindowList().constFirst()->widget()));
    QVERIFY(main.mdiArea()->subWindowList().constFirst()->isMaximized());
    // Clears the registration for the tests that follow.
    TForm_Main::ClearProvided();
}

void tst_SellRecordWindow::wholeDatabaseWithTheWindowOpen_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("restore") << "MenuItem_Restore";
    QTest::newRow("compaction") << "MenuItem_Compact";
}

// The first try succeeds although the window was open when it started.
void tst_SellRecordWindow::wholeDatabaseWithTheWindowOpen()
{
    QFETCH(QString, item);
    QTemporaryDir files;
    const QString backup = files.filePath(QStringLiteral("backup.db"));
    TestShop shop;
    Clock::set(Now);
    seedSales();
    // One log row goes into the backup and one only into the live database; after a restore the
    // second must be gone.
    shop.dm().WriteLog(QStringLiteral("in the backup"));
    QVERIFY(shop.dm().CopyDatabaseTo(backup).isEmpty());
    shop.dm().WriteLog(QStringLiteral("after the backup"));
    int restarts = 0;
    // Counts restart requests instead of restarting.
    SetRestartHandler([&] { ++restarts; });
    const auto restore = qScopeGuard([] {
        SetRestartHandler({});
        TForm_Main::SetRestoreFileChooser({});
        TForm_Main::ClearProvided();
    });
    TForm_Main::SetRestoreFileChooser([&](QWidget *, const QString &) { return backup; });
    // Three queued answers for the message boxes the operations ask.
    shop.messages().setNextAnswers({6, 6, 6});
    TForm_Main::ClearProvided();
    RegisterSalesWindows();
    TForm_Main main;
    main.show();
    QVERIFY(main.run(QStringLiteral("MenuItem_SellQuery")));
    // QPointer turns null once the window is destroyed, which Watch checks.
    QPointer<QWidget> window = main.mdiArea()->subWindowList().constFirst()->widget();
    // The operation takes the database once its "请稍等" window shows: by then the
    // list window must be gone, not only closed (its destructor writes its sizes).
    struct Watch final : InfoWindowSink
    {
        QPointer<QWidget> *window = nullptr;
        QStringList seen;
        // Each time the wait window shows, records whether the list window still exists.
        void show(const QString &text) override { seen << (window->isNull() ? QStringLiteral("gone") : QStringLiteral("still there")) + QLatin1Char(' ') + text; }
        void close() override {}
    } watch;
    watch.window = &window;
    SetInfoWindowSink(&watch);
    const auto sink = qScopeGuard([] { SetInfoWindowSink(nullptr); });

    // Chosen from the menu while the program runs its event loop.
    QTimer::singleShot(0, &main, [&] {
        main.action(item)->trigger();
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();

    QVERIFY(!watch.seen.isEmpty());
    // The first wait window must find the list window already destroyed.
    QVERIFY2(watch.seen.constFirst().startsWith(QStringLiteral("gone")), qPrintable(watch.seen.join(QLatin1Char('\n'))));
    const QString shown = shop.messages().texts().join(QLatin1Char('\n'));
    // No in-use message and no failure message may appear.
    QVERIFY2(!shown.contains(QStringLiteral("正在被其他程序使用")) && !shown.contains(QStringLiteral("失败")),
             qPrintable(shown));
    if (item == QLatin1String("MenuItem_Restore")) {
        // The restore asks for one restart, and the log written after the backup is gone.
        QCOMPARE(restarts, 1);
        QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu = 'after the backup'")), 0);
    } else {
        // Compaction ends with its completion message.
        QCOMPARE(shop.messages().lastText(), QStringLiteral("数据库压缩修复完成！"));
    }
}

// QTEST_MAIN creates the QApplication that the widgets and charts need.
QTEST_MAIN(tst_SellRecordWindow)
#include "tst_sellrecordwindow.moc"
