/*
 * Operation-log list window: a tool bar (clear, refresh, exit), a query panel with a time range
 * and a keyword, and a paged two-column grid. Every action runs through run(), which passes it to
 * RunShowingDbError under the label "operation log". Query rebuilds the SQL from the panel, while
 * refresh and clear work on what the grid already holds.
 */
#include "Unit_RiZhi.h"

#include "DataGrid.h"
#include "Database.h"
#include "ListWindowParts.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "OperationLog.h"
#include "TimeRangeBox.h"
#include "Users.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString PanelWidthKey = QStringLiteral("Form_RiZhi_PageControl_RiZhi");

} // namespace

TForm_RiZhi::TForm_RiZhi(QWidget *parent)
    : TForm_MDIChildTemplate(parent)
{
    setObjectName(QStringLiteral("Form_RiZhi"));
    setWindowTitle(QStringLiteral("操作日志"));
    buildUi();
    // Needs the grid that buildUi creates, so it must come after it.
    registerGrid(DBGridEh_TuiHuo);
    // Hidden without the clear right; ToolButton_ClearClick checks the right again because it is
    // public.
    if (QAction *clear = findChild<QAction *>(QStringLiteral("ToolButton_Clear")))
        clear->setVisible(HasPermission(OperationLog::ClearPermission));
    // The window opens already filled for the default range and an empty keyword.
    run([this] { BitBtn_QueryClick(); });
}

TForm_RiZhi::~TForm_RiZhi() = default;

void TForm_RiZhi::run(const std::function<void()> &step)
{
    RunShowingDbError("operation log", step);
}

void TForm_RiZhi::buildUi()
{
    QToolBar *toolBar = createToolBar(QStringLiteral("ToolBar_RiZhi"));
    addToolButton(toolBar, "ToolButton_Clear", QStringLiteral("清空"), QStyle::SP_DialogResetButton,
                  [this] { run([this] { ToolButton_ClearClick(); }); });
    addToolButton(toolBar, "ToolButton_Refresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload,
                  [this] { run([this] { ToolButton_RefreshClick(); }); });
    toolBar->addSeparator();
    addExitButton(toolBar);

    const QueryPanel panel = BuildQueryPanel(this, QStringLiteral("PageControl_RiZhi"), QStringLiteral("日志查询"),
                                             QStringLiteral("按时间查询"), DefaultRangeStart(), DefaultRangeEnd(),
                                             QStringLiteral("关键字："));
    PageControl_RiZhi = panel.tabs;
    GroupBox_Time = panel.time;
    Edit_KeyWord = panel.keyword;
    // The range box's query button and Enter in the keyword box both rerun the query with the
    // panel's current values.
    connect(GroupBox_Time, &TimeRangeBox::queryClicked, this, [this] { run([this] { BitBtn_QueryClick(); }); });
    connect(Edit_KeyWord, &QLineEdit::returnPressed, this, [this] { run([this] { BitBtn_QueryClick(); }); });

    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    DBGridEh_TuiHuo = new DataGrid(QStringLiteral("DBGridEh_TuiHuo"), this);
    DBGridEh_TuiHuo->setAlternatingRowColors(true);
    DBGridEh_TuiHuo->setColumns({
        DataGridColumn(QStringLiteral("MiaoShu"), QStringLiteral("操作描述"), 520)
            .withFooter(Footer::Count, QStringLiteral("累计：0条")),
        DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("操作时间"), 150, Format::DateTime),
    });

    LayOutListWindow(this, toolBar, PageControl_RiZhi, DBGridEh_TuiHuo, PanelWidthKey);
}

void TForm_RiZhi::BitBtn_QueryClick()
{
    const SqlStatement statement =
        OperationLog::List(GroupBox_Time->range(), GroupBox_Time->start(), GroupBox_Time->end(), Edit_KeyWord->text());
    DBGridEh_TuiHuo->openPaged(statement);
}

// Does not reread the panel, so a changed range or keyword takes effect only through the query.
void TForm_RiZhi::ToolButton_RefreshClick()
{
    DBGridEh_TuiHuo->reopen();
}

// Stops without the right, on an empty grid, or on any answer but 6. Only the rows the grid shows
// are cleared, and the grid reopens only when Clear succeeds.
void TForm_RiZhi::ToolButton_ClearClick()
{
    if (!HasPermission(OperationLog::ClearPermission) || DBGridEh_TuiHuo->rowCount() == 0)
        return;
    if (AskMsg(QStringLiteral("确定要清除这些记录？"), 1, 1) != 6)
        return;
    if (OperationLog::Clear(ShownRowIds(DBGridEh_TuiHuo)))
        DBGridEh_TuiHuo->reopen();
}
