/*
 * MDI list of top-up records. A splitter holds the time-range query panel and a paged grid keyed
 * on ID. Construction restores the panel width from config and opens all records. 查询 reopens the
 * grid on the range and keyword, 刷新 reloads it in place, and 清空 deletes the records whose rows the
 * grid holds. The destructor saves the panel width. A DbError is caught in each action, logged and
 * shown.
 */
#include "Unit_ChongZhiRecord.h"

#include "AppGlobals.h"
#include "DataGrid.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "TimeRangeBox.h"
#include "TopUp.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Config key of the query panel's width: read in the constructor, written in the destructor.
const QString PanelWidthKey = QStringLiteral("Form_ChongZhiRecord_PageControl_Query_Width");
constexpr int DefaultPanelWidth = 241;

// Each action's DbError goes to the members log and to the user alike.
void reportDbError(const DbError &error)
{
    qCWarning(lcMembers).noquote() << "top-up records:" << error.text();
    ShowMsg(error.text());
}

} // namespace

TForm_ChongZhiRecord::TForm_ChongZhiRecord(QWidget *parent)
    : TForm_MDIChildTemplate(parent)
{
    setObjectName(QStringLiteral("Form_ChongZhiRecord"));
    setWindowTitle(QStringLiteral("充值记录"));
    buildUi();
    registerGrid(DBGridEh_ChongZhi);
    try {
        TMyDataModule *dm = MyDataModule();
        // Without the data module the default width is used. A stored width of 0 or less also
        // falls back to 241.
        const int width = dm ? dm->GetConfigInt(PanelWidthKey, DefaultPanelWidth, 0) : DefaultPanelWidth;
        // 1000 only gives the grid the remaining room; setSizes shares out the space available in
        // proportion to the sizes given.
        m_splitter->setSizes({width > 0 ? width : DefaultPanelWidth, 1000});
        const SqlStatement all = AllTopUpRecords();   // "查询" narrows it to the time range
        DBGridEh_ChongZhi->openPaged(all, QStringLiteral("ID"));
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

TForm_ChongZhiRecord::~TForm_ChongZhiRecord()
{
    try {
        // Only the first size, the query panel's, is stored. An empty sizes list stores nothing.
        if (TMyDataModule *dm = MyDataModule(); dm && !m_splitter->sizes().isEmpty())
            dm->SetConfigInt(PanelWidthKey, m_splitter->sizes().constFirst(), 0);
    } catch (const DbError &error) {
        qCWarning(lcMembers).noquote() << "top-up records' panel width:" << error.text();
    }
}

void TForm_ChongZhiRecord::buildUi()
{
    QToolBar *toolBar = createToolBar();
    addToolButton(toolBar, "ToolButton_Clear", QStringLiteral("清空"), QStyle::SP_TrashIcon,
                  [this] { ToolButton_ClearClick(); });
    addToolButton(toolBar, "ToolButton_Refresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload,
                  [this] { ToolButton_RefreshClick(); });
    toolBar->addSeparator();
    addExitButton(toolBar);

    PageControl_Query = new QTabWidget(this);
    PageControl_Query->setObjectName(QStringLiteral("PageControl_Query"));
    auto *page = new QWidget(PageControl_Query);
    page->setObjectName(QStringLiteral("TabSheet_Query"));
    GroupBox_Time = new TimeRangeBox(QStringLiteral("按时间查询"), DefaultRangeStart(), DefaultRangeEnd(), page);
    LabeledEdit_KeyWord = new QLineEdit(GroupBox_Time);
    LabeledEdit_KeyWord->setObjectName(QStringLiteral("LabeledEdit_KeyWord"));
    // Both triggers go through this wrapper, so a DbError from the query is reported rather than
    // leaving the slot.
    const auto query = [this] {
        try {
            BitBtn_QueryClick();
        } catch (const DbError &error) {
            reportDbError(error);
        }
    };
    connect(GroupBox_Time, &TimeRangeBox::queryClicked, this, query);
    connect(LabeledEdit_KeyWord, &QLineEdit::returnPressed, this, query);
    // The keyword belongs to the time box, above its "查询".
    if (auto *box = qobject_cast<QVBoxLayout *>(GroupBox_Time->layout())) {
        // Both inserts use the same index, so the label lands above the edit and both sit above
        // 查询.
        const int at = box->indexOf(GroupBox_Time->BitBtn_Query);
        box->insertWidget(at, LabeledEdit_KeyWord);
        box->insertWidget(at, new QLabel(QStringLiteral("关键字："), GroupBox_Time));
    }
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(GroupBox_Time);
    pageLayout->addStretch();
    PageControl_Query->addTab(page, QStringLiteral("充值记录查询"));

    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    DBGridEh_ChongZhi = new DataGrid(QStringLiteral("DBGridEh_ChongZhi"), this);
    DBGridEh_ChongZhi->setAlternatingRowColors(true);
    DBGridEh_ChongZhi->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh_ChongZhi->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The footers count the rows under 持卡人 and sum 充值金额, using the application's number and money
    // formats.
    DBGridEh_ChongZhi->setColumns({
        DataGridColumn(QStringLiteral("Name"), QStringLiteral("持卡人"), 110)
            .withFooter(Footer::Count, QStringLiteral("累计：") + App().NumberFormat + QStringLiteral("笔")),
        DataGridColumn(QStringLiteral("CID"), QStringLiteral("卡号"), 120),
        DataGridColumn(QStringLiteral("ChongZhi"), QStringLiteral("充值金额"), 100, Format::Money)
            .withFooter(Footer::Sum, App().MoneyFormat),
        DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("操作时间"), 150, Format::DateTime),
        DataGridColumn(QStringLiteral("UserName"), QStringLiteral("办理人"), 100),
    });

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter_Query"));
    m_splitter->addWidget(PageControl_Query);
    m_splitter->addWidget(DBGridEh_ChongZhi);
    m_splitter->setStretchFactor(1, 1);
    // Neither side can collapse to nothing, so the width saved on close is a visible panel.
    m_splitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_splitter, 1);
}

void TForm_ChongZhiRecord::BitBtn_QueryClick()
{
    // TopUpRecords builds the statement from the range choice, its bounds and the keyword. Paging
    // again keys on ID.
    const SqlStatement statement =
        TopUpRecords(GroupBox_Time->range(), GroupBox_Time->start(), GroupBox_Time->end(), LabeledEdit_KeyWord->text());
    DBGridEh_ChongZhi->openPaged(statement, QStringLiteral("ID"));
}

void TForm_ChongZhiRecord::ToolButton_RefreshClick()
{
    try {
        DBGridEh_ChongZhi->RefreshKeepPosition();
    } catch (const DbError &error) {
        reportDbError(error);
    }
}

void TForm_ChongZhiRecord::ToolButton_ClearClick()
{
    // There is nothing to clear when the grid is closed or has no rows.
    if (!DBGridEh_ChongZhi->isOpen() || DBGridEh_ChongZhi->rowCount() == 0)
        return;
    if (AskMsg(QStringLiteral("清空记录后将无法查询！也无法恢复！确定要清空记录？"), 1, 1) == 7)
        return;
    // The IDs come from the grid's rows, so only records the grid holds are deleted.
    QList<qint64> ids;
    for (int row = 0; row < DBGridEh_ChongZhi->rowCount(); ++row)
        ids << DBGridEh_ChongZhi->value(row, QStringLiteral("ID")).toLongLong();
    try {
        // A non-empty return is a refusal: it is shown, and the grid is not reopened.
        const QString refusal = ClearTopUpRecords(ids);
        if (!refusal.isEmpty()) {
            ShowMsg(refusal);
            return;
        }
        // Reopening shows what is left after the deletion.
        DBGridEh_ChongZhi->reopen();
    } catch (const DbError &error) {
        // Every deletion was undone.
        reportDbError(error);
    }
}
