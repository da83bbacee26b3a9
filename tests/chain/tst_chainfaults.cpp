// Exactly once under faults: the head-office connection is cut at random moments
// (a loopback TCP proxy between store and head office drops every connection) while
// 100,000 rows are uploaded, and the store's process is killed part-way through a
// batch; after the retries every row is at head office once, with its values, and
// every local row is marked. Stores' synchronisers outlive a head office that is
// down when they start or restarts while their batches are in flight: nobody
// touches the till, and every store's rows arrive once.

#include "AppEvents.h"
#include "ChainTestSupport.h"
#include "Clock.h"
#include "DatabaseFiles.h"
#include "SyncHealth.h"
#include "TestFixture.h"
#include "ThreadQuery.h"
#include "Uploader.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

Q_DECLARE_METATYPE(Uploader::Mode)

namespace {

const QString Store = QStringLiteral("S001");

// Relays loopback TCP connections to target; cuts all of them at random moments
// (every 10 to 120 ms) while cutting is on. Lives on its own thread.
class CuttingProxy : public QObject
{
public:
    explicit CuttingProxy(quint16 target) : m_target(target) {}

    void start()
    {
        m_thread.start();
        moveToThread(&m_thread);
        QMetaObject::invokeMethod(this, [this] { setUp(); }, Qt::BlockingQueuedConnection);
    }
    void stop()
    {
        QMetaObject::invokeMethod(this, [this] { tearDown(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_port; }
    void setCutting(bool on) { m_cutting = on; }
    int cuts() const { return m_cuts; }

private:
    void setUp()
    {
        m_server = new QTcpServer(this);
        m_server->listen(QHostAddress::LocalHost, 0);
        m_port = m_server->serverPort();
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server->nextPendingConnection()) {
                auto *upstream = new QTcpSocket(this);
                m_pairs.append(qMakePair(client, upstream));
                connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] { upstream->write(client->readAll()); });
                connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
                connect(upstream, &QTcpSocket::connected, upstream, [client, upstream] { upstream->write(client->readAll()); });
                connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
                connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
                upstream->connectToHost(QHostAddress::LocalHost, m_target);
            }
        });
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, [this] {
            if (m_cutting)
                cutAll();
            m_timer->start(10 + int(m_random.bounded(111)));
        });
        m_timer->start(10);
    }
    void cutAll()
    {
        bool any = false;
        for (const auto &[client, upstream] : std::as_const(m_pairs)) {
            if (client->state() == QAbstractSocket::ConnectedState)
                any = true;
            client->abort();
            upstream->abort();
            client->deleteLater();
            upstream->deleteLater();
        }
        m_pairs.clear();
        if (any)
            ++m_cuts;
    }
    void tearDown()
    {
        m_cutting = false;
        cutAll();
        delete m_timer;
        delete m_server;
    }

    QThread m_thread;
    quint16 m_target;
    std::atomic<quint16> m_port{0};
    std::atomic<bool> m_cutting{false};
    std::atomic<int> m_cuts{0};
    QTcpServer *m_server = nullptr;
    QTimer *m_timer = nullptr;
    QList<QPair<QTcpSocket *, QTcpSocket *>> m_pairs;
    QRandomGenerator m_random{20261213};
};

// Loads the functions, registers the store (store: how its login reaches head
// office), and leaves only the sold lines to send.
QString prepareHeadOffice(const QSqlDatabase &head, Db::ConnectionSpec *store)
{
    const QString failure = LoadHeadOfficeFunctions(head);
    if (!failure.isEmpty())
        return failure;
    *store = RegisterStore(head, Store);
    Exec(QStringLiteral("UPDATE Users SET Flag = 1"));
    Exec(QStringLiteral("UPDATE ShangPin SET Flag = 1"));
    return {};
}

// Adds count sold lines (IDs after the existing ones) with values that differ row by row.
void addLines(int count)
{
    WriteGuard tx;
    SqlQuery line(Db::connection());
    line.prepare(QStringLiteral("INSERT INTO SellRecord(SellNum, Name, BianHao, DanJia, DanWei, ZheKou, ShuLiang, JinE, "
                                "Nian, Yue, Ri, CreateDt, Flag) VALUES (:SellNum, :Name, :BianHao, :DanJia, '杯', 10, "
                                ":ShuLiang, :JinE, 2026, 12, 13, :CreateDt, 0)"));
    for (int i = 0; i < count; ++i) {
        const double price = 1 + (i % 97) * 0.37;
        const double qty = 1 + i % 7;
        line.bind(QStringLiteral(":SellNum"), QStringLiteral("T%1").arg(i / 4))
            .bind(QStringLiteral(":Name"), QStringLiteral("商品'%1;").arg(i))
            .bind(QStringLiteral(":BianHao"), QStringLiteral("69%1").arg(i % 1013))
            .bind(QStringLiteral(":DanJia"), price)
            .bind(QStringLiteral(":ShuLiang"), qty)
            .bind(QStringLiteral(":JinE"), price * qty)
            .bind(QStringLiteral(":CreateDt"), Db::dateTimeText(Clock::now().addSecs(i)))
            .exec();
    }
    tx.commit();
}

// Every local sold line of the store is at head office exactly once with the same values.
void verifyStoreExactlyOnce(const QSqlDatabase &head, const QSqlDatabase &shop, const QString &store, int expected)
{
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("Flag < 1"), {}, shop), 0);
    QCOMPARE(RowCount(QStringLiteral("upload.sellrecord"), QStringLiteral("dianpubianhao = :s"), {{QStringLiteral("s"), store}}, head),
             expected);
    SqlQuery remote(head);
    remote.prepare(QStringLiteral("SELECT id, name, danjia, shuliang, jine, createdt FROM upload.sellrecord "
                                  "WHERE dianpubianhao = :s ORDER BY id"))
        .bind(QStringLiteral(":s"), store)
        .exec();
    SqlQuery local(shop);
    local.exec(QStringLiteral("SELECT ID, Name, DanJia, ShuLiang, JinE, CreateDt FROM SellRecord ORDER BY ID"));
    int rows = 0;
    while (local.next()) {
        QVERIFY(remote.next());
        QCOMPARE(remote.value(0).toLongLong(), local.value(0).toLongLong());
        QCOMPARE(remote.value(1).toString(), local.value(1).toString());
        QCOMPARE(remote.value(2).toDouble(), local.value(2).toDouble());
        QCOMPARE(remote.value(3).toDouble(), local.value(3).toDouble());
        QCOMPARE(remote.value(4).toDouble(), local.value(4).toDouble());
        QCOMPARE(remote.value(5).toDateTime(), Db::parseDateTime(local.value(5)));
        ++rows;
    }
    QVERIFY(!remote.next());
    QCOMPARE(rows, expected);
}

void verifyExactlyOnce(const QSqlDatabase &head, int expected)
{
    QCOMPARE(ScalarValue(QStringLiteral("SELECT COUNT(*) FROM upload.sellrecord"), {}, head).toInt(), expected);
    verifyStoreExactlyOnce(head, Db::connection(), Store, expected);
}

// Head office holds every insert of a sold line with an ID above HeldFromId while the
// test's session holds the lock HoldLock (a statement in flight, as on a slow server).
constexpr int HeldFromId = 1000;
constexpr int HoldLock = 4242;
void holdInsertsAtHeadOffice(const QSqlDatabase &head)
{
    SqlQuery(head).exec(QStringLiteral("CREATE FUNCTION public.test_hold_insert() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                        "IF NEW.id > %1 THEN PERFORM pg_advisory_lock_shared(%2); PERFORM pg_advisory_unlock_shared(%2); END IF; "
                        "RETURN NEW; END $$")
                            .arg(HeldFromId)
                            .arg(HoldLock));
    SqlQuery(head).exec(QStringLiteral("CREATE TRIGGER test_hold_insert BEFORE INSERT ON upload.sellrecord FOR EACH ROW "
                                       "EXECUTE FUNCTION public.test_hold_insert()"));
    SqlQuery(head).exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(HoldLock));
}

int heldStatements(const QSqlDatabase &head)
{
    return ScalarValue(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event = 'advisory'"), {}, head).toInt();
}

} // namespace

class TestChainFaults : public QObject
{
    Q_OBJECT

private slots:
    void connectionCutAtRandomMoments_data();
    void connectionCutAtRandomMoments();
    void killedMidBatchConverges_data();
    void killedMidBatchConverges();
    void killedMidReUploadConverges_data();
    void killedMidReUploadConverges();
    void synchronisersOutliveHeadOfficeOutage_data();
    void synchronisersOutliveHeadOfficeOutage();
};

void TestChainFaults::connectionCutAtRandomMoments_data()
{
    QTest::addColumn<Uploader::Mode>("mode");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("batch");
    QTest::newRow("batches") << Uploader::Mode::Batched << 20000 << 200;
    QTest::newRow("one call per row") << Uploader::Mode::PerRow << 2000 << 1000;
}

void TestChainFaults::connectionCutAtRandomMoments()
{
    QFETCH(Uploader::Mode, mode);
    QFETCH(int, rows);
    QFETCH(int, batch);
    TestShop shop;
    PG_DATABASE(pg);
    Db::ConnectionSpec spec;
    QCOMPARE(prepareHeadOffice(pg.db(), &spec), QString());
    addLines(rows);

    CuttingProxy proxy(quint16(spec.port));
    proxy.start();
    spec.port = proxy.port();
    Uploader up(Db::connection(), [spec] { return Db::open(spec, QStringLiteral("ThroughProxy")); }, Store, {});
    up.setMode(mode);
    up.setBatchSize(batch);
    proxy.setCutting(true);
    int failures = 0;
    int attempts = 0;
    // Cuts go on for the whole upload; it is retried until nothing is pending.
    int cutWhileSending = 0;
    while (LocalPending(QStringLiteral("SellRecord")) > 0 || proxy.cuts() < 100) {
        QVERIFY2(++attempts < 20000, "the upload does not converge");
        const int before = LocalPending(QStringLiteral("SellRecord"));
        if (!up.FullUpload()) {
            ++failures;
            const int after = LocalPending(QStringLiteral("SellRecord"));
            if (after < before && after > 0)
                ++cutWhileSending;
        }
        if (LocalPending(QStringLiteral("SellRecord")) == 0 && proxy.cuts() < 100) {
            // Everything arrived before enough cuts: send it all again under cuts.
            Exec(QStringLiteral("UPDATE SellRecord SET Flag = 0"));
        }
    }
    proxy.stop();
    QVERIFY2(proxy.cuts() >= 100, qPrintable(QString::number(proxy.cuts())));
    QVERIFY(failures > 0);
    qInfo("%d cuts, %d failed uploads (%d of them after sending some rows), %d attempts", proxy.cuts(), failures,
          cutWhileSending, attempts);
    QVERIFY(cutWhileSending > 0);
    verifyExactlyOnce(pg.db(), rows);
}

void TestChainFaults::killedMidBatchConverges_data()
{
    QTest::addColumn<QString>("crashAt");
    QTest::newRow("head office has the batch, the store has not marked it") << QStringLiteral("upload-batch-sent");
    QTest::newRow("batch marked, next one not started") << QStringLiteral("upload-batch-marked");
}

void TestChainFaults::killedMidBatchConverges()
{
    QFETCH(QString, crashAt);
    TestShop shop;
    PG_DATABASE(pg);
    Db::ConnectionSpec spec;
    QCOMPARE(prepareHeadOffice(pg.db(), &spec), QString());
    addLines(1000);
    Db::closeAll();

    const QStringList args{shop.databasePath(), spec.host, QString::number(spec.port), spec.databaseName, spec.user, Store};
    QProcess crashing;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVANE_CRASH_AT"), crashAt);
    crashing.setProcessEnvironment(env);
    crashing.start(QStringLiteral(CHAIN_UPLOADER), args);
    QVERIFY(crashing.waitForFinished(60000));
    QCOMPARE(crashing.exitStatus(), QProcess::CrashExit);
    // Killed after head office took the first batch: at most the next batch may have
    // been sent too (the mark of one batch runs while the next is sent).
    const int atHeadOffice = ScalarValue(QStringLiteral("SELECT COUNT(*) FROM upload.sellrecord"), {}, pg.db()).toInt();
    QVERIFY2(atHeadOffice == 100 || (atHeadOffice == 200 && crashAt == QLatin1String("upload-batch-marked")),
             qPrintable(QString::number(atHeadOffice)));
    QCOMPARE(LocalPending(QStringLiteral("SellRecord")), crashAt == QLatin1String("upload-batch-sent") ? 1000 : 900);
    Db::closeAll();

    QProcess restarted;
    restarted.start(QStringLiteral(CHAIN_UPLOADER), args);
    QVERIFY(restarted.waitForFinished(60000));
    QCOMPARE(restarted.exitStatus(), QProcess::NormalExit);
    QCOMPARE(restarted.exitCode(), 0);
    verifyExactlyOnce(pg.db(), 1000);
}

void TestChainFaults::killedMidReUploadConverges_data()
{
    QTest::addColumn<QString>("crashAt");
    QTest::addColumn<int>("headRowsLeft");
    QTest::newRow("every local row pending again, head office not yet cleared") << QStringLiteral("reupload-local-reset") << 301;
    QTest::newRow("head office cleared, the request not yet cleared") << QStringLiteral("reupload-head-office-cleared") << 0;
}

// A re-upload killed part-way is finished by the next start: head office ends with
// every row of the store once, with the store's values, and nothing of before.
void TestChainFaults::killedMidReUploadConverges()
{
    QFETCH(QString, crashAt);
    QFETCH(int, headRowsLeft);
    TestShop shop;
    PG_DATABASE(pg);
    Db::ConnectionSpec spec;
    QCOMPARE(prepareHeadOffice(pg.db(), &spec), QString());
    addLines(300);
    {
        Uploader up(Db::connection(), [spec] { return Db::open(spec, QStringLiteral("Head")); }, Store, {});
        QVERIFY(up.FullUpload());
    }
    // Head office's copy differs from the store's, and holds a row the store no longer has.
    Exec(QStringLiteral("UPDATE upload.sellrecord SET name = '旧'"), {}, pg.db());
    Exec(QStringLiteral("INSERT INTO upload.sellrecord(dianpubianhao, id, name) VALUES ('S001', 999999, '旧')"), {}, pg.db());
    Db::closeAll();

    const QStringList args{shop.databasePath(), spec.host, QString::number(spec.port), spec.databaseName, spec.user, Store};
    QProcess crashing;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVANE_CRASH_AT"), crashAt);
    crashing.setProcessEnvironment(env);
    crashing.start(QStringLiteral(CHAIN_UPLOADER), args + QStringList{QStringLiteral("reupload")});
    QVERIFY(crashing.waitForFinished(60000));
    QCOMPARE(crashing.exitStatus(), QProcess::CrashExit);
    QCOMPARE(ScalarValue(QStringLiteral("SELECT COUNT(*) FROM upload.sellrecord"), {}, pg.db()).toInt(), headRowsLeft);
    QCOMPARE(LocalPending(QStringLiteral("SellRecord")), 300);
    QVERIFY(Uploader::ReUploadPending(Db::connection()));
    Db::closeAll();

    // The next start only uploads: the stored request makes it finish the re-upload first.
    QProcess restarted;
    restarted.start(QStringLiteral(CHAIN_UPLOADER), args);
    QVERIFY(restarted.waitForFinished(60000));
    QCOMPARE(restarted.exitStatus(), QProcess::NormalExit);
    QCOMPARE(restarted.exitCode(), 0);
    verifyExactlyOnce(pg.db(), 300);
    QVERIFY(!Uploader::ReUploadPending(Db::connection()));
}

void TestChainFaults::synchronisersOutliveHeadOfficeOutage_data()
{
    QTest::addColumn<bool>("downAtStart");
    QTest::newRow("head office refuses connections when the stores start") << true;
    QTest::newRow("head office restarts while a batch of every store is in flight") << false;
}

// Three stores, each with its own shop database and synchroniser, 2,500 sold lines each
// (batches of 1,000): head office is down when they start, or restarts while the
// second batch of every store is held at head office. The synchronisers wait and try
// again by themselves, saying so; every store's lines arrive once, with their values.
void TestChainFaults::synchronisersOutliveHeadOfficeOutage()
{
    QFETCH(bool, downAtStart);
    const QStringList stores{QStringLiteral("S001"), QStringLiteral("S002"), QStringLiteral("S003")};
    constexpr int lines = 2500;
    TestShop shop;
    PG_DATABASE(pg);
    QString error;
    PgServer *server = PgServer::instance(&error);
    QVERIFY2(server, qPrintable(error));
    QCOMPARE(LoadHeadOfficeFunctions(pg.db()), QString());
    Exec(QStringLiteral("UPDATE Users SET Flag = 1"));
    Exec(QStringLiteral("UPDATE ShangPin SET Flag = 1"));
    addLines(lines);
    QList<TThreadQuery::Settings> settings;
    for (const QString &store : stores) {
        TThreadQuery::Settings one;
        one.local.databaseName = shop.appDir() + store + QStringLiteral(".db");
        Exec(QStringLiteral("VACUUM INTO :file"), {{QStringLiteral("file"), one.local.databaseName}});
        one.headOffice = RegisterStore(pg.db(), store);
        one.storeNumber = store;
        one.pollMs = 20;
        one.retryFirstMs = 50;
        one.retryMostMs = 400;
        settings << one;
    }
    SyncHealth::Clear();
    QSignalSpy statuses(AppEvents::instance(), &AppEvents::syncStatus);
    const auto saidRetrying = [&statuses] {
        for (const QList<QVariant> &status : std::as_const(statuses)) {
            if (status.at(0).toString().startsWith(QStringLiteral("连接总部失败，")))
                return true;
        }
        return false;
    };
    // A failed check leaves head office running for the next test.
    struct ServerBack
    {
        PgServer *server;
        bool down = false;
        ~ServerBack()
        {
            if (down)
                server->startAgain();
        }
    } back{server};
    if (downAtStart) {
        back.down = true;
        QCOMPARE(server->shutDown(), QString());
    } else {
        holdInsertsAtHeadOffice(pg.db());
    }

    std::vector<std::unique_ptr<TThreadQuery>> threads;
    for (const TThreadQuery::Settings &one : std::as_const(settings)) {
        threads.push_back(std::make_unique<TThreadQuery>(one));
        threads.back()->start();
    }
    if (downAtStart) {
        QTRY_VERIFY_WITH_TIMEOUT(saidRetrying(), 20000);
        QVERIFY(!SyncHealth::RetryError().isEmpty());
    } else {
        // The first batch of every store is in, the second is held there.
        QTRY_COMPARE_WITH_TIMEOUT(heldStatements(pg.db()), int(stores.size()), 30000);
        for (const QString &store : stores)
            QCOMPARE(RowCount(QStringLiteral("upload.sellrecord"), QStringLiteral("dianpubianhao = :s"), {{QStringLiteral("s"), store}},
                              pg.db()),
                     HeldFromId);
        back.down = true;
        QCOMPARE(server->shutDown(), QString());
    }
    for (const auto &thread : threads)
        QVERIFY(thread->isRunning());
    back.down = false;
    QCOMPARE(server->startAgain(), QString());
    const QSqlDatabase head = pg.reconnect();

    std::vector<std::unique_ptr<DatabaseFile>> shops;
    for (const TThreadQuery::Settings &one : std::as_const(settings))
        shops.push_back(std::make_unique<DatabaseFile>(one.local.databaseName));
    const auto pendingEverywhere = [&shops] {
        int pending = 0;
        for (const auto &file : shops)
            pending += RowCount(QStringLiteral("SellRecord"), QStringLiteral("Flag < 1"), {}, file->db());
        return pending;
    };
    QTRY_COMPARE_WITH_TIMEOUT(pendingEverywhere(), 0, 60000);
    QVERIFY(saidRetrying());
    for (const auto &thread : threads) {
        QVERIFY(thread->isRunning());
        QVERIFY(!thread->failed());
    }
    QTRY_VERIFY(SyncHealth::RetryError().isEmpty());
    for (auto &thread : threads) {
        thread->requestStop();
        QVERIFY(thread->wait(30000));
    }
    for (int i = 0; i < stores.size(); ++i)
        verifyStoreExactlyOnce(head, shops.at(i)->db(), stores.at(i), lines);
    QCOMPARE(RowCount(QStringLiteral("upload.sellrecord"), QString(), {}, head), lines * int(stores.size()));
}

QTEST_GUILESS_MAIN(TestChainFaults)
#include "tst_chainfaults.moc"
