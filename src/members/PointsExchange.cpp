#include "PointsExchange.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "ColumnWidths.h"
#include "Database.h"
#include "MemberLedgers.h"
#include "MyDataModule.h"

namespace {

PointsExchangeResult refused(const QString &text, PointsExchangeResult::Box box)
{
    PointsExchangeResult result;
    result.refusal = text;
    result.select = box;
    return result;
}

} // namespace

PointsExchangeResult ExchangePoints(const QSqlDatabase &members, const PointsExchangeInput &input)
{
    using Box = PointsExchangeResult::Box;
    const QString card = input.KaHao.trimmed();
    if (card.isEmpty())
        return refused(QString::fromUtf8("请刷卡！"), Box::KaHao);
    const std::optional<Points> available = Points::parse(input.JiFen);
    if (input.JiFen.trimmed().isEmpty() || !available)
        return refused(QString::fromUtf8(PointsDataWrongText), Box::KaHao);
    if (input.DuiHuan.trimmed().isEmpty())
        return refused(QString::fromUtf8(PointsMissingText), Box::DuiHuan);
    const std::optional<Points> used = Points::parse(input.DuiHuan);
    // More points than any card may hold are more than this card holds.
    if (!used && IsAmountBeyondRange(input.DuiHuan))
        return refused(QString::fromUtf8(PointsTooLowText), Box::DuiHuan);
    if (!used || used->isNegative())
        return refused(QStringLiteral("请输入数字！"), Box::DuiHuan);
    if (*available < *used)
        return refused(QString::fromUtf8(PointsTooLowText), Box::DuiHuan);

    const QString user = App().CurrentUser.UserName;
    const QVariantMap remark{{QStringLiteral("BeiZhu"), input.BeiZhu}, {QStringLiteral("CaoZuoRen"), user}};
    if (const auto excess = ColumnWidths::tooLong(QStringLiteral("JiFenDuiHuanRecord"), remark))
        return refused(excess->message, Box::DuiHuan);

    const QSqlDatabase shop = Db::connection();
    WriteGuard shopWrite(shop);
    WriteGuard memberWrite(members);
    const LedgerResult deducted = DeductPoints(members, card, *used);
    if (!deducted)
        return refused(deducted.refusal, deducted.refusal == QString::fromUtf8(UnknownCardText) ? Box::KaHao : Box::DuiHuan);
    Exec(QStringLiteral("Insert Into JiFenDuiHuanRecord(CID, YuanShiJiFen, DuiHuanJiFen, ShengYuJiFen, CaoZuoRen, "
                        "CreateDt, BeiZhu, Flag)values(:CID, :YuanShiJiFen, :DuiHuanJiFen, :ShengYuJiFen, :CaoZuoRen, "
                        ":CreateDt, :BeiZhu, 0)"),
         {{QStringLiteral("CID"), card},
          {QStringLiteral("YuanShiJiFen"), deducted.before.toDb()},
          {QStringLiteral("DuiHuanJiFen"), used->toDb()},
          {QStringLiteral("ShengYuJiFen"), deducted.after.toDb()},
          {QStringLiteral("CaoZuoRen"), user},
          {QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now())},
          {QStringLiteral("BeiZhu"), input.BeiZhu}},
         members);
    const QString usedText = used->text();
    MyDataModule()->WriteLog(shop, QStringLiteral("积分兑换，会员姓名：") + input.Name.trimmed()
                                       + QStringLiteral(" 兑换分数：") + usedText + QStringLiteral(" 操作人：") + user);
    memberWrite.commit();
    shopWrite.commit();

    PointsExchangeResult result;
    result.before = deducted.before;
    result.used = *used;
    result.after = deducted.after;
    result.message = QStringLiteral("积分兑换成功！本次使用积分：") + usedText + QStringLiteral(" 分");
    return result;
}
