/*
 * Tests Money, an amount kept as integer units of a ten-thousandth of a yuan, and Points, which
 * the type system keeps apart from Money. Parsing accepts plain decimal text only, rounds a fifth
 * decimal half away from zero, and refuses anything past 100000000000000. fromDb turns stored
 * doubles, integers or text into the nearest unit. init resets the globals before each test and
 * sets NumberFormat, which text() and displayed() use when no format is given.
 */
#include "AppGlobals.h"
#include "Money.h"

#include <QTest>

#include <limits>
#include <type_traits>
#include <stdexcept>

class tst_Money : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void parse_data();
    void parse();
    void fromDb_data();
    void fromDb();
    void exactArithmetic();
    void times_data();
    void times();
    void text_data();
    void text();
    void wholeYuan_data();
    void wholeYuan();
    void overflowThrows();
};

void tst_Money::init()
{
    // Clears globals that an earlier test may have changed, NumberFormat among them.
    ResetApp();
    App().NumberFormat = QStringLiteral("0.##");
}

void tst_Money::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("units");
    QTest::addColumn<int>("why");   // AmountError when refused
    // Units are ten-thousandths, so 12 becomes 120000 and 35.8 becomes 358000.
    QTest::newRow("whole") << "12" << true << qint64(120000) << int(AmountError::None);
    QTest::newRow("decimals") << "35.8" << true << qint64(358000) << int(AmountError::None);
    QTest::newRow("blanks around") << "  0.1 " << true << qint64(1000) << int(AmountError::None);
    QTest::newRow("negative") << "-5.5" << true << qint64(-55000) << int(AmountError::None);
    QTest::newRow("plus sign") << "+3" << true << qint64(30000) << int(AmountError::None);
    QTest::newRow("leading point") << ".5" << true << qint64(5000) << int(AmountError::None);
    QTest::newRow("trailing point") << "3." << true << qint64(30000) << int(AmountError::None);
    QTest::newRow("four decimals kept") << "0.1234" << true << qint64(1234) << int(AmountError::None);
    // Only the digit after the fourth decides: 0.12345 becomes 1235 units, but 0.123449 becomes
    // 1234, with no chain of roundings.
    QTest::newRow("fifth decimal 5 rounds up") << "0.12345" << true << qint64(1235) << int(AmountError::None);
    QTest::newRow("fifth decimal 4 rounds down") << "0.123449" << true << qint64(1234) << int(AmountError::None);
    // -0.00005 is exactly half a unit and rounds away from zero to -1.
    QTest::newRow("negative half away from zero") << "-0.00005" << true << qint64(-1) << int(AmountError::None);
    // 10^14 yuan is 10^18 units, still inside qint64; one yuan more is OutOfRange.
    QTest::newRow("largest") << "100000000000000" << true << qint64(100000000000000LL * 10000) << int(AmountError::None);
    QTest::newRow("empty") << "" << false << qint64(0) << int(AmountError::NotANumber);
    QTest::newRow("blank") << "   " << false << qint64(0) << int(AmountError::NotANumber);
    QTest::newRow("sign only") << "-" << false << qint64(0) << int(AmountError::NotANumber);
    QTest::newRow("point only") << "." << false << qint64(0) << int(AmountError::NotANumber);
    QTest::newRow("two points") << "1.2.3" << false << qint64(0) << int(AmountError::NotANumber);
    QTest::newRow("letters") << "12a" << false << qint64(0) << int(AmountError::NotANumber);
    QTest::newRow("exponent") << "1e3" << false << qint64(0) << int(AmountError::NotANumber);
    QTest::newRow("inf") << "inf" << false << qint64(0) << int(AmountError::NotANumber);
    QTest::newRow("nan") << "nan" << false << qint64(0) << int(AmountError::NotANumber);
    QTest::newRow("comma") << "1,5" << false << qint64(0) << int(AmountError::NotANumber);
    QTest::newRow("inner blank") << "1 5" << false << qint64(0) << int(AmountError::NotANumber);
    // Only ASCII digits are accepted.
    QTest::newRow("full-width digits") << QStringLiteral("１２") << false << qint64(0) << int(AmountError::NotANumber);
    QTest::newRow("too large") << "100000000000001" << false << qint64(0) << int(AmountError::OutOfRange);
    QTest::newRow("far too large") << "99999999999999999999999" << false << qint64(0) << int(AmountError::OutOfRange);
}

void tst_Money::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, units);
    QFETCH(int, why);
    // error starts as NotANumber, so the rows expecting None prove parse also sets it on success.
    AmountError error = AmountError::NotANumber;
    const std::optional<Money> money = Money::parse(text, &error);
    QCOMPARE(money.has_value(), ok);
    QCOMPARE(int(error), why);
    if (ok)
        QCOMPARE(money->units(), units);
}

void tst_Money::fromDb_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<qint64>("units");
    // The stored double is rounded to the nearest unit, so 0.1 + 0.2 reads as exactly 3000 units.
    QTest::newRow("0.1 + 0.2") << QVariant(0.1 + 0.2) << qint64(3000);
    QTest::newRow("10 - 9.9") << QVariant(10 - 9.9) << qint64(1000);
    QTest::newRow("ten times 0.1") << QVariant(0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1)
                                   << qint64(10000);
    QTest::newRow("negative") << QVariant(-5.5) << qint64(-55000);
    QTest::newRow("integer") << QVariant(qlonglong(100)) << qint64(1000000);
    QTest::newRow("numeric text") << QVariant(QStringLiteral("12.5")) << qint64(125000);
    // A null double and an invalid QVariant both read as zero rather than throwing.
    QTest::newRow("null") << QVariant(QMetaType(QMetaType::Double)) << qint64(0);
    QTest::newRow("invalid") << QVariant() << qint64(0);
}

void tst_Money::fromDb()
{
    QFETCH(QVariant, stored);
    QFETCH(qint64, units);
    QCOMPARE(Money::fromDb(stored).units(), units);
}

void tst_Money::exactArithmetic()
{
    // In units this is 100000 - 99000 = 1000, exactly 0.1, so equality and isZero hold where
    // doubles would differ.
    const Money balance = *Money::parse(QStringLiteral("10")) - *Money::parse(QStringLiteral("9.9"));
    QCOMPARE(balance, *Money::parse(QStringLiteral("0.1")));
    QVERIFY(!(balance < *Money::parse(QStringLiteral("0.1"))));
    QVERIFY((balance - *Money::parse(QStringLiteral("0.1"))).isZero());
    // The value written back is the double nearest to 0.1, not 0.09999999999999964.
    QVERIFY(balance.toDb().toDouble() == 0.1);

    Points points;
    for (int i = 0; i < 10; ++i)
        points += *Points::parse(QStringLiteral("0.1"));
    QCOMPARE(points, Points::fromYuan(1));
    QVERIFY(points.toDb().toDouble() == 1.0);
    QCOMPARE(-points, *Points::parse(QStringLiteral("-1")));
    // Points and money never mix; points come from money through a rate.
    static_assert(!std::is_convertible_v<Money, Points> && !std::is_convertible_v<Points, Money>);
    // 35.8 at rate 0.5 gives 17.9 points.
    QCOMPARE(PointsForAmount(*Money::parse(QStringLiteral("35.8")), 0.5), *Points::parse(QStringLiteral("17.9")));
    QCOMPARE(Points::fromYuan(12).text(), QStringLiteral("12"));
}

void tst_Money::times_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<double>("rate");
    QTest::addColumn<qint64>("units");
    QTest::newRow("rate 1") << "35.8" << 1.0 << qint64(358000);
    // 12.34 × 0.1 = 1.234 yuan, which is 12340 units.
    QTest::newRow("rate 0.1") << "12.34" << 0.1 << qint64(12340);
    // The product is rounded to whole units half away from zero: 1 unit × 0.5 becomes 1 (or -1),
    // while 1 × 0.4 becomes 0.
    QTest::newRow("half a unit rounds away from zero") << "0.0001" << 0.5 << qint64(1);
    QTest::newRow("negative half") << "-0.0001" << 0.5 << qint64(-1);
    QTest::newRow("below half") << "0.0001" << 0.4 << qint64(0);
}

void tst_Money::times()
{
    QFETCH(QString, amount);
    QFETCH(double, rate);
    QFETCH(qint64, units);
    QCOMPARE(Money::parse(amount)->times(rate).units(), units);
}

void tst_Money::text_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("text");
    // text rounds to the format's places half away from zero and drops trailing zeros; format 0
    // shows whole yuan, so 2.5 shows 3.
    QTest::newRow("two places") << "0.##" << "2.345" << "2.35";
    QTest::newRow("one place") << "0.#" << "12.36" << "12.4";
    QTest::newRow("no trailing zeros") << "0.##" << "35.80" << "35.8";
    QTest::newRow("negative half") << "0.##" << "-2.345" << "-2.35";
    // -0.001 rounds to zero and is shown as 0, with no minus sign.
    QTest::newRow("tiny negative is 0") << "0.##" << "-0.001" << "0";
    QTest::newRow("whole yuan") << "0" << "2.5" << "3";
    QTest::newRow("four places shown") << "0.####" << "0.0001" << "0.0001";
    // Amounts whose cents a double (15 significant digits) does not keep.
    QTest::newRow("large total") << "0.##" << "12345678901234.56" << "12345678901234.56";
    // Half-cent rounding works on units, so it holds at sizes where a double has lost the cents.
    QTest::newRow("large half cent") << "0.##" << "1000000000000.005" << "1000000000000.01";
    QTest::newRow("large negative half cent") << "0.##" << "-1000000000000.005" << "-1000000000000.01";
    // Rounding can carry into a new digit: 99999999999999.95 to one place becomes 100000000000000.
    QTest::newRow("largest") << "0.#" << "99999999999999.95" << "100000000000000";
}

void tst_Money::text()
{
    QFETCH(QString, format);
    QFETCH(QString, amount);
    QFETCH(QString, text);
    App().NumberFormat = format;
    const Money money = *Money::parse(amount);
    QCOMPARE(money.text(), text);
    // displayed() is the amount as text shows it, so parsing the text gives the same Money.
    QCOMPARE(money.displayed(), *Money::parse(text));
    // A format passed to text() overrides NumberFormat, and a literal prefix before the pattern is
    // kept.
    QCOMPARE(money.text(QStringLiteral("￥") + format), QStringLiteral("￥") + text);
}

void tst_Money::wholeYuan_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("whole");
    QTest::newRow("35.8") << "35.8" << "35";
    QTest::newRow("0.99") << "0.99" << "0";
    QTest::newRow("whole stays") << "12" << "12";
    // wholeYuan cuts toward zero, so -3.5 becomes -3, not -4.
    QTest::newRow("negative cut towards zero") << "-3.5" << "-3";
}

void tst_Money::wholeYuan()
{
    QFETCH(QString, amount);
    QFETCH(QString, whole);
    QCOMPARE(Money::parse(amount)->wholeYuan(), *Money::parse(whole));
}

void tst_Money::overflowThrows()
{
    // One below the qint64 maximum, so adding a yuan (10000 units) or doubling overflows; each
    // throws std::overflow_error instead of wrapping.
    const Money huge = Money::fromUnits(std::numeric_limits<qint64>::max() - 1);
    QVERIFY_THROWS_EXCEPTION(std::overflow_error, huge + Money::fromYuan(1));
    // -huge is representable, but subtracting a yuan from it goes past the qint64 minimum.
    QVERIFY_THROWS_EXCEPTION(std::overflow_error, -huge - Money::fromYuan(1));
    QVERIFY_THROWS_EXCEPTION(std::overflow_error, huge.times(2));
    // Non-numeric text and infinity throw std::invalid_argument, unlike a null value, which reads
    // as zero.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Money::fromDb(QStringLiteral("abc")));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Money::fromDb(std::numeric_limits<double>::infinity()));
}

QTEST_GUILESS_MAIN(tst_Money)
#include "tst_money.moc"
