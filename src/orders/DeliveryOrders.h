#pragma once

#include "Money.h"
#include "SqlStatement.h"
#include "TimeRange.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// Delivery orders after the checkout: the lists of the delivery window, the state
// changes with the settlement of the balance on completion, and deleting.
namespace DeliveryOrders {

// State texts by PeiSongStateID (0 new, 1 on its way, 2 handed over; 2 is final).
QStringList StateTexts();
inline constexpr int Completed = 2;

// Orders by creation time; orders not completed are always listed, newest first.
SqlStatement Query(TimeRange range, const QDateTime &start, const QDateTime &end);
// Orders whose address, ticket, order number, courier or phone contains the keyword
// (trimmed, capped, LIKE wildcards taken literally); nullopt-like empty sql for an
// empty keyword.
SqlStatement Search(const QString &keyword);
// The lines of one order.
SqlStatement Lines(const QString &peiSongNum);

// Moves an order to a state. Completing books the balance as income "订货余款" in
// the same write; with vouchers (voucherAmount > 0, reserved by the current user)
// they are marked used and the ticket's voucher and other-payment amounts follow.
// The state is checked in the update itself, so an order is settled at most once.
struct StateChange
{
    QString PeiSongNum;
    int PeiSongStateID = 1;
    QString PeiSongRen;         // "自取" or the employee's name
    int PeiSongRenID = -1;      // -1 for "自取"
    Money voucherAmount;        // vouchers redeemed for the balance (0 without)
};
struct ChangeResult
{
    QString refusal;            // empty when written
    Money income;               // the income booked on completion
    explicit operator bool() const { return refusal.isEmpty(); }
};
ChangeResult ChangeState(const StateChange &change);

// The balance shown after vouchers: 0 when they cover it.
Money BalanceAfterVouchers(Money yuKuan, Money vouchers);

// Deletes the order: its ticket and lines no longer carry its number (the sale and
// the lines' state stay). Throws DbError (the write is undone).
void Delete(const QString &peiSongNum);

// Releases every voucher the user reserved (the redemption was not completed).
void ReleaseReservedVouchers(int userId);

// Employees who deliver: ID and name.
struct Courier
{
    int ID = -1;
    QString Name;
};
QList<Courier> Couriers();

inline constexpr auto CompletedRefusal = "已经完成的订单不能继续操作！";
inline constexpr auto IncomeName = "订货余款";

} // namespace DeliveryOrders
