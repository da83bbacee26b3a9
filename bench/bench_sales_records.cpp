// The back office's sales records on a large shop: the sales list for a month, the
// keyword search, the four statistics for a month and for a year, and the year's
// trend, each beside the plain statements that filter lines only by their own time
// (which also count open and held tickets and group without a covering index).
// Database: 100,000 tickets with 1,000,000 sold lines over 2025 and 2026 (one in
// twenty tickets open or held), 4,000 deliveries; made once in a temp folder.
#include "AppGlobals.h"
#include "BenchShop.h"
#include "Database.h"
#include "MyDataModule.h"
#include "SalesRecordQuery.h"
#include "SalesStatistics.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Ten lines per ticket give the 1,000,000 sold lines.
constexpr int Tickets = 100000;
constexpr int LinesPerTicket = 10;
constexpr int Deliveries = 4000;
const QDateTime First(QDate(2025, 1, 1), QTime(0, 0));
// 730 days: 2025 and 2026 are not leap years, so the span ends exactly at 2027-01-01.
constexpr qint64 Span = 2 * 365 * 86400LL;   // seconds covered by the tickets

// Both ranges end at 23:00 on their last day. Our statements and the plain ones use them alike, so
// both sides are compared over the same rows.
const QDateTime MonthStart(QDate(2026, 3, 1), QTime(0, 0));
const QDateTime MonthEnd(QDate(2026, 3, 31), QTime(23, 0));
const QDateTime YearStart(QDate(2026, 1, 1), QTime(0, 0));
const QDateTime YearEnd(QDate(2026, 12, 31), QTime(23, 0));

void generate()
{
    QSqlDatabase db = Db::connection();
    // Rows first, indexes after, as the upgrade adds them to a grown shop.
    for (const char *index : {"IX_SellRecord_SoldDt", "IX_SellRecord_SoldYear", "IX_SellRecord_SoldName",
                              "IX_SellRecord_SoldDaoGou", "IX_SellRecord_SoldSeller", "IX_SellRecord_CreateDt",
                              "IX_SellRecord_SellNum_BianHao", "IX_SellRecord_PeiSongNum", "IX_SellRecord_BianHao",
                              "IX_SellRecord_Flag", "IX_Sell_StateDt", "IX_Sell_CreateDt", "IX_Sell_SellNum"})
        SqlQuery(db).exec(QStringLiteral("drop index if exists ") + QLatin1String(index));
    QRandomGenerator random(2026);
    WriteGuard tx(db);
    SqlQuery sell(db);
    sell.prepare(QStringLiteral("insert into Sell(SellNum, PeiSongNum, ChengBenJinE, ZongJinE, ShiShouJinE, JiFen, "
                                "DaiJinQuan, ChuZhiKa, QiTaJinE, ZhiFuShouDuan, HuiYuanKaHao, Seller, HostID, CreateDt, "
                                "Flag, SellState) values(:SellNum, :PeiSongNum, :Cost, :Total, :Total, 0, 0, 0, :Total, "
                                "'现金', :Card, :Seller, 'LocalHost', :CreateDt, 1, :State)"));
    SqlQuery line(db);
    line.prepare(QStringLiteral("insert into SellRecord(SellNum, Name, BianHao, DanJia, ChengBenJia, DanWei, ZheKou, "
                                "ShuLiang, JinE, Seller, DaoGou, Nian, Yue, Ri, CreateDt, SellState, Flag) "
                                "values(:SellNum, :Name, :BianHao, :JinE, 3, '杯', 10, 1, :JinE, :Seller, :DaoGou, "
                                ":Nian, :Yue, :Ri, :CreateDt, :State, 1)"));
    for (int t = 0; t < Tickets; ++t) {
        // Tickets are evenly spaced in integer seconds. For example, t = 1 gives 630 s, and t =
        // 50,000 gives 31,536,000 s, which is 2026-01-01 00:00.
        const QDateTime at = First.addSecs(Span * t / Tickets);
        const QString when = Db::dateTimeText(at);
        // Tickets lie at least 630 s apart, so no two share a timestamp and the number (timestamp
        // plus the last digit of t) is unique.
        const QString sellNum = at.toString(QStringLiteral("yyyyMMddHHmmss")) + QString::number(t % 10);
        // One ticket in twenty is not sold: t = 40 gives state 0, t = 20 gives -1, and t = 21
        // gives 100. Lines carry their ticket's state, so the plain statements, which ignore it,
        // count these lines too.
        const int state = t % 20 == 0 ? (t % 40 == 0 ? 0 : -1) : 100;
        const QString seller = QStringLiteral("收银员%1").arg(t % 6);
        double total = 0;
        for (int l = 0; l < LinesPerTicket; ++l) {
            // Goods run from 1 to 300. The amount is 5 + goods % 36, from 5 to 40; for example,
            // goods 37 costs 6. The ticket's total, its cost (a third of the total) and its paid
            // amounts are summed from its lines, so the lines are written before the ticket.
            const int goods = 1 + int(random.bounded(300));
            const double amount = 5 + goods % 36;
            total += amount;
            line.bind(QStringLiteral(":SellNum"), sellNum)
                .bind(QStringLiteral(":Name"), QStringLiteral("商品%1").arg(goods))
                .bind(QStringLiteral(":BianHao"), QStringLiteral("%1").arg(goods, 6, 10, QLatin1Char('0')))
                .bind(QStringLiteral(":JinE"), amount)
                .bind(QStringLiteral(":Seller"), seller)
                .bind(QStringLiteral(":DaoGou"), QStringLiteral("导购%1").arg(int(random.bounded(12))))
                .bind(QStringLiteral(":Nian"), at.date().year())
                .bind(QStringLiteral(":Yue"), at.date().month())
                .bind(QStringLiteral(":Ri"), at.date().day())
                .bind(QStringLiteral(":CreateDt"), when)
                .bind(QStringLiteral(":State"), state)
                .exec();
        }
        // Every 25th ticket gets a delivery number. Every third ticket gets a card: '8' plus t %
        // 5000 padded to four digits, so t = 5,001 gives 80001.
        sell.bind(QStringLiteral(":SellNum"), sellNum)
            .bind(QStringLiteral(":PeiSongNum"), t % 25 == 0 ? QStringLiteral("PS") + sellNum : QString())
            .bind(QStringLiteral(":Cost"), total / 3)
            .bind(QStringLiteral(":Total"), total)
            .bind(QStringLiteral(":Card"), t % 3 == 0 ? QStringLiteral("8%1").arg(t % 5000, 4, 10, QLatin1Char('0')) : QString())
            .bind(QStringLiteral(":Seller"), seller)
            .bind(QStringLiteral(":CreateDt"), when)
            .bind(QStringLiteral(":State"), state)
            .exec();
    }
    // Deliveries are spaced Span / 4,000 = 15,768 s apart, with the same time used for finish and
    // creation. Every tenth is in state 1 and the rest in state 2, the only state the plain
    // delivery statement counts.
    SqlQuery delivery(db);
    delivery.prepare(QStringLiteral("insert into PeiSong(PeiSongNum, SellNum, PeiSongRen, PeiSongStateID, WanChengDt, "
                                    "CreateDt, HostID, Flag) values(:Num, :Num, :Who, :State, :Done, :Done, "
                                    "'LocalHost', 1)"));
    for (int d = 0; d < Deliveries; ++d) {
        const QString done = Db::dateTimeText(First.addSecs(Span * d / Deliveries));
        delivery.bind(QStringLiteral(":Num"), QStringLiteral("PS%1").arg(d))
            .bind(QStringLiteral(":Who"), QStringLiteral("配送员%1").arg(d % 5))
            .bind(QStringLiteral(":State"), d % 10 == 0 ? 1 : 2)
            .bind(QStringLiteral(":Done"), done)
            .exec();
    }
    tx.commit();
    // Runs after the commit, so the indexes are built over the full tables.
    ApplyIndexes(db);
    // A shop's file as it is between sessions: everything checkpointed into it.
    SqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

BenchShop &shop()
{
    // A function-local static: the first call hands generate to BenchShop, and every benchmark
    // after it shares the one instance.
    static BenchShop instance(generate);
    return instance;
}

// Runs a statement and reads every value of every row, as a grid does.
int fetchAll(const SqlStatement &statement)
{
    SqlQuery query = Exec(statement.sql, statement.params);
    int rows = 0;
    while (query.next()) {
        // Every column of every row is read, so the time includes value conversion as a grid would
        // pay it. The column count is taken from each row's record.
        const int columns = query.raw().record().count();
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(query.value(c));
        ++rows;
    }
    return rows;
}

void run(benchmark::State &state, const SqlStatement &statement)
{
    // Called before the timed loop, so making the database falls outside any measurement.
    shop();
    // BENCH_PLAN=1 prints the plan SQLite chose for each statement.
    if (qEnvironmentVariableIsSet("BENCH_PLAN")) {
        // Column 3 of EXPLAIN QUERY PLAN output is the detail text, such as which index a scan
        // uses.
        SqlQuery plan = Exec(QStringLiteral("explain query plan ") + statement.sql, statement.params);
        while (plan.next())
            std::fprintf(stderr, "  %s\n", qPrintable(plan.value(3).toString()));
    }
    int rows = 0;
    for (auto _ : state)
        rows = fetchAll(statement);
    // rows holds the last pass's count. Every pass runs the same statement, so this is the result
    // size.
    state.counters["rows"] = rows;
}

using Kind = SalesStatistics::Kind;

SqlStatement ours(Kind kind, bool year)
{
    // The kind's default rate, passed through CheckRate, gives the multiplier. year chooses all of
    // 2026 or March 2026.
    const SalesStatistics::Rate rate = SalesStatistics::CheckRate(kind, SalesStatistics::DefaultRate(kind));
    return SalesStatistics::Query(kind, TimeRange::Between, year ? YearStart : MonthStart, year ? YearEnd : MonthEnd,
                                  rate.multiplier);
}

// The plain statements: lines of every ticket state by their own time.
SqlStatement plain(Kind kind, bool year)
{
    // The plain statements use a fixed multiplier instead: 5.0 per delivery, and 0.05 of the
    // amount otherwise.
    const QVariantMap params{{QStringLiteral("Dt1"), Db::dateTimeText(year ? YearStart : MonthStart)},
                             {QStringLiteral("Dt2"), Db::dateTimeText(year ? YearEnd : MonthEnd)},
                             {QStringLiteral("TiCheng"), kind == Kind::Delivery ? 5.0 : 0.05}};
    switch (kind) {
    case Kind::Goods:
        return {QStringLiteral("select Name, sum(JinE) as ZongJinE from SellRecord where CreateDt Between :Dt1 and :Dt2 "
                               "group by Name order By sum(JinE) Desc"),
                params};
    case Kind::Staff:
        return {QStringLiteral("select DaoGou, sum(JinE) as ZongJinE, Sum(JinE)* :TiCheng as TiChengJinE from "
                               "SellRecord where CreateDt Between :Dt1 and :Dt2 group by DaoGou order By sum(JinE) Desc"),
                params};
    case Kind::Cashier:
        return {QStringLiteral("select  Seller, sum(JinE) as ZongJinE, Sum(JinE)* :TiCheng as TiChengJinE from "
                               "SellRecord where CreateDt Between :Dt1 and :Dt2 group by Seller order By sum(JinE) Desc"),
                params};
    // Delivery leaves the switch, so the statement after it is also what any other Kind value
    // gets.
    case Kind::Delivery:
        break;
    }
    // Only state 2 is counted, filtered by finish time, grouped per person and ordered by count.
    return {QStringLiteral("Select PeiSongRen, Count(ID) as DanShu, Count(ID)* :TiCheng as TiChengJinE from PeiSong "
                           "where PeiSongStateID = 2 and WanChengDt Between :Dt1 and :Dt2 group by PeiSongRen "
                           "Order By count(ID) Desc"),
            params};
}

void BM_SalesListMonth(benchmark::State &state)
{
    run(state, SalesRecordQuery::Sales(TimeRange::Between, MonthStart, MonthEnd));
}
BENCHMARK(BM_SalesListMonth)->Unit(benchmark::kMillisecond);

void BM_SalesListMonth_Plain(benchmark::State &state)
{
    // The plain list: sold tickets only, with profit computed per row, newest ID first.
    run(state, {QStringLiteral("select *, (ShiShouJinE - ChengBenJinE) as LiRun from Sell where SellState = 100 and "
                               "CreateDt between :StartDt and :EndDt Order By ID Desc"),
                {{QStringLiteral("StartDt"), Db::dateTimeText(MonthStart)},
                 {QStringLiteral("EndDt"), Db::dateTimeText(MonthEnd)}}});
}
BENCHMARK(BM_SalesListMonth_Plain)->Unit(benchmark::kMillisecond);

void BM_KeywordSearch(benchmark::State &state)
{
    run(state, SalesRecordQuery::Keyword(QStringLiteral("0312")));
}
BENCHMARK(BM_KeywordSearch)->Unit(benchmark::kMillisecond);

// Arg 0: kind (0 goods, 1 staff, 2 cashier, 3 delivery); arg 1: 0 a month, 1 a year.
void BM_Statistic(benchmark::State &state)
{
    run(state, ours(Kind(state.range(0)), state.range(1) != 0));
}
// ArgsProduct makes 4 × 2 = 8 runs. Kind(state.range(0)) relies on the kinds being numbered 0 to 3
// in the order the comment gives.
BENCHMARK(BM_Statistic)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->ArgNames({"kind", "year"})->Unit(benchmark::kMillisecond);

void BM_Statistic_Plain(benchmark::State &state)
{
    run(state, plain(Kind(state.range(0)), state.range(1) != 0));
}
BENCHMARK(BM_Statistic_Plain)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->ArgNames({"kind", "year"})->Unit(benchmark::kMillisecond);

void BM_Trend(benchmark::State &state)
{
    run(state, SalesStatistics::Trend(2026));
}
BENCHMARK(BM_Trend)->Unit(benchmark::kMillisecond);

void BM_Trend_Plain(benchmark::State &state)
{
    // The plain trend sums 2026's lines by month with no state filter, so open and held tickets
    // are in its totals.
    run(state, {QStringLiteral("select Yue as 月份, sum(JinE) as 金额 from SellRecord where Nian = :Nian group by Yue "
                               "order by Yue asc"),
                {{QStringLiteral("Nian"), 2026}}});
}
BENCHMARK(BM_Trend_Plain)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarks(argc, argv);
}
