#pragma once

#include <QString>

// What the till button leads to, from the workstation's last shift row.
enum class TillEntry {
    OpenShiftFirst,     // no shift yet, or the last one was handed over: count the petty cash first
    OpenTill,           // the current user's shift is open
    OtherUsersShift,    // another user's shift is still open
};

TillEntry CheckTillEntry(const QString &currentUserId);

inline constexpr auto OtherShiftOpenText = "上一班还未交班，交班后下一班才能进行销售！";
