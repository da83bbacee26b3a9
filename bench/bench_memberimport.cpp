// Member import: a workbook of 50,000 members (written by the program's own
// workbook writer) read, imported in one write with a level per row, and
// written back with the results; on the calling thread and, as the window runs
// it, on a worker thread with its own connection.
//
//   bench_memberimport [google benchmark flags]

#include "BenchShop.h"
#include "Database.h"
#include "MemberSpreadsheets.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <memory>

#include <benchmark/benchmark.h>

namespace {

// A workbook of count members of the bench shop's category, under a new name each time.
QString memberWorkbook(const QTemporaryDir &dir, int count)
{
    static int round = 0;   // card numbers stay unique across runs on the one shop
    const qint64 category = ScalarValue(QStringLiteral("select max(ID) from HuiYuanFenLei")).toLongLong();
    QList<QStringList> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows << QStringList{QStringLiteral("[%1]金卡").arg(category), QStringLiteral("会员%1").arg(i),
                            QStringLiteral("男"), QStringLiteral("%1%2").arg(round).arg(i, 8, 10, QLatin1Char('0')),
                            QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("13800000000"), QString(),
                            QStringLiteral("阳历"), QStringLiteral("1990-5-6"), QString()};
    const QString file = dir.path() + QStringLiteral("/members%1.xlsx").arg(round++);
    WriteMemberWorkbook(file, rows);
    return file;
}

BenchShop &shop()
{
    static BenchShop shop([] {
        Exec(QStringLiteral("insert into HuiYuanFenLei(PID, Name, ZheKou, BeiZhu) values(1, '金卡', 10, '')"));
    });
    return shop;
}

void importMembers(benchmark::State &state)
{
    shop();
    const int count = int(state.range(0));
    QTemporaryDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = memberWorkbook(dir, count);
        state.ResumeTiming();
        QString message;
        const int result = ImportMembers(file, &message);
        if (result != 1)
            state.SkipWithError(qPrintable(message.isEmpty() ? QStringLiteral("%1 rows failed").arg(result - 1) : message));
    }
    state.counters["members"] = double(count);
}
BENCHMARK(importMembers)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same as the window runs it: on a worker thread with its own connection and
// a progress callback; max_gap_ms is the longest time between two progress
// reports, i.e. how long a "取消" may wait for the next row boundary; read_ms and
// results_ms the parts before the first and after the last row.
void importMembersOnWorker(benchmark::State &state)
{
    shop();
    const int count = int(state.range(0));
    QTemporaryDir dir;
    const Db::ConnectionSpec spec = Db::localDatabaseSpec();
    double maxGapMs = 0;
    double readMs = 0;      // before the first report: the workbook read (no row boundary yet)
    double resultsMs = 0;   // after the last report: commit and the results written
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = memberWorkbook(dir, count);
        MemberImportSettings settings = MemberImportSettings::current();
        QElapsedTimer sinceReport;
        QElapsedTimer sinceStart;
        settings.progress = [&](int done, int) {
            if (done == 0)
                readMs = sinceStart.nsecsElapsed() / 1e6;
            else
                maxGapMs = std::max(maxGapMs, sinceReport.nsecsElapsed() / 1e6);
            sinceReport.start();
            return true;
        };
        state.ResumeTiming();
        sinceStart.start();
        int result = -1;
        QString message;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            const Db::ThreadConnection connection(spec);
            result = ImportMembers(connection.database(), file, settings, &message);
        }));
        worker->start();
        worker->wait();
        resultsMs = sinceReport.nsecsElapsed() / 1e6;
        if (result != 1)
            state.SkipWithError(qPrintable(message.isEmpty() ? QStringLiteral("result %1").arg(result) : message));
    }
    state.counters["members"] = double(count);
    state.counters["max_gap_ms"] = maxGapMs;
    state.counters["read_ms"] = readMs;
    state.counters["results_ms"] = resultsMs;
}
BENCHMARK(importMembersOnWorker)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarks(argc, argv);
}
