#pragma once

#include "Database.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// Row builders for tests: fill what the test cares about, the rest has defaults.
// Each inserts one row and returns its ID; the connection defaults to the shop's
// (pass a head-office database to build rows there).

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
qint64 AddGoods(const GoodsRow &row, const QSqlDatabase &db = Db::connection());

struct CategoryRow
{
    QString Name = QStringLiteral("奶茶");
    qint64 PID = 1;
};
qint64 AddCategory(const CategoryRow &row, const QSqlDatabase &db = Db::connection());

struct UserRow
{
    QString Name = QStringLiteral("收银员");
    QString Pwd;                      // stored as given (already hashed) when set
    QString QuanXian = QStringLiteral("_");
    int NeiZhi = 0;
};
qint64 AddUser(const UserRow &row, const QSqlDatabase &db = Db::connection());

struct MemberRow
{
    QString CID = QStringLiteral("8001");
    QString Name = QStringLiteral("张三");
    qint64 PID = 1;
    double JiFen = 0;
    double ChuZhi = 0;
    QString Mobile = QStringLiteral("13800000000");
};
qint64 AddMember(const MemberRow &row, const QSqlDatabase &db = Db::connection());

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
qint64 AddTicket(const TicketRow &row, const QSqlDatabase &db = Db::connection());

struct MemberCategoryRow
{
    QString Name = QStringLiteral("普通会员");
    qint64 PID = 0;
    double ZheKou = 10;
};
qint64 AddMemberCategory(const MemberCategoryRow &row, const QSqlDatabase &db = Db::connection());

struct TopUpRow
{
    QString CID = QStringLiteral("8001");
    QString Name = QStringLiteral("张三");
    double ChongZhi = 100;
    QDateTime CreateDt = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
    int Flag = 0;
};
// A ChongZhiRecord row (stored-value top-up) by the current user.
qint64 AddTopUp(const TopUpRow &row, const QSqlDatabase &db = Db::connection());

struct VoucherRow
{
    QString PiHao = QStringLiteral("P001");
    QString BianHao = QStringLiteral("Q0001");
    double JinE = 20;
    QDateTime GuoQiDt = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
    int StateID = 0;
    QString State = QStringLiteral("未使用");
    QString SellNum;
};
// A DaiJinQuan row (voucher) created now by the current user.
qint64 AddVoucher(const VoucherRow &row, const QSqlDatabase &db = Db::connection());

struct DeliveryRow
{
    QString PeiSongNum = QStringLiteral("PS20260101120000");
    QString SellNum = QStringLiteral("20260101120000");
    QString HuiYuanKaHao;
    QString FangShi = QStringLiteral("送货");
    double DingJinZongJinE = 50;
    double YuKuan = 0;
    QString LianXiRen = QStringLiteral("李四");
    QString Phone = QStringLiteral("13900000000");
    QString Addr = QStringLiteral("河西路8号");
    QDateTime TiHuoDt = QDateTime(QDate(2026, 1, 2), QTime(10, 0));
    QString PeiSongState = QStringLiteral("未配送");
    int PeiSongStateID = 0;
};
// A PeiSong row (deposit order / delivery) created now.
qint64 AddDelivery(const DeliveryRow &row, const QSqlDatabase &db = Db::connection());
