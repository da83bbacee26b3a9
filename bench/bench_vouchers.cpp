// Vouchers: a batch of 10,000 issued in one write (the existence check and the
// insert prepared once, bound per number), on a table that grows by a batch per
// iteration; and the reservation of one voucher among them by number.
//
//   bench_vouchers [google benchmark flags]

#include "BenchShop.h"
#include "Clock.h"
#include "Database.h"
#include "Vouchers.h"

#include <benchmark/benchmark.h>

namespace {

BenchShop &shop()
{
    static BenchShop instance([] {});
    return instance;
}

qint64 nextStart = 1;

Vouchers::BatchInput batchFrom(qint64 start, int quantity)
{
    return {QStringLiteral("B%1").arg(start), QStringLiteral("0000000#"), QString::number(start),
            QString::number(quantity), QStringLiteral("10"), QDateTime(Clock::today().addDays(30), QTime(0, 0))};
}

void createBatch(benchmark::State &state)
{
    shop();
    const int quantity = int(state.range(0));
    for (auto _ : state) {
        const Vouchers::BatchResult result = Vouchers::createBatch(Db::connection(), batchFrom(nextStart, quantity));
        if (!result || result.inserted != quantity)
            state.SkipWithError(qPrintable(result.refusal));
        nextStart = result.nextNumber;
    }
    state.counters["vouchers"] = double(ScalarValue(QStringLiteral("Select Count(ID) from DaiJinQuan")).toLongLong());
}
BENCHMARK(createBatch)->Arg(10000)->Unit(benchmark::kMillisecond);

// Reserve and release one voucher of the issued ones (the release keeps it usable).
void reserveAndRelease(benchmark::State &state)
{
    shop();
    if (nextStart == 1) {
        Vouchers::createBatch(Db::connection(), batchFrom(1, 10000));
        nextStart = 10001;
    }
    const VoucherUse holder = Vouchers::currentHolder(QStringLiteral("20260310120000"));
    const QString number = Vouchers::formatNumber(nextStart / 2, QStringLiteral("0000000#"));
    for (auto _ : state) {
        if (!Vouchers::reserve(Db::connection(), number, holder))
            state.SkipWithError("not reserved");
        Vouchers::releaseReservations(Db::connection(), holder.XiaoFeiUID);
    }
}
BENCHMARK(reserveAndRelease)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarks(argc, argv);
}
