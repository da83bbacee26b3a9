#pragma once

#include "SqlStatement.h"

#include <QDateTime>
#include <QString>

// The delivery order (配送单) made from an open ticket at the checkout: created
// when the deposit dialog opens for a ticket without one, filled in by "确定",
// removed again by "取消" (or by closing a dialog that created it). Every change
// runs in one write.
namespace DepositOrder {

inline constexpr auto NewStateText = "新配送单";
inline constexpr auto PickUpText = "自取";
inline constexpr auto DeliveryText = "配送";

// Creates the order for the ticket: a new number (never one in use, also when two
// tills make one in the same second), the PeiSong row, and every line of the
// ticket joined to it. Returns the number; on a database failure nothing is
// written and the number is still returned (the dialog then lists nothing under it
// and "确定" changes nothing), as the counter expects a number back.
QString Create(const QString &sellNum, const QString &huiYuanKaHao);

// The lines on the order.
SqlStatement Lines(const QString &sellNum, const QString &peiSongNum);
// Sum of the order's lines (JinE), in NumberFormat.
QString LinesTotal(const QString &sellNum, const QString &peiSongNum);

// Takes one line off the order: it keeps its state -1 even if the order is removed.
void TakeLineOff(qint64 lineId);

// The cake base a made-to-order line is made on: the line's size and flavour
// become the base's, so the sale uses that base and a return puts it back.
void SetLineBase(qint64 lineId, const QString &chiCun, const QString &kouWei);

struct Details
{
    QString PeiSongNum;
    bool ZiQu = false;          // picked up at the shop (no contact, phone or address needed)
    QString LianXiRen;
    QString Phone;
    QString Addr;
    QDateTime TiHuoDt;          // wanted time, minutes kept
    QString DingJinZongJinE;    // lines total, NumberFormat text
};

// The refusal of "确定" (empty when the order may be saved).
QString Check(const Details &details);
// Checks, then saves the order's details (balance 0 until the checkout sets it).
// Returns the refusal, or empty when saved.
QString Save(const Details &details);

// Removes the order: the ticket and its lines no longer carry its number (the
// lines keep their state), and the PeiSong row is deleted.
void Remove(const QString &sellNum, const QString &peiSongNum);

// The wanted time: the date of one picker with the time (hours and minutes) of the other.
QDateTime WantedTime(const QDate &date, const QTime &time);

} // namespace DepositOrder
