/*
 * Reads the latest JiaoBan row of this workstation into a ShiftRow and makes the number for a new
 * shift.
 */
#include "ShiftRow.h"

#include "AppGlobals.h"
#include "Database.h"
#include "DocumentNumbers.h"

#include <cmath>

std::optional<ShiftRow> LatestShift()
{
    SqlQuery query = Exec(QStringLiteral("Select * From JiaoBan Where HostID = :HostID Order By ID Desc limit 1"),
                          {{QStringLiteral("HostID"), HostID()}});
    if (!query.next())
        return std::nullopt;
    ShiftRow row;
    row.ID = query.value(QStringLiteral("ID")).toLongLong();
    row.JiaoBanNum = query.value(QStringLiteral("JiaoBanNum")).toString();
    row.UserName = query.value(QStringLiteral("UserName")).toString();
    row.UserID = query.value(QStringLiteral("UserID")).toString();
    row.HostID = query.value(QStringLiteral("HostID")).toString();
    // The money columns stay QVariants, so a NULL can still be told apart from zero.
    row.YuanShiBeiYongJin = query.value(QStringLiteral("YuanShiBeiYongJin"));
    row.ShiJiBeiYongJin = query.value(QStringLiteral("ShiJiBeiYongJin"));
    row.BeiYongJin = query.value(QStringLiteral("BeiYongJin"));
    row.TiZou = query.value(QStringLiteral("TiZou"));
    row.BeiZhu = query.value(QStringLiteral("BeiZhu")).toString();
    row.LiuYan = query.value(QStringLiteral("LiuYan")).toString();
    // Both the stored text and the parsed time are kept, because ShiftHandover uses the text when
    // parsing gives an invalid time.
    const QVariant login = query.value(QStringLiteral("LoginDt"));
    row.LoginDtText = login.toString();
    row.LoginDt = Db::parseDateTime(login);
    row.JiaoBanDt = Db::parseDateTime(query.value(QStringLiteral("JiaoBanDt")));
    const QVariant state = query.value(QStringLiteral("State"));
    // A row without a state is no open shift (the till entry check reads it the same way).
    row.State = state.isNull() ? 1 : state.toInt();
    return row;
}

QString NewShiftNumber()
{
    // NewDocumentNumber is given the table and the column in which the number must be unique.
    return NewDocumentNumber(QStringLiteral("JiaoBan"), QStringLiteral("JiaoBanNum"));
}

