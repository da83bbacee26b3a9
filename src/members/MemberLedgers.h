#pragma once

#include "Money.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QList>
#include <QVariant>

#include <optional>

// The member ledgers: stored value, points and voucher state. A balance changes by
// one conditional statement (the amount taken must be covered by the balance at
// that moment; the row count decides), inside the connection's write guard (a
// savepoint when the caller's sale is already open), so counters of several stores
// changing one card at head office at once neither overdraw it nor lose a change.
// The connection comes first and has no default: member data may live on another
// database than the shop's.
//
// A refusal is a value carrying the text to show; a database failure throws DbError
// and the caller's write rolls back.

inline constexpr auto UnknownCardText = "未找到该卡号的会员！";
inline constexpr auto BalanceTooLowText = "余额不足！";
inline constexpr auto PointsTooLowText = "没有那么多积分可以消费，请重新输入！";
inline constexpr auto VouchersChangedText = "代金券已经被使用过不能再使用，请到后台查询具体原因！";

// A stored balance (stored value, or points) as Money (Points); nullopt when what is
// stored is no amount within range (1e+20, inf, text), which no change can mend.
std::optional<Money> StoredBalance(const QVariant &value);
std::optional<Points> StoredPoints(const QVariant &value);
// The refusal for such a card, and for a change that would take a balance beyond
// that range.
QString BalanceOutOfRangeText(const QString &cid);
// True when typed is a plain decimal number (sign, digits, one point) that
// Money::parse refuses only for its size: an amount typed beyond the range, to be
// refused as such rather than as no number.
bool IsAmountBeyondRange(const QString &typed);

template <AmountKind Kind>
struct BalanceChange
{
    QString refusal;                // empty when the ledger changed
    FixedAmount<Kind> before;       // balance before and after
    FixedAmount<Kind> after;
    bool repeated = false;   // a request answered before: nothing changed this time
    explicit operator bool() const { return refusal.isEmpty(); }
};
using LedgerResult = BalanceChange<AmountKind::Money>;   // stored value, vouchers
using PointsResult = BalanceChange<AmountKind::Points>;

// Every change below also refuses, changing nothing, a card whose balance is not
// an amount within Money's range or would leave it (BalanceOutOfRangeText).

// HuiYuan.ChuZhi of the card falls by amount. Refuses an unknown card, a negative
// amount and an amount above the balance ("余额不足！").
LedgerResult DebitStoredValue(const QSqlDatabase &db, const QString &cid, Money amount);

// HuiYuan.ChuZhi of the card changes by amount: a top-up, or a refund of stored
// value when negative (which may take the balance below zero). Refuses an unknown card.
// With a request key (member data at head office): the change is made once for that
// key, recorded with it in the same write; asked again, it is answered as made
// (repeated) and nothing changes.
LedgerResult TopUpStoredValue(const QSqlDatabase &db, const QString &cid, Money amount, const QString &requestKey = {});

// HuiYuan.JiFen of the card rises by points (a sale's points; negative: a return takes
// them back). Refuses an unknown card. With a request key, as TopUpStoredValue.
PointsResult AddPoints(const QSqlDatabase &db, const QString &cid, Points points, const QString &requestKey = {});

// HuiYuan.JiFen of the card falls by points (a points exchange); using exactly all
// points is allowed. Refuses an unknown card, negative points and more points than
// the card holds ("没有那么多积分可以消费，请重新输入！").
// With a request key, made once for that key as TopUpStoredValue.
PointsResult DeductPoints(const QSqlDatabase &db, const QString &cid, Points points, const QString &requestKey = {});

// Settles a request key at head office: true when its change was made; otherwise it
// is recorded as never made and no later call with the key makes it.
bool SettleMemberRequest(const QSqlDatabase &db, const QString &requestKey);

// The vouchers the user reserved for the ticket become used on it (StateID 1 -> 2,
// "已使用"). Their face values must add up to amount, the voucher amount the ticket
// carries; otherwise (released or used elsewhere meanwhile) it refuses and changes nothing.
struct VoucherUse
{
    QString SellNum;
    int XiaoFeiUID = 0;
    QString XiaoFeiUName;
    QDateTime XiaoFeiDt;
    QString HostID;
    QString ShiYongDianPuName;
    QString ShiYongDianPuBianHao;
};
LedgerResult ConsumeReservedVouchers(const QSqlDatabase &db, const VoucherUse &use, Money amount);

// A card charge of a sale where member data lives apart from the shop (a chain's
// head office), kept per ticket in HuiYuanKouKuan so that a counter which lost the
// reply neither charges the ticket twice nor leaves the card charged for a sale it
// never stored. The charge and its record are one write; so are the give-back and
// its mark. Head office does each in one of its functions (headoffice/migrate.sql),
// for the store its login belongs to.
//
// At head office every balance change above goes through its function
// member_balance_change (a store's login may not change HuiYuan itself).
struct CardCharge
{
    QString DianPuBianHao;   // the store
    QString SellNum;         // the ticket
    QString HuiYuanKaHao;
    Money ChuZhiKa;          // stored value taken
    Points JiFen;            // points added
    QDateTime CreateDt;
};

// Charges the card for the ticket: points added, stored value taken, and the record
// written, in one write. A ticket charged already with the same card and amounts is
// not charged again (answered as charged); charged with other ones, the earlier
// charge is given back in the same write; given back already, it is charged anew.
// A refusal changes nothing.
LedgerResult ChargeCardForTicket(const QSqlDatabase &db, const CardCharge &charge);

// Gives the card back the ticket's recorded charge, once: the record is marked given
// back and the card credited in one write. False when there was nothing to give back
// (no charge, or given back already). Throws DbError when the card cannot take it.
bool GiveBackTicketCharge(const QSqlDatabase &db, const QString &store, const QString &sellNum, const QDateTime &now);

// Settles the ticket's open charge: the sale completed in the store (or was returned
// and its points taken back), so the charge is neither given back nor read again.
// False when it was not open.
bool SettleTicketCharge(const QSqlDatabase &db, const QString &store, const QString &sellNum, const QDateTime &now);

// The store's charges neither given back nor settled that were made before the cutoff, oldest first.
QList<CardCharge> OpenTicketCharges(const QSqlDatabase &db, const QString &store, const QDateTime &before);

// Test hook: runs right after a ticket's charge has been committed (it may throw,
// as a lost reply would).
inline void (*AfterTicketChargeCommitted)() = nullptr;
