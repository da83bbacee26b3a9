// The store's upload to head office against a real PostgreSQL head office loaded
// with headoffice/migrate.sql: what is sent, in which form, what is marked, and the
// answers of head office that stop or pass a row; one call per row and batches.

#include "AppEvents.h"
#include "AppGlobals.h"
#include "ChainTestSupport.h"
#include "Clock.h"
#include "HeadOfficeLink.h"
#include "MyDataModule.h"
#include "Replenishment.h"
#include "SecretStore.h"
#include "SyncHealth.h"
#include "TestFixture.h"
#include "ThreadQuery.h"
#include "Uploader.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

// Tests the store's Uploader, the head office link settings, the secret store, the background
// synchroniser and the retry delay, against a local shop database and a PostgreSQL head office.
// Each upload test builds a Chain, registers the store to get its login, writes local rows, and
// then runs FullUpload, UploadPeiHuo or ReUploadReset. It then compares the upload schema at head
// office with the local pending count and with SyncHealth. Most upload tests run once per
// Uploader::Mode through addModeRows, and the metatype declaration here is what lets QFETCH carry
// that enum. The status hook collects progress text, and the sent hook lets a test change local
// rows while a delivery is not yet marked.
Q_DECLARE_METATYPE(Uploader::Mode)

namespace {

// Store number used by almost every test; "S002" stands for a second store wherever rows of
// another store are needed at head office.
const QString Store = QStringLiteral("S001");

// A shop and a head office with the functions loaded; the uploader under test
// connects with the store's login (made by RegisterStore).
struct Chain
{
    // Local shop database for the test; it lives as long as the Chain, so every local Exec and
    // LocalPending in a test runs against it.
    TestShop shop;
    // Head office database; when it cannot be opened, the Chain is not ready and why() reports the
    // open error instead of a load error.
    PgDatabase pg;
    // Text returned by LoadHeadOfficeFunctions; an empty string means the functions loaded.
    QString loadError;
    // Every status text the uploader reported, in order, so tests can check constLast() for the
    // final outcome or contains() for a progress line.
    QStringList statuses;
    // Store login at head office; it is empty until a test assigns the result of RegisterStore,
    // and the uploader's opener copies it when uploader() is called.
    Db::ConnectionSpec store;

    // Loads the head office functions only when the database opened; otherwise loadError stays
    // empty and the pg error explains the failure.
    Chain()
    {
        if (pg.isOpen())
            loadError = LoadHeadOfficeFunctions(pg.db());
    }
    // Both conditions are needed: an open database without the functions would fail every upload
    // for an unrelated reason.
    bool ready() const { return pg.isOpen() && loadError.isEmpty(); }
    QString why() const { return pg.isOpen() ? loadError : pg.error(); }
    QSqlDatabase head() const { return pg.db(); }

    // Builds an uploader that reads the local connection and opens head office through a lambda
    // holding a copy of the store login. Because the copy is taken here, assign chain.store before
    // calling this. The status hook captures this, so the Chain must outlive the returned
    // uploader.
    Uploader uploader(Uploader::Mode mode, const QString &store = Store)
    {
        Uploader::Hooks hooks;
        hooks.status = [this](const QString &text) { statuses << text; };
        const Db::ConnectionSpec spec = this->store;
        // The opener runs each time the uploader needs head office, always under the same
        // connection name, so successive uploaders in one test reuse that name.
        Uploader up(Db::connection(), [spec] { return Db::open(spec, QStringLiteral("UploaderUnderTest")); }, store, hooks);
        up.setMode(mode);
        // With 7 rows per batch, 10 rows go as 7 then 3 and 20 rows as 7, 7 then 6, so small tests
        // still cover several batches and a short last one.
        up.setBatchSize(7);   // several batches from a few rows
        return up;
    }
};

// Declares a Chain named by the argument and stops the test with the reason when head office is
// not ready; QVERIFY2 returns from the test function, so nothing after it runs.
#define CHAIN(var)                                                                                              \
    Chain var;                                                                                                  \
    QVERIFY2(var.ready(), qPrintable(QStringLiteral("head office: ") + var.why()))

// Counts rows of a table in head office's upload schema; the table name is prefixed with
// "upload.", and where is passed through to RowCount unchanged.
int headRows(const Chain &chain, const QString &table, const QString &where = QString())
{
    return RowCount(QStringLiteral("upload.") + table, where, {}, chain.head());
}

// Gives a test two data rows, one per mode, so the same assertions must hold for one call per row
// and for batches.
void addModeRows()
{
    QTest::addColumn<Uploader::Mode>("mode");
    QTest::newRow("one call per row") << Uploader::Mode::PerRow;
    QTest::newRow("batches") << Uploader::Mode::Batched;
}

} // namespace

// Upload tests against a real head office plus the settings, thread and retry tests; QTest runs
// the slots in declaration order, each _data slot feeding the slot of the same name.
class TestChainUpload : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so errors and success times recorded by
    // an earlier run cannot satisfy a later test's SyncHealth checks.
    void init() { SyncHealth::Clear(); }
    void everyTableArrivesWithItsValues_data() { addModeRows(); }
    void everyTableArrivesWithItsValues();
    void rowAlreadyAtHeadOfficeIsMarked_data() { addModeRows(); }
    void rowAlreadyAtHeadOfficeIsMarked();
    void secondRunSendsOnlyPendingRows_data() { addModeRows(); }
    void secondRunSendsOnlyPendingRows();
    void changedRowsGoThroughTheUpdatePass_data() { addModeRows(); }
    void changedRowsGoThroughTheUpdatePass();
    void changedRowsWithoutUpdateFunctionAreNotPending();
    void rowsChangedWhileInFlightConverge_data() { addModeRows(); }
    void keyClashStaysPendingAndIsReported_data() { addModeRows(); }
    void keyClashStaysPendingAndIsReported();
    void rowsChangedWhileInFlightConverge();
    void storeCheckAtHeadOffice_data();
    void storeCheckAtHeadOffice();
    void deletionsArePassedOn();
    void reUploadSendsEverythingAgain();
    void replenishmentRequestsGoOnce();
    void replenishmentAddedWhileSentArrives();
    void autoModeUsesBatchesWhenOffered();
    void autoModeGoesRowByRowOnlyWithoutBatchFunction_data();
    void autoModeGoesRowByRowOnlyWithoutBatchFunction();
    void columnsAppendedAtHeadOfficeTakeTheirDefaults_data() { addModeRows(); }
    void columnsAppendedAtHeadOfficeTakeTheirDefaults();
    void columnMissingAtHeadOfficeIsRefusedInWords();
    void migrationRunsTwice();
    void connectionSpecFromSettings_data();
    void connectionSpecFromSettings();
    void passwordWithQuotesAndSemicolonConnects();
    void passwordGoesToTheSecretFileOnly();
    void standAloneNeverStarts();
    void noStoreNumberEndsAtOnce();
    void threadUploadsSuspendsAndReUploads();
    void retryDelaysDoubleUpToTheLongest_data();
    void retryDelaysDoubleUpToTheLongest();
};

void TestChainUpload::everyTableArrivesWithItsValues()
{
    QFETCH(Uploader::Mode, mode);
    CHAIN(chain);
    chain.store = RegisterStore(chain.head(), Store);
    // Kept as text so the top-up's createdt at head office can be compared with the same value
    // parsed back.
    const QString now = Db::dateTimeText(Clock::now());
    // The ticket supplies the payment method and card number that the sold line must carry to head
    // office.
    AddTicket(QStringLiteral("20261213100000"), QStringLiteral("储值卡"), QStringLiteral("C-88"));
    Exec(QStringLiteral("INSERT INTO PeiSong(PeiSongNum, SellNum, TiHuoDt, Flag) VALUES ('P1', '20261213100000', '2026-12-14 15:30:00', 0)"));
    // Two units at 12.5 each: head office must receive jine 25.0 for this line.
    const qint64 line = AddSoldLine(QStringLiteral("20261213100000"), QStringLiteral("珍珠奶茶"), 2, 12.5);
    Exec(QStringLiteral("UPDATE SellRecord SET PeiSongNum = 'P1' WHERE ID = :ID"), {{QStringLiteral("ID"), line}});
    // Twenty log rows: in batches they go as 7, 7 and 6, and the progress line must still reach 20
    // of 20.
    for (int i = 0; i < 20; ++i)
        AddLog(QStringLiteral("日志%1").arg(i));
    const qint64 topUp = Db::InsertReturningId(
        Db::connection(),
        QStringLiteral("INSERT INTO ChongZhiRecord(Name, CID, ChongZhi, CreateDt, UserID, UserName, Flag) "
                       "VALUES ('王', 'C-88', 100, :Dt, 1, '收银员甲', 0)"),
        {{QStringLiteral("Dt"), now}});
    Exec(QStringLiteral("INSERT INTO ShangHuoCheHuo(Name, ShuLiang, UID, Operate, \"Check\", DanWei, BianHao, CreateDt, Flag) "
                        "VALUES ('蛋糕', 3, '1', '上货', 0, '个', 'B1', :Dt, 0)"),
         {{QStringLiteral("Dt"), now}});
    Exec(QStringLiteral("INSERT INTO ShangPin(ID, Name, DanJia, CuXiaoJia, ShuLiang, PIDs, Flag) VALUES (900, '红茶', 8, 7, 40, ',1,', 0)"));
    Exec(QStringLiteral("INSERT INTO YuanGong(Name, Sex, Phone, Flag) VALUES ('李', '女', '123', 0)"));
    Exec(QStringLiteral("INSERT INTO ZhangWu(Name, JinE, LeiBie, FaShengDt, CreateDt, UName, Flag) VALUES ('房租', -3000, '支出', :Dt, :Dt, '管理员', 0)"),
         {{QStringLiteral("Dt"), now}});
    // Users rows with Flag below 1 are the pending ones; head office must end with exactly this
    // many users.
    const int users = RowCount(QStringLiteral("Users"), QStringLiteral("Flag < 1"));

    Uploader up = chain.uploader(mode);
    QVERIFY(up.FullUpload());
    QCOMPARE(chain.statuses.constLast(), QStringLiteral("数据同步完成~"));
    QVERIFY(chain.statuses.contains(QStringLiteral("日志数据传输完毕")));
    QVERIFY(chain.statuses.contains(QStringLiteral("正在传输日志数据，共20条，当前第20条")));

    // Every table the uploader knows must be left with nothing pending, not only the tables given
    // rows above.
    for (const UploadTable &table : UploadTables::all())
        QCOMPARE(LocalPending(table.table), 0);
    QCOMPARE(headRows(chain, QStringLiteral("rizhi")), 20);
    QCOMPARE(headRows(chain, QStringLiteral("users")), users);
    QCOMPARE(headRows(chain, QStringLiteral("shanghuochehuo")), 1);
    QCOMPARE(headRows(chain, QStringLiteral("yuangong")), 1);
    // The sold line carries its ticket's payment and card, and its order's pick-up time.
    const QVariantMap sold = FirstRow(QStringLiteral("SELECT * FROM upload.sellrecord WHERE id = :id"), {{QStringLiteral("id"), line}}, chain.head());
    QCOMPARE(sold.value(QStringLiteral("dianpubianhao")).toString(), Store);
    QCOMPARE(sold.value(QStringLiteral("name")).toString(), QStringLiteral("珍珠奶茶"));
    // The amount is derived from quantity times price, 2 × 12.5, not copied from a stored field.
    QCOMPARE(sold.value(QStringLiteral("jine")).toDouble(), 25.0);
    QCOMPARE(sold.value(QStringLiteral("zhifushouduan")).toString(), QStringLiteral("储值卡"));
    QCOMPARE(sold.value(QStringLiteral("huiyuankahao")).toString(), QStringLiteral("C-88"));
    QCOMPARE(sold.value(QStringLiteral("tihuodt")).toDateTime(), QDateTime(QDate(2026, 12, 14), QTime(15, 30)));
    QCOMPARE(sold.value(QStringLiteral("dingzuo")).toString(), QStringLiteral("是"));
    QCOMPARE(sold.value(QStringLiteral("check")).toInt(), 1);
    // The top-up's operator is its UserName.
    const QVariantMap top = FirstRow(QStringLiteral("SELECT * FROM upload.chongzhirecord WHERE id = :id"), {{QStringLiteral("id"), topUp}}, chain.head());
    QCOMPARE(top.value(QStringLiteral("uname")).toString(), QStringLiteral("收银员甲"));
    // The timestamp must survive the trip unchanged, so it is compared with the local text parsed
    // back rather than with the clock.
    QCOMPARE(top.value(QStringLiteral("createdt")).toDateTime(), Db::parseDateTime(now));
    const QVariantMap goods = FirstRow(QStringLiteral("SELECT * FROM upload.shangpin WHERE id = 900"), {}, chain.head());
    QCOMPARE(goods.value(QStringLiteral("pids")).toString(), QStringLiteral(",1,"));
    QCOMPARE(goods.value(QStringLiteral("cuxiaojia")).toDouble(), 7.0);
    const QVariantMap entry = FirstRow(QStringLiteral("SELECT * FROM upload.zhangwu"), {}, chain.head());
    QCOMPARE(entry.value(QStringLiteral("jine")).toDouble(), -3000.0);
    QCOMPARE(entry.value(QStringLiteral("uname")).toString(), QStringLiteral("管理员"));
    // A successful run records a success time per table in SyncHealth.
    QVERIFY(SyncHealth::Get(QStringLiteral("SellRecord")).lastSuccess.isValid());
}

// A row head office already holds with identical values counts as delivered: the upload marks it
// locally, adds no second copy and records no error.
void TestChainUpload::rowAlreadyAtHeadOfficeIsMarked()
{
    QFETCH(Uploader::Mode, mode);
    CHAIN(chain);
    chain.store = RegisterStore(chain.head(), Store);
    const qint64 id = AddLog(QStringLiteral("本店的"));
    AddLog(QStringLiteral("新的"));
    // Head office has the row already, with its values (a reply that never arrived last time).
    Exec(QStringLiteral("INSERT INTO upload.rizhi(dianpubianhao, id, miaoshu, createdt) VALUES (:s, :id, '本店的', :dt)"),
         {{QStringLiteral("s"), Store},
          {QStringLiteral("id"), id},
          {QStringLiteral("dt"), ScalarValue(QStringLiteral("SELECT CreateDt FROM RiZhi WHERE ID = :id"), {{QStringLiteral("id"), id}})}},
         chain.head());
    Uploader up = chain.uploader(mode);
    QVERIFY(up.FullUpload());
    QCOMPARE(LocalPending(QStringLiteral("RiZhi")), 0);
    // Two rows, not three: the row already held was not inserted again.
    QCOMPARE(headRows(chain, QStringLiteral("rizhi")), 2);
    QVERIFY(SyncHealth::Get(QStringLiteral("RiZhi")).lastError.isEmpty());
}

// A second run must send only rows that became pending after the first, and must leave already
// delivered rows untouched.
void TestChainUpload::secondRunSendsOnlyPendingRows()
{
    QFETCH(Uploader::Mode, mode);
    CHAIN(chain);
    chain.store = RegisterStore(chain.head(), Store);
    for (int i = 0; i < 10; ++i)
        AddLog(QStringLiteral("第一批%1").arg(i));
    QVERIFY(chain.uploader(mode).FullUpload());
    // Head office's copy is changed: a resend of the uploaded rows would overwrite or double it.
    Exec(QStringLiteral("UPDATE upload.rizhi SET miaoshu = '总部改过'"), {}, chain.head());
    AddLog(QStringLiteral("第二批"));
    QVERIFY(chain.uploader(mode).FullUpload());
    QCOMPARE(headRows(chain, QStringLiteral("rizhi")), 11);
    // All ten rows from the first run keep head office's text, so none of them was sent again.
    QCOMPARE(headRows(chain, QStringLiteral("rizhi"), QStringLiteral("miaoshu = '总部改过'")), 10);
    QCOMPARE(LocalPending(QStringLiteral("RiZhi")), 0);
}

// Rows changed after upload (Flag -1) go through the update pass, which may pass on only some
// columns.
void TestChainUpload::changedRowsGoThroughTheUpdatePass()
{
    QFETCH(Uploader::Mode, mode);
    CHAIN(chain);
    chain.store = RegisterStore(chain.head(), Store);
    Exec(QStringLiteral("INSERT INTO ZhangWu(ID, Name, JinE, LeiBie, Flag) VALUES (50, '电费', -100, '支出', 0)"));
    Exec(QStringLiteral("INSERT INTO ShangPin(ID, Name, DanJia, CuXiaoJia, ShuLiang, Flag) VALUES (60, '绿茶', 9, 9, 5, 0)"));
    QVERIFY(chain.uploader(mode).FullUpload());
    // Flag -1 marks a row changed after its upload; Flag 0 marks a row never uploaded.
    Exec(QStringLiteral("UPDATE ZhangWu SET JinE = -120, Flag = -1 WHERE ID = 50"));
    Exec(QStringLiteral("UPDATE ShangPin SET ShuLiang = 4, Name = '改名', Flag = -1 WHERE ID = 60"));
    // Written and changed before its first upload: the update pass brings it too.
    Exec(QStringLiteral("INSERT INTO ZhangWu(ID, Name, JinE, LeiBie, Flag) VALUES (51, '水费', -30, '支出', -1)"));
    chain.statuses.clear();
    QVERIFY(chain.uploader(mode).FullUpload());
    QVERIFY(chain.statuses.contains(QStringLiteral("正在传输更新物品数据")));
    QCOMPARE(FirstRow(QStringLiteral("SELECT jine FROM upload.zhangwu WHERE id = 50"), {}, chain.head()).value(QStringLiteral("jine")).toDouble(), -120.0);
    QCOMPARE(FirstRow(QStringLiteral("SELECT jine FROM upload.zhangwu WHERE id = 51"), {}, chain.head()).value(QStringLiteral("jine")).toDouble(), -30.0);
    // Goods: the store passes on its stock and promotion price; the name is head office's.
    const QVariantMap goods = FirstRow(QStringLiteral("SELECT * FROM upload.shangpin WHERE id = 60"), {}, chain.head());
    // Stock went from 5 to 4 and arrives; the local rename does not, and head office keeps its own
    // name.
    QCOMPARE(goods.value(QStringLiteral("shuliang")).toDouble(), 4.0);
    QCOMPARE(goods.value(QStringLiteral("name")).toString(), QStringLiteral("绿茶"));
    QCOMPARE(LocalPending(QStringLiteral("ZhangWu")), 0);
    QCOMPARE(LocalPending(QStringLiteral("ShangPin")), 0);
}

// Rows changed after their upload in tables without an update function are never
// sent; they are not counted as pending either, so an idle store polls quietly.
void TestChainUpload::changedRowsWithoutUpdateFunctionAreNotPending()
{
    CHAIN(chain);
    chain.store = RegisterStore(chain.head(), Store);
    // Flag 1 marks a row as delivered, so Users and ShangPin start this test with nothing pending.
    Exec(QStringLiteral("UPDATE Users SET Flag = 1"));
    Exec(QStringLiteral("UPDATE ShangPin SET Flag = 1"));
    AddLog(QStringLiteral("改过的"), -1);
    Exec(QStringLiteral("INSERT INTO ChongZhiRecord(Name, ChongZhi, Flag) VALUES ('王', 5, -1)"));
    Exec(QStringLiteral("INSERT INTO ShangHuoCheHuo(Name, ShuLiang, Flag) VALUES ('蛋糕', 1, -1)"));
    Uploader up = chain.uploader(Uploader::Mode::Auto);
    for (const char *table : {"RiZhi", "ChongZhiRecord", "ShangHuoCheHuo"})
        QCOMPARE(Uploader::PendingCount(Db::connection(), *UploadTables::find(QLatin1String(table))), 0);
    // AnythingPending is false, which is what keeps an idle store from starting uploads it will
    // never finish.
    QVERIFY(!up.AnythingPending());
    QVERIFY(up.FullUpload());
    QCOMPARE(headRows(chain, QStringLiteral("rizhi")), 0);
    // The local row keeps Flag -1: it is neither sent nor marked.
    QCOMPARE(LocalPending(QStringLiteral("RiZhi")), 1);
}

// Rows changed after they were read, while head office takes their batch (or row):
// the ones being sent, the ones read ahead and later ones. None is marked with the
// old values: new rows changed after their insert go as updates, changed rows stay
// pending, and the next runs bring head office every last value.
void TestChainUpload::rowsChangedWhileInFlightConverge()
{
    QFETCH(Uploader::Mode, mode);
    CHAIN(chain);
    chain.store = RegisterStore(chain.head(), Store);
    // Twenty rows inserted one by one, so their IDs run from MIN(ID) upwards.
    for (int i = 1; i <= 20; ++i)
        Exec(QStringLiteral("INSERT INTO ZhangWu(Name, JinE, LeiBie, Flag) VALUES (:n, :j, '支出', 0)"),
             {{QStringLiteral("n"), QStringLiteral("费用%1").arg(i)}, {QStringLiteral("j"), -i}});
    // first + 9 bounds the rows the change touches: the first batch of 7, three rows read ahead,
    // and none of the rows after them.
    const qint64 first = ScalarValue(QStringLiteral("SELECT MIN(ID) FROM ZhangWu")).toLongLong();
    // One round: a separate uploader makes the mid-delivery change, then up to three plain runs
    // must clear everything pending, and finally every local row is compared with head office.
    auto converge = [&](const QString &change) {
        int calls = 0;
        // Plain uploader for the follow-up runs; it has no sent hook, so it never changes rows.
        Uploader up = chain.uploader(mode);
        Uploader::Hooks hooks;
        // Once, while head office has the first batch (or row) and it is not yet marked.
        hooks.sent = [&](const QString &table) {
            // ++calls == 1 applies the change during the first ZhangWu delivery only; later
            // deliveries only count.
            if (table == QLatin1String("ZhangWu") && ++calls == 1)
                Exec(change, {{QStringLiteral("last"), first + 9}});
        };
        // Built by hand because chain.uploader() cannot take a sent hook; mode and batch size are
        // set to match it.
        Uploader changing(Db::connection(), [spec = chain.store] { return Db::open(spec, QStringLiteral("UploaderUnderTest")); }, Store, hooks);
        changing.setMode(mode);
        changing.setBatchSize(7);
        QVERIFY(changing.FullUpload());
        QVERIFY(calls > 0);
        // Each run may leave rows pending again; three runs are the limit for convergence, and the
        // loop stops early once nothing is pending.
        for (int run = 0; run < 3 && LocalPending(QStringLiteral("ZhangWu")) > 0; ++run)
            QVERIFY(up.FullUpload());
        QCOMPARE(LocalPending(QStringLiteral("ZhangWu")), 0);
        SqlQuery local(Db::connection());
        local.exec(QStringLiteral("SELECT ID, JinE, BeiZhu FROM ZhangWu ORDER BY ID"));
        int rows = 0;
        while (local.next()) {
            // Each local row is looked up at head office by store and ID, so jine and beizhu must
            // both hold the latest local values.
            const QVariantMap remote = FirstRow(QStringLiteral("SELECT jine, beizhu FROM upload.zhangwu WHERE dianpubianhao = :s AND id = :id"),
                                                {{QStringLiteral("s"), Store}, {QStringLiteral("id"), local.value(0)}}, chain.head());
            QCOMPARE(remote.value(QStringLiteral("jine")).toDouble(), local.value(1).toDouble());
            QCOMPARE(remote.value(QStringLiteral("beizhu")).toString(), local.value(2).toString());
            ++rows;
        }
        QCOMPARE(rows, 20);
        // The local UploadChange table must be empty once everything has converged.
        QCOMPARE(RowCount(QStringLiteral("UploadChange")), 0);
    };
    // New rows: changed without touching Flag while their inserts are under way.
    converge(QStringLiteral("UPDATE ZhangWu SET JinE = JinE - 1000, BeiZhu = '插入时改' WHERE ID <= :last"));
    // A failed QVERIFY inside the lambda returns from the lambda only, so the test checks here
    // before starting the second round.
    if (QTest::currentTestFailed())
        return;
    // Uploaded rows changed (Flag -1), and changed again while their updates are under way.
    Exec(QStringLiteral("UPDATE ZhangWu SET JinE = JinE - 1, Flag = -1"));
    converge(QStringLiteral("UPDATE ZhangWu SET JinE = JinE - 2000, BeiZhu = '更新时改', Flag = -1 WHERE ID <= :last"));
}

// Head office holds other rows of this store under IDs the store uses again (an
// older backup restored): those rows are not marked and sync health names them; a
// row head office holds with the same values (a lost mark) is marked.
void TestChainUpload::keyClashStaysPendingAndIsReported()
{
    QFETCH(Uploader::Mode, mode);
    CHAIN(chain);
    chain.store = RegisterStore(chain.head(), Store);
    QList<qint64> ids;
    for (int i = 0; i < 10; ++i)
        ids << AddLog(QStringLiteral("日志%1").arg(i));
    // Head office gets rows of this store under the IDs of the third and ninth logs, with
    // different text.
    for (const qint64 id : {ids.at(2), ids.at(8)})
        Exec(QStringLiteral("INSERT INTO upload.rizhi(dianpubianhao, id, miaoshu) VALUES (:s, :id, '旧库的')"),
             {{QStringLiteral("s"), Store}, {QStringLiteral("id"), id}}, chain.head());
    QVERIFY(chain.uploader(mode).FullUpload());
    // The two clashing rows stay pending; the other eight are delivered and marked.
    QCOMPARE(LocalPending(QStringLiteral("RiZhi")), 2);
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("Flag < 1 AND ID IN (%1, %2)").arg(ids.at(2)).arg(ids.at(8))), 2);
    // Head office keeps its own text for the clashing IDs: they were neither overwritten nor
    // duplicated.
    QCOMPARE(headRows(chain, QStringLiteral("rizhi"), QStringLiteral("miaoshu = '旧库的'")), 2);
    // The error names the clashing IDs in the wording of ClashText, starting with the IDs joined
    // in order.
    QCOMPARE(SyncHealth::Get(QStringLiteral("RiZhi")).lastError, Uploader::ClashText({ids.at(2), ids.at(8)}));
    QVERIFY(SyncHealth::Get(QStringLiteral("RiZhi")).lastError.startsWith(QStringLiteral("ID %1、%2：").arg(ids.at(2)).arg(ids.at(8))));

    // A lost mark: head office has the row with its values; it is marked, the clashes stay.
    Exec(QStringLiteral("UPDATE RiZhi SET Flag = 0 WHERE ID = :id"), {{QStringLiteral("id"), ids.at(5)}});
    // Cleared so that the error checked below must be recorded again by this second run.
    SyncHealth::Clear();
    QVERIFY(chain.uploader(mode).FullUpload());
    QCOMPARE(LocalPending(QStringLiteral("RiZhi")), 2);
    QCOMPARE(SyncHealth::Get(QStringLiteral("RiZhi")).lastError, Uploader::ClashText({ids.at(2), ids.at(8)}));
    // 8 delivered rows plus the 2 older rows make 10; the re-pending row was marked without
    // another insert.
    QCOMPARE(headRows(chain, QStringLiteral("rizhi")), 10);
}

void TestChainUpload::storeCheckAtHeadOffice_data()
{
    // -1 registers only "S002", so the store's login belongs to another store number; 0 or 1
    // registers this store with that value as DianPuList.Flag.
    QTest::addColumn<int>("registered");   // -1 none, else DianPuList.Flag
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("text");
    QTest::newRow("not registered") << -1 << true << QStringLiteral("没有查到相关信息，如果需要请先提交申请~");
    QTest::newRow("not opened") << 0 << true << QStringLiteral("请申请总部开通~");
    QTest::newRow("unreachable") << 1 << false << QStringLiteral("网络链接有问题，不能同步数据到总部！请测试网络连接~");
}

void TestChainUpload::storeCheckAtHeadOffice()
{
    QFETCH(int, registered);
    QFETCH(bool, reachable);
    QFETCH(QString, text);
    CHAIN(chain);
    // Not registered: the store's login belongs to another store number.
    Db::ConnectionSpec spec = RegisterStore(chain.head(), registered >= 0 ? Store : QStringLiteral("S002"), registered >= 0 ? registered : 1);
    AddLog(QStringLiteral("待传"));
    Uploader::Hooks hooks;
    hooks.status = [&chain](const QString &t) { chain.statuses << t; };
    if (!reachable)
        spec.databaseName = QStringLiteral("no_such_head_office");
    // Built directly, so mode and batch size keep the uploader's own defaults; the check happens
    // before any rows go out.
    Uploader up(Db::connection(), [spec] { return Db::open(spec, QStringLiteral("UploaderUnderTest")); }, Store, hooks);
    // The run reports failure, its last status is the expected text, nothing reaches head office,
    // and the log row stays pending.
    QVERIFY(!up.FullUpload());
    QCOMPARE(chain.statuses.constLast(), text);
    QCOMPARE(headRows(chain, QStringLiteral("rizhi")), 0);
    QCOMPARE(LocalPending(QStringLiteral("RiZhi")), 1);
}

void TestChainUpload::deletionsArePassedOn()
{
    CHAIN(chain);
    chain.store = RegisterStore(chain.head(), Store);
    RegisterStore(chain.head(), QStringLiteral("S002"));
    // IDs 5, 6 and 7 exist at head office for both stores, so deleting one store's rows can be
    // told apart from deleting another's.
    for (int id : {5, 6, 7}) {
        for (const QString &store : {Store, QStringLiteral("S002")})
            Exec(QStringLiteral("INSERT INTO upload.zhangwu(dianpubianhao, id, name) VALUES (:s, :id, 'x')"),
                 {{QStringLiteral("s"), store}, {QStringLiteral("id"), id}}, chain.head());
    }
    // IDs is a comma-terminated list: "5,6," names rows 5 and 6.
    Exec(QStringLiteral("INSERT INTO DeleteRecord(TabName, IDs) VALUES ('ZhangWu', '5,6,')"));
    // Head office refuses this one: it is dropped all the same.
    Exec(QStringLiteral("INSERT INTO DeleteRecord(TabName, IDs) VALUES ('NoSuchTable', '1,')"));
    Uploader up = chain.uploader(Uploader::Mode::Auto);
    QVERIFY(up.FullUpload());
    QVERIFY(chain.statuses.contains(QStringLiteral("删除过的数据传输完成")));
    // Both deletion records are gone locally, including the one head office refused.
    QCOMPARE(RowCount(QStringLiteral("DeleteRecord")), 0);
    // S001 keeps only row 7, and S002 keeps all three: deletions apply only to rows of the sending
    // store.
    QCOMPARE(headRows(chain, QStringLiteral("zhangwu"), QStringLiteral("dianpubianhao = 'S001'")), 1);
    QCOMPARE(headRows(chain, QStringLiteral("zhangwu"), QStringLiteral("dianpubianhao = 'S002'")), 3);
}

void TestChainUpload::reUploadSendsEverythingAgain()
{
    CHAIN(chain);
    chain.store = RegisterStore(chain.head(), Store);
    for (int i = 0; i < 5; ++i)
        AddLog(QStringLiteral("日志%1").arg(i));
    // A row of another store with ID 1 at head office, which must survive the re-upload of S001.
    Exec(QStringLiteral("INSERT INTO upload.rizhi(dianpubianhao, id, miaoshu) VALUES ('S002', 1, '别的店')"), {}, chain.head());
    QVERIFY(chain.uploader(Uploader::Mode::Auto).FullUpload());
    Exec(QStringLiteral("UPDATE upload.rizhi SET miaoshu = '旧' WHERE dianpubianhao = 'S001'"), {}, chain.head());
    // A pending deletion of RiZhi ID 1; ReUploadReset must drop it without touching S002's row 1.
    Exec(QStringLiteral("INSERT INTO DeleteRecord(TabName, IDs) VALUES ('RiZhi', '1,')"));
    Uploader up = chain.uploader(Uploader::Mode::Auto);
    // Removes this store's rows at head office, makes every local row pending again and clears
    // pending deletions; FullUpload must then send everything.
    QVERIFY(up.ReUploadReset());
    QCOMPARE(headRows(chain, QStringLiteral("rizhi"), QStringLiteral("dianpubianhao = 'S001'")), 0);
    QCOMPARE(LocalPending(QStringLiteral("RiZhi")), 5);
    QCOMPARE(RowCount(QStringLiteral("DeleteRecord")), 0);
    QVERIFY(up.FullUpload());
    // Head office again holds the five logs with their local text, not the "旧" written in between.
    QCOMPARE(headRows(chain, QStringLiteral("rizhi"), QStringLiteral("dianpubianhao = 'S001' AND miaoshu LIKE '日志%'")), 5);
    QCOMPARE(headRows(chain, QStringLiteral("rizhi"), QStringLiteral("dianpubianhao = 'S002'")), 1);
}

void TestChainUpload::replenishmentRequestsGoOnce()
{
    CHAIN(chain);
    // No store check for requests: the store need not be opened.
    chain.store = RegisterStore(chain.head(), Store, 0);
    for (int i = 0; i < 3; ++i)
        Exec(QStringLiteral("INSERT INTO PeiHuo(PeiHuoBianHao, Name, BianHao, ShuLiang, DanWei, UName, CreateDt, Flag) "
                            "VALUES ('2026-12-13', :n, 'B', 2, '箱', '管理员', '2026-12-13 09:00:00', 0)"),
             {{QStringLiteral("n"), QStringLiteral("奶粉%1").arg(i)}});
    Uploader up = chain.uploader(Uploader::Mode::Auto);
    QVERIFY(up.UploadPeiHuo());
    QVERIFY(chain.statuses.contains(QStringLiteral("正在传输配货数据，共3条，当前第3条")));
    QCOMPARE(LocalPending(QStringLiteral("PeiHuo")), 0);
    // Clearing the mark makes the line pending again although head office already has it.
    Exec(QStringLiteral("UPDATE PeiHuo SET Flag = 0 WHERE Name = '奶粉0'"));   // its mark was lost
    QVERIFY(up.UploadPeiHuo());
    // Still three rows: resending a line head office has does not add another.
    QCOMPARE(headRows(chain, QStringLiteral("peihuo")), 3);
    // Each line carries its unit, Flag 0 and the store number at head office.
    QCOMPARE(headRows(chain, QStringLiteral("peihuo"), QStringLiteral("danwei = '箱' AND flag = 0 AND dianpubianhao = 'S001'")), 3);
}

// A quantity added to a replenishment line while head office takes the line (and
// before the line is marked) is not lost: head office ends with the lines' sum.
void TestChainUpload::replenishmentAddedWhileSentArrives()
{
    CHAIN(chain);
    chain.store = RegisterStore(chain.head(), Store, 0);
    const Replenishment::Goods milk{QStringLiteral("奶粉"), QStringLiteral("B1"), QStringLiteral("箱")};
    // An empty returned string means Add succeeded.
    QCOMPARE(Replenishment::Add(milk, QStringLiteral("2"), QStringLiteral("管理员"), Db::connection()), QString());
    QCOMPARE(Replenishment::Add({QStringLiteral("糖"), QStringLiteral("B2"), QStringLiteral("袋")}, QStringLiteral("1"),
                                QStringLiteral("管理员"), Db::connection()),
             QString());
    int calls = 0;
    Uploader::Hooks hooks;
    hooks.sent = [&](const QString &table) {
        if (table == QLatin1String("PeiHuo") && ++calls == 1)
            QCOMPARE(Replenishment::Add(milk, QStringLiteral("3.5"), QStringLiteral("管理员"), Db::connection()), QString());
    };
    Uploader up(Db::connection(), [spec = chain.store] { return Db::open(spec, QStringLiteral("UploaderUnderTest")); }, Store, hooks);
    // Runs at least once (run == 0) and at most three times, repeating only while lines are
    // pending.
    for (int run = 0; run < 3 && (run == 0 || LocalPending(QStringLiteral("PeiHuo")) > 0); ++run)
        QVERIFY(up.UploadPeiHuo());
    QVERIFY(calls > 0);
    QCOMPARE(LocalPending(QStringLiteral("PeiHuo")), 0);
    // For each product code, head office's total must equal the local total, however Add stored
    // the extra quantity.
    for (const char *code : {"B1", "B2"}) {
        const QVariantMap params{{QStringLiteral("b"), QString::fromLatin1(code)}};
        QCOMPARE(ScalarValue(QStringLiteral("SELECT sum(shuliang) FROM upload.peihuo WHERE bianhao = :b"), params, chain.head()).toDouble(),
                 ScalarValue(QStringLiteral("SELECT sum(ShuLiang) FROM PeiHuo WHERE BianHao = :b"), params).toDouble());
    }
    // Milk ends at 2 + 3.5 = 5.5 at head office.
    QCOMPARE(ScalarValue(QStringLiteral("SELECT sum(shuliang) FROM upload.peihuo WHERE bianhao = 'B1'"), {}, chain.head()).toDouble(), 5.5);
}

void TestChainUpload::autoModeUsesBatchesWhenOffered()
{
    CHAIN(chain);
    chain.store = RegisterStore(chain.head(), Store);
    for (int i = 0; i < 10; ++i)
        AddLog(QStringLiteral("日志%1").arg(i));
    // A head office without the batch function gets one call per row.
    SqlQuery(chain.head()).exec(QStringLiteral("DROP FUNCTION upload_batch"));
    QVERIFY(chain.uploader(Uploader::Mode::Auto).FullUpload());
    QCOMPARE(headRows(chain, QStringLiteral("rizhi")), 10);
    // Progress at row 1 of 10 shows that rows were sent one at a time.
    QVERIFY(chain.statuses.contains(QStringLiteral("正在传输日志数据，共10条，当前第1条")));
    // With it, progress moves batch by batch (7 rows here).
    QCOMPARE(LoadHeadOfficeFunctions(chain.head()), QString());
    for (int i = 0; i < 10; ++i)
        AddLog(QStringLiteral("再来%1").arg(i));
    chain.statuses.clear();
    QVERIFY(chain.uploader(Uploader::Mode::Auto).FullUpload());
    // Progress jumps to 7 of 10 after the first batch and never reports row 1 alone.
    QVERIFY(chain.statuses.contains(QStringLiteral("正在传输日志数据，共10条，当前第7条")));
    QVERIFY(!chain.statuses.contains(QStringLiteral("正在传输日志数据，共10条，当前第1条")));
    QCOMPARE(headRows(chain, QStringLiteral("rizhi")), 20);
}

// Only a head office without the batch function (also one whose batch function
// takes no column names) gets one call per row; a batch function that fails for
// another reason fails the upload and nothing goes row by row.
void TestChainUpload::autoModeGoesRowByRowOnlyWithoutBatchFunction_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<bool>("rowByRow");
    // Each set-up runs as the head office connection before the upload; rowByRow says whether Auto
    // falls back and the upload succeeds.
    QTest::newRow("no batch function") << QStringLiteral("DROP FUNCTION upload_batch") << true;
    // A four-argument upload_batch without column names, granted to the store role so the store
    // can call it, still counts as a head office without batches.
    QTest::newRow("batch function of an older head office")
        << QStringLiteral("DROP FUNCTION upload_batch; "
                          "CREATE FUNCTION upload_batch(tab varchar, dianpubianhao varchar, rows text, is_update boolean) "
                          "RETURNS integer LANGUAGE sql AS 'SELECT 0'; "
                          "GRANT EXECUTE ON FUNCTION upload_batch TO corvane_store")
        << true;
    // Same signature as the current function but always raising: Auto must report failure rather
    // than fall back.
    QTest::newRow("batch function failing")
        << QStringLiteral("CREATE OR REPLACE FUNCTION upload_batch(tab varchar, dianpubianhao varchar, rows text, "
                          "is_update boolean, columns text[] DEFAULT NULL) RETURNS integer LANGUAGE plpgsql AS "
                          "$$BEGIN RAISE EXCEPTION 'busy'; END$$")
        << false;
}

void TestChainUpload::autoModeGoesRowByRowOnlyWithoutBatchFunction()
{
    QFETCH(QString, setUp);
    QFETCH(bool, rowByRow);
    CHAIN(chain);
    chain.store = RegisterStore(chain.head(), Store);
    for (int i = 0; i < 10; ++i)
        AddLog(QStringLiteral("日志%1").arg(i));
    SqlQuery(chain.head()).exec(setUp);
    // The upload succeeds exactly when it falls back to row by row; a failing batch function fails
    // the whole run.
    QCOMPARE(chain.uploader(Uploader::Mode::Auto).FullUpload(), rowByRow);
    QCOMPARE(chain.statuses.contains(QStringLiteral("正在传输日志数据，共10条，当前第1条")), rowByRow);
    QCOMPARE(headRows(chain, QStringLiteral("rizhi")), rowByRow ? 10 : 0);
    // On failure all ten logs stay pending and head office receives none.
    QCOMPARE(LocalPending(QStringLiteral("RiZhi")), rowByRow ? 0 : 10);
}

// Head office appended columns to upload tables after the store's release: the
// store's rows arrive, the new columns get their defaults, and an update leaves
// head office's own value in them.
void TestChainUpload::columnsAppendedAtHeadOfficeTakeTheirDefaults()
{
    QFETCH(Uploader::Mode, mode);
    CHAIN(chain);
    chain.store = RegisterStore(chain.head(), Store);
    // One added column has only a default; the other is NOT NULL with a default, so inserts that
    // leave it out must still pass.
    SqlQuery(chain.head()).exec(QStringLiteral("ALTER TABLE upload.rizhi ADD COLUMN quyu varchar(20) DEFAULT '华东'; "
                                               "ALTER TABLE upload.zhangwu ADD COLUMN shenhe integer NOT NULL DEFAULT 0"));
    for (int i = 0; i < 10; ++i)
        AddLog(QStringLiteral("日志%1").arg(i));
    Exec(QStringLiteral("INSERT INTO ZhangWu(ID, Name, JinE, LeiBie, Flag) VALUES (50, '电费', -100, '支出', 0)"));
    QVERIFY(chain.uploader(mode).FullUpload());
    // All ten logs got the new column's default, so rows sent without it were accepted.
    QCOMPARE(headRows(chain, QStringLiteral("rizhi"), QStringLiteral("quyu = '华东' AND miaoshu LIKE '日志%'")), 10);
    QCOMPARE(LocalPending(QStringLiteral("RiZhi")), 0);

    // Head office sets its own value in the added column before the store's update arrives.
    Exec(QStringLiteral("UPDATE upload.zhangwu SET shenhe = 1"), {}, chain.head());
    Exec(QStringLiteral("UPDATE ZhangWu SET JinE = -120, Flag = -1 WHERE ID = 50"));
    QVERIFY(chain.uploader(mode).FullUpload());
    const QVariantMap entry = FirstRow(QStringLiteral("SELECT jine, shenhe FROM upload.zhangwu WHERE id = 50"), {}, chain.head());
    QCOMPARE(entry.value(QStringLiteral("jine")).toDouble(), -120.0);
    // The update changed jine but left the column the store does not know at head office's value.
    QCOMPARE(entry.value(QStringLiteral("shenhe")).toInt(), 1);
    QCOMPARE(LocalPending(QStringLiteral("ZhangWu")), 0);
}

// The store sends a column head office does not have (head office not upgraded yet):
// nothing of the table is written, its rows stay pending, and the status says why.
void TestChainUpload::columnMissingAtHeadOfficeIsRefusedInWords()
{
    CHAIN(chain);
    chain.store = RegisterStore(chain.head(), Store);
    // Head office loses a column the store sends, as if not yet upgraded.
    SqlQuery(chain.head()).exec(QStringLiteral("ALTER TABLE upload.rizhi DROP COLUMN createdt"));
    for (int i = 0; i < 10; ++i)
        AddLog(QStringLiteral("日志%1").arg(i));
    QVERIFY(!chain.uploader(Uploader::Mode::Auto).FullUpload());
    // The status uses the shared HeadOfficeTooOldText, and SyncHealth names the missing column.
    QVERIFY(chain.statuses.contains(QString::fromUtf8(HeadOfficeTooOldText)));
    QVERIFY2(SyncHealth::Get(QStringLiteral("RiZhi")).lastError.contains(QStringLiteral("createdt")),
             qPrintable(SyncHealth::Get(QStringLiteral("RiZhi")).lastError));
    QCOMPARE(headRows(chain, QStringLiteral("rizhi")), 0);
    // Nothing of the table was written, not even a first batch; all ten logs stay pending.
    QCOMPARE(LocalPending(QStringLiteral("RiZhi")), 10);
}

void TestChainUpload::migrationRunsTwice()
{
    CHAIN(chain);
    chain.store = RegisterStore(chain.head(), Store);
    AddLog(QStringLiteral("升级前"));
    QVERIFY(chain.uploader(Uploader::Mode::Auto).FullUpload());
    // Loading the head office functions a second time, with data present, must succeed.
    QCOMPARE(LoadHeadOfficeFunctions(chain.head()), QString());
    QCOMPARE(headRows(chain, QStringLiteral("rizhi")), 1);
    // The row survives the second load and the upload component's recorded version stays at the
    // expected value.
    QCOMPARE(FirstRow(QStringLiteral("SELECT version FROM schema_version WHERE component = 'upload'"), {}, chain.head())
                 .value(QStringLiteral("version"))
                 .toInt(),
             5);
}

void TestChainUpload::connectionSpecFromSettings_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("ssl");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("options");
    // Every spec ends with the same keepalive options, after connect_timeout and sslmode.
    const QString tail = QStringLiteral(";keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3");
    // A server without a port gives port -1.
    QTest::newRow("name") << QStringLiteral("ho.example.org") << QStringLiteral("require") << QStringLiteral("ho.example.org") << -1 << QString(QStringLiteral("connect_timeout=10;sslmode=require") + tail);
    // Surrounding spaces are trimmed and the text after the colon becomes the port.
    QTest::newRow("with port") << QStringLiteral(" 10.0.0.5:6543 ") << QStringLiteral("verify-full") << QStringLiteral("10.0.0.5") << 6543 << QString(QStringLiteral("connect_timeout=10;sslmode=verify-full") + tail);
    // "(local)" maps to localhost, and an empty TLS mode falls back to verify-full.
    QTest::newRow("(local)") << QStringLiteral("(local)") << QStringLiteral("") << QStringLiteral("localhost") << -1 << QString(QStringLiteral("connect_timeout=10;sslmode=verify-full") + tail);
    // Brackets around an IPv6 host are removed, and the port after them is kept.
    QTest::newRow("IPv6") << QStringLiteral("[::1]:5433") << QStringLiteral("disable") << QStringLiteral("::1") << 5433 << QString(QStringLiteral("connect_timeout=10;sslmode=disable") + tail);
    // A TLS mode that is not a known value, even one holding a semicolon and another key, is
    // replaced by verify-full, so it cannot add options.
    QTest::newRow("unknown TLS mode") << QStringLiteral("h") << QStringLiteral("none;host=evil") << QStringLiteral("h") << -1 << QString(QStringLiteral("connect_timeout=10;sslmode=verify-full") + tail);
}

void TestChainUpload::connectionSpecFromSettings()
{
    QFETCH(QString, server);
    QFETCH(QString, ssl);
    HeadOfficeLink::Params params;
    params.server = server;
    params.sslMode = ssl;
    params.database = QStringLiteral("hq");
    params.login = QStringLiteral("store1");
    // Builds the spec from the settings alone; no connection is opened.
    const Db::ConnectionSpec spec = HeadOfficeLink::ConnectionSpec(params);
    QCOMPARE(spec.driver, QStringLiteral("QPSQL"));
    // QTEST compares each field with the data column of the same name.
    QTEST(spec.host, "host");
    QTEST(spec.port, "port");
    QTEST(spec.options, "options");
    QCOMPARE(spec.databaseName, QStringLiteral("hq"));
}

// The password is handed over as a value: quotes, semicolons and spaces in it
// cannot change where or as whom the store connects.
void TestChainUpload::passwordWithQuotesAndSemicolonConnects()
{
    CHAIN(chain);
    // The password holds a quote, a semicolon, spaces, connection keys and a trailing backslash;
    // any of them parsed as option text would change the target or fail.
    const QString password = QStringLiteral("p'w;d dbname=postgres host=192.0.2.1 \\");
    SqlQuery(chain.head()).exec(QStringLiteral("CREATE ROLE store_login LOGIN PASSWORD 'x'"));
    HeadOfficeLink::Params params;
    // The server setting carries the port of the running test database, so only the password text
    // could redirect the connection.
    params.server = QStringLiteral("127.0.0.1:%1").arg(chain.pg.spec().port);
    params.database = chain.pg.name();
    params.login = QStringLiteral("store_login");
    params.password = password;
    params.sslMode = QStringLiteral("disable");
    // An empty string means the session connection opened.
    QCOMPARE(HeadOfficeLink::OpenSessionConnection(params), QString());
    const QSqlDatabase db = QSqlDatabase::database(HeadOfficeLink::SessionConnectionName());
    // Connected as the intended role to the intended database: nothing in the password was read as
    // a connection key.
    QCOMPARE(ScalarValue(QStringLiteral("SELECT current_user"), {}, db).toString(), QStringLiteral("store_login"));
    QCOMPARE(ScalarValue(QStringLiteral("SELECT current_database()"), {}, db).toString(), chain.pg.name());
    // Closes and removes the named session connection, then ends any server sessions of the role,
    // leaving no open session of it behind this test.
    HeadOfficeLink::CloseSessionConnection();
    QSqlDatabase::removeDatabase(HeadOfficeLink::SessionConnectionName());
    Exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'store_login'"), {}, chain.head());
}

void TestChainUpload::passwordGoesToTheSecretFileOnly()
{
    TestShop shop;
    QTemporaryDir config;
    // Points the per-user config directory at a temporary one, so the secret file lands where the
    // test can inspect it.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // Forces the file backend so the password goes to a file rather than another store.
    SecretStore::SetBackend(SecretStore::Backend::File);
    HeadOfficeLink::Params params;
    params.server = QStringLiteral("hq.example.org");
    params.database = QStringLiteral("hq");
    params.login = QStringLiteral("store1");
    params.password = QStringLiteral("秘密'; x");
    QCOMPARE(HeadOfficeLink::Save(params), QString());
    const QString file = SecretStore::FilePath(QLatin1String(HeadOfficeLink::SecretKey));
    // The secret file lies under the temporary config directory.
    QVERIFY2(file.startsWith(config.path()), qPrintable(file));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
    // Only the owner may read or write the file: mode 0600.
    QCOMPARE(info.st_mode & 0777, 0600u);
    // No row of the Config table contains the password text.
    QCOMPARE(RowCount(QStringLiteral("Config"), QStringLiteral("CValue LIKE '%秘密%'")), 0);
    // Load must return the saved password, server and login unchanged.
    const HeadOfficeLink::Params loaded = HeadOfficeLink::Load();
    QCOMPARE(loaded.password, params.password);
    QCOMPARE(loaded.server, params.server);
    QCOMPARE(loaded.login, params.login);
    // Restores the automatic backend and the environment for the tests that follow.
    SecretStore::SetBackend(SecretStore::Backend::Auto);
    qunsetenv("XDG_CONFIG_HOME");
}

void TestChainUpload::standAloneNeverStarts()
{
    TestShop shop;
    // Sets the shop type to stand-alone; the store number is set too, so a missing number cannot
    // be why nothing starts.
    shop.dm().SetConfigStr(QStringLiteral("ComboBox_Type"), QStringLiteral("单机版"), 1);
    App().StoreNumber = Store;
    QVERIFY(!Synchroniser::StartOrResume());
    QVERIFY(!Synchroniser::RequestReUpload());
    QVERIFY(!Synchroniser::Running());
    // Cleared afterwards so the re-upload flag does not carry into later tests.
    SyncState::ReUploadRequested = false;
}

void TestChainUpload::noStoreNumberEndsAtOnce()
{
    TestShop shop;
    TThreadQuery::Settings settings;
    settings.local = Db::localDatabaseSpec();
    // An empty store number must make the thread end at once and report failure.
    settings.storeNumber = QString();
    QSignalSpy spy(AppEvents::instance(), &AppEvents::syncStatus);
    TThreadQuery thread(settings);
    thread.start();
    // Waits at most ten seconds for the thread to finish.
    QVERIFY(thread.wait(10000));
    QVERIFY(thread.failed());
    // QTRY_VERIFY waits for the signal, which may arrive after the thread has finished; the last
    // status must be the application text.
    QTRY_VERIFY(!spy.isEmpty());
    QCOMPARE(spy.constLast().at(0).toString(), QStringLiteral("如果需要提交数据到总部请先提交申请~ "));
}

// The running synchroniser: uploads what appears, rests while suspended, and
// "重新上传" with none running starts one that sends everything again.
void TestChainUpload::threadUploadsSuspendsAndReUploads()
{
    CHAIN(chain);
    chain.store = RegisterStore(chain.head(), Store);
    chain.shop.dm().SetConfigStr(QStringLiteral("ComboBox_Type"), QStringLiteral("连锁版"), 1);
    const Db::ConnectionSpec head = chain.store;
    // Every synchroniser started from here gets these settings; a 20 ms poll lets new rows go out
    // within the timeouts below.
    Synchroniser::SetSettingsProvider([head] {
        TThreadQuery::Settings settings;
        settings.local = Db::localDatabaseSpec();
        settings.headOffice = head;
        settings.storeNumber = Store;
        settings.pollMs = 20;
        return settings;
    });
    for (int i = 0; i < 30; ++i)
        AddLog(QStringLiteral("日志%1").arg(i));
    QVERIFY(Synchroniser::StartOrResume());
    // Thirty logs must all be delivered by the running thread within 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(LocalPending(QStringLiteral("RiZhi")), 0, 20000);
    QCOMPARE(headRows(chain, QStringLiteral("rizhi")), 30);

    TThreadQuery *thread = Synchroniser::Running();
    QVERIFY(thread);
    // suspend waits up to ten seconds for the thread to rest.
    QVERIFY(thread->suspend(10000));
    QVERIFY(thread->isSuspended());
    Synchroniser::Resume();
    // Written after Resume; its arrival shows the thread works again.
    AddLog(QStringLiteral("恢复后"));
    QTRY_COMPARE_WITH_TIMEOUT(headRows(chain, QStringLiteral("rizhi")), 31, 20000);

    Synchroniser::Stop();
    QTRY_VERIFY(!Synchroniser::Running());
    // Head office text is changed so that a re-upload can be seen replacing it.
    Exec(QStringLiteral("UPDATE upload.rizhi SET miaoshu = '旧'"), {}, chain.head());
    // With no synchroniser running, this request starts one that sends everything again.
    QVERIFY(Synchroniser::RequestReUpload());
    // The changed text disappears and the count returns to 31, so this store's rows were replaced
    // without duplicates.
    QTRY_COMPARE_WITH_TIMEOUT(headRows(chain, QStringLiteral("rizhi"), QStringLiteral("miaoshu = '旧'")), 0, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(headRows(chain, QStringLiteral("rizhi")), 31, 20000);
    // The started run clears the request once it is done.
    QVERIFY(!SyncState::ReUploadRequested);
    Synchroniser::Stop();
    QTRY_VERIFY(!Synchroniser::Running());
    // An empty provider is set back so later tests start from the default settings.
    Synchroniser::SetSettingsProvider({});
}

void TestChainUpload::retryDelaysDoubleUpToTheLongest_data()
{
    QTest::addColumn<int>("firstMs");
    QTest::addColumn<int>("mostMs");
    QTest::addColumn<QList<int>>("nominalMs");
    // From one second the waits double to 32 seconds; the next double, 64 seconds, is capped at 60
    // and stays there.
    QTest::newRow("one second to a minute") << 1000 << 60000
                                            << QList<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
    // 50, 100 and 200 double to 400, then the cap holds.
    QTest::newRow("shortened") << 50 << 400 << QList<int>{50, 100, 200, 400, 400};
}

// Each wait is the nominal one (doubling up to the longest) spread by at most 20 %
// either way, and the waits spread; after a success they start again from the first.
void TestChainUpload::retryDelaysDoubleUpToTheLongest()
{
    QFETCH(int, firstMs);
    QFETCH(int, mostMs);
    QFETCH(QList<int>, nominalMs);
    // next() gives the following wait; reset() returns to the first.
    RetryDelay delay(firstMs, mostMs);
    QSet<int> seen;
    for (int round = 0; round < 50; ++round) {
        for (const int nominal : std::as_const(nominalMs)) {
            const int ms = delay.next();
            // Each wait must stay within 20 % of its nominal value, for example 12800 to 19200 ms
            // for a nominal 16000.
            QVERIFY2(ms >= nominal * 0.8 && ms <= nominal * 1.2, qPrintable(QStringLiteral("%1 for %2").arg(ms).arg(nominal)));
            seen.insert(ms);
        }
        // Resetting after each pass makes the next pass start again from the first delay.
        delay.reset();
    }
    // Exact nominal waits give at most one value per list entry; more distinct values than entries
    // show that the waits are spread.
    QVERIFY(seen.size() > nominalMs.size());
}

// Runs the tests under a QCoreApplication without a GUI.
QTEST_GUILESS_MAIN(TestChainUpload)
#include "tst_chainupload.moc"
