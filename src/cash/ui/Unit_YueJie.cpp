/*
 * Builds and drives the monthly-settlement list window: a toolbar, a query panel with a date range
 * and a keyword box, and a grid of sales whose amount column has a summed footer. The grid opens
 * on the unsettled list. Date queries and keyword edits reload it from statements that
 * MonthlySettlement builds, and the 查看 menu then narrows the loaded rows by StateID without
 * running a query. Settling and deleting act on the current row through MonthlySettlement and then
 * refresh the grid in place. Printing and export fill the YueJie.html report from the grid's rows,
 * and every user action passes through run.
 */
#include "Unit_YueJie.h"

#include "AppGlobals.h"
#include "ChoiceMenu.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Database.h"
#include "GridReport.h"
#include "ListWindowParts.h"
#include "Messages.h"
#include "MonthlySettlement.h"
#include "MyDataModule.h"
#include "Report.h"
#include "ReportPreview.h"
#include "SystemSettings.h"
#include "TimeRangeBox.h"
#include "Users.h"
#include "Utils.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Key handed to LayOutListWindow along with the query panel and the grid.
const QString PanelWidthKey = QStringLiteral("Form_YueJie_PageControl_FenLei");
// Used both as the suffix of the report title and as the base of the export file name, so the two
// read alike.
const QString ReportTitle = QStringLiteral("月结报表");

} // namespace

TForm_YueJie::TForm_YueJie(QWidget *parent)
    : TForm_MDIChildTemplate(parent)
{
    setObjectName(QStringLiteral("Form_YueJie"));
    setWindowTitle(QStringLiteral("月结统计"));
    // buildUi must come first: it creates DBGridEh_YueJie, which is null until then and is what
    // registerGrid and the first open receive.
    buildUi();
    registerGrid(DBGridEh_YueJie);
    // The window opens on the unsettled list without calling SetStateFilter, so at this point no
    // row filter is set and no menu choice is marked.
    run([this] {
        const SqlStatement statement = MonthlySettlement::UnsettledList();
        DBGridEh_YueJie->open(statement.sql, statement.params);
    });
    // The settle and delete buttons are found again by the object names given in buildUi. If the
    // names in the two places stop matching, findChild returns null and the button stays visible
    // whatever HasPermission says.
    if (QAction *settle = findChild<QAction *>(QStringLiteral("ToolButton_JieSuan")))
        settle->setVisible(HasPermission(45));
    if (QAction *remove = findChild<QAction *>(QStringLiteral("ToolButton_Delete")))
        remove->setVisible(HasPermission(46));
}

TForm_YueJie::~TForm_YueJie() = default;

// Every toolbar action, query and keyword edit is wrapped in this, which hands the step to
// RunShowingDbError with this window's label.
void TForm_YueJie::run(const std::function<void()> &step)
{
    RunShowingDbError("monthly settlement", step);
}

void TForm_YueJie::buildUi()
{
    QToolBar *toolBar = createToolBar(QStringLiteral("ToolBar_YueJie"));
    addToolButton(toolBar, "ToolButton_Print", QStringLiteral("打印"), QStyle::SP_FileDialogContentsView,
                  [this] { run([this] { ToolButton_PrintClick(); }); });
    addToolButton(toolBar, "ToolButton_ExportExcel", QStringLiteral("导出到Excel"), QStyle::SP_DialogSaveButton,
                  [this] { run([this] { ToolButton_ExportExcelClick(); }); });
    addToolButton(toolBar, "ToolButton_ExportHtml", QStringLiteral("导出到网页"), QStyle::SP_DriveNetIcon,
                  [this] { run([this] { ToolButton_ExportHtmlClick(); }); });
    addToolButton(toolBar, "ToolButton_Delete", QStringLiteral("删除"), QStyle::SP_TrashIcon,
                  [this] { run([this] { ToolButton_DeleteClick(); }); });
    addToolButton(toolBar, "ToolButton_Refresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload,
                  [this] { run([this] { ToolButton_RefreshClick(); }); });
    addToolButton(toolBar, "ToolButton_JieSuan", QStringLiteral("结算"), QStyle::SP_DialogApplyButton,
                  [this] { run([this] { ToolButton_SettleClick(); }); });
    // 查看 gets no click handler of its own; its menu items pass their index to SetStateFilter (0
    // unsettled, 1 settled, 2 all).
    QAction *view = addToolButton(toolBar, "ToolButton_View", QStringLiteral("查看"), QStyle::SP_FileDialogListView);
    m_viewMenu = AttachChoiceMenu(toolBar, view,
                                  {{QStringLiteral("MenuItem_WeiJieSuan"), MonthlySettlement::Unsettled},
                                   {QStringLiteral("MenuItem_YiJieSuan"), MonthlySettlement::Settled},
                                   {QStringLiteral("MenuItem_All"), QStringLiteral("全部记录")}},
                                  -1, [this](int state) { SetStateFilter(state); });
    toolBar->addSeparator();
    addExitButton(toolBar);

    // The default range is today, from 00:00 to 23:00, because 23 × 3600 seconds are added to
    // midnight.
    const QDateTime today(Clock::today(), QTime(0, 0));
    const QueryPanel panel = BuildQueryPanel(this, QStringLiteral("PageControl_FenLei"), QStringLiteral("月结查询"),
                                             QStringLiteral("按日期查询"), today, today.addSecs(23 * 3600), QString());
    PageControl_FenLei = panel.tabs;
    GroupBox_Time = panel.time;
    // The keyword box is built here rather than by BuildQueryPanel and is inserted at index 1 of
    // the page layout that the panel returns.
    auto *keywordBox = new QGroupBox(QStringLiteral("多字段模糊"), PageControl_FenLei);
    Edit_KeyWord = new QLineEdit(keywordBox);
    Edit_KeyWord->setObjectName(QStringLiteral("Edit_KeyWord"));
    auto *keywordLayout = new QVBoxLayout(keywordBox);
    keywordLayout->addWidget(new QLabel(QStringLiteral("输入查询关键字："), keywordBox));
    keywordLayout->addWidget(Edit_KeyWord);
    connect(GroupBox_Time, &TimeRangeBox::queryClicked, this, [this] { run([this] { BitBtn_QueryClick(); }); });
    // textChanged fires on each keystroke, so every edit reloads the grid.
    connect(Edit_KeyWord, &QLineEdit::textChanged, this, [this] { run([this] { KeywordChanged(); }); });
    panel.pageLayout->insertWidget(1, keywordBox);

    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    DBGridEh_YueJie = new DataGrid(QStringLiteral("DBGridEh_YueJie"), this);
    DBGridEh_YueJie->setAlternatingRowColors(true);
    DBGridEh_YueJie->setColumns({
        DataGridColumn(QStringLiteral("HuiYuanName"), QStringLiteral("会员名"), 90),
        DataGridColumn(QStringLiteral("HuiYuanKaHao"), QStringLiteral("会员卡号"), 100),
        DataGridColumn(QStringLiteral("JinE"), QStringLiteral("金额"), 90, Format::Money).withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("消费时间"), 140, Format::DateTime),
        DataGridColumn(QStringLiteral("CreateUName"), QStringLiteral("收银员"), 80),
        DataGridColumn(QStringLiteral("JieSuanDt"), QStringLiteral("结算时间"), 140, Format::DateTime),
        DataGridColumn(QStringLiteral("JieSuanUName"), QStringLiteral("结算人"), 80),
        DataGridColumn(QStringLiteral("SellNum"), QStringLiteral("销售编号"), 120),
        DataGridColumn(QStringLiteral("State"), QStringLiteral("状态"), 70),
    });

    LayOutListWindow(this, toolBar, PageControl_FenLei, DBGridEh_YueJie, PanelWidthKey);
}

// The menu check mark is moved first, so it matches the filter even when the filter is cleared.
// Any state outside 0..1 removes the row filter. For 0 or 1, only loaded rows whose StateID equals
// that state stay visible; for example, state 1 hides a row with StateID 0. The filter works on
// rows already loaded and runs no query.
void TForm_YueJie::SetStateFilter(int state)
{
    SetChoice(m_viewMenu, state);
    if (state < 0 || state > 1) {
        DBGridEh_YueJie->setRowFilter({});
        return;
    }
    DBGridEh_YueJie->setRowFilter(
        [state](const DataGridRow &row) { return row.value(QStringLiteral("StateID")).toInt() == state; });
}

void TForm_YueJie::BitBtn_QueryClick()
{
    // Each new query resets the view to all (2), so an earlier 查看 choice cannot hide rows of the
    // new result.
    SetStateFilter(2);
    const SqlStatement statement =
        MonthlySettlement::ListByDate(GroupBox_Time->range(), GroupBox_Time->start(), GroupBox_Time->end());
    DBGridEh_YueJie->open(statement.sql, statement.params);
}

void TForm_YueJie::KeywordChanged()
{
    SetStateFilter(2);
    const SqlStatement statement = MonthlySettlement::ListByKeyword(Edit_KeyWord->text());
    // ListByKeyword can return an empty statement. The grid then keeps its rows, although
    // SetStateFilter(2) above has already cleared the row filter.
    if (!statement.sql.isEmpty())
        DBGridEh_YueJie->open(statement.sql, statement.params);
}

void TForm_YueJie::ToolButton_SettleClick()
{
    // With no current row, nothing happens and no message is shown.
    if (DBGridEh_YueJie->currentRow() < 0)
        return;
    // Any StateID above zero counts as already settled and is refused before the user is asked.
    if (DBGridEh_YueJie->currentValue(QStringLiteral("StateID")).toInt() > 0) {
        ShowMsg(QStringLiteral("已经结算过的不能重复结算！"));
        return;
    }
    // The settlement goes ahead only when AskMsg returns 6.
    if (AskMsg(QStringLiteral("确定要进行结算?"), 1, 1) != 6)
        return;
    // Settle returns a refusal text, which is empty when it succeeds. The grid is refreshed on
    // both paths so the row shows its current state.
    const QString refusal = MonthlySettlement::Settle(DBGridEh_YueJie->currentValue(QStringLiteral("ID")).toLongLong());
    if (!refusal.isEmpty())
        ShowMsg(refusal);
    DBGridEh_YueJie->RefreshKeepPosition();
}

void TForm_YueJie::ToolButton_DeleteClick()
{
    if (DBGridEh_YueJie->currentRow() < 0)
        return;
    // Two confirmations are needed, and either one not returning 6 stops the delete.
    if (AskMsg(QStringLiteral("确定要删除月结记录？删除后将无法恢复！"), 1, 1) != 6)
        return;
    if (AskMsg(QStringLiteral("再次确定要月结配送记录？删除后将无法恢复！"), 1, 1) != 6)
        return;
    const QString refusal = MonthlySettlement::Delete(DBGridEh_YueJie->currentValue(QStringLiteral("ID")).toLongLong());
    if (!refusal.isEmpty())
        ShowMsg(refusal);
    DBGridEh_YueJie->RefreshKeepPosition();
}

void TForm_YueJie::ToolButton_RefreshClick()
{
    DBGridEh_YueJie->RefreshKeepPosition();
}

// Loads the YueJie.html template and binds the grid's rows as the dataset frxDBDataset_YueJie. It
// fills Memo1 with the system title plus ReportTitle, and Memo8 with the given caption, the
// current time and the user name. If the load fails, it shows the report's error text and returns
// false, leaving the report unfilled.
bool TForm_YueJie::loadReport(Report &report, const QString &timeCaption)
{
    if (!report.LoadFromFile(QStringLiteral("YueJie.html"))) {
        ShowMsg(report.ErrorText());
        return false;
    }
    report.AddDataset(ReportDatasetFromGrid(QStringLiteral("frxDBDataset_YueJie"), DBGridEh_YueJie));
    report.SetText(QStringLiteral("Memo1"), SystemSettings::Title() + ReportTitle);
    report.SetText(QStringLiteral("Memo8"), timeCaption + DateTimeDisplayText(Clock::now()) + QStringLiteral("  操作人：")
                                                + App().CurrentUser.UserName);
    return true;
}

void TForm_YueJie::ToolButton_PrintClick()
{
    // An empty grid prints nothing and shows no message.
    if (DBGridEh_YueJie->rowCount() == 0)
        return;
    Report report;
    if (loadReport(report, QStringLiteral("打印时间：")))
        PreviewReport(report, this);
}

// excel selects Xlsx, otherwise Html. The report is first filled with the export caption. The
// callback passed to ExportReportWithDialog then writes Memo8 again with a fresh Clock::now() on
// the report it receives, so that line carries the time the callback runs rather than the time
// loadReport ran.
void TForm_YueJie::exportAs(bool excel)
{
    if (DBGridEh_YueJie->rowCount() == 0)
        return;
    Report report;
    if (!loadReport(report, QStringLiteral("导出时间：")))
        return;
    ExportReportWithDialog(this, report, ExportFileBaseName(ReportTitle), excel ? ExportFormat::Xlsx : ExportFormat::Html,
                           [this](Report &chosen) {
                               chosen.SetText(QStringLiteral("Memo8"), QStringLiteral("导出时间：")
                                                                           + DateTimeDisplayText(Clock::now())
                                                                           + QStringLiteral("  操作人：")
                                                                           + App().CurrentUser.UserName);
                           });
}

void TForm_YueJie::ToolButton_ExportExcelClick()
{
    exportAs(true);
}

void TForm_YueJie::ToolButton_ExportHtmlClick()
{
    exportAs(false);
}
