// "获取商品资料" against a real PostgreSQL head office: what is updated, inserted,
// removed and kept in the shop's catalogue, and that a failure changes nothing.

#include "Builders.h"
#include "ChainTestSupport.h"
#include "GoodsDownload.h"
#include "GoodsSearch.h"
#include "TestFixture.h"
#include "Uploader.h"

#include <QTest>

namespace {

// A shop and a head office; the store reads the catalogue with its own login.
struct Chain
{
    // Members are built in order, so the shop exists before the head-office database. The
    // constructor records the first error, either a database that did not open or a failed
    // function load. It registers S001 only when there is no error; otherwise store stays
    // default-constructed.
    TestShop shop;
    PgDatabase pg;
    QString error;
    Db::ConnectionSpec store;
    Chain()
    {
        error = pg.isOpen() ? LoadHeadOfficeFunctions(pg.db()) : pg.error();
        if (error.isEmpty())
            store = RegisterStore(pg.db(), QStringLiteral("S001"));
    }
};

// Declares the chain and fails the test at once with the head-office error. QVERIFY2 returns from
// the test function, so nothing runs against a half-built chain.
#define CHAIN(var)                                                                                              \
    Chain var;                                                                                                  \
    QVERIFY2(var.error.isEmpty(), qPrintable(QStringLiteral("head office: ") + var.error))

// A master-catalogue row at head office (no store number).
void headGoods(const QSqlDatabase &head, qint64 id, const QString &code, const QString &name, double price,
               const QString &store = QString())
{
    // The price fills three columns: HuiYuanJia is price - 1 and CuXiaoJia is price - 2, so 12
    // gives 11 and 10. Stock 999, cost 88, size 大, PIDs ,0,7, and a fixed CreateDt show which
    // local fields were overwritten and which were kept.
    Exec(QStringLiteral("INSERT INTO ShangPin(ID, Name, BianHao, DanWei, DanJia, HuiYuanJia, CuXiaoJia, PIDs, PinYin, "
                        "ShuLiang, ChengBenJia, ChiCun, DianPuBianHao, CreateDt) "
                        "VALUES (:id, :n, :b, '杯', :p, :p - 1, :p - 2, ',0,7,', 'ZZ', 999, 88, '大', :s, '2026-01-02 03:04:05')"),
         {{QStringLiteral("id"), id}, {QStringLiteral("n"), name}, {QStringLiteral("b"), code}, {QStringLiteral("p"), price},
          {QStringLiteral("s"), store}},
         head);
}

GoodsDownload::Outcome download(const Chain &chain)
{
    // Always asks for store S001, using the store's own login and the local database spec.
    return GoodsDownload::Run(QStringLiteral("S001"), chain.store, Db::localDatabaseSpec());
}

QVariantMap localGoods(const QString &code)
{
    // Returns the first matching local row, or an empty map when none exists; the checks for
    // removed goods rely on that.
    return FirstRow(QStringLiteral("SELECT * FROM ShangPin WHERE BianHao = :b"), {{QStringLiteral("b"), code}});
}

} // namespace

class TestGoodsDownload : public QObject
{
    Q_OBJECT

private slots:
    void catalogueReplacedStockKept();
    void emptyHeadOfficeChangesNothing();
    void failureChangesNothing_data();
    void failureChangesNothing();
    void duplicateCodesLeaveOneItem();
    void searchIndexFollows();
    void downloadDuringUploadLosesNothing();
};

void TestGoodsDownload::catalogueReplacedStockKept()
{
    CHAIN(chain);
    GoodsRow kept;
    kept.BianHao = QStringLiteral("A1");
    kept.Name = QStringLiteral("旧名");
    kept.ShuLiang = 37;
    kept.ChengBenJia = 4.5;
    kept.EndCuXiaoDt = QDateTime(QDate(2026, 12, 31), QTime(23, 0));
    const qint64 keptId = AddGoods(kept);
    // Moving local A1 to ID 7 sets up an ID clash with head office's B2. The size 8寸 exists only
    // locally and must survive.
    Exec(QStringLiteral("UPDATE ShangPin SET ChiCun = '8寸', ID = 7 WHERE ID = :id"), {{QStringLiteral("id"), keptId}});
    GoodsRow gone;
    gone.BianHao = QStringLiteral("OLD");
    // OLD exists only in the shop, so the download removes it (removed count 1).
    AddGoods(gone);
    // Head office's B2 takes ID 7, the local A1's ID just now.
    headGoods(chain.pg.db(), 7, QStringLiteral("B2"), QStringLiteral("新品"), 20);
    headGoods(chain.pg.db(), 5, QStringLiteral("A1"), QStringLiteral("新名"), 12);
    // X9 belongs to S002 and must not reach this shop.
    headGoods(chain.pg.db(), 9, QStringLiteral("X9"), QStringLiteral("别店的"), 1, QStringLiteral("S002"));
    Exec(QStringLiteral("INSERT INTO FenLei(ID, PID, Name) VALUES (7, 0, '总部分类')"), {}, chain.pg.db());

    const GoodsDownload::Outcome outcome = download(chain);
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(outcome.message, QStringLiteral("获取商品资料成功！"));

    const QVariantMap a1 = localGoods(QStringLiteral("A1"));
    // A1 is matched by code, not ID. It takes head office's ID 5, name, price, PIDs and CreateDt,
    // while stock 37, cost 4.5, size and promotion end stay local instead of 999, 88 and 大.
    QCOMPARE(a1.value(QStringLiteral("ID")).toLongLong(), 5);
    QCOMPARE(a1.value(QStringLiteral("Name")).toString(), QStringLiteral("新名"));
    QCOMPARE(a1.value(QStringLiteral("DanJia")).toDouble(), 12.0);
    QCOMPARE(a1.value(QStringLiteral("PIDs")).toString(), QStringLiteral(",0,7,"));
    QCOMPARE(a1.value(QStringLiteral("CreateDt")).toString(), QStringLiteral("2026-01-02 03:04:05"));
    QCOMPARE(a1.value(QStringLiteral("Flag")).toInt(), -1);                     // pending update
    QCOMPARE(a1.value(QStringLiteral("ShuLiang")).toDouble(), 37.0);            // kept
    QCOMPARE(a1.value(QStringLiteral("ChengBenJia")).toDouble(), 4.5);
    QCOMPARE(a1.value(QStringLiteral("ChiCun")).toString(), QStringLiteral("8寸"));
    QCOMPARE(a1.value(QStringLiteral("EndCuXiaoDt")).toString(), QStringLiteral("2026-12-31 23:00:00"));

    const QVariantMap b2 = localGoods(QStringLiteral("B2"));
    // B2 gets ID 7, which A1 gave up by moving to 5.
    QCOMPARE(b2.value(QStringLiteral("ID")).toLongLong(), 7);
    QCOMPARE(b2.value(QStringLiteral("Flag")).toInt(), 0);                      // pending insert
    QCOMPARE(b2.value(QStringLiteral("ShuLiang")).toDouble(), 0.0);             // head office's stock is not taken
    QVERIFY(localGoods(QStringLiteral("OLD")).isEmpty());
    QVERIFY(localGoods(QStringLiteral("X9")).isEmpty());
    QCOMPARE(RowCount(QStringLiteral("ShangPin")), 2);
    // FenLei is replaced by head office's single category, stored with Flag 1.
    QCOMPARE(RowCount(QStringLiteral("FenLei")), 1);
    QCOMPARE(RowCount(QStringLiteral("FenLei"), QStringLiteral("ID = 7 AND Flag = 1 AND Name = '总部分类'")), 1);
    QCOMPARE(outcome.counts.updated, 1);
    QCOMPARE(outcome.counts.inserted, 1);
    QCOMPARE(outcome.counts.removed, 1);
}

// Head office holds only another store's goods and one category. The local item, whose default
// code is looked up as 0001, keeps Flag 0, and head office's category is not taken either.
void TestGoodsDownload::emptyHeadOfficeChangesNothing()
{
    CHAIN(chain);
    AddGoods(GoodsRow{});
    const int categories = RowCount(QStringLiteral("FenLei"));
    Exec(QStringLiteral("INSERT INTO FenLei(ID, PID, Name) VALUES (7, 0, '总部分类')"), {}, chain.pg.db());
    headGoods(chain.pg.db(), 9, QStringLiteral("X9"), QStringLiteral("别店的"), 1, QStringLiteral("S002"));
    const GoodsDownload::Outcome outcome = download(chain);
    QVERIFY(outcome.ok);
    QCOMPARE(localGoods(QStringLiteral("0001")).value(QStringLiteral("Flag")).toInt(), 0);
    QCOMPARE(RowCount(QStringLiteral("ShangPin")), 1);
    QCOMPARE(RowCount(QStringLiteral("FenLei")), categories);
}

void TestGoodsDownload::failureChangesNothing_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("sabotage");     // run at head office first
    QTest::addColumn<QString>("message");
    QTest::newRow("no store number") << QString() << true << QString() << QStringLiteral("没有找到店铺编号");
    QTest::newRow("head office unreachable") << QStringLiteral("S001") << false << QString() << QStringLiteral("获取商品资料失败！");
    // Two categories with one key fail the local insert after the goods were written.
    QTest::newRow("local statement fails") << QStringLiteral("S001") << true
                                           << QStringLiteral("ALTER TABLE FenLei DROP CONSTRAINT fenlei_pkey; "
                                                             "INSERT INTO FenLei(ID, Name) VALUES (3, 'a'), (3, 'b')")
                                           << QStringLiteral("获取商品资料失败！");
}

void TestGoodsDownload::failureChangesNothing()
{
    QFETCH(QString, store);
    QFETCH(bool, reachable);
    QFETCH(QString, sabotage);
    QFETCH(QString, message);
    CHAIN(chain);
    AddGoods(GoodsRow{});
    headGoods(chain.pg.db(), 5, QStringLiteral("A1"), QStringLiteral("新名"), 12);
    // The sabotage result is not checked; the row's expected message and unchanged data carry the
    // test.
    if (!sabotage.isEmpty())
        SqlQuery(chain.pg.db()).exec(sabotage);
    // The whole local row is captured, so a change to any column fails the comparison below.
    const QList<QVariantMap> before{localGoods(QStringLiteral("0001"))};
    const int categories = RowCount(QStringLiteral("FenLei"));
    Db::ConnectionSpec head = chain.store;
    // Port 1 points the download at a port where the head office is not listening.
    if (!reachable)
        head.port = 1;
    const GoodsDownload::Outcome outcome = GoodsDownload::Run(store, head, Db::localDatabaseSpec());
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.message, message);
    QCOMPARE(localGoods(QStringLiteral("0001")), before.first());
    QCOMPARE(RowCount(QStringLiteral("ShangPin")), 1);
    QCOMPARE(RowCount(QStringLiteral("FenLei")), categories);
}

// Two local items share code DUP, with stock 5 and 6. One item remains, carrying head office's ID
// 50, the first item's stock 5 and Flag -1.
void TestGoodsDownload::duplicateCodesLeaveOneItem()
{
    CHAIN(chain);
    GoodsRow first;
    first.BianHao = QStringLiteral("DUP");
    first.ShuLiang = 5;
    AddGoods(first);
    GoodsRow second = first;
    second.ShuLiang = 6;
    AddGoods(second);
    headGoods(chain.pg.db(), 50, QStringLiteral("DUP"), QStringLiteral("总部品"), 8);
    const GoodsDownload::Outcome outcome = download(chain);
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(RowCount(QStringLiteral("ShangPin"), QStringLiteral("BianHao = 'DUP'")), 1);
    const QVariantMap row = localGoods(QStringLiteral("DUP"));
    QCOMPARE(row.value(QStringLiteral("ID")).toLongLong(), 50);
    QCOMPARE(row.value(QStringLiteral("ShuLiang")).toDouble(), 5.0);   // the first item's stock
    QCOMPARE(row.value(QStringLiteral("Flag")).toInt(), -1);
}

void TestGoodsDownload::searchIndexFollows()
{
    CHAIN(chain);
    // The index is built before any goods exist, so it must follow both the inserts and the
    // removal done by the download.
    QVERIFY(GoodsSearch::ensureIndex());
    GoodsRow old;
    old.BianHao = QStringLiteral("K1");
    old.Name = QStringLiteral("旧奶茶");
    AddGoods(old);
    GoodsRow gone;
    gone.BianHao = QStringLiteral("G1");
    gone.Name = QStringLiteral("下架蛋糕");
    AddGoods(gone);
    headGoods(chain.pg.db(), 11, QStringLiteral("K1"), QStringLiteral("芒果奶茶"), 15);
    headGoods(chain.pg.db(), 12, QStringLiteral("N2"), QStringLiteral("芒果蛋糕"), 30);
    QVERIFY(download(chain).ok);
    // For each keyword, the index lookup must return the same IDs in the same order as a direct
    // scan built by scanStatement over ShangPin. The keywords include a new name, an old name, a
    // removed name and a code.
    for (const QString &keyword : {QStringLiteral("芒果"), QStringLiteral("奶茶"), QStringLiteral("旧奶茶"),
                                   QStringLiteral("下架"), QStringLiteral("K1"), QStringLiteral("杯")}) {
        QList<qint64> scanned;
        const SqlStatement statement = GoodsSearch::scanStatement(QStringLiteral("ID"), keyword);
        SqlQuery scan = Exec(statement.sql, statement.params);
        while (scan.next())
            scanned << scan.value(0).toLongLong();
        QCOMPARE(GoodsSearch::ids(keyword), scanned);
    }
    // Both 芒果 items come back, 11 before 12. 下架 finds nothing because G1 was removed.
    QCOMPARE(GoodsSearch::ids(QStringLiteral("芒果")), (QList<qint64>{11, 12}));
    QVERIFY(GoodsSearch::ids(QStringLiteral("下架")).isEmpty());
}

// The catalogue is downloaded while the store's goods are being uploaded (and the
// stock changes meanwhile): the next uploads bring head office the store's stock and
// promotion price as the shop ends with them.
void TestGoodsDownload::downloadDuringUploadLosesNothing()
{
    CHAIN(chain);
    for (int id = 1; id <= 12; ++id)
        headGoods(chain.pg.db(), id, QStringLiteral("A%1").arg(id), QStringLiteral("商品%1").arg(id), 10 + id);
    QVERIFY(download(chain).ok);
    Exec(QStringLiteral("UPDATE Users SET Flag = 1"));
    int calls = 0;
    Uploader::Hooks hooks;
    // The hook acts only on the first ShangPin send. It sets head office's promotion price on ID 2
    // to 1, downloads the catalogue again mid-upload, then lowers local stock of IDs 1 to 3 by one
    // with Flag -1.
    hooks.sent = [&](const QString &table) {
        if (table != QLatin1String("ShangPin") || ++calls != 1)
            return;
        Exec(QStringLiteral("UPDATE ShangPin SET CuXiaoJia = 1 WHERE ID = 2"), {}, chain.pg.db());
        QVERIFY(download(chain).ok);
        Exec(QStringLiteral("UPDATE ShangPin SET ShuLiang = ShuLiang - 1, Flag = -1 WHERE ID <= 3"));
    };
    Uploader up(Db::connection(), [spec = chain.store] { return Db::open(spec, QStringLiteral("UploaderUnderTest")); },
                QStringLiteral("S001"), hooks);
    // With five rows per batch, the twelve goods cannot go in a single batch.
    up.setBatchSize(5);
    // The first full upload always runs; up to three more run only while something is still
    // pending.
    for (int run = 0; run < 4 && (run == 0 || up.AnythingPending()); ++run)
        QVERIFY(up.FullUpload());
    QVERIFY(calls > 0);
    QVERIFY(!up.AnythingPending());
    SqlQuery local(Db::connection());
    local.exec(QStringLiteral("SELECT ID, ShuLiang, CuXiaoJia FROM ShangPin ORDER BY ID"));
    int rows = 0;
    // Each local good is compared with head office's upload.shangpin row for stock and promotion
    // price, and all twelve rows must be found.
    while (local.next()) {
        const QVariantMap remote = FirstRow(QStringLiteral("SELECT shuliang, cuxiaojia FROM upload.shangpin WHERE id = :id"),
                                            {{QStringLiteral("id"), local.value(0)}}, chain.pg.db());
        QCOMPARE(remote.value(QStringLiteral("shuliang")).toDouble(), local.value(1).toDouble());
        QCOMPARE(remote.value(QStringLiteral("cuxiaojia")).toDouble(), local.value(2).toDouble());
        ++rows;
    }
    QCOMPARE(rows, 12);
    // The promotion price of 1 on ID 2 came to the shop from the mid-upload download, and the
    // comparison above shows it went back to head office.
    QCOMPARE(ScalarValue(QStringLiteral("SELECT CuXiaoJia FROM ShangPin WHERE ID = 2")).toDouble(), 1.0);
}

QTEST_GUILESS_MAIN(TestGoodsDownload)
#include "tst_goodsdownload.moc"
