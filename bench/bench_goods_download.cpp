// A chain store takes head office's goods catalogue: CORVANE_BENCH_GOODS goods
// (default 50,000) at a real PostgreSQL head office on loopback, into a shop whose
// catalogue already holds the same number (two thirds of them with head office's
// codes, the rest gone from head office), with the goods search index in place.
#include "AppGlobals.h"
#include "ChainTestSupport.h"
#include "Database.h"
#include "GoodsDownload.h"
#include "GoodsSearch.h"
#include "MyDataModule.h"
#include "PgServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// An unset, unparsable, zero or negative value gives the fallback. For example "0" gives 50,000.
int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

void fillShop(const QSqlDatabase &db, int goods)
{
    WriteGuard tx(db);
    // Clears the catalogue first, so every iteration starts from the same goods.
    SqlQuery(db).exec(QStringLiteral("DELETE FROM ShangPin"));
    SqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO ShangPin(ID, Name, BianHao, DanWei, DanJia, ShuLiang, ChengBenJia, PIDs, Flag) "
                                  "VALUES (:ID, :Name, :BianHao, '杯', 10, 50, 4, ',0,1,', 1)"));
    for (int i = 1; i <= goods; ++i) {
        // Codes 1..2/3 of the range are head office's; the rest are local only.
        const int code = i <= goods * 2 / 3 ? i : goods + i;
        insert.bind(QStringLiteral(":ID"), i)
            .bind(QStringLiteral(":Name"), QStringLiteral("本店商品%1").arg(i))
            .bind(QStringLiteral(":BianHao"), QStringLiteral("69%1").arg(code, 8, 10, QLatin1Char('0')))
            .exec();
    }
    tx.commit();
}

struct Bench
{
    QTemporaryDir dir;
    std::unique_ptr<TMyDataModule> module;
    std::unique_ptr<PgDatabase> head;
    Db::ConnectionSpec store;   // store S001's login
    QString error;
    int goods = envInt("CORVANE_BENCH_GOODS", 50000);

    Bench()
    {
        module = std::make_unique<TMyDataModule>(dir.path());
        // The search index exists before any filling, so the check after each download can query
        // it.
        GoodsSearch::ensureIndex();
        head = std::make_unique<PgDatabase>();
        if (!head->isOpen()) {
            error = head->error();
            return;
        }
        error = LoadHeadOfficeFunctions(head->db());
        if (!error.isEmpty())
            return;
        store = RegisterStore(head->db(), QStringLiteral("S001"));
        // Head office's goods have IDs g+100000, codes in the same 69 plus eight digits form as
        // the shop's, and categories 1 to 20 from g % 20 + 1.
        Exec(QStringLiteral("INSERT INTO ShangPin(ID, Name, BianHao, DanWei, DanJia, HuiYuanJia, CuXiaoJia, PIDs, PinYin, "
                            "DianPuBianHao, CreateDt) "
                            "SELECT g + 100000, '总部商品' || g, '69' || lpad(g::text, 8, '0'), '杯', 12, 11, 0, ',0,' || (g % 20 + 1) || ',', "
                            "'ZBSP', '', LOCALTIMESTAMP(0) FROM generate_series(1, :N) AS g"),
             {{QStringLiteral("N"), goods}}, head->db());
        // The 20 categories that the goods' PIDs point to.
        Exec(QStringLiteral("INSERT INTO FenLei(ID, PID, Name) SELECT g, 0, '分类' || g FROM generate_series(1, 20) AS g"), {},
             head->db());
    }
};

Bench &bench()
{
    static Bench instance;
    return instance;
}

void BM_GoodsDownload(benchmark::State &state)
{
    Bench &b = bench();
    if (!b.error.isEmpty()) {
        state.SkipWithError(b.error.toUtf8().constData());
        return;
    }
    // Keeps the counts of the last successful download for the counters.
    GoodsDownload::Counts counts;
    for (auto _ : state) {
        state.PauseTiming();
        // Refilling is not timed; only the download is.
        fillShop(Db::connection(), b.goods);
        state.ResumeTiming();
        const GoodsDownload::Outcome outcome = GoodsDownload::Run(QStringLiteral("S001"), b.store, Db::localDatabaseSpec());
        state.PauseTiming();
        if (!outcome.ok) {
            state.SkipWithError(outcome.error.toUtf8().constData());
            break;
        }
        counts = outcome.counts;
        // The search index answers like the table afterwards.
        if (GoodsSearch::ids(QStringLiteral("总部商品")).size() != b.goods
            || !GoodsSearch::ids(QStringLiteral("本店商品")).isEmpty()) {
            state.SkipWithError("search index out of step");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["goods"] = b.goods;
    state.counters["updated"] = counts.updated;
    state.counters["inserted"] = counts.inserted;
    state.counters["removed"] = counts.removed;
    state.counters["goods_per_s"] = benchmark::Counter(double(b.goods), benchmark::Counter::kIsRate);
}
// One iteration, because each needs a full refill; real time, because the work includes the
// server.
BENCHMARK(BM_GoodsDownload)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The Qt SQL connections need a core application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
