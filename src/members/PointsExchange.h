#pragma once

#include "MemberRequests.h"
#include "Money.h"

#include <QSqlDatabase>
#include <QString>

// Points exchange ("积分兑换"): points come off a card and a JiFenDuiHuanRecord
// row notes what for. The points change by one conditional statement and the record
// is written on the member connection in one write; the log line goes to the shop
// database in the same write. When member data lives at head office the exchange is
// kept in the shop as a request (MemberRequests) first, head office deducts the
// points and writes its record once for the request's key, and the shop's log line
// follows in a write of its own: an exchange asked again after its reply was lost is
// that request again and takes the points once.

inline constexpr auto PointsDataWrongText = "会员积分数据不正确，请刷卡！";
inline constexpr auto PointsMissingText = "请输入本次要使用的积分数！";

// What the exchange dialog holds when "兑换" is pressed.
struct PointsExchangeInput
{
    QString KaHao;      // card box
    QString JiFen;      // points available as shown: empty until a member was found
    QString DuiHuan;    // points to use
    QString BeiZhu;     // what the points were exchanged for
    QString Name;       // the member's name as shown (for the log)
};

struct PointsExchangeResult
{
    enum class Box { None, KaHao, DuiHuan };
    QString refusal;            // empty when the exchange is stored
    Box select = Box::None;     // the box that gets the focus after a refusal
    Points before;              // points before, used and left, as stored
    Points used;
    Points after;
    QString message;            // on success: "积分兑换成功！本次使用积分：" + points + " 分"
    explicit operator bool() const { return refusal.isEmpty(); }
};

// Checks the boxes in the dialog's order, then stores the exchange. Using exactly
// all points is allowed; more than the card holds, an unknown card or a remark
// wider than its column are refused and store nothing. Throws DbError when the
// write fails: nothing is stored then, or, at head office, the exchange made there
// is kept as a request and recorded when asked again or at the next member action.
PointsExchangeResult ExchangePoints(const QSqlDatabase &members, const PointsExchangeInput &input);

// The shop's record (the log line) of an exchange made at head office for the
// request, written with the request's removal in one write. False when the request
// was gone (recorded already).
bool RecordPointsExchange(const QSqlDatabase &shop, const MemberRequests::Request &request);
