#pragma once

#include "MemberRequests.h"
#include "Money.h"
#include "SqlStatement.h"
#include "TimeRange.h"
#include "Users.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// Top-ups of stored value ("会员卡充值") and their history (ChongZhiRecord).
//
// A top-up changes HuiYuan.ChuZhi on the member connection and writes its
// ChongZhiRecord row, the account entry and the log line on the shop database, all
// in one write: either everything of the top-up is stored or nothing. In the chain
// edition the balance lives at head office: the top-up is kept in the shop as a
// request (MemberRequests) before head office is asked, head office changes the
// balance once for the request's key, and the shop's record follows; a top-up asked
// again after its reply was lost is that request again and is credited once.

inline constexpr auto SwipeCardText = "请刷卡！";
inline constexpr auto CardNotFoundSwipeText = "没找到该卡号的会员，请刷卡！";
inline constexpr auto TopUpAmountMissingText = "请输入本次要充值的金额数！";
inline constexpr auto TopUpAmountOutOfRangeText = "充值金额超出允许的范围，请重新输入！";
inline constexpr auto TopUpFailedText = "充值失败，已执行回滚。请确定卡号是否有误！";

// What the top-up dialog holds when "充值" is pressed.
struct TopUpInput
{
    QString KaHao;      // card box
    QString YuZhi;      // balance box: empty until a member was found
    QString Name;       // the member's name as shown
    QString ChongZhi;   // amount box; negative for a refund of stored value
};

struct TopUpResult
{
    enum class Box { None, KaHao, YuZhi, ChongZhi };
    QString refusal;           // empty when the top-up is stored
    Box select = Box::None;    // the box whose text the dialog selects after a refusal
    Money amount;              // the amount as stored (in NumberFormat)
    Money before;              // balance before and after
    Money after;
    explicit operator bool() const { return refusal.isEmpty(); }
};

// Checks the boxes in the dialog's order, then stores the top-up. The amount is
// the typed number rounded as NumberFormat shows it; "0" is refused, "0.0" is
// stored as a refund of 0. A card that matches no member, an amount that is not a
// number or a failed write store nothing and give TopUpFailedText.
TopUpResult TopUpCard(const QSqlDatabase &members, const TopUpInput &input);

// The shop's record of a top-up made at head office for the request: ChongZhiRecord,
// account entry and log line, written with the request's removal in one write. False
// when the request was gone (recorded already).
bool RecordTopUp(const QSqlDatabase &shop, const MemberRequests::Request &request);

// The history window's statement when it opens: every record.
SqlStatement AllTopUpRecords();

// The history window's statement: records in the time range, and with a keyword
// those whose holder, user or card number contains it.
SqlStatement TopUpRecords(TimeRange range, const QDateTime &start, const QDateTime &end, const QString &keyword);

// Deletes the records with these IDs all or nothing, writes the log line and
// the deletion record (so that the chain upload deletes them at the head office
// too). Needs right 26 ("充值记录查询"). Returns the refusal (empty when done);
// a database failure throws DbError after undoing every deletion.
QString ClearTopUpRecords(const QList<qint64> &ids);
