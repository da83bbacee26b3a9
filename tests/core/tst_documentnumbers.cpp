#include "Clock.h"
#include "Database.h"
#include "DocumentNumbers.h"
#include "TestFixture.h"

#include <QTest>

// Document numbers at fixed instants: unique, never behind the clock, and no
// further ahead than the numbers already taken force them.
class tst_DocumentNumbers : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Clock::reset(); }
    void freeSecondIsNow();
    void busySecondsGiveTheSecondAfterTheNewest();
    void olderNumbersDoNotHoldTheClockBack();
    void quickSalesCatchUpWithTheClock();
    void unknownColumnIsRefused();
};

namespace {

// A fresh shop with the clock at 2026-03-05 09:30:00.
struct PinnedShop
{
    TestShop shop;
    PinnedShop() { Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 30, 0))); }
};

void takeNumber(const QString &number)
{
    Exec(QStringLiteral("Insert Into Sell(SellNum, HostID, SellState) values(:SellNum, 'LocalHost', 100)"),
         {{QStringLiteral("SellNum"), number}});
}

QString nextSellNumber()
{
    return NewDocumentNumber(QStringLiteral("Sell"), QStringLiteral("SellNum"));
}

} // namespace

void tst_DocumentNumbers::freeSecondIsNow()
{
    PinnedShop shop;
    QCOMPARE(nextSellNumber(), QStringLiteral("20260305093000"));
}

void tst_DocumentNumbers::busySecondsGiveTheSecondAfterTheNewest()
{
    PinnedShop shop;
    // A gap at 09:30:01 is not reused: numbers after now follow the newest one.
    for (const char *number : {"20260305093000", "20260305093002", "20260305093003"})
        takeNumber(QString::fromLatin1(number));
    QCOMPARE(nextSellNumber(), QStringLiteral("20260305093004"));
}

void tst_DocumentNumbers::olderNumbersDoNotHoldTheClockBack()
{
    PinnedShop shop;
    for (const char *number : {"20260305092958", "20260305092959", "20251231235959"})
        takeNumber(QString::fromLatin1(number));
    QCOMPARE(nextSellNumber(), QStringLiteral("20260305093000"));
}

void tst_DocumentNumbers::quickSalesCatchUpWithTheClock()
{
    PinnedShop shop;
    // Five sales within one second run five seconds ahead at most; ten seconds
    // later the numbers are back on the clock.
    QStringList numbers;
    for (int i = 0; i < 5; ++i) {
        numbers << nextSellNumber();
        takeNumber(numbers.last());
    }
    QCOMPARE(numbers, (QStringList{QStringLiteral("20260305093000"), QStringLiteral("20260305093001"),
                                   QStringLiteral("20260305093002"), QStringLiteral("20260305093003"),
                                   QStringLiteral("20260305093004")}));
    Clock::advance(10);
    QCOMPARE(nextSellNumber(), QStringLiteral("20260305093010"));
    // Shift numbers keep their own sequence.
    QCOMPARE(NewDocumentNumber(QStringLiteral("JiaoBan"), QStringLiteral("JiaoBanNum")),
             QStringLiteral("20260305093010"));
}

void tst_DocumentNumbers::unknownColumnIsRefused()
{
    PinnedShop shop;
    QVERIFY_THROWS_EXCEPTION(DbError, NewDocumentNumber(QStringLiteral("Sell"), QStringLiteral("Seller")));
}

QTEST_GUILESS_MAIN(tst_DocumentNumbers)
#include "tst_documentnumbers.moc"
