#pragma once

#include "Money.h"

#include <QString>
#include <QStringList>

#include <optional>

// The values of the payment dialog, as texts in NumberFormat (as the dialog shows them).
struct PaymentValues
{
    QString SellNum;
    QString ZongJinE = QStringLiteral("0");        // basket total handed over by the counter
    QString ShiShouJinE = QStringLiteral("0");     // amount charged (after rounding down)
    QString DaiJinQuan = QStringLiteral("0");      // voucher amount
    QString ChuZhiKa = QStringLiteral("0");        // stored-value amount
    QString CashDue = QStringLiteral("0");         // what the payment means must cover (Sell.QiTaJinE)
    QString KeHuFuKuan = QStringLiteral("0");      // money handed over
    QString ZhaoLing = QStringLiteral("0");        // change
    QString DingJinQianKuan = QStringLiteral("0"); // balance a delivery order still owes
    QString FaPiao = QStringLiteral("0");          // invoice amount
    QString ZhiFuShouDuan = QStringLiteral("现金"); // payment means
    QString HuiYuanKaHao;
    QString HuiYuanName;
    QString HuiYuanLeiBie;                         // member class name
    QString YuanShiJiFen = QStringLiteral("0");    // member's points before the sale
    QString BenCiJiFen = QStringLiteral("0");      // points of this sale
    QString PeiSongNum;                            // delivery order number
};

// Payment means offered, the first one chosen when the dialog opens.
QStringList PaymentMeans();

// The ticket's member (card number from its Sell row), with name, points and class.
void LoadTicketMember(PaymentValues &values);

// An amount box read as Money: nullopt when the text is not a number. Voucher,
// card, invoice and balance boxes count an empty text as 0 (emptyIsZero).
std::optional<Money> AmountOfBox(const QString &text, bool emptyIsZero = false);

// Amount chain: cash due = charged − vouchers − card, never below 0.
Money ComputeCashDue(Money charged, Money vouchers, Money card);

// Change and delivery balance for the money handed over. Without a delivery order
// the change may be negative; with one, too little money leaves a balance instead.
struct ChangeResult
{
    Money ZhaoLing;
    Money DingJinQianKuan;
};
ChangeResult ComputeChange(Money paid, Money cashDue, bool withDeliveryOrder);

// "抹零": the whole-yuan part of the amount (cut off, not rounded).
Money RoundDownToYuan(Money amount);

// The refusal of a confirmation (empty when the payment may be committed), and the
// control that gets the focus: "ZhaoLing" for a bad change.
struct ConfirmCheck
{
    QString message;
    int picture = 0;
    bool focusChange = false;
};
ConfirmCheck CheckConfirmation(const PaymentValues &values);

// Points of this sale: the basket total (before rounding down and vouchers) times the
// points rate, rounded as NumberFormat shows it; 0 without a member card.
Points ComputeBenCiJiFen(const QString &HuiYuanKaHao, Money ZongJinE);

// Writes the completed sale in one write: ticket and lines state 100, stock
// (made-to-order goods keep theirs), vouchers consumed, member points and stored
// value, income or on-account debt, delivery balance. On a refusal nothing of the
// sale is stored and the ticket stays open; the refusal is the text to show
// (CommitFailedText for a database failure, or the ledger's own refusal such as
// "余额不足！"). Where members live at head office the card is charged there first
// and given back should the shop's write fail; head office out of reach gives
// HeadOfficeUnreachableText and the sale can be paid without the card.
struct SaleCommit
{
    QString refusal;
    explicit operator bool() const { return refusal.isEmpty(); }
};
SaleCommit CommitSale(const PaymentValues &values);
// Chain edition: a card charge at head office whose ticket is still not completed in
// this shop this long after it was made is given back before the store's next card charge.
inline constexpr int ChargeGivenUpAfterSeconds = 60;

// After a committed sale: the change on the customer display and the receipt, as
// the user's counter settings ask. Returns the messages to show (device failures);
// the stored sale is not affected by them.
QStringList ShowAndPrintSale(const PaymentValues &values);

inline constexpr auto CommitFailedText = "收银操作失败，已执行回滚！";
// A sale that failed after head office charged the card, and the card could not get
// it back (card, stored value, points).
inline constexpr auto CardNotGivenBackText = "会员卡 %1 已在总部扣除储值 %2、增加积分 %3，但销售未能保存且未能退回，请到总部核对该卡！";
inline constexpr auto BadAmountText = "请输入正确的金额！";
