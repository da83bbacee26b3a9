#pragma once

#include "Utils.h"   // AmountFieldText

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// One shift of a workstation: a JiaoBan row. State 0 is the open shift, 1 a shift
// that was handed over. Only the latest row of a workstation (highest ID with its
// HostID) says whether a shift is open.
struct ShiftRow
{
    qint64 ID = 0;
    QString JiaoBanNum;
    QString UserName;
    QString UserID;
    QString HostID;
    QVariant YuanShiBeiYongJin;   // float the previous shift declared
    QVariant ShiJiBeiYongJin;     // float actually found at the opening
    QVariant BeiYongJin;          // float left for the next shift (set at the handover)
    QVariant TiZou;               // cash taken out at the handover
    QString BeiZhu;
    QString LiuYan;
    QDateTime LoginDt;            // start of the shift
    QString LoginDtText;          // LoginDt as stored
    QDateTime JiaoBanDt;
    int State = 0;

    bool isOpen() const { return State == 0; }
};

// "Select Top 1 * From JiaoBan Where HostID = :HostID Order By ID Desc" for this workstation.
std::optional<ShiftRow> LatestShift();

// A new shift number: the current date and time "yyyyMMddHHmmss", unique in JiaoBan.
QString NewShiftNumber();


