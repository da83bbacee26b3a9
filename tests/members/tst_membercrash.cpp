/*
 * Checks that member cards survive crashes. It builds a shop with one goods item and five cards,
 * 8001 to 8005. Twelve times it starts the MEMBER_WRITER process on the shop's folder, kills it
 * after a random wait, and counts the "top-up " and "sale " lines the writer printed. It then
 * checks the database against itself: integrity, at least as many records as reported, and each
 * card's balance and points rebuilt from its records. It also checks the account and log entries
 * and the open tickets.
 */
#include "Builders.h"
#include "Database.h"
#include "Money.h"
#include "MyDataModule.h"
#include "TestFixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

// Kills a process hard at random moments while it tops cards up and pays from
// them; afterwards every card's balance is the sum of its top-up records less the
// card payments of its completed sales, and its points those of its sales.
class tst_MemberCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedDuringTopUpsAndCardPayments();
};

void tst_MemberCrash::killedDuringTopUpsAndCardPayments()
{
    TestShop shop;
    AddGoods({.BianHao = QStringLiteral("A"), .DanJia = 12.5, .ShuLiang = 100000});
    for (int i = 1; i <= 5; ++i)
        AddMember({.CID = QStringLiteral("800%1").arg(i), .Name = QStringLiteral("会员")});
    const QString appDir = shop.appDir();
    // The test's own connections are closed before any writer starts, so during the rounds only
    // the child process writes.
    Db::closeAll();

    int topUps = 0;
    int sales = 0;
    // A fixed seed gives the same kill moments on every run: bounded(400) yields 0 to 399, so each
    // wait is 150 to 549 ms.
    QRandomGenerator random(20261213);
    for (int round = 0; round < 12; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(MEMBER_WRITER), {appDir});
        QVERIFY(writer.waitForStarted());
        QTest::qWait(150 + int(random.bounded(400)));
        writer.kill();   // SIGKILL
        QVERIFY(writer.waitForFinished(10000));
        // A writer that ended on its own before the kill would give NormalExit and fail this
        // round.
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        const QList<QByteArray> lines = writer.readAllStandardOutput().split('\n');
        for (const QByteArray &line : lines) {
            topUps += line.startsWith("top-up ");
            sales += line.startsWith("sale ");
        }
    }
    qInfo("%d top-ups and %d card sales reported by the killed writers", topUps, sales);
    QVERIFY2(topUps > 5 && sales > 5, "the writer completed too few top-ups or sales to tell anything");

    QCOMPARE(ScalarValue(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // These are lower bounds, because rows can exist whose line was never printed before the kill.
    QVERIFY(RowCount(QStringLiteral("ChongZhiRecord")) >= topUps);
    QVERIFY(RowCount(QStringLiteral("Sell"), QStringLiteral("SellState = 100")) >= sales);
    int disagreeing = 0;
    for (int i = 1; i <= 5; ++i) {
        const QVariantMap card{{QStringLiteral("C"), QStringLiteral("800%1").arg(i)}};
        const Money balance = Money::fromDb(ScalarValue(QStringLiteral("select ChuZhi from HuiYuan where CID = :C"), card));
        const Money toppedUp =
            Money::fromDb(ScalarValue(QStringLiteral("select coalesce(sum(ChongZhi), 0) from ChongZhiRecord where CID = :C"), card));
        const Money paid = Money::fromDb(ScalarValue(
            QStringLiteral("select coalesce(sum(ChuZhiKa), 0) from Sell where SellState = 100 and HuiYuanKaHao = :C"), card));
        const Points points = Points::fromDb(ScalarValue(QStringLiteral("select JiFen from HuiYuan where CID = :C"), card));
        const Points earned = Points::fromDb(ScalarValue(
            QStringLiteral("select coalesce(sum(JiFen), 0) from Sell where SellState = 100 and HuiYuanKaHao = :C"), card));
        // For example, top-ups of 100 and 50 with 25 paid by card in completed sales must leave
        // 125. Every card is checked and logged before the single comparison below.
        if (balance != toppedUp - paid || points != earned) {
            ++disagreeing;
            qWarning("card %s: balance %s, records %s, card payments %s; points %s, earned %s", qPrintable(card.first().toString()),
                     qPrintable(balance.text()), qPrintable(toppedUp.text()), qPrintable(paid.text()), qPrintable(points.text()),
                     qPrintable(earned.text()));
        }
    }
    QCOMPARE(disagreeing, 0);
    // Every top-up has its account entry, every refund its expense entry.
    QCOMPARE(RowCount(QStringLiteral("ZhangWu"), QStringLiteral("Name in ('充值', '返还充值')")),
             RowCount(QStringLiteral("ChongZhiRecord")));
    // Each top-up record needs one log line whose description starts with "充值:".
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu like '充值:%'")), RowCount(QStringLiteral("ChongZhiRecord")));
    // Open tickets left by a kill carry no card payment.
    QCOMPARE(RowCount(QStringLiteral("Sell"), QStringLiteral("SellState = 0 and coalesce(ChuZhiKa, 0) <> 0")), 0);
}

QTEST_GUILESS_MAIN(tst_MemberCrash)
#include "tst_membercrash.moc"
