// The counter's worst moments on a large shop (LargeShop): every single scan and
// every ten-line CommitSale is timed on its own, and the distribution is reported
// as counters in microseconds (p50, p90, p99, p99.9, max), with the durable commit
// (synchronous=FULL, as the shop runs) and without it (synchronous=OFF on this
// benchmark's connection only, to show the statements' own cost).
//
// BM_FlushFloor times the disk alone: one page overwritten and flushed.
//
//   bench_latency [--benchmark_filter=...]      CORVANE_LATENCY_OPS=N (default 5000)
#include "AppGlobals.h"
#include "Checkout.h"
#include "CounterTicket.h"
#include "Database.h"
#include "LargeShop.h"
#include "WalCheckpointer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace {

int operations()
{
    const char *text = std::getenv("CORVANE_LATENCY_OPS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 5000;
}

void setSynchronous(bool durable)
{
    SqlQuery(Db::connection()).exec(durable ? QStringLiteral("PRAGMA synchronous=FULL")
                                            : QStringLiteral("PRAGMA synchronous=OFF"));
}

// The shop made, the commit as Arg 0 (durable) or 1 asks; room for the samples.
std::vector<double> prepareRun(benchmark::State &state)
{
    LargeShop::instance();
    // Nothing an earlier run left unwritten (the runs without fsync leave plenty)
    // reaches the disk during this one.
    ::sync();
    WalCheckpointer::resetStats();
    setSynchronous(state.range(0) == 0);
    std::vector<double> samples;
    samples.reserve(size_t(state.max_iterations));
    return samples;
}

// Sorted samples in microseconds -> the counters (with the log copies made
// during the run when copies is set).
void report(benchmark::State &state, std::vector<double> &samples, bool copies = true)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    const auto at = [&samples](double fraction) {
        const size_t index = std::min(samples.size() - 1, size_t(fraction * double(samples.size())));
        return samples[index];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p90_us"] = at(0.90);
    state.counters["p99_us"] = at(0.99);
    state.counters["p999_us"] = at(0.999);
    state.counters["max_us"] = samples.back();
    state.counters["ops"] = double(samples.size());
    if (!copies)
        return;
    // Where the log was copied back during the run: on the checkpointer's thread,
    // or inside commits (and the most pages one of those copied).
    const WalCheckpointer::Stats made = WalCheckpointer::stats();
    state.counters["bg_copies"] = made.copies;
    state.counters["commit_copies"] = made.commitCopies;
    state.counters["commit_copy_max_pages"] = made.largestCommitCopy;
    state.counters["paced_flushes"] = made.pacedFlushes;
}

// Durable (Arg 0) and without fsync (Arg 1), each over the set number of operations.
void latencyRuns(benchmark::internal::Benchmark *run)
{
    run->Arg(0)->Arg(1)->ArgName("without_fsync")->Iterations(operations())->UseManualTime()->Unit(benchmark::kMicrosecond);
}

using Clock = std::chrono::steady_clock;

double microseconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::micro>(to - from).count();
}

// One scan as the counter window does it: look the code up, add one unit to the
// ticket, which hands back the line it went to (the window reads nothing else).
// Tickets of twenty scans; between two tickets the customer pays (pause, untimed;
// zero for scans back to back).
void scanRun(benchmark::State &state, int pauseMs)
{
    std::vector<double> samples = prepareRun(state);
    CounterTicket ticket;
    QRandomGenerator random(42);
    int lines = 0;
    for (auto _ : state) {
        const QString code = LargeShop::codeOf(1 + int(random.bounded(LargeShop::GoodsCount)));
        const Clock::time_point start = Clock::now();
        const std::optional<GoodsItem> goods = FindGoodsByCode(code);
        const CounterTicket::AddResult added = ticket.AddGoods(*goods);
        const Clock::time_point end = Clock::now();
        benchmark::DoNotOptimize(added.line.ID);
        const double us = microseconds(start, end);
        samples.push_back(us);
        state.SetIterationTime(us / 1e6);
        if (++lines == 20) {
            ticket.CancelSale();
            ticket.Forget();
            lines = 0;
            if (pauseMs > 0)
                QThread::msleep(pauseMs);
        }
    }
    ticket.CancelSale();
    setSynchronous(true);
    report(state, samples);
}

void BM_ScanLatency(benchmark::State &state)
{
    scanRun(state, 0);
}
BENCHMARK(BM_ScanLatency)->Apply(latencyRuns);

// The same at a counter's pace: the database's log is copied back while the
// customer pays, never inside a scan.
void BM_ScanLatencyCounterPace(benchmark::State &state)
{
    scanRun(state, WalCheckpointer::IdleMs + 100);
}
BENCHMARK(BM_ScanLatencyCounterPace)->Apply(latencyRuns);

// Completing a ten-line ticket (made untimed by ten scans beforehand, and, at a
// counter's pace, by the customer paying: a pause before the commit).
void commitSaleRun(benchmark::State &state, int pauseMs)
{
    std::vector<double> samples = prepareRun(state);
    QRandomGenerator random(7);
    for (auto _ : state) {
        CounterTicket ticket;
        for (int i = 0; i < 10; ++i)
            ticket.AddGoods(*FindGoodsByCode(LargeShop::codeOf(1 + int(random.bounded(LargeShop::GoodsCount)))));
        PaymentValues values;
        values.SellNum = ticket.CurrentSellNum;
        values.ZongJinE = values.ShiShouJinE = values.CashDue = values.KeHuFuKuan = ticket.BasketTotal;
        if (pauseMs > 0)
            QThread::msleep(pauseMs);
        const Clock::time_point start = Clock::now();
        const bool committed = bool(CommitSale(values));
        const Clock::time_point end = Clock::now();
        if (!committed) {
            state.SkipWithError("commit failed");
            break;
        }
        const double us = microseconds(start, end);
        samples.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    setSynchronous(true);
    report(state, samples);
}

void BM_CommitSaleLatency(benchmark::State &state)
{
    commitSaleRun(state, 0);
}
BENCHMARK(BM_CommitSaleLatency)->Apply(latencyRuns);

// The same at a counter's pace, durable only and over fewer sales (each waits
// for its customer): the log is copied back while the customer pays.
void BM_CommitSaleLatencyCounterPace(benchmark::State &state)
{
    commitSaleRun(state, WalCheckpointer::IdleMs + 100);
}
BENCHMARK(BM_CommitSaleLatencyCounterPace)
    ->Arg(0)
    ->ArgName("without_fsync")
    ->Iterations(std::max(1, operations() / 10))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The disk's own floor under the durable figures: one page overwritten in a file
// beside the shop database and flushed (what a commit's WAL flush costs at least).
void BM_FlushFloor(benchmark::State &state)
{
    LargeShop::instance();
    QFile file(QFileInfo(App().DatabasePath).dir().filePath(QStringLiteral("flush-floor")));
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        state.SkipWithError("cannot create the probe file");
        return;
    }
    const QByteArray page(4096, 'x');
    for (int i = 0; i < 64; ++i)
        file.write(page);
    file.flush();
    ::fsync(file.handle());
    std::vector<double> samples;
    samples.reserve(size_t(state.max_iterations));
    int slot = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        ::pwrite(file.handle(), page.constData(), size_t(page.size()), off_t(slot++ % 64) * page.size());
        ::fdatasync(file.handle());
        const Clock::time_point end = Clock::now();
        const double us = microseconds(start, end);
        samples.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    file.remove();
    report(state, samples, false);
}
BENCHMARK(BM_FlushFloor)->Iterations(operations())->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarks(argc, argv);
}
