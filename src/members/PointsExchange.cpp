/*
 * Checks what the points exchange dialog holds and takes the points off the card, writing a
 * JiFenDuiHuanRecord row and a shop log line. ExchangePoints checks the card, shown points, points
 * to use and remark widths in that order, and each refusal names the box to focus. It then picks a
 * path by comparing the member and shop connection names. With one database, the deduction, the
 * record and the log line share one WriteGuard that commits only at the end. Otherwise
 * exchangeAtHeadOffice keeps a MemberRequests request, deducts under its key, commits the member
 * side and only then calls RecordPointsExchange, which removes the request and logs in a shop
 * write of its own.
 */
#include "PointsExchange.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "ColumnWidths.h"
#include "Database.h"
#include "MemberLedgers.h"
#include "MyDataModule.h"

namespace {

// Refusal result: a non-empty refusal makes the result's bool false, and the Points fields stay
// default-constructed.
PointsExchangeResult refused(const QString &text, PointsExchangeResult::Box box)
{
    PointsExchangeResult result;
    result.refusal = text;
    result.select = box;
    return result;
}

QString logLine(const QString &name, Points used, const QString &user)
{
    return QStringLiteral("积分兑换，会员姓名：") + name + QStringLiteral(" 兑换分数：") + used.text()
           + QStringLiteral(" 操作人：") + user;
}

// before and after are copied from the deduction, so the dialog shows what the database statement
// reported rather than what it displayed.
PointsExchangeResult exchanged(const PointsResult &deducted, Points used)
{
    PointsExchangeResult result;
    result.before = deducted.before;
    result.used = used;
    result.after = deducted.after;
    result.message = QStringLiteral("积分兑换成功！本次使用积分：") + used.text() + QStringLiteral(" 分");
    return result;
}

// Runs on the member connection inside whatever write the caller holds open, so it is committed or
// dropped with the deduction; Flag is always written as 0.
void insertRecord(const QSqlDatabase &members, const QString &card, const PointsResult &deducted, Points used,
                  const QString &user, const QDateTime &at, const QString &remark)
{
    Exec(QStringLiteral("Insert Into JiFenDuiHuanRecord(CID, YuanShiJiFen, DuiHuanJiFen, ShengYuJiFen, CaoZuoRen, "
                        "CreateDt, BeiZhu, Flag)values(:CID, :YuanShiJiFen, :DuiHuanJiFen, :ShengYuJiFen, :CaoZuoRen, "
                        ":CreateDt, :BeiZhu, 0)"),
         {{QStringLiteral("CID"), card},
          {QStringLiteral("YuanShiJiFen"), deducted.before.toDb()},
          {QStringLiteral("DuiHuanJiFen"), used.toDb()},
          {QStringLiteral("ShengYuJiFen"), deducted.after.toDb()},
          {QStringLiteral("CaoZuoRen"), user},
          {QStringLiteral("CreateDt"), Db::dateTimeText(at)},
          {QStringLiteral("BeiZhu"), remark}},
         members);
}

// Members at head office: the request is kept in the shop, head office deducts the
// points and writes its record once for the request's key, then the shop's log line
// follows; no shop write is open across the call.
PointsExchangeResult exchangeAtHeadOffice(const QSqlDatabase &members, const QSqlDatabase &shop,
                                          MemberRequests::Request request)
{
    using namespace MemberRequests;
    // The request Begin returns replaces the argument, so the key, card, user and time used below
    // are the ones it hands back.
    request = Begin(members, shop, request);
    WriteGuard memberWrite(members);
    const PointsResult deducted = DeductPoints(members, request.cid, request.points, request.key);
    if (!deducted) {
        // Rolling back and forgetting the request leaves nothing on either side, so a refused
        // exchange is never recorded later.
        memberWrite.rollback();
        Forget(shop, request.key);
        return refused(deducted.refusal, deducted.refusal == QString::fromUtf8(UnknownCardText)
                                             ? PointsExchangeResult::Box::KaHao
                                             : PointsExchangeResult::Box::DuiHuan);
    }
    // A repeated key means an earlier attempt already deducted and wrote its record; writing again
    // would add a second row for one exchange.
    if (!deducted.repeated)
        insertRecord(members, request.cid, deducted, request.points, request.userName, request.createDt, request.remark);
    // The member side is committed before the shop write, so a failing shop write leaves the
    // request kept for RecordPointsExchange to finish later.
    memberWrite.commit();
    if (AfterRequestCommitted)
        AfterRequestCommitted();
    // A false result only means the request was already removed, that is, recorded by another
    // call.
    RecordPointsExchange(shop, request);
    // before is rebuilt as after plus used; for example after 70 and used 30 give before 100.
    return exchanged(PointsResult{QString(), deducted.after + request.points, deducted.after}, request.points);
}

} // namespace

bool RecordPointsExchange(const QSqlDatabase &shop, const MemberRequests::Request &request)
{
    WriteGuard write(shop);
    // When Forget finds nothing, another call already removed the request and wrote its log line,
    // so nothing is logged twice.
    if (!MemberRequests::Forget(shop, request.key))
        return false;
    MyDataModule()->WriteLog(shop, logLine(request.name, request.points, request.userName));
    write.commit();
    return true;
}

PointsExchangeResult ExchangePoints(const QSqlDatabase &members, const PointsExchangeInput &input)
{
    using Box = PointsExchangeResult::Box;
    const QString card = input.KaHao.trimmed();
    if (card.isEmpty())
        return refused(QString::fromUtf8("请刷卡！"), Box::KaHao);
    // JiFen is empty until a member was found, so an empty or unparsable value sends the user back
    // to the card box.
    const std::optional<Points> available = Points::parse(input.JiFen);
    if (input.JiFen.trimmed().isEmpty() || !available)
        return refused(QString::fromUtf8(PointsDataWrongText), Box::KaHao);
    if (input.DuiHuan.trimmed().isEmpty())
        return refused(QString::fromUtf8(PointsMissingText), Box::DuiHuan);
    const std::optional<Points> used = Points::parse(input.DuiHuan);
    // More points than any card may hold are more than this card holds.
    if (!used && IsAmountBeyondRange(input.DuiHuan))
        return refused(QString::fromUtf8(PointsTooLowText), Box::DuiHuan);
    // A negative amount is refused here; zero passes the checks.
    if (!used || used->isNegative())
        return refused(QStringLiteral("请输入数字！"), Box::DuiHuan);
    // Using all points is allowed: with 50 available, 50 passes and 51 is refused.
    if (*available < *used)
        return refused(QString::fromUtf8(PointsTooLowText), Box::DuiHuan);

    const QString user = App().CurrentUser.UserName;
    const QVariantMap remark{{QStringLiteral("BeiZhu"), input.BeiZhu}, {QStringLiteral("CaoZuoRen"), user}};
    // Both columns are checked before anything is written, so a too-long remark or user name
    // stores nothing.
    if (const auto excess = ColumnWidths::tooLong(QStringLiteral("JiFenDuiHuanRecord"), remark))
        return refused(excess->message, Box::DuiHuan);

    const QSqlDatabase shop = Db::connection();
    // Different connection names mean member data lives elsewhere, at head office, and the request
    // path is taken.
    if (members.connectionName() != shop.connectionName()) {
        MemberRequests::Request request = MemberRequests::Make(MemberRequests::Kind::PointsExchange, card, *used, Clock::now());
        request.name = input.Name.trimmed();
        request.remark = input.BeiZhu;
        return exchangeAtHeadOffice(members, shop, request);
    }
    // One database: the points, the record and the log line in one write.
    WriteGuard write(shop);
    const PointsResult deducted = DeductPoints(members, card, *used);
    // Returning before commit leaves nothing of this write committed.
    if (!deducted)
        return refused(deducted.refusal, deducted.refusal == QString::fromUtf8(UnknownCardText) ? Box::KaHao : Box::DuiHuan);
    insertRecord(members, card, deducted, *used, user, Clock::now(), input.BeiZhu);
    MyDataModule()->WriteLog(shop, logLine(input.Name.trimmed(), *used, user));
    write.commit();
    return exchanged(deducted, *used);
}
