// The long lists of the back office on a large shop: 100,000 goods, 100,000 sales
// with 1,000,000 lines, 200,000 members. For each list, the time on the window's
// thread to open it and to sort it by a column, read a page at a time with order
// and totals in SQL (paged/…), beside the same statement read whole and sorted in
// the grid (whole/…, as the lists did before). The footers of a paged list come
// from one aggregate statement on a worker (totals/…, not on the window's thread).
// page/… reads a page deep in a sorted list by key set and by offset.
//
//   bench_lists [--shop=DIR] [google benchmark flags]
//   bench_lists --shop=DIR --rss=paged|whole     resident memory with the goods list open
//
// DIR keeps the generated shop between runs (a temp folder when not given).
//
// Measured on a shared two-core machine (load ≈ 15, so wall times are several
// times the CPU times; CPU time of the window's thread shown), RelWithDebInfo:
//   list                    open before → now      sort by a column before → now
//   goods (100,000)         446 ms → 0.6 ms        46–163 ms → 18–22 ms
//   sales of a year (50,000)427 ms → 145 ms        75–80 ms → 1–75 ms
//   sales, keyword "8"      545 ms → 277 ms        118 ms → 55 ms
//   members (200,000)       919 ms → 0.9 ms        123–354 ms → 39–41 ms
// Totals on the worker: goods 21 ms, sales of a year 16 ms, members 40 ms.
// Resident memory with the goods list open: 175 MB read whole, 68 MB paged.
// Choosing the keys of a page first and reading their rows after (as pages now do)
// took the sales of a year's first page from ≈ 70 ms to ≈ 16 ms CPU in the SQLite
// shell; the figures above are from before that change.

#include "AppGlobals.h"
#include "DataGrid.h"
#include "Database.h"
#include "GoodsCatalogue.h"
#include "MemberRecords.h"
#include "MyDataModule.h"
#include "PagedQuery.h"
#include "SalesRecordQuery.h"
#include "Unit_HuiYuanManager.h"
#include "Unit_SellRecord.h"
#include "Unit_ShangPinManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int Goods = 100000;
constexpr int Sales = 100000;
constexpr int LinesPerSale = 10;
constexpr int Members = 200000;
const QDateTime First(QDate(2025, 1, 1), QTime(8, 0));
constexpr qint64 Span = 2 * 365 * 86400LL;   // seconds covered by the sales

void generate()
{
    QSqlDatabase db = Db::connection();
    QRandomGenerator random(2026);
    WriteGuard tx(db);
    SqlQuery goods(db);
    goods.prepare(QStringLiteral("insert into ShangPin(ID, PIDs, PinYin, Name, BianHao, DanWei, DanJia, ChengBenJia, "
                                 "ShuLiang, YuDing, EndCuXiaoDt, ChiCun, Flag) values(:ID, ',1,', 'SP', :Name, :BianHao, "
                                 "'杯', :DanJia, :ChengBenJia, :ShuLiang, '否', :Until, '', 0)"));
    const QStringList kinds = {QStringLiteral("奶茶"), QStringLiteral("蛋糕"), QStringLiteral("果茶"),
                               QStringLiteral("面包"), QStringLiteral("咖啡"), QStringLiteral("Latte")};
    for (int i = 1; i <= Goods; ++i) {
        goods.bind(QStringLiteral(":ID"), i)
            .bind(QStringLiteral(":Name"), QString(kinds.at(random.bounded(int(kinds.size()))) + QString::number(random.bounded(Goods))))
            .bind(QStringLiteral(":BianHao"), QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')))
            .bind(QStringLiteral(":DanJia"), 5 + random.bounded(4000) / 100.0)
            .bind(QStringLiteral(":ChengBenJia"), 2 + random.bounded(300) / 100.0)
            .bind(QStringLiteral(":ShuLiang"), random.bounded(500))
            .bind(QStringLiteral(":Until"), i % 7 == 0 ? QVariant(Db::dateTimeText(First.addDays(random.bounded(700))))
                                                       : QVariant())
            .exec();
    }
    SqlQuery sell(db);
    sell.prepare(QStringLiteral("insert into Sell(SellNum, ChengBenJinE, ZongJinE, ShiShouJinE, JiFen, DaiJinQuan, "
                                "ChuZhiKa, QiTaJinE, ZhiFuShouDuan, HuiYuanKaHao, Seller, HostID, CreateDt, Flag, "
                                "SellState) values(:SellNum, :Cost, :Total, :Total, 0, 0, 0, :Total, '现金', :Card, "
                                ":Seller, 'LocalHost', :CreateDt, 1, 100)"));
    SqlQuery line(db);
    line.prepare(QStringLiteral("insert into SellRecord(SellNum, Name, BianHao, DanJia, ChengBenJia, DanWei, ZheKou, "
                                "ShuLiang, JinE, Seller, CreateDt, SellState, Flag) values(:SellNum, :Name, :BianHao, "
                                ":JinE, 3, '杯', 10, 1, :JinE, :Seller, :CreateDt, 100, 1)"));
    for (int t = 0; t < Sales; ++t) {
        const QDateTime at = First.addSecs(Span * t / Sales);
        const QString when = Db::dateTimeText(at);
        const QString sellNum = at.toString(QStringLiteral("yyyyMMddHHmmss")) + QString::number(t % 10);
        const QString seller = QStringLiteral("收银员%1").arg(t % 6);
        double total = 0;
        for (int l = 0; l < LinesPerSale; ++l) {
            const int item = 1 + int(random.bounded(Goods));
            const double amount = 5 + item % 36;
            total += amount;
            line.bind(QStringLiteral(":SellNum"), sellNum)
                .bind(QStringLiteral(":Name"), QStringLiteral("商品%1").arg(item))
                .bind(QStringLiteral(":BianHao"), QStringLiteral("69%1").arg(item, 11, 10, QLatin1Char('0')))
                .bind(QStringLiteral(":JinE"), amount)
                .bind(QStringLiteral(":Seller"), seller)
                .bind(QStringLiteral(":CreateDt"), when)
                .exec();
        }
        sell.bind(QStringLiteral(":SellNum"), sellNum)
            .bind(QStringLiteral(":Cost"), total / 3)
            .bind(QStringLiteral(":Total"), total)
            .bind(QStringLiteral(":Card"), t % 3 == 0 ? QStringLiteral("8%1").arg(t % 5000, 4, 10, QLatin1Char('0')) : QString())
            .bind(QStringLiteral(":Seller"), seller)
            .bind(QStringLiteral(":CreateDt"), when)
            .exec();
    }
    SqlQuery member(db);
    member.prepare(QStringLiteral(
        "insert into HuiYuan(CID, PID, Name, Sex, Mobile, HBirthday, RiLi, TiXing, CrteateDt, LastUseDt, JiFen, ChuZhi, "
        "DianPuBianHao, Checked, State, Flag) values(:CID, 1, :Name, '女', :Mobile, '1990-05-06 00:00:00', '阳历', '否', "
        "'2026-01-01 10:00:00', '2026-01-01 10:00:00', :JiFen, :ChuZhi, '', -1, 0, 0)"));
    const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
    const QString given = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超霞");
    for (int i = 0; i < Members; ++i) {
        member.bind(QStringLiteral(":CID"), QString::number(80000000 + i))
            .bind(QStringLiteral(":Name"), QString(QString(surnames.at(random.bounded(int(surnames.size()))))
                                                   + given.at(random.bounded(int(given.size())))))
            .bind(QStringLiteral(":Mobile"), QStringLiteral("13%1").arg(random.bounded(1000000000), 9, 10, QLatin1Char('0')))
            .bind(QStringLiteral(":JiFen"), random.bounded(5000))
            .bind(QStringLiteral(":ChuZhi"), random.bounded(100000) / 100.0)
            .exec();
    }
    tx.commit();
    SqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// The shop, opened by the data module with the built-in account, generated when new.
class ListsShop
{
public:
    explicit ListsShop(const QString &folder)
    {
        if (folder.isEmpty())
            m_temp = std::make_unique<QTemporaryDir>();
        const QString dir = folder.isEmpty() ? m_temp->path() : folder;
        m_module = std::make_unique<TMyDataModule>(dir);
        App().CurrentUser = {QStringLiteral("1"), QStringLiteral("管理员"), QString(), QStringLiteral("_")};
        if (ScalarValue(QStringLiteral("select count(*) from HuiYuan")).toInt() < Members) {
            QElapsedTimer timer;
            timer.start();
            generate();
            std::printf("generated the shop in %lld ms\n", static_cast<long long>(timer.elapsed()));
        }
    }
    ~ListsShop()
    {
        Db::closeAll();
        m_module.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<TMyDataModule> m_module;
};

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

SqlStatement salesOfYear()
{
    return SalesRecordQuery::Sales(TimeRange::Between, QDateTime(QDate(2026, 1, 1), QTime(0, 0)),
                                   QDateTime(QDate(2026, 12, 31), QTime(23, 0)));
}

// One list of a window: its grid, how the window reads it a page at a time and how
// it read it whole before, the columns to sort by.
struct ListCase
{
    const char *name;
    DataGrid *grid;
    std::function<void(DataGrid *)> paged;
    std::function<void(DataGrid *)> whole;
    QStringList sortFields;
};

void registerList(const ListCase &list)
{
    for (const bool paged : {true, false}) {
        const std::string mode = paged ? "paged/" : "whole/";
        const auto open = paged ? list.paged : list.whole;
        benchmark::RegisterBenchmark((mode + "open/" + list.name).c_str(), [list, open](benchmark::State &state) {
            for (auto _ : state) {
                list.grid->sortByField(QString(), Qt::AscendingOrder);
                open(list.grid);
            }
            state.counters["loaded"] = double(list.grid->rowCount());
        })->Unit(benchmark::kMillisecond)->UseRealTime();
        for (const QString &field : list.sortFields) {
            benchmark::RegisterBenchmark((mode + "sort/" + list.name + "/" + field.toStdString()).c_str(),
                                         [list, open, field](benchmark::State &state) {
                                             bool down = false;
                                             for (auto _ : state) {
                                                 state.PauseTiming();
                                                 list.grid->sortByField(QString(), Qt::AscendingOrder);
                                                 open(list.grid);
                                                 state.ResumeTiming();
                                                 list.grid->sortByField(field, down ? Qt::DescendingOrder
                                                                                    : Qt::AscendingOrder);
                                                 down = !down;
                                             }
                                             state.counters["loaded"] = double(list.grid->rowCount());
                                         })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

void registerTotals(const char *name, const PagedQuery &query)
{
    benchmark::RegisterBenchmark((std::string("totals/") + name).c_str(), [query](benchmark::State &state) {
        qint64 rows = 0;
        for (auto _ : state)
            rows = query.totals(Db::connection()).rows;
        state.counters["rows"] = double(rows);
    })->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString folder;
    QString rss;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--shop=", 7) == 0)
            folder = QString::fromLocal8Bit(argv[i] + 7);
        else if (std::strncmp(argv[i], "--rss=", 6) == 0)
            rss = QString::fromLocal8Bit(argv[i] + 6);
    }
    ListsShop shop(folder);

    if (!rss.isEmpty()) {
        // The goods window with its whole catalogue: read a page at a time as the
        // window does, or whole as it did before.
        Db::closeAll();
        const long before = residentKiB();
        TForm_ShangPinManager goods;
        goods.resize(1000, 700);
        goods.show();
        goods.listAll();
        if (rss == QLatin1String("whole"))
            goods.DBGridEh_ShangPin->open(GoodsCatalogue::allGoods().sql);
        QApplication::processEvents();
        std::printf("goods list %s: %d rows loaded, resident %ld KiB (%ld KiB before the window)\n", qPrintable(rss),
                    goods.DBGridEh_ShangPin->rowCount(), residentKiB(), before);
        return 0;
    }

    TForm_ShangPinManager goods;
    goods.resize(1000, 700);
    TForm_SellRecord sales;
    sales.resize(1000, 700);
    TForm_HuiYuanManager members;
    members.resize(1000, 700);
    auto *salesGrid = sales.findChild<DataGrid *>(QStringLiteral("DBGridEh_Sell"));
    auto *keywordBox = sales.findChild<QLineEdit *>(QStringLiteral("Edit_KeyWord"));
    if (!salesGrid || !keywordBox) {
        std::fprintf(stderr, "the sales window has no list or keyword box\n");
        return 1;
    }

    registerList({"goods", goods.DBGridEh_ShangPin, [&goods](DataGrid *) { goods.listAll(); },
                  [](DataGrid *grid) { grid->open(GoodsCatalogue::allGoods().sql); },
                  {QStringLiteral("Name"), QStringLiteral("DanJia"), QStringLiteral("EndCuXiaoDt"),
                   QStringLiteral("JiaZhi")}});
    registerList({"sales_year", salesGrid,
                  [](DataGrid *grid) { grid->openPaged(salesOfYear()); },
                  [](DataGrid *grid) {
                      const SqlStatement statement = salesOfYear();
                      grid->open(statement.sql, statement.params);
                  },
                  {QStringLiteral("ZongJinE"), QStringLiteral("HuiYuanKaHao"), QStringLiteral("CreateDt")}});
    registerList({"sales_keyword_1char", salesGrid,
                  [&sales, keywordBox](DataGrid *) {
                      keywordBox->setText(QStringLiteral("8"));
                      sales.searchKeyword();
                  },
                  [](DataGrid *grid) {
                      const SqlStatement statement = SalesRecordQuery::Keyword(QStringLiteral("8"));
                      grid->open(statement.sql, statement.params);
                  },
                  {QStringLiteral("ShiShouJinE")}});
    registerList({"members", members.DBGridEh_HuiYuanKa,
                  [](DataGrid *grid) { grid->openPaged(MemberRecords::all(), QStringLiteral("ID")); },
                  [](DataGrid *grid) {
                      const SqlStatement statement = MemberRecords::all();
                      grid->open(statement.sql, statement.params);
                  },
                  {QStringLiteral("Name"), QStringLiteral("JiFen")}});

    PagedQuery goodsQuery(GoodsCatalogue::allGoods(), QStringLiteral("ID"));
    goodsQuery.setSummedFields({QStringLiteral("JiaZhi"), QStringLiteral("ChengBenJiaZhi")});
    registerTotals("goods", goodsQuery);
    PagedQuery yearQuery = *PagedQuery::inItsKeyOrder(salesOfYear());
    yearQuery.setSummedFields({QStringLiteral("ZongJinE"), QStringLiteral("ShiShouJinE"), QStringLiteral("LiRun")});
    registerTotals("sales_year", yearQuery);
    PagedQuery memberQuery(MemberRecords::all(), QStringLiteral("ID"));
    memberQuery.setSummedFields({QStringLiteral("JiFen"), QStringLiteral("ChuZhi")});
    registerTotals("members", memberQuery);

    // The 500th page of 200 of the goods sorted by name.
    for (const PagedQuery::Paging paging : {PagedQuery::Paging::Keyset, PagedQuery::Paging::Offset}) {
        const std::string name = paging == PagedQuery::Paging::Keyset ? "keyset" : "offset";
        benchmark::RegisterBenchmark(("page/goods_by_name/500th/" + name).c_str(), [paging](benchmark::State &state) {
            PagedQuery query(GoodsCatalogue::allGoods(), QStringLiteral("ID"));
            query.setSort(QStringLiteral("Name"), Qt::AscendingOrder);
            query.setPaging(paging);
            PagedQuery::Page page = query.first(Db::connection(), 200);
            for (int i = 1; i < 499; ++i)
                page = query.next(Db::connection(), page.end, 200);
            for (auto _ : state)
                benchmark::DoNotOptimize(query.next(Db::connection(), page.end, 200).rows);
        })->Unit(benchmark::kMillisecond);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
