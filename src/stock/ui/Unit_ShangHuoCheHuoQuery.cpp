/*
 * Implements the stock-move log window: a toolbar, a left page with a time-range box, and a grid
 * of moves. A query builds a statement from the chosen range through StockMoves::query and opens
 * the grid with it, after resetting the operation filter to all. The View menu then narrows the
 * visible rows in the grid with a predicate on the Operate column. Clearing passes the IDs of the
 * grid's rows to StockMoves::clear and refreshes afterwards. The left panel width is read from
 * per-user config at construction and written back in the destructor.
 */
#include "Unit_ShangHuoCheHuoQuery.h"

#include "AppGlobals.h"
#include "DataGrid.h"
#include "Logging.h"
#include "TimeRangeBox.h"
#include "Database.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "Users.h"

#include <QAction>
#include <QActionGroup>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// The width of the left page, per user.
const QString PanelWidthKey = QStringLiteral("Form_ShangHuoCheHuoQuery_PageControl_ShangHuoCheHuoQuery_Width");

// Logs the database error under the stock category and shows its text. It is shared by the
// constructor, the time box's query signal and refresh.
void reportDbError(const DbError &error)
{
    qCWarning(lcStock).noquote() << "stock-move query:" << error.text();
    ShowMsg(error.text());
}

} // namespace

TForm_ShangHuoCheHuoQuery::TForm_ShangHuoCheHuoQuery(QWidget *parent)
    : TForm_MDIChildTemplate(parent)
{
    setObjectName(QStringLiteral("Form_ShangHuoCheHuoQuery"));
    setWindowTitle(QStringLiteral("上货撤货查询"));
    buildUi();
    try {
        BitBtn_QueryClick();
        // The query runs first in the same try, so a failing query also skips restoring the width,
        // and the splitter keeps its default sizes.
        const int width = MyDataModule()->GetConfigInt(PanelWidthKey, 240, 0);
        // A stored width of zero or less falls back to 240. The grid gets 1000, and its stretch
        // factor hands it any extra space.
        m_splitter->setSizes({width > 0 ? width : 240, 1000});
    } catch (const DbError &error) {
        reportDbError(error);
    }
    // These run outside the try, so the grid is registered and Clear's visibility is set even when
    // the first query failed.
    registerGrid(DBGridEh_ShangHuoCheHuo);
    ToolButton_Clear->setVisible(HasPermission(19));
}

TForm_ShangHuoCheHuoQuery::~TForm_ShangHuoCheHuoQuery()
{
    try {
        // The width is saved only when MyDataModule() is non-null and the splitter reports sizes.
        // The first size is the left panel. Errors are only logged because a destructor must not
        // let an exception out.
        if (MyDataModule() && !m_splitter->sizes().isEmpty())
            MyDataModule()->SetConfigInt(PanelWidthKey, m_splitter->sizes().constFirst(), 0);
    } catch (const DbError &error) {
        qCWarning(lcStock).noquote() << "stock-move query panel width:" << error.text();
    }
}

void TForm_ShangHuoCheHuoQuery::buildUi()
{
    QToolBar *toolBar = createToolBar(QStringLiteral("ToolBar_ShangHuoCheHuo"));
    // Wraps addToolButton for this toolbar. View passes an empty handler and gets its behaviour
    // from its menu.
    auto addButton = [&](const char *name, const QString &text, QStyle::StandardPixmap icon,
                         const std::function<void()> &handler) {
        return addToolButton(toolBar, name, text, icon, handler);
    };
    ToolButton_Clear = addButton("ToolButton_Clear", QStringLiteral("清空"), QStyle::SP_TrashIcon,
                                 [this] { ToolButton_ClearClick(); });
    ToolButton_Refresh = addButton("ToolButton_Refresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload,
                                   [this] { ToolButton_RefreshClick(); });

    auto *viewMenu = new QMenu(this);
    viewMenu->setObjectName(QStringLiteral("PopupMenu_View"));
    // The action group is exclusive, so checking one filter item unchecks the other two.
    auto *operations = new QActionGroup(viewMenu);
    auto addFilter = [&](const char *name, const QString &text, const QString &operation) {
        QAction *item = viewMenu->addAction(text);
        item->setObjectName(QLatin1String(name));
        item->setCheckable(true);
        operations->addAction(item);
        // operation is captured by value, so each item applies its own text. All passes an empty
        // string, which removes the filter.
        connect(item, &QAction::triggered, this, [this, operation] { setOperationFilter(operation); });
        return item;
    };
    MenuItem_ShangHuo = addFilter("MenuItem_ShangHuo", QStringLiteral("上货"), QStringLiteral("上货"));
    MenuItem_CheHuo = addFilter("MenuItem_CheHuo", QStringLiteral("撤货"), QStringLiteral("撤货"));
    MenuItem_All = addFilter("MenuItem_All", QStringLiteral("全部"), QString());
    // All starts checked to match the unfiltered grid after the first query.
    MenuItem_All->setChecked(true);
    QAction *view = addButton("ToolButton_View", QStringLiteral("查看"), QStyle::SP_FileDialogListView, {});
    view->setMenu(viewMenu);
    // InstantPopup opens the filter menu on any click of the button.
    if (auto *button = qobject_cast<QToolButton *>(toolBar->widgetForAction(view)))
        button->setPopupMode(QToolButton::InstantPopup);
    toolBar->addSeparator();
    addExitButton(toolBar);

    // Left: the time range.
    PageControl_ShangHuoCheHuoQuery = new QTabWidget(this);
    PageControl_ShangHuoCheHuoQuery->setObjectName(QStringLiteral("PageControl_ShangHuoCheHuoQuery"));
    auto *page = new QWidget(PageControl_ShangHuoCheHuoQuery);
    page->setObjectName(QStringLiteral("TabSheet_Query"));
    GroupBox_Time = new TimeRangeBox(QStringLiteral("按时间查询"), StockMoves::defaultStart(), StockMoves::defaultEnd(), page);
    // The handler catches DbError itself, since nothing above a signal would catch it.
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
    PageControl_ShangHuoCheHuoQuery->addTab(page, QStringLiteral("上货撤货查询"));

    DBGridEh_ShangHuoCheHuo = new DataGrid(QStringLiteral("DBGridEh_ShangHuoCheHuo"), this);
    DBGridEh_ShangHuoCheHuo->setAlternatingRowColors(true);
    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    // The Name footer counts rows and the JiaZhi footer sums value. App().NumberFormat sits
    // between the two literal parts of the count text.
    DBGridEh_ShangHuoCheHuo->setColumns({
        DataGridColumn(QStringLiteral("Name"), QStringLiteral("商品名称"), 150)
            .withFooter(Footer::Count, QStringLiteral("累计：") + App().NumberFormat + QStringLiteral("笔")),
        DataGridColumn(QStringLiteral("BianHao"), QStringLiteral("编号"), 110),
        DataGridColumn(QStringLiteral("ShuLiang"), QStringLiteral("数量"), 70, Format::Number),
        DataGridColumn(QStringLiteral("DanJia"), QStringLiteral("单价"), 70, Format::Money),
        DataGridColumn(QStringLiteral("DanWei"), QStringLiteral("单位"), 46),
        DataGridColumn(QStringLiteral("JiaZhi"), QStringLiteral("价值"), 86, Format::Money).withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("UID"), QStringLiteral("操作员"), 70),
        DataGridColumn(QStringLiteral("Operate"), QStringLiteral("操作"), 50),
        DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("操作时间"), 140, Format::DateTime),
    });

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter_ShangHuoCheHuo"));
    m_splitter->addWidget(PageControl_ShangHuoCheHuoQuery);
    m_splitter->addWidget(DBGridEh_ShangHuoCheHuo);
    // The grid takes all resizing, so the left panel keeps its width. Non-collapsible children
    // keep either pane from being dragged to nothing.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_splitter, 1);
}

void TForm_ShangHuoCheHuoQuery::setOperationFilter(const QString &operation)
{
    // An empty operation picks All, 上货 picks ShangHuo, and any other text picks CheHuo.
    QAction *item = operation.isEmpty() ? MenuItem_All
                                        : (operation == QStringLiteral("上货") ? MenuItem_ShangHuo : MenuItem_CheHuo);
    // Checking in code keeps the menu in step when the filter is set by BitBtn_QueryClick rather
    // than by a menu click.
    item->setChecked(true);
    if (operation.isEmpty()) {
        DBGridEh_ShangHuoCheHuo->setRowFilter({});
        return;
    }
    // Rows stay loaded, and the predicate keeps only those whose Operate text equals the operation
    // exactly. For example, 撤货 hides every 上货 row.
    DBGridEh_ShangHuoCheHuo->setRowFilter(
        [operation](const DataGridRow &row) { return row.value(QStringLiteral("Operate")).toString() == operation; });
}

void TForm_ShangHuoCheHuoQuery::BitBtn_QueryClick()
{
    // Resetting first means each new query shows every operation and rechecks All.
    setOperationFilter(QString());
    const TimeRange range = GroupBox_Time->range();
    const SqlStatement statement =
        StockMoves::query(range, GroupBox_Time->start(), GroupBox_Time->end());
    // DbError from opening is not caught here. The constructor and the time box's handler catch
    // it.
    DBGridEh_ShangHuoCheHuo->open(statement.sql, statement.params);
}

void TForm_ShangHuoCheHuoQuery::ToolButton_RefreshClick()
{
    try {
        DBGridEh_ShangHuoCheHuo->RefreshKeepPosition();
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

void TForm_ShangHuoCheHuoQuery::ToolButton_ClearClick()
{
    // With the grid closed or empty, nothing is asked and nothing is cleared.
    if (!DBGridEh_ShangHuoCheHuo->isOpen() || DBGridEh_ShangHuoCheHuo->rowCount() == 0)
        return;
    // Only an AskMsg result of 6 continues. Any other answer leaves the records as they are.
    if (AskMsg(QStringLiteral("确定要清空记录？"), 1, 1) != 6)
        return;
    // The listed moves: those passing the operation filter, from the first.
    QList<qint64> ids;
    // IDs are read by row index up to rowCount, so what is cleared follows the rows the grid
    // reports.
    for (int row = 0; row < DBGridEh_ShangHuoCheHuo->rowCount(); ++row)
        ids << DBGridEh_ShangHuoCheHuo->value(row, QStringLiteral("ID")).toLongLong();
    QString error;
    // On failure the error is only logged, not shown, and the grid is left unrefreshed.
    if (!StockMoves::clear(ids, &error)) {
        qCWarning(lcStock).noquote() << "clearing stock moves rolled back:" << error;
        return;
    }
    // After a successful clear the grid is refreshed, so the cleared moves drop out of view.
    ToolButton_RefreshClick();
}
