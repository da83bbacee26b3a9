#include "Builders.h"
#include "Database.h"
#include "TestFixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

// Kills a process that completes delivery orders hard at random moments. Afterwards
// an order is settled exactly when its income entry exists, each one once, and no
// completion that was reported is lost.
class tst_SettlementCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedWhileSettling();
};

void tst_SettlementCrash::killedWhileSettling()
{
    TestShop shop;
    constexpr int orders = 30000;   // more than a settler gets through between two kills
    {
        WriteGuard write;
        for (int i = 0; i < orders; ++i) {
            const QString number = QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0'));
            AddDelivery({.PeiSongNum = number, .SellNum = QStringLiteral("S") + number, .YuKuan = double(i % 7 + 1)});
        }
        write.commit();
    }
    const QString appDir = shop.appDir();
    Db::closeAll();

    QSet<QString> reported;
    QRandomGenerator random(20261213);
    for (int round = 0; round < 10; ++round) {
        QProcess settler;
        settler.start(QStringLiteral(ORDER_SETTLER), {appDir});
        QVERIFY(settler.waitForStarted());
        QTest::qWait(100 + int(random.bounded(300)));
        // A settler that got through every order has ended by itself; one still at work is killed.
        if (settler.state() != QProcess::NotRunning) {
            settler.kill();   // SIGKILL
            QVERIFY(settler.waitForFinished(10000));
        }
        for (const QByteArray &line : settler.readAllStandardOutput().split('\n')) {
            if (!line.trimmed().isEmpty())
                reported.insert(QString::fromLatin1(line.trimmed()));
        }
    }
    QVERIFY2(reported.size() > 5, "the settler completed too few orders to tell anything");

    // Settled orders and income entries match one to one, amounts included.
    const int settled = RowCount(QStringLiteral("PeiSong"), QStringLiteral("PeiSongStateID = 2"));
    QVERIFY(settled >= reported.size());
    QCOMPARE(RowCount(QStringLiteral("ZhangWu"), QStringLiteral("Name = '订货余款'")), settled);
    QCOMPARE(RowCount(QStringLiteral("PeiSong p"), QStringLiteral("PeiSongStateID = 2 and (select count(*) from ZhangWu z "
                                                                   "where z.BeiZhu = '销售编号：' || p.SellNum and "
                                                                   "z.JinE = p.YuKuan) = 1")),
             settled);
    QCOMPARE(RowCount(QStringLiteral("PeiSong p"), QStringLiteral("PeiSongStateID < 2 and exists (select 1 from ZhangWu z "
                                                                   "where z.BeiZhu = '销售编号：' || p.SellNum)")),
             0);
    QCOMPARE(RowCount(QStringLiteral("PeiSong"), QStringLiteral("PeiSongStateID = 2 and WanChengDt is null")), 0);
    for (const QString &number : std::as_const(reported))
        QCOMPARE(ScalarValue(QStringLiteral("select PeiSongStateID from PeiSong where PeiSongNum = :N"),
                             {{QStringLiteral("N"), number}})
                     .toInt(),
                 2);
    QCOMPARE(ScalarValue(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

QTEST_GUILESS_MAIN(tst_SettlementCrash)
#include "tst_settlementcrash.moc"
