/*
 * Builds and drives the cash-book list window: a toolbar, a query panel with a time range and a
 * keyword, and a paged grid of entries with a count on the name column and a sum on the amount
 * column. Each query rebuilds the statement with AccountBook::List and resets the 查看 choice to
 * all; 查看 then narrows the rows by LeiBie. Adding and editing go through TForm_ZhangWuEdit, and
 * deleting and clearing go through AccountBook, each followed by a refresh that keeps the grid's
 * position. The window runs its first query as soon as it is built.
 */
#include "Unit_ZhangWuManager.h"

#include "AccountBook.h"
#include "AppGlobals.h"
#include "ChoiceMenu.h"
#include "DataGrid.h"
#include "Database.h"
#include "ListWindowParts.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "TimeRangeBox.h"
#include "Unit_ZhangWuEdit.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString PanelWidthKey = QStringLiteral("Form_ZhangWuManager_PageControl_ZhangWu");

} // namespace

TForm_ZhangWuManager::TForm_ZhangWuManager(QWidget *parent)
    : TForm_MDIChildTemplate(parent)
{
    setObjectName(QStringLiteral("Form_ZhangWuManager"));
    setWindowTitle(QStringLiteral("账务管理"));
    buildUi();
    registerGrid(DBGridEh_ZhangWu);
    // buildUi creates the grid, so it has to precede registerGrid and this first query.
    run([this] { BitBtn_QueryClick(); });
}

TForm_ZhangWuManager::~TForm_ZhangWuManager() = default;

void TForm_ZhangWuManager::run(const std::function<void()> &step)
{
    // Every toolbar action, query and double-click passes through here and is handed to
    // RunShowingDbError with this window's label.
    RunShowingDbError("cash book", step);
}

void TForm_ZhangWuManager::buildUi()
{
    QToolBar *toolBar = createToolBar(QStringLiteral("ToolBar_ZhangWu"));
    addToolButton(toolBar, "ToolButton_Add", QStringLiteral("添加"), QStyle::SP_FileDialogNewFolder,
                  [this] { run([this] { ToolButton_AddClick(); }); });
    addToolButton(toolBar, "ToolButton_Edit", QStringLiteral("编辑"), QStyle::SP_FileDialogDetailedView,
                  [this] { run([this] { ToolButton_EditClick(); }); });
    addToolButton(toolBar, "ToolButton_Delete", QStringLiteral("删除"), QStyle::SP_TrashIcon,
                  [this] { run([this] { ToolButton_DeleteClick(); }); });
    addToolButton(toolBar, "ToolButton_Clear", QStringLiteral("清空"), QStyle::SP_DialogResetButton,
                  [this] { run([this] { ToolButton_ClearClick(); }); });
    addToolButton(toolBar, "ToolButton_Refresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload,
                  [this] { run([this] { ToolButton_RefreshClick(); }); });
    QAction *view = addToolButton(toolBar, "ToolButton_View", QStringLiteral("查看"), QStyle::SP_FileDialogListView);
    // The menu starts on index 0 (all), and each item passes its index to SetKindFilter.
    m_viewMenu = AttachChoiceMenu(toolBar, view,
                                  {{QStringLiteral("MenuItem_All"), QStringLiteral("全部")},
                                   {QStringLiteral("MenuItem_ShouRu"), QStringLiteral("收入")},
                                   {QStringLiteral("MenuItem_ZhiChu"), QStringLiteral("支出")}},
                                  0, [this](int kind) { SetKindFilter(kind); });
    toolBar->addSeparator();
    addExitButton(toolBar);

    const QueryPanel panel = BuildQueryPanel(this, QStringLiteral("PageControl_ZhangWu"), QStringLiteral("账务查询"),
                                             QStringLiteral("按时间查询"), DefaultRangeStart(), DefaultRangeEnd(),
                                             QStringLiteral("关键字："));
    PageControl_ZhangWu = panel.tabs;
    GroupBox_Time = panel.time;
    Edit_KeyWord = panel.keyword;
    connect(GroupBox_Time, &TimeRangeBox::queryClicked, this, [this] { run([this] { BitBtn_QueryClick(); }); });
    // The keyword queries only on Enter or through the time box's query button, not on every
    // keystroke.
    connect(Edit_KeyWord, &QLineEdit::returnPressed, this, [this] { run([this] { BitBtn_QueryClick(); }); });

    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    DBGridEh_ZhangWu = new DataGrid(QStringLiteral("DBGridEh_ZhangWu"), this);
    DBGridEh_ZhangWu->setAlternatingRowColors(true);
    DBGridEh_ZhangWu->setColumns({
        DataGridColumn(QStringLiteral("Name"), QStringLiteral("账务名称"), 140)
            .withFooter(Footer::Count, QStringLiteral("累计：") + App().NumberFormat + QStringLiteral("笔")),
        DataGridColumn(QStringLiteral("ShiJiJinE"), QStringLiteral("金额"), 100, Format::Money).withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("LeiBie"), QStringLiteral("类别"), 60),
        DataGridColumn(QStringLiteral("FaShengDt"), QStringLiteral("发生时间"), 100, Format::Date),
        DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("录入时间"), 100, Format::Date),
        DataGridColumn(QStringLiteral("UName"), QStringLiteral("操作人"), 80),
        DataGridColumn(QStringLiteral("BeiZhu"), QStringLiteral("备注"), 220),
    });
    // Double-clicking a row does the same as the edit button.
    connect(DBGridEh_ZhangWu, &QAbstractItemView::doubleClicked, this,
            [this] { run([this] { ToolButton_EditClick(); }); });

    LayOutListWindow(this, toolBar, PageControl_ZhangWu, DBGridEh_ZhangWu, PanelWidthKey);
}

void TForm_ZhangWuManager::BitBtn_QueryClick()
{
    // Resetting to all before the new statement keeps an old 查看 choice from narrowing the new
    // result.
    SetKindFilter(0);
    const SqlStatement statement =
        AccountBook::List(GroupBox_Time->range(), GroupBox_Time->start(), GroupBox_Time->end(), Edit_KeyWord->text());
    DBGridEh_ZhangWu->openPaged(statement);
}

void TForm_ZhangWuManager::SetKindFilter(int kind)
{
    // 0 clears the LeiBie filter, 1 keeps Income, and any other value keeps Expense; for example,
    // kind 2 and kind 5 both show expenses.
    SetChoice(m_viewMenu, kind);
    // In SQL: the book can be long.
    DBGridEh_ZhangWu->setFieldFilter(QStringLiteral("LeiBie"), kind == 0   ? QVariant()
                                                               : kind == 1 ? QVariant(AccountBook::Income)
                                                                           : QVariant(AccountBook::Expense));
}

void TForm_ZhangWuManager::ToolButton_AddClick()
{
    TForm_ZhangWuEdit form(this);
    form.exec();
    // The grid is refreshed whatever the dialog returns, since entries may have been added before
    // it was closed with 关闭.
    DBGridEh_ZhangWu->RefreshKeepPosition();
}

void TForm_ZhangWuManager::ToolButton_EditClick()
{
    // With no current row, nothing happens.
    if (DBGridEh_ZhangWu->currentRow() < 0)
        return;
    TForm_ZhangWuEdit form(this, DBGridEh_ZhangWu->currentValue(QStringLiteral("ID")).toLongLong());
    // Only ResultOK refreshes; closing with 关闭 leaves the grid as it was.
    if (form.exec() == TForm_DialogTemplate::ResultOK)
        DBGridEh_ZhangWu->RefreshKeepPosition();
}

void TForm_ZhangWuManager::ToolButton_DeleteClick()
{
    // A message is shown when the grid is empty or has no current row.
    if (DBGridEh_ZhangWu->rowCount() == 0 || DBGridEh_ZhangWu->currentRow() < 0) {
        ShowMsg(QStringLiteral("没有可以删除的记录！"));
        return;
    }
    // The entry is deleted only when AskMsg returns 6.
    if (AskMsg(QStringLiteral("确定要删除该租赁记录？"), 1, 1) != 6)
        return;
    if (!AccountBook::Delete(DBGridEh_ZhangWu->currentValue(QStringLiteral("ID")).toLongLong()))
        return;   // rolled back; the failure is in the error log
    ShowMsg(QStringLiteral("该记录删除完成！"));
    DBGridEh_ZhangWu->RefreshKeepPosition();
}

void TForm_ZhangWuManager::ToolButton_ClearClick()
{
    if (DBGridEh_ZhangWu->rowCount() == 0)
        return;
    if (AskMsg(QStringLiteral("确定要删除该租赁记录？"), 1, 1) != 6)
        return;
    // Passes the ids that ShownRowIds takes from the grid, and refreshes only when Clear reports
    // success.
    if (AccountBook::Clear(ShownRowIds(DBGridEh_ZhangWu)))
        DBGridEh_ZhangWu->RefreshKeepPosition();
}

void TForm_ZhangWuManager::ToolButton_RefreshClick()
{
    DBGridEh_ZhangWu->RefreshKeepPosition();
}
