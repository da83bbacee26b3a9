// Stores are tenants of head office: logged in as one store, every read, change,
// deletion and function call on another store's rows, on the store list, on the
// logins, on the members and their balances and on card charges is refused, and
// nothing of the other store or of the members changes. (A store sells to and tops up
// any member of the chain, through head office's member functions only.)
// Head office is set up as headoffice/README.md says: schema, migrate.sql, and the
// stores' logins made by add_store_login.

#include "Builders.h"
#include "ChainTestSupport.h"
#include "TestFixture.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// Store number of the login the test runs as; every statement in the data table is sent through
// this store's connection.
const QString Mine = QStringLiteral("S0001");
// Store number whose rows at head office must stay out of reach and unchanged.
const QString Theirs = QStringLiteral("S0002");
// Card of the member added in initTestCase; the seeded card charge of the other store's ticket T1
// uses the same card.
const QString TheirCard = QStringLiteral("77002");

} // namespace

// Logs in as one store and checks that each statement in the data table is refused with the
// expected SQLSTATE, or runs and finds nothing. The other store's rows, the store list, the logins
// and the members must read the same before and after. A final test checks that the same login can
// still use its own rows.
class TestStoreIsolation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void otherStoresRowsAreOutOfReach_data();
    void otherStoresRowsAreOutOfReach();
    void ownRowsStillWork();

private:
    // Everything of the other store and of the members, as text: compared before and after.
    QString theirs();

    // Created first and reset last in cleanupTestCase, so it outlives the head-office connection.
    std::unique_ptr<TestShop> m_shop;
    // The owner's connection to head office: it seeds the data and takes every snapshot, so
    // snapshots are never limited by the store's rights.
    std::unique_ptr<PgDatabase> m_pg;
    // Connection spec of the S0001 login returned by RegisterStore; each test opens it under the
    // connection name "StoreA".
    Db::ConnectionSpec m_mine;
    qint64 m_theirRow = 0;   // the other store's DianPuList.ID
};

// Runs once, as the owner, before any data row. Every row below depends on the rows seeded here.
void TestStoreIsolation::initTestCase()
{
    m_shop = std::make_unique<TestShop>();
    m_pg = std::make_unique<PgDatabase>();
    QVERIFY2(m_pg->isOpen(), qPrintable(m_pg->error()));
    const QSqlDatabase owner = m_pg->db();
    // An empty string means every head-office function loaded; any other text is the failure and
    // is shown by QCOMPARE.
    QCOMPARE(LoadHeadOfficeFunctions(owner), QString());
    m_mine = RegisterStore(owner, Mine);
    // The other store's spec is dropped: the test never logs in as that store, it only needs its
    // rows and its login to exist.
    RegisterStore(owner, Theirs);
    // Kept for the rename rows, which address the other store's DianPuList row by its ID.
    m_theirRow = ScalarValue(QStringLiteral("SELECT ID FROM DianPuList WHERE DianPuBianHao = :b"), {{QStringLiteral("b"), Theirs}}, owner)
                     .toLongLong();
    // What the other store has at head office: a sale, a user with its password hash
    // and rights, a request; a member card it issued, and a charge of its sale.
    for (const char *sql : {
             "INSERT INTO upload.sellrecord(dianpubianhao, id, name, jine, sellnum) VALUES ('S0002', 1, '奶茶', 50, 'T1')",
             "INSERT INTO upload.users(dianpubianhao, id, name, pwd, quanxian) VALUES ('S0002', 1, '店长', '$argon2id$hash', '1,2,3')",
             "INSERT INTO upload.rizhi(dianpubianhao, id, miaoshu) VALUES ('S0002', 1, '开店')",
             "INSERT INTO upload.peihuo(dianpubianhao, id, peihuobianhao, name, shuliang) VALUES ('S0002', 1, '2026-12-13', '奶粉', 3)",
             "INSERT INTO HuiYuanKouKuan(DianPuBianHao, SellNum, HuiYuanKaHao, ChuZhiKa, JiFen, CreateDt) "
             "VALUES ('S0002', 'T1', '77002', 30, 50, '2026-12-13 10:00:00')"})
        Exec(QString::fromUtf8(sql), {}, owner);
    // The member belongs to no store; the data rows check that a store cannot change its balance
    // or points directly.
    AddMember({.CID = TheirCard, .Name = QStringLiteral("赵六"), .PID = 1, .JiFen = 50, .ChuZhi = 70}, owner);
}

void TestStoreIsolation::cleanupTestCase()
{
    // Store connections opened through Db::open are closed before the owner's database and the
    // shop go, which is the reverse of the setup order.
    Db::closeAll();
    m_pg.reset();
    m_shop.reset();
}

// Joins one JSON array per table, in a fixed row order, so any changed, added or removed row
// changes the text. json_agg over no rows gives NULL and concat_ws skips NULLs, so a table emptied
// by a statement drops out and the text still differs. Only rizhi is limited to S0002, so the
// store's own rizhi uploads in ownRowsStillWork never show here. DianPuList, users and the member
// tables are taken whole, so a change to the store's own row there also counts. Only the login and
// store number of store_login are read.
QString TestStoreIsolation::theirs()
{
    return ScalarValue(
               QStringLiteral(
                   "SELECT concat_ws(' | ', "
                   "(SELECT json_agg(t ORDER BY t.id)::text FROM upload.sellrecord t), "
                   "(SELECT json_agg(t ORDER BY t.id)::text FROM upload.users t), "
                   "(SELECT json_agg(t ORDER BY t.id)::text FROM upload.rizhi t WHERE t.dianpubianhao = 'S0002'), "
                   "(SELECT json_agg(t ORDER BY t.id)::text FROM upload.peihuo t), "
                   "(SELECT json_agg(t ORDER BY t.id)::text FROM DianPuList t), "
                   "(SELECT json_agg(t ORDER BY t.login)::text FROM (SELECT login, dianpubianhao FROM store_login) t), "
                   "(SELECT json_agg(t ORDER BY t.id)::text FROM HuiYuan t), "
                   "(SELECT json_agg(t ORDER BY t.sellnum)::text FROM HuiYuanKouKuan t))"),
               {}, m_pg->db())
        .toString();
}

// Each row is one statement the S0001 login tries. An empty refusal marks a statement that may run
// but must find or change nothing, which otherStoresRowsAreOutOfReach checks through the first
// column of its first result row.
void TestStoreIsolation::otherStoresRowsAreOutOfReach_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("refusal");   // the SQLSTATE; empty: allowed, but it sees or changes nothing
    // The SQLSTATE PostgreSQL reports for a missing privilege.
    const QString denied = QStringLiteral("42501");
    // %1 is the store number of the row to update, passed as dianpubianhao_2; %2 is the store
    // number written to it, passed as dianpubianhao_4. The text is filled with arg, so it must
    // contain no other %-markers.
    const QString usersOf = QStringLiteral(
        "SELECT update_users_1(id_1 => 1, dianpubianhao_2 => '%1', id_3 => 1, dianpubianhao_4 => '%2', name_5 => '改', "
        "pwd_6 => 'x', phone_7 => NULL, qq_8 => NULL, msn_9 => NULL, email_10 => NULL, createdt_11 => NULL, "
        "beizhu_12 => NULL, icoindex_13 => 0, quanxian_14 => '1,2,3,4', neizhi_15 => 1)");
    // %1 is the DianPuList ID of the row to rename and %2 the store number the call is made under.
    const QString renameRow = QStringLiteral(
        "SELECT update_dianpulist_1(%1, '%2', '改名', NULL, NULL, '0', NULL, NULL, NULL)");
    QTest::newRow("read its sales") << QStringLiteral("SELECT * FROM upload.sellrecord WHERE dianpubianhao = 'S0002'") << denied;
    QTest::newRow("read its users' names, hashes and rights") << QStringLiteral("SELECT name, pwd, quanxian FROM upload.users") << denied;
    QTest::newRow("change its sale") << QStringLiteral("UPDATE upload.sellrecord SET jine = 0 WHERE dianpubianhao = 'S0002'") << denied;
    QTest::newRow("delete its sales") << QStringLiteral("DELETE FROM upload.sellrecord WHERE dianpubianhao = 'S0002'") << denied;
    QTest::newRow("read its requests directly") << QStringLiteral("SELECT * FROM upload.peihuo") << denied;
    QTest::newRow("deleteall") << QStringLiteral("SELECT deleteall('S0002')") << denied;
    QTest::newRow("deletebyids") << QStringLiteral("SELECT deletebyids('sellrecord', 'S0002', '1')") << denied;
    QTest::newRow("insert as that store") << QStringLiteral("SELECT insert_rizhi_1(9, 'S0002', '冒充', NULL)") << denied;
    QTest::newRow("update its user") << usersOf.arg(Theirs, Theirs) << denied;
    // Keyed by the own store but writing the other store's number, so moving a row across is
    // refused as well as editing one.
    QTest::newRow("move an own row to it") << usersOf.arg(Mine, Theirs) << denied;
    QTest::newRow("batch in its name") << QStringLiteral("SELECT upload_batch('rizhi', 'S0002', '{\"(S0002,1,改,)\"}', true)") << denied;
    // The batch names the own store but its row carries S0002; the row's store number is checked,
    // not only the argument.
    QTest::newRow("batch carrying its rows") << QStringLiteral("SELECT upload_batch('rizhi', 'S0001', '{\"(S0002,1,改,)\"}', true)") << denied;
    QTest::newRow("its clashes") << QStringLiteral("SELECT upload_clashes('rizhi', 'S0002', '{\"(S0002,1,改,)\"}')") << denied;
    QTest::newRow("named batch in its name")
        << QStringLiteral("SELECT upload_batch('rizhi', 'S0002', '[[1,\"改\"]]', true, '{id,miaoshu}')") << denied;
    // In the named form, listing the store number as a column is refused as an invalid parameter,
    // not as a missing privilege.
    QTest::newRow("named batch writing the store number")
        << QStringLiteral("SELECT upload_batch('rizhi', 'S0001', '[[\"S0002\",1,\"改\"]]', true, '{dianpubianhao,id,miaoshu}')")
        << QStringLiteral("22023");
    // A column name holding SQL text is taken as a name and reported as a column that does not
    // exist; the snapshot check shows the DELETE never ran.
    QTest::newRow("named batch with a column that is SQL")
        << QStringLiteral("SELECT upload_batch('rizhi', 'S0001', '[[1,\"改\"]]', true, '{id,\"miaoshu = 1; DELETE FROM upload.rizhi\"}')")
        << QStringLiteral("42703");
    QTest::newRow("its clashes by name")
        << QStringLiteral("SELECT upload_clashes('rizhi', 'S0002', '[[1,\"改\"]]', '{id,miaoshu}')") << denied;
    QTest::newRow("rename it") << renameRow.arg(m_theirRow).arg(Theirs) << denied;
    // The other store's ID under the own number is allowed but must match no row, so the store
    // list stays the same.
    QTest::newRow("rename its row under the own number") << renameRow.arg(m_theirRow).arg(Mine) << QString();
    QTest::newRow("its requests through last_peihuo_1") << QStringLiteral("SELECT * FROM last_peihuo_1('S0002')") << denied;
    // The store list may be read, but only the own row is visible, so this query returns no row
    // (ownRowsStillWork counts one).
    QTest::newRow("its row of the store list") << QStringLiteral("SELECT * FROM DianPuList WHERE DianPuBianHao = 'S0002'") << QString();
    // Refused even though the only row the store can see is its own.
    QTest::newRow("open a store") << QStringLiteral("UPDATE DianPuList SET Flag = 1") << denied;
    QTest::newRow("register a store") << QStringLiteral("INSERT INTO DianPuList(DianPuBianHao) VALUES ('S0009')") << denied;
    QTest::newRow("read the logins") << QStringLiteral("SELECT * FROM store_login") << denied;
    QTest::newRow("take over its number") << QStringLiteral("UPDATE store_login SET dianpubianhao = 'S0002'") << denied;
    QTest::newRow("add a login for it") << QStringLiteral("SELECT add_store_login('store_evil', 'x', 'S0002')") << denied;
    // A store login cannot switch itself to another store's login.
    QTest::newRow("become its login") << QStringLiteral("SET SESSION AUTHORIZATION store_s0002") << denied;
    QTest::newRow("raise a balance") << QStringLiteral("UPDATE HuiYuan SET ChuZhi = 99999 WHERE CID = '77002'") << denied;
    QTest::newRow("raise points") << QStringLiteral("UPDATE HuiYuan SET JiFen = JiFen + 1000") << denied;
    QTest::newRow("delete a member") << QStringLiteral("DELETE FROM HuiYuan") << denied;
    QTest::newRow("read every member") << QStringLiteral("SELECT CID, Pwd, ChuZhi FROM HuiYuan") << denied;
    QTest::newRow("read its card charges") << QStringLiteral("SELECT * FROM HuiYuanKouKuan") << denied;
    QTest::newRow("give its charge back") << QStringLiteral("UPDATE HuiYuanKouKuan SET TuiHui = 1") << denied;
    QTest::newRow("charge a ticket as it") << QStringLiteral("SELECT charge_card_for_ticket('S0002', 'T9', '77002', 1, 0, now()::timestamp)") << denied;
    QTest::newRow("give its charge back through the function") << QStringLiteral("SELECT give_back_ticket_charge('S0002', 'T1', now()::timestamp)") << denied;
    QTest::newRow("its open charges") << QStringLiteral("SELECT * FROM open_ticket_charges('S0002', now()::timestamp)") << denied;
    QTest::newRow("read the balance changes") << QStringLiteral("SELECT * FROM huiyuan_change") << denied;
    QTest::newRow("settle its charge") << QStringLiteral("SELECT settle_ticket_charge('S0002', 'T1', now()::timestamp)") << denied;
    // With no store given, the call acts for the calling store. T1 is only the other store's
    // ticket, so it must settle nothing and return 0.
    QTest::newRow("settle its ticket's charge as the own") << QStringLiteral("SELECT settle_ticket_charge(NULL, 'T1', now()::timestamp)") << QString();
    QTest::newRow("read the member requests") << QStringLiteral("SELECT * FROM huiyuan_request") << denied;
    QTest::newRow("forge a member request") << QStringLiteral("UPDATE huiyuan_request SET balance_after = 0") << denied;
}

// For each data row: snapshot as owner, run the statement as S0001, check the outcome, and
// snapshot again.
void TestStoreIsolation::otherStoresRowsAreOutOfReach()
{
    QFETCH(QString, sql);
    QFETCH(QString, refusal);
    const QString before = theirs();
    // Guards against an empty snapshot: without the seeded user's name, unchanged text would prove
    // nothing.
    QVERIFY(before.contains(QStringLiteral("店长")));
    {
        // The block ends before the second snapshot, so the store's query and connection handle
        // are gone by then.
        QSqlDatabase mine = Db::open(m_mine, QStringLiteral("StoreA"));
        QSqlQuery query(mine);
        const bool ran = query.exec(sql);
        if (refusal.isEmpty()) {
            QVERIFY2(ran, qPrintable(query.lastError().text()));
            // Allowed, but it finds nothing of the other store: no row, or 0 rows changed.
            if (query.next())
                QCOMPARE(query.value(0).toInt(), 0);
        } else {
            // On an unexpected success the statement itself is printed.
            QVERIFY2(!ran, qPrintable(sql));
            // For the PostgreSQL driver nativeErrorCode is the SQLSTATE, so a refusal for any
            // other reason fails the row.
            QCOMPARE(query.lastError().nativeErrorCode(), refusal);
        }
    }
    // Any row of the other store, the store list, the logins or the members changed by an allowed
    // or refused statement fails here.
    QCOMPARE(theirs(), before);
}

// The same login still does its own work: its own row of the store list, an upload,
// its requests.
void TestStoreIsolation::ownRowsStillWork()
{
    QSqlDatabase mine = Db::open(m_mine, QStringLiteral("StoreA"));
    // Only the own row of the store list is visible to this login.
    QCOMPARE(ScalarValue(QStringLiteral("SELECT count(*) FROM DianPuList"), {}, mine).toInt(), 1);
    QCOMPARE(ScalarValue(QStringLiteral("SELECT Flag FROM DianPuList WHERE DianPuBianHao = 'S0001'"), {}, mine).toInt(), 1);
    // With the final flag false the batch reports 1, the one own row it took.
    QCOMPARE(ScalarValue(QStringLiteral("SELECT upload_batch('rizhi', 'S0001', '{\"(S0001,1,本店,)\"}', false)"), {}, mine).toInt(), 1);
    // ID 2, so it does not clash with the row the batch just wrote as ID 1.
    Exec(QStringLiteral("SELECT insert_rizhi_1(2, 'S0001', '本店二', NULL)"), {}, mine);
    // Counted as owner: exactly the two rows above. The batch rows that named S0001 in the data
    // table, all refused, left nothing behind.
    QCOMPARE(RowCount(QStringLiteral("upload.rizhi"), QStringLiteral("dianpubianhao = 'S0001'"), {}, m_pg->db()), 2);
    // The own store has no requests, so its function returns no rows instead of being refused.
    QCOMPARE(ScalarValue(QStringLiteral("SELECT count(*) FROM last_peihuo_1('S0001')"), {}, mine).toInt(), 0);
}

QTEST_GUILESS_MAIN(TestStoreIsolation)
#include "tst_storeisolation.moc"
