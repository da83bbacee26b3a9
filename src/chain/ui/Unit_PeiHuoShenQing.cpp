/*
 * Lets the store collect goods it wants delivered and submit them. The form shows a category tree
 * and a goods grid for the chosen category. Two tabs follow: the open lines from the local PeiHuo
 * table with Flag 0, and the last request read from head office through
 * HeadOfficeLink::RunOffThread. That last request is copied into an in-memory SQLite database,
 * which DBGridEh_Last reads. Add and Delete change local lines through Replenishment and reload
 * the open tab; Submit hands the lines to the synchroniser and closes.
 */
#include "Unit_PeiHuoShenQing.h"

#include "AppGlobals.h"
#include "CategoryTreeView.h"
#include "Clock.h"
#include "DataGrid.h"
#include "GoodsCatalogue.h"
#include "HeadOfficeLink.h"
#include "Logging.h"
#include "Messages.h"
#include "Replenishment.h"
#include "ThreadQuery.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>

namespace {

using Format = DataGridColumn::Format;

// Columns of the two request tabs: four goods columns, plus requester, request time and state when
// withState is true, so the open tab gets 4 columns and the last-request tab 7, matching the
// LastPeiHuo table.
QList<DataGridColumn> lineColumns(bool withState)
{
    QList<DataGridColumn> columns{
        DataGridColumn(QStringLiteral("Name"), QStringLiteral("商品名称"), 160),
        DataGridColumn(QStringLiteral("BianHao"), QStringLiteral("编号"), 90),
        DataGridColumn(QStringLiteral("ShuLiang"), QStringLiteral("申请数量"), 80, Format::Number),
        DataGridColumn(QStringLiteral("DanWei"), QStringLiteral("单位"), 50),
    };
    if (withState) {
        columns << DataGridColumn(QStringLiteral("UName"), QStringLiteral("申请人"), 70)
                << DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("申请时间"), 140, Format::DateTime)
                << DataGridColumn(QStringLiteral("WorkState"), QStringLiteral("当前状态"), 80);
    }
    return columns;
}

} // namespace

TForm_PeiHuoShenQing::TForm_PeiHuoShenQing(QWidget *owner) : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_PeiHuoShenQing"));
    setWindowTitle(QStringLiteral("配货申请"));

    TreeView_FenLei = new QTreeWidget(this);
    TreeView_FenLei->setObjectName(QStringLiteral("TreeView_FenLei"));
    TreeView_FenLei->setHeaderHidden(true);
    TreeView_FenLei->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *treeTabs = new QTabWidget(this);
    treeTabs->addTab(TreeView_FenLei, QStringLiteral("商品分类"));
    treeTabs->setFixedWidth(200);

    Edit_ShuLiang = new QLineEdit(this);
    Edit_ShuLiang->setObjectName(QStringLiteral("Edit_ShuLiang"));
    Edit_ShuLiang->setMaxLength(12);
    Edit_ShuLiang->setFixedWidth(90);
    BitBtn_Add = dialogButton("BitBtn_Add", QStringLiteral("添加"), QStyle::SP_FileDialogNewFolder);
    BitBtn_Delete = dialogButton("BitBtn_Delete", QStringLiteral("删除"), QStyle::SP_TrashIcon);
    BitBtn_Submit = dialogButton("BitBtn_Submit", QStringLiteral("提交"), QStyle::SP_DialogApplyButton);
    auto *entry = new QHBoxLayout;
    entry->addWidget(new QLabel(QStringLiteral("配送数量："), this));
    entry->addWidget(Edit_ShuLiang);
    entry->addStretch();
    entry->addWidget(BitBtn_Add);
    entry->addWidget(BitBtn_Delete);
    entry->addWidget(BitBtn_Submit);

    DBGridEh_ShangPin = new DataGrid(QStringLiteral("DBGridEh_ShangPin"), this);
    DBGridEh_ShangPin->setColumns({
        DataGridColumn(QStringLiteral("Name"), QStringLiteral("商品名称"), 160).withFooter(DataGridColumn::Footer::Count),
        DataGridColumn(QStringLiteral("BianHao"), QStringLiteral("编号"), 90),
        DataGridColumn(QStringLiteral("ShuLiang"), QStringLiteral("库存数量"), 80, Format::Number)
            .withFooter(DataGridColumn::Footer::Sum),
        DataGridColumn(QStringLiteral("DanWei"), QStringLiteral("单位"), 50),
        DataGridColumn(QStringLiteral("YuDing"), QStringLiteral("订做"), 50),
    });
    // A goods row is painted OutOfStockColor when GoodsCatalogue::highlight, given the row's
    // stock, its YuDing text, an empty third value and the current time, answers OutOfStock; any
    // other answer keeps the grid's own colour.
    DBGridEh_ShangPin->setRowColorFunction([](const DataGridRow &row) -> std::optional<QColor> {
        if (GoodsCatalogue::highlight(row.value(QStringLiteral("ShuLiang")).toDouble(), row.value(QStringLiteral("YuDing")).toString(),
                                      QVariant(), Clock::now())
            == GoodsHighlight::OutOfStock)
            return QColor(QRgb(OutOfStockColor));
        return std::nullopt;
    });

    DBGridEh_Open = new DataGrid(QStringLiteral("DBGridEh_Open"), this);
    DBGridEh_Open->setColumns(lineColumns(false));
    DBGridEh_Last = new DataGrid(QStringLiteral("DBGridEh_Last"), this);
    DBGridEh_Last->setColumns(lineColumns(true));
    PageControl_PeiHuo = new QTabWidget(this);
    PageControl_PeiHuo->addTab(DBGridEh_Open, QStringLiteral("未提交的配货申请"));
    PageControl_PeiHuo->addTab(DBGridEh_Last, QStringLiteral("最后提交的配货申请"));

    auto *right = new QVBoxLayout;
    right->addLayout(entry);
    right->addWidget(DBGridEh_ShangPin, 3);
    right->addWidget(PageControl_PeiHuo, 2);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(treeTabs);
    layout->addLayout(right, 1);
    resize(900, 620);

    // Picking another category reloads the goods grid; a double-click on a goods row adds it just
    // as the Add button does, with the quantity already typed.
    connect(TreeView_FenLei, &QTreeWidget::currentItemChanged, this, [this] { categoryChanged(); });
    connect(DBGridEh_ShangPin, &QAbstractItemView::doubleClicked, this, [this] { BitBtn_AddClick(); });
    connect(BitBtn_Add, &QPushButton::clicked, this, &TForm_PeiHuoShenQing::BitBtn_AddClick);
    connect(BitBtn_Delete, &QPushButton::clicked, this, &TForm_PeiHuoShenQing::BitBtn_DeleteClick);
    connect(BitBtn_Submit, &QPushButton::clicked, this, &TForm_PeiHuoShenQing::BitBtn_SubmitClick);
}

TForm_PeiHuoShenQing::~TForm_PeiHuoShenQing()
{
    // The grid is closed before its connection goes, since QSqlDatabase::removeDatabase warns
    // about queries still using it; the handle fetched without opening is a temporary, gone before
    // the removal.
    DBGridEh_Last->close();
    if (!m_lastConnection.isEmpty()) {
        QSqlDatabase::database(m_lastConnection, false).close();
        QSqlDatabase::removeDatabase(m_lastConnection);
    }
}

void TForm_PeiHuoShenQing::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    // Loading runs on the first show only; the tree and the open lines share one try, so a DbError
    // from the tree also skips the open lines, while the last request is still read since
    // loadLastRequest reports its own failures.
    if (m_loaded)
        return;
    m_loaded = true;
    try {
        LoadCategoryTree(QStringLiteral("0"), QStringLiteral("FenLei"), QStringLiteral("ShangPin"), TreeView_FenLei);
        reloadOpenLines();
    } catch (const DbError &error) {
        ShowMsgIcon(error.text(), 2);
    }
    loadLastRequest();
    PageControl_PeiHuo->setCurrentIndex(0);
}

void TForm_PeiHuoShenQing::categoryChanged()
{
    QTreeWidgetItem *item = TreeView_FenLei->currentItem();
    if (!item)
        return;
    try {
        const SqlStatement statement = GoodsCatalogue::goodsOfCategory(item->data(0, CategoryRole::ID).toString());
        DBGridEh_ShangPin->open(statement.sql, statement.params);
    } catch (const DbError &error) {
        ShowMsgIcon(error.text(), 2);
    }
}

void TForm_PeiHuoShenQing::reloadOpenLines()
{
    DBGridEh_Open->open(QStringLiteral("SELECT * FROM PeiHuo WHERE Flag = 0 ORDER BY ID"));
}

void TForm_PeiHuoShenQing::loadLastRequest()
{
    const Db::ConnectionSpec head = HeadOfficeLink::SessionSpec();
    const QString storeNumber = App().StoreNumber;
    QList<Replenishment::Line> lines;
    // Stays the message unless the session connection is a PostgreSQL one; then RunOffThread's
    // result replaces it, and an empty result counts as success.
    QString failure = QStringLiteral("没有连接总部数据库，请先测试连接！");
    if (head.driver == QLatin1String("QPSQL")) {
        setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The dialog is disabled and the wait cursor shown for the whole call; the worker fills
        // lines by reference and reads the store number from a local copy.
        failure = HeadOfficeLink::RunOffThread(head, [&](const QSqlDatabase &db) {
            lines = Replenishment::LastRequest(db, storeNumber);
        });
        QApplication::restoreOverrideCursor();
        setEnabled(true);
    }
    // On failure the last-request tab keeps what it showed before, which on the first show is
    // nothing.
    if (!failure.isEmpty()) {
        qCWarning(lcChain).noquote() << "last replenishment request:" << failure;
        ShowMsgIcon(failure, 2);
        return;
    }
    try {
        // The grid reads the lines from a copy of its own, so it never waits for head office.
        if (m_lastConnection.isEmpty()) {
            // A counter shared by all instances gives each dialog its own connection name, such as
            // PeiHuoLast_1 then PeiHuoLast_2, because addDatabase with a name in use replaces that
            // connection; later reads reuse it by name.
            static std::atomic<int> serial{0};
            m_lastConnection = QStringLiteral("PeiHuoLast_%1").arg(++serial);
            QSqlDatabase memory = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_lastConnection);
            memory.setDatabaseName(QStringLiteral(":memory:"));
            if (!memory.open())
                throw DbError(QStringLiteral("cannot open an in-memory database"));
            SqlQuery(memory).exec(QStringLiteral("CREATE TABLE LastPeiHuo(ID INTEGER PRIMARY KEY, Name TEXT, BianHao TEXT, "
                                                 "ShuLiang REAL, DanWei TEXT, UName TEXT, CreateDt TEXT, WorkState TEXT)"));
        }
        const QSqlDatabase memory = QSqlDatabase::database(m_lastConnection);
        // The table is emptied on each read, so the tab shows only the newest request; rows get
        // their ID from INTEGER PRIMARY KEY, so ORDER BY ID keeps the order LastRequest returned.
        SqlQuery(memory).exec(QStringLiteral("DELETE FROM LastPeiHuo"));
        for (const Replenishment::Line &line : lines) {
            // CreateDt is stored as Db::dateTimeText's text, or an empty string when the time is
            // invalid.
            Exec(QStringLiteral("INSERT INTO LastPeiHuo(Name, BianHao, ShuLiang, DanWei, UName, CreateDt, WorkState) "
                                "VALUES (:Name, :BianHao, :ShuLiang, :DanWei, :UName, :CreateDt, :WorkState)"),
                 {{QStringLiteral("Name"), line.name},
                  {QStringLiteral("BianHao"), line.code},
                  {QStringLiteral("ShuLiang"), line.quantity},
                  {QStringLiteral("DanWei"), line.unit},
                  {QStringLiteral("UName"), line.user},
                  {QStringLiteral("CreateDt"), line.created.isValid() ? Db::dateTimeText(line.created) : QString()},
                  {QStringLiteral("WorkState"), line.state}},
                 memory);
        }
        DBGridEh_Last->setConnectionName(m_lastConnection);
        DBGridEh_Last->open(QStringLiteral("SELECT * FROM LastPeiHuo ORDER BY ID"));
    } catch (const DbError &error) {
        ShowMsgIcon(error.text(), 2);
    }
}

void TForm_PeiHuoShenQing::BitBtn_AddClick()
{
    const QString quantity = Edit_ShuLiang->text();
    // Only empty text and a bare "0" after trimming (so " 0 " too) are refused here; other text
    // such as "0.0" goes on to Replenishment::Add, which may answer with its own refusal.
    if (quantity.trimmed().isEmpty() || quantity.trimmed() == QLatin1String("0")) {
        ShowMsg(QStringLiteral("请输入正确的配货数量！"));
        Edit_ShuLiang->setFocus();
        return;
    }
    if (DBGridEh_ShangPin->currentRow() < 0)
        return;
    const Replenishment::Goods goods{DBGridEh_ShangPin->currentValue(QStringLiteral("Name")).toString(),
                                     DBGridEh_ShangPin->currentValue(QStringLiteral("BianHao")).toString(),
                                     DBGridEh_ShangPin->currentValue(QStringLiteral("DanWei")).toString()};
    try {
        // The goods come from the current row's Name, BianHao and DanWei and are added under the
        // current user on the local connection; a non-empty answer is a refusal and leaves the
        // open lines unchanged.
        const QString refusal = Replenishment::Add(goods, quantity, App().CurrentUser.UserName, Db::connection());
        if (!refusal.isEmpty()) {
            ShowMsg(refusal);
            Edit_ShuLiang->setFocus();
            return;
        }
        reloadOpenLines();
    } catch (const DbError &error) {
        // The line is not added; the list stays as it was.
        qCWarning(lcChain).noquote() << "replenishment line:" << error.text();
    }
}

void TForm_PeiHuoShenQing::BitBtn_DeleteClick()
{
    // Deletion needs a current open line and AskMsg returning 6; the line is removed by its ID
    // column and the open tab reloaded.
    if (DBGridEh_Open->rowCount() == 0 || DBGridEh_Open->currentRow() < 0)
        return;
    if (AskMsg(QStringLiteral("确定要删除配货记录？"), 1, 1) != 6)
        return;
    try {
        Replenishment::Remove(DBGridEh_Open->currentValue(QStringLiteral("ID")).toLongLong(), Db::connection());
        reloadOpenLines();
    } catch (const DbError &error) {
        ShowMsgIcon(error.text(), 2);
    }
}

void TForm_PeiHuoShenQing::BitBtn_SubmitClick()
{
    // Submitting needs at least one open line and confirmation; the form then calls the
    // synchroniser and closes with ResultOK without reading any result.
    if (DBGridEh_Open->rowCount() == 0)
        return;
    if (AskMsg(QStringLiteral("确定要提交配货计划？"), 1, 1) != 6)
        return;
    Synchroniser::RequestPeiHuo();
    done(ResultOK);
}
