#include "Builders.h"

#include "AppGlobals.h"
#include "Database.h"
#include "Utils.h"

namespace {
QString categoryPath(qint64 categoryId)
{
    QString path = QStringLiteral(",");
    qint64 id = categoryId;
    for (int depth = 0; id > 0 && depth < 64; ++depth) {
        path += QString::number(id) + QLatin1Char(',');
        id = ScalarValue(QStringLiteral("select PID from FenLei where ID = :ID"), {{QStringLiteral("ID"), id}})
                 .toLongLong();
    }
    return path;
}

QVariant dateOrNull(const QDateTime &dt)
{
    return dt.isValid() ? QVariant(Db::dateTimeText(dt)) : QVariant();
}
} // namespace

qint64 AddGoods(const GoodsRow &row)
{
    const qint64 id = ScalarValue(QStringLiteral("select coalesce(max(ID), 0) + 1 from ShangPin")).toLongLong();
    Exec(QStringLiteral("insert into ShangPin(ID, PIDs, PinYin, Name, BianHao, DanWei, DanJia, HuiYuanJia, CuXiaoJia, "
                        "EndCuXiaoDt, ChengBenJia, ShuLiang, YuDing, ChiCun, BeiZhu, UID, Flag) values(:ID, :PIDs, "
                        ":PinYin, :Name, :BianHao, :DanWei, :DanJia, :HuiYuanJia, :CuXiaoJia, :EndCuXiaoDt, "
                        ":ChengBenJia, :ShuLiang, :YuDing, '', :BeiZhu, :UID, 0)"),
         {{QStringLiteral("ID"), id},
          {QStringLiteral("PIDs"), categoryPath(row.CategoryID)},
          {QStringLiteral("PinYin"), PinYinInitials(row.Name)},
          {QStringLiteral("Name"), row.Name},
          {QStringLiteral("BianHao"), row.BianHao},
          {QStringLiteral("DanWei"), row.DanWei},
          {QStringLiteral("DanJia"), row.DanJia},
          {QStringLiteral("HuiYuanJia"), row.HuiYuanJia},
          {QStringLiteral("CuXiaoJia"), row.CuXiaoJia},
          {QStringLiteral("EndCuXiaoDt"), dateOrNull(row.EndCuXiaoDt)},
          {QStringLiteral("ChengBenJia"), row.ChengBenJia},
          {QStringLiteral("ShuLiang"), row.ShuLiang},
          {QStringLiteral("YuDing"), row.YuDing},
          {QStringLiteral("BeiZhu"), row.BeiZhu},
          {QStringLiteral("UID"), App().CurrentUser.UserID}});
    return id;
}

qint64 AddCategory(const CategoryRow &row)
{
    const qint64 id = ScalarValue(QStringLiteral("select coalesce(max(ID), 0) + 1 from FenLei")).toLongLong();
    Exec(QStringLiteral("insert into FenLei(ID, PID, Name, Flag) values(:ID, :PID, :Name, 0)"),
         {{QStringLiteral("ID"), id}, {QStringLiteral("PID"), row.PID}, {QStringLiteral("Name"), row.Name}});
    return id;
}

qint64 AddUser(const UserRow &row)
{
    SqlQuery query = Exec(QStringLiteral("insert into Users(Name, Pwd, QuanXian, NeiZhi, Flag) "
                                         "values(:Name, :Pwd, :QuanXian, :NeiZhi, 0)"),
                          {{QStringLiteral("Name"), row.Name},
                           {QStringLiteral("Pwd"), row.Pwd.isNull() ? QVariant() : QVariant(row.Pwd)},
                           {QStringLiteral("QuanXian"), row.QuanXian},
                           {QStringLiteral("NeiZhi"), row.NeiZhi}});
    return query.lastInsertId().toLongLong();
}

qint64 AddMember(const MemberRow &row)
{
    SqlQuery query = Exec(QStringLiteral("insert into HuiYuan(CID, PID, Name, Mobile, JiFen, ChuZhi, Pwd, Checked, "
                                         "State, Flag) values(:CID, :PID, :Name, :Mobile, :JiFen, :ChuZhi, :Pwd, -1, "
                                         "0, 0)"),
                          {{QStringLiteral("CID"), row.CID},
                           {QStringLiteral("PID"), row.PID},
                           {QStringLiteral("Name"), row.Name},
                           {QStringLiteral("Mobile"), row.Mobile},
                           {QStringLiteral("JiFen"), row.JiFen},
                           {QStringLiteral("ChuZhi"), row.ChuZhi},
                           {QStringLiteral("Pwd"), PasswordHash(QStringLiteral("315926"))}});
    return query.lastInsertId().toLongLong();
}

qint64 AddTicket(const TicketRow &row)
{
    double total = 0;
    for (const TicketLine &line : row.lines) {
        const double amount = line.DanJia * line.ShuLiang * line.ZheKou / 10.0;
        total += amount;
        Exec(QStringLiteral("insert into SellRecord(SellNum, Name, BianHao, DanJia, ChengBenJia, DanWei, ZheKou, "
                            "ShuLiang, JinE, BeiZhu, Seller, DaoGou, Nian, Yue, Ri, CreateDt, SellState, PeiSongNum, "
                            "PeiSongState, PeiSongStateID, ChiCun, KouWei, Flag) values(:SellNum, :Name, :BianHao, "
                            ":DanJia, 0, '', :ZheKou, :ShuLiang, :JinE, '', :Seller, '', :Nian, :Yue, :Ri, :CreateDt, "
                            ":SellState, '', '', -1, '', '', 0)"),
             {{QStringLiteral("SellNum"), row.SellNum},
              {QStringLiteral("Name"), line.Name},
              {QStringLiteral("BianHao"), line.BianHao},
              {QStringLiteral("DanJia"), line.DanJia},
              {QStringLiteral("ZheKou"), line.ZheKou},
              {QStringLiteral("ShuLiang"), line.ShuLiang},
              {QStringLiteral("JinE"), amount},
              {QStringLiteral("Seller"), App().CurrentUser.UserName},
              {QStringLiteral("Nian"), row.CreateDt.date().year()},
              {QStringLiteral("Yue"), row.CreateDt.date().month()},
              {QStringLiteral("Ri"), row.CreateDt.date().day()},
              {QStringLiteral("CreateDt"), Db::dateTimeText(row.CreateDt)},
              {QStringLiteral("SellState"), row.SellState}});
    }
    SqlQuery query = Exec(QStringLiteral("insert into Sell(SellNum, ZongJinE, ShiShouJinE, SellerID, Seller, HostID, "
                                         "CreateDt, Flag, SellState) values(:SellNum, :ZongJinE, :ZongJinE, :SellerID, "
                                         ":Seller, :HostID, :CreateDt, 0, :SellState)"),
                          {{QStringLiteral("SellNum"), row.SellNum},
                           {QStringLiteral("ZongJinE"), total},
                           {QStringLiteral("SellerID"), App().CurrentUser.UserID.toInt()},
                           {QStringLiteral("Seller"), App().CurrentUser.UserName},
                           {QStringLiteral("HostID"), HostID()},
                           {QStringLiteral("CreateDt"), Db::dateTimeText(row.CreateDt)},
                           {QStringLiteral("SellState"), row.SellState}});
    return query.lastInsertId().toLongLong();
}
