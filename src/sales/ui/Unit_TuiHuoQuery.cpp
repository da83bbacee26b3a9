/*
 * Shows the returns log for a time range. The left tab holds a TimeRangeBox; its query signal,
 * like the constructor, builds SaleReturns::LogQuery and opens the statement in the paged grid.
 * Refresh reloads the grid in place. Clear deletes the listed rows by ID through
 * SaleReturns::ClearLog. reportDbError logs and shows database errors from querying and
 * refreshing, so a failure leaves the window open.
 */
#include "Unit_TuiHuoQuery.h"

#include "AppGlobals.h"
#include "DataGrid.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "SaleReturns.h"
#include "TimeRangeBox.h"
#include "Users.h"

#include <QAction>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Settings key under which keepPanelWidth stores the left panel's width; DefaultPanelWidth applies
// until a width is stored.
const QString PanelWidthKey = QStringLiteral("Form_TuiHuoQuery_PageControl_TuiHuo_Width");
constexpr int DefaultPanelWidth = 249;
constexpr int ClearPermission = 21;

// Logs the text under lcCounter, then shows the same text to the user.
void reportDbError(const DbError &error)
{
    qCWarning(lcCounter).noquote() << "returns query:" << error.text();
    ShowMsg(error.text());
}

} // namespace

TForm_TuiHuoQuery::TForm_TuiHuoQuery(QWidget *parent) : TForm_MDIChildTemplate(parent)
{
    setObjectName(QStringLiteral("Form_TuiHuoQuery"));
    setWindowTitle(QStringLiteral("退货查询"));
    buildUi();
    registerGrid(DBGridEh_TuiHuo);
    // The clear command is offered to holders of its permission only.
    const bool mayClear = HasPermission(ClearPermission);
    ToolButton_Clear->setVisible(mayClear);
    m_clearSeparator->setVisible(mayClear);
    keepPanelWidth(m_panelSplitter, PanelWidthKey, DefaultPanelWidth);
    // The first query runs in the constructor, so the window opens filled with the range from
    // DefaultRangeStart to DefaultRangeEnd.
    try {
        BitBtn_QueryClick();
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

void TForm_TuiHuoQuery::buildUi()
{
    QToolBar *toolBar = createToolBar(QStringLiteral("ToolBar_TuiHuo"));
    addToolButton(toolBar, "ToolButton_Refresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload,
                  [this] { ToolButton_RefreshClick(); });
    ToolButton_Clear = addToolButton(toolBar, "ToolButton_Clear", QStringLiteral("清空"), QStyle::SP_TrashIcon,
                                     [this] { ToolButton_ClearClick(); });
    m_clearSeparator = toolBar->addSeparator();
    addExitButton(toolBar);

    PageControl_TuiHuo = new QTabWidget(this);
    PageControl_TuiHuo->setObjectName(QStringLiteral("PageControl_TuiHuo"));
    auto *page = new QWidget(PageControl_TuiHuo);
    page->setObjectName(QStringLiteral("TabSheet_Query"));
    GroupBox_Time = new TimeRangeBox(QStringLiteral("按退货时间查询"), DefaultRangeStart(), DefaultRangeEnd(), page);
    connect(GroupBox_Time, &TimeRangeBox::queryClicked, this, [this] {
        try {
            BitBtn_QueryClick();
        } catch (const DbError &error) {
            reportDbError(error);
        }
    });
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(GroupBox_Time);
    pageLayout->addStretch();
    PageControl_TuiHuo->addTab(page, QStringLiteral("退货查询"));

    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    DBGridEh_TuiHuo = new DataGrid(QStringLiteral("DBGridEh_TuiHuo"), this);
    DBGridEh_TuiHuo->setAlternatingRowColors(true);
    DBGridEh_TuiHuo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh_TuiHuo->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Only the returned quantity and the refund carry Sum footers, so the totals cover what went
    // back, not the original amounts.
    DBGridEh_TuiHuo->setColumns({
        DataGridColumn(QStringLiteral("HostName"), QStringLiteral("主机号"), 80),
        DataGridColumn(QStringLiteral("UserName"), QStringLiteral("操作人"), 80),
        DataGridColumn(QStringLiteral("Name"), QStringLiteral("物品名称"), 140),
        DataGridColumn(QStringLiteral("BianHao"), QStringLiteral("编号"), 90),
        DataGridColumn(QStringLiteral("YuanShuLiang"), QStringLiteral("原数量"), 70, Format::Number),
        DataGridColumn(QStringLiteral("YuanJinE"), QStringLiteral("原金额"), 80, Format::Money),
        DataGridColumn(QStringLiteral("ShuLiang"), QStringLiteral("退货数量"), 70, Format::Number).withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("JinE"), QStringLiteral("退还金额"), 80, Format::Money).withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("SellDt"), QStringLiteral("销售时间"), 140, Format::DateTime),
        DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("退货时间"), 140, Format::DateTime),
        DataGridColumn(QStringLiteral("BeiZhu"), QStringLiteral("备注"), 160),
    });

    m_panelSplitter = new QSplitter(Qt::Horizontal, this);
    m_panelSplitter->setObjectName(QStringLiteral("Splitter_TuiHuo"));
    m_panelSplitter->addWidget(PageControl_TuiHuo);
    m_panelSplitter->addWidget(DBGridEh_TuiHuo);
    // The grid takes all extra width, and neither side can be collapsed to nothing.
    m_panelSplitter->setStretchFactor(1, 1);
    m_panelSplitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_panelSplitter, 1);
}

void TForm_TuiHuoQuery::BitBtn_QueryClick()
{
    const SqlStatement statement =
        SaleReturns::LogQuery(GroupBox_Time->range(), GroupBox_Time->start(), GroupBox_Time->end());
    // BitBtn_QueryClick lets DbError pass; both of its callers catch it and report it.
    DBGridEh_TuiHuo->openPaged(statement);
}

void TForm_TuiHuoQuery::ToolButton_RefreshClick()
{
    try {
        DBGridEh_TuiHuo->RefreshKeepPosition();
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

void TForm_TuiHuoQuery::ToolButton_ClearClick()
{
    // The permission is checked here as well as by hiding the button; an empty grid returns before
    // anything is asked.
    if (!HasPermission(ClearPermission) || DBGridEh_TuiHuo->rowCount() == 0)
        return;
    if (AskMsg(QStringLiteral("确定要清空记录？"), 1, 1) != 6)
        return;
    // IDs come from the ID field of each row the grid reports, so only the listed records are
    // passed to ClearLog.
    QList<qint64> ids;
    for (int row = 0; row < DBGridEh_TuiHuo->rowCount(); ++row)
        ids << DBGridEh_TuiHuo->value(row, QStringLiteral("ID")).toLongLong();
    // A failure rolls back without a message (it is logged).
    SaleReturns::ClearLog(ids);
    // Reloads afterwards so the grid shows what ClearLog left, whether it succeeded or rolled
    // back.
    ToolButton_RefreshClick();
}
