/*
 * Decides where the till button leads from this workstation's newest shift row (JiaoBan, highest
 * ID for HostID()). A State of 0 marks an open shift; a missing row or any other State means
 * counting petty cash first.
 */
#include "TillEntry.h"

#include "AppGlobals.h"
#include "Database.h"

TillEntry CheckTillEntry(const QString &currentUserId)
{
    SqlQuery query = Exec(QStringLiteral("Select * From JiaoBan Where HostID = :HostID Order By ID Desc limit 1"),
                          {{QStringLiteral("HostID"), HostID()}});
    if (!query.next())
        return TillEntry::OpenShiftFirst;
    const QVariant state = query.value(QStringLiteral("State"));
    if (state.isNull() || state.toInt() != 0)
        return TillEntry::OpenShiftFirst;
    // UserID is compared as text, so 7 matches "7".
    return query.value(QStringLiteral("UserID")).toString() == currentUserId ? TillEntry::OpenTill
                                                                             : TillEntry::OtherUsersShift;
}
