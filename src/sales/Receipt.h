#pragma once

#include "DeviceResult.h"
#include "Money.h"

#include <QString>
#include <QStringList>

// What the checkout hands to the receipt: its values as the dialog shows them
// (texts already in NumberFormat; "0" for an absent voucher or card amount).
struct ReceiptSale
{
    QString SellNum;
    QString ShiShouJinE = QStringLiteral("0");   // amount charged ("总额：")
    QString DaiJinQuan = QStringLiteral("0");    // voucher amount
    QString ChuZhiKa = QStringLiteral("0");      // stored-value amount
    QString ZhiFuShouDuan = QStringLiteral("现金");
    QString QiTaJinE = QStringLiteral("0");      // cash due of the payment means
    QString KeHuFuKuan = QStringLiteral("0");    // money handed over
    QString ZhaoLing = QStringLiteral("0");      // change
    QString HuiYuanKaHao;                        // member card, empty when none
    QString HuiYuanName;
    Points YuanShiJiFen;                         // points before the sale
    Points BenCiJiFen;                           // points of this sale
};

// The 32-column receipt of a completed sale: title, number, the ticket's lines
// in SellRecord order, the money lines, member points, cashier, time and the
// shop's footer. Fixed texts go through TranslateText. Throws DbError.
QStringList BuildReceipt(const ReceiptSale &sale);

// Builds the receipt and prints it LabeledEdit_XiaoPiaoShuLiang times (each
// copy pulses the drawer). Returns the messages to show, in order: the
// translated "文本打印出错!" when the receipt cannot be built (nothing is
// printed then), else one message per failed copy. Empty when all went well.
QStringList PrintSaleReceipt(const ReceiptSale &sale);

// The printer test page of the counter settings: seven lines.
QStringList ReceiptTestPage();
