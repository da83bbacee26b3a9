#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// One line of the handover list, stored as a JiaoBanDetail row: Name = caption,
// CValue = the value as shown, unit included ("350.5元", "3张").
struct ShiftFigureLine
{
    QString Name;
    QString CValue;
};

// The money of the open shift, as the handover window shows it.
struct ShiftFigures
{
    bool hasShift = false;        // false: this workstation has no shift row
    qint64 ShiftID = 0;           // JiaoBan.ID of the shift
    QString JiaoBanNum;
    QDateTime LoginDt;            // shift start S
    QString ShangCiYiLiu;         // "上一班遗留备用金：" (the shift's YuanShiBeiYongJin)
    QString XianJinZongE;         // "当前现金总计：" C, in NumberFormat after any change
    QList<ShiftFigureLine> lines; // in the order the steps added them
};

// What a handover stores besides the figures.
struct HandoverInput
{
    QString BenCiYiLiu;   // "本班遗留备用金：" float left for the next shift
    QString TiZou;        // "实际提走现金金额：" as typed
    QString LiuYan;       // "备注信息：" message to the next shift
};

// Check of the handover fields before the final question.
struct HandoverCheck
{
    enum class Outcome {
        Ready,          // ask "确定要交班？" and store
        Refused,        // show message, focus field
        AskZeroFloat,   // the float left is "0": ask twice, then check again with the answer
    };
    Outcome outcome = Outcome::Ready;
    QString message;
    QString field;        // objectName of the control to focus
};

// The shift handover: figures of the shift since it started, the float for the
// next shift and the stored handover (JiaoBan row closed, JiaoBanDetail lines).
class ShiftHandover
{
public:
    // The seven steps, in order, from the latest shift row of this workstation:
    //  1 sales per payment means of the current user (cash adds to C),
    //  2 stored-value and voucher sums of those sales, 3 vouchers used by the user,
    //  4 refunds of sales made before the shift (C down), 5 unpaid balances of
    //  delivery orders taken in the shift and still open (C down), 6 balances of
    //  earlier orders completed in the shift (C up), 7 card top-ups (C up).
    // Lines of steps 1-2 show the sum in NumberFormat + "元"; lines of 4-7 the whole
    // number (halves to even) + "元"; C always moves by the exact amount from the
    // amount it showed before (rounded to NumberFormat at each step).
    static ShiftFigures ComputeShiftFigures();

    // "本班遗留备用金：" for a cash total and the typed amount taken out:
    // C - taken in NumberFormat; empty when either is no amount.
    static QString FloatLeftForNextShift(const QString &cashTotal, const QString &taken);

    // The checks of "确定" in their order; zeroFloatConfirmed: both questions about a
    // float of 0 were answered Yes.
    static HandoverCheck Check(const HandoverInput &input, bool zeroFloatConfirmed);

    // Closes the shift (BeiYongJin, JiaoBanDt now, State 1, LiuYan, TiZou = the typed
    // amount reduced by DigitsOnly) and writes one JiaoBanDetail row per figure line,
    // in one transaction. False when nothing was stored (rolled back, written to stderr).
    static bool Store(const ShiftFigures &figures, const HandoverInput &input);
};

inline constexpr auto NoFloatLeftText = "请输入为下一班留下的备用金！";
inline constexpr auto ZeroFloatQuestionText = "为下一班留下的备用金为0，是否继续？";
inline constexpr auto NoTakenAmountText = "请输入本次提走金额！";
inline constexpr auto HandoverQuestionText = "确定要交班？";
