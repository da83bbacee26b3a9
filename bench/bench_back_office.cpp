// The back-office list windows on a large shop: the operation log, the cash book
// and the monthly-account list, each with the statement the window runs (time
// range of the month by default) beside the plain statements that list whole
// tables, and the whole grid opening as the window does it.
// Database: 1,000,000 log entries and 200,000 account entries over two years,
// 100,000 sales on account (1,000 unsettled), made once in a temp folder.
#include "AccountBook.h"
#include "AppGlobals.h"
#include "BenchWidgets.h"
#include "Clock.h"
#include "Database.h"
#include "DataGrid.h"
#include "MonthlySettlement.h"
#include "MyDataModule.h"
#include "OperationLog.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int LogEntries = 1000000;
constexpr int AccountEntries = 200000;
constexpr int OnAccountSales = 100000;
// A fixed current time: the fixture sets the clock to it before filling, so every run has the same
// data and the same ranges.
const QDateTime Now(QDate(2026, 3, 18), QTime(15, 30));
const QDateTime First = Now.addYears(-2);

// Spreads index evenly over the two years: First plus span*index/count seconds. With index 500,000
// of 1,000,000 this is one year after First. The product stays within qint64, since two years are
// about 63 million seconds times at most a million. The last index falls just short of Now.
QString at(qint64 index, qint64 count)
{
    return Db::dateTimeText(First.addSecs(First.secsTo(Now) * index / count));
}

void generate()
{
    QSqlDatabase db = Db::connection();
    // Syncing is off only for the bulk load; it is set back to FULL after the analysis, before any
    // benchmark runs.
    SqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    WriteGuard tx(db);
    SqlQuery log(db);
    log.prepare(QStringLiteral("insert into RiZhi(MiaoShu, CreateDt, Flag) values(:MiaoShu, :CreateDt, 1)"));
    for (int i = 0; i < LogEntries; ++i) {
        // i % 5000 gives 5,000 member names, each on 200 of the million entries.
        log.bind(QStringLiteral(":MiaoShu"), QStringLiteral("删除会员，会员姓名：会员%1  操作员：管理员").arg(i % 5000))
            .bind(QStringLiteral(":CreateDt"), at(i, LogEntries))
            .exec();
    }
    SqlQuery entry(db);
    entry.prepare(QStringLiteral("insert into ZhangWu(Name, JinE, LeiBie, FaShengDt, CreateDt, UName, BeiZhu, Flag) "
                                 "values(:Name, :JinE, :LeiBie, :CreateDt, :CreateDt, '管理员', :BeiZhu, 1)"));
    for (int i = 0; i < AccountEntries; ++i) {
        // Entries with i divisible by 3 are rent expenses and the rest are sales income. This
        // gives 66,667 rent entries of 200,000, and amounts run from 10 to 99.
        entry.bind(QStringLiteral(":Name"), i % 3 ? QStringLiteral("销售款") : QStringLiteral("房租"))
            .bind(QStringLiteral(":JinE"), 10 + i % 90)
            .bind(QStringLiteral(":LeiBie"), i % 3 ? QStringLiteral("收入") : QStringLiteral("支出"))
            .bind(QStringLiteral(":CreateDt"), at(i, AccountEntries))
            .bind(QStringLiteral(":BeiZhu"), QStringLiteral("销售编号：%1").arg(i))
            .exec();
    }
    SqlQuery sale(db);
    sale.prepare(QStringLiteral("insert into GuaZhang(HuiYuanKaHao, HuiYuanName, JinE, CreateDt, CreateUName, SellNum, "
                                "State, StateID, Flag) values(:Card, '张三', 30, :CreateDt, '收银员', :SellNum, :State, "
                                ":StateID, 1)"));
    for (int i = 0; i < OnAccountSales; ++i) {
        // Only the newest 1,000 sales (i from 99,000) stay unsettled, so the unsettled list is
        // short while the table is large.
        const bool unsettled = i >= OnAccountSales - 1000;
        // The sales fall on 500 cards, 8000 to 8499.
        sale.bind(QStringLiteral(":Card"), QString::number(8000 + i % 500))
            .bind(QStringLiteral(":CreateDt"), at(i, OnAccountSales))
            .bind(QStringLiteral(":SellNum"), QString::number(i))
            .bind(QStringLiteral(":State"), unsettled ? QStringLiteral("未结算") : QStringLiteral("已结算"))
            .bind(QStringLiteral(":StateID"), unsettled ? 0 : 1)
            .exec();
    }
    tx.commit();
    // Gathers planner statistics on the filled tables after the commit.
    SqlQuery(db).exec(QStringLiteral("ANALYZE"));
    SqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=FULL"));
}

// Members are destroyed in reverse order, so the module goes before its temp folder.
struct LargeShop
{
    QTemporaryDir dir;
    std::unique_ptr<TMyDataModule> module;

    LargeShop()
    {
        module = std::make_unique<TMyDataModule>(dir.path());
        App().CurrentUser = {QStringLiteral("1"), QStringLiteral("管理员"), QString(), QStringLiteral("_")};
        // The clock is set before generation and before any statement derives its default range.
        Clock::set(Now);
        generate();
    }
};

// Built on first use and kept for the process; both benchmarks call this before taking a
// statement, so the data exists first.
LargeShop &shop()
{
    static LargeShop instance;
    return instance;
}

// The values are the benchmark arguments 0 to 8 and also index Names, so the order must match
// both.
enum Statement { LogMonth, LogKeyword, LogWholeTable, BookMonth, BookKeyword, BookWholeTable, Unsettled, UnsettledLiteral,
                 SettlementToday };

SqlStatement statementOf(int which)
{
    // Computed once per benchmark setup, outside the timed loop.
    const QDateTime start = DefaultRangeStart();
    const QDateTime end = DefaultRangeEnd();
    switch (Statement(which)) {
    case LogMonth:
        return OperationLog::List(TimeRange::Between, start, end, QString());
    case LogKeyword:
        return OperationLog::List(TimeRange::Between, start, end, QStringLiteral("会员42 "));
    case LogWholeTable:
        return {QStringLiteral("Select * from RiZhi order by CreateDt desc"), {}};
    case BookMonth:
        return AccountBook::List(TimeRange::Between, start, end, QString());
    case BookKeyword:
        return AccountBook::List(TimeRange::Between, start, end, QStringLiteral("房租"));
    case BookWholeTable:
        // The same signed-amount projection as the cash book, with expenses negated, but starting
        // from First, so it covers the whole two years.
        return {QStringLiteral("Select *, (iif(LeiBie = '支出', -JinE, JinE)) as ShiJiJinE From ZhangWu where "
                               "CreateDt between :StartDt and :EndDt order by ID desc"),
                {{QStringLiteral("StartDt"), Db::dateTimeText(First)}, {QStringLiteral("EndDt"), Db::dateTimeText(end)}}};
    case Unsettled:
        return MonthlySettlement::UnsettledList();
    case UnsettledLiteral:
        // The unsettled filter written out plainly, to set beside the window's statement.
        return {QStringLiteral("Select * From GuaZhang Where StateID = 0"), {}};
    case SettlementToday:
        // Today from midnight to 23:00 on the fixed date.
        return MonthlySettlement::ListByDate(TimeRange::Between, QDateTime(Now.date(), QTime(0, 0)),
                                             QDateTime(Now.date(), QTime(23, 0)));
    }
    // An empty statement for a value outside the enum.
    return {};
}

// Indexed by the benchmark argument, in Statement order.
const char *const Names[] = {"log: month (window)",        "log: month + keyword",  "log: whole table, newest first",
                             "cash book: month (window)",  "cash book: month + keyword",
                             "cash book: two years",       "on account: unsettled (window)",
                             "on account: unsettled, plain", "on account: today"};

// The statement run and every row fetched.
void BM_Query(benchmark::State &state)
{
    shop();
    // The statement is built before the loop, so only execution and fetching are timed.
    const SqlStatement statement = statementOf(int(state.range(0)));
    state.SetLabel(Names[state.range(0)]);
    qint64 rows = 0;
    for (auto _ : state) {
        SqlQuery query = Exec(statement.sql, statement.params);
        // The count is reset each pass, so the counter reports one run's rows.
        rows = 0;
        while (query.next())
            ++rows;
    }
    state.counters["rows"] = double(rows);
}
// Runs every statement, 0 through 8.
BENCHMARK(BM_Query)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

// The window's grid opening the statement (rows, formats, footers).
void BM_GridOpen(benchmark::State &state)
{
    shop();
    const SqlStatement statement = statementOf(int(state.range(0)));
    state.SetLabel(Names[state.range(0)]);
    // One grid is built outside the loop, and each pass opens the statement into it again.
    DataGrid grid(QStringLiteral("DBGridEh_Bench"), nullptr);
    // An ID column, and a time column formatted as date and time with a count footer.
    grid.setColumns({DataGridColumn(QStringLiteral("ID"), QStringLiteral("ID")),
                     DataGridColumn(QStringLiteral("CreateDt"), QStringLiteral("时间"), 140, DataGridColumn::Format::DateTime)
                         .withFooter(DataGridColumn::Footer::Count, QStringLiteral("累计：0条"))});
    for (auto _ : state) {
        grid.open(statement.sql, statement.params);
        benchmark::DoNotOptimize(grid.rowCount());
    }
    state.counters["rows"] = double(grid.rowCount());
}
// Only the five statements a window opens; the whole-table ones are measured by the query
// benchmark alone.
BENCHMARK(BM_GridOpen)->Arg(LogMonth)->Arg(LogKeyword)->Arg(BookMonth)->Arg(Unsettled)->Arg(SettlementToday)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Widgets need a GUI application, offscreen unless a platform is set.
    return RunWidgetBenchmarks(argc, argv);
}
