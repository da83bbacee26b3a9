/*
 * Builds the voucher management window: a tool bar, a left tab pane with a batch tree and a
 * keyword search, and a paged grid of vouchers. Every list query comes from m_filter: a tree click
 * sets its batch, typing in the search box sets its keyword, and the view menu sets its state
 * view. Each of these paths ends in setView, which reopens the grid. Add, void and delete are
 * shown by permission; each of them ends in ToolButton_RefreshClick, which rebuilds the tree and
 * reloads the grid in place. RegisterVoucherWindows also installs the redemption dialog as the
 * voucher hook for checkout and delivery orders.
 */
#include "Unit_DaiJinQuanManager.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Database.h"
#include "ListWindowParts.h"
#include "Messages.h"
#include "Unit_DaiJinQuanEdit.h"
#include "Unit_Main.h"
#include "Unit_PeiSong.h"
#include "Unit_SellMessage.h"
#include "Unit_UseDaiJinQuan.h"
#include "Users.h"

#include <QActionGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Text of the tree's single root item. Selecting it filters on no batch.
const QString AllBatches = QStringLiteral("全部代金券");

// Opens the redemption dialog for the ticket: the total on "确定", none on
// "取消" (the reservations were released), nothing changed on "关闭".
template <typename Choice>
Choice redeemVouchers(QWidget *owner, const QString &sellNum)
{
    // The dialog is modal, and the caller waits on exec() for the total.
    TForm_UseDaiJinQuan form(sellNum, owner);
    const int result = form.exec();
    // Any other result, such as ResultClose, returns the choice exactly as Choice constructs it.
    Choice choice;
    if (result == TForm_DialogTemplate::ResultOK) {
        choice.outcome = ChoiceOutcome::Chosen;
        choice.amount = form.total();
    } else if (result == TForm_DialogTemplate::ResultCancel) {
        choice.outcome = ChoiceOutcome::Removed;
    }
    return choice;
}

} // namespace

void RegisterVoucherWindows()
{
    // Registers a factory under the menu item's object name; the main window calls it to open or
    // raise the list window.
    TForm_Main::Provide(QStringLiteral("MenuItem_DaiJinQuanManager"),
                        [](TForm_Main *main) { main->OpenListWindow<TForm_DaiJinQuanManager>(); });
    // Both hooks use the same template, each built with its own window's VoucherChoice type, so
    // one dialog serves checkout and delivery orders.
    TForm_SellMessage::hooks().vouchers = &redeemVouchers<TForm_SellMessage::VoucherChoice>;
    TForm_PeiSong::voucherHook() = &redeemVouchers<TForm_PeiSong::VoucherChoice>;
}

TForm_DaiJinQuanManager::TForm_DaiJinQuanManager(QWidget *parent)
    : TForm_MDIChildTemplate(parent)
{
    setObjectName(QStringLiteral("Form_DaiJinQuanManager"));
    setWindowTitle(QStringLiteral("代金券管理"));
    buildUi();
    // The grid is registered before it is first loaded below.
    registerGrid(DBGridEh_DaiJinQuan);
    // Loading errors are shown but do not stop construction, so the window still opens with an
    // empty list.
    RunShowingDbError("opening the voucher list", [this] {
        reloadTree();
        openList();
    });
    PageControl_Left->setCurrentIndex(0);
    // Runs after the tool bar exists, because it hides actions that buildUi created.
    applyRights();
}

void TForm_DaiJinQuanManager::buildUi()
{
    QToolBar *toolBar = createToolBar(QStringLiteral("ToolBar_DaiJinQuan"));
    ToolButton_Add = addToolButton(toolBar, "ToolButton_Add", QStringLiteral("批量添加"), QStyle::SP_FileDialogNewFolder,
                                   [this] { ToolButton_AddClick(); });
    // Kept so that applyRights can hide it together with the Add button it follows.
    m_addSeparator = toolBar->addSeparator();
    ToolButton_Void = addToolButton(toolBar, "ToolButton_Void", QStringLiteral("置为为作废"),
                                    QStyle::SP_DialogDiscardButton, [this] { ToolButton_VoidClick(); });
    ToolButton_Delete = addToolButton(toolBar, "ToolButton_Delete", QStringLiteral("批量删除"), QStyle::SP_TrashIcon,
                                      [this] { ToolButton_DeleteClick(); });
    ToolButton_Refresh = addToolButton(toolBar, "ToolButton_Refresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload,
                                       [this] { ToolButton_RefreshClick(); });
    ToolButton_View = addToolButton(toolBar, "ToolButton_View", QStringLiteral("分类查看"),
                                    QStyle::SP_FileDialogListView);
    auto *viewMenu = new QMenu(this);
    m_viewItems = new QActionGroup(this);
    // Each menu item stores its View as an int in its action data. setView compares that data to
    // tick the current item.
    const std::pair<const char *, Vouchers::View> views[] = {{"全部", Vouchers::View::All},
                                                             {"未使用", Vouchers::View::Unused},
                                                             {"已使用", Vouchers::View::Used},
                                                             {"已过期", Vouchers::View::Expired},
                                                             {"已作废", Vouchers::View::Void}};
    for (const auto &[text, view] : views) {
        QAction *item = viewMenu->addAction(QString::fromUtf8(text));
        item->setCheckable(true);
        item->setChecked(view == Vouchers::View::All);
        item->setData(int(view));
        m_viewItems->addAction(item);
        // A copy is captured by the lambda, so each item calls setView with its own view.
        const Vouchers::View chosen = view;
        connect(item, &QAction::triggered, this, [this, chosen] { setView(chosen); });
    }
    ToolButton_View->setMenu(viewMenu);
    // InstantPopup opens the menu on a plain click, since the button has no action of its own.
    if (auto *button = qobject_cast<QToolButton *>(toolBar->widgetForAction(ToolButton_View)))
        button->setPopupMode(QToolButton::InstantPopup);
    addExitButton(toolBar);

    PageControl_Left = new QTabWidget(this);
    PageControl_Left->setObjectName(QStringLiteral("PageControl_Left"));
    TreeView_PiCi = new QTreeWidget(PageControl_Left);
    TreeView_PiCi->setObjectName(QStringLiteral("TreeView_PiCi"));
    TreeView_PiCi->setHeaderHidden(true);
    PageControl_Left->addTab(TreeView_PiCi, QStringLiteral("批号"));
    // Guarded by m_loadingTree, so clearing and refilling the tree in reloadTree does not reset
    // the filter or reopen the list.
    connect(TreeView_PiCi, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_loadingTree)
            batchSelected();
    });
    // A click on the already-current item does not change the current item, so this connection
    // lets a second click reapply that batch.
    connect(TreeView_PiCi, &QTreeWidget::itemClicked, this, [this] { batchSelected(); });

    auto *searchPage = new QWidget(PageControl_Left);
    auto *group = new QGroupBox(QStringLiteral("查询条件"), searchPage);
    LabeledEdit_Parameter_Text = new QLineEdit(group);
    LabeledEdit_Parameter_Text->setObjectName(QStringLiteral("LabeledEdit_Parameter_Text"));
    LabeledEdit_Parameter_Text->setMaxLength(50);
    LabeledEdit_Parameter_Text->setClearButtonEnabled(true);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(new QLabel(QStringLiteral("查询关键字："), group));
    groupLayout->addWidget(LabeledEdit_Parameter_Text);
    auto *searchLayout = new QVBoxLayout(searchPage);
    searchLayout->addWidget(group);
    searchLayout->addStretch();
    PageControl_Left->addTab(searchPage, QStringLiteral("查询"));
    // Every edit triggers a search. search ignores blank text, so clearing the box keeps the last
    // list.
    connect(LabeledEdit_Parameter_Text, &QLineEdit::textChanged, this, &TForm_DaiJinQuanManager::search);

    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    DBGridEh_DaiJinQuan = new DataGrid(QStringLiteral("DBGridEh_DaiJinQuan"), this);
    DBGridEh_DaiJinQuan->setColumns({
        DataGridColumn(QStringLiteral("PiHao"), QStringLiteral("批号"), 90)
            .withFooter(Footer::Count, QStringLiteral("累计") + App().NumberFormat + QStringLiteral("笔")),
        DataGridColumn(QStringLiteral("BianHao"), QStringLiteral("编号"), 90),
        DataGridColumn(QStringLiteral("JinE"), QStringLiteral("金额"), 70, Format::Money).withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("录入时间"), 130, Format::DateTime),
        DataGridColumn(QStringLiteral("XiaoFeiDt"), QStringLiteral("消费时间"), 130, Format::DateTime),
        DataGridColumn(QStringLiteral("GuoQiDt"), QStringLiteral("过期时间"), 130, Format::DateTime),
        DataGridColumn(QStringLiteral("State"), QStringLiteral("状态"), 70),
        DataGridColumn(QStringLiteral("CreateUname"), QStringLiteral("添加人"), 70),
        DataGridColumn(QStringLiteral("SellNum"), QStringLiteral("销售编号"), 120),
        DataGridColumn(QStringLiteral("XiaoFeiUName"), QStringLiteral("收银员"), 70),
        DataGridColumn(QStringLiteral("ShiYongDianPuName"), QStringLiteral("消费店铺"), 90),
        DataGridColumn(QStringLiteral("HostID"), QStringLiteral("收银台主机号"), 90),
    });
    // Row colours come from the voucher's state, its expiry time and the current time. Expired
    // rows are green, used rows take the button colour and void rows the dark colour. Rows whose
    // tone is Plain keep the grid's default colour.
    DBGridEh_DaiJinQuan->setRowColorFunction([](const DataGridRow &row) -> std::optional<QColor> {
        const Vouchers::Tone tone = Vouchers::toneOf(row.value(QStringLiteral("StateID")).toInt(),
                                                     Db::parseDateTime(row.value(QStringLiteral("GuoQiDt"))), Clock::now());
        switch (tone) {
        case Vouchers::Tone::Expired: return QColor(Qt::green);
        case Vouchers::Tone::Used: return QPalette().color(QPalette::Button);
        case Vouchers::Tone::Void: return QPalette().color(QPalette::Dark);
        case Vouchers::Tone::Plain: break;
        }
        return std::nullopt;
    });

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->addWidget(PageControl_Left);
    m_splitter->addWidget(DBGridEh_DaiJinQuan);
    m_splitter->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_splitter, 1);
    // Restores and saves the left pane's width under this key, with 200 as the default.
    keepPanelWidth(m_splitter, QStringLiteral("Form_DaiJinQuanManager_Panel_Left_Width"), 200);
}

void TForm_DaiJinQuanManager::applyRights()
{
    // The Add right also hides the separator, so no stray separator stays on the tool bar without
    // the button.
    const bool add = HasPermission(48);
    ToolButton_Add->setVisible(add);
    m_addSeparator->setVisible(add);
    ToolButton_Void->setVisible(HasPermission(49));
    ToolButton_Delete->setVisible(HasPermission(50));
}

void TForm_DaiJinQuanManager::reloadTree()
{
    const QStringList names = Vouchers::batches(Db::connection());
    // The flag is set around clear() and the refill, both of which can change the current item and
    // fire currentItemChanged.
    m_loadingTree = true;
    TreeView_PiCi->clear();
    // The root item is added even when there are no batches, so "全部代金券" can always be selected.
    auto *root = new QTreeWidgetItem(TreeView_PiCi, {AllBatches});
    for (const QString &name : names)
        new QTreeWidgetItem(root, {name});
    TreeView_PiCi->expandAll();
    m_loadingTree = false;
}

void TForm_DaiJinQuanManager::openList()
{
    // Built from the whole filter plus the current time, so views that depend on the time, such as
    // Expired, use the time of the query.
    const SqlStatement statement = Vouchers::listStatement(m_filter, Clock::now());
    DBGridEh_DaiJinQuan->openPaged(statement);
}

void TForm_DaiJinQuanManager::setView(Vouchers::View view)
{
    m_filter.view = view;
    // Called from menu clicks and also from batchSelected and search, so the tick marks are set
    // here by hand to match the view in every case.
    for (QAction *item : m_viewItems->actions())
        item->setChecked(item->data().toInt() == int(view));
    RunShowingDbError("voucher view", [this] { openList(); });
}

void TForm_DaiJinQuanManager::batchSelected()
{
    const QTreeWidgetItem *item = TreeView_PiCi->currentItem();
    if (!item)
        return;
    // A fresh filter drops any keyword and view left from before, so a batch choice shows that
    // batch's vouchers alone, in the All view.
    m_filter = {};
    // Only child items are batches. The root has no parent, which gives an empty PiHao, that is,
    // no batch filter.
    m_filter.PiHao = item->parent() ? item->text(0) : QString();
    setView(Vouchers::View::All);
}

void TForm_DaiJinQuanManager::search(const QString &keyword)
{
    // Blank or whitespace-only text leaves the filter and the list as they are.
    if (keyword.trimmed().isEmpty())
        return;
    // Resetting the filter clears any batch chosen in the tree, so the keyword applies to every
    // batch.
    m_filter = {};
    m_filter.keyword = keyword;
    setView(Vouchers::View::All);
}

QList<qint64> TForm_DaiJinQuanManager::selectedIds() const
{
    QList<qint64> ids;
    // Reads the ID column of each selected row, so an empty selection gives an empty list.
    for (const QVariant &id : DBGridEh_DaiJinQuan->selectedValues(QStringLiteral("ID")))
        ids << id.toLongLong();
    return ids;
}

void TForm_DaiJinQuanManager::ToolButton_AddClick()
{
    {
        // The braces end the modal dialog's life before the refresh. Because the dialog can write
        // several batches before closing, the list is refreshed however it closed.
        TForm_DaiJinQuanEdit form(this);
        form.exec();
    }
    ToolButton_RefreshClick();
}

void TForm_DaiJinQuanManager::changeSelected(const QString &first, const QString &second, const QString &done,
                                             const std::function<QString(const QList<qint64> &)> &change)
{
    const QList<qint64> ids = selectedIds();
    if (ids.isEmpty()) {
        ShowMsg(QStringLiteral("请先用鼠标拖选或者点选要删除的记录！"));
        return;
    }
    // Both prompts must pass; if either returns 7, nothing is changed. The short-circuit means the
    // second prompt appears only after the first passes.
    if (AskMsg(first, 1, 2) == 7 || AskMsg(second, 1, 2) == 7)
        return;
    RunShowingDbError("changing vouchers", [&] {
        // change returns an empty string when it succeeds and a refusal text otherwise. The list
        // is refreshed in both cases, because a refusal may still follow partial changes.
        const QString refusal = change(ids);
        ShowMsg(refusal.isEmpty() ? done : refusal);
        ToolButton_RefreshClick();
    });
}

void TForm_DaiJinQuanManager::ToolButton_VoidClick()
{
    changeSelected(QStringLiteral("确定要作废选中的记录？"), QStringLiteral("再次确定要作废选中的记录？"),
                   QStringLiteral("操作成功！"), &Vouchers::voidVouchers);
}

void TForm_DaiJinQuanManager::ToolButton_DeleteClick()
{
    changeSelected(QStringLiteral("确定要删除选中的记录？"), QStringLiteral("再次确定要删除选中的记录？"),
                   QStringLiteral("删除成功！"), &Vouchers::deleteVouchers);
}

void TForm_DaiJinQuanManager::ToolButton_RefreshClick()
{
    // m_filter is left as it is, and the tree rebuild fires no selection under m_loadingTree. The
    // grid therefore reloads the same query and keeps its row position.
    RunShowingDbError("refreshing the voucher list", [this] {
        reloadTree();
        DBGridEh_DaiJinQuan->RefreshKeepPosition();
    });
}
