#pragma once

#include "Database.h"
#include "SqlStatement.h"

#include <QDate>

// Today's reminders: members whose birthday is today (Gregorian or lunar, for
// members who asked to be reminded) and delivery orders due today that are not
// completed. Each count is one indexed statement, so the check costs nothing at
// start-up even with a large member list.
class DailyReminder
{
public:
    struct Counts
    {
        int birthdays = 0;
        int ordersDue = 0;
        bool any() const { return birthdays > 0 || ordersDue > 0; }
    };

    // The members to greet on day `today`, ordered by name: TiXing "是" and either
    // RiLi "阳历" with today's month and day, or RiLi "农历" with today's lunar month
    // and day (a leap month counts as its ordinary month). Selects ID, Name, Sex, Mobile.
    static SqlStatement BirthdayStatement(const QDate &today);
    static int BirthdayCount(const QDate &today, const QSqlDatabase &db = Db::connection());

    // Orders whose wanted time lies in [today 00:00, tomorrow 00:00] (both ends)
    // and whose state is below 2 (not completed).
    static int OrdersDueCount(const QDate &today, const QSqlDatabase &db = Db::connection());

    // Both counts. Throws DbError.
    static Counts Check(const QDate &today, const QSqlDatabase &db = Db::connection());

    // "MM-dd" of a stored birthday, as the index over HuiYuan keys it.
    static QString MonthDayKey(int month, int day);
};
