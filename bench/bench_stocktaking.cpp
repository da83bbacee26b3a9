// Stock-taking a category of 20,000 goods in a catalogue of 100,000: filling the
// working list, reading it back as the window shows it, computing gain and loss,
// and correcting the book stock with its records.
//
//   bench_stocktaking [--goods=N] [--counted=N] [google benchmark flags]

#include "AppGlobals.h"
#include "Database.h"
#include "Schema.h"
#include "StockTaking.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

// The working list in PanDianTemp is kept per user; every step below works on this one user's
// rows.
const QString User = QStringLiteral("1");
const QString CountedCategory = QStringLiteral("5");   // below category 2, below the top

// Categories 2..9 below the top category 1, 5 below 2; `counted` goods in category
// 5, the rest spread over the others.
void generateGoods(int goods, int counted)
{
    // Categories and goods go in one write transaction, committed after the last goods row.
    WriteGuard tx;
    // Only categories 2 to 9 are inserted; the top category 1 is not created here. Category 5 gets
    // parent 2, the others parent 1.
    for (int id = 2; id <= 9; ++id)
        Exec(QStringLiteral("insert into FenLei(ID, PID, Name, Flag) values(:ID, :PID, :Name, 0)"),
             {{QStringLiteral("ID"), id},
              {QStringLiteral("PID"), id == 5 ? 2 : 1},
              {QStringLiteral("Name"), QStringLiteral("分类%1").arg(id)}});
    // A fixed seed gives the same prices, stock and categories on every run.
    QRandomGenerator random(20261005);
    SqlQuery insert;
    insert.prepare(QStringLiteral("insert into ShangPin(ID, PIDs, PinYin, Name, BianHao, DanWei, DanJia, ShuLiang, Flag) "
                                  "values(:ID, :PIDs, '', :Name, :BianHao, '个', :DanJia, :ShuLiang, 0)"));
    for (int id = 1; id <= goods; ++id) {
        static const int others[] = {2, 3, 4, 6, 7, 8, 9};
        // PIDs lists the item's category and then its ancestors up to 1, between commas: the first
        // counted goods get ",5,2,1,", the rest ",c,1," with c drawn from others, which leaves out
        // 5 so no other goods fall in the counted category.
        const QString path = id <= counted ? QStringLiteral(",5,2,1,")
                                           : QStringLiteral(",%1,1,").arg(others[random.bounded(7)]);
        // Barcodes are "69" and the ID padded to ten digits, so each is unique: ID 42 gives
        // "690000000042".
        insert.bind(QStringLiteral(":ID"), id)
            .bind(QStringLiteral(":PIDs"), path)
            .bind(QStringLiteral(":Name"), QStringLiteral("商品%1").arg(id))
            .bind(QStringLiteral(":BianHao"), QStringLiteral("69%1").arg(id, 10, 10, QLatin1Char('0')))
            .bind(QStringLiteral(":DanJia"), 5 + random.bounded(300))
            .bind(QStringLiteral(":ShuLiang"), random.bounded(200))
            .exec();
    }
    tx.commit();
}

// Every second goods item of the list counted one more than the book says.
void countHalf()
{
    // Only rows with an even ID change; their count becomes the book stock plus one, a gain of one
    // each, computed from ShuLiang at the moment of the update so it stays one after each
    // correction has raised the book stock.
    Exec(QStringLiteral("Update PanDianTemp Set PanDianShuLiang = ShuLiang + 1 where UID = :UID and ID % 2 = 0"),
         {{QStringLiteral("UID"), User}});
}

// Reads the working list the way the window would: the first eleven fields of every row plus
// ShuLiang by name, summed, so every row is really fetched and decoded; returns the row count.
qint64 readList()
{
    const SqlStatement list = StockTaking::WorkingList(User);
    SqlQuery query = Exec(list.sql, list.params);
    qint64 rows = 0;
    double sum = 0;
    while (query.next()) {
        for (int field = 0; field < 11; ++field)
            benchmark::DoNotOptimize(query.value(field));
        sum += query.value(QStringLiteral("ShuLiang")).toDouble();
        ++rows;
    }
    benchmark::DoNotOptimize(sum);
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int goods = 100000;
    int counted = 20000;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--goods=", 8) == 0)
            goods = std::atoi(argv[i] + 8);
        else if (std::strncmp(argv[i], "--counted=", 10) == 0)
            counted = std::atoi(argv[i] + 10);
    }
    // The counted category can hold at most all the goods.
    counted = std::min(counted, goods);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvane.db"));
    CreateDatabase(path);
    App().DatabasePath = path;

    QElapsedTimer timer;
    timer.start();
    generateGoods(goods, counted);
    std::printf("generated %d goods, %d of them in the counted category, in %lld ms\n", goods, counted,
                static_cast<long long>(timer.elapsed()));
    // The first fill checks the generator: the category must yield exactly the counted goods, else
    // the run ends with status 1; it also leaves the list filled for the benchmarks that read it.
    if (StockTaking::FillFromCategory(User, CountedCategory) != counted) {
        std::fprintf(stderr, "the category does not hold the goods generated for it\n");
        return 1;
    }

    // Each iteration fills the list again from the category; the counter shows the goods of the
    // last fill.
    benchmark::RegisterBenchmark("fill_list", [](benchmark::State &state) {
        int rows = 0;
        for (auto _ : state)
            rows = StockTaking::FillFromCategory(User, CountedCategory);
        state.counters["goods"] = rows;
    })->Unit(benchmark::kMillisecond)->Iterations(10);

    benchmark::RegisterBenchmark("read_list", [](benchmark::State &state) {
        qint64 rows = 0;
        for (auto _ : state)
            rows = readList();
        state.counters["goods"] = double(rows);
    })->Unit(benchmark::kMillisecond)->Iterations(10);

    // Works on whatever list the user holds at that moment; nothing in this benchmark changes the
    // counts.
    benchmark::RegisterBenchmark("compute_gain_loss", [](benchmark::State &state) {
        for (auto _ : state)
            StockTaking::ComputeGainLoss(User);
    })->Unit(benchmark::kMillisecond)->Iterations(10);

    benchmark::RegisterBenchmark("correct_stock", [](benchmark::State &state) {
        int corrected = 0;
        for (auto _ : state) {
            // The refill and the counting are untimed and run before every correction, so each
            // timed correction starts from a freshly filled list with half its rows changed.
            state.PauseTiming();
            StockTaking::FillFromCategory(User, CountedCategory);
            countHalf();
            state.ResumeTiming();
            // Each correction gets its own new batch number.
            const StockTaking::Correction done = StockTaking::CorrectStock(User, StockTaking::NewBatchNumber());
            if (!done.ok) {
                state.SkipWithError(done.error.toUtf8().constData());
                // After SkipWithError the loop has to be left, so the remaining iterations do not
                // run.
                break;
            }
            corrected = done.corrected;
        }
        // Goods corrected by the last successful correction.
        state.counters["corrected"] = corrected;
    })->Unit(benchmark::kMillisecond)->Iterations(5);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Db::closeAll();
    return 0;
}
