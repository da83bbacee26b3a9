#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

// The cashier's till query: his sales of the day, the delivery orders and the cash
// that should be in the drawer. Only reads.
class TillQuery
{
public:
    struct Statement
    {
        QString sql;
        QVariantMap params;
    };

    // Sales of the current user from today 00:00 to today 23:00, newest first.
    static Statement TodaysSales();
    static Statement SaleLines(const QString &sellNum);
    // Delivery orders created from three days ago 00:00 to today 23:00, and every
    // unfinished one (PeiSongStateID below 2), newest first.
    static Statement DeliveryOrders();
    static Statement OrderLines(const QString &peiSongNum);

    struct CashLine
    {
        QString name;    // "支付方式"
        QString value;   // "金额", with "元"
    };
    struct CashSummary
    {
        bool hasShift = false;
        QDateTime shiftStart;
        QString ShangCiYiLiu;    // "上一班遗留备用金：" the shift's YuanShiBeiYongJin
        QString XianJinZongJi;   // "钱箱现金总计："
        QList<CashLine> lines;
    };
    // Since the start of the workstation's latest shift up to now: money per payment
    // means of the current user (cash adds to the total), then "代金券" and "储值卡"
    // when used, then card top-ups at this workstation (a whole number; added to the total).
    static CashSummary ComputeCashSummary();

    // Today at 23:00: where the day's lists end.
    static QDateTime DayEnd();
};
