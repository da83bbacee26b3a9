// The counter's scan path on a large shop: look the scanned code up, add the
// goods item to the ticket, refresh the basket (its lines and total).
// Database: 100,000 goods and 1,000,000 sold lines, made once in a temp folder.
#include "AppGlobals.h"
#include "Checkout.h"
#include "Clock.h"
#include "CounterTicket.h"
#include "Database.h"
#include "LargeShop.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

constexpr int GoodsCount = LargeShop::GoodsCount;

QString codeOf(int i)
{
    return LargeShop::codeOf(i);
}

LargeShop &shop()
{
    return LargeShop::instance();
}

void BM_ScanAddRefresh(benchmark::State &state)
{
    shop();
    // Arg 1: the same work without waiting for the disk, to show the logic's own cost
    // apart from the durable commit.
    SqlQuery(Db::connection()).exec(state.range(0) ? QStringLiteral("PRAGMA synchronous=OFF")
                                                   : QStringLiteral("PRAGMA synchronous=FULL"));
    CounterTicket ticket;
    QRandomGenerator random(42);
    int lines = 0;
    for (auto _ : state) {
        const std::optional<GoodsItem> goods = FindGoodsByCode(codeOf(1 + int(random.bounded(GoodsCount))));
        ticket.AddGoods(*goods);
        benchmark::DoNotOptimize(ticket.Lines());
        if (++lines == 20) {
            // A basket of twenty lines is done: start the next one.
            state.PauseTiming();
            ticket.CancelSale();
            ticket.Forget();
            lines = 0;
            state.ResumeTiming();
        }
    }
    ticket.CancelSale();
    SqlQuery(Db::connection()).exec(QStringLiteral("PRAGMA synchronous=FULL"));
}
BENCHMARK(BM_ScanAddRefresh)->Arg(0)->Arg(1)->ArgName("without_fsync")->Unit(benchmark::kMicrosecond);

// Completing a ten-line ticket: state, lines, stock of every line, income entry,
// all in one transaction.
void BM_CommitSale(benchmark::State &state)
{
    shop();
    SqlQuery(Db::connection()).exec(state.range(0) ? QStringLiteral("PRAGMA synchronous=OFF")
                                                   : QStringLiteral("PRAGMA synchronous=FULL"));
    QRandomGenerator random(7);
    for (auto _ : state) {
        state.PauseTiming();
        CounterTicket ticket;
        for (int i = 0; i < 10; ++i)
            ticket.AddGoods(*FindGoodsByCode(codeOf(1 + int(random.bounded(GoodsCount)))));
        PaymentValues values;
        values.SellNum = ticket.CurrentSellNum;
        values.ZongJinE = values.ShiShouJinE = values.CashDue = values.KeHuFuKuan = ticket.BasketTotal;
        state.ResumeTiming();
        if (!CommitSale(values))
            state.SkipWithError("commit failed");
    }
    SqlQuery(Db::connection()).exec(QStringLiteral("PRAGMA synchronous=FULL"));
}
BENCHMARK(BM_CommitSale)->Arg(0)->Arg(1)->ArgName("without_fsync")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarks(argc, argv);
}
