// A store reaching head office through PgBouncer in transaction mode, as a store's
// login: each of its transactions may run on another server connection, so nothing
// it does may rest on what an earlier transaction left on a session (a statement
// prepared in SQL, a setting). The pooler here hands one login's transactions in a
// row to its two server connections in turn.

#include "AppGlobals.h"
#include "Builders.h"
#include "ChainTestSupport.h"
#include "HeadOfficeLink.h"
#include "MyDataModule.h"
#include "PgBouncer.h"
#include "TestFixture.h"
#include "TopUp.h"
#include "Uploader.h"

#include <QTest>

Q_DECLARE_METATYPE(Uploader::Mode)

namespace {

const QString Store = QStringLiteral("S0001");
const QString Card = QStringLiteral("66001");

// Head office with its functions, store S0001's login with a password, and a pooler
// in front of it with two server connections for the login, used in turn.
struct PooledHeadOffice
{
    PgDatabase pg;
    QString error;
    Db::ConnectionSpec store;   // through the pooler
    std::unique_ptr<PgBouncer> pooler;

    PooledHeadOffice()
    {
        if (!pg.isOpen()) {
            error = pg.error();
            return;
        }
        error = LoadHeadOfficeFunctions(pg.db());
        if (!error.isEmpty())
            return;
        Db::ConnectionSpec direct = RegisterStore(pg.db(), Store);
        PgBouncer::SetPassword(pg.db(), direct, QStringLiteral("store-pass'1"));
        PgBouncer::Limits limits;
        limits.maxServerConnections = 4;
        limits.poolSize = 2;
        limits.roundRobin = true;
        pooler = std::make_unique<PgBouncer>(pg.db(), limits);
        error = pooler->error();
        if (!error.isEmpty())
            return;
        store = pooler->through(direct);
        holdTwoServerConnections();
    }

    // Two transactions of the login open at once: its pool holds two server
    // connections from now on.
    void holdTwoServerConnections()
    {
        try {
            const QSqlDatabase a = Db::open(store, QStringLiteral("PoolWarmA"));
            const QSqlDatabase b = Db::open(store, QStringLiteral("PoolWarmB"));
            {
                WriteGuard first(a);
                ScalarValue(QStringLiteral("SELECT 1"), {}, a);
                WriteGuard second(b);
                ScalarValue(QStringLiteral("SELECT 1"), {}, b);
                second.commit();
                first.commit();
            }
        } catch (const DbError &failure) {
            error = failure.text() + QLatin1Char('\n') + pooler->log();
        }
        for (const char *name : {"PoolWarmA", "PoolWarmB"}) {
            QSqlDatabase::database(QLatin1String(name), false).close();
            QSqlDatabase::removeDatabase(QLatin1String(name));
        }
    }

    // Server connections of the store's login (the fixture's own excluded).
    int storeBackends() const
    {
        return ScalarValue(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = :u"),
                           {{QStringLiteral("u"), store.user}}, pg.db())
            .toInt();
    }
};

} // namespace

class TestHeadOfficePooler : public QObject
{
    Q_OBJECT

private slots:
    void uploadArrivesOnce_data();
    void uploadArrivesOnce();
    void memberTopUpAndStatementLimit();
};

void TestHeadOfficePooler::uploadArrivesOnce_data()
{
    QTest::addColumn<Uploader::Mode>("mode");
    QTest::newRow("one call per row") << Uploader::Mode::PerRow;
    QTest::newRow("batches") << Uploader::Mode::Batched;
}

void TestHeadOfficePooler::uploadArrivesOnce()
{
    QFETCH(Uploader::Mode, mode);
    if (PgBouncer::executable().isEmpty())
        QSKIP("pgbouncer is not installed (./corvane setup installs it)");
    TestShop shop;
    PooledHeadOffice head;
    QVERIFY2(head.error.isEmpty(), qPrintable(head.error));
    for (int i = 0; i < 12; ++i) {
        AddLog(QStringLiteral("日志%1").arg(i));
        AddSoldLine(QStringLiteral("2026121300%1").arg(i % 3), QStringLiteral("珍珠奶茶%1").arg(i), 1 + i, 12.5);
    }

    const Db::ConnectionSpec spec = head.store;
    QStringList statuses;
    Uploader::Hooks hooks;
    hooks.status = [&statuses](const QString &text) { statuses << text; };
    {
        Uploader up(Db::connection(), [spec] { return Db::open(spec, QStringLiteral("PooledUpload")); }, Store, hooks);
        up.setMode(mode);
        up.setBatchSize(5);   // several statements in a row on one connection
        QVERIFY2(up.FullUpload(), qPrintable(statuses.join(QLatin1Char('\n')) + QLatin1Char('\n') + head.pooler->log()));
    }
    QSqlDatabase::database(QStringLiteral("PooledUpload"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("PooledUpload"));

    QCOMPARE(LocalPending(QStringLiteral("RiZhi")), 0);
    QCOMPARE(LocalPending(QStringLiteral("SellRecord")), 0);
    QCOMPARE(RowCount(QStringLiteral("upload.rizhi"), QStringLiteral("dianpubianhao = :s"), {{QStringLiteral("s"), Store}},
                      head.pg.db()),
             12);
    QCOMPARE(ScalarValue(QStringLiteral("SELECT count(DISTINCT id) || '/' || count(*) || '/' || sum(shuliang) "
                                        "FROM upload.sellrecord WHERE dianpubianhao = :s"),
                         {{QStringLiteral("s"), Store}}, head.pg.db())
                 .toString(),
             QStringLiteral("12/12/78"));
    // The store's work went over the pooler's two server connections, never more.
    QCOMPARE(head.storeBackends(), 2);
}

// A top-up through the pooler is made once, and every statement of the member
// worker runs under the head-office statement limit whichever server connection
// it lands on.
void TestHeadOfficePooler::memberTopUpAndStatementLimit()
{
    if (PgBouncer::executable().isEmpty())
        QSKIP("pgbouncer is not installed (./corvane setup installs it)");
    TestShop shop;
    shop.dm().SetConfigStr(QStringLiteral("ComboBox_Type"), QStringLiteral("连锁版"), 1);
    App().StoreNumber = Store;
    PooledHeadOffice head;
    QVERIFY2(head.error.isEmpty(), qPrintable(head.error));
    AddMember({.CID = Card, .Name = QStringLiteral("王五"), .PID = 1, .ChuZhi = 20}, head.pg.db());

    HeadOfficeLink::UseForMembers(HeadOfficeParams(head.store));
    struct Reset
    {
        ~Reset() { HeadOfficeLink::CloseSessionConnection(); }
    } reset;

    const TopUpResult result = TopUpCard(memberConnection(), {Card, QStringLiteral("20"), QStringLiteral("王五"), QStringLiteral("100")});
    QVERIFY2(result, qPrintable(result.refusal + QLatin1Char('\n') + head.pooler->log()));
    QCOMPARE(ScalarValue(QStringLiteral("SELECT ChuZhi FROM HuiYuan WHERE CID = :c"), {{QStringLiteral("c"), Card}}, head.pg.db())
                 .toDouble(),
             120.0);
    QCOMPARE(RowCount(QStringLiteral("ChongZhiRecord"), QStringLiteral("CID = :c and ChongZhi = 100"), {{QStringLiteral("c"), Card}}), 1);

    QStringList limits;
    const QString failure = RunOnMemberConnection([&](const QSqlDatabase &members) {
        for (int i = 0; i < 4; ++i)
            limits << ScalarValue(QStringLiteral("SHOW statement_timeout"), {}, members).toString();
    });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(limits, QStringList(4, QStringLiteral("20s")));
}

QTEST_GUILESS_MAIN(TestHeadOfficePooler)
#include "tst_headofficepooler.moc"
