#pragma once

#include "MemberLedgers.h"
#include "Money.h"
#include "SqlStatement.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// Vouchers ("代金券"): numbered coupons issued in batches, reserved for a user's
// ticket at the counter (StateID 1), made used by the checkout (2) or voided (-2).
// A reservation is one conditional update: whoever changes the row from 0 to 1
// first has it, so a voucher is taken at most once even with several tills.
namespace Vouchers {

enum State { Unused = 0, Reserved = 1, Used = 2, Void = -2 };
QString stateText(int stateId);   // "未使用", "正在使用", "已使用", "已作废"

inline constexpr auto DefaultFormat = "000#";

// A number in a voucher number format: the run of '0' and '#' is the number
// ('#' a digit printed only when significant, every place from the first '0' on
// always printed), text around it is kept. "000#": 1 -> "0001", 10000 -> "10000".
QString formatNumber(qint64 number, const QString &format);

// What the batch dialog holds when "添加" is pressed.
struct BatchInput
{
    QString PiHao;
    QString GeShi;            // number format
    QString StartBianHao;
    QString ShuLiang;
    QString JinE;
    QDateTime GuoQiDt;        // expiry
};

// At most this many vouchers in one batch.
inline constexpr int MaxBatchQuantity = 10000;
inline constexpr auto BatchTooLargeText = "每批最多添加10000张代金券，请减少数量！";

struct BatchResult
{
    enum class Box { None, PiHao, GeShi, StartBianHao, ShuLiang, JinE, GuoQiDt };
    QString refusal;          // empty when the batch was stored (or stopped)
    Box focus = Box::None;
    QStringList skipped;      // numbers inside the range that already existed
    int inserted = 0;
    qint64 nextNumber = 0;    // the last number tried + 1
    bool stopped = false;     // stopped on request: nothing of the batch was stored
    explicit operator bool() const { return refusal.isEmpty(); }
};

// Who issues a batch and when: a plain value taken on the GUI thread (current),
// so that a worker thread writing the batch never reads the application's globals.
struct BatchIssuer
{
    QString userId;
    QString userName;
    QDateTime now;
    static BatchIssuer current();   // the current user, now
};

// Asked as the batch is written with the vouchers done of all; false stops it.
using BatchProgress = std::function<bool(int done, int total)>;

// The dialog's checks in order (batch, format, start, quantity (1 to
// MaxBatchQuantity), amount, expiry); an empty refusal when the boxes are acceptable.
BatchResult checkBatch(const BatchInput &input);
// True when vouchers of that batch exist already.
bool batchExists(const QSqlDatabase &db, const QString &piHao);
// Checks, then inserts the batch in one write: consecutive numbers from the
// start, numbers that exist already are skipped (and listed) and the quantity
// counts inserted vouchers only. Refuses a start at or below an existing number
// (text order). Throws DbError when the write fails; nothing is stored then.
// Stopped through progress, it stores nothing either (stopped set). Any thread,
// db being that thread's connection.
BatchResult createBatch(const QSqlDatabase &db, const BatchInput &input);
BatchResult createBatch(const QSqlDatabase &db, const BatchInput &input, const BatchIssuer &issuer,
                        const BatchProgress &progress);

// Who redeems: ticket, user, workstation and shop (XiaoFeiDt unused here).
VoucherUse currentHolder(const QString &sellNum);

struct ReserveResult
{
    QString refusal;          // empty when the voucher is now reserved
    int picture = 0;          // message picture (2: error)
    explicit operator bool() const { return refusal.isEmpty(); }
};
// Reserves the voucher with that number for the holder's user and ticket, when
// it is unused and its expiry lies after now.
ReserveResult reserve(const QSqlDatabase &db, const QString &bianHao, const VoucherUse &holder);
// Every voucher the user reserved, for any ticket, goes back to unused. Returns
// how many.
int releaseReservations(const QSqlDatabase &db, int xiaoFeiUID);
// The vouchers the user reserved for the ticket, and their total.
SqlStatement reservedStatement(int xiaoFeiUID, const QString &sellNum);
Money reservedTotal(const QSqlDatabase &db, int xiaoFeiUID, const QString &sellNum);

// The list window's view of the table.
enum class View { All, Unused, Used, Expired, Void };
struct ListFilter
{
    QString PiHao;            // empty: every batch
    QString keyword;          // batch, number, ticket, cashier or issuer contains it
    View view = View::All;
};
SqlStatement listStatement(const ListFilter &filter, const QDateTime &now);
// The batch numbers, in the order of the numbers they are.
QStringList batches(const QSqlDatabase &db);

// A row's colour in the list: past its expiry wins, then used, then void.
enum class Tone { Plain, Used, Void, Expired };
Tone toneOf(int stateId, const QDateTime &guoQiDt, const QDateTime &now);

// Void ("已作废") and delete, each with its right (49, 50). Refuses without
// the right or without rows; otherwise all rows change in one write. Deletions
// are recorded for head office.
QString voidVouchers(const QList<qint64> &ids);
QString deleteVouchers(const QList<qint64> &ids);

} // namespace Vouchers
