/*
 * Drives DataGrid and the form templates through the widget paths a user takes: opening SQL with
 * bound parameters, footers, filters, sorting by clicking titles, selection and row colours,
 * paging, refreshing, saving and restoring layouts, the column chooser dialog, closing MDI
 * children and Enter and Esc handling in dialogs. Most tests open a fresh TestShop, add the four
 * goods from addGoods, and open GoodsGrid with GoodsSql and goodsColumns. Layout tests read and
 * write GridLayoutFile through QSettings. The file checks the data each grid exposes (rowCount,
 * value, footerText, model roles) and, where geometry matters, the painted pixels. Modal dialogs
 * are answered by whenModalShown, which must be set up before the call that shows the dialog.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "DataGrid.h"
#include "Database.h"
#include "GridLayout.h"
#include "MyDataModule.h"
#include "TestFixture.h"
#include "Unit_DialogTemplate.h"
#include "Unit_GridConfig.h"
#include "Unit_MDIChildTemplate.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Column = DataGridColumn;
using Format = DataGridColumn::Format;
using Footer = DataGridColumn::Footer;

namespace {

// Ordering by ID gives the fetch order 0001 to 0004, which the sort tests use as the unsorted
// baseline; :MinPrice is bound by GoodsGrid::open.
const QString GoodsSql = QStringLiteral(
    "select ID, Name, BianHao, DanJia, ShuLiang, CuXiaoJia, ChengBenJia, CreateDt from ShangPin"
    " where DanJia >= :MinPrice order by ID");

// Six columns: Name, BianHao, DanJia, ShuLiang, CreateDt, then ChengBenJia, hidden. CuXiaoJia is
// selected by GoodsSql but has no column.
QList<Column> goodsColumns()
{
    // The Name footer counts rows with App().NumberFormat placed between the two literals, so with
    // four rows it reads 累计：4笔.
    return {
        Column(QStringLiteral("Name"), QStringLiteral("商品名称"), 120)
            .withFooter(Footer::Count, QStringLiteral("累计：") + App().NumberFormat + QStringLiteral("笔")),
        Column(QStringLiteral("BianHao"), QStringLiteral("商品编号"), 80).withFooter(Footer::Text, QStringLiteral("合计")),
        Column(QStringLiteral("DanJia"), QStringLiteral("单价"), 70, Format::Money).withFooter(Footer::Sum),
        Column(QStringLiteral("ShuLiang"), QStringLiteral("库存"), 60, Format::Number).withFooter(Footer::Sum),
        Column(QStringLiteral("CreateDt"), QStringLiteral("添加时间"), 140, Format::DateTime),
        Column(QStringLiteral("ChengBenJia"), QStringLiteral("成本价"), 70, Format::Money).hidden(),
    };
}

// Four goods: 0001 珍珠奶茶 10元 ×100, 0002 巧克力蛋糕 88.5元 ×0 (on promotion),
// 0003 奶油面包 6.25元 ×12.5 (on promotion), 0004 蛋挞 4.3元 ×-2; added on different days.
void addGoods()
{
    // Each entry holds name, code, price, stock, promotion price and creation time; the values are
    // picked so that money, numeric, date and text sorts each give a different order.
    struct G { const char16_t *name; const char16_t *code; double price; double stock; double promo; const char16_t *dt; };
    const G goods[] = {
        {u"珍珠奶茶", u"0001", 10, 100, 0, u"2026-01-05 09:00:00"},
        {u"巧克力蛋糕", u"0002", 88.5, 0, 80, u"2025-12-31 23:59:59"},
        {u"奶油面包", u"0003", 6.25, 12.5, 5, u"2026-01-05 08:30:00"},
        {u"蛋挞", u"0004", 4.3, -2, 0, u"2026-02-01 10:00:00"},
    };
    for (const G &g : goods) {
        GoodsRow row;
        row.Name = QString::fromUtf16(g.name);
        row.BianHao = QString::fromUtf16(g.code);
        row.DanJia = g.price;
        row.ShuLiang = g.stock;
        row.CuXiaoJia = g.promo;
        // AddGoods sets its own creation time, so it is overwritten here with the fixed value that
        // the date sort relies on.
        const qint64 id = AddGoods(row);
        Exec(QStringLiteral("update ShangPin set CreateDt = :Dt where ID = :ID"),
             {{QStringLiteral("Dt"), QString::fromUtf16(g.dt)}, {QStringLiteral("ID"), id}});
    }
}

// A plain window holding one DataGrid that uses the goods columns; the grid is named so that
// layout keys can be told apart.
struct GoodsGrid
{
    // The grid is parented to window, so it is destroyed together with the struct.
    explicit GoodsGrid(const QString &name = QStringLiteral("DBGridEh_ShangPin"))
    {
        grid = new DataGrid(name, &window);
        grid->setColumns(goodsColumns());
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(grid);
        window.resize(600, 300);
    }
    void open(double minPrice = 0) { grid->open(GoodsSql, {{QStringLiteral("MinPrice"), minPrice}}); }
    // Returns BianHao row by row in shown order, which makes sort and filter results easy to
    // compare.
    QStringList codes() const
    {
        QStringList result;
        for (int row = 0; row < grid->rowCount(); ++row)
            result << grid->value(row, QStringLiteral("BianHao")).toString();
        return result;
    }

    QWidget window;
    DataGrid *grid;
};

void clickTitle(DataGrid *grid, int column)
{
    QHeaderView *header = grid->horizontalHeader();
    // Clicks the centre of the section in header viewport coordinates, so a scrolled or moved
    // section is still hit.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Text pixels in the footer between x0 and x1 (footer coordinates).
bool footerHasTextIn(QWidget *footer, int x0, int x1)
{
    // Grabs the footer as painted and scans its pixels.
    const QImage image = footer->grab().toImage();
    // A 2-pixel inset on each side and rows from 3 to height minus 2 skip the cell borders, so
    // only text can count as a hit.
    for (int x = qMax(0, x0 + 2); x < qMin(image.width(), x1 - 2); ++x) {
        for (int y = 3; y < image.height() - 2; ++y) {
            // Any pixel with gray value under 110 is taken as text.
            if (qGray(image.pixel(x, y)) < 110)
                return true;
        }
    }
    return false;
}

// Drives the next modal dialog once the event loop runs; closes anything unexpected.
template <typename Dialog, typename Action>
void whenModalShown(Action action)
{
    // With a zero delay the lambda runs once the event loop spins, which happens inside the modal
    // dialog's own loop after it is shown.
    QTimer::singleShot(0, qApp, [action] {
        QWidget *modal = QApplication::activeModalWidget();
        // A modal of any other type is closed, so a dialog the test did not expect cannot block it
        // forever.
        if (auto *dialog = qobject_cast<Dialog *>(modal))
            action(dialog);
        else if (modal)
            modal->close();
    });
}

// A minimal MDI child built on the template; its object name and grid name form the layout section
// Form_TestList_DBGridEh_Test.
class TestListForm : public TForm_MDIChildTemplate
{
public:
    TestListForm()
    {
        setObjectName(QStringLiteral("Form_TestList"));
        setWindowTitle(QStringLiteral("商品管理"));
        QToolBar *toolBar = createToolBar();
        addExitButton(toolBar);
        grid = new DataGrid(QStringLiteral("DBGridEh_Test"), this);
        grid->setColumns(goodsColumns());
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(toolBar);
        layout->addWidget(grid);
        // registerGrid lets the template take care of the grid's layout, which
        // mdiChildKeepsGridLayout checks on destruction and construction.
        registerGrid(grid);
    }
    DataGrid *grid;
};

} // namespace

class tst_DataGrid : public QObject
{
    Q_OBJECT

private slots:
    void footers_data();
    void footers();
    void footerFollowsColumns();
    void formatsAndCurrentRow();
    void titleClickTogglesSort_data();
    void titleClickTogglesSort();
    void rowColoursAndSelectionFollowRecords();
    void manyRows();
    void pagedFiltersReadAgain_data();
    void pagedFiltersReadAgain();
    void refreshKeepPosition_data();
    void refreshKeepPosition();
    void layoutRoundTrip();
    void layoutIgnoresUnknownKeys();
    void titleFontColour_data();
    void titleFontColour();
    void columnChooser_data();
    void columnChooser();
    void mdiChildCloses_data();
    void mdiChildCloses();
    void mdiChildKeepsGridLayout();
    void dialogEnterMovesFocus_data();
    void dialogEnterMovesFocus();
};

void tst_DataGrid::footers_data()
{
    QTest::addColumn<double>("minPrice");
    QTest::addColumn<QString>("textFilter");
    QTest::addColumn<bool>("inStockOnly");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("priceSum");
    QTest::addColumn<QString>("stockSum");
    // Sums over all four rows: price 10 + 88.5 + 6.25 + 4.3 = 109.05, stock 100 + 0 + 12.5 − 2 =
    // 110.5.
    QTest::newRow("all rows") << 0.0 << QString() << false << "累计：4笔" << "109.05元" << "110.5";
    // MinPrice 5 drops 0004, leaving price 104.75 and stock 112.5.
    QTest::newRow("bound parameter") << 5.0 << QString() << false << "累计：3笔" << "104.75元" << "112.5";
    QTest::newRow("no rows") << 1000.0 << QString() << false << "累计：0笔" << "0元" << "0";
    // 蛋 matches 巧克力蛋糕 and 蛋挞: price 88.5 + 4.3 = 92.8, stock 0 + (−2) = −2.
    QTest::newRow("text filter") << 0.0 << "蛋" << false << "累计：2笔" << "92.8元" << "-2";
    // Stock above zero keeps 0001 and 0003: price 16.25, stock 112.5.
    QTest::newRow("predicate") << 0.0 << QString() << true << "累计：2笔" << "16.25元" << "112.5";
    // Both rows that contain 蛋 have stock of zero or less, so the filters together show nothing
    // and every sum is 0.
    QTest::newRow("both filters") << 0.0 << "蛋" << true << "累计：0笔" << "0元" << "0";
}

void tst_DataGrid::footers()
{
    QFETCH(double, minPrice);
    QFETCH(QString, textFilter);
    QFETCH(bool, inStockOnly);
    TestShop shop;
    addGoods();
    GoodsGrid g;
    g.open(minPrice);
    if (!textFilter.isEmpty())
        g.grid->setTextFilter(textFilter);
    if (inStockOnly)
        g.grid->setRowFilter([](const DataGridRow &row) { return row.value(QStringLiteral("ShuLiang")).toDouble() > 0; });

    QTEST(g.grid->footerText(QStringLiteral("Name")), "count");
    QCOMPARE(g.grid->footerText(QStringLiteral("BianHao")), QStringLiteral("合计"));
    QTEST(g.grid->footerText(QStringLiteral("DanJia")), "priceSum");
    QTEST(g.grid->footerText(QStringLiteral("ShuLiang")), "stockSum");
    QCOMPARE(g.grid->footerText(QStringLiteral("CreateDt")), QString());

    // Removing the filters brings the statement's rows back.
    g.grid->clearFilters();
    // rowCount is the shown count and fetchedRowCount is what the statement returned; they match
    // again once no filter is left.
    QCOMPARE(g.grid->rowCount(), g.grid->fetchedRowCount());
}

void tst_DataGrid::footerFollowsColumns()
{
    TestShop shop;
    addGoods();
    GoodsGrid g;
    // 320 px is narrower than the 540 px of the visible column widths, which forces the horizontal
    // scroll bar.
    g.window.resize(320, 260);   // narrower than the columns: a horizontal scroll bar
    g.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g.window));
    g.open();
    QWidget *footer = g.grid->findChild<QWidget *>(QStringLiteral("DataGridFooter"));
    QVERIFY(footer && footer->isVisible());

    // The footer sits between the rows and the horizontal scroll bar.
    const QRect rows = g.grid->viewport()->geometry();
    QCOMPARE(footer->geometry().top(), rows.bottom() + 1);
    QCOMPARE(footer->geometry().right(), rows.right());
    QVERIFY(g.grid->horizontalScrollBar()->isVisible());
    QVERIFY(g.grid->horizontalScrollBar()->mapTo(g.grid, QPoint(0, 0)).y() > footer->geometry().bottom());

    QHeaderView *header = g.grid->horizontalHeader();
    // Turns header viewport x positions into footer x positions, because the footer and the
    // viewport start at different left edges.
    const int offset = rows.left() - footer->x();
    auto cellHasText = [&](int column) {
        const int x = header->sectionViewportPosition(column) + offset;
        return footerHasTextIn(footer, x, x + header->sectionSize(column));
    };
    // BianHao has a text footer and CreateDt has none, giving one cell with text and one without.
    const int text = g.grid->columnOfField(QStringLiteral("BianHao"));
    const int empty = g.grid->columnOfField(QStringLiteral("CreateDt"));
    QVERIFY(cellHasText(text));
    QVERIFY(!cellHasText(empty));

    // Moved behind the empty column, widened, then scrolled into view: the text
    // stays under its title and the empty column's footer stays empty.
    header->moveSection(header->visualIndex(text), header->visualIndex(empty));
    g.grid->setColumnWidth(text, 110);
    QVERIFY(!cellHasText(empty));
    QScrollBar *bar = g.grid->horizontalScrollBar();
    // QTRY is used because the scroll range follows the new width only after layout events run.
    QTRY_COMPARE(bar->maximum(), header->length() - g.grid->viewport()->width());   // range follows the width
    bar->setValue(bar->maximum());
    // After scrolling fully right, the moved and widened text column must lie wholly inside the
    // viewport before its footer is checked.
    QVERIFY(header->sectionViewportPosition(text) + header->sectionSize(text) <= g.grid->viewport()->width());
    QVERIFY(cellHasText(text));
    QVERIFY(!cellHasText(empty));
}

void tst_DataGrid::formatsAndCurrentRow()
{
    TestShop shop;
    addGoods();
    GoodsGrid g;
    g.open();
    // Opening makes the first row current.
    QCOMPARE(g.grid->currentRow(), 0);
    g.grid->setCurrentRow(3);
    QCOMPARE(g.grid->currentValue(QStringLiteral("Name")).toString(), QStringLiteral("蛋挞"));
    // A field of the statement that no column shows is still readable.
    QCOMPARE(g.grid->currentValue(QStringLiteral("cuxiaojia")).toDouble(), 0.0);

    QAbstractItemModel *model = g.grid->model();
    auto shown = [&](const char *field) {
        return model->index(3, g.grid->columnOfField(QLatin1String(field))).data().toString();
    };
    QCOMPARE(shown("DanJia"), QStringLiteral("4.3元"));
    QCOMPARE(shown("ShuLiang"), QStringLiteral("-2"));
    // Date-times are shown with month and day without leading zeros.
    QCOMPARE(shown("CreateDt"), QStringLiteral("2026-2-1 10:00:00"));
    const int price = g.grid->columnOfField(QStringLiteral("DanJia"));
    // Money columns are right-aligned.
    QVERIFY(Qt::Alignment(model->index(0, price).data(Qt::TextAlignmentRole).toInt()) & Qt::AlignRight);
    QCOMPARE(model->headerData(price, Qt::Horizontal).toString(), QStringLiteral("单价"));
}

void tst_DataGrid::titleClickTogglesSort_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("ascending");
    // Ascending prices: 4.3, 6.25, 10, 88.5.
    QTest::newRow("money") << "DanJia" << QStringList{u"0004"_s, u"0003"_s, u"0001"_s, u"0002"_s};
    // Stocks −2, 0, 12.5, 100; sorting them as text would put 100 before 12.5 and give 0004, 0002,
    // 0001, 0003 instead.
    QTest::newRow("numbers, not text") << "ShuLiang" << QStringList{u"0004"_s, u"0002"_s, u"0003"_s, u"0001"_s};
    // Chronological order of the creation times set in addGoods.
    QTest::newRow("date-time") << "CreateDt" << QStringList{u"0002"_s, u"0003"_s, u"0001"_s, u"0004"_s};
    // In pinyin 蛋挞 (dan) comes before 奶油面包 (nai), then 巧克力蛋糕 (qiao), then 珍珠奶茶 (zhen).
    QTest::newRow("names in pinyin order") << "Name" << QStringList{u"0004"_s, u"0003"_s, u"0002"_s, u"0001"_s};
}

void tst_DataGrid::titleClickTogglesSort()
{
    QFETCH(QString, field);
    QFETCH(QStringList, ascending);
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    const QStringList fetchOrder{u"0001"_s, u"0002"_s, u"0003"_s, u"0004"_s};

    TestShop shop;
    addGoods();
    GoodsGrid g;
    g.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g.window));
    g.open();
    QCOMPARE(g.codes(), fetchOrder);
    QCOMPARE(g.grid->sortField(), QString());

    const int column = g.grid->columnOfField(field);
    clickTitle(g.grid, column);
    QCOMPARE(g.codes(), ascending);
    QCOMPARE(g.grid->sortField(), field);
    QCOMPARE(g.grid->sortOrder(), Qt::AscendingOrder);
    QCOMPARE(g.grid->horizontalHeader()->sortIndicatorSection(), column);

    // A second click on the same title reverses the order, and a third click goes back to
    // ascending.
    clickTitle(g.grid, column);
    QCOMPARE(g.codes(), descending);
    QCOMPARE(g.grid->sortOrder(), Qt::DescendingOrder);

    clickTitle(g.grid, column);
    QCOMPARE(g.codes(), ascending);

    // Another title starts ascending again; the sort survives a reload.
    const int other = g.grid->columnOfField(field == QLatin1String("BianHao") ? QStringLiteral("Name") : QStringLiteral("BianHao"));
    clickTitle(g.grid, other);
    clickTitle(g.grid, other);
    QCOMPARE(g.codes(), QStringList({u"0004"_s, u"0003"_s, u"0002"_s, u"0001"_s}));
    // reopen reads the statement again and applies the kept sort field and order to the new rows.
    g.grid->reopen();
    QCOMPARE(g.codes(), QStringList({u"0004"_s, u"0003"_s, u"0002"_s, u"0001"_s}));

    // An empty field clears the sort, and the rows go back to the statement's own order.
    g.grid->sortByField(QString(), Qt::AscendingOrder);
    QCOMPARE(g.codes(), fetchOrder);
}

void tst_DataGrid::rowColoursAndSelectionFollowRecords()
{
    TestShop shop;
    addGoods();
    GoodsGrid g;
    // Stock is tested before the promotion price, so 0002, which is out of stock and on promotion,
    // gets the out-of-stock colour.
    g.grid->setRowColorFunction([](const DataGridRow &row) -> std::optional<QColor> {
        if (row.value(QStringLiteral("ShuLiang")).toDouble() <= 0)
            return QColor(QRgb(OutOfStockColor));
        if (row.value(QStringLiteral("CuXiaoJia")).toDouble() > 0)
            return QColor(QRgb(PromotionColor));
        return std::nullopt;
    });
    g.open();
    g.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g.window));

    // Select 0002 and 0004 as a user would: click, then Ctrl+click.
    auto clickRow = [&](int row, Qt::KeyboardModifiers modifiers) {
        const QRect cell = g.grid->visualRect(g.grid->model()->index(row, 0));
        QTest::mouseClick(g.grid->viewport(), Qt::LeftButton, modifiers, cell.center());
    };
    clickRow(1, {});
    clickRow(3, Qt::ControlModifier);
    // Rows 1 and 3 are 0002 and 0004; the Ctrl+click also makes 0004 current.
    QCOMPARE(g.grid->selectedRows(), QList<int>({1, 3}));
    QCOMPARE(g.grid->currentValue(QStringLiteral("BianHao")).toString(), QStringLiteral("0004"));

    g.grid->sortByField(QStringLiteral("DanJia"), Qt::DescendingOrder);   // 0002 0001 0003 0004
    QCOMPARE(g.codes(), QStringList({u"0002"_s, u"0001"_s, u"0003"_s, u"0004"_s}));
    // After sorting, the selection still holds the same records (now rows 0 and 3) and lists them
    // in shown order.
    const QVariantList selected = g.grid->selectedValues(QStringLiteral("BianHao"));
    QCOMPARE(selected, QVariantList({QStringLiteral("0002"), QStringLiteral("0004")}));
    QCOMPARE(g.grid->currentValue(QStringLiteral("BianHao")).toString(), QStringLiteral("0004"));

    const QHash<QString, QColor> expected{{QStringLiteral("0001"), QColor()},
                                          {QStringLiteral("0002"), QColor(QRgb(OutOfStockColor))},
                                          {QStringLiteral("0003"), QColor(QRgb(PromotionColor))},
                                          {QStringLiteral("0004"), QColor(QRgb(OutOfStockColor))}};
    // Every cell of a row has the row's background; 0001 has no colour, so its role value is
    // invalid and compares as QColor().
    for (int row = 0; row < g.grid->rowCount(); ++row) {
        const QString code = g.grid->value(row, QStringLiteral("BianHao")).toString();
        for (int column = 0; column < g.grid->model()->columnCount(); ++column) {
            const QVariant brush = g.grid->model()->index(row, column).data(Qt::BackgroundRole);
            QCOMPARE(brush.isValid() ? brush.value<QBrush>().color() : QColor(), expected.value(code));
        }
    }

    // Painted: the unselected promotion row 0003 shows its colour.
    const QRect cell = g.grid->visualRect(g.grid->model()->index(2, 0));
    const QImage shown = g.grid->viewport()->grab().toImage();
    // Row 2 now holds 0003; a pixel just inside its first cell shows the promotion colour, because
    // the row is not selected.
    QCOMPARE(shown.pixelColor(cell.topLeft() + QPoint(2, 2)), QColor(QRgb(PromotionColor)));

    // A filter that hides one selected record keeps the other one selected; when
    // the current record is hidden the first shown row becomes current.
    g.grid->setTextFilter(QStringLiteral("0004"), {QStringLiteral("BianHao")});
    QCOMPARE(g.grid->selectedValues(QStringLiteral("BianHao")), QVariantList({QStringLiteral("0004")}));
    // 巧克力 matches only 0002, which hides the current 0004, so 0002 becomes current.
    g.grid->setTextFilter(QStringLiteral("巧克力"));
    QCOMPARE(g.grid->currentValue(QStringLiteral("BianHao")).toString(), QStringLiteral("0002"));
}

void tst_DataGrid::manyRows()
{
    TestShop shop;
    // Inserts 100000 rows with DanJia = i % 100 and BianHao as six-digit codes.
    Exec(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000)"
        " insert into ShangPin(ID, Name, BianHao, DanJia, ShuLiang) select i, 'goods' || i, printf('%06d', i), i % 100, 1 from n"));
    GoodsGrid g;
    g.open();
    QCOMPARE(g.grid->rowCount(), 100000);
    QCOMPARE(g.grid->footerText(QStringLiteral("Name")), QStringLiteral("累计：100000笔"));
    // Each block of 100 IDs adds 0 + 1 + … + 99 = 4950, and 1000 blocks make 4950000.
    QCOMPARE(g.grid->footerText(QStringLiteral("DanJia")), QStringLiteral("4950000元"));
    g.grid->sortByField(QStringLiteral("DanJia"), Qt::DescendingOrder);
    QCOMPARE(g.grid->value(0, QStringLiteral("DanJia")).toDouble(), 99.0);
    // Several rows share the price 99; the first of them by ID is 99, so the sort keeps the fetch
    // order among equal values.
    QCOMPARE(g.grid->value(0, QStringLiteral("BianHao")).toString(), QStringLiteral("000099"));   // stable
}

void tst_DataGrid::pagedFiltersReadAgain_data()
{
    QTest::addColumn<QString>("text");       // in the names
    QTest::addColumn<QVariant>("price");     // equal to it (invalid: any)
    QTest::addColumn<int>("matches");
    QTest::addColumn<QString>("firstCode");
    // No filter: all 250 rows match.
    QTest::newRow("none") << QString() << QVariant() << 250 << "000001";
    // goods1 matches ID 1, 10 to 19 and 100 to 199: 1 + 10 + 100 = 111.
    QTest::newRow("text") << "goods1" << QVariant() << 111 << "000001";
    // i % 100 == 7 for IDs 7, 107 and 207.
    QTest::newRow("field") << QString() << QVariant(7) << 3 << "000007";
    // Of 7, 107 and 207 only goods107 contains goods1.
    QTest::newRow("both") << "goods1" << QVariant(7.0) << 1 << "000107";
    // i % 100 is never 100, so nothing matches.
    QTest::newRow("no match") << "goods1" << QVariant(100) << 0 << QString();
}

// A paged list's text and field filters read the statement again with them, the
// totals counting every match; clearing them reads every row again.
void tst_DataGrid::pagedFiltersReadAgain()
{
    QFETCH(QString, text);
    QFETCH(QVariant, price);
    QFETCH(int, matches);
    QFETCH(QString, firstCode);
    TestShop shop;
    Exec(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 250)"
        " insert into ShangPin(ID, Name, BianHao, DanJia, ShuLiang) select i, 'goods' || i, printf('%06d', i), i % 100, 1 from n"));
    GoodsGrid g;
    // A paged open first fetches only DefaultFirstRows rows, while the total still counts all of
    // them.
    g.grid->openPaged({GoodsSql, {{QStringLiteral("MinPrice"), 0}}});
    QCOMPARE(g.grid->rowCount(), DataGrid::DefaultFirstRows);
    g.grid->setTextFilter(text, {QStringLiteral("Name")});
    g.grid->setFieldFilter(QStringLiteral("DanJia"), price);
    // The rows shown are capped by the page size, but totalRowCount and the count footer use every
    // match.
    QCOMPARE(g.grid->rowCount(), qMin(matches, DataGrid::DefaultFirstRows));
    QCOMPARE(g.grid->totalRowCount(), matches);
    QCOMPARE(g.grid->footerText(QStringLiteral("Name")), QStringLiteral("累计：%1笔").arg(matches));
    QCOMPARE(g.grid->value(0, QStringLiteral("BianHao")).toString(), firstCode);
    // With no match there is no current row.
    QCOMPARE(g.grid->currentRow(), matches > 0 ? 0 : -1);
    for (int row = 0; row < g.grid->rowCount(); ++row) {
        QVERIFY(g.grid->value(row, QStringLiteral("Name")).toString().contains(text));
        QVERIFY(!price.isValid() || g.grid->value(row, QStringLiteral("DanJia")).toInt() == price.toInt());
    }
    g.grid->clearFilters();
    QCOMPARE(g.grid->totalRowCount(), 250);
    QCOMPARE(g.grid->rowCount(), DataGrid::DefaultFirstRows);
}

void tst_DataGrid::refreshKeepPosition_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("expectedRow");
    // A row is added after the current record; the position stays at 2.
    QTest::newRow("row added") << 2 << "insert into ShangPin(ID, Name, BianHao, DanJia) values(99, '新品', '0099', 1)" << 2;
    QTest::newRow("first row") << 0 << "delete from ShangPin where BianHao = '0004'" << 0;
    // Current row 3 with only two rows left moves to the last row, 1.
    QTest::newRow("fewer rows: the last") << 3 << "delete from ShangPin where BianHao in ('0003', '0004')" << 1;
    QTest::newRow("no rows left") << 1 << "delete from ShangPin" << -1;
}

void tst_DataGrid::refreshKeepPosition()
{
    QFETCH(int, current);
    QFETCH(QString, change);
    QFETCH(int, expectedRow);
    TestShop shop;
    addGoods();
    GoodsGrid g;
    g.open();
    g.grid->setCurrentRow(current);
    Exec(change);
    // RefreshKeepPosition returns the row that becomes current after reading the rows again.
    QCOMPARE(g.grid->RefreshKeepPosition(), expectedRow);
    QCOMPARE(g.grid->currentRow(), expectedRow);
    QCOMPARE(g.grid->rowCount(), RowCount(QStringLiteral("ShangPin")));
    // The footers describe the new rows.
    QCOMPARE(g.grid->footerText(QStringLiteral("Name")),
             QStringLiteral("累计：%1笔").arg(RowCount(QStringLiteral("ShangPin"))));

    // A closed grid has no position to return to: it opens on its first row.
    g.grid->close();
    QVERIFY(!g.grid->isOpen());
    QCOMPARE(g.grid->currentRow(), -1);
    // A closed grid reopens on row 0, or gets −1 when the table is empty.
    QCOMPARE(g.grid->RefreshKeepPosition(), expectedRow < 0 ? -1 : 0);
    QVERIFY(g.grid->isOpen());
}

void tst_DataGrid::layoutRoundTrip()
{
    TestShop shop;
    addGoods();
    const QString section = QStringLiteral("Form_ShangPinManager_DBGridEh_ShangPin");
    {
        QSettings file(GridLayoutFile(), QSettings::IniFormat);
        // A key in another grid's section and an extra key in this section, both of which the save
        // must keep.
        file.setValue(QStringLiteral("Form_SellRecord_DBGridEh_Sell/Columns"), QStringLiteral("SellNum"));
        file.setValue(section + QStringLiteral("/Extra"), QStringLiteral("keep"));
    }

    GoodsGrid first;
    first.open();
    DataGrid *a = first.grid;
    QHeaderView *header = a->horizontalHeader();
    header->moveSection(header->visualIndex(a->columnOfField(QStringLiteral("DanJia"))), 0);
    a->setColumnWidth(a->columnOfField(QStringLiteral("BianHao")), 133);
    a->setColumnWidth(a->columnOfField(QStringLiteral("ShuLiang")), 77);
    a->setColumnVisible(a->columnOfField(QStringLiteral("ShuLiang")), false);
    a->setColumnVisible(a->columnOfField(QStringLiteral("ChengBenJia")), true);
    a->sortByField(QStringLiteral("DanJia"), Qt::DescendingOrder);
    // Saves order, widths, visibility and sort under the section; the section is passed in, so the
    // grid's own name does not matter.
    SaveGridLayout(a, section);

    {
        QSettings file(GridLayoutFile(), QSettings::IniFormat);
        QCOMPARE(file.value(QStringLiteral("Form_SellRecord_DBGridEh_Sell/Columns")).toString(), QStringLiteral("SellNum"));
        QCOMPARE(file.value(section + QStringLiteral("/Extra")).toString(), QStringLiteral("keep"));
        QCOMPARE(file.value(section + QStringLiteral("/SortOrder")).toString(), QStringLiteral("DESC"));
    }

    GoodsGrid second(QStringLiteral("DBGridEh_Other"));
    DataGrid *b = second.grid;
    RestoreGridLayout(b, section);
    // Showing the column again brings back the 77 px stored while it was hidden.
    b->setColumnVisible(b->columnOfField(QStringLiteral("ShuLiang")), true);   // the hidden column's width was kept
    QCOMPARE(b->columnWidth(b->columnOfField(QStringLiteral("ShuLiang"))), 77);
    // Restoring again undoes the visibility change just made, before the comparison with a.
    RestoreGridLayout(b, section);
    second.open();

    // Restored before open, the sort is applied when the rows arrive: descending price gives 0002,
    // 0001, 0003, 0004.
    QCOMPARE(b->visualOrder(), a->visualOrder());
    QCOMPARE(b->visualOrder().first(), QStringLiteral("DanJia"));
    for (int c = 0; c < b->columns().size(); ++c) {
        QCOMPARE(b->isColumnVisible(c), a->isColumnVisible(c));
        QCOMPARE(b->storedColumnWidth(c), a->storedColumnWidth(c));
    }
    QCOMPARE(b->columnWidth(b->columnOfField(QStringLiteral("BianHao"))), 133);
    QVERIFY(!b->isColumnVisible(b->columnOfField(QStringLiteral("ShuLiang"))));
    QVERIFY(b->isColumnVisible(b->columnOfField(QStringLiteral("ChengBenJia"))));
    QCOMPARE(b->sortField(), QStringLiteral("DanJia"));
    QCOMPARE(b->sortOrder(), Qt::DescendingOrder);
    QCOMPARE(second.codes(), QStringList({u"0002"_s, u"0001"_s, u"0003"_s, u"0004"_s}));
}

void tst_DataGrid::layoutIgnoresUnknownKeys()
{
    TestShop shop;
    const QString section = QStringLiteral("Form_X_DBGridEh_X");
    {
        QSettings file(GridLayoutFile(), QSettings::IniFormat);
        file.beginGroup(section);
        // The unknown field is skipped; BianHao moves to the front and the rest keep their
        // declared order.
        file.setValue(QStringLiteral("Columns"), QStringList{u"NoSuchField"_s, u"BianHao"_s});
        file.setValue(QStringLiteral("Name.Width"), QStringLiteral("wide"));
        file.setValue(QStringLiteral("DanJia.Width"), -5);
        file.setValue(QStringLiteral("SortField"), QStringLiteral("NoSuchField"));
        file.setValue(QStringLiteral("RowHeight"), 40);
    }
    GoodsGrid g;
    const int rowHeight = g.grid->verticalHeader()->defaultSectionSize();
    RestoreGridLayout(g.grid, section);
    // Non-numeric and negative widths are ignored and the declared widths (120 and 70) stay.
    QCOMPARE(g.grid->visualOrder(),
             QStringList({u"BianHao"_s, u"Name"_s, u"DanJia"_s, u"ShuLiang"_s, u"CreateDt"_s, u"ChengBenJia"_s}));
    QCOMPARE(g.grid->columnWidth(g.grid->columnOfField(QStringLiteral("Name"))), 120);
    QCOMPARE(g.grid->columnWidth(g.grid->columnOfField(QStringLiteral("DanJia"))), 70);
    QVERIFY(!g.grid->isColumnVisible(g.grid->columnOfField(QStringLiteral("ChengBenJia"))));
    QCOMPARE(g.grid->sortField(), QString());
    // The RowHeight key leaves the default row height as it was.
    QCOMPARE(g.grid->verticalHeader()->defaultSectionSize(), rowHeight);
}

void tst_DataGrid::titleFontColour_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QColor>("expected");
    // A setting of −1 is never written, so the default black is used.
    QTest::newRow("default black") << -1 << QColor(0, 0, 0);
    // The stored integer has red in its low byte and blue in its high byte, the reverse of QRgb.
    QTest::newRow("red is 0x0000FF") << 0x0000FF << QColor(255, 0, 0);
    QTest::newRow("blue is 0xFF0000") << 0xFF0000 << QColor(0, 0, 255);
    QTest::newRow("mixed") << 0x336699 << QColor(0x99, 0x66, 0x33);
}

void tst_DataGrid::titleFontColour()
{
    QFETCH(int, setting);
    QFETCH(QColor, expected);
    TestShop shop;
    // The colour is read from the configuration when the layout is restored, so it is set before
    // RestoreGridLayout.
    if (setting >= 0)
        shop.dm().SetConfigInt(QStringLiteral("ColorBox_GridTitleFontColor"), setting, 1);
    GoodsGrid g;
    RestoreGridLayout(g.grid, QStringLiteral("Form_X_DBGridEh_X"));
    QCOMPARE(g.grid->titleFontColor(), expected);
    // The header model gives the same colour through ForegroundRole.
    QCOMPARE(g.grid->model()->headerData(0, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(), expected);
}

void tst_DataGrid::columnChooser_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("applied");
    // ConfigureGridColumns returns 1 for BitBtn_OK and 7 for BitBtn_Close.
    QTest::newRow("确定") << "BitBtn_OK" << 1 << true;
    QTest::newRow("关闭") << "BitBtn_Close" << 7 << false;
}

void tst_DataGrid::columnChooser()
{
    QFETCH(QString, button);
    QFETCH(int, result);
    QFETCH(bool, applied);
    TestShop shop;
    GoodsGrid g;
    QHeaderView *header = g.grid->horizontalHeader();
    header->moveSection(header->visualIndex(g.grid->columnOfField(QStringLiteral("CreateDt"))), 0);
    const QString section = QStringLiteral("Form_ShangPinManager_DBGridEh_ShangPin");

    QStringList listed;
    QList<bool> checks;
    QString title;
    // Set up before ConfigureGridColumns, because that call does not return until the dialog
    // closes.
    whenModalShown<TForm_GridConfig>([&](TForm_GridConfig *dialog) {
        title = dialog->windowTitle();
        auto *list = dialog->findChild<QListWidget *>(QStringLiteral("CheckListBox_Field"));
        // The list is read before anything is changed, to record the field order and check states
        // as the dialog first shows them.
        for (int row = 0; list && row < list->count(); ++row) {
            listed << list->item(row)->text();
            checks << (list->item(row)->checkState() == Qt::Checked);
        }
        if (list) {
            // 库存 (ShuLiang) is unchecked and 成本价 (ChengBenJia) is checked; they take effect only
            // when BitBtn_OK is clicked.
            list->findItems(QStringLiteral("库存"), Qt::MatchExactly).first()->setCheckState(Qt::Unchecked);
            list->findItems(QStringLiteral("成本价"), Qt::MatchExactly).first()->setCheckState(Qt::Checked);
        }
        if (auto *target = dialog->findChild<QPushButton *>(button))
            target->click();
        else
            dialog->close();
    });
    QCOMPARE(ConfigureGridColumns(section, g.grid), result);

    QCOMPARE(title, QStringLiteral("配置显示字段"));
    QCOMPARE(listed, QStringList({u"添加时间"_s, u"商品名称"_s, u"商品编号"_s, u"单价"_s, u"库存"_s, u"成本价"_s}));
    // The list follows the visual order, with CreateDt moved first, and only the hidden
    // ChengBenJia is unchecked.
    QCOMPARE(checks, QList<bool>({true, true, true, true, true, false}));
    QCOMPARE(g.grid->isColumnVisible(g.grid->columnOfField(QStringLiteral("ShuLiang"))), !applied);
    QCOMPARE(g.grid->isColumnVisible(g.grid->columnOfField(QStringLiteral("ChengBenJia"))), applied);

    // Saved in both cases.
    QSettings file(GridLayoutFile(), QSettings::IniFormat);
    QCOMPARE(file.value(section + QStringLiteral("/Columns")).toStringList().first(), QStringLiteral("CreateDt"));
    QCOMPARE(file.value(section + QStringLiteral("/ChengBenJia.Visible")).toBool(), applied);
}

void tst_DataGrid::mdiChildCloses_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc on the window") << "esc";
    QTest::newRow("Esc while the grid has the focus") << "esc-grid";
    QTest::newRow("tool button 退出") << "exit";
}

void tst_DataGrid::mdiChildCloses()
{
    QFETCH(QString, how);
    TestShop shop;
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // QPointer becomes null once the form is deleted, which is how the test sees that it closed.
    QPointer<TestListForm> form = new TestListForm;
    QMdiSubWindow *window = form->showIn(&area);
    QVERIFY(window->isMaximized());
    QCOMPARE(area.subWindowList().size(), 1);
    QCOMPARE(form->palette().color(QPalette::Window), QColor(Qt::white));

    if (how == QLatin1String("esc"))
        QTest::keyClick(form.data(), Qt::Key_Escape);
    else if (how == QLatin1String("esc-grid"))
        QTest::keyClick(form->grid, Qt::Key_Escape);
    else
        form->findChild<QToolButton *>(QStringLiteral("ToolButton_Exit"))->click();

    // Deletion is deferred, so QTRY waits for the event loop to run it.
    QTRY_VERIFY(form.isNull());
    QCOMPARE(area.subWindowList().size(), 0);
}

void tst_DataGrid::mdiChildKeepsGridLayout()
{
    TestShop shop;
    {
        // Destroying the form saves its grid's layout under the form name joined to the grid name;
        // column 0 is Name.
        TestListForm form;
        form.grid->setColumnWidth(0, 155);
        form.grid->setColumnVisible(1, false);
    }
    QSettings file(GridLayoutFile(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("Form_TestList_DBGridEh_Test/Name.Width")).toInt(), 155);

    // A new form restores the saved layout in its constructor, before any open.
    TestListForm again;
    QCOMPARE(again.grid->columnWidth(0), 155);
    QVERIFY(!again.grid->isColumnVisible(1));
}

void tst_DataGrid::dialogEnterMovesFocus_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("line edit") << "edit";
    QTest::newRow("spin box") << "spin";
    QTest::newRow("date edit") << "date";
    QTest::newRow("combo box") << "combo";
    QTest::newRow("editable combo box") << "editable-combo";
}

void tst_DataGrid::dialogEnterMovesFocus()
{
    QFETCH(QString, kind);
    TForm_DialogTemplate dialog;
    QWidget *first = nullptr;
    if (kind == QLatin1String("edit"))
        first = new QLineEdit(&dialog);
    else if (kind == QLatin1String("spin"))
        first = new QSpinBox(&dialog);
    else if (kind == QLatin1String("date"))
        first = new QDateEdit(&dialog);
    else {
        auto *combo = new QComboBox(&dialog);
        combo->addItems({QStringLiteral("一"), QStringLiteral("二")});
        combo->setEditable(kind == QLatin1String("editable-combo"));
        first = combo;
    }
    auto *next = new QLineEdit(&dialog);
    next->setObjectName(QStringLiteral("LabeledEdit_Next"));
    auto *ok = new QPushButton(QStringLiteral("确定"), &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(first);
    layout->addWidget(next);
    layout->addWidget(ok);

    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    first->setFocus();
    // For widgets such as an editable combo box the key press has to go to the focus proxy.
    QWidget *target = first->focusProxy() ? first->focusProxy() : first;
    // The key goes to the widget that really has the focus, and falls back to the target when
    // there is none.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : target, Qt::Key_Return);
    QCOMPARE(dialog.focusWidget(), next);
    // Return moves the focus forward instead of triggering the default 确定 button, so the dialog
    // stays open with no result.
    QVERIFY(dialog.isVisible());   // the default button was not pressed
    QCOMPARE(dialog.result(), 0);

    // Esc cancels with the program's cancel result.
    QTest::keyClick(next, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), TForm_DialogTemplate::ResultCancel);
}

QTEST_MAIN(tst_DataGrid)
#include "tst_datagrid.moc"
