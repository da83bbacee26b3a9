// A store catching up with head office: pending sold lines sent to a real
// PostgreSQL head office on loopback, in batches and with one call per row, and
// many stores uploading into one head office at once.
// Sizes: CORVANE_BENCH_ROWS pending lines (default 1,000,000) for the batched path,
// CORVANE_BENCH_PERROW_ROWS (default 20,000) for the per-row path, and
// CORVANE_BENCH_STORES stores (default 50) of CORVANE_BENCH_STORE_ROWS lines (default 10,000).
#include "AppGlobals.h"
#include "ChainTestSupport.h"
#include "Clock.h"
#include "Database.h"
#include "MyDataModule.h"
#include "PgServer.h"
#include "Uploader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

namespace {

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

void fill(const QSqlDatabase &db, int lines)
{
    WriteGuard tx(db);
    SqlQuery ticket(db);
    ticket.prepare(QStringLiteral("INSERT INTO Sell(SellNum, ZhiFuShouDuan, HuiYuanKaHao, SellState, CreateDt, Flag) "
                                  "VALUES (:SellNum, '现金', '', 100, '2026-06-01 12:00:00', 1)"));
    SqlQuery line(db);
    line.prepare(QStringLiteral("INSERT INTO SellRecord(SellNum, Name, BianHao, DanJia, DanWei, ZheKou, ShuLiang, JinE, "
                                "Seller, Nian, Yue, Ri, CreateDt, SellState, \"Check\", Flag) VALUES (:SellNum, '珍珠奶茶', "
                                ":BianHao, 12.5, '杯', 10, 2, 25, '收银员', 2026, 6, 1, '2026-06-01 12:00:00', 100, 0, 0)"));
    for (int i = 0; i < lines; ++i) {
        const QString sellNum = QStringLiteral("2026%1").arg(i / 5, 10, 10, QLatin1Char('0'));
        if (i % 5 == 0)
            ticket.bind(QStringLiteral(":SellNum"), sellNum).exec();
        line.bind(QStringLiteral(":SellNum"), sellNum).bind(QStringLiteral(":BianHao"), QStringLiteral("69%1").arg(i % 1000)).exec();
    }
    // Everything else is uploaded already: the figures are those of the sold lines.
    for (const UploadTable &table : UploadTables::all()) {
        if (table.table != QLatin1String("SellRecord"))
            Exec(QStringLiteral("UPDATE ") + table.table + QStringLiteral(" SET Flag = 1"), {}, db);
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
    int lines = envInt("CORVANE_BENCH_ROWS", 1000000);

    Bench()
    {
        module = std::make_unique<TMyDataModule>(dir.path());
        App().CurrentUser = {QStringLiteral("1"), QStringLiteral("管理员"), QString(), QStringLiteral("_")};
        fill(Db::connection(), lines);
        head = std::make_unique<PgDatabase>();
        if (!head->isOpen()) {
            error = head->error();
            return;
        }
        error = LoadHeadOfficeFunctions(head->db());
        if (error.isEmpty())
            store = RegisterStore(head->db(), QStringLiteral("S001"));
    }
};

Bench &bench()
{
    static Bench instance;
    return instance;
}

// Arg: 1 batches of 1,000 rows, 0 one call per row (on the first rows only).
void BM_CatchUpSoldLines(benchmark::State &state)
{
    Bench &b = bench();
    if (!b.error.isEmpty()) {
        state.SkipWithError(b.error.toUtf8().constData());
        return;
    }
    const bool batched = state.range(0) == 1;
    const int rows = batched ? b.lines : std::min(b.lines, envInt("CORVANE_BENCH_PERROW_ROWS", 20000));
    const QSqlDatabase local = Db::connection();
    const Db::ConnectionSpec spec = b.store;
    qint64 sent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SqlQuery(b.head->db()).exec(QStringLiteral("TRUNCATE upload.sellrecord"));
        {
            WriteGuard tx(local);
            Exec(QStringLiteral("UPDATE SellRecord SET Flag = CASE WHEN ID <= :Last THEN 0 ELSE 1 END"),
                 {{QStringLiteral("Last"), rows}}, local);
            tx.commit();
        }
        Uploader up(local, [spec] { return Db::open(spec, QStringLiteral("BenchUpload")); }, QStringLiteral("S001"), {});
        up.setMode(batched ? Uploader::Mode::Batched : Uploader::Mode::PerRow);
        state.ResumeTiming();
        if (!up.FullUpload()) {
            state.SkipWithError("upload failed");
            break;
        }
        state.PauseTiming();
        const qint64 arrived = ScalarValue(QStringLiteral("SELECT COUNT(*) FROM upload.sellrecord"), {}, b.head->db()).toLongLong();
        if (arrived != rows) {
            state.SkipWithError("rows missing at head office");
            break;
        }
        sent += rows;
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    state.counters["rows_per_s"] = benchmark::Counter(double(sent), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CatchUpSoldLines)->Arg(1)->Arg(0)->ArgName("batched")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Many stores upload at once into one head office, each from its own shop database
// on its own thread; afterwards every store's rows are there exactly once.
void BM_ManyStores(benchmark::State &state)
{
    Bench &b = bench();
    if (!b.error.isEmpty()) {
        state.SkipWithError(b.error.toUtf8().constData());
        return;
    }
    const int stores = envInt("CORVANE_BENCH_STORES", 50);
    const int perStore = envInt("CORVANE_BENCH_STORE_ROWS", 10000);
    QTemporaryDir dir;
    // One store database, copied for every store.
    const QString first = dir.filePath(QStringLiteral("store0.db"));
    {
        Exec(QStringLiteral("VACUUM INTO :File"), {{QStringLiteral("File"), first}});
        QSqlDatabase db = Db::open(first, QStringLiteral("BenchStoreSeed"));
        Exec(QStringLiteral("DELETE FROM SellRecord WHERE ID > :N"), {{QStringLiteral("N"), perStore}}, db);
        Exec(QStringLiteral("UPDATE SellRecord SET Flag = 0"), {}, db);
        SqlQuery(db).exec(QStringLiteral("VACUUM"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("BenchStoreSeed"));
    for (int s = 1; s < stores; ++s)
        QFile::copy(first, dir.filePath(QStringLiteral("store%1.db").arg(s)));
    // Every store uploads under its own login.
    QList<Db::ConnectionSpec> logins;
    for (int s = 0; s < stores; ++s)
        logins << RegisterStore(b.head->db(), QStringLiteral("M%1").arg(s, 3, 10, QLatin1Char('0')));
    SqlQuery(b.head->db()).exec(QStringLiteral("DELETE FROM upload.sellrecord WHERE dianpubianhao LIKE 'M%'"));

    std::atomic<int> failures{0};
    std::atomic<int> retries{0};
    for (auto _ : state) {
        QList<QThread *> threads;
        for (int s = 0; s < stores; ++s) {
            Db::ConnectionSpec local;
            local.databaseName = dir.filePath(QStringLiteral("store%1.db").arg(s));
            const QString store = QStringLiteral("M%1").arg(s, 3, 10, QLatin1Char('0'));
            const Db::ConnectionSpec headSpec = logins.at(s);
            threads << QThread::create([local, headSpec, store, &failures, &retries] {
                try {
                    Db::ThreadConnection connection(local);
                    const QString name = QStringLiteral("BenchHead_") + store;
                    {
                        Uploader up(connection.database(), [headSpec, name] { return Db::open(headSpec, name); }, store, {});
                        up.setMode(Uploader::Mode::Batched);
                        // A store that finds the server full (max_connections) tries again, as
                        // its next start would; its rows wait in its own database meanwhile.
                        int attempt = 0;
                        while (!up.FullUpload()) {
                            ++retries;
                            if (++attempt == 600) {
                                ++failures;
                                break;
                            }
                            QThread::msleep(100);
                        }
                    }
                    QSqlDatabase::removeDatabase(name);
                } catch (const std::exception &) {
                    ++failures;
                }
            });
        }
        for (QThread *thread : threads)
            thread->start();
        for (QThread *thread : threads) {
            thread->wait();
            delete thread;
        }
    }
    const QVariantMap check = [&] {
        SqlQuery q(b.head->db());
        q.exec(QStringLiteral("SELECT COUNT(*) AS n, COUNT(DISTINCT (dianpubianhao, id)) AS d FROM upload.sellrecord WHERE dianpubianhao LIKE 'M%'"));
        q.next();
        return QVariantMap{{QStringLiteral("n"), q.value(0)}, {QStringLiteral("d"), q.value(1)}};
    }();
    const qint64 expected = qint64(stores) * perStore;
    state.counters["stores"] = stores;
    state.counters["rows"] = double(expected);
    state.counters["rows_per_s"] = benchmark::Counter(double(expected), benchmark::Counter::kIsRate);
    state.counters["lost"] = double(expected - check.value(QStringLiteral("d")).toLongLong());
    state.counters["doubled"] = double(check.value(QStringLiteral("n")).toLongLong() - check.value(QStringLiteral("d")).toLongLong());
    state.counters["failed_stores"] = failures.load();
    state.counters["retries"] = retries.load();
}
BENCHMARK(BM_ManyStores)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
