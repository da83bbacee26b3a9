/*
 * Converts Gregorian dates to Chinese lunar dates using one packed 16-bit word per lunar year.
 * LeapMonth, LeapMonthDays, MonthDays and YearDays unpack a year's word and return 0 outside
 * 1900..2100. SolarToLunar walks from lunar new year 1900 by whole years and then by months, and
 * LunarDateText writes the result in Chinese.
 */
#include "LunarCalendar.h"

#include <bit>

namespace LunarCalendar {

const std::uint16_t LunarYearInfo[LastYear - FirstYear + 1] = {
#include "LunarCalendarTable.inc"
};

namespace {

bool inTable(int year)
{
    return year >= FirstYear && year <= LastYear;
}

} // namespace

int LeapMonth(int year)
{
    if (!inTable(year))
        return 0;
    const int nibble = LunarYearInfo[year - FirstYear] & 0xF;
    return nibble == 15 ? 0 : nibble;
}

int LeapMonthDays(int year)
{
    if (LeapMonth(year) == 0)
        return 0;
    // The leap month's length is kept in the next year's nibble, where 15 means 30 days. Any other
    // value gives 29, and so does 2100, which has no next year in the table.
    return inTable(year + 1) && (LunarYearInfo[year + 1 - FirstYear] & 0xF) == 15 ? 30 : 29;
}

int MonthDays(int year, int month)
{
    if (!inTable(year) || month < 1 || month > 12)
        return 0;
    // Month 1 tests bit 15 (0x8000) and month 12 tests bit 4 (0x10).
    return (LunarYearInfo[year - FirstYear] & (0x10000 >> month)) ? 30 : 29;
}

int YearDays(int year)
{
    if (!inTable(year))
        return 0;
    // Twelve 29-day months make 348 days, and each set bit in 15..4 adds one day. Seven 30-day
    // months with no leap month give 348 + 7 = 355.
    return 348 + std::popcount(unsigned(LunarYearInfo[year - FirstYear] & 0xFFF0)) + LeapMonthDays(year);
}

} // namespace LunarCalendar

LunarDate SolarToLunar(const QDate &date)
{
    using namespace LunarCalendar;
    static const QDate first(1900, 1, 31);   // lunar 1900, month 1, day 1
    static const QDate end(2101, 1, 1);
    if (!date.isValid() || date < first || date >= end)
        return {};

    qint64 offset = first.daysTo(date);
    int year = FirstYear;
    int length = 0;
    while (offset > 0) {
        length = YearDays(year);
        offset -= length;
        ++year;
    }
    // The last year subtracted overshot the date, so that year is undone. An offset of exactly
    // zero needs no undo: it is day one of `year`.
    if (offset < 0) {
        offset += length;
        --year;
    }

    const int leap = LeapMonth(year);
    bool leapFlag = false;
    int month = 0;
    // Stops once offset goes negative inside a month. After the ordinary month that equals the
    // leap month, the leap month's days are taken too, and running out there marks the date as
    // leap.
    while (offset >= 0) {
        ++month;
        length = MonthDays(year, month);
        offset -= length;
        if (offset >= 0 && month == leap) {
            length = LeapMonthDays(year);
            offset -= length;
            if (offset < 0)
                leapFlag = true;
        }
    }

    LunarDate result;
    result.year = year;
    result.month = month;
    // offset is minus the days left in the month. On a year's first day, a 29-day month 1 leaves
    // offset at -29, so the day is -29 + 29 + 1 = 1.
    result.day = int(offset + length + 1);
    result.leap = leapFlag;
    return result;
}

QString LunarDateText(const LunarDate &date)
{
    if (!date.isValid() || date.month < 1 || date.month > 12 || date.day < 1 || date.day > 30)
        return {};
    static const char16_t *const months[] = {u"正", u"二", u"三", u"四", u"五", u"六",
                                             u"七", u"八", u"九", u"十", u"冬", u"腊"};
    static const char16_t *const digits[] = {u"一", u"二", u"三", u"四", u"五",
                                             u"六", u"七", u"八", u"九", u"十"};
    QString day;
    if (date.day <= 10)
        day = QStringLiteral("初") + QString::fromUtf16(digits[date.day - 1]);
    else if (date.day < 20)
        day = QStringLiteral("十") + QString::fromUtf16(digits[date.day - 11]);
    else if (date.day == 20)
        day = QStringLiteral("二十");
    else if (date.day < 30)
        day = QStringLiteral("廿") + QString::fromUtf16(digits[date.day - 21]);
    else
        day = QStringLiteral("三十");
    return QStringLiteral("农历 ") + (date.leap ? QStringLiteral("闰") : QString())
           + QString::fromUtf16(months[date.month - 1]) + QStringLiteral("月") + day;
}
