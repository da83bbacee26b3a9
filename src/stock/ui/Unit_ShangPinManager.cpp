/*
 * Implements the goods catalogue window: a category tree and keyword search on the left, a paged
 * goods grid on the right, and a toolbar and pop-up menus. These cover adding, editing, deleting,
 * stock in and out, promotions, moving goods between categories and barcode labels. Choosing a
 * tree node or typing a keyword opens the grid with a statement from GoodsCatalogue. Dialog work
 * is followed by refreshList, and changes that alter per-category counts also reload the tree.
 * m_loadingTree silences the currentItemChanged handler while the tree changes in code. m_chain,
 * set from GoodsCatalogue::isChainStore, hides add, edit and delete and blocks category changes
 * and goods moves.
 */
#include "Unit_ShangPinManager.h"

#include "AppEvents.h"
#include "AppGlobals.h"
#include "CategoryTreeView.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Database.h"
#include "GoodsCatalogue.h"
#include "Logging.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "Unit_CuXiaoInfo.h"
#include "Unit_EditWuPinCount.h"
#include "Unit_SelectFenLei.h"
#include "Unit_WuPinEdit.h"
#include "Users.h"
#include "Utils.h"

#include "BarcodeLabels.h"
#include "LabelPrinting.h"
#include "Unit_DaYinTiaoMa.h"

#include <QAction>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

// Width of the left panel (per user), kept between sessions.
const QString PanelLeftKey = QStringLiteral("ShangPin_Panel_Left");
// Used when no width is stored or the stored text gives zero or less. toInt returns 0 for text
// that is not a number.
constexpr int PanelLeftDefault = 209;

void reportDbError(const DbError &error)
{
    qCWarning(lcStock).noquote() << "goods catalogue:" << error.text();
    ShowMsg(error.text());
}

// Return and keypad Enter both count. KeypadModifier is masked out because keypad Enter carries
// it, but any other modifier, as in Shift+Enter, makes the key not count.
bool isEnter(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
           && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The node's caption without the count is what is edited; the count stays behind it.
class CategoryNameDelegate : public QStyledItemDelegate
{
public:
    using Commit = std::function<void(QTreeWidgetItem *item, const QString &name)>;

    // Parented to the tree, so the tree owns and deletes the delegate.
    CategoryNameDelegate(QTreeWidget *tree, Commit commit)
        : QStyledItemDelegate(tree), m_tree(tree), m_commit(std::move(commit))
    {
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            // The editor opens on the stored Name role, not the caption, so editing "Drinks(12)"
            // starts from "Drinks".
            edit->setText(index.data(CategoryRole::Name).toString());
            edit->selectAll();
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    // The model is not written here. The text goes to m_commit, which is categoryEdited, and that
    // updates the database and then the node's caption and Name role. Other editor types, or an
    // index with no item, are dropped.
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        auto *edit = qobject_cast<QLineEdit *>(editor);
        QTreeWidgetItem *item = m_tree->itemFromIndex(index);
        if (edit && item)
            m_commit(item, edit->text());
    }

private:
    QTreeWidget *m_tree;
    Commit m_commit;
};

} // namespace

TForm_ShangPinManager::TForm_ShangPinManager(QWidget *parent)
    : TForm_MDIChildTemplate(parent)
{
    setObjectName(QStringLiteral("Form_ShangPinManager"));
    setWindowTitle(QStringLiteral("商品管理"));
    buildUi();
    // applyRights runs before the tree loads, so m_chain is known when reloadTree sets which nodes
    // are editable.
    applyRights();
    try {
        // The width is read as text and converted, while the destructor writes it as an int. A
        // non-numeric value becomes 0 and falls back to the default.
        const int width = MyDataModule()->GetConfigStr(PanelLeftKey, QString::number(PanelLeftDefault), 0).toInt();
        m_splitter->setSizes({width > 0 ? width : PanelLeftDefault, 1000});
        // The full list comes first. The tree load then runs under m_loadingTree, so it does not
        // replace that list with a category's goods.
        listAll();
        reloadTree();
    } catch (const DbError &error) {
        reportDbError(error);
    }
    // The category tab is shown first even when loading failed.
    PageControl_Left->setCurrentIndex(0);
    registerGrid(DBGridEh_ShangPin);
    // Without permission 43 the cost price and cost value columns are hidden.
    if (!HasPermission(43)) {
        for (const char *field : {"ChengBenJia", "ChengBenJiaZhi"})
            DBGridEh_ShangPin->setColumnVisible(DBGridEh_ShangPin->columnOfField(QLatin1String(field)), false);
    }
    // Other windows raising refreshShangPin get this list refreshed in place. That signal does not
    // reload the tree.
    connect(AppEvents::instance(), &AppEvents::refreshShangPin, this, &TForm_ShangPinManager::refreshList);
}

TForm_ShangPinManager::~TForm_ShangPinManager()
{
    try {
        // Saved only when MyDataModule() is non-null and the splitter reports sizes. Errors are
        // logged because no exception may leave a destructor.
        if (MyDataModule() && !m_splitter->sizes().isEmpty())
            MyDataModule()->SetConfigInt(PanelLeftKey, m_splitter->sizes().constFirst(), 0);
    } catch (const DbError &error) {
        qCWarning(lcStock).noquote() << "goods catalogue panel width:" << error.text();
    }
}

void TForm_ShangPinManager::buildUi()
{
    QToolBar *toolBar = createToolBar(QStringLiteral("ToolBar_ShangPin"));
    auto addButton = [&](const char *name, const QString &text, QStyle::StandardPixmap icon,
                         const std::function<void()> &handler) {
        return addToolButton(toolBar, name, text, icon, handler);
    };
    ToolButton_Add = addButton("ToolButton_Add", QStringLiteral("添加"), QStyle::SP_FileDialogNewFolder,
                               [this] { ToolButton_AddClick(); });
    ToolButton_Edit = addButton("ToolButton_Edit", QStringLiteral("编辑"), QStyle::SP_FileDialogDetailedView,
                                [this] { ToolButton_EditClick(); });
    ToolButton_Delete = addButton("ToolButton_Delete", QStringLiteral("删除"), QStyle::SP_TrashIcon,
                                  [this] { ToolButton_DeleteClick(); });
    ToolButton_Refresh = addButton("ToolButton_Refresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload,
                                   [this] { ToolButton_RefreshClick(); });
    toolBar->addSeparator();
    ToolButton_ShangHuo = addButton("ToolButton_ShangHuo", QStringLiteral("上货"), QStyle::SP_ArrowUp,
                                    [this] { ToolButton_StockClick(StockDirection::StockIn); });
    ToolButton_CheHuo = addButton("ToolButton_CheHuo", QStringLiteral("撤货"), QStyle::SP_ArrowDown,
                                  [this] { ToolButton_StockClick(StockDirection::Withdrawal); });
    toolBar->addSeparator();
    addButton("ToolButton_TiaoMa", QStringLiteral("打印条码"), QStyle::SP_FileDialogInfoView,
              [this] { ToolButton_TiaoMaClick(); });
    addExitButton(toolBar);

    // Left: the category tree and the keyword search.
    PageControl_Left = new QTabWidget(this);
    PageControl_Left->setObjectName(QStringLiteral("PageControl_Left"));
    TreeView_FenLei = new QTreeWidget(PageControl_Left);
    TreeView_FenLei->setObjectName(QStringLiteral("TreeView_FenLei"));
    TreeView_FenLei->setHeaderHidden(true);
    TreeView_FenLei->setSelectionMode(QAbstractItemView::SingleSelection);
    // Only the platform edit key starts editing from the keyboard. Menu rename and new nodes use
    // editItem directly.
    TreeView_FenLei->setEditTriggers(QAbstractItemView::EditKeyPressed);
    TreeView_FenLei->setItemDelegate(new CategoryNameDelegate(
        TreeView_FenLei, [this](QTreeWidgetItem *item, const QString &name) { categoryEdited(item, name); }));
    PageControl_Left->addTab(TreeView_FenLei, QStringLiteral("商品分类"));

    auto *searchPage = new QWidget(PageControl_Left);
    searchPage->setObjectName(QStringLiteral("TabSheet_Search"));
    auto *group = new QGroupBox(QStringLiteral("按物品名物品号查询"), searchPage);
    group->setObjectName(QStringLiteral("GroupBox_Search"));
    Edit_KeyWord = new QLineEdit(group);
    Edit_KeyWord->setObjectName(QStringLiteral("Edit_KeyWord"));
    Edit_KeyWord->setClearButtonEnabled(true);
    Edit_KeyWord->setMinimumHeight(26);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(new QLabel(QStringLiteral("输入查询关键字："), group));
    groupLayout->addWidget(Edit_KeyWord);
    auto *hint = new QLabel(QStringLiteral("名称、编号、拼音首字母、单位、备注或添加人"), group);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #777;"));
    groupLayout->addWidget(hint);
    auto *searchLayout = new QVBoxLayout(searchPage);
    searchLayout->addWidget(group);
    searchLayout->addStretch();
    PageControl_Left->addTab(searchPage, QStringLiteral("商品查询"));
    // Each change of the text reruns the search. search catches DbError itself, since it is called
    // from a signal.
    connect(Edit_KeyWord, &QLineEdit::textChanged, this, &TForm_ShangPinManager::search);

    // Right: the goods list.
    DBGridEh_ShangPin = new DataGrid(QStringLiteral("DBGridEh_ShangPin"), this);
    DBGridEh_ShangPin->setAlternatingRowColors(true);
    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    DBGridEh_ShangPin->setColumns({
        DataGridColumn(QStringLiteral("Name"), QStringLiteral("商品名称"), 150)
            .withFooter(Footer::Count, QStringLiteral("累计品种：0")),
        DataGridColumn(QStringLiteral("BianHao"), QStringLiteral("编号"), 110),
        DataGridColumn(QStringLiteral("DanJia"), QStringLiteral("单价"), 70, Format::Money),
        DataGridColumn(QStringLiteral("ChengBenJia"), QStringLiteral("成本价"), 70, Format::Money),
        DataGridColumn(QStringLiteral("CuXiaoJia"), QStringLiteral("促销价"), 70, Format::Money),
        DataGridColumn(QStringLiteral("EndCuXiaoDt"), QStringLiteral("促销结束时间"), 96, Format::Date),
        DataGridColumn(QStringLiteral("ShuLiang"), QStringLiteral("库存数量"), 70, Format::Number),
        DataGridColumn(QStringLiteral("DanWei"), QStringLiteral("单位"), 46),
        DataGridColumn(QStringLiteral("JiaZhi"), QStringLiteral("价值"), 86, Format::Money).withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("ChengBenJiaZhi"), QStringLiteral("成本价值"), 86, Format::Money)
            .withFooter(Footer::Sum),
        DataGridColumn(QStringLiteral("YuDing"), QStringLiteral("现做"), 46),
        DataGridColumn(QStringLiteral("BaoZhiQi"), QStringLiteral("保质期"), 60, Format::Number)
            .withNumberFormat(QStringLiteral("0天")),
        DataGridColumn(QStringLiteral("UID"), QStringLiteral("添加人"), 70),
        DataGridColumn(QStringLiteral("BeiZhu"), QStringLiteral("备注"), 160),
    });
    // The colour comes from GoodsCatalogue::highlight over stock quantity, the YuDing text, the
    // promotion end date and the current clock. Promotion and out-of-stock rows get their own
    // colours, and other rows keep the default.
    DBGridEh_ShangPin->setRowColorFunction([](const DataGridRow &row) -> std::optional<QColor> {
        switch (GoodsCatalogue::highlight(row.value(QStringLiteral("ShuLiang")).toDouble(),
                                          row.value(QStringLiteral("YuDing")).toString(),
                                          row.value(QStringLiteral("EndCuXiaoDt")), Clock::now())) {
        case GoodsHighlight::Promotion:
            return QColor(QRgb(PromotionColor));
        case GoodsHighlight::OutOfStock:
            return QColor(QRgb(OutOfStockColor));
        case GoodsHighlight::None:
            break;
        }
        return std::nullopt;
    });
    // Enter and Delete on the grid are intercepted by eventFilter below.
    DBGridEh_ShangPin->installEventFilter(this);
    connect(DBGridEh_ShangPin, &QAbstractItemView::doubleClicked, this, [this] {
        // Double-click edits only with m_canEdit, the same right that shows the Edit button.
        if (m_canEdit)
            ToolButton_EditClick();
    });

    // Pop-up menus.
    PopupMenu_FenLei = new QMenu(TreeView_FenLei);
    PopupMenu_FenLei->setObjectName(QStringLiteral("PopupMenu_FenLei"));
    auto addMenuItem = [this](QMenu *menu, const char *name, const QString &text,
                              const std::function<void()> &handler) {
        QAction *item = menu->addAction(text);
        item->setObjectName(QLatin1String(name));
        connect(item, &QAction::triggered, this, handler);
        return item;
    };
    addMenuItem(PopupMenu_FenLei, "MenuItem_AddChild", QStringLiteral("添加下级分类"),
                [this] { MenuItem_AddChildClick(); });
    addMenuItem(PopupMenu_FenLei, "MenuItem_AddSibling", QStringLiteral("添加同级分类"),
                [this] { MenuItem_AddSiblingClick(); });
    addMenuItem(PopupMenu_FenLei, "MenuItem_DeleteCategory", QStringLiteral("删除当前分类"),
                [this] { MenuItem_DeleteCategoryClick(); });
    PopupMenu_FenLei->addSeparator();
    QAction *reload = addMenuItem(PopupMenu_FenLei, "MenuItem_ReloadTree", QStringLiteral("刷新产品分类(&F5)"),
                                  [this] { MenuItem_ReloadTreeClick(); });
    // The action is added to the tree with a widget-context shortcut, so F5 reloads while the tree
    // has focus, even with the menu closed.
    reload->setShortcut(QKeySequence(Qt::Key_F5));
    reload->setShortcutContext(Qt::WidgetShortcut);
    TreeView_FenLei->addAction(reload);
    addMenuItem(PopupMenu_FenLei, "MenuItem_Rename", QStringLiteral("重命名当前分类"), [this] { MenuItem_RenameClick(); });
    TreeView_FenLei->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeView_FenLei, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // In a chain store the category menu never appears. F5 still reloads, since its action
        // also belongs to the tree.
        if (!m_chain)
            PopupMenu_FenLei->popup(TreeView_FenLei->viewport()->mapToGlobal(at));
    });
    connect(TreeView_FenLei, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // Skipped while the tree is rebuilt or nodes are changed in code, so those steps do not
        // requery the grid. A null item arrives, for example, when the tree is cleared.
        if (m_loadingTree || !item)
            return;
        try {
            listCategory(item->data(0, CategoryRole::ID).toString());
        } catch (const DbError &error) {
            reportDbError(error);
        }
    });

    PopupMenu_ShangPin = new QMenu(DBGridEh_ShangPin);
    PopupMenu_ShangPin->setObjectName(QStringLiteral("PopupMenu_ShangPin"));
    MenuItem_Move = addMenuItem(PopupMenu_ShangPin, "MenuItem_Move", QStringLiteral("重新选择分类"),
                                [this] { MenuItem_MoveClick(); });
    MenuItem_CuXiao = addMenuItem(PopupMenu_ShangPin, "MenuItem_CuXiao", QStringLiteral("设置促销信息"),
                                  [this] { MenuItem_CuXiaoClick(); });
    addMenuItem(PopupMenu_ShangPin, "MenuItem_TiaoMa", QStringLiteral("该物品打印条码"),
                [this] { MenuItem_TiaoMaClick(); });
    DBGridEh_ShangPin->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridEh_ShangPin, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        PopupMenu_ShangPin->popup(DBGridEh_ShangPin->viewport()->mapToGlobal(at));
    });

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter_ShangPin"));
    m_splitter->addWidget(PageControl_Left);
    m_splitter->addWidget(DBGridEh_ShangPin);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_splitter, 1);
}

void TForm_ShangPinManager::applyRights()
{
    // Called once from the constructor. Rights that change category or goods data combine a
    // permission number with not being a chain store.
    m_chain = GoodsCatalogue::isChainStore();
    const bool add = HasPermission(5) && !m_chain;
    m_canEdit = HasPermission(6) && !m_chain;
    m_canDelete = HasPermission(7) && !m_chain;
    ToolButton_Add->setVisible(add);
    ToolButton_Edit->setVisible(m_canEdit);
    ToolButton_Delete->setVisible(m_canDelete);
    ToolButton_ShangHuo->setVisible(HasPermission(8));
    ToolButton_CheHuo->setVisible(HasPermission(9));
    MenuItem_CuXiao->setVisible(HasPermission(56));
    MenuItem_Move->setVisible(HasPermission(57) && !m_chain);
    // In a chain store even the edit key cannot start editing, and reloadTree also clears
    // ItemIsEditable on every node.
    if (m_chain)
        TreeView_FenLei->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// ---- goods list ------------------------------------------------------------------

// The catalogue can be long: its rows come a page at a time, sorted in SQL, with
// the footers over every match.
void TForm_ShangPinManager::openList(const SqlStatement &statement)
{
    // All three list sources go through here, so they share the same paged opening.
    DBGridEh_ShangPin->openPaged(statement, QStringLiteral("ID"));
}

void TForm_ShangPinManager::listAll()
{
    openList(GoodsCatalogue::allGoods());
}

void TForm_ShangPinManager::listCategory(const QString &categoryId)
{
    // An empty ID is ignored, and the grid keeps what it showed.
    if (!categoryId.isEmpty())
        openList(GoodsCatalogue::goodsOfCategory(categoryId));
}

void TForm_ShangPinManager::search(const QString &keyword)
{
    try {
        // An empty keyword still queries. What it matches is decided by searchGoods.
        openList(GoodsCatalogue::searchGoods(keyword));
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

void TForm_ShangPinManager::refreshList()
{
    try {
        DBGridEh_ShangPin->RefreshKeepPosition();
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

bool TForm_ShangPinManager::listHasRows() const
{
    // A closed grid counts as empty, so the handlers can test one thing.
    return DBGridEh_ShangPin->isOpen() && DBGridEh_ShangPin->rowCount() > 0;
}

qint64 TForm_ShangPinManager::currentGoodsId() const
{
    const QVariant id = DBGridEh_ShangPin->currentValue(QStringLiteral("ID"));
    // -1 means no current row or a null ID. Edit and Delete treat any negative value as nothing to
    // act on.
    return id.isValid() && !id.isNull() ? id.toLongLong() : -1;
}

void TForm_ShangPinManager::ToolButton_AddClick()
{
    try {
        // An empty refusal means adding is allowed under the current category. Otherwise the text
        // is shown and no dialog opens.
        const QString refusal = GoodsCatalogue::addRefusal(currentCategoryId());
        if (!refusal.isEmpty()) {
            ShowMsg(refusal);
            return;
        }
        TForm_WuPinEdit dialog(this);
        dialog.setGoods(-1, GoodsCatalogue::categoryPath(currentCategoryId()));
        // The dialog's result is not checked, so the list and tree are refreshed even when it was
        // cancelled.
        dialog.exec();
        refreshList();
        reloadTree();   // the counts in the captions
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

void TForm_ShangPinManager::ToolButton_EditClick()
{
    if (!listHasRows() || currentGoodsId() < 0)
        return;
    TForm_WuPinEdit dialog(this);
    dialog.setGoods(currentGoodsId());
    dialog.exec();
    refreshList();
}

void TForm_ShangPinManager::ToolButton_DeleteClick()
{
    // Two confirmations are needed, and declining either leaves the goods item in place.
    if (AskMsg(QStringLiteral("确定要删除该商品？"), 1, 1) != 6)
        return;
    if (AskMsg(QStringLiteral("再次确认是否要删除该商品？"), 1, 1) != 6)
        return;
    if (!listHasRows() || currentGoodsId() < 0)
        return;
    try {
        // The current ID is read again after the questions, so the row current at this point is
        // the one deleted.
        GoodsCatalogue::deleteGoods(currentGoodsId());
        refreshList();
        reloadTree();   // the counts in the captions
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

void TForm_ShangPinManager::ToolButton_RefreshClick()
{
    refreshList();
}

void TForm_ShangPinManager::ToolButton_StockClick(StockDirection direction)
{
    // With no goods listed, stock-in falls through to adding a goods item, while withdrawal only
    // shows a message.
    if (!listHasRows()) {
        if (direction == StockDirection::StockIn)
            ToolButton_AddClick();
        else
            ShowMsg(QStringLiteral("请先添加商品！"));
        return;
    }
    // The current row's ID, name, quantity, unit and code go to the dialog. The list is refreshed
    // after it closes, whatever the result.
    TForm_EditWuPinCount dialog(direction, this);
    dialog.setGoods(currentGoodsId(), DBGridEh_ShangPin->currentValue(QStringLiteral("Name")).toString(),
                    DBGridEh_ShangPin->currentValue(QStringLiteral("ShuLiang")).toDouble(),
                    DBGridEh_ShangPin->currentValue(QStringLiteral("DanWei")).toString(),
                    DBGridEh_ShangPin->currentValue(QStringLiteral("BianHao")).toString());
    dialog.exec();
    refreshList();
}

void TForm_ShangPinManager::ToolButton_TiaoMaClick()
{
    if (DBGridEh_ShangPin->rowCount() == 0)
        return;
    const int current = DBGridEh_ShangPin->currentRow();
    // Labels follow selection order, so selecting row 4 and then row 1 gives row 4's labels first.
    // With nothing selected, only the current row is used.
    QList<int> rows = DBGridEh_ShangPin->selectedRowsInSelectionOrder();
    if (rows.isEmpty() && current >= 0)
        rows << current;
    // Labels for every selected goods item: as many as it has in stock.
    QList<GoodsLabels> labels;
    for (int row : std::as_const(rows)) {
        labels.append({DBGridEh_ShangPin->value(row, QStringLiteral("Name")).toString(),
                       DBGridEh_ShangPin->value(row, QStringLiteral("DanJia")).toString(),
                       DBGridEh_ShangPin->value(row, QStringLiteral("ShuLiang")).toDouble(),
                       DBGridEh_ShangPin->value(row, QStringLiteral("BianHao")).toString()});
    }
    // queued stays false if QueueGoodsLabels throws any std::exception. The error is logged and
    // printing does not start.
    bool queued = false;
    try {
        QueueGoodsLabels(labels);
        queued = true;
    } catch (const std::exception &error) {
        qCWarning(lcStock).noquote() << "queueing barcode labels:" << QString::fromUtf8(error.what());
    }
    if (queued)
        PrintBarcodeLabels(false, this);
    DBGridEh_ShangPin->setCurrentRow(current);
}

void TForm_ShangPinManager::MenuItem_TiaoMaClick()
{
    const int row = DBGridEh_ShangPin->currentRow();
    // Unlike the toolbar button, this acts on the current row only, passing that goods item's ID
    // and code to the barcode dialog.
    if (row < 0)
        return;
    TForm_DaYinTiaoMa::ShowForGoods(DBGridEh_ShangPin->value(row, QStringLiteral("ID")).toLongLong(),
                                    DBGridEh_ShangPin->value(row, QStringLiteral("BianHao")).toString(), this);
}

void TForm_ShangPinManager::MenuItem_MoveClick()
{
    // m_chain is tested here as well as hiding the menu item in applyRights.
    if (!listHasRows() || m_chain)
        return;
    TForm_SelectFenLei dialog(this);
    // An OK with an empty path is treated like a cancel.
    if (dialog.exec() != TForm_DialogTemplate::ResultOK || dialog.categoryPath().isEmpty())
        return;
    try {
        GoodsCatalogue::moveGoods(currentGoodsId(), dialog.categoryPath());
        refreshList();
        // The tree is reloaded because moving changes the counts in two captions.
        reloadTree();
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

void TForm_ShangPinManager::MenuItem_CuXiaoClick()
{
    if (!listHasRows())
        return;
    // The current promotion price is passed as text formatted by FormatNumber. Only ResultOK
    // refreshes the list.
    TForm_CuXiaoInfo dialog(currentGoodsId(),
                            FormatNumber(DBGridEh_ShangPin->currentValue(QStringLiteral("CuXiaoJia")).toDouble()),
                            DBGridEh_ShangPin->currentValue(QStringLiteral("Name")).toString(),
                            DBGridEh_ShangPin->currentValue(QStringLiteral("DanWei")).toString(), this);
    if (dialog.exec() == TForm_DialogTemplate::ResultOK)
        refreshList();
}

// ---- category tree ---------------------------------------------------------------

QString TForm_ShangPinManager::currentCategoryId() const
{
    // Empty when no node is current, and listCategory and selectCategory then do nothing.
    const QTreeWidgetItem *item = TreeView_FenLei->currentItem();
    return item ? item->data(0, CategoryRole::ID).toString() : QString();
}

void TForm_ShangPinManager::reloadTree()
{
    // Saved before clear() so the same node can be made current again after the rebuild.
    const QString selected = currentCategoryId();
    // Set before clear(), because clearing and loading change the current item and would otherwise
    // run listCategory for each change.
    m_loadingTree = true;
    TreeView_FenLei->clear();
    try {
        LoadCategoryTree(QStringLiteral("0"), QStringLiteral("FenLei"), QStringLiteral("ShangPin"), TreeView_FenLei);
    } catch (...) {
        m_loadingTree = false;
        throw;
    }
    // Names of the categories below the top level can be edited in a stand-alone shop.
    for (QTreeWidgetItemIterator it(TreeView_FenLei); *it; ++it) {
        // Top-level nodes, which have no parent, are never editable, and in a chain store no node
        // is.
        const bool editable = !m_chain && (*it)->parent();
        (*it)->setFlags(editable ? (*it)->flags() | Qt::ItemIsEditable : (*it)->flags() & ~Qt::ItemIsEditable);
    }
    // Reselecting happens while the guard is still set, so the grid keeps its list instead of
    // reopening for that node.
    selectCategory(selected);
    m_loadingTree = false;
}

void TForm_ShangPinManager::selectCategory(const QString &categoryId)
{
    if (categoryId.isEmpty())
        return;
    for (QTreeWidgetItemIterator it(TreeView_FenLei); *it; ++it) {
        // IDs are compared as text, and the first match in iteration order wins. With no match,
        // the current item stays unset.
        if ((*it)->data(0, CategoryRole::ID).toString() == categoryId) {
            TreeView_FenLei->setCurrentItem(*it);
            return;
        }
    }
}

QTreeWidgetItem *TForm_ShangPinManager::addCategoryNode(QTreeWidgetItem *parentItem)
{
    const QString parentId = parentItem ? parentItem->data(0, CategoryRole::ID).toString() : QStringLiteral("0");
    const QString name = QStringLiteral("新分类");
    // The database row is made first, so if addCategory throws, no node is created.
    const qint64 id = GoodsCatalogue::addCategory(parentId, name);
    // The guard keeps setCurrentItem from listing goods partway through setup. listCategory is
    // called explicitly afterwards with the new ID.
    m_loadingTree = true;
    auto *item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(TreeView_FenLei);
    // The caption follows the "name(count)" form with 0, so categoryEdited can later cut the count
    // off after the name's length.
    item->setText(0, name + QStringLiteral("(0)"));
    item->setData(0, CategoryRole::ID, QString::number(id));
    item->setData(0, CategoryRole::Name, name);
    item->setData(0, CategoryRole::PID, parentId);
    item->setData(0, CategoryRole::Flag, 0);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (parentItem)
        parentItem->setExpanded(true);
    item->setExpanded(true);
    TreeView_FenLei->setCurrentItem(item);
    m_loadingTree = false;
    listCategory(QString::number(id));
    // The new node opens straight into editing, and the committed name reaches categoryEdited
    // through the delegate.
    TreeView_FenLei->editItem(item);
    return item;
}

void TForm_ShangPinManager::categoryEdited(QTreeWidgetItem *item, const QString &name)
{
    const QString oldName = item->data(0, CategoryRole::Name).toString();
    const QString newName = name.trimmed();
    // Nothing happens in a chain store, for top-level nodes, for a name that is blank after
    // trimming, or for an unchanged one.
    if (m_chain || !item->parent() || newName.isEmpty() || newName == oldName)
        return;
    try {
        // A false return leaves the node unchanged, with no message.
        if (!GoodsCatalogue::renameCategory(item->data(0, CategoryRole::ID).toString(), newName))
            return;
    } catch (const DbError &error) {
        reportDbError(error);
        return;
    }
    // The caption keeps its count: "name(12)".
    const QString count = item->text(0).mid(oldName.size());
    m_loadingTree = true;
    item->setData(0, CategoryRole::Name, newName);
    item->setText(0, newName + count);
    m_loadingTree = false;
}

void TForm_ShangPinManager::MenuItem_AddChildClick()
{
    if (m_chain)
        return;
    QTreeWidgetItem *node = TreeView_FenLei->currentItem();
    if (!node) {
        ShowMsg(QStringLiteral("请先选择一个节点！"));
        return;
    }
    try {
        addCategoryNode(node);
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

void TForm_ShangPinManager::MenuItem_AddSiblingClick()
{
    if (m_chain)
        return;
    QTreeWidgetItem *node = TreeView_FenLei->currentItem();
    if (!node) {
        ShowMsg(QStringLiteral("请先选择一个节点！"));
        return;
    }
    // New top-level categories cannot be made: beside a top-level node means below it.
    try {
        addCategoryNode(node->parent() ? node->parent() : node);
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

void TForm_ShangPinManager::MenuItem_DeleteCategoryClick()
{
    if (m_chain)
        return;
    QTreeWidgetItem *node = TreeView_FenLei->currentItem();
    if (!node) {
        ShowMsg(QStringLiteral("请选择要删除的分类！"));
        return;
    }
    if (AskMsg(QStringLiteral("此处仅仅删除商品分类，而并不会删除分类下的具体商品。确实要删除该分类？"), 1, 1) != 6)
        return;
    const QString id = node->data(0, CategoryRole::ID).toString();
    // A top-level node has no parent, so its own ID is kept as the one to select afterwards.
    const QString parentId = node->parent() ? node->parent()->data(0, CategoryRole::ID).toString() : id;
    try {
        GoodsCatalogue::deleteCategory(id);
        m_loadingTree = true;
        // The node is removed under the guard. Current is then cleared, so reloadTree saves no ID
        // and restores no selection itself.
        delete node;
        m_loadingTree = false;
        TreeView_FenLei->setCurrentItem(nullptr);
        reloadTree();
        // This runs after reloadTree has dropped the guard, so selecting the parent also lists
        // that parent's goods.
        selectCategory(parentId);
    } catch (const DbError &error) {
        // Cleared again so a failure at any step leaves the tree handler active.
        m_loadingTree = false;
        reportDbError(error);
    }
}

void TForm_ShangPinManager::MenuItem_ReloadTreeClick()
{
    try {
        reloadTree();
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

void TForm_ShangPinManager::MenuItem_RenameClick()
{
    QTreeWidgetItem *node = TreeView_FenLei->currentItem();
    if (!node || m_chain || !node->parent())
        return;
    // editItem opens the delegate's editor whatever the edit triggers are, for any node marked
    // editable.
    TreeView_FenLei->editItem(node);
}

// ---- keys -------------------------------------------------------------------------

bool TForm_ShangPinManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGridEh_ShangPin && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isEnter(key)) {
            if (m_canEdit)
                ToolButton_EditClick();
            // Enter and Delete are consumed even without the right, so the grid never handles them
            // itself.
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            if (m_canDelete)
                ToolButton_DeleteClick();
            return true;
        }
    }
    return TForm_MDIChildTemplate::eventFilter(watched, event);
}

void TForm_ShangPinManager::keyPressEvent(QKeyEvent *event)
{
    // Enter does nothing anywhere else in the window.
    if (isEnter(event)) {
        // Accepting keeps Enter from passing on to the parent window.
        event->accept();
        return;
    }
    TForm_MDIChildTemplate::keyPressEvent(event);
}
