/*
 * Builds the sales-record window with three tabs. The first lists sales with the lines of the
 * current sale. The second has per-kind statistics, each page with a grid and a pie chart. The
 * third is a bar chart of the current year by month. SalesRecordQuery and SalesStatistics supply
 * each query as a SqlStatement, which is opened in a DataGrid. Tabs, pages, buttons and cost
 * columns follow HasPermission numbers. Splitter sizes are read from per-user configuration when
 * the window is built and written back when it is destroyed. Database work runs inside runGuarded.
 * Returns go through the hooks and are followed by refreshAfterChange.
 */
#include "Unit_SellRecord.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Database.h"
#include "GridReport.h"
#include "Logging.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "Report.h"
#include "ReportPreview.h"
#include "SalesRecordQuery.h"
#include "SystemSettings.h"
#include "TimeRangeBox.h"
#include "Users.h"
#include "Utils.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

using Kind = SalesStatistics::Kind;

namespace {

// The scope argument passed on every size and commission-rate read and write in this file.
constexpr int PerUser = 0;

// Per-user sizes: the form's name followed directly by the control's.
const QString FormName = QStringLiteral("Form_SellRecord");
// One stored splitter size: the key suffix and the pixel value used when none is stored.
struct SizeSetting
{
    const char *key;
    int fallback;
};
constexpr SizeSetting PanelLeftWidth{"Panel_Left_Width", 235};
constexpr SizeSetting TongJiLeftWidth{"PageControl_TongJiLeft_Width", 235};
constexpr SizeSetting SellGridHeight{"DBGridEh_Sell_Height", 400};
// These four tables are indexed by int(Kind), so each entry must stay in the position of its Kind
// value.
constexpr SizeSetting StatisticGridWidth[SalesStatistics::KindCount] = {
    {"DBGridEh_TJShangPin_Width", 220}, {"Panel1_Width", 260}, {"Panel3_Width", 260}, {"Panel5_Width", 260}};

const char *const StatisticGridNames[SalesStatistics::KindCount] = {"DBGridEh_TJShangPin", "DBGridEh_TJDaoGou",
                                                                     "DBGridEh_TJShouYinYuan", "DBGridEh_TJPeiSong"};
const char *const StatisticPageNames[SalesStatistics::KindCount] = {"TabSheet_ShangPin", "TabSheet_DaoGou",
                                                                     "TabSheet_ShouYinYuan", "TabSheet_PeiSong"};
// Each statistic page is shown, computed and refreshed only when its permission number here is
// granted.
constexpr int StatisticPermissions[SalesStatistics::KindCount] = {60, 61, 62, 63};

// For example, PanelLeftWidth gives the key "Form_SellRecordPanel_Left_Width", because no
// separator is inserted.
QString sizeKey(const SizeSetting &setting)
{
    return FormName + QLatin1String(setting.key);
}

// With no data module, or with a stored value of zero or less, the fallback is used, so a splitter
// never restores to a zero-width pane.
int readSize(const SizeSetting &setting)
{
    TMyDataModule *dm = MyDataModule();
    const int value = dm ? dm->GetConfigInt(sizeKey(setting), setting.fallback, PerUser) : setting.fallback;
    return value > 0 ? value : setting.fallback;
}

// Nothing is written without a data module or a pane at index. A size of zero is not stored
// either, so the fallback is not replaced by it.
void writeSize(const SizeSetting &setting, const QSplitter *splitter, int index)
{
    TMyDataModule *dm = MyDataModule();
    const QList<int> sizes = splitter->sizes();
    if (dm && index < sizes.size() && sizes.at(index) > 0)
        dm->SetConfigInt(sizeKey(setting), sizes.at(index), PerUser);
}

// Grids here are read-only and select whole rows. currentValue then reads a field of the current
// record.
DataGrid *makeGrid(const QString &name, QWidget *parent)
{
    auto *grid = new DataGrid(name, parent);
    grid->setAlternatingRowColors(true);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    return grid;
}

// Panes cannot be dragged down to nothing, so every grid and chart stays reachable.
QSplitter *makeSplitter(Qt::Orientation orientation, const QString &name, QWidget *parent)
{
    auto *splitter = new QSplitter(orientation, parent);
    splitter->setObjectName(name);
    splitter->setChildrenCollapsible(false);
    return splitter;
}

// 1, 2 or 5 times a power of ten, at least value.
double niceStep(double value)
{
    // For example, 690 gives power 100; 100, 200 and 500 are all below 690, so the result is 1000.
    // 20 gives power 10 and returns 20. Callers pass only positive values.
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= value)
            return factor * power;
    }
    return 10 * power;
}

QString nowText()
{
    return DateTimeDisplayText(Clock::now());
}

} // namespace

// A function-local static, so every window shares the same return hooks. An empty hook makes the
// return buttons show a message instead.
TForm_SellRecord::Hooks &TForm_SellRecord::hooks()
{
    static Hooks instance;
    return instance;
}

// The order matters: grids are registered and sizes restored before any query runs, and
// permissions are applied first so the window opens on a visible tab. Each step has its own
// runGuarded, so a failing statistic or trend does not stop the sales list from loading.
// Statistics and trend load only with permissions 17 and 18.
TForm_SellRecord::TForm_SellRecord(QWidget *parent)
    : TForm_MDIChildTemplate(parent)
{
    setObjectName(FormName);
    setWindowTitle(QStringLiteral("销售查询"));
    buildUi();
    registerGrid(DBGridEh_Sell);
    registerGrid(DBGridEh_SellDetail);
    for (const StatisticPage &page : std::as_const(m_pages))
        registerGrid(page.grid);
    runGuarded([this] { restoreSizes(); });
    applyPermissions();
    runGuarded([this] { BitBtn_QueryClick(); });
    if (HasPermission(17))
        runGuarded([this] { BitBtn_TongJiClick(); });
    if (HasPermission(18))
        runGuarded([this] { showTrend(); });
}

TForm_SellRecord::~TForm_SellRecord()
{
    // Only DbError is caught. A failed size write is logged without a message box, because the
    // window is already closing.
    try {
        saveSizes();
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "sales record sizes:" << error.text();
    }
}

// Catches both failure kinds. Each is logged and shown to the user, and neither escapes into Qt's
// event handling. std::exception text is converted from the local 8-bit encoding.
void TForm_SellRecord::runGuarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "sales records:" << error.text();
        ShowMsg(error.text());
    } catch (const std::exception &error) {
        qCWarning(lcCounter).noquote() << "sales records:" << QString::fromLocal8Bit(error.what());
        ShowMsg(QString::fromLocal8Bit(error.what()));
    }
}

void TForm_SellRecord::buildUi()
{
    QToolBar *toolBar = createToolBar(QStringLiteral("ToolBar_SellRecord"));
    addToolButton(toolBar, "ToolButton_Refresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload,
                  [this] { ToolButton_RefreshClick(); });
    toolBar->addSeparator();
    // These two buttons are kept in members so that applyPermissions can hide them.
    ToolButton_TuiHuo = addToolButton(toolBar, "ToolButton_TuiHuo", QStringLiteral("退货"), QStyle::SP_ArrowBack,
                                      [this] { ToolButton_TuiHuoClick(); });
    ToolButton_Delete = addToolButton(toolBar, "ToolButton_Delete", QStringLiteral("删除(整单退货)"),
                                      QStyle::SP_TrashIcon, [this] { ToolButton_DeleteClick(); });
    toolBar->addSeparator();
    addToolButton(toolBar, "ToolButton_Print", QStringLiteral("打印"), QStyle::SP_FileDialogDetailedView,
                  [this] { ToolButton_PrintClick(); });
    // Both exports share one handler. false selects Xlsx, true selects Html.
    addToolButton(toolBar, "ToolButton_Excel", QStringLiteral("导出到Excel"), QStyle::SP_DialogSaveButton,
                  [this] { ToolButton_ExportClick(false); });
    addToolButton(toolBar, "ToolButton_Html", QStringLiteral("导出到网页"), QStyle::SP_DriveNetIcon,
                  [this] { ToolButton_ExportClick(true); });
    toolBar->addSeparator();
    addExitButton(toolBar);

    PageControl_Main = new QTabWidget(this);
    PageControl_Main->setObjectName(QStringLiteral("PageControl_Main"));
    TabSheet_Sell = buildSalesTab();
    TabSheet_TongJi = buildStatisticsTab();
    TabSheet_QuShi = buildTrendTab();
    PageControl_Main->addTab(TabSheet_Sell, QStringLiteral("销售查询"));
    PageControl_Main->addTab(TabSheet_TongJi, QStringLiteral("销售统计"));
    PageControl_Main->addTab(TabSheet_QuShi, QStringLiteral("销售趋势图"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(PageControl_Main, 1);
}

QWidget *TForm_SellRecord::buildSalesTab()
{
    auto *tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("TabSheet_Sell"));

    auto *left = new QWidget(tab);
    left->setObjectName(QStringLiteral("Panel_Left"));
    GroupBox_SellTime = new TimeRangeBox(QStringLiteral("按销售时间查询"), DefaultRangeStart(), DefaultRangeEnd(), left);
    GroupBox_SellTime->setObjectName(QStringLiteral("GroupBox_SellTime"));
    // The range box's query button reloads the list for its chosen range and start and end times.
    connect(GroupBox_SellTime, &TimeRangeBox::queryClicked, this, [this] { runGuarded([this] { BitBtn_QueryClick(); }); });

    auto *keywordBox = new QGroupBox(QStringLiteral("多字段模糊"), left);
    keywordBox->setObjectName(QStringLiteral("GroupBox_KeyWord"));
    Edit_KeyWord = new QLineEdit(keywordBox);
    Edit_KeyWord->setObjectName(QStringLiteral("Edit_KeyWord"));
    Edit_KeyWord->setMaxLength(SalesRecordQuery::MaxKeywordLength);
    Edit_KeyWord->setMinimumHeight(26);
    auto *keywordLayout = new QVBoxLayout(keywordBox);
    keywordLayout->addWidget(new QLabel(QStringLiteral("输入查询关键字："), keywordBox));
    keywordLayout->addWidget(Edit_KeyWord);
    // Typing waits for a pause, so a large shop is not searched once per key.
    m_keywordTimer = new QTimer(this);
    m_keywordTimer->setSingleShot(true);
    m_keywordTimer->setInterval(KeywordDelayMs);
    connect(m_keywordTimer, &QTimer::timeout, this, [this] { runGuarded([this] { searchKeyword(); }); });
    // Each edit restarts the single-shot timer. searchKeyword therefore runs once, KeywordDelayMs
    // after the last edit.
    connect(Edit_KeyWord, &QLineEdit::textChanged, m_keywordTimer, qOverload<>(&QTimer::start));

    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 4, 4, 4);
    leftLayout->addWidget(GroupBox_SellTime);
    leftLayout->addWidget(keywordBox);
    leftLayout->addStretch();

    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    const QString money = App().MoneyFormat;
    const QString number = App().NumberFormat;
    DBGridEh_Sell = makeGrid(QStringLiteral("DBGridEh_Sell"), tab);
    // Each money column sums over the list in its footer, and the first column counts the sales.
    // Both use the program's money and number formats.
    DBGridEh_Sell->setColumns({
        DataGridColumn(QStringLiteral("SellNum"), QStringLiteral("销售编号"), 130)
            .withFooter(Footer::Count, QStringLiteral("累计：") + number + QStringLiteral("笔")),
        DataGridColumn(QStringLiteral("PeiSongNum"), QStringLiteral("配送编号"), 120),
        DataGridColumn(QStringLiteral("ZongJinE"), QStringLiteral("总金额"), 80, Format::Money).withFooter(Footer::Sum, money),
        DataGridColumn(QStringLiteral("ShiShouJinE"), QStringLiteral("实收金额"), 80, Format::Money).withFooter(Footer::Sum, money),
        DataGridColumn(QStringLiteral("JiFen"), QStringLiteral("积分"), 60, Format::Number).withFooter(Footer::Sum, number),
        DataGridColumn(QStringLiteral("DaiJinQuan"), QStringLiteral("代金券"), 70, Format::Money).withFooter(Footer::Sum, money),
        DataGridColumn(QStringLiteral("ChuZhiKa"), QStringLiteral("储值卡"), 70, Format::Money).withFooter(Footer::Sum, money),
        DataGridColumn(QStringLiteral("QiTaJinE"), QStringLiteral("其它金额"), 70, Format::Money).withFooter(Footer::Sum, money),
        DataGridColumn(QStringLiteral("ZhiFuShouDuan"), QStringLiteral("支付手段"), 70),
        DataGridColumn(QStringLiteral("HuiYuanKaHao"), QStringLiteral("会员卡号"), 90),
        DataGridColumn(QStringLiteral("ChengBenJinE"), QStringLiteral("成本金额"), 80, Format::Money).withFooter(Footer::Sum, money),
        DataGridColumn(QStringLiteral("LiRun"), QStringLiteral("利润"), 80, Format::Money).withFooter(Footer::Sum, money),
        DataGridColumn(QStringLiteral("Seller"), QStringLiteral("收银员"), 70),
        DataGridColumn(QStringLiteral("HostName"), QStringLiteral("主机号"), 70),
        DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("销售时间"), 140, Format::DateTime),
        DataGridColumn(QStringLiteral("FaPiao"), QStringLiteral("发票"), 70, Format::Money).withFooter(Footer::Sum, money),
    });
    // Moving to another sale reloads the detail grid with that sale's lines.
    connect(DBGridEh_Sell, &DataGrid::currentRowChanged, this, [this] { runGuarded([this] { showLines(); }); });

    DBGridEh_SellDetail = makeGrid(QStringLiteral("DBGridEh_SellDetail"), tab);
    DBGridEh_SellDetail->setColumns({
        DataGridColumn(QStringLiteral("Name"), QStringLiteral("商品名称"), 120)
            .withFooter(Footer::Count, QStringLiteral("累计：") + number + QStringLiteral("笔")),
        DataGridColumn(QStringLiteral("BianHao"), QStringLiteral("商品编号"), 90),
        DataGridColumn(QStringLiteral("SellNum"), QStringLiteral("销售编号"), 120),
        DataGridColumn(QStringLiteral("PeiSongNum"), QStringLiteral("配送编号"), 110),
        DataGridColumn(QStringLiteral("DanJia"), QStringLiteral("单价"), 70, Format::Money),
        DataGridColumn(QStringLiteral("ShuLiang"), QStringLiteral("数量"), 60, Format::Number),
        DataGridColumn(QStringLiteral("DanWei"), QStringLiteral("单位"), 50),
        DataGridColumn(QStringLiteral("ZheKou"), QStringLiteral("折扣"), 60, Format::Number)
            .withNumberFormat(number + QStringLiteral("折")),
        DataGridColumn(QStringLiteral("JinE"), QStringLiteral("金额"), 80, Format::Money).withFooter(Footer::Sum, money),
        DataGridColumn(QStringLiteral("DaoGou"), QStringLiteral("导购"), 70),
        DataGridColumn(QStringLiteral("BeiZhu"), QStringLiteral("备注"), 120),
        DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("销售时间"), 140, Format::DateTime),
        DataGridColumn(QStringLiteral("KouWei"), QStringLiteral("特殊要求"), 120),
    });

    m_gridSplitter = makeSplitter(Qt::Vertical, QStringLiteral("Splitter_SellGrids"), tab);
    m_gridSplitter->addWidget(DBGridEh_Sell);
    m_gridSplitter->addWidget(DBGridEh_SellDetail);
    // The list grid takes any extra height. restoreSizes then sets the actual split from
    // configuration.
    m_gridSplitter->setStretchFactor(0, 1);
    m_sellSplitter = makeSplitter(Qt::Horizontal, QStringLiteral("Splitter_Sell"), tab);
    m_sellSplitter->addWidget(left);
    m_sellSplitter->addWidget(m_gridSplitter);
    m_sellSplitter->setStretchFactor(1, 1);

    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sellSplitter);
    return tab;
}

QWidget *TForm_SellRecord::buildStatisticsTab()
{
    auto *tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("TabSheet_TongJi"));

    PageControl_TongJiLeft = new QTabWidget(tab);
    PageControl_TongJiLeft->setObjectName(QStringLiteral("PageControl_TongJiLeft"));
    auto *left = new QWidget(PageControl_TongJiLeft);
    left->setObjectName(QStringLiteral("TabSheet_TongJiTime"));
    GroupBox_TongJiTime = new TimeRangeBox(QStringLiteral("按销售时间统计"), DefaultRangeStart(), DefaultRangeEnd(), left);
    GroupBox_TongJiTime->setObjectName(QStringLiteral("GroupBox_TongJiTime"));
    GroupBox_TongJiTime->BitBtn_Query->setText(QStringLiteral("统计"));
    GroupBox_TongJiTime->BitBtn_Query->setObjectName(QStringLiteral("BitBtn_TongJi"));
    connect(GroupBox_TongJiTime, &TimeRangeBox::queryClicked, this, [this] { runGuarded([this] { BitBtn_TongJiClick(); }); });

    auto *rates = new QGroupBox(QStringLiteral("提成设置"), left);
    rates->setObjectName(QStringLiteral("GroupBox_TiCheng"));
    auto *ratesLayout = new QVBoxLayout(rates);
    // Indexed by kind. Only kinds with HasRate get an edit, so the first, empty caption is not
    // shown unless that kind has a rate.
    const QString rateCaptions[SalesStatistics::KindCount] = {QString(), QStringLiteral("导购员提成百分比："),
                                                               QStringLiteral("收银员提成百分比："),
                                                               QStringLiteral("配送员提成金额：")};
    TMyDataModule *dm = MyDataModule();
    // One empty page per kind is added first, so that m_pages[int(kind)] is valid both here and in
    // buildStatisticPage.
    for (int i = 0; i < SalesStatistics::KindCount; ++i)
        m_pages.append(StatisticPage{});
    for (const Kind kind : SalesStatistics::kinds()) {
        if (!SalesStatistics::HasRate(kind))
            continue;
        auto *edit = new QLineEdit(rates);
        edit->setObjectName(SalesStatistics::RateKey(kind));
        edit->setMaxLength(20);
        QString stored = SalesStatistics::DefaultRate(kind);
        // The stored rate, trimmed, replaces the default. If reading it fails with DbError, the
        // default stays in the edit and the failure is only logged.
        try {
            if (dm)
                stored = dm->GetConfigStr(SalesStatistics::RateKey(kind), stored, PerUser).trimmed();
        } catch (const DbError &error) {
            qCWarning(lcCounter).noquote() << "sales commission rate:" << error.text();
        }
        edit->setText(stored);
        ratesLayout->addWidget(new QLabel(rateCaptions[int(kind)], rates));
        // The delivery rate is a money amount per order; the other rates are percentages.
        if (kind == Kind::Delivery) {
            auto *row = new QHBoxLayout;
            row->addWidget(edit, 1);
            row->addWidget(new QLabel(QStringLiteral("元/单"), rates));
            ratesLayout->addLayout(row);
        } else {
            auto *row = new QHBoxLayout;
            row->addWidget(edit, 1);
            row->addWidget(new QLabel(QStringLiteral("%"), rates));
            ratesLayout->addLayout(row);
        }
        // page.rate is set only for kinds with a rate. recompute reads it only for those kinds.
        m_pages[int(kind)].rate = edit;
    }

    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 4, 4, 4);
    leftLayout->addWidget(GroupBox_TongJiTime);
    leftLayout->addWidget(rates);
    leftLayout->addStretch();
    PageControl_TongJiLeft->addTab(left, QStringLiteral("统计条件"));

    PageControl_TongJi = new QTabWidget(tab);
    PageControl_TongJi->setObjectName(QStringLiteral("PageControl_TongJi"));
    for (const Kind kind : SalesStatistics::kinds())
        buildStatisticPage(kind);

    m_tongJiSplitter = makeSplitter(Qt::Horizontal, QStringLiteral("Splitter_TongJi"), tab);
    m_tongJiSplitter->addWidget(PageControl_TongJiLeft);
    m_tongJiSplitter->addWidget(PageControl_TongJi);
    m_tongJiSplitter->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tongJiSplitter);
    return tab;
}

// Fills the grid, chart and splitter of m_pages[int(kind)], which must already exist. The columns
// differ by kind, and all kinds except goods end with the commission column.
void TForm_SellRecord::buildStatisticPage(Kind kind)
{
    using Format = DataGridColumn::Format;
    using Footer = DataGridColumn::Footer;
    const QString money = App().MoneyFormat;
    const QString number = App().NumberFormat;
    StatisticPage &page = m_pages[int(kind)];
    page.page = new QWidget(PageControl_TongJi);
    page.page->setObjectName(QLatin1String(StatisticPageNames[int(kind)]));

    page.grid = makeGrid(QLatin1String(StatisticGridNames[int(kind)]), page.page);
    const DataGridColumn commission =
        DataGridColumn(QStringLiteral("TiChengJinE"), QStringLiteral("提成金额"), 80, Format::Money).withFooter(Footer::Sum, money);
    const DataGridColumn amount =
        DataGridColumn(QStringLiteral("ZongJinE"), QStringLiteral("总金额"), 90, Format::Money).withFooter(Footer::Sum, money);
    switch (kind) {
    case Kind::Goods:
        page.grid->setColumns({DataGridColumn(QStringLiteral("Name"), QStringLiteral("商品名称"), 110).withFooter(Footer::Count, number),
                               amount});
        break;
    case Kind::Staff:
        page.grid->setColumns({DataGridColumn(QStringLiteral("DaoGou"), QStringLiteral("导购员"), 80).withFooter(Footer::Count, number),
                               amount, commission});
        break;
    case Kind::Cashier:
        page.grid->setColumns({DataGridColumn(QStringLiteral("Seller"), QStringLiteral("收银员"), 80).withFooter(Footer::Count, number),
                               amount, commission});
        break;
    case Kind::Delivery:
        page.grid->setColumns({DataGridColumn(QStringLiteral("PeiSongRen"), QStringLiteral("配送员"), 80).withFooter(Footer::Count, number),
                               DataGridColumn(QStringLiteral("DanShu"), QStringLiteral("配送单数"), 80, Format::Number)
                                   .withFooter(Footer::Sum, number + QStringLiteral("单")),
                               commission});
        break;
    }

    auto *chart = new QChart;
    chart->setTitle(SalesStatistics::PieTitle(kind));
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setAnimationOptions(QChart::NoAnimation);
    page.chart = new QChartView(chart, page.page);
    // "TabSheet_" is nine characters long, so "TabSheet_ShangPin" gives "Chart_ShangPin".
    page.chart->setObjectName(QStringLiteral("Chart_") + QLatin1String(StatisticPageNames[int(kind)]).mid(9));
    page.chart->setRenderHint(QPainter::Antialiasing);

    auto *gridPanel = new QWidget(page.page);
    auto *gridLayout = new QVBoxLayout(gridPanel);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    auto *again = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("重新计算"), gridPanel);
    again->setObjectName(QStringLiteral("BitBtn_ReCompute"));
    // The button recomputes only its own page, with the current range and rate.
    connect(again, &QPushButton::clicked, this, [this, kind] { runGuarded([this, kind] { recompute(kind); }); });
    gridLayout->addWidget(page.grid, 1);
    gridLayout->addWidget(again);

    // For example, the goods page's splitter is named "Splitter_TabSheet_ShangPin".
    page.splitter = makeSplitter(Qt::Horizontal, QStringLiteral("Splitter_") + page.page->objectName(), page.page);
    page.splitter->addWidget(gridPanel);
    page.splitter->addWidget(page.chart);
    page.splitter->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(page.page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page.splitter);
    PageControl_TongJi->addTab(page.page, SalesStatistics::Title(kind));
}

QWidget *TForm_SellRecord::buildTrendTab()
{
    auto *tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("TabSheet_QuShi"));
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->hide();
    Chart_QuShi = new QChartView(chart, tab);
    Chart_QuShi->setObjectName(QStringLiteral("Chart_QuShi"));
    Chart_QuShi->setRenderHint(QPainter::Antialiasing);
    auto *print = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("打印"), tab);
    print->setObjectName(QStringLiteral("BitBtn_PrintQuShi"));
    // Prints the same chart that the toolbar's print button prints when this tab is current.
    connect(print, &QPushButton::clicked, this, [this] { runGuarded([this] { printTrendChart(); }); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(print);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(buttons);
    layout->addWidget(Chart_QuShi, 1);
    return tab;
}

void TForm_SellRecord::applyPermissions()
{
    // Permissions are checked by number: 59, 17 and 18 for the tabs; 15 for returning a line; 14
    // together with 58 for returning a whole sale; 43 for cost and profit.
    PageControl_Main->setTabVisible(PageControl_Main->indexOf(TabSheet_Sell), HasPermission(59));
    PageControl_Main->setTabVisible(PageControl_Main->indexOf(TabSheet_TongJi), HasPermission(17));
    PageControl_Main->setTabVisible(PageControl_Main->indexOf(TabSheet_QuShi), HasPermission(18));
    for (const Kind kind : SalesStatistics::kinds()) {
        const StatisticPage &page = m_pages.at(int(kind));
        PageControl_TongJi->setTabVisible(PageControl_TongJi->indexOf(page.page), HasPermission(StatisticPermissions[int(kind)]));
    }
    ToolButton_TuiHuo->setVisible(HasPermission(15));
    ToolButton_Delete->setVisible(HasPermission(14) && HasPermission(58));
    // Without 43 the cost and profit stay computed (their footers too) but are not shown.
    const bool costs = HasPermission(43);
    // Both columns are looked up by field name, so their position in setColumns does not matter.
    for (const char *field : {"ChengBenJinE", "LiRun"})
        DBGridEh_Sell->setColumnVisible(DBGridEh_Sell->columnOfField(QLatin1String(field)), costs);
    // The first tab the user may see.
    for (int i = 0; i < PageControl_Main->count(); ++i) {
        // Makes the first visible tab current, so the window does not open on a hidden one. If no
        // tab is visible, the current tab is left as it was.
        if (PageControl_Main->isTabVisible(i)) {
            PageControl_Main->setCurrentIndex(i);
            break;
        }
    }
    for (int i = 0; i < PageControl_TongJi->count(); ++i) {
        if (PageControl_TongJi->isTabVisible(i)) {
            PageControl_TongJi->setCurrentIndex(i);
            break;
        }
    }
}

void TForm_SellRecord::restoreSizes()
{
    // The first size of each splitter is the stored one. The second value only gives the remaining
    // pane the rest of the space.
    m_sellSplitter->setSizes({readSize(PanelLeftWidth), 1000});
    m_tongJiSplitter->setSizes({readSize(TongJiLeftWidth), 1000});
    m_gridSplitter->setSizes({readSize(SellGridHeight), 200});
    for (const Kind kind : SalesStatistics::kinds())
        m_pages[int(kind)].splitter->setSizes({readSize(StatisticGridWidth[int(kind)]), 1000});
}

void TForm_SellRecord::saveSizes()
{
    // Each call writes index 0, the same pane whose size restoreSizes reads.
    writeSize(PanelLeftWidth, m_sellSplitter, 0);
    writeSize(TongJiLeftWidth, m_tongJiSplitter, 0);
    writeSize(SellGridHeight, m_gridSplitter, 0);
    for (const Kind kind : SalesStatistics::kinds())
        writeSize(StatisticGridWidth[int(kind)], m_pages.at(int(kind)).splitter, 0);
}

void TForm_SellRecord::BitBtn_QueryClick()
{
    // The range kind and the start and end come from the range box. The lines are reloaded
    // afterwards because the current sale may have changed.
    openSales(SalesRecordQuery::Sales(GroupBox_SellTime->range(), GroupBox_SellTime->start(),
                                      GroupBox_SellTime->end()));
    showLines();
}

void TForm_SellRecord::searchKeyword()
{
    m_keywordTimer->stop();
    // If the cleaned keyword is empty, no search runs and the list keeps its earlier rows. The
    // lines are still refreshed for the current row.
    const QString keyword = SalesRecordQuery::cleanKeyword(Edit_KeyWord->text());
    if (!keyword.isEmpty())
        openSales(SalesRecordQuery::Keyword(keyword));
    showLines();
}

// The sales of a year or a common keyword are many: they come a page at a time,
// newest first, sorted in SQL, with the footers over every match.
void TForm_SellRecord::openSales(const SqlStatement &statement)
{
    // The whole list query is handed to openPaged; other grids in this file use open.
    DBGridEh_Sell->openPaged(statement);
}

void TForm_SellRecord::ToolButton_RefreshClick()
{
    runGuarded([this] {
        // If the list was never opened, for example because the first query failed, Refresh runs
        // the time-range query. Otherwise it reruns the open query and keeps the current row.
        if (!DBGridEh_Sell->isOpen())
            BitBtn_QueryClick();
        else
            DBGridEh_Sell->RefreshKeepPosition();
        showLines();
    });
}

void TForm_SellRecord::showLines()
{
    // With no open list or no current row, the detail grid is closed rather than left showing
    // another sale's lines.
    if (!DBGridEh_Sell->isOpen() || DBGridEh_Sell->currentRow() < 0) {
        DBGridEh_SellDetail->close();
        return;
    }
    const SqlStatement statement =
        SalesRecordQuery::Lines(DBGridEh_Sell->currentValue(QStringLiteral("SellNum")).toString());
    DBGridEh_SellDetail->open(statement.sql, statement.params);
}

void TForm_SellRecord::BitBtn_TongJiClick()
{
    // The pages the user may see; a hidden page's rate never stops the others.
    for (const Kind kind : SalesStatistics::kinds()) {
        // Pages are computed in kind order. A page whose rate is refused stops the loop, and later
        // pages keep their previous results.
        if (!HasPermission(StatisticPermissions[int(kind)]))
            continue;
        if (!recompute(kind))
            return;
    }
}

// Kinds without a rate use a multiplier of 0. A valid rate is stored before the query runs, so the
// next opening starts with it. A refused rate shows its message, switches to the page only while
// the statistics tab is visible, and focuses the edit. The opened statement is kept in page.shown,
// which lets refreshAfterChange repeat it exactly.
bool TForm_SellRecord::recompute(Kind kind)
{
    StatisticPage &page = m_pages[int(kind)];
    double multiplier = 0;
    if (SalesStatistics::HasRate(kind)) {
        const SalesStatistics::Rate rate = SalesStatistics::CheckRate(kind, page.rate->text());
        if (!rate.ok) {
            ShowMsg(rate.message);
            if (onStatisticsTab())
                PageControl_TongJi->setCurrentWidget(page.page);
            page.rate->setFocus();
            return false;
        }
        multiplier = rate.multiplier;
        if (TMyDataModule *dm = MyDataModule())
            dm->SetConfigStr(SalesStatistics::RateKey(kind), rate.text, PerUser);
    }
    const SqlStatement statement = SalesStatistics::Query(kind, GroupBox_TongJiTime->range(), GroupBox_TongJiTime->start(),
                                                          GroupBox_TongJiTime->end(), multiplier);
    page.grid->open(statement.sql, statement.params);
    showPie(kind, SalesStatistics::Rows(kind, statement));
    page.shown = statement;
    return true;
}

// After a change made from this window (a return) every figure it shows is read
// again: the list and its lines, each statistic computed so far (with the time range
// and rate it was computed with) and the trend.
void TForm_SellRecord::refreshAfterChange()
{
    ToolButton_RefreshClick();
    runGuarded([this] {
        for (const Kind kind : SalesStatistics::kinds()) {
            StatisticPage &page = m_pages[int(kind)];
            // Pages never computed, or no longer permitted, are skipped.
            if (!page.shown || !HasPermission(StatisticPermissions[int(kind)]))
                continue;
            page.grid->RefreshKeepPosition();
            showPie(kind, SalesStatistics::Rows(kind, *page.shown));
        }
        if (HasPermission(18))
            showTrend();
    });
}

void TForm_SellRecord::showPie(Kind kind, const QList<SalesStatistics::Row> &rows)
{
    QChart *chart = m_pages.at(int(kind)).chart->chart();
    // Removes the previous pie before the new one is added, so repeated computations do not stack
    // series.
    chart->removeAllSeries();
    auto *series = new QPieSeries(chart);
    series->setObjectName(QStringLiteral("PieSeries"));
    for (const SalesStatistics::Slice &slice : SalesStatistics::PieSlices(rows)) {
        QPieSlice *pieSlice = series->append(slice.name, slice.value);
        // The name on a line of its own above the figures, so that a long goods name
        // keeps within the chart beside the pie.
        const QString label = SalesStatistics::SliceLabel(kind, slice);
        // For example, if SliceLabel gave "Tea 120 30%", figures is "120 30%" and the slice shows
        // "Tea", a line break, then "120 30%". Both parts are HTML-escaped because of the <br>. A
        // label that does not start with the name and a space is used as is.
        const QString figures = label.mid(slice.name.size() + 1);
        pieSlice->setLabel(label.startsWith(slice.name + QLatin1Char(' '))
                               ? slice.name.toHtmlEscaped() + QStringLiteral("<br>") + figures.toHtmlEscaped()
                               : label);
        // Narrow slices keep their label in the legend only, so labels never pile up.
        pieSlice->setLabelVisible(slice.share >= 0.05);
    }
    // The smaller pie leaves room beside it for the outside labels.
    series->setPieSize(0.55);
    chart->addSeries(series);
    // The white edge between slices: a single slice has no neighbour, its edge
    // would only draw a line from the centre.
    if (series->count() == 1)
        series->slices().constFirst()->setPen(QPen(Qt::NoPen));
}

void TForm_SellRecord::showTrend()
{
    // The year is always that of Clock::today(), not the statistics range. TrendAmounts must
    // return at least twelve values, one per month.
    const int year = Clock::today().year();
    const QList<Money> months = SalesStatistics::TrendAmounts(year);
    QChart *chart = Chart_QuShi->chart();
    chart->removeAllSeries();
    // Old axes are removed as well as series. Otherwise each refresh would attach another pair of
    // axes.
    for (QAbstractAxis *axis : chart->axes())
        chart->removeAxis(axis);
    chart->setTitle(QString::number(year) + QStringLiteral("年销售趋势"));
    auto *set = new QBarSet(QStringLiteral("金额"));
    QStringList categories;
    double top = 0;
    for (int month = 1; month <= 12; ++month) {
        // The months are read in order from index 0. Each bar's label shows its amount followed by
        // the yuan character.
        const double amount = months.at(month - 1).toDouble();
        *set << amount;
        top = std::max(top, amount);
        categories << QString::number(month) + QStringLiteral("月");
    }
    set->setLabelColor(Qt::black);
    auto *series = new QBarSeries(chart);
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsFormat(QStringLiteral("@value元"));
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    chart->addSeries(series);
    auto *axisX = new QBarCategoryAxis(chart);
    axisX->append(categories);
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    // Amount labels on round values, in the program's own number format.
    auto *axisY = new QCategoryAxis(chart);
    axisY->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Aims at about five steps with 15% headroom. For example, a top of 3000 gives 690, so the
    // step is 1000. Then ceil(3300 / 1000) = 4 ticks gives labels from 0 to 4000. With no sales,
    // the step is 20 and there is one tick, so the axis runs from 0 to 20.
    const double step = niceStep(top > 0 ? top * 1.15 / 5 : 20);
    const int ticks = std::max(1, int(std::ceil(top * 1.1 / step)));
    axisY->setStartValue(0);
    // Each label is placed on its value, including 0, and formatted with FormatNumber rather than
    // the chart's own number format.
    for (int i = 0; i <= ticks; ++i)
        axisY->append(FormatNumber(i * step, QStringLiteral("#,##0.##元")), i * step);
    axisY->setRange(0, ticks * step);
    axisY->setGridLineVisible(true);
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
}

bool TForm_SellRecord::onStatisticsTab() const
{
    return PageControl_Main->currentWidget() == TabSheet_TongJi;
}

Kind TForm_SellRecord::currentKind() const
{
    // Finds the statistic page shown in PageControl_TongJi. If none matches, the goods kind is
    // used.
    for (const Kind kind : SalesStatistics::kinds()) {
        if (m_pages.at(int(kind)).page == PageControl_TongJi->currentWidget())
            return kind;
    }
    return Kind::Goods;
}

void TForm_SellRecord::ToolButton_TuiHuoClick()
{
    // Does nothing without a selected line. The line's ID field is what the hook receives.
    if (!DBGridEh_SellDetail->isOpen() || DBGridEh_SellDetail->currentRow() < 0)
        return;
    if (!hooks().returnLine) {
        ShowMsg(QStringLiteral("退货功能不可用！"));
        return;
    }
    const qint64 id = DBGridEh_SellDetail->currentValue(QStringLiteral("ID")).toLongLong();
    hooks().returnLine(this, id);
    // Read again whatever came of it: a refusal often means another window has
    // changed or returned the line meanwhile, and the list must not keep showing it.
    refreshAfterChange();
}

void TForm_SellRecord::ToolButton_DeleteClick()
{
    // Does nothing without a selected sale. The hook receives that sale's SellNum.
    if (!DBGridEh_Sell->isOpen() || DBGridEh_Sell->currentRow() < 0)
        return;
    if (!hooks().returnWholeSale) {
        ShowMsg(QStringLiteral("退货功能不可用！"));
        return;
    }
    const QString sellNum = DBGridEh_Sell->currentValue(QStringLiteral("SellNum")).toString();
    hooks().returnWholeSale(this, sellNum);
    // As with a single line, everything is read again whatever the hook did.
    refreshAfterChange();
}

// The report of the active statistics page; false (after saying why, when
// something went wrong) when there is nothing to print.
bool TForm_SellRecord::loadStatisticReport(Kind kind, Report &report) const
{
    // An unopened or empty grid returns false without a message. Only a template that fails to
    // load is reported.
    const DataGrid *grid = statisticGrid(kind);
    if (!grid->isOpen() || grid->rowCount() == 0)
        return false;
    if (!report.LoadFromFile(SalesStatistics::ReportTemplate(kind))) {
        ShowMsgIcon(report.ErrorText(), 2);
        return false;
    }
    report.AddDataset(ReportDatasetFromGrid(SalesStatistics::ReportDataset(kind), grid));
    return true;
}

// The sales list with the lines of every sale.
bool TForm_SellRecord::loadSalesReport(Report &report) const
{
    // The same rule applies: an empty list is silent, and a template failure is reported.
    if (!DBGridEh_Sell->isOpen() || DBGridEh_Sell->rowCount() == 0)
        return false;
    if (!report.LoadFromFile(QStringLiteral("SellRecord.html"))) {
        ShowMsgIcon(report.ErrorText(), 2);
        return false;
    }
    // SellNum is the field named both as the list's key and as the link for attachDetails. The
    // detail query's :SellNum parameter uses it to select each sale's lines in ID order.
    ReportDataset sales = ReportDatasetFromGrid(QStringLiteral("frxDBDataset_Sell"), DBGridEh_Sell, {QStringLiteral("SellNum")});
    sales.attachDetails(QStringLiteral("frxDBDataset_SellDetail"), ReportColumnsFromGrid(DBGridEh_SellDetail),
                        QStringLiteral("select * from SellRecord where SellNum = :SellNum order by ID"),
                        QStringLiteral("SellNum"));
    report.AddDataset(sales);
    // Memo1 carries the title from the system settings followed by the report name.
    report.SetText(QStringLiteral("Memo1"), SystemSettings::Title() + QStringLiteral("销售报表"));
    return true;
}

namespace {

// "打印时间：…  操作人：…" / "导出时间：…"; the goods statistic has one blank less.
QString statisticStamp(const QString &what, Kind kind)
{
    // The stamp is built at the moment of printing or export, with the current user's name.
    return what + nowText() + (kind == Kind::Goods ? QStringLiteral(" 操作人：") : QStringLiteral("  操作人："))
           + App().CurrentUser.UserName;
}

QString salesStamp(const QString &what)
{
    return what + nowText() + QStringLiteral("  操作人：") + App().CurrentUser.UserName;
}

} // namespace

void TForm_SellRecord::ToolButton_PrintClick()
{
    // What is printed depends on the main tab. The statistics tab prints its current page, the
    // trend tab prints the chart, and any other tab prints the sales list. The stamp goes into a
    // different memo for each report.
    runGuarded([this] {
        Report report;
        if (onStatisticsTab()) {
            const Kind kind = currentKind();
            if (!loadStatisticReport(kind, report))
                return;
            report.SetText(QStringLiteral("Memo8"), statisticStamp(QStringLiteral("打印时间："), kind));
            PreviewReport(report, this);
        } else if (PageControl_Main->currentWidget() == TabSheet_QuShi) {
            printTrendChart();
        } else if (loadSalesReport(report)) {
            report.SetText(QStringLiteral("Memo35"), salesStamp(QStringLiteral("打印时间：")));
            PreviewReport(report, this);
        }
    });
}

void TForm_SellRecord::ToolButton_ExportClick(bool asWebPage)
{
    // Only the statistics and sales tabs export. On the trend tab the button does nothing. The
    // export stamp is set in the callback passed to ExportReportWithDialog rather than beforehand.
    runGuarded([this, asWebPage] {
        const ExportFormat format = asWebPage ? ExportFormat::Html : ExportFormat::Xlsx;
        Report report;
        if (onStatisticsTab()) {
            const Kind kind = currentKind();
            if (!loadStatisticReport(kind, report))
                return;
            ExportReportWithDialog(this, report, ExportFileBaseName(SalesStatistics::ExportTitle(kind)), format,
                                   [kind](Report &r) {
                                       r.SetText(QStringLiteral("Memo8"), statisticStamp(QStringLiteral("导出时间："), kind));
                                   });
        } else if (PageControl_Main->currentWidget() == TabSheet_Sell && loadSalesReport(report)) {
            ExportReportWithDialog(this, report, ExportFileBaseName(QStringLiteral("销售报表")), format, [](Report &r) {
                r.SetText(QStringLiteral("Memo35"), salesStamp(QStringLiteral("导出时间：")));
            });
        }
    });
}

void TForm_SellRecord::printTrendChart()
{
    QPrinter printer(QPrinter::HighResolution);
    // The printer is set up from the stored settings under ReportPrinterKey, then forced to
    // landscape for the wide chart.
    ConfigurePrinter(printer, ReportPrinterKey);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("销售趋势图"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *target) {
        QPainter painter(target);
        // On a printer, the painter's origin is the top-left corner of the printable area. The
        // chart is drawn from (0,0) at that area's full size in device pixels, scaled from the
        // view's visible rectangle.
        const QRect page = target->pageLayout().paintRectPixels(target->resolution());
        Chart_QuShi->render(&painter, QRectF(0, 0, page.width(), page.height()), Chart_QuShi->viewport()->rect());
    });
    preview.exec();
}
