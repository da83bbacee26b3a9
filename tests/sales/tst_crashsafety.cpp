/*
 * Runs the separately built SALE_COMMITTER program against the test shop's database folder, kills
 * it at random moments, and then reads the database back to check it. The test closes its own
 * connections before starting the child and reads the results only after the child has exited. The
 * child reports progress on standard output, one line per committed sale or scan, and those lines
 * are the record of what must be on disk. Each slot then compares that record, the stock and the
 * income rows with what the database holds, and runs SQLite's integrity check.
 */
#include "Builders.h"
#include "Database.h"
#include "MyDataModule.h"
#include "TestFixture.h"

#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

// Kills a selling process hard at random moments; afterwards every ticket is either
// completed with all its effects or still open with none, and no sale that was
// reported committed is lost.
class tst_CrashSafety : public QObject
{
    Q_OBJECT

private slots:
    void killedWhileSelling();
    void scansKilledAtRandomMoments();
    void backupWhileAnotherProcessSells();
};

void tst_CrashSafety::killedWhileSelling()
{
    TestShop shop;
    AddGoods({.BianHao = QStringLiteral("A"), .DanJia = 10, .ShuLiang = 100000});
    AddGoods({.BianHao = QStringLiteral("B"), .DanJia = 7, .ShuLiang = 100000});
    // The folder is taken before the connections are closed; the child gets it as its first
    // argument.
    const QString appDir = shop.appDir();
    Db::closeAll();

    QSet<QString> reported;
    // A fixed seed makes the kill moments repeat from run to run.
    QRandomGenerator random(20261213);
    for (int round = 0; round < 12; ++round) {
        QProcess seller;
        seller.start(QStringLiteral(SALE_COMMITTER), {appDir});
        QVERIFY(seller.waitForStarted());
        // bounded(400) gives 0 to 399, so each child runs for 150 to 549 ms.
        QTest::qWait(150 + int(random.bounded(400)));
        seller.kill();
        QVERIFY(seller.waitForFinished(10000));
        // Each nonblank output line is the number of a sale the child reported as committed.
        const QList<QByteArray> lines = seller.readAllStandardOutput().split('\n');
        for (const QByteArray &line : lines) {
            if (!line.trimmed().isEmpty())
                reported.insert(QString::fromLatin1(line.trimmed()));
        }
    }
    QVERIFY2(reported.size() > 5, "the seller completed too few sales to tell anything");

    // Completed tickets: all effects; open ones: none.
    double soldA = 0;
    double soldB = 0;
    int completed = 0;
    SqlQuery tickets = Exec(QStringLiteral("select SellNum, SellState from Sell"));
    QList<QPair<QString, int>> all;
    while (tickets.next())
        all.append({tickets.value(0).toString(), tickets.value(1).toInt()});
    for (const auto &[number, state] : std::as_const(all)) {
        const QVariantMap params{{QStringLiteral("S"), number}};
        const int lines = RowCount(QStringLiteral("SellRecord"), QStringLiteral("SellNum = :S"), params);
        // Income is found by the ticket number appearing inside the ZhangWu row's BeiZhu.
        const int income = RowCount(QStringLiteral("ZhangWu"), QStringLiteral("BeiZhu like '%' || :S || '%'"), params);
        const int linesInState = RowCount(QStringLiteral("SellRecord"), QStringLiteral("SellNum = :S and SellState = :State"),
                                          {{QStringLiteral("S"), number}, {QStringLiteral("State"), state}});
        // Every line must have the same state as its ticket; a mix would mean a half-applied sale.
        QCOMPARE(linesInState, lines);
        if (state == 100) {
            ++completed;
            // A completed sale has both its lines and exactly one income row.
            QCOMPARE(lines, 2);
            QCOMPARE(income, 1);
            soldA += ScalarValue(QStringLiteral("select ShuLiang from SellRecord where SellNum = :S and BianHao = 'A'"), params).toDouble();
            soldB += ScalarValue(QStringLiteral("select ShuLiang from SellRecord where SellNum = :S and BianHao = 'B'"), params).toDouble();
        } else {
            // Any ticket that is not completed must be open (state 0) and have booked no income.
            QCOMPARE(state, 0);
            QCOMPARE(income, 0);
        }
    }
    // Stock drops by exactly the quantities of completed sales, so open tickets took no stock.
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from ShangPin where BianHao = 'A'")).toDouble(), 100000 - soldA);
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from ShangPin where BianHao = 'B'")).toDouble(), 100000 - soldB);
    // There is no income row without a completed ticket.
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), completed);
    // A sale the child reported is never lost, even if the kill came right after its commit.
    for (const QString &number : std::as_const(reported))
        QCOMPARE(ScalarValue(QStringLiteral("select SellState from Sell where SellNum = :S"), {{QStringLiteral("S"), number}}).toInt(), 100);
    QCOMPARE(ScalarValue(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

// A burst of scans killed at random moments: every scan the scanning process saw
// return is on disk afterwards, on its ticket's one line of that code; at most the
// scan under way at each kill is there without having been reported.
void tst_CrashSafety::scansKilledAtRandomMoments()
{
    TestShop shop;
    for (const char *code : {"A", "B", "C", "D"})
        AddGoods({.BianHao = QLatin1String(code), .DanJia = 3, .ShuLiang = 1000000});
    const QString appDir = shop.appDir();
    Db::closeAll();

    // (ticket, code) -> units reported on the ticket's line.
    QHash<QPair<QString, QString>, int> reported;
    int scans = 0;
    const int rounds = 12;
    QRandomGenerator random(20261214);
    for (int round = 0; round < rounds; ++round) {
        QProcess scanner;
        // The "scans" argument makes the child print one "ticket code units" line per scan.
        scanner.start(QStringLiteral(SALE_COMMITTER), {appDir, QStringLiteral("scans")});
        QVERIFY(scanner.waitForStarted());
        QTest::qWait(100 + int(random.bounded(600)));
        scanner.kill();   // SIGKILL
        QVERIFY(scanner.waitForFinished(10000));
        // The kill must come while the child is still running, not after it has exited on its own.
        QCOMPARE(scanner.exitStatus(), QProcess::CrashExit);
        const QList<QByteArray> lines = scanner.readAllStandardOutput().split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> fields = line.trimmed().split(' ');
            if (fields.size() != 3)
                continue;   // the empty tail, or a line cut by the kill
            int &units = reported[{QString::fromLatin1(fields[0]), QString::fromLatin1(fields[1])}];
            // The units only grow, so the largest printed count is the one that must be on disk.
            units = qMax(units, fields[2].toInt());
            ++scans;
        }
    }
    qInfo("%d scans reported by the killed scanners", scans);
    QVERIFY2(scans > 50, "the scanner completed too few scans to tell anything");

    QCOMPARE(ScalarValue(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    int missing = 0;
    for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
        const QVariantMap params{{QStringLiteral("S"), it.key().first}, {QStringLiteral("C"), it.key().second}};
        // Repeated scans of a code must all sit on one line of the ticket.
        QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("SellNum = :S and BianHao = :C"), params), 1);
        const int onDisk =
            ScalarValue(QStringLiteral("select ShuLiang from SellRecord where SellNum = :S and BianHao = :C"), params).toInt();
        if (onDisk < it.value()) {
            ++missing;
            qWarning("ticket %s, %s: %d units reported, %d on disk", qPrintable(it.key().first),
                     qPrintable(it.key().second), it.value(), onDisk);
        }
    }
    QCOMPARE(missing, 0);
    // Nothing but the scans: the units on disk exceed the reported ones by at most
    // the scan each kill interrupted after its commit.
    const int unitsOnDisk = ScalarValue(QStringLiteral("select coalesce(sum(ShuLiang), 0) from SellRecord")).toInt();
    // Each printed line is one unit, and each kill can add at most one unit that committed but was
    // not printed: for 60 scans over 12 rounds, 60 to 72.
    QVERIFY2(unitsOnDisk >= scans && unitsOnDisk <= scans + rounds, qPrintable(QString::number(unitsOnDisk)));
    // Every line belongs to a ticket.
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("SellNum not in (select SellNum from Sell)")), 0);
}

void tst_CrashSafety::backupWhileAnotherProcessSells()
{
    TestShop shop;
    AddGoods({.BianHao = QStringLiteral("A"), .DanJia = 10, .ShuLiang = 100000});
    AddGoods({.BianHao = QStringLiteral("B"), .DanJia = 7, .ShuLiang = 100000});
    Db::closeAll();
    QProcess seller;
    seller.start(QStringLiteral(SALE_COMMITTER), {shop.appDir()});
    QVERIFY(seller.waitForStarted());
    // Sales reported committed before the backup starts must all be in it.
    QSet<QString> before;
    QByteArray pending;
    // Output arrives in chunks, so any partial line stays in pending until its newline arrives.
    while (before.size() < 20 && seller.waitForReadyRead(10000)) {
        pending += seller.readAllStandardOutput();
        while (pending.contains('\n')) {
            const qsizetype end = pending.indexOf('\n');
            before.insert(QString::fromLatin1(pending.left(end).trimmed()));
            pending.remove(0, end + 1);
        }
    }
    QVERIFY(before.size() >= 20);
    const QString backup = shop.appDir() + QStringLiteral("backup.db");
    // The copy runs while the child keeps selling; an empty string means it succeeded.
    const QString failure = shop.dm().CopyDatabaseTo(backup);
    QTest::qWait(100);
    seller.kill();
    QVERIFY(seller.waitForFinished(10000));
    QCOMPARE(failure, QString());

    // The copy is opened under a separate connection name so that it is not mixed up with the
    // shop's own connections.
    QSqlDatabase copy = Db::open(backup, QStringLiteral("BackupCheck"));
    QCOMPARE(ScalarValue(QStringLiteral("PRAGMA integrity_check"), {}, copy).toString(), QStringLiteral("ok"));
    for (const QString &number : std::as_const(before))
        QCOMPARE(ScalarValue(QStringLiteral("select SellState from Sell where SellNum = :S"), {{QStringLiteral("S"), number}}, copy).toInt(), 100);
    copy.close();
    // Qt requires every QSqlDatabase handle to be released before removeDatabase, hence the reset
    // first.
    copy = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("BackupCheck"));
}

QTEST_GUILESS_MAIN(tst_CrashSafety)
#include "tst_crashsafety.moc"
