/*
 * Implements the stock-taking window and the report helpers it shares with the records window.
 * Choosing a category makes StockTaking refill this user's working list and reopens the grid.
 * Counts typed into the count column pass through CountDelegate and are stored row by row by the
 * grid's cell writer. JiSuan computes gain and loss, and XiuGai refuses to correct the book stock
 * until that has been done once; the batch number it gets is kept for the life of the window. The
 * StockTakingView functions colour rows by YingKui and fill the PanDianJieGuo.html report from a
 * grid for printing or export.
 */
#include "Unit_PanDian.h"

#include "AppGlobals.h"
#include "CategoryTreeView.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Database.h"
#include "GridLayout.h"
#include "GridReport.h"
#include "Logging.h"
#include "Messages.h"
#include "Money.h"
#include "NumberKeyFilter.h"
#include "Report.h"
#include "ReportPreview.h"
#include "StockTaking.h"
#include "Utils.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Settings section under which the grid's column layout is restored in the constructor and saved
// in the destructor.
const QString LayoutSection = QStringLiteral("Form_PanDian_DBGridEh_WuPin");
const QString ReportTemplate = QStringLiteral("PanDianJieGuo.html");
// Name under which the grid's rows are added to the report.
const QString DatasetName = QStringLiteral("frxDBDataset_WuPin");

// The counted quantity: typed as a number (bold red), stored when the cell is left.
class CountDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *edit = new QLineEdit(parent);
        edit->setObjectName(QStringLiteral("Editor_PanDianShuLiang"));
        // The editor accepts only the keys that NumberKeyFilter lets through.
        NumberKeyFilter::install(edit);
        return edit;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *edit = static_cast<QLineEdit *>(editor);
        // The stored count is shown formatted and fully selected, so typing replaces it.
        edit->setText(FormatNumber(index.data(Qt::EditRole).toDouble()));
        edit->selectAll();
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        const QString text = static_cast<QLineEdit *>(editor)->text();
        // Text that Money::parse rejects, or that parses to a negative amount, is dropped without
        // a message. For example, "-3" leaves the cell at its old count, while "2.5" is stored as
        // the double 2.5.
        const std::optional<Money> counted = Money::parse(text);
        if (!counted || counted->isNegative())
            return;   // the cell keeps its count
        model->setData(index, counted->toDouble(), Qt::EditRole);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->font.setBold(true);
        option->palette.setColor(QPalette::Text, Qt::red);
        // Setting HighlightedText as well keeps the count red on the selected cell.
        option->palette.setColor(QPalette::HighlightedText, Qt::red);
    }
};

void reportDbError(const char *what, const DbError &error)
{
    // The log line carries the context label, while the user sees only the database's error text.
    qCWarning(lcStock).noquote().nospace() << what << ": " << error.text();
    ShowMsg(error.text());
}

QString dateText()
{
    return QStringLiteral("时间：") + ShortDateText(Clock::today());
}

} // namespace

// ---- shared by the two windows ------------------------------------------------

void StockTakingView::ColourByGainLoss(DataGrid *grid)
{
    grid->setRowColorFunction([](const DataGridRow &row) -> std::optional<QColor> {
        // A missing or non-numeric YingKui converts to 0, so such rows keep the grid's default
        // colour.
        const double gainLoss = row.value(QStringLiteral("YingKui")).toDouble();
        const QPalette palette = QApplication::palette();
        if (gainLoss < 0)
            return palette.color(QPalette::Window);        // the menu bar's colour
        if (gainLoss > 0)
            return palette.color(QPalette::ToolTipBase);
        return std::nullopt;
    });
}

bool StockTakingView::MakeReport(Report &report, const DataGrid *grid, const QString &person)
{
    // When the template cannot be loaded, the error is shown with icon 2 and the report is left
    // unfilled for the caller to discard.
    if (!report.LoadFromFile(ReportTemplate)) {
        ShowMsgIcon(report.ErrorText(), 2);
        return false;
    }
    // The dataset is taken from the grid's rows before the two memo texts are set.
    report.AddDataset(ReportDatasetFromGrid(DatasetName, grid));
    report.SetText(QStringLiteral("Memo21"), person);
    report.SetText(QStringLiteral("Memo14"), dateText());
    return true;
}

void StockTakingView::Print(QWidget *owner, const DataGrid *grid, const QString &person)
{
    Report report;
    if (MakeReport(report, grid, person))
        PrintReport(report, owner);
}

void StockTakingView::Export(QWidget *owner, const DataGrid *grid, ExportFormat format)
{
    Report report;
    const QString printer = QStringLiteral("打印人：") + App().CurrentUser.UserName;
    if (!MakeReport(report, grid, printer))
        return;
    // The callback sets Memo21 and Memo14 again on the report being exported, and it captures the
    // printer text by value, so it does not depend on this call's locals. Export always names the
    // printer ("打印人"), even from the stock-taking window, whose Print names the counter ("盘点人").
    ExportReportWithDialog(owner, report, QStringLiteral("盘点记录导出"), format, [printer](Report &r) {
        r.SetText(QStringLiteral("Memo21"), printer);
        r.SetText(QStringLiteral("Memo14"), dateText());
    });
}

// ---- TForm_PanDian ------------------------------------------------------------

TForm_PanDian::TForm_PanDian(QWidget *owner) : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_PanDian"));
    setWindowTitle(QStringLiteral("库存盘点"));
    // The user ID is read once here; all working-list calls in this window use it.
    m_uid = App().CurrentUser.UserID;
    buildUi();
    // The layout is restored before any data is loaded.
    RestoreGridLayout(DBGridEh_WuPin, LayoutSection);
    try {
        // The tree and the list load in one try block, so a failing tree load also skips opening
        // the list, and the window still opens.
        LoadCategoryTree(QStringLiteral("0"), QStringLiteral("FenLei"), QStringLiteral("ShangPin"), TreeView_FenLei);
        openList();
        // A current item without a choice, so that focusing the tree by keyboard
        // does not choose a category (which would drop the unfinished list).
        if (TreeView_FenLei->topLevelItemCount() > 0)
            TreeView_FenLei->setCurrentItem(TreeView_FenLei->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    } catch (const DbError &error) {
        reportDbError("stock-taking", error);
    }
    // The signals are connected only after the tree has been filled and its current item set, so
    // neither step runs chooseItem and refills the list.
    connect(TreeView_FenLei, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) { chooseItem(item); });
    connect(TreeView_FenLei, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { chooseItem(item); });
}

void TForm_PanDian::chooseItem(QTreeWidgetItem *item)
{
    // Null items, items without a category ID and the category already chosen are ignored. This
    // stops a second click, or the currentItemChanged that a click also fires, from refilling the
    // list and dropping the typed counts.
    if (!item || item == m_chosen || !item->data(0, CategoryRole::ID).isValid())
        return;
    m_chosen = item;
    ChooseCategory(item->data(0, CategoryRole::ID).toString());
}

TForm_PanDian::~TForm_PanDian()
{
    SaveGridLayout(DBGridEh_WuPin, LayoutSection);
}

void TForm_PanDian::buildUi()
{
    auto *toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Each toolbar action runs its handler in this window's context; the context-menu items below
    // trigger these same actions.
    const auto addTool = [this, toolBar](const char *name, const QString &text, QStyle::StandardPixmap icon,
                                         const std::function<void()> &handler) {
        QAction *action = toolBar->addAction(style()->standardIcon(icon), text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    QAction *print = addTool("ToolButton_Print", QStringLiteral("打印盘点结果"), QStyle::SP_FileDialogDetailedView,
                             [this] { ToolButton_PrintClick(); });
    QAction *excel = addTool("ToolButton_Excel", QStringLiteral("导出到Excel"), QStyle::SP_DialogSaveButton,
                             [this] { ToolButton_ExportClick(ExportFormat::Xlsx); });
    QAction *web = addTool("ToolButton_Web", QStringLiteral("导出到Web"), QStyle::SP_DriveNetIcon,
                           [this] { ToolButton_ExportClick(ExportFormat::Html); });
    toolBar->addSeparator();
    addTool("ToolButton_Exit", QStringLiteral("退出"), QStyle::SP_DialogCloseButton, [this] { reject(); });

    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("PageControl_FenLei"));
    TreeView_FenLei = new QTreeWidget(tabs);
    TreeView_FenLei->setObjectName(QStringLiteral("TreeView_FenLei"));
    TreeView_FenLei->setHeaderHidden(true);
    tabs->addTab(TreeView_FenLei, QStringLiteral("商品分类"));
    tabs->setFixedWidth(210);

    LabeledEdit_PiHao = new QLineEdit(this);
    LabeledEdit_PiHao->setObjectName(QStringLiteral("LabeledEdit_PiHao"));
    LabeledEdit_PiHao->setReadOnly(true);
    LabeledEdit_PiHao->setPlaceholderText(QStringLiteral("修改库存时生成"));
    LabeledEdit_PiHao->setFixedWidth(150);
    BitBtn_JiSuan = dialogButton("BitBtn_JiSuan", QStringLiteral("计算盘盈盘亏"), QStyle::SP_BrowserReload);
    BitBtn_XiuGai = dialogButton("BitBtn_XiuGai", QStringLiteral("修改实际库存"), QStyle::SP_DialogApplyButton);
    BitBtn_Close = dialogButton("BitBtn_Close", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);
    connect(BitBtn_JiSuan, &QPushButton::clicked, this, &TForm_PanDian::BitBtn_JiSuanClick);
    connect(BitBtn_XiuGai, &QPushButton::clicked, this, &TForm_PanDian::BitBtn_XiuGaiClick);
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { reject(); });
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("盘点批号："), this));
    top->addWidget(LabeledEdit_PiHao);
    top->addStretch();
    top->addWidget(BitBtn_JiSuan);
    top->addWidget(BitBtn_XiuGai);
    top->addWidget(BitBtn_Close);

    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    // Footer format shared by the three sum columns.
    const QString pieces = QStringLiteral("0.##件");
    DBGridEh_WuPin = new DataGrid(QStringLiteral("DBGridEh_WuPin"), this);
    DBGridEh_WuPin->setAlternatingRowColors(false);
    DBGridEh_WuPin->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGridEh_WuPin->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any key press starts editing the current cell, but only PanDianShuLiang is marked editable.
    // With single-cell selection, that cell is the one edited.
    DBGridEh_WuPin->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                    | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    DBGridEh_WuPin->setColumns({
        DataGridColumn(QStringLiteral("Name"), QStringLiteral("物品名称"), 180),
        DataGridColumn(QStringLiteral("BianHao"), QStringLiteral("物品编号"), 110),
        DataGridColumn(QStringLiteral("ShuLiang"), QStringLiteral("库存数量"), 90, Format::Number)
            .withFooter(Footer::Sum, pieces),
        DataGridColumn(QStringLiteral("PanDianShuLiang"), QStringLiteral("盘点数量"), 90, Format::Number)
            .withFooter(Footer::Sum, pieces)
            .allowEditing(),
        DataGridColumn(QStringLiteral("YingKui"), QStringLiteral("盈亏"), 80, Format::Number).withFooter(Footer::Sum, pieces),
        DataGridColumn(QStringLiteral("DanWei"), QStringLiteral("单位"), 60),
    });
    // The delegate is installed only on the count column, so only counts get the number editor and
    // the red bold look.
    DBGridEh_WuPin->setItemDelegateForColumn(DBGridEh_WuPin->columnOfField(QStringLiteral("PanDianShuLiang")),
                                             new CountDelegate(DBGridEh_WuPin));
    // Each accepted edit is stored at once under the user's ID and the row's ID. A database error
    // is shown and reported back to the grid as false.
    DBGridEh_WuPin->setCellWriter([this](const DataGridRow &row, const QString &, const QVariant &value) {
        try {
            StockTaking::SetCount(m_uid, row.value(QStringLiteral("ID")).toLongLong(), value.toDouble());
            return true;
        } catch (const DbError &error) {
            reportDbError("storing a count", error);
            return false;
        }
    });
    StockTakingView::ColourByGainLoss(DBGridEh_WuPin);
    DBGridEh_WuPin->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Each menu item just triggers its toolbar action, so both paths run the same handler and the
    // same readiness check.
    const auto addMenu = [this](const char *name, const QString &text, QAction *same) {
        auto *item = new QAction(text, DBGridEh_WuPin);
        item->setObjectName(QLatin1String(name));
        connect(item, &QAction::triggered, same, &QAction::trigger);
        DBGridEh_WuPin->addAction(item);
    };
    addMenu("MenuItem_Print", QStringLiteral("打印报表"), print);
    addMenu("MenuItem_Web", QStringLiteral("导出到Web"), web);
    addMenu("MenuItem_Excel", QStringLiteral("导出到Excel"), excel);

    auto *right = new QVBoxLayout;
    right->addLayout(top);
    right->addWidget(DBGridEh_WuPin, 1);
    auto *body = new QHBoxLayout;
    body->addWidget(tabs);
    body->addLayout(right, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->addWidget(toolBar);
    layout->addLayout(body, 1);
    resize(1000, 680);
}

void TForm_PanDian::openList()
{
    // Callers catch the DbError that opening the grid can throw.
    const SqlStatement list = StockTaking::WorkingList(m_uid);
    DBGridEh_WuPin->open(list.sql, list.params);
}

void TForm_PanDian::ChooseCategory(const QString &categoryId)
{
    try {
        // The previous list goes without asking.
        StockTaking::FillFromCategory(m_uid, categoryId);
        openList();
    } catch (const DbError &error) {
        reportDbError("filling the stock-taking list", error);
    }
}

void TForm_PanDian::BitBtn_JiSuanClick()
{
    m_computed = true;
    try {
        StockTaking::ComputeGainLoss(m_uid);
        // The reload keeps the current row, so the user stays where they were while the gain and
        // loss columns update.
        DBGridEh_WuPin->RefreshKeepPosition();
    } catch (const DbError &error) {
        reportDbError("computing gain and loss", error);
    }
}

void TForm_PanDian::BitBtn_XiuGaiClick()
{
    // m_computed is set only by JiSuan; correcting before the first computation is refused and the
    // focus goes to that button.
    if (!m_computed) {
        ShowMsg(QString::fromUtf8(ComputeFirstText));
        BitBtn_JiSuan->setFocus();
        return;
    }
    // The batch takes its number with its first records; later corrections of this
    // opening go under the same one.
    const StockTaking::Correction done = StockTaking::CorrectStock(m_uid, m_batch);
    if (done.ok && !done.batch.isEmpty()) {
        m_batch = done.batch;
        LabeledEdit_PiHao->setText(m_batch);
    }
    // The list is reopened whether or not the correction succeeded. A reload error is only logged,
    // and the closing message still follows done.ok.
    try {
        openList();
    } catch (const DbError &error) {
        qCWarning(lcStock).noquote() << "reopening the stock-taking list:" << error.text();
    }
    ShowMsg(QString::fromUtf8(done.ok ? StockTakingDoneText : StockTakingFailedText));
}

// Printing and export need a computed list. An empty grid returns false with no message.
bool TForm_PanDian::readyForOutput()
{
    if (!m_computed) {
        ShowMsg(QString::fromUtf8(ComputeFirstText));
        BitBtn_JiSuan->setFocus();
        return false;
    }
    return DBGridEh_WuPin->rowCount() > 0;
}

void TForm_PanDian::ToolButton_PrintClick()
{
    // The stock-taking window names the counter ("盘点人"), whereas the records window names the
    // printer.
    if (readyForOutput())
        StockTakingView::Print(this, DBGridEh_WuPin, QStringLiteral("盘点人：") + App().CurrentUser.UserName);
}

void TForm_PanDian::ToolButton_ExportClick(ExportFormat format)
{
    if (readyForOutput())
        StockTakingView::Export(this, DBGridEh_WuPin, format);
}
