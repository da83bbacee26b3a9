/*
 * Implements the MDI window for browsing past stock-taking records. The left tabs offer a tree of
 * batch numbers and a keyword search. Each route gets a SqlStatement from StockTaking and hands it
 * to open(), which shows it paged in the read-only grid and reports database errors. Printing and
 * export reuse StockTakingView from the stock-taking window on the grid's current rows. The width
 * of the left panel is remembered through keepPanelWidth.
 */
#include "Unit_PanDianQuery.h"

#include "AppGlobals.h"
#include "DataGrid.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "ReportExport.h"
#include "SqlStatement.h"
#include "StockTaking.h"
#include "Unit_PanDian.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Settings key for the left panel's width; DefaultPanelWidth applies when no width is stored.
const QString PanelWidthKey = QStringLiteral("Form_PanDianQuery_PageControl_Left_Width");
constexpr int DefaultPanelWidth = 201;
constexpr int BatchRole = Qt::UserRole;   // the batch number; empty on the top node

void reportDbError(const DbError &error)
{
    qCWarning(lcStock).noquote() << "stock-taking records:" << error.text();
    ShowMsg(error.text());
}

} // namespace

// The grid is registered and the panel width applied before any data loads.
TForm_PanDianQuery::TForm_PanDianQuery(QWidget *parent) : TForm_MDIChildTemplate(parent)
{
    setObjectName(QStringLiteral("Form_PanDianQuery"));
    setWindowTitle(QStringLiteral("盘点记录查询"));
    buildUi();
    registerGrid(DBGridEh_WuPin);
    keepPanelWidth(m_panelSplitter, PanelWidthKey, DefaultPanelWidth);
    // A failure to load the batch list is shown, and the window still opens with an empty tree.
    try {
        LoadBatches();
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

void TForm_PanDianQuery::buildUi()
{
    QToolBar *toolBar = createToolBar(QStringLiteral("ToolBar1"));
    addToolButton(toolBar, "ToolButton_Print", QStringLiteral("打印盘点结果"), QStyle::SP_FileDialogDetailedView,
                  [this] { ToolButton_PrintClick(); });
    addToolButton(toolBar, "ToolButton_Excel", QStringLiteral("导出到Excel"), QStyle::SP_DialogSaveButton,
                  [this] { ToolButton_ExportClick(ExportFormat::Xlsx); });
    addToolButton(toolBar, "ToolButton_Web", QStringLiteral("导出到Web"), QStyle::SP_DriveNetIcon,
                  [this] { ToolButton_ExportClick(ExportFormat::Html); });
    toolBar->addSeparator();
    addExitButton(toolBar);

    PageControl_Left = new QTabWidget(this);
    PageControl_Left->setObjectName(QStringLiteral("PageControl_Left"));
    TreeView_PiHao = new QTreeWidget(PageControl_Left);
    TreeView_PiHao->setObjectName(QStringLiteral("TreeView_PiHao"));
    TreeView_PiHao->setHeaderHidden(true);
    // Only a change of current item loads records, so clicking the node that is already current
    // does not reload.
    connect(TreeView_PiHao, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) { showBatch(item); });
    PageControl_Left->addTab(TreeView_PiHao, QStringLiteral("批次"));

    auto *queryPage = new QWidget(PageControl_Left);
    queryPage->setObjectName(QStringLiteral("TabSheet_Query"));
    auto *group = new QGroupBox(QStringLiteral("盘点查询"), queryPage);
    group->setObjectName(QStringLiteral("GroupBox_Query"));
    Edit_KeyWord = new QLineEdit(group);
    Edit_KeyWord->setObjectName(QStringLiteral("Edit_KeyWord"));
    Edit_KeyWord->setMaxLength(50);
    // Every change to the keyword runs the contains-search, keystroke by keystroke.
    connect(Edit_KeyWord, &QLineEdit::textChanged, this, [this] { Edit_KeyWordChange(); });
    BitBtn_Exact = new QPushButton(QStringLiteral("精确查询"), group);
    BitBtn_Exact->setObjectName(QStringLiteral("BitBtn_Exact"));
    connect(BitBtn_Exact, &QPushButton::clicked, this, &TForm_PanDianQuery::BitBtn_ExactClick);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(new QLabel(QStringLiteral("查询关键字："), group));
    groupLayout->addWidget(Edit_KeyWord);
    groupLayout->addWidget(BitBtn_Exact, 0, Qt::AlignRight);
    auto *pageLayout = new QVBoxLayout(queryPage);
    pageLayout->addWidget(group);
    pageLayout->addStretch();
    PageControl_Left->addTab(queryPage, QStringLiteral("查询"));

    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    DBGridEh_WuPin = new DataGrid(QStringLiteral("DBGridEh_WuPin"), this);
    // The grid is read-only and selects whole rows.
    DBGridEh_WuPin->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh_WuPin->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh_WuPin->setColumns({
        DataGridColumn(QStringLiteral("PiHao"), QStringLiteral("盘点批号"), 120),
        DataGridColumn(QStringLiteral("Name"), QStringLiteral("商品名称"), 160),
        DataGridColumn(QStringLiteral("BianHao"), QStringLiteral("商品编号"), 100),
        DataGridColumn(QStringLiteral("ShuLiang"), QStringLiteral("库存数量"), 80, Format::Number).withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("PanDianShuLiang"), QStringLiteral("盘点数量"), 80, Format::Number)
            .withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("YingKui"), QStringLiteral("盈亏"), 70, Format::Number).withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("DanWei"), QStringLiteral("单位"), 50),
        DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("盘点时间"), 140, Format::DateTime),
    });
    StockTakingView::ColourByGainLoss(DBGridEh_WuPin);
    auto *detail = new QTabWidget(this);
    detail->setObjectName(QStringLiteral("PageControl_MingXi"));
    detail->addTab(DBGridEh_WuPin, QStringLiteral("盘点明细"));

    m_panelSplitter = new QSplitter(Qt::Horizontal, this);
    m_panelSplitter->setObjectName(QStringLiteral("Splitter_PanDian"));
    m_panelSplitter->addWidget(PageControl_Left);
    m_panelSplitter->addWidget(detail);
    m_panelSplitter->setStretchFactor(1, 1);
    // Neither side of the splitter can be collapsed to zero width.
    m_panelSplitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_panelSplitter, 1);
}

void TForm_PanDianQuery::LoadBatches()
{
    // Blocking the tree's signals keeps clear() and the new items from firing currentItemChanged,
    // and with it showBatch, during the rebuild. The blocker lifts when the function returns,
    // including when Batches() throws.
    const QSignalBlocker quiet(TreeView_PiHao);
    TreeView_PiHao->clear();
    // All batches hang under one top node whose batch value is empty.
    auto *top = new QTreeWidgetItem(TreeView_PiHao, {QStringLiteral("盘点批号")});
    top->setData(0, BatchRole, QString());
    for (const QString &batch : StockTaking::Batches()) {
        auto *node = new QTreeWidgetItem(top, {batch});
        node->setData(0, BatchRole, batch);
    }
    TreeView_PiHao->expandAll();
}

void TForm_PanDianQuery::open(const SqlStatement &statement)
{
    try {
        // Results are shown page by page; a database error is reported and the grid is left as it
        // was.
        DBGridEh_WuPin->openPaged(statement);
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

void TForm_PanDianQuery::showBatch(QTreeWidgetItem *item)
{
    // A null current item loads nothing. Selecting the top node asks StockTaking for records of an
    // empty batch number.
    if (item)
        open(StockTaking::Records(item->data(0, BatchRole).toString()));
}

void TForm_PanDianQuery::Edit_KeyWordChange()
{
    const SqlStatement statement = StockTaking::RecordsWithCodeContaining(Edit_KeyWord->text());
    // When StockTaking returns an empty statement for this text, the grid keeps what it shows.
    if (!statement.sql.isEmpty())
        open(statement);
}

void TForm_PanDianQuery::BitBtn_ExactClick()
{
    // Runs even when the keyword is empty, passing the text unchanged.
    open(StockTaking::RecordsWithCode(Edit_KeyWord->text()));
}

void TForm_PanDianQuery::ToolButton_PrintClick()
{
    // An empty grid does nothing and shows no message. This window always names the printer
    // ("打印人").
    if (DBGridEh_WuPin->rowCount() > 0)
        StockTakingView::Print(this, DBGridEh_WuPin, QStringLiteral("打印人：") + App().CurrentUser.UserName);
}

void TForm_PanDianQuery::ToolButton_ExportClick(ExportFormat format)
{
    if (DBGridEh_WuPin->rowCount() > 0)
        StockTakingView::Export(this, DBGridEh_WuPin, format);
}
