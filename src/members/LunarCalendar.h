#pragma once

#include <QDate>
#include <QString>

#include <cstdint>

// A day of the Chinese lunar calendar. All zero for a date outside the table.
struct LunarDate
{
    int year = 0;
    int month = 0;       // 1..12
    int day = 0;         // 1..30
    bool leap = false;   // the month is the leap month that follows `month`

    bool isValid() const { return year != 0; }
    bool operator==(const LunarDate &) const = default;
};

namespace LunarCalendar {

// First and last years of LunarYearInfo.
constexpr int FirstYear = 1900;
constexpr int LastYear = 2100;

// Month lengths and leap month of lunar years 1900..2100 (index = year - 1900):
// bits 15..4 lengths of months 1..12 (bit 15 = month 1; set = 30 days, clear = 29),
// bits 3..0 the leap month that follows that month (0 none; 15 none, and the
// previous year's leap month has 30 days).
extern const std::uint16_t LunarYearInfo[LastYear - FirstYear + 1];

// Derived quantities; 0 for a year outside the table.
int LeapMonth(int year);             // 0 when the year has none
int LeapMonthDays(int year);         // 0 without a leap month, else 29 or 30
int MonthDays(int year, int month);  // ordinary month 1..12: 29 or 30
int YearDays(int year);

} // namespace LunarCalendar

// The lunar date of a day; all zero outside 1900-01-31 .. 2100-12-31.
LunarDate SolarToLunar(const QDate &date);

// "农历 二月初一", "农历 闰四月廿三", "农历 腊月三十"; empty for an invalid date.
QString LunarDateText(const LunarDate &date);
