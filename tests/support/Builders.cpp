/*
 * Test helpers that each insert one row into a shop table on the given connection and return its
 * ID. Field values come from the row struct, and fixed literals fill the columns the tests leave
 * alone. The current user from App() and HostID() stamp who made the row and where. ShangPin and
 * FenLei IDs are chosen here as the table's largest ID plus one; the other tables get their ID
 * back from Db::InsertReturningId. AddTicket writes its SellRecord lines before the Sell row and
 * sums their amounts into the Sell total.
 */
#include "Builders.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "Database.h"
#include "Utils.h"

namespace {
// Builds the PIDs text for a goods row by walking up FenLei from the given category. Each ID is
// appended, then replaced by its PID, until the ID is zero or less. With category 5 whose PID is
// 2, and category 2 whose PID is 0, the result is ",5,2,": leaf first, every ID wrapped in commas.
QString categoryPath(qint64 categoryId, const QSqlDatabase &db)
{
    QString path = QStringLiteral(",");
    qint64 id = categoryId;
    // The depth limit of 64 ends the walk even when PID links lead back to an earlier category.
    for (int depth = 0; id > 0 && depth < 64; ++depth) {
        path += QString::number(id) + QLatin1Char(',');
        id = ScalarValue(QStringLiteral("select PID from FenLei where ID = :ID"), {{QStringLiteral("ID"), id}}, db)
                 .toLongLong();
    }
    return path;
}

// An invalid QDateTime, such as a default-constructed one, becomes a null QVariant, so the column
// is stored as SQL NULL. A valid one is stored as Db::dateTimeText.
QVariant dateOrNull(const QDateTime &dt)
{
    return dt.isValid() ? QVariant(Db::dateTimeText(dt)) : QVariant();
}
} // namespace

qint64 AddGoods(const GoodsRow &row, const QSqlDatabase &db)
{
    // The new ID is the largest existing ID plus one, or 1 on an empty table because of coalesce.
    // The same value is bound and returned, so the caller gets the ID that was written.
    const qint64 id = ScalarValue(QStringLiteral("select coalesce(max(ID), 0) + 1 from ShangPin"), {}, db).toLongLong();
    // ChiCun is always empty and Flag is always 0. PinYin is derived from the name rather than
    // taken from the row, and UID is the current user's ID.
    Exec(QStringLiteral("insert into ShangPin(ID, PIDs, PinYin, Name, BianHao, DanWei, DanJia, HuiYuanJia, CuXiaoJia, "
                        "EndCuXiaoDt, ChengBenJia, ShuLiang, YuDing, ChiCun, BeiZhu, UID, Flag) values(:ID, :PIDs, "
                        ":PinYin, :Name, :BianHao, :DanWei, :DanJia, :HuiYuanJia, :CuXiaoJia, :EndCuXiaoDt, "
                        ":ChengBenJia, :ShuLiang, :YuDing, '', :BeiZhu, :UID, 0)"),
         {{QStringLiteral("ID"), id},
          {QStringLiteral("PIDs"), categoryPath(row.CategoryID, db)},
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
          {QStringLiteral("UID"), App().CurrentUser.UserID}},
         db);
    return id;
}

qint64 AddCategory(const CategoryRow &row, const QSqlDatabase &db)
{
    // Uses the same largest-plus-one ID as AddGoods, so the first category in an empty FenLei gets
    // ID 1.
    const qint64 id = ScalarValue(QStringLiteral("select coalesce(max(ID), 0) + 1 from FenLei"), {}, db).toLongLong();
    Exec(QStringLiteral("insert into FenLei(ID, PID, Name, Flag) values(:ID, :PID, :Name, 0)"),
         {{QStringLiteral("ID"), id}, {QStringLiteral("PID"), row.PID}, {QStringLiteral("Name"), row.Name}}, db);
    return id;
}

qint64 AddUser(const UserRow &row, const QSqlDatabase &db)
{
    // A null Pwd, the default, is bound as a null QVariant and stored as SQL NULL. An empty but
    // non-null string would be stored as empty text.
    return Db::InsertReturningId(db, QStringLiteral("insert into Users(Name, Pwd, QuanXian, NeiZhi, Flag) "
                                         "values(:Name, :Pwd, :QuanXian, :NeiZhi, 0)"),
                          {{QStringLiteral("Name"), row.Name},
                           {QStringLiteral("Pwd"), row.Pwd.isNull() ? QVariant() : QVariant(row.Pwd)},
                           {QStringLiteral("QuanXian"), row.QuanXian},
                           {QStringLiteral("NeiZhi"), row.NeiZhi}});
}

qint64 AddMember(const MemberRow &row, const QSqlDatabase &db)
{
    // Checked, State and Flag are fixed literals. Every member gets the password hash of the same
    // fixed text, whatever the row holds.
    return Db::InsertReturningId(db, QStringLiteral("insert into HuiYuan(CID, PID, Name, Mobile, JiFen, ChuZhi, Pwd, Checked, "
                                         "State, Flag) values(:CID, :PID, :Name, :Mobile, :JiFen, :ChuZhi, :Pwd, -1, "
                                         "0, 0)"),
                          {{QStringLiteral("CID"), row.CID},
                           {QStringLiteral("PID"), row.PID},
                           {QStringLiteral("Name"), row.Name},
                           {QStringLiteral("Mobile"), row.Mobile},
                           {QStringLiteral("JiFen"), row.JiFen},
                           {QStringLiteral("ChuZhi"), row.ChuZhi},
                           {QStringLiteral("Pwd"), PasswordHash(QStringLiteral("315926"))}});
}

qint64 AddTicket(const TicketRow &row, const QSqlDatabase &db)
{
    // Running total of all line amounts, stored later on the Sell row. With no lines it stays 0
    // and only the Sell row is written.
    double total = 0;
    for (const TicketLine &line : row.lines) {
        // ZheKou 10 means full price. For example, DanJia 10, ShuLiang 2 and ZheKou 8 give 10 × 2
        // × 8 / 10 = 16.
        const double amount = line.DanJia * line.ShuLiang * line.ZheKou / 10.0;
        total += amount;
        // Each SellRecord row shares the ticket's SellNum and splits CreateDt into year, month and
        // day columns. It has cost price 0 and empty unit, delivery and note fields.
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
              {QStringLiteral("SellState"), row.SellState}},
             db);
    }
    // The Sell row is inserted after its lines, and its ID is the one returned. The one :ZongJinE
    // placeholder fills both ZongJinE and ShiShouJinE, so the amount received equals the total.
    // SellerID takes the current user ID converted to int, while Seller takes the user's name.
    return Db::InsertReturningId(db, QStringLiteral("insert into Sell(SellNum, ZongJinE, ShiShouJinE, SellerID, Seller, HostID, "
                                         "CreateDt, Flag, SellState) values(:SellNum, :ZongJinE, :ZongJinE, :SellerID, "
                                         ":Seller, :HostID, :CreateDt, 0, :SellState)"),
                          {{QStringLiteral("SellNum"), row.SellNum},
                           {QStringLiteral("ZongJinE"), total},
                           {QStringLiteral("SellerID"), App().CurrentUser.UserID.toInt()},
                           {QStringLiteral("Seller"), App().CurrentUser.UserName},
                           {QStringLiteral("HostID"), HostID()},
                           {QStringLiteral("CreateDt"), Db::dateTimeText(row.CreateDt)},
                           {QStringLiteral("SellState"), row.SellState}});
}

qint64 AddMemberCategory(const MemberCategoryRow &row, const QSqlDatabase &db)
{
    // BeiZhu is always empty.
    return Db::InsertReturningId(db, QStringLiteral("insert into HuiYuanFenLei(PID, Name, ZheKou, BeiZhu) "
                                                    "values(:PID, :Name, :ZheKou, '')"),
                                 {{QStringLiteral("PID"), row.PID},
                                  {QStringLiteral("Name"), row.Name},
                                  {QStringLiteral("ZheKou"), row.ZheKou}});
}

qint64 AddTopUp(const TopUpRow &row, const QSqlDatabase &db)
{
    // An invalid CreateDt is stored as NULL. The user and host columns come from the current
    // session, not from the row.
    return Db::InsertReturningId(db, QStringLiteral("insert into ChongZhiRecord(Name, CID, ChongZhi, CreateDt, UserID, "
                                                    "UserName, HostID, Flag) values(:Name, :CID, :ChongZhi, :CreateDt, "
                                                    ":UserID, :UserName, :HostID, :Flag)"),
                                 {{QStringLiteral("Name"), row.Name},
                                  {QStringLiteral("CID"), row.CID},
                                  {QStringLiteral("ChongZhi"), row.ChongZhi},
                                  {QStringLiteral("CreateDt"), dateOrNull(row.CreateDt)},
                                  {QStringLiteral("UserID"), App().CurrentUser.UserID.toInt()},
                                  {QStringLiteral("UserName"), App().CurrentUser.UserName},
                                  {QStringLiteral("HostID"), HostID()},
                                  {QStringLiteral("Flag"), row.Flag}});
}

qint64 AddVoucher(const VoucherRow &row, const QSqlDatabase &db)
{
    // CreateDt is always the Clock time at insertion, not a row field. GuoQiDt is NULL when the
    // row's date is invalid, and Flag is fixed at 0.
    return Db::InsertReturningId(db, QStringLiteral("insert into DaiJinQuan(PiHao, BianHao, JinE, CreateDt, GuoQiDt, "
                                                    "StateID, State, Flag, CreateUID, CreateUname, SellNum, HostID) "
                                                    "values(:PiHao, :BianHao, :JinE, :CreateDt, :GuoQiDt, :StateID, "
                                                    ":State, 0, :CreateUID, :CreateUname, :SellNum, :HostID)"),
                                 {{QStringLiteral("PiHao"), row.PiHao},
                                  {QStringLiteral("BianHao"), row.BianHao},
                                  {QStringLiteral("JinE"), row.JinE},
                                  {QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now())},
                                  {QStringLiteral("GuoQiDt"), dateOrNull(row.GuoQiDt)},
                                  {QStringLiteral("StateID"), row.StateID},
                                  {QStringLiteral("State"), row.State},
                                  {QStringLiteral("CreateUID"), App().CurrentUser.UserID},
                                  {QStringLiteral("CreateUname"), App().CurrentUser.UserName},
                                  {QStringLiteral("SellNum"), row.SellNum},
                                  {QStringLiteral("HostID"), HostID()}});
}

qint64 AddDelivery(const DeliveryRow &row, const QSqlDatabase &db)
{
    // As with vouchers, CreateDt is Clock::now() and TiHuoDt becomes NULL when invalid. SellerID
    // is the current user ID converted to int, and Flag is fixed at 0.
    return Db::InsertReturningId(
        db,
        QStringLiteral("insert into PeiSong(PeiSongNum, SellNum, HuiYuanKaHao, FangShi, DingJinZongJinE, YuKuan, "
                       "LianXiRen, Phone, Addr, TiHuoDt, CreateDt, PeiSongState, PeiSongStateID, SellerID, HostID, Flag) "
                       "values(:PeiSongNum, :SellNum, :HuiYuanKaHao, :FangShi, :DingJinZongJinE, :YuKuan, :LianXiRen, "
                       ":Phone, :Addr, :TiHuoDt, :CreateDt, :PeiSongState, :PeiSongStateID, :SellerID, :HostID, 0)"),
        {{QStringLiteral("PeiSongNum"), row.PeiSongNum},
         {QStringLiteral("SellNum"), row.SellNum},
         {QStringLiteral("HuiYuanKaHao"), row.HuiYuanKaHao},
         {QStringLiteral("FangShi"), row.FangShi},
         {QStringLiteral("DingJinZongJinE"), row.DingJinZongJinE},
         {QStringLiteral("YuKuan"), row.YuKuan},
         {QStringLiteral("LianXiRen"), row.LianXiRen},
         {QStringLiteral("Phone"), row.Phone},
         {QStringLiteral("Addr"), row.Addr},
         {QStringLiteral("TiHuoDt"), dateOrNull(row.TiHuoDt)},
         {QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now())},
         {QStringLiteral("PeiSongState"), row.PeiSongState},
         {QStringLiteral("PeiSongStateID"), row.PeiSongStateID},
         {QStringLiteral("SellerID"), App().CurrentUser.UserID.toInt()},
         {QStringLiteral("HostID"), HostID()}});
}
