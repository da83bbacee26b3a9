// A store catching up with head office: pending sold lines sent to a real
// PostgreSQL head office on loopback, in batches and with one call per row, and
// many stores uploading into one head office at once, straight to the server and
// through PgBouncer in transaction mode (started here, at most 40 server connections).
// Sizes: CORVANE_BENCH_ROWS pending lines (default 1,000,000) for the batched path,
// CORVANE_BENCH_PERROW_ROWS (default 20,000) for the per-row path;
// CORVANE_BENCH_STORES stores (default 50) of CORVANE_BENCH_STORE_ROWS lines (default
// 10,000) straight to the server and through the pooler; CORVANE_BENCH_POOLED_STORES
// stores (default 1,000) of CORVANE_BENCH_POOLED_STORE_ROWS lines (default 1,000)
// through the pooler; CORVANE_BENCH_POOL_CONNECTIONS server connections of the pooler
// (default 40). Member actions: CORVANE_BENCH_MEMBER_STORES stores (default 50) making
// CORVANE_BENCH_MEMBER_ACTIONS top-ups each (default 40) at once.
#include "AppGlobals.h"
#include "ChainTestSupport.h"
#include "Clock.h"
#include "Database.h"
#include "MyDataModule.h"
#include "Builders.h"
#include "MemberLedgers.h"
#include "PgBouncer.h"
#include "PgServer.h"
#include "Uploader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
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

// Latencies of one kind, gathered from many threads.
struct Latencies
{
    QMutex mutex;
    QList<double> ms;
    void add(const QList<double> &more)
    {
        QMutexLocker locker(&mutex);
        ms += more;
    }
    double percentile(double p)
    {
        QMutexLocker locker(&mutex);
        if (ms.isEmpty())
            return 0;
        std::sort(ms.begin(), ms.end());
        const qsizetype at = std::min(ms.size() - 1, qsizetype(p * double(ms.size())));
        return ms.at(at);
    }
};

// Counts head office's client backends (the fixture's own excepted) until stopped:
// the most seen at once, and the most serving store logins.
class BackendCounter
{
public:
    explicit BackendCounter(const Db::ConnectionSpec &owner)
    {
        m_thread.reset(QThread::create([this, owner] {
            try {
                Db::ThreadConnection connection(owner);
                const QSqlDatabase db = connection.database();
                while (!m_stop) {
                    SqlQuery q(db);
                    q.exec(QStringLiteral("SELECT count(*), count(*) FILTER (WHERE usename LIKE 'store\\_%') "
                                          "FROM pg_stat_activity WHERE datname = current_database() "
                                          "AND backend_type = 'client backend' AND pid <> pg_backend_pid()"));
                    if (q.next()) {
                        m_max = std::max(m_max.load(), q.value(0).toInt());
                        m_maxStores = std::max(m_maxStores.load(), q.value(1).toInt());
                    }
                    QThread::msleep(20);
                }
            } catch (const DbError &) {
                m_max = -1;
            }
        }));
        m_thread->start();
    }
    ~BackendCounter() { stop(); }
    void stop()
    {
        m_stop = true;
        m_thread->wait();
    }
    int max() const { return m_max; }
    int maxStores() const { return m_maxStores; }

private:
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_max{0};
    std::atomic<int> m_maxStores{0};
};

// The pooler in front of the bench's head office: transaction mode, at most
// CORVANE_BENCH_POOL_CONNECTIONS server connections for all logins together.
std::unique_ptr<PgBouncer> startPooler(const QSqlDatabase &owner, int clients)
{
    PgBouncer::Limits limits;
    limits.maxServerConnections = envInt("CORVANE_BENCH_POOL_CONNECTIONS", 40);
    limits.poolSize = 1;   // a store runs one statement at a time
    limits.maxClients = clients + 50;
    return std::make_unique<PgBouncer>(owner, limits);
}

// Logins of stores prefix0000 … (made once per run); with a pooler, with a password.
QList<Db::ConnectionSpec> storeLogins(const QSqlDatabase &owner, const QString &prefix, int stores, bool password)
{
    static QHash<QString, QList<Db::ConnectionSpec>> made;
    QList<Db::ConnectionSpec> &logins = made[prefix];
    for (qsizetype s = logins.size(); s < stores; ++s) {
        Db::ConnectionSpec login = RegisterStore(owner, prefix + QStringLiteral("%1").arg(s, 4, 10, QLatin1Char('0')));
        if (password)
            PgBouncer::SetPassword(owner, login, QStringLiteral("bench-%1").arg(s));
        logins << login;
    }
    return logins.mid(0, stores);
}

// Many stores upload at once into one head office, each from its own shop database
// on its own thread; afterwards every store's rows are there exactly once.
// Arg 0: straight to the server, 1: through the pooler; arg 1: 0 the CORVANE_BENCH_STORES
// run, 1 the CORVANE_BENCH_POOLED_STORES run. A batch's latency: from the store's
// start (or its last batch taken) to head office having taken the batch.
void BM_ManyStores(benchmark::State &state)
{
    Bench &b = bench();
    if (!b.error.isEmpty()) {
        state.SkipWithError(b.error.toUtf8().constData());
        return;
    }
    const bool pooled = state.range(0) == 1;
    const bool many = state.range(1) == 1;
    const int stores = many ? envInt("CORVANE_BENCH_POOLED_STORES", 1000) : envInt("CORVANE_BENCH_STORES", 50);
    const int perStore = many ? envInt("CORVANE_BENCH_POOLED_STORE_ROWS", 1000) : envInt("CORVANE_BENCH_STORE_ROWS", 10000);
    if (perStore > b.lines) {
        state.SkipWithError("CORVANE_BENCH_ROWS is below the rows of a store");
        return;
    }
    const QString prefix = pooled ? (many ? QStringLiteral("Q") : QStringLiteral("P")) : QStringLiteral("M");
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
    QList<Db::ConnectionSpec> logins = storeLogins(b.head->db(), prefix, stores, pooled);
    std::unique_ptr<PgBouncer> pooler;
    if (pooled) {
        pooler = startPooler(b.head->db(), stores);
        if (!pooler->error().isEmpty()) {
            state.SkipWithError(pooler->error().toUtf8().constData());
            return;
        }
        for (Db::ConnectionSpec &login : logins)
            login = pooler->through(login);
    }
    Exec(QStringLiteral("DELETE FROM upload.sellrecord WHERE dianpubianhao LIKE :p"), {{QStringLiteral("p"), QVariant(prefix + QStringLiteral("%"))}},
         b.head->db());

    std::atomic<int> failures{0};
    std::atomic<int> retries{0};
    Latencies batches;
    BackendCounter backends(b.head->spec());
    for (auto _ : state) {
        QList<QThread *> threads;
        for (int s = 0; s < stores; ++s) {
            Db::ConnectionSpec local;
            local.databaseName = dir.filePath(QStringLiteral("store%1.db").arg(s));
            const QString store = prefix + QStringLiteral("%1").arg(s, 4, 10, QLatin1Char('0'));
            const Db::ConnectionSpec headSpec = logins.at(s);
            threads << QThread::create([local, headSpec, store, &failures, &retries, &batches] {
                try {
                    Db::ThreadConnection connection(local);
                    const QString name = QStringLiteral("BenchHead_") + store;
                    QList<double> taken;
                    {
                        QElapsedTimer since;
                        Uploader::Hooks hooks;
                        hooks.sent = [&](const QString &) {
                            taken << double(since.nsecsElapsed()) / 1e6;
                            since.restart();
                        };
                        Uploader up(connection.database(), [headSpec, name] { return Db::open(headSpec, name); }, store, hooks);
                        up.setMode(Uploader::Mode::Batched);
                        // A store that finds the server full (max_connections) tries again, as
                        // its next start would; its rows wait in its own database meanwhile.
                        int attempt = 0;
                        since.start();
                        while (!up.FullUpload()) {
                            ++retries;
                            if (++attempt == 600) {
                                ++failures;
                                break;
                            }
                            QThread::msleep(100);
                            since.restart();
                        }
                    }
                    QSqlDatabase::database(name, false).close();
                    QSqlDatabase::removeDatabase(name);
                    batches.add(taken);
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
    backends.stop();
    const QVariantMap check = [&] {
        SqlQuery q(b.head->db());
        q.prepare(QStringLiteral("SELECT COUNT(*) AS n, COUNT(DISTINCT (dianpubianhao, id)) AS d FROM upload.sellrecord "
                                 "WHERE dianpubianhao LIKE :p"))
            .bind(QStringLiteral(":p"), QVariant(prefix + QStringLiteral("%")))
            .exec();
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
    state.counters["batch_p50_ms"] = batches.percentile(0.50);
    state.counters["batch_p99_ms"] = batches.percentile(0.99);
    state.counters["backends_max"] = backends.max();
    state.counters["store_backends_max"] = backends.maxStores();
}
BENCHMARK(BM_ManyStores)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->ArgNames({"pooled", "many"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// Member actions of many stores at once, each store on one connection of its own
// under its login: a top-up under a request key of the store, one card per store.
// Arg 0: straight to the server, 1: through the pooler.
void BM_MemberActions(benchmark::State &state)
{
    Bench &b = bench();
    if (!b.error.isEmpty()) {
        state.SkipWithError(b.error.toUtf8().constData());
        return;
    }
    const bool pooled = state.range(0) == 1;
    const int stores = envInt("CORVANE_BENCH_MEMBER_STORES", 50);
    const int actions = envInt("CORVANE_BENCH_MEMBER_ACTIONS", 40);
    const QString prefix = pooled ? QStringLiteral("B") : QStringLiteral("A");
    QList<Db::ConnectionSpec> logins = storeLogins(b.head->db(), prefix, stores, pooled);
    for (int s = 0; s < stores; ++s) {
        const QString card = prefix + QStringLiteral("%1").arg(s, 6, 10, QLatin1Char('0'));
        if (ScalarValue(QStringLiteral("SELECT count(*) FROM HuiYuan WHERE CID = :c"), {{QStringLiteral("c"), card}}, b.head->db()).toInt() == 0)
            AddMember({.CID = card, .Name = QStringLiteral("会员"), .PID = 1, .ChuZhi = 0}, b.head->db());
    }
    std::unique_ptr<PgBouncer> pooler;
    if (pooled) {
        pooler = startPooler(b.head->db(), stores);
        if (!pooler->error().isEmpty()) {
            state.SkipWithError(pooler->error().toUtf8().constData());
            return;
        }
        for (Db::ConnectionSpec &login : logins)
            login = pooler->through(login);
    }
    std::atomic<int> failures{0};
    Latencies calls;
    BackendCounter backends(b.head->spec());
    for (auto _ : state) {
        QList<QThread *> threads;
        for (int s = 0; s < stores; ++s) {
            const QString store = prefix + QStringLiteral("%1").arg(s, 4, 10, QLatin1Char('0'));
            const QString card = prefix + QStringLiteral("%1").arg(s, 6, 10, QLatin1Char('0'));
            const Db::ConnectionSpec headSpec = logins.at(s);
            threads << QThread::create([headSpec, store, card, actions, &failures, &calls] {
                const QString name = QStringLiteral("BenchMembers_") + store;
                QList<double> taken;
                try {
                    const QSqlDatabase head = Db::open(headSpec, name);
                    for (int i = 0; i < actions; ++i) {
                        QElapsedTimer call;
                        call.start();
                        const LedgerResult done = TopUpStoredValue(head, card, Money::fromUnits(10 * 10000),
                                                                   store + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces));
                        taken << double(call.nsecsElapsed()) / 1e6;
                        if (!done)
                            ++failures;
                    }
                } catch (const std::exception &) {
                    ++failures;
                }
                QSqlDatabase::database(name, false).close();
                QSqlDatabase::removeDatabase(name);
                calls.add(taken);
            });
        }
        for (QThread *thread : threads)
            thread->start();
        for (QThread *thread : threads) {
            thread->wait();
            delete thread;
        }
    }
    backends.stop();
    state.counters["stores"] = stores;
    state.counters["actions"] = double(stores) * actions;
    state.counters["failed"] = failures.load();
    state.counters["p50_ms"] = calls.percentile(0.50);
    state.counters["p99_ms"] = calls.percentile(0.99);
    state.counters["backends_max"] = backends.max();
}
BENCHMARK(BM_MemberActions)->Arg(0)->Arg(1)->ArgName("pooled")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
