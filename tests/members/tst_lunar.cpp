/*
 * Checks SolarToLunar, the LunarCalendar year table and its helpers, and LunarDateText. Fixed
 * examples cover new year, a leap month, the two ends of the table's range, and dates outside it,
 * which give all fields zero. everyDayAgreesWithIcu walks every solar day of the range against
 * ICU's Chinese calendar, lets the two differ only in a listed set of lunar years, and checks that
 * each listed year really differs. documentedEntries compares raw table entries and checks that
 * the month lengths add up to YearDays, and text checks the wording of the date texts.
 */
#include "LunarCalendar.h"

#include <QSet>
#include <QTimeZone>
#include <QTest>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

// The lunar calendar: every day of the table's range against ICU's Chinese
// calendar (an independent computation; the table is committed data), the
// documented examples, the range ends, and the date texts.
class tst_Lunar : public QObject
{
    Q_OBJECT

private slots:
    void examples_data();
    void examples();
    void everyDayAgreesWithIcu();
    void documentedEntries_data();
    void documentedEntries();
    void text_data();
    void text();
};

void tst_Lunar::examples_data()
{
    QTest::addColumn<QDate>("solar");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<bool>("leap");
    // The first day of the range is the first day of the first lunar month.
    QTest::newRow("first day") << QDate(1900, 1, 31) << 1900 << 1 << 1 << false;
    QTest::newRow("new year's eve 2023") << QDate(2024, 2, 9) << 2023 << 12 << 30 << false;
    QTest::newRow("new year 2024") << QDate(2024, 2, 10) << 2024 << 1 << 1 << false;
    QTest::newRow("month 2 day 30") << QDate(2023, 3, 21) << 2023 << 2 << 30 << false;
    QTest::newRow("leap month 2 first") << QDate(2023, 3, 22) << 2023 << 2 << 1 << true;
    QTest::newRow("leap month 2 last") << QDate(2023, 4, 19) << 2023 << 2 << 29 << true;
    QTest::newRow("month 3 after leap") << QDate(2023, 4, 20) << 2023 << 3 << 1 << false;
    QTest::newRow("month 2 day 1 of 2023") << QDate(2023, 2, 20) << 2023 << 2 << 1 << false;
    QTest::newRow("last day") << QDate(2100, 12, 31) << 2100 << 12 << 1 << false;
    // Dates outside the range, and an invalid date, come back with year, month and day all zero
    // and leap false.
    QTest::newRow("day before the range") << QDate(1900, 1, 30) << 0 << 0 << 0 << false;
    QTest::newRow("day after the range") << QDate(2101, 1, 1) << 0 << 0 << 0 << false;
    QTest::newRow("far before") << QDate(1600, 5, 5) << 0 << 0 << 0 << false;
    QTest::newRow("invalid") << QDate() << 0 << 0 << 0 << false;
    // Years where the published calendar differs from ICU's approximate new moons.
    QTest::newRow("1987 leap month 6") << QDate(1987, 7, 26) << 1987 << 6 << 1 << true;
    QTest::newRow("2012 month 7") << QDate(2012, 8, 17) << 2012 << 7 << 1 << false;
    QTest::newRow("new year 2027") << QDate(2027, 2, 6) << 2027 << 1 << 1 << false;
    QTest::newRow("new year 2030") << QDate(2030, 2, 3) << 2030 << 1 << 1 << false;
    QTest::newRow("eve 2029") << QDate(2030, 2, 2) << 2029 << 12 << 30 << false;
}

void tst_Lunar::examples()
{
    QFETCH(QDate, solar);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(bool, leap);
    // Compares all four fields, so a right day in the wrong, leap or plain month still fails.
    const LunarDate got = SolarToLunar(solar);
    QCOMPARE(got.year, year);
    QCOMPARE(got.month, month);
    QCOMPARE(got.day, day);
    QCOMPARE(got.leap, leap);
}

// ICU's Chinese calendar, taken at noon on the calendar's meridian (UTC+8).
void tst_Lunar::everyDayAgreesWithIcu()
{
    UErrorCode status = U_ZERO_ERROR;
    // A fixed UTC+8 zone keeps the result independent of the machine's own time zone.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone("GMT+08:00"));
    std::unique_ptr<icu::Calendar> chinese(
        icu::Calendar::createInstance(*zone, icu::Locale("zh_CN@calendar=chinese"), status));
    QVERIFY(U_SUCCESS(status));

    // Lunar years where the table follows the published calendar instead of ICU
    // (see the table's header), and 1906, whose documented entry is kept.
    const QSet<int> published = {1906, 1917, 1922, 1933, 1953, 1954, 1955, 1956, 1978, 1987,
                                 1998, 2012, 2018, 2026, 2027, 2029, 2030, 2057, 2070};
    QSet<int> differing;
    int days = 0;
    int agreeing = 0;
    for (QDate d(1900, 1, 31); d <= QDate(2100, 12, 31); d = d.addDays(1)) {
        // Noon keeps each solar day well inside one lunar day; midnight would sit on the day
        // boundary.
        const qint64 ms = QDateTime(d, QTime(12, 0), QTimeZone(8 * 3600)).toMSecsSinceEpoch();
        chinese->setTime(UDate(ms), status);
        LunarDate icuDate;
        // ICU's extended year is shifted onto the Gregorian-numbered year SolarToLunar reports,
        // and ICU's zero-based month is made one-based; the leap month is a separate field on both
        // sides.
        icuDate.year = chinese->get(UCAL_EXTENDED_YEAR, status) - 2637;
        icuDate.month = chinese->get(UCAL_MONTH, status) + 1;
        icuDate.day = chinese->get(UCAL_DATE, status);
        icuDate.leap = chinese->get(UCAL_IS_LEAP_MONTH, status) != 0;
        // status accumulates over the four get calls, so one check covers them all.
        QVERIFY(U_SUCCESS(status));
        const LunarDate ours = SolarToLunar(d);
        ++days;
        if (ours == icuDate) {
            ++agreeing;
            continue;
        }
        // A difference is allowed when either side's year is listed, since the two can disagree on
        // which lunar year a day near new year belongs to.
        QVERIFY2(published.contains(ours.year) || published.contains(icuDate.year),
                 qPrintable(d.toString(Qt::ISODate) + QStringLiteral(" differs from ICU")));
        differing.insert(ours.year);
    }
    // The count proves the loop covered every day of the range.
    QCOMPARE(days, int(QDate(1900, 1, 31).daysTo(QDate(2100, 12, 31)) + 1));
    // Every listed year really differs (the list is not wider than needed).
    for (int year : published)
        QVERIFY2(differing.contains(year) || differing.contains(year + 1),
                 qPrintable(QString::number(year)));
    // Fewer than 1000 of the roughly 73,000 days may differ.
    QVERIFY(agreeing > days - 1000);
}

void tst_Lunar::documentedEntries_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("leapMonth");
    QTest::addColumn<int>("leapDays");
    QTest::newRow("1900") << 1900 << 0x4BD8 << 8 << 29;
    QTest::newRow("1901") << 1901 << 0x4AE0 << 0 << 0;
    QTest::newRow("1903") << 1903 << 0x54D5 << 5 << 29;
    QTest::newRow("1906") << 1906 << 0x5554 << 4 << 30;
    QTest::newRow("1907") << 1907 << 0x56AF << 0 << 0;
    QTest::newRow("2023") << 2023 << 0x5B52 << 2 << 29;
    QTest::newRow("2024") << 2024 << 0x4B60 << 0 << 0;
    QTest::newRow("2100") << 2100 << 0xD520 << 0 << 0;
}

void tst_Lunar::documentedEntries()
{
    QFETCH(int, year);
    QFETCH(int, entry);
    QFETCH(int, leapMonth);
    QFETCH(int, leapDays);
    // The table is indexed from 1900, the first year of the range.
    QCOMPARE(int(LunarCalendar::LunarYearInfo[year - 1900]), entry);
    // A year without a leap month reports 0 for both the month and its days.
    QCOMPARE(LunarCalendar::LeapMonth(year), leapMonth);
    QCOMPARE(LunarCalendar::LeapMonthDays(year), leapDays);
    int sum = LunarCalendar::LeapMonthDays(year);
    for (int m = 1; m <= 12; ++m)
        sum += LunarCalendar::MonthDays(year, m);
    QCOMPARE(LunarCalendar::YearDays(year), sum);
    // Every lunar year must come out between 353 and 385 days long.
    QVERIFY(sum >= 353 && sum <= 385);
}

void tst_Lunar::text_data()
{
    QTest::addColumn<QDate>("solar");
    QTest::addColumn<QString>("expected");
    QTest::newRow("month 2 day 1") << QDate(2023, 2, 20) << QStringLiteral("农历 二月初一");
    QTest::newRow("leap") << QDate(2023, 3, 22) << QStringLiteral("农历 闰二月初一");
    QTest::newRow("eve") << QDate(2024, 2, 9) << QStringLiteral("农历 腊月三十");
    QTest::newRow("new year") << QDate(2024, 2, 10) << QStringLiteral("农历 正月初一");
    QTest::newRow("day 20") << QDate(2024, 2, 29) << QStringLiteral("农历 正月二十");
    QTest::newRow("day 23") << QDate(2024, 3, 3) << QStringLiteral("农历 正月廿三");
    QTest::newRow("day 15") << QDate(2024, 2, 24) << QStringLiteral("农历 正月十五");
    // A date outside the range gives an empty text.
    QTest::newRow("outside") << QDate(1899, 1, 1) << QString();
}

void tst_Lunar::text()
{
    QFETCH(QDate, solar);
    QFETCH(QString, expected);
    QCOMPARE(LunarDateText(SolarToLunar(solar)), expected);
}

QTEST_GUILESS_MAIN(tst_Lunar)
#include "tst_lunar.moc"
