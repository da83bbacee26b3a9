/*
 * Member management window. The category tree or the keyword search on the left chooses which
 * members fill the member grid. Moving the current member reopens that member's purchases and
 * point exchanges, and moving the current purchase reopens its lines. The toolbar, grid keys and
 * pop-up menus open the card, category and category-picker dialogs and then reload through
 * ToolButton_RefreshClick, which also answers AppEvents::refreshShangPin. Splitter sizes are read
 * from config at construction, applied at the first show, and written back at destruction only if
 * the window was shown.
 */
#include "Unit_HuiYuanManager.h"

#include "AppEvents.h"
#include "AppGlobals.h"
#include "CategoryTree.h"
#include "CategoryTreeView.h"
#include "DataGrid.h"
#include "Database.h"
#include "Logging.h"
#include "MemberCategories.h"
#include "MemberRecords.h"
#include "Messages.h"
#include "TrigramIndexBuilder.h"
#include "MyDataModule.h"
#include "PermissionCheck.h"
#include "Unit_FaXinKa.h"
#include "Unit_FenLei.h"
#include "Unit_HuiYuanFenLeiEdit.h"
#include "Users.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Config keys and defaults for the left pane width and the purchase grid height. A value read as 0
// or below is replaced by its default.
const QString PanelLeftKey = QStringLiteral("HuiYuanMananger_Panel_Left_Width");
constexpr int PanelLeftDefault = 200;
const QString SellHeightKey = QStringLiteral("HuiYuanMananger_DBGridEh_Sell_Height");
constexpr int SellHeightDefault = 200;

// Used in the catch blocks of this window: it logs with the given context and shows the error
// text, and the caller then goes on with whatever follows.
void reportDbError(const char *what, const DbError &error)
{
    qCWarning(lcMembers).noquote().nospace() << what << ": " << error.text();
    ShowMsg(error.text());
}

} // namespace

// A function-local static, so every window shares one Hooks. An empty topUp hides the 充值 button
// and makes its handler return at once.
TForm_HuiYuanManager::Hooks &TForm_HuiYuanManager::hooks()
{
    static Hooks hooks;
    return hooks;
}

TForm_HuiYuanManager::TForm_HuiYuanManager(QWidget *parent)
    : TForm_MDIChildTemplate(parent)
{
    setObjectName(QStringLiteral("Form_HuiYuanManager"));
    setWindowTitle(QStringLiteral("会员管理"));
    buildUi();
    applyRights();
    for (DataGrid *grid : {DBGridEh_HuiYuanKa, DBGridEh_Sell, DBGridEh_SellRecord, DBGridEh_DuiHuanJiLu})
        registerGrid(grid);
    try {
        // The sizes are only remembered here. They are applied at the first show, when the
        // splitters have their real size.
        const int left = MyDataModule()->GetConfigInt(PanelLeftKey, PanelLeftDefault, 0);
        const int sell = MyDataModule()->GetConfigInt(SellHeightKey, SellHeightDefault, 0);
        m_leftWidth = left > 0 ? left : PanelLeftDefault;
        m_sellHeight = sell > 0 ? sell : SellHeightDefault;
        reloadTree();
        // The window opens on MemberRecords::newest(), loaded in one go rather than page by page.
        openMembers(MemberRecords::newest(), false);
    } catch (const DbError &error) {
        reportDbError("opening the member list", error);
    }
    PageControl_Left->setCurrentIndex(0);
    PageControl_Right->setCurrentIndex(0);
    // Whenever refreshShangPin is emitted, for example after TForm_FaXinKa saves a card, this
    // window rebuilds its tree and reruns its member list.
    connect(AppEvents::instance(), &AppEvents::refreshShangPin, this, &TForm_HuiYuanManager::ToolButton_RefreshClick);
}

void TForm_HuiYuanManager::showEvent(QShowEvent *event)
{
    TForm_MDIChildTemplate::showEvent(event);
    // Runs once, so later shows keep whatever sizes the user has dragged to.
    if (m_shown)
        return;
    m_shown = true;
    const int left = m_leftWidth > 0 ? m_leftWidth : PanelLeftDefault;
    const int sell = m_sellHeight > 0 ? m_sellHeight : SellHeightDefault;
    // The right pane takes the rest of the width, and qMax keeps it at least 1. Example: a
    // 900-pixel splitter with left 200 gets sizes 200 and 700.
    m_splitter->setSizes({left, qMax(1, m_splitter->width() - left)});
    m_sellSplitter->setSizes({sell, qMax(1, m_sellSplitter->height() - sell)});
}

TForm_HuiYuanManager::~TForm_HuiYuanManager()
{
    // An unfinished index build is rolled back before the window goes.
    delete m_indexBuilder;
    try {
        // Sizes are written only after a first show, so a window closed before it was ever shown
        // keeps the stored values. A write error is logged but not shown.
        if (MyDataModule() && m_shown) {
            MyDataModule()->SetConfigInt(PanelLeftKey, m_splitter->sizes().constFirst(), 0);
            MyDataModule()->SetConfigInt(SellHeightKey, m_sellSplitter->sizes().constFirst(), 0);
        }
    } catch (const DbError &error) {
        qCWarning(lcMembers).noquote() << "member list pane sizes:" << error.text();
    }
}

// Columns for the member grid. The name footer counts rows, and the points and stored-value
// footers are sums; the app's number format is used with a unit suffix.
QList<DataGridColumn> TForm_HuiYuanManager::memberColumns()
{
    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    const QString number = App().NumberFormat;
    return {
        DataGridColumn(QStringLiteral("Name"), QStringLiteral("姓名"), 90)
            .withFooter(Footer::Count, QStringLiteral("累计：") + number + QStringLiteral("位")),
        DataGridColumn(QStringLiteral("CID"), QStringLiteral("卡号"), 110),
        DataGridColumn(QStringLiteral("JiFen"), QStringLiteral("积分"), 80, Format::Number)
            .withNumberFormat(number + QStringLiteral("分"))
            .withFooter(Footer::Sum, number + QStringLiteral("分")),
        DataGridColumn(QStringLiteral("ChuZhi"), QStringLiteral("储值"), 80, Format::Money).withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("Sex"), QStringLiteral("性别"), 40),
        DataGridColumn(QStringLiteral("Mobile"), QStringLiteral("手机"), 100),
        DataGridColumn(QStringLiteral("Phone"), QStringLiteral("电话"), 100),
        DataGridColumn(QStringLiteral("ShengRi"), QStringLiteral("生日"), 50),
        DataGridColumn(QStringLiteral("CrteateDt"), QStringLiteral("创建时间"), 130, Format::DateTime),
        DataGridColumn(QStringLiteral("LastUseDt"), QStringLiteral("最后使用时间"), 130, Format::DateTime),
        DataGridColumn(QStringLiteral("TiXing"), QStringLiteral("生日提醒"), 60),
        DataGridColumn(QStringLiteral("BeiZhu"), QStringLiteral("备注"), 160),
    };
}

void TForm_HuiYuanManager::buildUi()
{
    QToolBar *toolBar = createToolBar(QStringLiteral("ToolBar_HuiYuan"));
    ToolButton_FaXinKa = addToolButton(toolBar, "ToolButton_FaXinKa", QStringLiteral("发新卡"),
                                       QStyle::SP_FileDialogNewFolder, [this] { ToolButton_FaXinKaClick(); });
    ToolButton_Edit = addToolButton(toolBar, "ToolButton_Edit", QStringLiteral("编辑"),
                                    QStyle::SP_FileDialogDetailedView, [this] { ToolButton_EditClick(); });
    ToolButton_Delete = addToolButton(toolBar, "ToolButton_Delete", QStringLiteral("删除"), QStyle::SP_TrashIcon,
                                      [this] { ToolButton_DeleteClick(); });
    ToolButton_Refresh = addToolButton(toolBar, "ToolButton_Refresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload,
                                       [this] { ToolButton_RefreshClick(); });
    m_topUpSeparator = toolBar->addSeparator();
    ToolButton_ChongZhi = addToolButton(toolBar, "ToolButton_ChongZhi", QStringLiteral("充值"),
                                        QStyle::SP_DialogYesButton, [this] { ToolButton_ChongZhiClick(); });
    addExitButton(toolBar);

    // Left: categories and keyword.
    PageControl_Left = new QTabWidget(this);
    PageControl_Left->setObjectName(QStringLiteral("PageControl_Left"));
    TreeView_FenLei = new QTreeWidget(PageControl_Left);
    TreeView_FenLei->setObjectName(QStringLiteral("TreeView_FenLei"));
    TreeView_FenLei->setHeaderHidden(true);
    TreeView_FenLei->setSelectionMode(QAbstractItemView::SingleSelection);
    PageControl_Left->addTab(TreeView_FenLei, QStringLiteral("分类"));
    // Item changes caused while reloadTree clears and refills the tree are ignored, so a refill
    // does not reopen the member list.
    connect(TreeView_FenLei, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_loadingTree)
            categorySelected();
    });

    auto *searchPage = new QWidget(PageControl_Left);
    searchPage->setObjectName(QStringLiteral("TabSheet_Query"));
    auto *group = new QGroupBox(QStringLiteral("多字段模糊"), searchPage);
    LabeledEdit_KeyWord = new QLineEdit(group);
    LabeledEdit_KeyWord->setObjectName(QStringLiteral("LabeledEdit_KeyWord"));
    LabeledEdit_KeyWord->setClearButtonEnabled(true);
    LabeledEdit_KeyWord->setMaxLength(MemberRecords::MaxKeywordLength);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(new QLabel(QStringLiteral("输入查询关键字："), group));
    groupLayout->addWidget(LabeledEdit_KeyWord);
    ProgressBar_KeyWordIndex = new QProgressBar(group);
    ProgressBar_KeyWordIndex->setObjectName(QStringLiteral("ProgressBar_KeyWordIndex"));
    ProgressBar_KeyWordIndex->setRange(0, 100);
    ProgressBar_KeyWordIndex->setFormat(QStringLiteral("正在建立查询索引 %p%"));
    // Shown only while buildKeywordIndex has a build running.
    ProgressBar_KeyWordIndex->setVisible(false);
    groupLayout->addWidget(ProgressBar_KeyWordIndex);
    auto *searchLayout = new QVBoxLayout(searchPage);
    searchLayout->addWidget(group);
    searchLayout->addStretch();
    PageControl_Left->addTab(searchPage, QStringLiteral("查询"));
    // Every change of the text reruns search. When searchStatement gives no statement, the member
    // list stays as it was but the history grids are already closed.
    connect(LabeledEdit_KeyWord, &QLineEdit::textChanged, this, &TForm_HuiYuanManager::search);

    // Right: members, purchases, exchanges.
    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    const QString number = App().NumberFormat;
    PageControl_Right = new QTabWidget(this);
    PageControl_Right->setObjectName(QStringLiteral("PageControl_Right"));
    DBGridEh_HuiYuanKa = new DataGrid(QStringLiteral("DBGridEh_HuiYuanKa"), PageControl_Right);
    DBGridEh_HuiYuanKa->setColumns(memberColumns());
    // Key presses in the member grid go through this window's eventFilter.
    DBGridEh_HuiYuanKa->installEventFilter(this);
    connect(DBGridEh_HuiYuanKa, &DataGrid::currentRowChanged, this, &TForm_HuiYuanManager::memberChanged);
    // Without the edit right a double-click does nothing; it does not go through
    // ToolButton_EditClick's own check.
    connect(DBGridEh_HuiYuanKa, &QAbstractItemView::doubleClicked, this, [this] {
        if (m_canEdit)
            ToolButton_EditClick();
    });
    PageControl_Right->addTab(DBGridEh_HuiYuanKa, QStringLiteral("会员列表"));

    const QString countFooter = QStringLiteral("累计：") + number + QStringLiteral("笔");
    DBGridEh_Sell = new DataGrid(QStringLiteral("DBGridEh_Sell"), this);
    DBGridEh_Sell->setColumns({
        DataGridColumn(QStringLiteral("SellNum"), QStringLiteral("销售编号"), 130).withFooter(Footer::Count, countFooter),
        DataGridColumn(QStringLiteral("PeiSongNum"), QStringLiteral("配送编号"), 120),
        DataGridColumn(QStringLiteral("ZongJinE"), QStringLiteral("总金额"), 80, Format::Money).withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("ShiShouJinE"), QStringLiteral("实收金额"), 80, Format::Money)
            .withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("JiFen"), QStringLiteral("积分"), 60, Format::Number),
        DataGridColumn(QStringLiteral("DaiJinQuan"), QStringLiteral("代金券"), 70, Format::Money).withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("ChuZhiKa"), QStringLiteral("储值卡"), 70, Format::Money).withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("ZhiFuShouDuan"), QStringLiteral("支付手段"), 70),
        DataGridColumn(QStringLiteral("HuiYuanKaHao"), QStringLiteral("会员卡号"), 100),
        DataGridColumn(QStringLiteral("Seller"), QStringLiteral("收银员"), 70),
        DataGridColumn(QStringLiteral("HostID"), QStringLiteral("主机号"), 90),
        DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("销售时间"), 130, Format::DateTime),
    });
    // Each move through the purchases reopens the lines grid for the new current purchase.
    connect(DBGridEh_Sell, &DataGrid::currentRowChanged, this, &TForm_HuiYuanManager::purchaseChanged);
    DBGridEh_SellRecord = new DataGrid(QStringLiteral("DBGridEh_SellRecord"), this);
    DBGridEh_SellRecord->setColumns({
        DataGridColumn(QStringLiteral("Name"), QStringLiteral("商品名称"), 130).withFooter(Footer::Count, countFooter),
        DataGridColumn(QStringLiteral("BianHao"), QStringLiteral("商品编号"), 100),
        DataGridColumn(QStringLiteral("SellNum"), QStringLiteral("销售编号"), 130),
        DataGridColumn(QStringLiteral("PeiSongNum"), QStringLiteral("配送编号"), 110),
        DataGridColumn(QStringLiteral("DanJia"), QStringLiteral("单价"), 70, Format::Money),
        DataGridColumn(QStringLiteral("ShuLiang"), QStringLiteral("数量"), 60, Format::Number),
        DataGridColumn(QStringLiteral("DanWei"), QStringLiteral("单位"), 46),
        DataGridColumn(QStringLiteral("ZheKou"), QStringLiteral("折扣"), 60, Format::Number)
            .withNumberFormat(number + QStringLiteral("折")),
        DataGridColumn(QStringLiteral("JinE"), QStringLiteral("金额"), 80, Format::Money).withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("DaoGou"), QStringLiteral("导购"), 70),
        DataGridColumn(QStringLiteral("BeiZhu"), QStringLiteral("备注"), 140),
    });
    // Purchases sit above their lines in one splitter. Its first size is the purchase height saved
    // at destruction.
    m_sellSplitter = new QSplitter(Qt::Vertical, PageControl_Right);
    m_sellSplitter->setObjectName(QStringLiteral("Splitter_Sell"));
    m_sellSplitter->addWidget(DBGridEh_Sell);
    m_sellSplitter->addWidget(DBGridEh_SellRecord);
    m_sellSplitter->setChildrenCollapsible(false);
    PageControl_Right->addTab(m_sellSplitter, QStringLiteral("消费明细"));

    DBGridEh_DuiHuanJiLu = new DataGrid(QStringLiteral("DBGridEh_DuiHuanJiLu"), PageControl_Right);
    DBGridEh_DuiHuanJiLu->setColumns({
        DataGridColumn(QStringLiteral("CID"), QStringLiteral("卡号"), 110).withFooter(Footer::Count, countFooter),
        DataGridColumn(QStringLiteral("YuanShiJiFen"), QStringLiteral("原始积分"), 80, Format::Number),
        DataGridColumn(QStringLiteral("DuiHuanJiFen"), QStringLiteral("本次使用积分"), 90, Format::Number),
        DataGridColumn(QStringLiteral("ShengYuJiFen"), QStringLiteral("剩余积分"), 80, Format::Number),
        DataGridColumn(QStringLiteral("CaoZuoRen"), QStringLiteral("操作人"), 80),
        DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("操作时间"), 130, Format::DateTime),
        DataGridColumn(QStringLiteral("BeiZhu"), QStringLiteral("备注"), 160),
    });
    PageControl_Right->addTab(DBGridEh_DuiHuanJiLu, QStringLiteral("兑换记录"));

    // Pop-up menus.
    const auto addMenuItem = [this](QMenu *menu, const char *name, const QString &text,
                                    const std::function<void()> &handler) {
        QAction *item = menu->addAction(text);
        item->setObjectName(QLatin1String(name));
        connect(item, &QAction::triggered, this, handler);
        return item;
    };
    PopupMenu_FenLei = new QMenu(TreeView_FenLei);
    PopupMenu_FenLei->setObjectName(QStringLiteral("PopupMenu_FenLei"));
    addMenuItem(PopupMenu_FenLei, "MenuItem_AddFenLei", QStringLiteral("添加会员分类"), [this] { MenuItem_AddFenLeiClick(); });
    addMenuItem(PopupMenu_FenLei, "MenuItem_EditFenLei", QStringLiteral("编辑分类信息"),
                [this] { MenuItem_EditFenLeiClick(); });
    MenuItem_DeleteFenLei = addMenuItem(PopupMenu_FenLei, "MenuItem_DeleteFenLei", QStringLiteral("删除当前分类"),
                                        [this] { MenuItem_DeleteFenLeiClick(); });
    addMenuItem(PopupMenu_FenLei, "MenuItem_ReloadFenLei", QStringLiteral("刷新客户分类"), [this] { reloadTree(); });
    TreeView_FenLei->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeView_FenLei, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        PopupMenu_FenLei->popup(TreeView_FenLei->viewport()->mapToGlobal(at));
    });
    PopupMenu_HuiYuan = new QMenu(DBGridEh_HuiYuanKa);
    PopupMenu_HuiYuan->setObjectName(QStringLiteral("PopupMenu_HuiYuan"));
    MenuItem_SelectFenLei = addMenuItem(PopupMenu_HuiYuan, "MenuItem_SelectFenLei", QStringLiteral("选择分类"),
                                        [this] { MenuItem_SelectFenLeiClick(); });
    DBGridEh_HuiYuanKa->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridEh_HuiYuanKa, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // Without the right to move members the menu has nothing to offer.
        if (MenuItem_SelectFenLei->isVisible())
            PopupMenu_HuiYuan->popup(DBGridEh_HuiYuanKa->viewport()->mapToGlobal(at));
    });

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter_HuiYuan"));
    m_splitter->addWidget(PageControl_Left);
    m_splitter->addWidget(PageControl_Right);
    // Only the right pane grows when the window is resized.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_splitter, 1);
}

void TForm_HuiYuanManager::applyRights()
{
    // Visibility follows the rights, and each handler checks its right again, so hiding a button
    // is not the only guard.
    ToolButton_FaXinKa->setVisible(HasPermission(22));
    // 充值 needs both the right and an installed topUp hook, and its separator is shown or hidden
    // with it.
    const bool topUp = HasPermission(25) && bool(hooks().topUp);
    ToolButton_ChongZhi->setVisible(topUp);
    m_topUpSeparator->setVisible(topUp);
    m_canEdit = HasPermission(67);
    ToolButton_Edit->setVisible(m_canEdit);
    ToolButton_Delete->setVisible(HasPermission(68));
    // Moving a member is an edit; deleting a category deletes its members.
    MenuItem_SelectFenLei->setVisible(m_canEdit);
    MenuItem_DeleteFenLei->setVisible(HasPermission(68));
}

// Lists that can hold every member load page by page as the user scrolls, with
// the footers over all of them.
void TForm_HuiYuanManager::openMembers(const SqlStatement &statement, bool paged)
{
    // Paged lists fetch their pages keyed on the ID column; an unpaged statement is run once with
    // its parameters.
    if (paged)
        DBGridEh_HuiYuanKa->openPaged(statement, QStringLiteral("ID"));
    else
        DBGridEh_HuiYuanKa->open(statement.sql, statement.params);
}

bool TForm_HuiYuanManager::membersHaveRows() const
{
    // Also false when the grid was never opened, for example after a query that failed.
    return DBGridEh_HuiYuanKa->isOpen() && DBGridEh_HuiYuanKa->rowCount() > 0;
}

void TForm_HuiYuanManager::closeHistory()
{
    // All three history grids are closed together, so none of them shows a member that is no
    // longer current.
    DBGridEh_Sell->close();
    DBGridEh_SellRecord->close();
    DBGridEh_DuiHuanJiLu->close();
}

void TForm_HuiYuanManager::reloadTree()
{
    // m_loadingTree covers the whole refill. It is cleared again even when loading fails, because
    // the error is caught inside.
    m_loadingTree = true;
    TreeView_FenLei->clear();
    try {
        // The tree is loaded from root ID "0" of the table HuiYuanFenLei, which is also what
        // TForm_FenLei uses by default.
        LoadCategoryTreeShared(QStringLiteral("0"), QStringLiteral("HuiYuanFenLei"), QStringLiteral("HuiYuan"),
                               TreeView_FenLei);
    } catch (const DbError &error) {
        reportDbError("member categories", error);
    }
    m_loadingTree = false;
}

void TForm_HuiYuanManager::categorySelected()
{
    const QTreeWidgetItem *item = TreeView_FenLei->currentItem();
    if (!item)
        return;
    try {
        // A child item lists the members of its category. The top item, which has no parent, lists
        // every member.
        if (item->parent())
            openMembers(MemberRecords::inCategory(item->data(0, CategoryRole::ID).toString()));
        else
            openMembers(MemberRecords::all());
    } catch (const DbError &error) {
        reportDbError("member list", error);
    }
}

void TForm_HuiYuanManager::search(const QString &keyword)
{
    // The history is closed first because the member list is about to be replaced.
    closeHistory();
    try {
        // Without its index (an older database) the search scans while the index
        // is built in the background; both answer alike.
        bool indexed = false;
        const std::optional<SqlStatement> statement =
            MemberRecords::searchStatement(keyword, Db::connection(), &indexed);
        // No statement means there is nothing to search for, and the member list is left as it
        // was.
        if (!statement)
            return;
        if (!indexed)
            buildKeywordIndex();
        openMembers(*statement);
    } catch (const DbError &error) {
        reportDbError("member search", error);
    }
}

void TForm_HuiYuanManager::buildKeywordIndex()
{
    // At most one build runs at a time, and none starts once a build has failed. Repeated
    // keystrokes during a build start no second build.
    if (m_indexBuilder || m_indexFailed)
        return;
    // The builder is parented to this window and works from the local database spec at low
    // priority. Its progress goes straight to the bar.
    m_indexBuilder = new TrigramIndexBuilder(MemberRecords::keywordIndex(), Db::localDatabaseSpec(), this);
    connect(m_indexBuilder, &TrigramIndexBuilder::progress, ProgressBar_KeyWordIndex, &QProgressBar::setValue);
    connect(m_indexBuilder, &TrigramIndexBuilder::done, this, &TForm_HuiYuanManager::keywordIndexDone);
    ProgressBar_KeyWordIndex->setValue(0);
    ProgressBar_KeyWordIndex->setVisible(true);
    m_indexBuilder->start(QThread::LowPriority);
}

void TForm_HuiYuanManager::keywordIndexDone(bool built, const QString &error)
{
    ProgressBar_KeyWordIndex->setVisible(false);
    // wait() lets the thread finish before the builder is scheduled for deletion.
    m_indexBuilder->wait();
    m_indexBuilder->deleteLater();
    // Clearing the pointer lets a later unindexed search start a new build. Example: built false
    // with an empty error allows another try; built false with a message sets m_indexFailed and
    // stops further tries.
    m_indexBuilder = nullptr;
    // A database that cannot hold the index is searched by scan from now on.
    if (!built && !error.isEmpty())
        m_indexFailed = true;
}

void TForm_HuiYuanManager::memberChanged()
{
    closeHistory();
    // With no current member, the history stays closed.
    if (!membersHaveRows() || DBGridEh_HuiYuanKa->currentRow() < 0)
        return;
    // Purchases and exchanges are looked up by the card number in the CID column, not by the
    // member ID.
    const QString card = DBGridEh_HuiYuanKa->currentValue(QStringLiteral("CID")).toString();
    try {
        const SqlStatement sales = MemberRecords::purchases(card);
        DBGridEh_Sell->open(sales.sql, sales.params);
        // Opens the lines for whichever purchase is current after opening, or leaves them closed
        // when there is none.
        purchaseChanged();
        const SqlStatement exchanges = MemberRecords::exchanges(card);
        DBGridEh_DuiHuanJiLu->open(exchanges.sql, exchanges.params);
    } catch (const DbError &error) {
        reportDbError("member history", error);
    }
}

void TForm_HuiYuanManager::purchaseChanged()
{
    DBGridEh_SellRecord->close();
    if (!DBGridEh_Sell->isOpen() || DBGridEh_Sell->currentRow() < 0)
        return;
    try {
        const SqlStatement lines =
            MemberRecords::purchaseLines(DBGridEh_Sell->currentValue(QStringLiteral("SellNum")).toString());
        DBGridEh_SellRecord->open(lines.sql, lines.params);
    } catch (const DbError &error) {
        reportDbError("sale lines", error);
    }
}

void TForm_HuiYuanManager::ToolButton_RefreshClick()
{
    reloadTree();
    try {
        // After the tree is rebuilt, this reruns the member grid's current query and keeps the
        // current position.
        DBGridEh_HuiYuanKa->RefreshKeepPosition();
    } catch (const DbError &error) {
        reportDbError("member list", error);
    }
}

// Every action checks its right itself, whichever way it is reached (button, key,
// pop-up menu, double-click).
void TForm_HuiYuanManager::ToolButton_FaXinKaClick()
{
    if (!RequirePermission(22))
        return;
    // Opened for new cards. The list is refreshed after the dialog closes, whatever its result,
    // because several cards may have been issued while it was open.
    TForm_FaXinKa form(-1, QString(), this);
    form.exec();
    ToolButton_RefreshClick();
}

void TForm_HuiYuanManager::ToolButton_EditClick()
{
    if (!RequirePermission(67))
        return;
    // A grid that was never opened returns silently. An open grid that is empty or has no current
    // row gets a message.
    if (!DBGridEh_HuiYuanKa->isOpen())
        return;
    if (DBGridEh_HuiYuanKa->rowCount() == 0 || DBGridEh_HuiYuanKa->currentRow() < 0) {
        ShowMsg(QStringLiteral("没有可供编辑的记录！"));
        return;
    }
    // The dialog gets both the member ID and the card number of the current row.
    TForm_FaXinKa form(DBGridEh_HuiYuanKa->currentValue(QStringLiteral("ID")).toLongLong(),
                       DBGridEh_HuiYuanKa->currentValue(QStringLiteral("CID")).toString(), this);
    form.exec();
    ToolButton_RefreshClick();
}

void TForm_HuiYuanManager::ToolButton_DeleteClick()
{
    if (!RequirePermission(68))
        return;
    // Only the answer 7 stops here. The row checks come after the question.
    if (AskMsg(QStringLiteral("确定要删除该会员？"), 1, 1) == 7)
        return;
    if (!membersHaveRows() || DBGridEh_HuiYuanKa->currentRow() < 0)
        return;
    try {
        // The member is removed by card number, and the name goes along to
        // MemberRecords::removeCard.
        MemberRecords::removeCard(Db::connection(), DBGridEh_HuiYuanKa->currentValue(QStringLiteral("CID")).toString(),
                                  DBGridEh_HuiYuanKa->currentValue(QStringLiteral("Name")).toString());
    } catch (const DbError &error) {
        reportDbError("deleting a member", error);
    }
    // The list is refreshed even after a failure, so it shows what the database now holds.
    ToolButton_RefreshClick();
}

void TForm_HuiYuanManager::ToolButton_ChongZhiClick()
{
    // The hook is tested first, so without a hook the handler returns before any right check.
    if (!hooks().topUp || !RequirePermission(25))
        return;
    // With an empty or unopened list, the hook is called with an empty card number.
    const QString card =
        membersHaveRows() ? DBGridEh_HuiYuanKa->currentValue(QStringLiteral("CID")).toString() : QString();
    hooks().topUp(this, card);
    ToolButton_RefreshClick();
}

void TForm_HuiYuanManager::MenuItem_SelectFenLeiClick()
{
    if (!RequirePermission(67))
        return;
    if (!membersHaveRows() || DBGridEh_HuiYuanKa->currentRow() < 0)
        return;
    TForm_FenLei picker(QStringLiteral("HuiYuanFenLei"), this);
    // Any result other than ResultOK with an ID, including 关闭, leaves the member where it is.
    if (picker.exec() != TForm_DialogTemplate::ResultOK || picker.categoryId().isEmpty())
        return;
    try {
        // The member is moved by its ID, while the history grids use the card number.
        MemberRecords::moveToCategory(Db::connection(), DBGridEh_HuiYuanKa->currentValue(QStringLiteral("ID")).toLongLong(),
                                      picker.categoryId());
    } catch (const DbError &error) {
        reportDbError("moving a member", error);
    }
    ToolButton_RefreshClick();
}

// Only the tree is reloaded, and only when the dialog saved.
void TForm_HuiYuanManager::MenuItem_AddFenLeiClick()
{
    TForm_HuiYuanFenLeiEdit form(QStringLiteral("-1"), this);
    if (form.exec() == TForm_DialogTemplate::ResultOK)
        reloadTree();
}

void TForm_HuiYuanManager::MenuItem_EditFenLeiClick()
{
    const QTreeWidgetItem *item = TreeView_FenLei->currentItem();
    // The top item is not a category, so it has nothing to edit.
    if (!item || !item->parent())
        return;
    TForm_HuiYuanFenLeiEdit form(item->data(0, CategoryRole::ID).toString(), this);
    if (form.exec() == TForm_DialogTemplate::ResultOK)
        reloadTree();
}

void TForm_HuiYuanManager::MenuItem_DeleteFenLeiClick()
{
    const QTreeWidgetItem *item = TreeView_FenLei->currentItem();
    // The right is checked before the user is told that the top item cannot be deleted.
    if (!item || !RequirePermission(68))
        return;
    if (!item->parent()) {
        ShowMsg(QString::fromUtf8(ChooseCategoryToDeleteText));
        return;
    }
    // Any answer other than 6 stops here. The question warns that the category's members are
    // deleted with it.
    if (AskMsg(QStringLiteral("这将删除该分类下的所有会员，确实要删除该会员分类？"), 1, 1) != 6)
        return;
    try {
        const MemberCategories::Removal removal =
            MemberCategories::remove(Db::connection(), item->data(0, CategoryRole::ID).toString());
        // remove may refuse with a message instead of throwing. In every case the tree and the
        // list are reloaded afterwards.
        if (!removal.refusal.isEmpty())
            ShowMsg(removal.refusal);
    } catch (const DbError &error) {
        reportDbError("deleting a member category", error);
    }
    ToolButton_RefreshClick();
}

bool TForm_HuiYuanManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGridEh_HuiYuanKa && event->type() == QEvent::KeyPress) {
        // Enter, Delete and F5 run the same handlers as the toolbar, each with its own right
        // check, and are consumed. Other keys go to the base filter.
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ToolButton_EditClick();
            return true;
        case Qt::Key_Delete:
            ToolButton_DeleteClick();
            return true;
        case Qt::Key_F5:
            ToolButton_RefreshClick();
            return true;
        default:
            break;
        }
    }
    return TForm_MDIChildTemplate::eventFilter(watched, event);
}
