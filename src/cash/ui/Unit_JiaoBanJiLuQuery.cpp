/*
 * MDI list window of shift handovers. A time-range box on the left selects the handovers shown in
 * the upper grid. The lower grid shows the figures of whichever handover row is current.
 * BitBtn_QueryClick opens the shift grid from a ShiftRecordQuery statement built from the box.
 * showFigures reopens the detail grid for the current row's JiaoBanNum after each query and
 * refresh and on each row change. The splitter sizes are read from per-user configuration in the
 * constructor and written back in the destructor. Database errors are caught at each entry point,
 * logged and shown.
 */
#include "Unit_JiaoBanJiLuQuery.h"

#include "AppGlobals.h"
#include "DataGrid.h"
#include "Logging.h"
#include "TimeRangeBox.h"
#include "Database.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "ShiftRecordQuery.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Per-user sizes of the window.
const QString PanelWidthKey = QStringLiteral("PageControl_JiaoBan_Width");
const QString GridHeightKey = QStringLiteral("DBGridEh_JiaoBanJiLu_Height");

// Logs and shows a database error; shared by the handlers below that catch one.
void reportDbError(const DbError &error)
{
    qCWarning(lcCash).noquote() << "shift record query:" << error.text();
    ShowMsg(error.text());
}

} // namespace

TForm_JiaoBanJiLuQuery::TForm_JiaoBanJiLuQuery(QWidget *parent)
    : TForm_MDIChildTemplate(parent)
{
    setObjectName(QStringLiteral("Form_JiaoBanJiLuQuery"));
    setWindowTitle(QStringLiteral("交班记录查询"));
    buildUi();
    registerGrid(DBGridEh_JiaoBanJiLu);
    registerGrid(DBGridEh_JiaoBanDetail);
    try {
        TMyDataModule *dm = MyDataModule();
        // With no data module the defaults 249 and 500 apply. A stored size of zero or less also
        // falls back to the default below.
        const int width = dm ? dm->GetConfigInt(PanelWidthKey, 249, 0) : 249;
        const int height = dm ? dm->GetConfigInt(GridHeightKey, 500, 0) : 500;
        m_panelSplitter->setSizes({width > 0 ? width : 249, 1000});
        m_gridSplitter->setSizes({height > 0 ? height : 500, 200});
        // The first query runs here, so the window opens with the default range already loaded.
        // Its errors share this catch with the size reads.
        BitBtn_QueryClick();
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

// The splitters are children of this window and still exist in this body, because Qt deletes
// children later, in the base destructor. Errors here are only logged, not shown.
TForm_JiaoBanJiLuQuery::~TForm_JiaoBanJiLuQuery()
{
    try {
        if (TMyDataModule *dm = MyDataModule()) {
            if (!m_panelSplitter->sizes().isEmpty())
                dm->SetConfigInt(PanelWidthKey, m_panelSplitter->sizes().constFirst(), 0);
            if (!m_gridSplitter->sizes().isEmpty())
                dm->SetConfigInt(GridHeightKey, m_gridSplitter->sizes().constFirst(), 0);
        }
    } catch (const DbError &error) {
        qCWarning(lcCash).noquote() << "shift record query sizes:" << error.text();
    }
}

void TForm_JiaoBanJiLuQuery::buildUi()
{
    QToolBar *toolBar = createToolBar(QStringLiteral("ToolBar_JiaoBan"));
    addToolButton(toolBar, "ToolButton_Refresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload,
                  [this] { ToolButton_RefreshClick(); });
    toolBar->addSeparator();
    addExitButton(toolBar);

    // Left: the time range of the handovers.
    PageControl_JiaoBan = new QTabWidget(this);
    // Left panel: the query page, holding the time-range box.
    PageControl_JiaoBan->setObjectName(QStringLiteral("PageControl_JiaoBan"));
    auto *page = new QWidget(PageControl_JiaoBan);
    page->setObjectName(QStringLiteral("TabSheet_Query"));
    GroupBox_Time = new TimeRangeBox(QStringLiteral("按登录时间查询"), ShiftRecordQuery::DefaultStart(), ShiftRecordQuery::DefaultEnd(), page);
    // BitBtn_QueryClick lets DbError escape, so each caller wraps it in its own try, this one
    // included.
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
    PageControl_JiaoBan->addTab(page, QStringLiteral("交班记录查询"));

    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    // The count footer text puts App().NumberFormat between the two captions; both grids use it.
    const QString countFormat = QStringLiteral("累计：") + App().NumberFormat + QStringLiteral("笔");
    DBGridEh_JiaoBanJiLu = new DataGrid(QStringLiteral("DBGridEh_JiaoBanJiLu"), this);
    DBGridEh_JiaoBanJiLu->setAlternatingRowColors(true);
    DBGridEh_JiaoBanJiLu->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh_JiaoBanJiLu->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The keys name fields of the statement's rows. showFigures reads JiaoBanNum from the current
    // row, although no column shows it.
    DBGridEh_JiaoBanJiLu->setColumns({
        DataGridColumn(QStringLiteral("UserName"), QStringLiteral("交班人"), 90).withFooter(Footer::Count, countFormat),
        DataGridColumn(QStringLiteral("HostID"), QStringLiteral("主机ID"), 80),
        DataGridColumn(QStringLiteral("YuanShiBeiYongJin"), QStringLiteral("上班遗留备用金"), 100, Format::Money),
        DataGridColumn(QStringLiteral("ShiJiBeiYongJin"), QStringLiteral("实际遗留备用机"), 100, Format::Money),
        DataGridColumn(QStringLiteral("BeiZhu"), QStringLiteral("备用金说明"), 220),
        DataGridColumn(QStringLiteral("BeiYongJin"), QStringLiteral("本班遗留备用金"), 100, Format::Money),
        DataGridColumn(QStringLiteral("TiZou"), QStringLiteral("提走现金"), 90, Format::Money),
        DataGridColumn(QStringLiteral("LiuYan"), QStringLiteral("交班备注"), 140),
        DataGridColumn(QStringLiteral("LoginDt"), QStringLiteral("登录时间"), 140, Format::DateTime),
        DataGridColumn(QStringLiteral("JiaoBanDt"), QStringLiteral("交班时间"), 140, Format::DateTime),
    });

    DBGridEh_JiaoBanDetail = new DataGrid(QStringLiteral("DBGridEh_JiaoBanDetail"), this);
    DBGridEh_JiaoBanDetail->setAlternatingRowColors(true);
    DBGridEh_JiaoBanDetail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh_JiaoBanDetail->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh_JiaoBanDetail->setColumns({
        DataGridColumn(QStringLiteral("Name"), QStringLiteral("类别"), 140).withFooter(Footer::Count, countFormat),
        DataGridColumn(QStringLiteral("CValue"), QStringLiteral("值"), 120).alignedRight(),
    });
    // Every row change reopens the detail grid, so moving through the shift list runs one figures
    // query per row.
    connect(DBGridEh_JiaoBanJiLu, &DataGrid::currentRowChanged, this, [this] {
        try {
            showFigures();
        } catch (const DbError &error) {
            reportDbError(error);
        }
    });

    m_gridSplitter = new QSplitter(Qt::Vertical, this);
    m_gridSplitter->setObjectName(QStringLiteral("Splitter_Grids"));
    m_gridSplitter->addWidget(DBGridEh_JiaoBanJiLu);
    m_gridSplitter->addWidget(DBGridEh_JiaoBanDetail);
    // The shift grid takes any extra height; collapsing is switched off, so neither grid can be
    // dragged away.
    m_gridSplitter->setStretchFactor(0, 1);
    m_gridSplitter->setChildrenCollapsible(false);

    m_panelSplitter = new QSplitter(Qt::Horizontal, this);
    m_panelSplitter->setObjectName(QStringLiteral("Splitter_JiaoBan"));
    m_panelSplitter->addWidget(PageControl_JiaoBan);
    m_panelSplitter->addWidget(m_gridSplitter);
    m_panelSplitter->setStretchFactor(1, 1);
    m_panelSplitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_panelSplitter, 1);
}

void TForm_JiaoBanJiLuQuery::BitBtn_QueryClick()
{
    // The detail grid is closed before the shift grid reopens. If opening throws, no figures from
    // an earlier shift stay on screen.
    DBGridEh_JiaoBanDetail->close();
    const TimeRange range = GroupBox_Time->range();
    const ShiftRecordQuery::Statement statement =
        ShiftRecordQuery::Shifts(range, GroupBox_Time->start(), GroupBox_Time->end());
    DBGridEh_JiaoBanJiLu->open(statement.sql, statement.params);
    showFigures();
}

void TForm_JiaoBanJiLuQuery::ToolButton_RefreshClick()
{
    try {
        // showFigures runs after the refresh, so the detail grid matches whichever row is current
        // then.
        DBGridEh_JiaoBanJiLu->RefreshKeepPosition();
        showFigures();
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

// The figures of the shift in the current row of the shift grid.
void TForm_JiaoBanJiLuQuery::showFigures()
{
    // A closed or empty shift grid closes the detail grid instead of querying without a key.
    if (!DBGridEh_JiaoBanJiLu->isOpen() || DBGridEh_JiaoBanJiLu->currentRow() < 0) {
        DBGridEh_JiaoBanDetail->close();
        return;
    }
    const ShiftRecordQuery::Statement statement =
        ShiftRecordQuery::Figures(DBGridEh_JiaoBanJiLu->currentValue(QStringLiteral("JiaoBanNum")).toString());
    DBGridEh_JiaoBanDetail->open(statement.sql, statement.params);
}
