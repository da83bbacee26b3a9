#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// The baker's view of the open orders: the coming days by wanted time, with the
// cakes each day asks for per size, and the production slip of one order.
namespace OrderDesk {

struct DayOrder
{
    QString PeiSongNum;
    QDateTime TiHuoDt;
    QString FangShi;
    QString LianXiRen;
    QString Phone;
    QString Addr;
    QString PeiSongState;
    QString Goods;             // the order's lines, "name ×quantity" joined by "，"
};
struct SizeCount
{
    QString ChiCun;
    double count = 0;
};
struct Day
{
    QDate date;                // null for the overdue orders
    QList<DayOrder> orders;    // by wanted time
    QList<SizeCount> sizes;    // cakes per size (lines with a size), by size
    double cakes = 0;          // all cakes with a size
};

// The open orders (not completed) wanted from now until the end of the given number
// of days (today by the program's clock), one entry per day, empty days included.
QList<Day> ComingDays(int days = 7);

// The open orders whose wanted time has passed (before now, any day), by wanted
// time, with their cakes per size; no date.
Day OverdueOrders();

// "yyyy-M-d 星期X" for a day heading.
QString DayTitle(const QDate &date);

} // namespace OrderDesk
