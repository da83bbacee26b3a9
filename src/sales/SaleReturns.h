#pragma once

#include "MemberRequests.h"

#include "Money.h"
#include "SqlStatement.h"
#include "TimeRange.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// A sold line as the return dialog takes it: the line (SellRecord) and its sale.
struct SoldLine
{
    qint64 ID = 0;
    QString SellNum;
    QString Name;
    QString BianHao;
    double ShuLiang = 0;
    Money JinE;
    Money ChengBenJia;
    QString CreateDt;        // when it was sold, as stored
    QString ChiCun;
    QString KouWei;
    QString PeiSongNum;
    QString HuiYuanKaHao;    // the sale's member card
};

// Opening a line return: the line, or the refusal to show.
struct ReturnOpening
{
    std::optional<SoldLine> line;
    QString refusal;
};

// What the dialog sends on "确定" (the texts as typed).
struct LineReturnRequest
{
    qint64 lineId = 0;
    QString quantityText;    // "退货数量："
    QString refundText;      // "退还金额："
    QString remark;          // "备注："
};

struct ReturnResult
{
    enum class Focus { None, Quantity, Refund };
    QString refusal;         // empty when the goods came back
    Focus focus = Focus::None;
    bool saleDeleted = false;
    explicit operator bool() const { return refusal.isEmpty(); }
};

// Goods coming back from completed sales: a line wholly or in part, or a whole
// sale. Each return is one write: the goods (or the cake base of made-to-order
// goods) back into stock, the sale's figures, the member's points, the refund in
// the cash book as an expense, the returns log ShangPinTuiHuo, the deletion
// records for head office and the operation log. A line never gives back more
// than it still holds: the remaining quantity is checked by the statement that
// changes the line, so a second window returning the same line is refused.
// Sales paid partly with vouchers or a stored-value card are not refunded in money.
class SaleReturns
{
public:
    // The line with its sale for the return dialog, or the refusal: the line is
    // gone, the sale used vouchers or stored value, or the sale took in less than
    // the line's amount.
    static ReturnOpening OpenLineReturn(qint64 sellRecordId);

    // The refund for a quantity of the line: the line's amount in proportion, in
    // NumberFormat; nullopt when the line has no quantity or amount.
    static std::optional<Money> RefundFor(const SoldLine &line, double quantity);

    // "退货数量：" changed to text: a quantity of at least the line's is reset to the
    // line's quantity and the refund to its whole amount; a smaller one gets its
    // proportional refund. Returns {quantity text, refund text}; an empty or
    // unreadable text changes nothing (nullopt).
    struct TypedQuantity
    {
        QString quantity;
        QString refund;
    };
    static std::optional<TypedQuantity> QuantityTyped(const SoldLine &line, const QString &text);

    // Returns one line wholly or in part as the request says. The line is returned
    // wholly when the quantity, as NumberFormat shows it, is the line's.
    static ReturnResult ReturnLine(const LineReturnRequest &request);

    // Returns every line of the sale and deletes it. The refund is what the sale
    // took in (ShiShouJinE); the member gives back the points the sale still holds
    // (those checkout awarded on its total, less what line returns took back).
    // Members at head office: head office takes the points back and settles the
    // ticket's card charge first, under a request key the shop keeps; then the shop's
    // return is one write that forgets the key. No shop write is open meanwhile.
    static ReturnResult ReturnWholeSale(const QString &sellNum);
    // A whole-ticket return head office made but the shop did not (the program stopped
    // in between): the shop's part now, or only the request forgotten when the sale
    // is no longer there. True when the request is gone.
    static bool FinishLeftReturn(const QSqlDatabase &shop, const MemberRequests::Request &request);

    // The returns log in a time range, oldest first, with the workstation as shown
    // (HostName).
    static SqlStatement LogQuery(TimeRange range, const QDateTime &start, const QDateTime &end);
    // Deletes the given log rows with their deletion record and a log line, in one
    // write. False (rolled back) on any error.
    static bool ClearLog(const QList<qint64> &ids, QString *error = nullptr);
};

inline constexpr auto StoredValueRefundText = "代金券或者储值卡消费不能退款！";
inline constexpr auto ReturnFailedText = "退货失败，请确认退货数量和金额是否正确！";
inline constexpr auto NoReturnQuantityText = "请填写退货数量！";
inline constexpr auto NoRefundText = "请填写退还金额！";
inline constexpr auto ZeroLineText = "退还数量、退还金额不能为 0！";
