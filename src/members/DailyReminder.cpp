/*
 * Counts today's reminders over HuiYuan and PeiSong. birthdayParams turns a day into a solar and a
 * lunar "MM-dd" key, and BirthdayStatement and BirthdayCount pair those keys with the same
 * BirthdayWhere text, so the list and its count select the same rows. Check runs the birthday
 * count first and then the orders count; a DbError from the first means the second never runs.
 */
#include "DailyReminder.h"

#include "LunarCalendar.h"

#include <QTime>

namespace {

// The birthday condition. The month-day expression is the one the index
// IX_HuiYuan_Birthday is built on (stored dates are "yyyy-MM-dd HH:mm:ss"); TiXing
// sits in both branches so that each branch is one lookup in that index.
const char *const BirthdayWhere =
    " from HuiYuan where (substr(HBirthday, 6, 5) = :MonthDay and RiLi = :RiLi1 and TiXing = :TiXing)"
    " or (substr(HBirthday, 6, 5) = :LunarMonthDay and RiLi = :RiLi2 and TiXing = :TiXing)";

QVariantMap birthdayParams(const QDate &today)
{
    // Outside the lunar table SolarToLunar returns all zero, so LunarMonthDay becomes "00-00". In
    // a leap month, lunar.month holds the ordinary month's number, so the day is keyed like that
    // month.
    const LunarDate lunar = SolarToLunar(today);
    return {{QStringLiteral("TiXing"), QStringLiteral("是")},
            {QStringLiteral("MonthDay"), DailyReminder::MonthDayKey(today.month(), today.day())},
            {QStringLiteral("RiLi1"), QStringLiteral("阳历")},
            {QStringLiteral("LunarMonthDay"), DailyReminder::MonthDayKey(lunar.month, lunar.day)},
            {QStringLiteral("RiLi2"), QStringLiteral("农历")}};
}

} // namespace

QString DailyReminder::MonthDayKey(int month, int day)
{
    // Pads both parts to two digits: (3, 7) gives "03-07", the same text substr(HBirthday, 6, 5)
    // cuts from "1990-03-07 00:00:00".
    return QStringLiteral("%1-%2").arg(month, 2, 10, QLatin1Char('0')).arg(day, 2, 10, QLatin1Char('0'));
}

SqlStatement DailyReminder::BirthdayStatement(const QDate &today)
{
    return {QStringLiteral("select ID, Name, Sex, Mobile") + QLatin1String(BirthdayWhere)
                + QStringLiteral(" order by Name asc"),
            birthdayParams(today)};
}

int DailyReminder::BirthdayCount(const QDate &today, const QSqlDatabase &db)
{
    return ScalarValue(QStringLiteral("select count(*)") + QLatin1String(BirthdayWhere), birthdayParams(today), db)
        .toInt();
}

int DailyReminder::OrdersDueCount(const QDate &today, const QSqlDatabase &db)
{
    // BETWEEN includes both bounds, so an order due exactly at tomorrow 00:00 is counted today as
    // well.
    return ScalarValue(QStringLiteral("select count(*) from PeiSong where (TiHuoDt between :Dt1 and :Dt2) "
                                      "and PeiSongStateID < 2"),
                       {{QStringLiteral("Dt1"), Db::dateTimeText(QDateTime(today, QTime(0, 0)))},
                        {QStringLiteral("Dt2"), Db::dateTimeText(QDateTime(today.addDays(1), QTime(0, 0)))}},
                       db)
        .toInt();
}

DailyReminder::Counts DailyReminder::Check(const QDate &today, const QSqlDatabase &db)
{
    Counts counts;
    counts.birthdays = BirthdayCount(today, db);
    counts.ordersDue = OrdersDueCount(today, db);
    return counts;
}
