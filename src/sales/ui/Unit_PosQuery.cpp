/*
 * Shows the till's sales query window with three tabs: today's sales above their lines, delivery
 * orders above their lines, and the shift's cash per payment means with two read-only amount
 * fields. Nothing is read until the first show. At that point FormShow restores the split heights
 * and grid layouts saved for the user and opens each query built by TillQuery. After that, moving
 * the current row in an upper grid reopens the grid below it. The destructor saves the heights and
 * grid layouts once, under the same keys. Database errors while loading are logged and shown;
 * errors while saving are only logged.
 */
#include "Unit_PosQuery.h"

#include "AppGlobals.h"
#include "DataGrid.h"
#include "Database.h"
#include "GridLayout.h"
#include "Logging.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "TillQuery.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A whole date and time ("2026-12-13 10:15:30") in the window's large font.
constexpr int DateTimeWidth = 175;


// Per-user heights of the upper grids (the key names keep their historic spelling).
const QString SellHeightKey = QStringLiteral("Form_PosQuery_DBGridEh_Sell_Heigt");
const QString PeiSongHeightKey = QStringLiteral("Form_PosQuery_DBGridEh_PeiSong_Heigt");

// Every loading path sends its DbError here, which logs a warning under lcCounter and shows a
// message box with the same text.
void reportDbError(const DbError &error)
{
    qCWarning(lcCounter).noquote() << "till query:" << error.text();
    ShowMsg(error.text());
}

// The grids only display query results, so editing is off and selection takes whole rows. The
// columns are set before any query is opened on the grid.
DataGrid *makeGrid(const QString &name, QWidget *parent, const QList<DataGridColumn> &columns)
{
    auto *grid = new DataGrid(name, parent);
    grid->setAlternatingRowColors(true);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setColumns(columns);
    return grid;
}

// The field is read-only and outside the focus chain, so Tab and the tab-switching keys never land
// in it.
QLineEdit *makeAmountField(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setMinimumWidth(160);
    QFont strong = edit->font();
    strong.setBold(true);
    edit->setFont(strong);
    return edit;
}

// Puts the edit and a "元" caption side by side with no margins, so the form row keeps the edit's
// own height.
QWidget *withUnit(QLineEdit *edit, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(edit);
    layout->addWidget(new QLabel(QStringLiteral("元"), box));
    return box;
}

} // namespace

// Builds the widgets only; the queries wait for the first showEvent.
TForm_PosQuery::TForm_PosQuery(QWidget *owner)
    : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_PosQuery"));
    setWindowTitle(QStringLiteral("销售查询"));
    buildUi();
    resize(920, 620);
}

// Saving here covers every way the window can close. saveLayout itself skips the write when the
// window was never shown or has already saved.
TForm_PosQuery::~TForm_PosQuery()
{
    saveLayout();
}

void TForm_PosQuery::buildUi()
{
    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    // One text, used as the Count footer of each list's first column.
    const QString count = QStringLiteral("总计：0笔");

    PageControl_PosQuery = new QTabWidget(this);
    PageControl_PosQuery->setObjectName(QStringLiteral("PageControl_PosQuery"));

    // "销售查询": the sales of today and the lines of the current one.
    DBGridEh_Sell = makeGrid(QStringLiteral("DBGridEh_Sell"), this,
                             {
                                 DataGridColumn(QStringLiteral("SellNum"), QStringLiteral("销售单号"), 150)
                                     .withFooter(Footer::Count, count),
                                 DataGridColumn(QStringLiteral("ZongJinE"), QStringLiteral("总金额"), 110, Format::Money)
                                     .withFooter(Footer::Sum),
                                 DataGridColumn(QStringLiteral("ShiShouJinE"), QStringLiteral("实收金额"), 110, Format::Money)
                                     .withFooter(Footer::Sum),
                                 DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("销售时间"), DateTimeWidth,
                                                Format::DateTime),
                             });
    DBGridEh_SellRecord = makeGrid(QStringLiteral("DBGridEh_SellRecord"), this,
                                   {
                                       DataGridColumn(QStringLiteral("Name"), QStringLiteral("商品名称"), 150)
                                           .withFooter(Footer::Count, count),
                                       DataGridColumn(QStringLiteral("BianHao"), QStringLiteral("编号"), 120),
                                       DataGridColumn(QStringLiteral("DanJia"), QStringLiteral("单价"), 80, Format::Money),
                                       DataGridColumn(QStringLiteral("ZheKou"), QStringLiteral("折扣"), 60, Format::Number),
                                       DataGridColumn(QStringLiteral("ShuLiang"), QStringLiteral("数量"), 70, Format::Number)
                                           .withFooter(Footer::Sum),
                                       DataGridColumn(QStringLiteral("JinE"), QStringLiteral("金额"), 90, Format::Money)
                                           .withFooter(Footer::Sum),
                                       DataGridColumn(QStringLiteral("DaoGou"), QStringLiteral("导购"), 80),
                                   });
    // The splitter holds the sale list above its lines. Because the children are not collapsible,
    // neither grid can be dragged down to nothing. FormShow sets the sizes from the stored height.
    m_sellSplitter = new QSplitter(Qt::Vertical, this);
    m_sellSplitter->setObjectName(QStringLiteral("Splitter_Sell"));
    m_sellSplitter->addWidget(DBGridEh_Sell);
    m_sellSplitter->addWidget(DBGridEh_SellRecord);
    m_sellSplitter->setChildrenCollapsible(false);
    PageControl_PosQuery->addTab(m_sellSplitter, QStringLiteral("销售查询"));

    // "配送查询": recent and unfinished delivery orders and the lines of the current one.
    DBGridEh_PeiSong = makeGrid(QStringLiteral("DBGridEh_PeiSong"), this,
                                {
                                    DataGridColumn(QStringLiteral("PeiSongNum"), QStringLiteral("配送编号"), 150)
                                        .withFooter(Footer::Count, count),
                                    DataGridColumn(QStringLiteral("FangShi"), QStringLiteral("配送方式"), 70),
                                    DataGridColumn(QStringLiteral("PeiSongState"), QStringLiteral("配送状态"), 80),
                                    DataGridColumn(QStringLiteral("YuKuan"), QStringLiteral("余款"), 90, Format::Money)
                                        .withFooter(Footer::Sum),
                                    DataGridColumn(QStringLiteral("LianXiRen"), QStringLiteral("联系人"), 80),
                                    DataGridColumn(QStringLiteral("Phone"), QStringLiteral("电话"), 110),
                                    DataGridColumn(QStringLiteral("Addr"), QStringLiteral("收货地址"), 180),
                                    DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("创建时间"), DateTimeWidth,
                                                   Format::DateTime),
                                    DataGridColumn(QStringLiteral("PeiSongDt"), QStringLiteral("配送时间"), DateTimeWidth,
                                                   Format::DateTime),
                                    DataGridColumn(QStringLiteral("WanChengDt"), QStringLiteral("完成时间"), DateTimeWidth,
                                                   Format::DateTime),
                                });
    DBGridEh_PeiSongRecord = makeGrid(QStringLiteral("DBGridEh_PeiSongRecord"), this,
                                      {
                                          DataGridColumn(QStringLiteral("Name"), QStringLiteral("商品名称"), 150)
                                              .withFooter(Footer::Count, count),
                                          DataGridColumn(QStringLiteral("BianHao"), QStringLiteral("编号"), 120),
                                          DataGridColumn(QStringLiteral("DanJia"), QStringLiteral("单价"), 80, Format::Money),
                                          DataGridColumn(QStringLiteral("ZheKou"), QStringLiteral("折扣"), 60, Format::Number),
                                          DataGridColumn(QStringLiteral("ShuLiang"), QStringLiteral("数量"), 70,
                                                         Format::Number)
                                              .withFooter(Footer::Sum),
                                          DataGridColumn(QStringLiteral("JinE"), QStringLiteral("金额"), 90, Format::Money)
                                              .withFooter(Footer::Sum),
                                          DataGridColumn(QStringLiteral("BeiZhu"), QStringLiteral("备注"), 160),
                                      });
    m_peiSongSplitter = new QSplitter(Qt::Vertical, this);
    m_peiSongSplitter->setObjectName(QStringLiteral("Splitter_PeiSong"));
    m_peiSongSplitter->addWidget(DBGridEh_PeiSong);
    m_peiSongSplitter->addWidget(DBGridEh_PeiSongRecord);
    m_peiSongSplitter->setChildrenCollapsible(false);
    PageControl_PosQuery->addTab(m_peiSongSplitter, QStringLiteral("配送查询"));

    // "现金统计": the money of the shift per payment means and the drawer's cash.
    auto *cashPage = new QWidget(this);
    cashPage->setObjectName(QStringLiteral("TabSheet_XianJin"));
    ListView_XianJin = new QTreeWidget(cashPage);
    ListView_XianJin->setObjectName(QStringLiteral("ListView_XianJin"));
    ListView_XianJin->setColumnCount(2);
    ListView_XianJin->setHeaderLabels({QStringLiteral("支付方式"), QStringLiteral("金额")});
    ListView_XianJin->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    ListView_XianJin->setRootIsDecorated(false);
    ListView_XianJin->setStyleSheet(QStringLiteral("QTreeView::item { height: 26px; }"));
    ListView_XianJin->setAlternatingRowColors(true);
    ListView_XianJin->header()->setStretchLastSection(false);
    // The name column stretches while the amount column stays at 150 pixels, so long payment names
    // take the spare room. The width cap stops the list from taking the whole page from the amount
    // fields beside it.
    ListView_XianJin->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListView_XianJin->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    ListView_XianJin->header()->resizeSection(1, 150);
    ListView_XianJin->setMaximumWidth(420);
    LabeledEdit_ShangCiYiLiu = makeAmountField(QStringLiteral("LabeledEdit_ShangCiYiLiu"), cashPage);
    LabeledEdit_XianJinZongJi = makeAmountField(QStringLiteral("LabeledEdit_XianJinZongJi"), cashPage);
    auto *fields = new QFormLayout;
    fields->setVerticalSpacing(16);
    fields->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fields->addRow(QStringLiteral("上一班遗留备用金："), withUnit(LabeledEdit_ShangCiYiLiu, cashPage));
    fields->addRow(QStringLiteral("钱箱现金总计："), withUnit(LabeledEdit_XianJinZongJi, cashPage));
    auto *fieldColumn = new QVBoxLayout;
    fieldColumn->addLayout(fields);
    fieldColumn->addStretch(1);
    auto *cashLayout = new QHBoxLayout(cashPage);
    cashLayout->setContentsMargins(12, 12, 12, 12);
    cashLayout->setSpacing(24);
    cashLayout->addWidget(ListView_XianJin, 1);
    cashLayout->addLayout(fieldColumn, 1);
    PageControl_PosQuery->addTab(cashPage, QStringLiteral("现金统计"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(PageControl_PosQuery);

    // Tabs by keyboard, also while a grid has the focus.
    const auto stepTab = [this](int step) {
        // Adding count before % keeps the left side non-negative, so stepping back wraps: with 3
        // tabs and the first one current, (0 - 1 + 3) % 3 = 2 selects the last tab. Focus then
        // goes to a DataGrid on the new page, or to the cash list on the page that has none.
        const int count = PageControl_PosQuery->count();
        PageControl_PosQuery->setCurrentIndex((PageControl_PosQuery->currentIndex() + step + count) % count);
        QWidget *page = PageControl_PosQuery->currentWidget();
        if (auto *grid = page ? page->findChild<DataGrid *>() : nullptr)
            grid->setFocus();
        else
            ListView_XianJin->setFocus();
    };
    // Ctrl+Tab and Ctrl+PageDown step forward; the second pair below steps back.
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [stepTab] { stepTab(1); });
    for (const QKeySequence &keys :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [stepTab] { stepTab(-1); });

    // Each change of the current row in an upper grid reopens the lines grid below for the newly
    // current record.
    connect(DBGridEh_Sell, &DataGrid::currentRowChanged, this, [this] { showSaleLines(); });
    connect(DBGridEh_PeiSong, &DataGrid::currentRowChanged, this, [this] { showOrderLines(); });
}

// FormShow runs only on the first show and after the base class has handled the event, so later
// show events neither reload the queries nor reset the splitters.
void TForm_PosQuery::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm_PosQuery::FormShow()
{
    PageControl_PosQuery->setCurrentIndex(0);
    // All four steps share one try: a DbError in any step skips the steps after it, and the sale
    // grid still gets focus below.
    try {
        // 1. Layout.
        TMyDataModule *dm = MyDataModule();
        // Heights come from the per-user config through the data module, and both fall back to 300
        // when there is none. The lower grid gets the rest of the splitter, at least 100: a
        // 560-pixel splitter with a stored 300 gives {300, 260}, and a 350-pixel one gives {300,
        // 100}.
        const int sellHeight = dm ? dm->GetConfigInt(SellHeightKey, 300, 0) : 300;
        const int peiSongHeight = dm ? dm->GetConfigInt(PeiSongHeightKey, 300, 0) : 300;
        m_sellSplitter->setSizes({sellHeight, qMax(100, m_sellSplitter->height() - sellHeight)});
        m_peiSongSplitter->setSizes({peiSongHeight, qMax(100, m_peiSongSplitter->height() - peiSongHeight)});
        // Each grid's layout key is the form's name, an underscore and the grid's name, for
        // example "Form_PosQuery_DBGridEh_Sell". saveLayout builds the same key, so the two must
        // stay in step.
        for (DataGrid *grid : {DBGridEh_Sell, DBGridEh_SellRecord, DBGridEh_PeiSong, DBGridEh_PeiSongRecord})
            RestoreGridLayout(grid, objectName() + QLatin1Char('_') + grid->objectName());

        // 2. Sales of today.
        const TillQuery::Statement sales = TillQuery::TodaysSales();
        DBGridEh_Sell->open(sales.sql, sales.params);
        // Loads the lines for whichever sale is current once the list is open.
        showSaleLines();

        // 3. Delivery orders.
        const TillQuery::Statement orders = TillQuery::DeliveryOrders();
        DBGridEh_PeiSong->open(orders.sql, orders.params);
        showOrderLines();

        // 4. Cash summary.
        showCashSummary();
    } catch (const DbError &error) {
        reportDbError(error);
    }
    DBGridEh_Sell->setFocus();
}

// With no current row (an empty list or no selection), the lines grid is closed so the previous
// sale's lines are not left showing. Otherwise the lines are queried by the current row's SellNum.
void TForm_PosQuery::showSaleLines()
{
    try {
        if (DBGridEh_Sell->currentRow() < 0) {
            DBGridEh_SellRecord->close();
            return;
        }
        const TillQuery::Statement lines =
            TillQuery::SaleLines(DBGridEh_Sell->currentValue(QStringLiteral("SellNum")).toString());
        DBGridEh_SellRecord->open(lines.sql, lines.params);
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

// Same rule as showSaleLines, keyed by the current order's PeiSongNum.
void TForm_PosQuery::showOrderLines()
{
    try {
        if (DBGridEh_PeiSong->currentRow() < 0) {
            DBGridEh_PeiSongRecord->close();
            return;
        }
        const TillQuery::Statement lines =
            TillQuery::OrderLines(DBGridEh_PeiSong->currentValue(QStringLiteral("PeiSongNum")).toString());
        DBGridEh_PeiSongRecord->open(lines.sql, lines.params);
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

// Has no try of its own, so a DbError from ComputeCashSummary reaches FormShow's handler. The list
// is cleared first so a repeated call does not append a second set of rows. Each line becomes a
// top-level item with its amount right-aligned.
void TForm_PosQuery::showCashSummary()
{
    const TillQuery::CashSummary summary = TillQuery::ComputeCashSummary();
    ListView_XianJin->clear();
    for (const TillQuery::CashLine &line : summary.lines) {
        auto *item = new QTreeWidgetItem(ListView_XianJin, {line.name, line.value});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    LabeledEdit_ShangCiYiLiu->setText(summary.ShangCiYiLiu);
    LabeledEdit_XianJinZongJi->setText(summary.XianJinZongJi);
}

// m_saved limits the write to one time. !m_shown skips a window that never ran FormShow, whose
// splitter sizes were never set from the stored values and would overwrite them. value(0, 300)
// gives 300 if a splitter reports no sizes. Errors are only logged, with no message box.
void TForm_PosQuery::saveLayout()
{
    if (m_saved || !m_shown)
        return;
    m_saved = true;
    try {
        if (TMyDataModule *dm = MyDataModule()) {
            dm->SetConfigInt(SellHeightKey, m_sellSplitter->sizes().value(0, 300), 0);
            dm->SetConfigInt(PeiSongHeightKey, m_peiSongSplitter->sizes().value(0, 300), 0);
        }
        for (DataGrid *grid : {DBGridEh_Sell, DBGridEh_SellRecord, DBGridEh_PeiSong, DBGridEh_PeiSongRecord})
            SaveGridLayout(grid, objectName() + QLatin1Char('_') + grid->objectName());
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "till query layout:" << error.text();
    }
}
