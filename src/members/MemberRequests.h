#pragma once

#include "Money.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// Member money asked of head office (a chain's members), kept in the shop until the
// shop's record of it is written.
//
// Before a top-up (or refund of stored value) or a points exchange is asked of head
// office, the shop keeps the request (HuiYuanQingQiu: its key, kind, card, amount and
// what its record needs) in a write of its own; after head office answered, the shop's
// record is written and the request removed in one write. No shop write is open across
// the head-office call. Head office makes a change once per key, so a request asked
// again (its reply was lost) changes nothing a second time, and a request left behind
// (the program stopped in between, or the cashier gave up) is finished later: made at
// head office, its record is written; not made, head office settles the key as never
// made, so it cannot be made afterwards either.
namespace MemberRequests {

enum class Kind { TopUp = 1, PointsExchange = 2, SaleReturn = 3 };

struct Request
{
    QString key;        // store number, "-" and a UUID
    Kind kind = Kind::TopUp;
    QString cid;
    Money amount;       // a top-up: stored value (negative: a refund)
    Points points;      // a points exchange: points used; a sale return: points taken back
    QString name;       // the member's name as shown
    QString remark;     // points exchange: what the points were exchanged for; sale return: the ticket
    QString userName;
    int userId = 0;
    QString hostId;
    QDateTime createDt;
};

// A new request of the current user at this workstation, with a key of its own:
// of money (a top-up), or of points (a points exchange, a sale return).
Request Make(Kind kind, const QString &cid, Money amount, const QDateTime &now);
Request Make(Kind kind, const QString &cid, Points points, const QDateTime &now);
// Whether requests of the kind move points (else money).
bool MovesPoints(Kind kind);

// Keeps the request in the shop database, in a write of its own.
void Keep(const QSqlDatabase &shop, const Request &request);

// The request of this workstation for the same kind, card and amount (or points) as
// fresh, kept within the RetryWindowSeconds before fresh was made: the same action
// asked again after its reply was lost.
inline constexpr int RetryWindowSeconds = 600;
std::optional<Request> Retried(const QSqlDatabase &shop, const Request &fresh);

// The request of the kind kept for remark (a sale return: for that ticket), from any
// workstation.
std::optional<Request> KeptFor(const QSqlDatabase &shop, Kind kind, const QString &remark);

// Removes the request, in the caller's write; false when it was gone already (finished
// by another workstation).
bool Forget(const QSqlDatabase &shop, const QString &key);

// Whether any request is left in the shop database.
bool AnyLeft(const QSqlDatabase &shop);

// Finishes the requests left behind: this workstation's (but exceptKey) and any other
// workstation's older than RetryWindowSeconds. Each is settled at head office; the
// shop's record of those made is written. Returns how many were finished; throws
// DbError when head office or the shop fails (those finished before stay finished).
int FinishLeft(const QSqlDatabase &members, const QSqlDatabase &shop, const QDateTime &now,
               const QString &exceptKey = {});

// The request to ask head office for: the one of this workstation for the same kind,
// card and amount still kept (Retried: the same action asked again), or else fresh,
// kept now; the other requests left are finished first (FinishLeft). Throws DbError
// when head office or the shop fails.
Request Begin(const QSqlDatabase &members, const QSqlDatabase &shop, const Request &fresh);

// Finishes a sale return head office made (its points taken back) in the shop: the
// sales module sets it. True when the request is gone.
inline std::function<bool(const QSqlDatabase &shop, const Request &request)> FinishSaleReturn;

// Test hook: runs right after head office committed a request's change (it may throw,
// as a lost reply or a program stopped right there would).
inline void (*AfterRequestCommitted)() = nullptr;

} // namespace MemberRequests
