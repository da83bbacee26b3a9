/*
 * Shows delivery orders and lets staff work on them. A time range or keyword query fills the paged
 * order grid. The grid's current row drives the lines grid below it. The view menu filters orders
 * by state. The toolbar opens TForm_PeiSong to move an order on, and can also delete, print or
 * export the list. A second tab holds the order desk: overdue open orders, then the next seven
 * days, each order of which can be printed as a production slip. The splitter sizes are read from
 * config on first show and written back when the window is destroyed. Most database errors are
 * caught per action, logged and shown as a message.
 */
#include "Unit_PeiSongManager.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Database.h"
#include "DeliveryOrders.h"
#include "GridReport.h"
#include "Logging.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "OrderDesk.h"
#include "Report.h"
#include "ReportPreview.h"
#include "TimeRangeBox.h"
#include "Unit_PeiSong.h"
#include "Users.h"
#include "Utils.h"

#include <QAction>
#include <QActionGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Config key for the query panel's width. It is read on first show, where a missing or
// non-positive value falls back to 235, and saved by the destructor.
const QString PanelWidthKey = QStringLiteral("PeiSongManager_PageControl_FenLei_Width");
// Config key for the order grid's height in the vertical splitter. Missing or non-positive values
// fall back to 300, as with the panel width.
const QString GridHeightKey = QStringLiteral("PeiSongManager_DBGridEh_PeiSong_Height");
// Orders past their wanted time stand out in the order desk.
const QColor OverdueColour(0xC0, 0x10, 0x10);

// Logs the failure under lcOrders with a short label, then shows the same error text to the user.
// Most catch blocks here go through it; the destructor and the delete action only log.
void reportDbError(const char *what, const DbError &error)
{
    qCWarning(lcOrders).noquote().nospace() << what << ": " << error.text();
    ShowMsg(error.text());
}

// Columns of the detail band in the list report. Each order's rows come from SellRecord matched by
// PeiSongNum, set in fillListReport. They are a subset of the lines grid's columns.
QList<ReportColumn> lineReportColumns()
{
    using Kind = ReportColumn::Kind;
    return {ReportColumn(QStringLiteral("Name"), QStringLiteral("商品名称")),
            ReportColumn(QStringLiteral("BianHao"), QStringLiteral("商品编号")),
            ReportColumn(QStringLiteral("DanJia"), QStringLiteral("单价"), Kind::Money),
            ReportColumn(QStringLiteral("ShuLiang"), QStringLiteral("数量"), Kind::Number),
            ReportColumn(QStringLiteral("JinE"), QStringLiteral("金额"), Kind::Money),
            ReportColumn(QStringLiteral("ChiCun"), QStringLiteral("尺寸")),
            ReportColumn(QStringLiteral("KouWei"), QStringLiteral("口味")),
            ReportColumn(QStringLiteral("BeiZhu"), QStringLiteral("备注"))};
}

} // namespace

// buildUi must run first, because it creates the two grids that are registered here.
TForm_PeiSongManager::TForm_PeiSongManager(QWidget *parent)
    : TForm_MDIChildTemplate(parent)
{
    setObjectName(QStringLiteral("PeiSongManager"));
    setWindowTitle(QStringLiteral("配送管理"));
    buildUi();
    registerGrid(DBGridEh_PeiSong);
    registerGrid(DBGridEh_PeiSongRecord);
}

// Saves the first pane of each splitter. sizes().value(0, default) yields 235 or 300 if a splitter
// reports no panes. DbError is caught because an exception escaping a destructor would terminate
// the program.
TForm_PeiSongManager::~TForm_PeiSongManager()
{
    try {
        if (TMyDataModule *dm = MyDataModule()) {
            dm->SetConfigInt(PanelWidthKey, m_panelSplitter->sizes().value(0, 235), 0);
            dm->SetConfigInt(GridHeightKey, m_gridSplitter->sizes().value(0, 300), 0);
        }
    } catch (const DbError &error) {
        qCWarning(lcOrders).noquote() << "delivery window sizes:" << error.text();
    }
}

// Builds the toolbar, query panel, both grids and the order desk tree. The delete and delivery
// actions are kept in members so applyRights can hide them.
void TForm_PeiSongManager::buildUi()
{
    QToolBar *toolBar = createToolBar(QStringLiteral("ToolBar_PeiSong"));
    addToolButton(toolBar, "ToolButton_Print", QStringLiteral("打印"), QStyle::SP_FileDialogDetailedView,
                  [this] { ToolButton_PrintClick(); });
    addToolButton(toolBar, "ToolButton_ExportExcel", QStringLiteral("导出到Excel"), QStyle::SP_DialogSaveButton,
                  [this] { ExportList(true); });
    addToolButton(toolBar, "ToolButton_ExportWeb", QStringLiteral("导出到网页"), QStyle::SP_DriveNetIcon,
                  [this] { ExportList(false); });
    m_delete = addToolButton(toolBar, "ToolButton_Delete", QStringLiteral("删除"), QStyle::SP_TrashIcon,
                             [this] { ToolButton_DeleteClick(); });
    addToolButton(toolBar, "ToolButton_Refresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload,
                  [this] { ToolButton_RefreshClick(); });
    m_peiSong = addToolButton(toolBar, "ToolButton_PeiSong", QStringLiteral("自取配送"), QStyle::SP_ArrowForward,
                              [this] { ToolButton_PeiSongClick(); });
    // The view action gets no handler; its button opens the state menu instead.
    QAction *view = addToolButton(toolBar, "ToolButton_View", QStringLiteral("查看"), QStyle::SP_FileDialogListView);
    auto *viewMenu = new QMenu(this);
    m_viewGroup = new QActionGroup(this);
    // State ids map to menu object names through stateId + 1. For example, "全部记录" with -1 becomes
    // MenuItem_View0 and "配送完成" with 2 becomes MenuItem_View3. ViewFilter relies on this when it
    // re-checks the menu.
    const QList<QPair<QString, int>> views = {{QStringLiteral("还未配送"), 0},
                                              {QStringLiteral("正在配送"), 1},
                                              {QStringLiteral("配送完成"), 2},
                                              {QStringLiteral("全部记录"), -1}};
    for (const auto &[text, stateId] : views) {
        QAction *item = viewMenu->addAction(text);
        item->setObjectName(QStringLiteral("MenuItem_View") + QString::number(stateId + 1));
        item->setCheckable(true);
        // Only "全部记录" starts checked, matching the unfiltered grid after the first query.
        item->setChecked(stateId == -1);
        m_viewGroup->addAction(item);
        connect(item, &QAction::triggered, this, [this, stateId] { ViewFilter(stateId); });
    }
    view->setMenu(viewMenu);
    // InstantPopup makes a plain click open the menu, since the action itself has no handler.
    if (auto *button = qobject_cast<QToolButton *>(toolBar->widgetForAction(view)))
        button->setPopupMode(QToolButton::InstantPopup);
    addToolButton(toolBar, "ToolButton_Slip", QStringLiteral("制作单"), QStyle::SP_FileIcon, [this] { PrintSlip(); });
    toolBar->addSeparator();
    addExitButton(toolBar);

    // Left: the queries.
    PageControl_FenLei = new QTabWidget(this);
    PageControl_FenLei->setObjectName(QStringLiteral("PageControl_FenLei"));
    auto *page = new QWidget(PageControl_FenLei);
    const QDate today = Clock::today();
    // The default range is today from 0:00 to 23:00.
    GroupBox_Time = new TimeRangeBox(QStringLiteral("按日期查询"), QDateTime(today, QTime(0, 0)),
                                     QDateTime(today, QTime(23, 0)), page);
    // BitBtn_QueryClick does not catch database errors itself, so this caller does.
    connect(GroupBox_Time, &TimeRangeBox::queryClicked, this, [this] {
        try {
            BitBtn_QueryClick();
        } catch (const DbError &error) {
            reportDbError("delivery query", error);
        }
    });
    auto *keywordBox = new QGroupBox(QStringLiteral("多字段模糊"), page);
    LabeledEdit_KeyWord = new QLineEdit(keywordBox);
    LabeledEdit_KeyWord->setObjectName(QStringLiteral("LabeledEdit_KeyWord"));
    LabeledEdit_KeyWord->setMaxLength(50);
    auto *keywordLayout = new QVBoxLayout(keywordBox);
    keywordLayout->addWidget(new QLabel(QStringLiteral("输入查询关键字："), keywordBox));
    keywordLayout->addWidget(LabeledEdit_KeyWord);
    // Every keystroke reruns the search, and with it the lines grid.
    connect(LabeledEdit_KeyWord, &QLineEdit::textChanged, this, [this] { KeywordChanged(); });
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(GroupBox_Time);
    pageLayout->addWidget(keywordBox);
    pageLayout->addStretch();
    PageControl_FenLei->addTab(page, QStringLiteral("配送查询"));

    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    // Count footer text built around the app's number format.
    const QString countFormat = QStringLiteral("累计：") + App().NumberFormat + QStringLiteral("笔");
    DBGridEh_PeiSong = new DataGrid(QStringLiteral("DBGridEh_PeiSong"), this);
    DBGridEh_PeiSong->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh_PeiSong->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh_PeiSong->setColumns({
        DataGridColumn(QStringLiteral("PeiSongNum"), QStringLiteral("配送编号"), 130).withFooter(Footer::Count, countFormat),
        DataGridColumn(QStringLiteral("TiHuoDt"), QStringLiteral("客户要求到达时间"), 140, Format::DateTime),
        DataGridColumn(QStringLiteral("PeiSongState"), QStringLiteral("配送状态"), 80),
        DataGridColumn(QStringLiteral("SellNum"), QStringLiteral("销售编号"), 130),
        DataGridColumn(QStringLiteral("HuiYuanKaHao"), QStringLiteral("会员卡号"), 90),
        DataGridColumn(QStringLiteral("FangShi"), QStringLiteral("配送方式"), 70),
        DataGridColumn(QStringLiteral("DingJinZongJinE"), QStringLiteral("总金额"), 80, Format::Money).withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("YuKuan"), QStringLiteral("余款"), 100, Format::Money).withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("LianXiRen"), QStringLiteral("联系人"), 80),
        DataGridColumn(QStringLiteral("Phone"), QStringLiteral("联系电话"), 100),
        DataGridColumn(QStringLiteral("Addr"), QStringLiteral("收货地址"), 160),
        DataGridColumn(QStringLiteral("PeiSongRen"), QStringLiteral("配送人"), 70),
        DataGridColumn(QStringLiteral("PeiSongDt"), QStringLiteral("配送时间"), 140, Format::DateTime),
        DataGridColumn(QStringLiteral("WanChengDt"), QStringLiteral("完成时间"), 140, Format::DateTime),
        DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("订货时间"), 140, Format::DateTime),
    });
    // Rows in state 1 take the palette's Button colour and state 2 takes Mid. Any other state
    // keeps the grid's default colours.
    DBGridEh_PeiSong->setRowColorFunction([this](const DataGridRow &row) -> std::optional<QColor> {
        const int state = row.value(QStringLiteral("PeiSongStateID")).toInt();
        if (state == 1)
            return palette().color(QPalette::Button);
        if (state == 2)
            return palette().color(QPalette::Mid);
        return std::nullopt;
    });
    DBGridEh_PeiSongRecord = new DataGrid(QStringLiteral("DBGridEh_PeiSongRecord"), this);
    DBGridEh_PeiSongRecord->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh_PeiSongRecord->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh_PeiSongRecord->setColumns({
        DataGridColumn(QStringLiteral("Name"), QStringLiteral("商品名称"), 130).withFooter(Footer::Count, countFormat),
        DataGridColumn(QStringLiteral("BianHao"), QStringLiteral("商品编号"), 90),
        DataGridColumn(QStringLiteral("SellNum"), QStringLiteral("销售编号"), 130),
        DataGridColumn(QStringLiteral("PeiSongNum"), QStringLiteral("配送编号"), 130),
        DataGridColumn(QStringLiteral("DanJia"), QStringLiteral("单价"), 70, Format::Money),
        DataGridColumn(QStringLiteral("ShuLiang"), QStringLiteral("数量"), 60, Format::Number),
        DataGridColumn(QStringLiteral("DanWei"), QStringLiteral("单位"), 50),
        DataGridColumn(QStringLiteral("ZheKou"), QStringLiteral("折扣"), 60, Format::Number)
            .withNumberFormat(App().NumberFormat + QStringLiteral("折")),
        DataGridColumn(QStringLiteral("JinE"), QStringLiteral("金额"), 80, Format::Money).withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("DaoGou"), QStringLiteral("导购"), 70),
        DataGridColumn(QStringLiteral("BeiZhu"), QStringLiteral("备注"), 140),
        DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("销售时间"), 140, Format::DateTime),
    });
    // Moving to another order reloads its lines.
    connect(DBGridEh_PeiSong, &DataGrid::currentRowChanged, this, [this] { loadLines(); });

    m_gridSplitter = new QSplitter(Qt::Vertical, this);
    m_gridSplitter->setObjectName(QStringLiteral("Splitter_Grids"));
    m_gridSplitter->addWidget(DBGridEh_PeiSong);
    m_gridSplitter->addWidget(DBGridEh_PeiSongRecord);
    m_gridSplitter->setChildrenCollapsible(false);

    // The order desk: the coming week by wanted time.
    TreeWidget_Days = new QTreeWidget(this);
    TreeWidget_Days->setObjectName(QStringLiteral("TreeWidget_Days"));
    TreeWidget_Days->setHeaderLabels({QStringLiteral("日期 / 要求时间"), QStringLiteral("配送编号"),
                                      QStringLiteral("配送方式"), QStringLiteral("联系人"), QStringLiteral("联系电话"),
                                      QStringLiteral("商品"), QStringLiteral("收货地址"), QStringLiteral("配送状态")});
    TreeWidget_Days->header()->resizeSection(0, 260);
    TreeWidget_Days->header()->resizeSection(1, 130);
    TreeWidget_Days->header()->resizeSection(5, 220);
    // Double-clicking a day heading does nothing, because group rows carry an empty order number
    // that chosenOrder returns.
    connect(TreeWidget_Days, &QTreeWidget::itemDoubleClicked, this, [this] { PrintSlip(); });

    PageControl_View = new QTabWidget(this);
    PageControl_View->setObjectName(QStringLiteral("PageControl_View"));
    PageControl_View->addTab(m_gridSplitter, QStringLiteral("配送单列表"));
    PageControl_View->addTab(TreeWidget_Days, QStringLiteral("订单日程"));
    // The order desk is reloaded each time its tab (index 1) is shown, not when the list is
    // queried.
    connect(PageControl_View, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1)
            RefreshDays();
    });

    m_panelSplitter = new QSplitter(Qt::Horizontal, this);
    m_panelSplitter->setObjectName(QStringLiteral("Splitter_PeiSong"));
    m_panelSplitter->addWidget(PageControl_FenLei);
    m_panelSplitter->addWidget(PageControl_View);
    m_panelSplitter->setStretchFactor(1, 1);
    m_panelSplitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_panelSplitter, 1);
}

// The setup below runs once. Later shows skip it, including applyRights. Non-positive stored sizes
// fall back to the defaults. The second pane's 1000 and 200 only split the remaining space.
void TForm_PeiSongManager::showEvent(QShowEvent *event)
{
    TForm_MDIChildTemplate::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    try {
        TMyDataModule *dm = MyDataModule();
        const int width = dm ? dm->GetConfigInt(PanelWidthKey, 235, 0) : 235;
        const int height = dm ? dm->GetConfigInt(GridHeightKey, 300, 0) : 300;
        m_panelSplitter->setSizes({width > 0 ? width : 235, 1000});
        m_gridSplitter->setSizes({height > 0 ? height : 300, 200});
        BitBtn_QueryClick();
    } catch (const DbError &error) {
        reportDbError("delivery query", error);
    }
    // This sits outside the try, so rights are applied even when the first query fails.
    applyRights();
}

// Only hides or shows the actions. The delete and delivery slots do not check HasPermission
// themselves.
void TForm_PeiSongManager::applyRights()
{
    m_delete->setVisible(HasPermission(65));
    m_peiSong->setVisible(HasPermission(66));
}

// Clears grid filters and checks the menu's last entry, "全部记录", so the menu matches the cleared
// filter. It then reopens the paged query for the chosen range. Database errors reach the caller.
void TForm_PeiSongManager::BitBtn_QueryClick()
{
    DBGridEh_PeiSong->clearFilters();
    const auto checked = m_viewGroup->actions();
    if (!checked.isEmpty())
        checked.constLast()->setChecked(true);
    const SqlStatement query = DeliveryOrders::Query(GroupBox_Time->range(), GroupBox_Time->start(), GroupBox_Time->end());
    DBGridEh_PeiSong->openPaged(query);
    loadLines();
}

// When Search yields empty SQL, the grid keeps its previous rows, but its filters are still
// cleared.
void TForm_PeiSongManager::KeywordChanged()
{
    try {
        DBGridEh_PeiSong->clearFilters();
        const SqlStatement search = DeliveryOrders::Search(LabeledEdit_KeyWord->text());
        if (!search.sql.isEmpty())
            DBGridEh_PeiSong->openPaged(search);
        loadLines();
    } catch (const DbError &error) {
        reportDbError("delivery search", error);
    }
}

// A null QVariant for -1 removes the state filter; other ids filter on PeiSongStateID.
void TForm_PeiSongManager::ViewFilter(int stateId)
{
    // In SQL: the deliveries can be many.
    DBGridEh_PeiSong->setFieldFilter(QStringLiteral("PeiSongStateID"), stateId < 0 ? QVariant() : QVariant(stateId));
    // Re-checking by object name keeps the menu in step when this method is called from code
    // rather than from the menu.
    for (QAction *item : m_viewGroup->actions())
        item->setChecked(item->objectName() == QStringLiteral("MenuItem_View") + QString::number(stateId + 1));
    loadLines();
}

// The lines grid is closed first, so it stays empty when there is no current order.
void TForm_PeiSongManager::loadLines()
{
    try {
        DBGridEh_PeiSongRecord->close();
        if (DBGridEh_PeiSong->rowCount() == 0 || DBGridEh_PeiSong->currentRow() < 0)
            return;
        const SqlStatement lines =
            DeliveryOrders::Lines(DBGridEh_PeiSong->currentValue(QStringLiteral("PeiSongNum")).toString());
        DBGridEh_PeiSongRecord->open(lines.sql, lines.params);
    } catch (const DbError &error) {
        reportDbError("delivery lines", error);
    }
}

// Rows are reloaded only if the grid was opened, keeping the current position. The order desk is
// rebuilt only while its tab is visible.
void TForm_PeiSongManager::ToolButton_RefreshClick()
{
    try {
        if (DBGridEh_PeiSong->isOpen())
            DBGridEh_PeiSong->RefreshKeepPosition();
        loadLines();
        if (PageControl_View->currentIndex() == 1)
            RefreshDays();
    } catch (const DbError &error) {
        reportDbError("delivery refresh", error);
    }
}

// Two confirmations are needed. An AskMsg result of 7 at either one cancels.
void TForm_PeiSongManager::ToolButton_DeleteClick()
{
    if (DBGridEh_PeiSong->rowCount() == 0 || DBGridEh_PeiSong->currentRow() < 0)
        return;
    if (AskMsg(QStringLiteral("确定要删除配送记录？删除后将无法恢复！"), 1, 2) == 7)
        return;
    if (AskMsg(QStringLiteral("再次确定要删除配送记录？删除后将无法恢复！"), 1, 1) == 7)
        return;
    try {
        // A failed delete is only logged. The refresh below runs either way, so the grid shows
        // what the database now holds.
        DeliveryOrders::Delete(DBGridEh_PeiSong->currentValue(QStringLiteral("PeiSongNum")).toString());
    } catch (const DbError &error) {
        qCWarning(lcOrders).noquote() << "deleting a delivery order:" << error.text();
    }
    ToolButton_RefreshClick();
}

// Completed or later orders are refused with CompletedRefusal before the dialog opens. The
// dialog's Order is filled from the current row, and the grid is refreshed whatever the dialog's
// result.
void TForm_PeiSongManager::ToolButton_PeiSongClick()
{
    if (DBGridEh_PeiSong->rowCount() == 0 || DBGridEh_PeiSong->currentRow() < 0)
        return;
    if (DBGridEh_PeiSong->currentValue(QStringLiteral("PeiSongStateID")).toInt() >= DeliveryOrders::Completed) {
        ShowMsg(QString::fromUtf8(DeliveryOrders::CompletedRefusal));
        return;
    }
    TForm_PeiSong::Order order;
    order.SellNum = DBGridEh_PeiSong->currentValue(QStringLiteral("SellNum")).toString();
    order.PeiSongNum = DBGridEh_PeiSong->currentValue(QStringLiteral("PeiSongNum")).toString();
    order.PeiSongRenID = DBGridEh_PeiSong->currentValue(QStringLiteral("PeiSongRenID")).toInt();
    order.PeiSongRen = DBGridEh_PeiSong->currentValue(QStringLiteral("PeiSongRen")).toString();
    try {
        // If Money::fromDb throws, for example on a value it cannot read, the balance passed to
        // the dialog is "0".
        order.YuKuan = Money::fromDb(DBGridEh_PeiSong->currentValue(QStringLiteral("YuKuan"))).text();
    } catch (const std::exception &) {
        order.YuKuan = QStringLiteral("0");
    }
    order.PeiSongState = DBGridEh_PeiSong->currentValue(QStringLiteral("PeiSongState")).toString();
    order.PeiSongStateID = DBGridEh_PeiSong->currentValue(QStringLiteral("PeiSongStateID")).toInt();
    TForm_PeiSong dialog(order, this);
    const int result = dialog.exec();
    // Any result other than ResultOK releases the vouchers reserved under the current user's id.
    if (result != TForm_PeiSong::ResultOK) {
        try {
            DeliveryOrders::ReleaseReservedVouchers(App().CurrentUser.UserID.toInt());
        } catch (const DbError &error) {
            reportDbError("releasing vouchers", error);
        }
    }
    ToolButton_RefreshClick();
}

// Returns false, after showing the template's error, when PeiSong.html cannot be loaded. The order
// dataset comes from the grid keyed on PeiSongNum, and each order pulls its own SellRecord rows
// through the detail query.
bool TForm_PeiSongManager::fillListReport(Report &report, const QString &timeLine)
{
    if (!report.LoadFromFile(QStringLiteral("PeiSong.html"))) {
        ShowMsgIcon(report.ErrorText(), 2);
        return false;
    }
    report.SetText(QStringLiteral("Memo1"), App().SystemTitle + QStringLiteral("配送报表"));
    report.SetText(QStringLiteral("Memo35"), timeLine + Clock::now().toString(QStringLiteral("yyyy-M-d H:mm:ss"))
                                                 + QStringLiteral("  操作人：") + App().CurrentUser.UserName);
    ReportDataset orders = ReportDatasetFromGrid(QStringLiteral("frxDBDataset_PeiSong"), DBGridEh_PeiSong,
                                                 {QStringLiteral("PeiSongNum")});
    orders.attachDetails(QStringLiteral("frxDBDataset_PeiSongDetail"), lineReportColumns(),
                         QStringLiteral("select * from SellRecord where PeiSongNum = :PeiSongNum ;"),
                         QStringLiteral("PeiSongNum"));
    report.AddDataset(orders);
    return true;
}

// An empty grid prints nothing.
void TForm_PeiSongManager::ToolButton_PrintClick()
{
    if (DBGridEh_PeiSong->rowCount() == 0)
        return;
    try {
        Report report;
        if (fillListReport(report, QStringLiteral("打印时间：")))
            PreviewReport(report, this);
    } catch (const DbError &error) {
        reportDbError("printing deliveries", error);
    }
}

// excel selects Xlsx, otherwise Html. The report is first filled with a print-time line. The
// callback then rewrites Memo35 with an export-time line on the report it receives.
void TForm_PeiSongManager::ExportList(bool excel)
{
    if (DBGridEh_PeiSong->rowCount() == 0)
        return;
    try {
        Report report;
        if (!fillListReport(report, QStringLiteral("打印时间：")))
            return;
        ExportReportWithDialog(this, report, ExportFileBaseName(QStringLiteral("配送报表")),
                               excel ? ExportFormat::Xlsx : ExportFormat::Html, [](Report &filled) {
                                   filled.SetText(QStringLiteral("Memo35"),
                                                  QStringLiteral("导出时间：")
                                                      + Clock::now().toString(QStringLiteral("yyyy-M-d H:mm:ss"))
                                                      + QStringLiteral("  操作人：") + App().CurrentUser.UserName);
                               });
    } catch (const DbError &error) {
        reportDbError("exporting deliveries", error);
    }
}

// The tree is rebuilt from scratch on each call.
void TForm_PeiSongManager::RefreshDays()
{
    TreeWidget_Days->clear();
    // One group: its heading (orders and cakes per size) across the columns, its
    // orders below it.
    const auto addGroup = [this](const QString &heading, const OrderDesk::Day &day, bool overdue) {
        // A heading with 3 orders reads like "已超时  3单". The cake sizes with their counts follow
        // after "蛋糕：" only when the day has any.
        QString title = heading + QStringLiteral("  ") + QString::number(day.orders.size()) + QStringLiteral("单");
        QStringList sizes;
        for (const OrderDesk::SizeCount &size : day.sizes)
            sizes << size.ChiCun + QStringLiteral(" ×") + FormatNumber(size.count);
        if (!sizes.isEmpty())
            title += QStringLiteral("    蛋糕：") + sizes.join(QStringLiteral("，"));
        auto *item = new QTreeWidgetItem(TreeWidget_Days, {title});
        item->setFirstColumnSpanned(true);   // the group's line runs across the columns
        // An empty order number on group rows lets chosenOrder tell them apart from order rows.
        item->setData(0, Qt::UserRole, QString());
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
        // Overdue orders can come from any day, so they show the full date. Day groups show only
        // the time, since their heading already names the day.
        const QString timeFormat = overdue ? QStringLiteral("yyyy-M-d H:mm") : QStringLiteral("H:mm");
        for (const OrderDesk::DayOrder &order : day.orders) {
            auto *child = new QTreeWidgetItem(item, {order.TiHuoDt.toString(timeFormat), order.PeiSongNum, order.FangShi,
                                                     order.LianXiRen, order.Phone, order.Goods, order.Addr,
                                                     order.PeiSongState});
            child->setData(0, Qt::UserRole, order.PeiSongNum);
            // Every column of an overdue order is coloured, not just the first.
            if (overdue) {
                for (int column = 0; column < TreeWidget_Days->columnCount(); ++column)
                    child->setForeground(column, OverdueColour);
            }
        }
        if (overdue)
            item->setForeground(0, OverdueColour);
        item->setExpanded(true);
    };
    // The overdue group is added only when it has orders. An error partway leaves the groups built
    // so far in the tree.
    try {
        // Open orders past their wanted time come first, whatever day they were for.
        const OrderDesk::Day overdue = OrderDesk::OverdueOrders();
        if (!overdue.orders.isEmpty())
            addGroup(QStringLiteral("已超时"), overdue, true);
        for (const OrderDesk::Day &day : OrderDesk::ComingDays(7))
            addGroup(OrderDesk::DayTitle(day.date), day, false);
    } catch (const DbError &error) {
        reportDbError("order desk", error);
    }
}

// In the day view this is the current tree item's order number: empty for group rows or when
// nothing is selected. In the list it is the current row's PeiSongNum, or empty when there is no
// current row.
QString TForm_PeiSongManager::chosenOrder() const
{
    if (PageControl_View->currentIndex() == 1) {
        const QTreeWidgetItem *item = TreeWidget_Days->currentItem();
        return item ? item->data(0, Qt::UserRole).toString() : QString();
    }
    if (DBGridEh_PeiSong->rowCount() == 0 || DBGridEh_PeiSong->currentRow() < 0)
        return {};
    return DBGridEh_PeiSong->currentValue(QStringLiteral("PeiSongNum")).toString();
}

// Returns false when PeiSongDan.html fails to load or the order number matches no row. In the
// second case ErrorText may be empty, and PrintSlip then shows nothing. Database errors from Exec
// reach the caller.
bool TForm_PeiSongManager::FillSlip(Report &report, const QString &peiSongNum)
{
    if (!report.LoadFromFile(QStringLiteral("PeiSongDan.html")))
        return false;
    SqlQuery order = Exec(QStringLiteral("Select * from PeiSong Where PeiSongNum = :PeiSongNum"),
                          {{QStringLiteral("PeiSongNum"), peiSongNum}});
    if (!order.next())
        return false;
    const QString fangShi = order.value(QStringLiteral("FangShi")).toString();
    report.SetText(QStringLiteral("Title"), App().SystemTitle + QStringLiteral("制作单"));
    report.SetText(QStringLiteral("PeiSongNum"), peiSongNum);
    report.SetText(QStringLiteral("TiHuoDt"),
                   Db::parseDateTime(order.value(QStringLiteral("TiHuoDt"))).toString(QStringLiteral("yyyy-M-d H:mm")));
    report.SetText(QStringLiteral("FangShi"), fangShi);
    // Self-pickup orders print "到店自取" instead of an address.
    report.SetText(QStringLiteral("Where"), fangShi == QStringLiteral("自取") ? QStringLiteral("到店自取")
                                                                              : order.value(QStringLiteral("Addr")).toString());
    report.SetText(QStringLiteral("LianXiRen"), order.value(QStringLiteral("LianXiRen")).toString());
    report.SetText(QStringLiteral("Phone"), order.value(QStringLiteral("Phone")).toString());
    report.SetText(QStringLiteral("PrintTime"), QStringLiteral("打印时间：")
                                                    + Clock::now().toString(QStringLiteral("yyyy-M-d H:mm:ss"))
                                                    + QStringLiteral("  操作人：") + App().CurrentUser.UserName);
    using Kind = ReportColumn::Kind;
    // The slip's lines are read straight from SellRecord in ID order, independent of the lines
    // grid.
    report.AddDataset(ReportDataset::fromSql(
        QStringLiteral("Lines"),
        {ReportColumn(QStringLiteral("Name"), QStringLiteral("商品")),
         ReportColumn(QStringLiteral("ChiCun"), QStringLiteral("尺寸")),
         ReportColumn(QStringLiteral("KouWei"), QStringLiteral("口味 / 要求")),
         ReportColumn(QStringLiteral("ShuLiang"), QStringLiteral("数量"), Kind::Number),
         ReportColumn(QStringLiteral("BeiZhu"), QStringLiteral("蛋糕上的字"))},
        QStringLiteral("Select * from SellRecord Where PeiSongNum = :PeiSongNum order by ID"),
        {{QStringLiteral("PeiSongNum"), peiSongNum}}));
    return true;
}

// Works from whichever tab is current. An empty number, such as a heading row, does nothing.
void TForm_PeiSongManager::PrintSlip()
{
    const QString number = chosenOrder();
    if (number.isEmpty())
        return;
    try {
        Report report;
        if (!FillSlip(report, number)) {
            if (!report.ErrorText().isEmpty())
                ShowMsgIcon(report.ErrorText(), 2);
            return;
        }
        PreviewReport(report, this);
    } catch (const DbError &error) {
        reportDbError("production slip", error);
    }
}
