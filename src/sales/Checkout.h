#pragma once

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

// Amount chain: cash due = charged − vouchers − card (never below 0). Empty voucher
// or card texts count as 0. nullopt when a text is not a number.
std::optional<QString> ComputeCashDue(const QString &charged, const QString &vouchers, const QString &card);

// Change and delivery balance for the money handed over. Without a delivery order
// the change may be negative; with one, too little money leaves a balance instead.
struct ChangeResult
{
    QString ZhaoLing;
    QString DingJinQianKuan;
};
std::optional<ChangeResult> ComputeChange(const QString &paid, const QString &cashDue, bool withDeliveryOrder);

// "抹零": the whole-yuan part of the amount (cut off, not rounded), in NumberFormat.
QString RoundDownToYuan(const QString &amount);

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
// points rate, in NumberFormat; "0" without a member card.
QString ComputeBenCiJiFen(const PaymentValues &values);

// Writes the completed sale in one transaction: ticket and lines state 100, stock
// (made-to-order goods keep theirs), vouchers consumed, member points and stored
// value, income or on-account debt, delivery balance. False when anything failed:
// then nothing of the sale is stored and the ticket stays open.
bool CommitSale(const PaymentValues &values);

// After a committed sale: the change on the customer display and the receipt, as
// the user's counter settings ask. Returns the messages to show (device failures);
// the stored sale is not affected by them.
QStringList ShowAndPrintSale(const PaymentValues &values);

inline constexpr auto CommitFailedText = "收银操作失败，已执行回滚！";
