/*
 * Runs the cake-base window: one tab lists the base types with their stock beside an add panel,
 * and two read-only tabs list use and purchase records. buildUi creates every widget and grid, and
 * the constructor then registers the three grids. The first show fills the size and flavour lists,
 * opens the three queries and hides the controls the user has no permission for. Each action calls
 * into CakeBases, shows any refusal text it returns and reloads the affected grids; purchases and
 * write-offs run through their own modal dialogs. Database errors are caught per action, logged
 * and shown, and the window stays open.
 */
#include "Unit_DanGaoPeiManager.h"

#include "AppGlobals.h"
#include "CakeBases.h"
#include "DataGrid.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "Unit_DanGaoPeiJinHuo.h"
#include "Unit_DanGaoPeiZuoFei.h"
#include "Users.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Logs the failing step with the error text to the orders category, then shows the same text to
// the user; every catch in this file goes through here.
void reportDbError(const char *what, const DbError &error)
{
    qCWarning(lcOrders).noquote().nospace() << what << ": " << error.text();
    ShowMsg(error.text());
}

// Every grid here is read-only and selects whole rows, and the action handlers work from its
// current row.
DataGrid *makeGrid(const QString &name, QWidget *parent, const QList<DataGridColumn> &columns)
{
    auto *grid = new DataGrid(name, parent);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setColumns(columns);
    return grid;
}

} // namespace

TForm_DanGaoPeiManager::TForm_DanGaoPeiManager(QWidget *parent)
    : TForm_MDIChildTemplate(parent)
{
    setObjectName(QStringLiteral("DanGaoPeiManager"));
    setWindowTitle(QStringLiteral("蛋糕胚"));
    // The grids exist only after buildUi has run, so they are registered after it.
    buildUi();
    registerGrid(DBGridEh_list);
    registerGrid(DBGridEh_ShiYong);
    registerGrid(DBGridEh_JinHuo);
}

void TForm_DanGaoPeiManager::buildUi()
{
    QToolBar *toolBar = createToolBar(QStringLiteral("ToolBar_DanGaoPei"));
    // The purchase, delete and write-off actions are kept so FormShow can hide them by permission;
    // refresh and exit stay visible to every user.
    m_jinHuo = addToolButton(toolBar, "ToolButton_JinHuo", QStringLiteral("进货"), QStyle::SP_ArrowDown,
                             [this] { ToolButton_JinHuoClick(); });
    addToolButton(toolBar, "ToolButton_Refresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload,
                  [this] { ToolButton_RefreshClick(); });
    m_delete = addToolButton(toolBar, "ToolButton_Delete", QStringLiteral("删除"), QStyle::SP_TrashIcon,
                             [this] { ToolButton_DeleteClick(); });
    m_zuoFei = addToolButton(toolBar, "ToolButton_ZuoFei", QStringLiteral("作废"), QStyle::SP_DialogDiscardButton,
                             [this] { ToolButton_ZuoFeiClick(); });
    toolBar->addSeparator();
    addExitButton(toolBar);

    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    // Stock and quantity columns share one number format with the piece suffix, used both for
    // their cells and for their sum footers.
    const QString piece = App().NumberFormat + QStringLiteral("个");
    DBGridEh_list = makeGrid(QStringLiteral("DBGridEh_list"), this,
                             {DataGridColumn(QStringLiteral("ChiCun"), QStringLiteral("尺寸"), 100)
                                  .withFooter(Footer::Count, QStringLiteral("累计：") + App().NumberFormat + QStringLiteral("种")),
                              DataGridColumn(QStringLiteral("KouWei"), QStringLiteral("口味"), 120),
                              DataGridColumn(QStringLiteral("KuCun"), QStringLiteral("库存"), 80, Format::Number)
                                  .withNumberFormat(piece)
                                  .withFooter(Footer::Sum, piece)});
    // Both record grids use this count footer.
    const QString countFormat = QStringLiteral("累计：") + App().NumberFormat + QStringLiteral("笔");
    DBGridEh_ShiYong = makeGrid(QStringLiteral("DBGridEh_ShiYong"), this,
                                {DataGridColumn(QStringLiteral("ChiCun"), QStringLiteral("尺寸"), 90).withFooter(Footer::Count, countFormat),
                                 DataGridColumn(QStringLiteral("KouWei"), QStringLiteral("口味"), 100),
                                 DataGridColumn(QStringLiteral("ShuLiang"), QStringLiteral("数量"), 70, Format::Number)
                                     .withNumberFormat(piece)
                                     .withFooter(Footer::Sum, piece),
                                 DataGridColumn(QStringLiteral("YongTu"), QStringLiteral("用途"), 70),
                                 DataGridColumn(QStringLiteral("UserName"), QStringLiteral("操作人"), 80),
                                 DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("创建时间"), 140, Format::DateTime),
                                 DataGridColumn(QStringLiteral("BeiZhu"), QStringLiteral("备注"), 160)});
    DBGridEh_JinHuo = makeGrid(QStringLiteral("DBGridEh_JinHuo"), this,
                               {DataGridColumn(QStringLiteral("JinHuoNum"), QStringLiteral("批号"), 130).withFooter(Footer::Count, countFormat),
                                DataGridColumn(QStringLiteral("ChiCun"), QStringLiteral("尺寸"), 90),
                                DataGridColumn(QStringLiteral("KouWei"), QStringLiteral("口味"), 100),
                                DataGridColumn(QStringLiteral("ShuLiang"), QStringLiteral("进货数量"), 80, Format::Number)
                                    .withNumberFormat(piece)
                                    .withFooter(Footer::Sum, piece),
                                DataGridColumn(QStringLiteral("UserName"), QStringLiteral("操作人"), 80),
                                DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("创建时间"), 140, Format::DateTime)});

    // The add panel beside the list.
    Panel_Add = new QWidget(this);
    Panel_Add->setObjectName(QStringLiteral("Panel_Add"));
    ComboBoxEx_ChiCun = new QComboBox(Panel_Add);
    ComboBoxEx_ChiCun->setObjectName(QStringLiteral("ComboBoxEx_ChiCun"));
    // Editable with NoInsert: the user may type a size or flavour that is not in the list, and
    // currentText passes that typed text to CakeBases::Add without adding it to the drop-down.
    ComboBoxEx_ChiCun->setEditable(true);
    ComboBoxEx_ChiCun->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxEx_KouWei = new QComboBox(Panel_Add);
    ComboBoxEx_KouWei->setObjectName(QStringLiteral("ComboBoxEx_KouWei"));
    ComboBoxEx_KouWei->setEditable(true);
    ComboBoxEx_KouWei->setInsertPolicy(QComboBox::NoInsert);
    BitBtn_Add = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), QStringLiteral("添加"), Panel_Add);
    BitBtn_Add->setObjectName(QStringLiteral("BitBtn_Add"));
    connect(BitBtn_Add, &QPushButton::clicked, this, &TForm_DanGaoPeiManager::BitBtn_AddClick);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("尺寸："), ComboBoxEx_ChiCun);
    form->addRow(QStringLiteral("口味："), ComboBoxEx_KouWei);
    auto *panelLayout = new QVBoxLayout(Panel_Add);
    panelLayout->addLayout(form);
    panelLayout->addWidget(BitBtn_Add);
    panelLayout->addStretch();

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter_DanGaoPei"));
    m_splitter->addWidget(DBGridEh_list);
    m_splitter->addWidget(Panel_Add);
    // The list grid takes any extra width, the add panel keeps its size, and neither side can be
    // collapsed away.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setChildrenCollapsible(false);

    PageControl_DanGaoPei = new QTabWidget(this);
    PageControl_DanGaoPei->setObjectName(QStringLiteral("PageControl_DanGaoPei"));
    // Tab order matters: FormShow selects index 0, which is this list.
    PageControl_DanGaoPei->addTab(m_splitter, QStringLiteral("蛋糕胚列表"));
    PageControl_DanGaoPei->addTab(DBGridEh_ShiYong, QStringLiteral("使用记录"));
    PageControl_DanGaoPei->addTab(DBGridEh_JinHuo, QStringLiteral("进货记录"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(PageControl_DanGaoPei, 1);
}

void TForm_DanGaoPeiManager::showEvent(QShowEvent *event)
{
    TForm_MDIChildTemplate::showEvent(event);
    // FormShow runs only on the first show; a later show would otherwise append the size and
    // flavour lists again and reopen the grids.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm_DanGaoPeiManager::FormShow()
{
    // One try covers all loading: if an earlier step throws, the later grids stay unopened, and
    // ToolButton_RefreshClick skips grids that are not open.
    try {
        ComboBoxEx_ChiCun->addItems(CakeBases::Sizes());
        ComboBoxEx_KouWei->addItems(CakeBases::Flavours());
        // Selects the first entry, or no entry (-1) when the list came back empty.
        ComboBoxEx_ChiCun->setCurrentIndex(ComboBoxEx_ChiCun->count() > 0 ? 0 : -1);
        ComboBoxEx_KouWei->setCurrentIndex(ComboBoxEx_KouWei->count() > 0 ? 0 : -1);
        const SqlStatement bases = CakeBases::Bases();
        DBGridEh_list->open(bases.sql, bases.params);
        const SqlStatement uses = CakeBases::Uses();
        DBGridEh_ShiYong->open(uses.sql, uses.params);
        const SqlStatement purchases = CakeBases::Purchases();
        DBGridEh_JinHuo->open(purchases.sql, purchases.params);
    } catch (const DbError &error) {
        reportDbError("cake-base lists", error);
    }
    PageControl_DanGaoPei->setCurrentIndex(0);
    // The permission checks sit outside the try, so the controls are hidden even when loading
    // failed; each number gates one control.
    Panel_Add->setVisible(HasPermission(52));
    m_delete->setVisible(HasPermission(53));
    m_jinHuo->setVisible(HasPermission(54));
    m_zuoFei->setVisible(HasPermission(55));
}

void TForm_DanGaoPeiManager::BitBtn_AddClick()
{
    try {
        // A non-empty result is refusal text and nothing was added; an empty one means the type
        // was added, and only the list grid needs reloading.
        const QString refusal = CakeBases::Add(ComboBoxEx_ChiCun->currentText(), ComboBoxEx_KouWei->currentText());
        if (!refusal.isEmpty()) {
            ShowMsg(refusal);
            return;
        }
        DBGridEh_list->RefreshKeepPosition();
    } catch (const DbError &error) {
        reportDbError("adding a cake base", error);
    }
}

void TForm_DanGaoPeiManager::ToolButton_DeleteClick()
{
    if (DBGridEh_list->rowCount() == 0 || DBGridEh_list->currentRow() < 0)
        return;
    // The current stock decides whether deletion is allowed, and CakeBases supplies the refusal
    // text.
    const QString refusal = CakeBases::CheckDelete(DBGridEh_list->currentValue(QStringLiteral("KuCun")).toInt());
    if (!refusal.isEmpty()) {
        ShowMsg(refusal);
        return;
    }
    // The user is asked twice; a reply of 7 to either question stops before anything is written.
    if (AskMsg(QStringLiteral("确定要删除该蛋糕胚？"), 1, 1) == 7
        || AskMsg(QStringLiteral("再次确定要删除该蛋糕胚？"), 1, 1) == 7)
        return;
    try {
        // Deletes by the current row's ID value, then reloads the list with RefreshKeepPosition.
        CakeBases::Delete(DBGridEh_list->currentValue(QStringLiteral("ID")).toLongLong());
        DBGridEh_list->RefreshKeepPosition();
    } catch (const DbError &error) {
        reportDbError("deleting a cake base", error);
    }
}

void TForm_DanGaoPeiManager::ToolButton_JinHuoClick()
{
    TForm_DanGaoPeiJinHuo dialog(this);
    // The dialog's result is not checked: all three grids are reloaded however it closed, which
    // only reloads the same rows when no batch was kept.
    dialog.exec();
    ToolButton_RefreshClick();
}

void TForm_DanGaoPeiManager::ToolButton_ZuoFeiClick()
{
    // An empty grid, no current row, and a stock of zero or less all get the same refusal, since
    // there is nothing to write off.
    if (DBGridEh_list->rowCount() == 0 || DBGridEh_list->currentRow() < 0
        || DBGridEh_list->currentValue(QStringLiteral("KuCun")).toInt() <= 0) {
        ShowMsg(QString::fromUtf8(CakeBases::VoidEmptyRefusal));
        return;
    }
    // The row values go to the dialog as strings; the dialog converts the stock and the ID back to
    // numbers itself.
    TForm_DanGaoPeiZuoFei dialog(DBGridEh_list->currentValue(QStringLiteral("ChiCun")).toString(),
                                 DBGridEh_list->currentValue(QStringLiteral("KouWei")).toString(),
                                 DBGridEh_list->currentValue(QStringLiteral("KuCun")).toString(),
                                 DBGridEh_list->currentValue(QStringLiteral("ID")).toString(), this);
    // Only a completed write-off returns ResultOK, so any other close leaves the grids as they
    // are.
    if (dialog.exec() == TForm_DanGaoPeiZuoFei::ResultOK)
        ToolButton_RefreshClick();
}

void TForm_DanGaoPeiManager::ToolButton_RefreshClick()
{
    try {
        // Reloads only the grids that were opened; the first database error ends the loop, so the
        // later grids keep their old rows.
        for (DataGrid *grid : {DBGridEh_list, DBGridEh_ShiYong, DBGridEh_JinHuo}) {
            if (grid->isOpen())
                grid->RefreshKeepPosition();
        }
    } catch (const DbError &error) {
        reportDbError("cake-base refresh", error);
    }
}
