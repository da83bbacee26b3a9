// The database layer: worker threads with their own connections, the nesting write
// guard, and the dialect layer on SQLite and on a real PostgreSQL server.

#include "AppGlobals.h"
#include "Clock.h"
#include "Database.h"
#include "MyDataModule.h"
#include "PgServer.h"
#include "RunOnWorker.h"
#include "TestFixture.h"
#include "WalCheckpointer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

int logRows(const QSqlDatabase &db, const QString &text)
{
    return RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu = :MiaoShu"), {{QStringLiteral("MiaoShu"), text}},
                    db);
}

void insertLog(const QSqlDatabase &db, const QString &text)
{
    Exec(QStringLiteral("insert into RiZhi(MiaoShu, CreateDt, Flag) values(:MiaoShu, :CreateDt, 0)"),
         {{QStringLiteral("MiaoShu"), text}, {QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now())}}, db);
}

QStringList workerConnectionNames()
{
    QStringList names;
    for (const QString &name : QSqlDatabase::connectionNames()) {
        if (name.startsWith(QLatin1String("CorvaneThread_")))
            names << name;
    }
    return names;
}

} // namespace

class TestDatabase : public QObject
{
    Q_OBJECT

private slots:
    // ---- threads ----
    void shortLivedWorkersInTurnEachWork();
    void workerWithoutThreadConnectionIsRefused();
    void workerFailureReachesTheCaller();
    void workerOnTheHeadOffice();

    // ---- the write guard ----
    void nestedGuardInnerFailsOuterCommits_data() { AddDialectRows(); }
    void nestedGuardInnerFailsOuterCommits();
    void deferredOuterWriteLosesToAnotherWriter();
    void postgresCommitAfterFailedStatementThrows();
    void sharedOperationFailureLeavesCallersWrite_data() { AddDialectRows(); }
    void sharedOperationFailureLeavesCallersWrite();

    // ---- the dialect layer ----
    void dialectIsChosenFromTheDriver_data() { AddDialectRows(); }
    void dialectIsChosenFromTheDriver();
    void dateParts_data() { AddDialectRows(); }
    void dateParts();
    void concatAndQuotedIdentifier_data() { AddDialectRows(); }
    void concatAndQuotedIdentifier();
    void insertReturningId_data() { AddDialectRows(); }
    void insertReturningId();
    void parseDateTimeReadsWhatTheDriverReturns_data() { AddDialectRows(); }
    void parseDateTimeReadsWhatTheDriverReturns();
    void postgresValuesTravelAsParameters_data();
    void postgresValuesTravelAsParameters();

    void keptStatementIsReusedAndNeverSharedWhileRead();
    void keptStatementFollowsSchemaAndReopenedConnection();
    void walIsCheckpointedWhenIdleAndStaysBounded();
    void closingStopsTheCheckpointer();
    void failingCopyIsTriedAgainAfterAPause();
};

// Thread ids are reused: a connection named after the thread would still be there,
// half dead, when a later worker gets the same id. Each worker's connection has a
// name of its own and is gone when the worker ends.
void TestDatabase::shortLivedWorkersInTurnEachWork()
{
    TestShop shop;
    for (int i = 1; i <= 3; ++i) {
        RunOnWorker([i] {
            MyDataModule()->WriteLog(QStringLiteral("worker %1").arg(i));
            QCOMPARE(ScalarValue(QStringLiteral("select count(*) from RiZhi where MiaoShu like 'worker %'")).toInt(), i);
        });
        QVERIFY(workerConnectionNames().isEmpty());
    }
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu like 'worker %'")), 3);
}

void TestDatabase::workerWithoutThreadConnectionIsRefused()
{
    TestShop shop;
    QString failure;
    bool opened = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            Db::connection();
            opened = true;
        } catch (const DbError &error) {
            failure = error.text();
        }
    }));
    thread->start();
    thread->wait();
    QVERIFY(!opened);
    QVERIFY(failure.contains(QLatin1String("ThreadConnection")));
    QVERIFY(workerConnectionNames().isEmpty());
}

void TestDatabase::workerFailureReachesTheCaller()
{
    TestShop shop;
    QVERIFY_THROWS_EXCEPTION(DbError, RunOnWorker([] { Exec(QStringLiteral("select * from NoSuchTable")); }));
    // A connection that cannot open is reported the same way, and nothing is left installed.
    Db::ConnectionSpec broken;
    broken.driver = QStringLiteral("QNOSUCHDRIVER");
    QVERIFY_THROWS_EXCEPTION(DbError, RunOnWorker([] {}, broken));
    QVERIFY(workerConnectionNames().isEmpty());
    // The GUI thread's connection is untouched by all this.
    QCOMPARE(Db::connection().connectionName(), Db::mainConnectionName());
}

void TestDatabase::workerOnTheHeadOffice()
{
    TestShop shop;
    PG_DATABASE(pg);
    for (int i = 1; i <= 3; ++i) {
        RunOnWorker(
            [i] {
                QCOMPARE(Db::Dialect::of(Db::connection()).kind(), Db::Dialect::PostgreSQL);
                WriteGuard write;
                MyDataModule()->WriteLog(Db::connection(), QStringLiteral("head office %1").arg(i));
                write.commit();
            },
            pg.spec());
    }
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu like 'head office %'"), {}, pg.db()), 3);
}

// ---- the write guard ----------------------------------------------------------

void TestDatabase::nestedGuardInnerFailsOuterCommits()
{
    TestShop shop;
    DIALECT_DATABASE(d);
    {
        WriteGuard outer(d.db);
        QCOMPARE(outer.depth(), 0);
        insertLog(d.db, QStringLiteral("outer"));
        try {
            WriteGuard inner(d.db);
            QCOMPARE(inner.depth(), 1);
            insertLog(d.db, QStringLiteral("inner"));
            Exec(QStringLiteral("insert into NoSuchTable(ID) values(1)"), {}, d.db);
            inner.commit();
            QFAIL("the failing statement did not throw");
        } catch (const DbError &) {
        }
        QCOMPARE(WriteGuard::openDepth(d.db), 1);
        {
            WriteGuard kept(d.db);   // a committed inner level stays in the outer write
            insertLog(d.db, QStringLiteral("kept"));
            kept.commit();
        }
        insertLog(d.db, QStringLiteral("after"));
        outer.commit();
    }
    QCOMPARE(WriteGuard::openDepth(d.db), 0);
    QCOMPARE(logRows(d.db, QStringLiteral("outer")), 1);
    QCOMPARE(logRows(d.db, QStringLiteral("inner")), 0);
    QCOMPARE(logRows(d.db, QStringLiteral("kept")), 1);
    QCOMPARE(logRows(d.db, QStringLiteral("after")), 1);

    // An outer guard that is never committed undoes everything, inner commits included.
    {
        WriteGuard outer(d.db);
        WriteGuard inner(d.db);
        insertLog(d.db, QStringLiteral("undone"));
        inner.commit();
    }
    QCOMPARE(logRows(d.db, QStringLiteral("undone")), 0);
}

// Two connections to the shop file: the first reads, the other commits a write, then
// the first writes. A deferred outer transaction (what a savepoint used as the outer
// guard is) fails at once with "database is locked": its read snapshot is stale and
// no busy timeout helps. WriteGuard takes the write lock when it begins, so the other
// writer waits (here: is refused) and the guard's own write goes through.
void TestDatabase::deferredOuterWriteLosesToAnotherWriter()
{
    TestShop shop;
    QSqlDatabase first = Db::connection();
    Db::ConnectionSpec otherSpec = Db::localDatabaseSpec();
    otherSpec.busyTimeoutMs = 0;
    QSqlDatabase other = Db::open(otherSpec, QStringLiteral("OtherWriter"));
    const auto otherWrites = [&other](const QString &text) {
        QSqlQuery query(other);
        query.prepare(QStringLiteral("insert into RiZhi(MiaoShu, Flag) values(:MiaoShu, 0)"));
        query.bindValue(QStringLiteral(":MiaoShu"), text);
        return query.exec();
    };

    // The old shape: SAVEPOINT as the outermost level.
    {
        SqlQuery(first).exec(QStringLiteral("SAVEPOINT OldOuter"));
        ScalarValue(QStringLiteral("select count(*) from RiZhi"), {}, first);
        QVERIFY(otherWrites(QStringLiteral("other 1")));
        QSqlQuery write(first);
        QVERIFY(!write.exec(QStringLiteral("insert into RiZhi(MiaoShu, Flag) values('stale', 0)")));
        QVERIFY2(write.lastError().text().contains(QLatin1String("locked")), qPrintable(write.lastError().text()));
        write.finish();
        SqlQuery(first).exec(QStringLiteral("ROLLBACK"));
    }

    // WriteGuard.
    {
        WriteGuard guard(first);
        ScalarValue(QStringLiteral("select count(*) from RiZhi"), {}, first);
        QVERIFY(!otherWrites(QStringLiteral("other 2")));   // the other writer has to wait
        insertLog(first, QStringLiteral("guarded"));
        guard.commit();
    }
    QVERIFY(otherWrites(QStringLiteral("other 3")));
    QCOMPARE(logRows(first, QStringLiteral("guarded")), 1);
    QCOMPARE(logRows(first, QStringLiteral("other 2")), 0);
    QCOMPARE(logRows(first, QStringLiteral("other 3")), 1);

    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("OtherWriter"));
}

// PostgreSQL aborts the whole transaction at a failed statement and turns the later
// COMMIT into a rollback; the guard reports that instead of success.
void TestDatabase::postgresCommitAfterFailedStatementThrows()
{
    TestShop shop;
    PG_DATABASE(pg);
    {
        WriteGuard guard(pg.db());
        insertLog(pg.db(), QStringLiteral("lost"));
        QVERIFY_THROWS_EXCEPTION(DbError, Exec(QStringLiteral("insert into NoSuchTable(ID) values(1)"), {}, pg.db()));
        QVERIFY_THROWS_EXCEPTION(DbError, guard.commit());
    }
    QCOMPARE(WriteGuard::openDepth(pg.db()), 0);
    QCOMPARE(logRows(pg.db(), QStringLiteral("lost")), 0);
    // The connection is usable again afterwards.
    {
        WriteGuard guard(pg.db());
        insertLog(pg.db(), QStringLiteral("next"));
        guard.commit();
    }
    QCOMPARE(logRows(pg.db(), QStringLiteral("next")), 1);
}

// AddAccountEntry and RecordDeletion swallow their own failure (255). Inside the
// caller's write their statement runs in a level of its own, so on PostgreSQL the
// failure does not abort the caller's transaction.
void TestDatabase::sharedOperationFailureLeavesCallersWrite()
{
    TestShop shop;
    DIALECT_DATABASE(d);
    SqlQuery(d.db).exec(QStringLiteral("alter table ZhangWu rename to ZhangWuGone"));
    SqlQuery(d.db).exec(QStringLiteral("alter table DeleteRecord rename to DeleteRecordGone"));
    {
        WriteGuard write(d.db);
        insertLog(d.db, QStringLiteral("sale"));
        QCOMPARE(shop.dm().AddAccountEntry(d.db, QStringLiteral("销售款"), Money::fromYuan(12), QString(),
                                           QStringLiteral("收入"), Clock::now()),
                 255);
        QCOMPARE(shop.dm().RecordDeletion(d.db, QStringLiteral("Sell"), QStringLiteral("1,")), 255);
        insertLog(d.db, QStringLiteral("after"));
        write.commit();
    }
    QCOMPARE(logRows(d.db, QStringLiteral("sale")), 1);
    QCOMPARE(logRows(d.db, QStringLiteral("after")), 1);
}

// ---- the dialect layer ----------------------------------------------------------

void TestDatabase::dialectIsChosenFromTheDriver()
{
    TestShop shop;
    DIALECT_DATABASE(d);
    const Db::Dialect dialect = Db::Dialect::of(d.db);
    QCOMPARE(dialect.kind(), postgres ? Db::Dialect::PostgreSQL : Db::Dialect::SQLite);
    // The statement that begins a write is one the server accepts (BEGIN IMMEDIATE is
    // a syntax error on PostgreSQL).
    {
        WriteGuard guard(d.db);
        guard.commit();
    }
}

void TestDatabase::dateParts()
{
    TestShop shop;
    DIALECT_DATABASE(d);
    const Db::Dialect dialect = Db::Dialect::of(d.db);
    Exec(QStringLiteral("insert into RiZhi(MiaoShu, CreateDt, Flag) values('d', :CreateDt, 0)"),
         {{QStringLiteral("CreateDt"), QStringLiteral("2026-03-07 08:09:10")}}, d.db);
    const QVariantMap row =
        FirstRow(QStringLiteral("select ") + dialect.year(QStringLiteral("CreateDt")) + QStringLiteral(" as Y, ")
                     + dialect.month(QStringLiteral("CreateDt")) + QStringLiteral(" as M, ")
                     + dialect.day(QStringLiteral("CreateDt")) + QStringLiteral(" as D from RiZhi where MiaoShu = 'd'"),
                 {}, d.db);
    QCOMPARE(row.size(), 3);
    const QStringList keys = row.keys();
    QVariantMap upper;
    for (const QString &key : keys)
        upper.insert(key.toUpper(), row.value(key));
    QCOMPARE(upper.value(QStringLiteral("Y")).toInt(), 2026);
    QCOMPARE(upper.value(QStringLiteral("M")).toInt(), 3);
    QCOMPARE(upper.value(QStringLiteral("D")).toInt(), 7);
    // Usable in a where clause with a bound integer.
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), dialect.month(QStringLiteral("CreateDt")) + QStringLiteral(" = :M"),
                      {{QStringLiteral("M"), 3}}, d.db),
             1);
}

void TestDatabase::concatAndQuotedIdentifier()
{
    TestShop shop;
    DIALECT_DATABASE(d);
    const Db::Dialect dialect = Db::Dialect::of(d.db);
    Exec(QStringLiteral("insert into SellRecord(SellNum, ShuLiang, ") + dialect.quote(QStringLiteral("Check"))
             + QStringLiteral(", Flag) values('S1', 2, 1, 0)"),
         {}, d.db);
    const QVariant text = ScalarValue(QStringLiteral("select ")
                                          + dialect.concat({QStringLiteral("SellNum"), QStringLiteral("'-'"),
                                                            QStringLiteral("ShuLiang")})
                                          + QStringLiteral(" from SellRecord where ")
                                          + dialect.quote(QStringLiteral("Check")) + QStringLiteral(" = 1"),
                                      {}, d.db);
    QVERIFY(text.toString() == QLatin1String("S1-2") || text.toString() == QLatin1String("S1-2.0"));
}

void TestDatabase::insertReturningId()
{
    TestShop shop;
    DIALECT_DATABASE(d);
    const QString sql = QStringLiteral("insert into RiZhi(MiaoShu, Flag) values(:MiaoShu, 0)");
    const qint64 first = Db::InsertReturningId(d.db, sql, {{QStringLiteral("MiaoShu"), QStringLiteral("a")}});
    const qint64 second = Db::InsertReturningId(d.db, sql, {{QStringLiteral("MiaoShu"), QStringLiteral("b")}});
    QVERIFY(first > 0);
    QVERIFY(second > first);
    QCOMPARE(ScalarValue(QStringLiteral("select MiaoShu from RiZhi where ID = :ID"), {{QStringLiteral("ID"), second}},
                         d.db)
                 .toString(),
             QStringLiteral("b"));
    // Works inside a write, and the ID belongs to the row written there.
    WriteGuard guard(d.db);
    const qint64 third = Db::InsertReturningId(d.db, sql, {{QStringLiteral("MiaoShu"), QStringLiteral("c")}});
    guard.commit();
    QCOMPARE(ScalarValue(QStringLiteral("select MiaoShu from RiZhi where ID = :ID"), {{QStringLiteral("ID"), third}},
                         d.db)
                 .toString(),
             QStringLiteral("c"));
}

// SQLite hands back the stored text, QPSQL a QDateTime; both read as the same instant.
void TestDatabase::parseDateTimeReadsWhatTheDriverReturns()
{
    TestShop shop;
    DIALECT_DATABASE(d);
    const QDateTime when(QDate(2026, 2, 28), QTime(23, 59, 58));
    Exec(QStringLiteral("insert into RiZhi(MiaoShu, CreateDt, Flag) values('t', :CreateDt, 0)"),
         {{QStringLiteral("CreateDt"), Db::dateTimeText(when)}}, d.db);
    const QVariant stored = ScalarValue(QStringLiteral("select CreateDt from RiZhi where MiaoShu = 't'"), {}, d.db);
    QCOMPARE(Db::parseDateTime(stored), when);
    QCOMPARE(Db::dateTimeText(Db::parseDateTime(stored)), QStringLiteral("2026-02-28 23:59:58"));
}

void TestDatabase::postgresValuesTravelAsParameters_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QVariant>("expected");
    const QString hostile = QStringLiteral("O'Brien'); DROP TABLE Config; --");
    QTest::newRow("quotes and a statement") << QStringLiteral("SELECT :v") << QVariantMap{{QStringLiteral("v"), hostile}}
                                            << QVariant(hostile);
    QTest::newRow("backslashes") << QStringLiteral("SELECT :v") << QVariantMap{{QStringLiteral("v"), QStringLiteral("a\\b\\'")}}
                                 << QVariant(QStringLiteral("a\\b\\'"));
    QTest::newRow("chinese text") << QStringLiteral("SELECT :v") << QVariantMap{{QStringLiteral("v"), QStringLiteral("珍珠奶茶")}}
                                  << QVariant(QStringLiteral("珍珠奶茶"));
    QTest::newRow("name inside a string") << QStringLiteral("SELECT ':v' || :w") << QVariantMap{{QStringLiteral("w"), QStringLiteral("x")}}
                                          << QVariant(QStringLiteral(":vx"));
    QTest::newRow("name inside dollar quotes") << QStringLiteral("SELECT $q$:v$q$ || :w")
                                               << QVariantMap{{QStringLiteral("w"), QStringLiteral("!")}} << QVariant(QStringLiteral(":v!"));
    QTest::newRow("name inside a comment") << QStringLiteral("SELECT :w -- :v\n") << QVariantMap{{QStringLiteral("w"), QStringLiteral("x")}}
                                           << QVariant(QStringLiteral("x"));
    QTest::newRow("cast") << QStringLiteral("SELECT :v::integer + 1") << QVariantMap{{QStringLiteral("v"), QStringLiteral("41")}} << QVariant(42);
    QTest::newRow("one name twice") << QStringLiteral("SELECT :a + :a") << QVariantMap{{QStringLiteral("a"), 21}} << QVariant(42);
    QTest::newRow("bigint") << QStringLiteral("SELECT :a") << QVariantMap{{QStringLiteral("a"), qint64(1) << 40}}
                            << QVariant(qint64(1) << 40);
    QTest::newRow("money into double precision") << QStringLiteral("SELECT CAST(:a AS double precision)")
                                                 << QVariantMap{{QStringLiteral("a"), 12.35}} << QVariant(12.35);
    QTest::newRow("number with an integer") << QStringLiteral("SELECT :a * 2") << QVariantMap{{QStringLiteral("a"), 1.25}} << QVariant(2.5);
    QTest::newRow("boolean") << QStringLiteral("SELECT NOT :b") << QVariantMap{{QStringLiteral("b"), true}} << QVariant(false);
    QTest::newRow("null") << QStringLiteral("SELECT :a IS NULL") << QVariantMap{{QStringLiteral("a"), QVariant()}} << QVariant(true);
    QTest::newRow("date-time text") << QStringLiteral("SELECT CAST(:t AS timestamp)")
                                    << QVariantMap{{QStringLiteral("t"), QStringLiteral("2026-06-01 12:00:05")}}
                                    << QVariant(QDateTime(QDate(2026, 6, 1), QTime(12, 0, 5)));
}

// On PostgreSQL a value goes as a parameter of an unnamed statement: it arrives as it
// was, whatever it holds, and nothing stays prepared on the server session (a pooler
// in transaction mode hands the next statement to another session).
void TestDatabase::postgresValuesTravelAsParameters()
{
    QFETCH(QString, sql);
    QFETCH(QVariantMap, params);
    QFETCH(QVariant, expected);
    PG_DATABASE(pg);
    const QSqlDatabase db = pg.db();
    SqlQuery query = Exec(sql, params, db);
    QVERIFY(query.next());
    QCOMPARE(query.value(0), expected);
    QCOMPARE(ScalarValue(QStringLiteral("SELECT count(*) FROM pg_prepared_statements"), {}, db).toInt(), 0);
    QVERIFY(ScalarValue(QStringLiteral("SELECT to_regclass('config') IS NOT NULL"), {}, db).toBool());
}

// A statement runs from its connection's cache on the next call; while a query
// of the same text is still being read, another one runs on a statement of its
// own, and values bound for one call are not left for the next.
void TestDatabase::keptStatementIsReusedAndNeverSharedWhileRead()
{
    TestShop shop;
    const QSqlDatabase db = Db::connection();
    for (const char *text : {"one", "two", "three"})
        insertLog(db, QLatin1String(text));
    const QString sql = QStringLiteral("select MiaoShu from RiZhi where MiaoShu >= :From order by MiaoShu");
    Exec(sql, {{QStringLiteral("From"), QStringLiteral("o")}}, db);
    const int kept = Db::StatementCache::size(db.connectionName());
    Exec(sql, {{QStringLiteral("From"), QStringLiteral("o")}}, db);
    QCOMPARE(Db::StatementCache::size(db.connectionName()), kept);

    // Outer rows "one", "three", "two"; for each the same statement runs inside.
    QStringList seen;
    SqlQuery outer = Exec(sql, {{QStringLiteral("From"), QStringLiteral("o")}}, db);
    while (outer.next()) {
        const QString from = outer.value(0).toString();
        SqlQuery inner = Exec(sql, {{QStringLiteral("From"), from}}, db);
        QVERIFY(inner.next());
        seen << from + QLatin1Char('>') + inner.value(0).toString();
    }
    QCOMPARE(seen, QStringList({QStringLiteral("one>one"), QStringLiteral("three>three"), QStringLiteral("two>two")}));

    // A parameter missing from a call is empty, not the previous call's value.
    const QString count = QStringLiteral("select count(*) from RiZhi where MiaoShu = :Text");
    QCOMPARE(ScalarValue(count, {{QStringLiteral("Text"), QStringLiteral("two")}}, db).toInt(), 1);
    QCOMPARE(ScalarValue(count, {}, db).toInt(), 0);
}

// Statements that read every column see a column added since their last run;
// a kept statement naming its columns runs on after the table changed, and
// statements kept on a closed connection are not used on the reopened one.
void TestDatabase::keptStatementFollowsSchemaAndReopenedConnection()
{
    TestShop shop;
    Exec(QStringLiteral("create table Probe(A INTEGER)"));
    Exec(QStringLiteral("insert into Probe(A) values(1)"));
    const QStringList everyColumn = {QStringLiteral("select * from Probe"), QStringLiteral("select p.* from Probe p"),
                                     QStringLiteral("select A, * from Probe")};
    for (const QString &sql : everyColumn)
        QVERIFY(Exec(sql).next());
    const QString named = QStringLiteral("select A, count(*), A * 2 from Probe");
    QCOMPARE(ScalarValue(named).toInt(), 1);
    Exec(QStringLiteral("alter table Probe add column B INTEGER default 7"));
    for (const QString &sql : everyColumn) {
        SqlQuery probe = Exec(sql);
        QVERIFY(probe.next());
        QCOMPARE(probe.value(QStringLiteral("B")).toInt(), 7);
    }
    {
        SqlQuery probe = Exec(named);
        QVERIFY(probe.next());
        QCOMPARE(probe.value(2).toInt(), 2);
    }
    QVERIFY(Db::StatementCache::size(Db::mainConnectionName()) > 0);
    Db::closeAll();
    QCOMPARE(Db::StatementCache::size(Db::mainConnectionName()), 0);
    WriteGuard tx;
    Exec(QStringLiteral("insert into Probe(A) values(2)"));
    tx.commit();
    QCOMPARE(ScalarValue(QStringLiteral("select count(*) from Probe")).toInt(), 2);
}

// The shop connection's commits do not copy the WAL into the database file; a
// thread of its own does, at the first pause of the commits, without an event loop.
// A run of commits that never pauses still keeps the WAL bounded.
void TestDatabase::walIsCheckpointedWhenIdleAndStaysBounded()
{
    TestShop shop;
    Exec(QStringLiteral("create table Filler(Data BLOB)"));
    Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const QString path = shop.databasePath();
    const qint64 before = QFileInfo(path).size();
    const auto fill = [](int pages) {
        for (int i = 0; i < pages / 100; ++i) {
            WriteGuard tx;
            Exec(QStringLiteral("insert into Filler(Data) values(zeroblob(400000))"));
            tx.commit();
        }
    };
    const int copiesBefore = WalCheckpointer::copies();
    fill(1500);
    QCOMPARE(QFileInfo(path).size(), before);   // not written back inside the commits
    // No event loop runs from here on: the copy happens on the checkpointer's thread.
    QElapsedTimer waited;
    waited.start();
    while (WalCheckpointer::copies() == copiesBefore && waited.elapsed() < 20000)
        QThread::msleep(20);
    QCOMPARE(WalCheckpointer::copies(), copiesBefore + 1);
    QVERIFY(QFileInfo(path).size() > before + 1000 * 4096);

    Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const qint64 checkpointed = QFileInfo(path).size();
    WalCheckpointer::resetStats();
    fill(3 * WalCheckpointer::BusyPages);   // no pause in between
    QVERIFY(QFileInfo(path).size() > checkpointed);
    QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() < qint64(WalCheckpointer::LastResortPages) * 4200);
    // The copies were made on the checkpointer's thread; a commit only finished
    // one off (a commit that copied thousands of pages stalled its scan).
    waited.restart();
    while (WalCheckpointer::stats().copies < 1 && waited.elapsed() < 20000)
        QThread::msleep(20);
    const WalCheckpointer::Stats stats = WalCheckpointer::stats();
    QVERIFY2(stats.copies >= 1, qPrintable(QStringLiteral("%1 %2 %3").arg(stats.copies).arg(stats.commitCopies).arg(stats.largestCommitCopy)));
    QVERIFY2(stats.largestCommitCopy < WalCheckpointer::BusyPages / 4, qPrintable(QString::number(stats.largestCommitCopy)));
    // The copies flushed the database file as they went, and it is whole.
    QVERIFY(stats.pacedFlushes > 0);
    QCOMPARE(ScalarValue(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(ScalarValue(QStringLiteral("select count(*) from Filler")).toInt(), (1500 + 3 * WalCheckpointer::BusyPages) / 100);
}

// Closing the shop connection (before a restore replaces the file) waits for a
// copy in progress and starts none afterwards, so nothing touches the file after.
void TestDatabase::closingStopsTheCheckpointer()
{
    TestShop shop;
    Exec(QStringLiteral("create table Filler(Data BLOB)"));
    for (int i = 0; i < 12; ++i) {
        WriteGuard tx;
        Exec(QStringLiteral("insert into Filler(Data) values(zeroblob(400000))"));
        tx.commit();
    }
    const int copiesBefore = WalCheckpointer::copies();
    Db::closeAll();
    QThread::msleep(WalCheckpointer::IdleMs + 300);
    QCOMPARE(WalCheckpointer::copies(), copiesBefore);
    QCOMPARE(ScalarValue(QStringLiteral("select count(*) from Filler")).toInt(), 12);
}

// A copy that cannot be made (the database file out of reach) is tried again after
// a pause, not over and over: the checkpointer never keeps a processor busy. Back
// in reach, the file gets the copy.
void TestDatabase::failingCopyIsTriedAgainAfterAPause()
{
    TestShop shop;
    Exec(QStringLiteral("create table Filler(Data BLOB)"));
    const QString path = shop.databasePath();
    const QString away = path + QStringLiteral(".away");
    WalCheckpointer::resetStats();
    // The shop connection keeps its open files; a copy opens the file by its name.
    QVERIFY(QFile::rename(path, away));
    for (int i = 0; i < 15; ++i) {
        WriteGuard tx;
        Exec(QStringLiteral("insert into Filler(Data) values(zeroblob(400000))"));
        tx.commit();
    }
    QThread::msleep(WalCheckpointer::IdleMs + 2 * WalCheckpointer::RetryMs + 400);
    const WalCheckpointer::Stats failing = WalCheckpointer::stats();
    QCOMPARE(failing.copies, 0);
    QVERIFY2(failing.failedCopies >= 1 && failing.failedCopies <= 4, qPrintable(QString::number(failing.failedCopies)));

    QVERIFY(QFile::rename(away, path));
    QElapsedTimer waited;
    waited.start();
    while (WalCheckpointer::stats().copies == 0 && waited.elapsed() < 20000)
        QThread::msleep(20);
    QCOMPARE(WalCheckpointer::stats().copies, 1);
    QCOMPARE(ScalarValue(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(ScalarValue(QStringLiteral("select count(*) from Filler")).toInt(), 15);
}

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
