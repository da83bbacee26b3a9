#pragma once

#include <QDateTime>
#include <QString>

// Row builders for tests: fill what the test cares about, the rest has defaults.
// Each inserts one row and returns its ID.

struct GoodsRow
{
    QString Name = QStringLiteral("珍珠奶茶");
    QString BianHao = QStringLiteral("0001");
    QString DanWei = QStringLiteral("杯");
    double DanJia = 10;
    double HuiYuanJia = 9;
    double CuXiaoJia = 0;
    QDateTime EndCuXiaoDt;
    double ChengBenJia = 4;
    double ShuLiang = 100;
    QString YuDing = QStringLiteral("否");
    qint64 CategoryID = 1;     // FenLei.ID; PIDs is built from the category's path
    QString BeiZhu;
};
qint64 AddGoods(const GoodsRow &row);

struct CategoryRow
{
    QString Name = QStringLiteral("奶茶");
    qint64 PID = 1;
};
qint64 AddCategory(const CategoryRow &row);

struct UserRow
{
    QString Name = QStringLiteral("收银员");
    QString Pwd;                      // stored as given (already hashed) when set
    QString QuanXian = QStringLiteral("_");
    int NeiZhi = 0;
};
qint64 AddUser(const UserRow &row);

struct MemberRow
{
    QString CID = QStringLiteral("8001");
    QString Name = QStringLiteral("张三");
    qint64 PID = 1;
    double JiFen = 0;
    double ChuZhi = 0;
    QString Mobile = QStringLiteral("13800000000");
};
qint64 AddMember(const MemberRow &row);

struct TicketLine
{
    QString Name = QStringLiteral("珍珠奶茶");
    QString BianHao = QStringLiteral("0001");
    double DanJia = 10;
    double ShuLiang = 1;
    double ZheKou = 10;
};

struct TicketRow
{
    QString SellNum = QStringLiteral("20260101120000");
    int SellState = 0;
    QDateTime CreateDt = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
    QList<TicketLine> lines;
};
// Inserts the Sell row and its SellRecord lines; returns the Sell ID.
qint64 AddTicket(const TicketRow &row);
