#include "Checkout.h"

#include "AppGlobals.h"
#include "CakeBases.h"
#include "Clock.h"
#include "CustomerDisplay.h"
#include "Database.h"
#include "MemberLedgers.h"
#include "MyDataModule.h"
#include "PosSettings.h"
#include "Receipt.h"
#include "Utils.h"

#include <QStringList>

namespace {

// The amounts of a payment, each read through Money::parse.
struct SaleAmounts
{
    Money ZongJinE, ShiShouJinE, DaiJinQuan, ChuZhiKa, CashDue, KeHuFuKuan, ZhaoLing, DingJinQianKuan, FaPiao;
    Points YuanShiJiFen, BenCiJiFen;
};

std::optional<SaleAmounts> readAmounts(const PaymentValues &v)
{
    const auto required = [](const QString &text) { return AmountOfBox(text); };
    const auto optional = [](const QString &text) { return AmountOfBox(text, true); };
    const std::optional<Money> texts[] = {required(v.ZongJinE),   required(v.ShiShouJinE),    optional(v.DaiJinQuan),
                                          optional(v.ChuZhiKa),   required(v.CashDue),        required(v.KeHuFuKuan),
                                          required(v.ZhaoLing),   optional(v.DingJinQianKuan), optional(v.FaPiao),
                                          optional(v.YuanShiJiFen), optional(v.BenCiJiFen)};
    for (const std::optional<Money> &amount : texts) {
        if (!amount)
            return std::nullopt;
    }
    return SaleAmounts{*texts[0], *texts[1], *texts[2], *texts[3], *texts[4], *texts[5],
                       *texts[6], *texts[7], *texts[8], *texts[9], *texts[10]};
}

QString orEmpty(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

QStringList PaymentMeans()
{
    return {QStringLiteral("现金"), QStringLiteral("银行卡"), QStringLiteral("信用卡"), QStringLiteral("月结"),
            QStringLiteral("支票")};
}

void LoadTicketMember(PaymentValues &values)
{
    SqlQuery sell = Exec(QStringLiteral("Select * from Sell Where SellNum = :SellNum"),
                         {{QStringLiteral("SellNum"), values.SellNum}});
    if (!sell.next())
        return;
    values.HuiYuanKaHao = sell.value(QStringLiteral("HuiYuanKaHao")).toString();
    if (values.HuiYuanKaHao.isEmpty())
        return;
    const QSqlDatabase members = memberConnection();
    SqlQuery member = Exec(QStringLiteral("Select * from HuiYuan Where CID = :CID"),
                           {{QStringLiteral("CID"), values.HuiYuanKaHao}}, members);
    if (!member.next())
        return;
    values.HuiYuanName = member.value(QStringLiteral("Name")).toString();
    values.YuanShiJiFen = Points::fromDb(member.value(QStringLiteral("JiFen"))).text();
    const QVariant category = ScalarValue(QStringLiteral("Select Name from HuiYuanFenLei Where ID = :ID"),
                                          {{QStringLiteral("ID"), member.value(QStringLiteral("PID"))}}, members);
    values.HuiYuanLeiBie = category.toString();
}

std::optional<Money> AmountOfBox(const QString &text, bool emptyIsZero)
{
    if (emptyIsZero && text.trimmed().isEmpty())
        return Money();
    return Money::parse(text);
}

Money ComputeCashDue(Money charged, Money vouchers, Money card)
{
    const Money due = charged - vouchers - card;
    return due.isNegative() ? Money() : due;
}

ChangeResult ComputeChange(Money paid, Money cashDue, bool withDeliveryOrder)
{
    const Money difference = paid - cashDue;
    if (!withDeliveryOrder || !difference.isNegative())
        return ChangeResult{difference, Money()};
    return ChangeResult{Money(), -difference};
}

Money RoundDownToYuan(Money amount)
{
    return amount.wholeYuan();
}

ConfirmCheck CheckConfirmation(const PaymentValues &values)
{
    ConfirmCheck check;
    const std::optional<Money> change = Money::parse(values.ZhaoLing);
    if (!change || change->isNegative()) {
        check.message = QStringLiteral("请输入正确的收银金额！");
        check.picture = 2;
        check.focusChange = !values.ZhaoLing.trimmed().isEmpty();
        return check;
    }
    if (values.ZhiFuShouDuan == QStringLiteral("月结") && values.HuiYuanKaHao.trimmed().isEmpty()) {
        check.message = QStringLiteral("必须是会员消费才能月结，否则无法查找月结人信息！");
        check.picture = 2;
        return check;
    }
    // Every other amount of the payment must be a number too: junk is never taken as 0.
    PaymentValues amounts = values;
    amounts.BenCiJiFen = QStringLiteral("0");
    if (!readAmounts(amounts)) {
        check.message = QString::fromUtf8(BadAmountText);
        check.picture = 2;
    }
    return check;
}

Points ComputeBenCiJiFen(const QString &HuiYuanKaHao, Money ZongJinE)
{
    if (HuiYuanKaHao.trimmed().isEmpty())
        return Points();
    return ZongJinE.times(App().PointsRate).displayed();
}

SaleCommit CommitSale(const PaymentValues &values)
{
    const std::optional<SaleAmounts> amounts = readAmounts(values);
    if (!amounts)
        return SaleCommit{QString::fromUtf8(BadAmountText)};
    const SaleAmounts &a = *amounts;
    const QVariantMap ticket{{QStringLiteral("SellNum"), values.SellNum}};
    const QDateTime now = Clock::now();
    try {
        const QSqlDatabase db = Db::connection();
        WriteGuard tx(db);
        const QVariant cost = ScalarValue(QStringLiteral("Select Sum(ChengBenJia*ShuLiang) as ChengBenJinE From "
                                                         "SellRecord Where SellNum = :SellNum"),
                                          ticket, db);
        const Points points = a.BenCiJiFen.displayed();
        SqlQuery sell = Exec(
            QStringLiteral("Update Sell Set SellState = 100, ChengBenJinE = :ChengBenJinE, ZongJinE = :ZongJinE, "
                           "ShiShouJinE = :ShiShouJinE, KeHuFuKuan = :KeHuFuKuan, ZhaoLing = :ZhaoLing, HuiYuanKaHao = "
                           ":HuiYuanKaHao, YuanShiJiFen = :YuanShiJiFen, JiFen = :JiFen, LeiJiJiFen = :LeiJiJiFen, "
                           "QiTaJinE = :QiTaJinE, ZhiFuShouDuan = :ZhiFuShouDuan, Seller = :Seller, SellerID = "
                           ":SellerID,  HostID = :HostID, CreateDt = :CreateDt, Flag = 0, DaiJinQuan = :DaiJinQuan, "
                           "ChuZhiKa = :ChuZhiKa, FaPiao = :FaPiao Where SellNum = :SellNum and SellState = 0"),
            {{QStringLiteral("ChengBenJinE"), Money::fromDb(cost).displayed().toDb()},
             {QStringLiteral("ZongJinE"), a.ZongJinE.toDb()},
             {QStringLiteral("ShiShouJinE"), a.ShiShouJinE.toDb()},
             {QStringLiteral("KeHuFuKuan"), a.KeHuFuKuan.toDb()},
             {QStringLiteral("ZhaoLing"), a.ZhaoLing.toDb()},
             {QStringLiteral("HuiYuanKaHao"), orEmpty(values.HuiYuanKaHao)},
             {QStringLiteral("YuanShiJiFen"), a.YuanShiJiFen.toDb()},
             {QStringLiteral("JiFen"), points.toDb()},
             {QStringLiteral("LeiJiJiFen"), (a.YuanShiJiFen + points).displayed().toDb()},
             {QStringLiteral("QiTaJinE"), a.CashDue.displayed().toDb()},
             {QStringLiteral("ZhiFuShouDuan"), values.ZhiFuShouDuan},
             {QStringLiteral("Seller"), App().CurrentUser.UserName},
             {QStringLiteral("SellerID"), App().CurrentUser.UserID.toInt()},
             {QStringLiteral("HostID"), HostID()},
             {QStringLiteral("CreateDt"), Db::dateTimeText(now)},
             {QStringLiteral("DaiJinQuan"), a.DaiJinQuan.toDb()},
             {QStringLiteral("ChuZhiKa"), a.ChuZhiKa.toDb()},
             {QStringLiteral("FaPiao"), a.FaPiao.toDb()},
             {QStringLiteral("SellNum"), values.SellNum}},
            db);
        if (sell.rowsAffected() != 1)
            throw DbError(QStringLiteral("the ticket %1 is not open").arg(values.SellNum));
        Exec(QStringLiteral("Update SellRecord Set SellState = 100 where SellNum = :SellNum"), ticket, db);

        // Stock falls by what the ticket sold of each goods item, except for
        // made-to-order goods; one statement for all lines.
        Exec(QStringLiteral("Update ShangPin Set ShuLiang = ShuLiang - (Select Sum(r.ShuLiang) From SellRecord r "
                            "Where r.SellNum = :SellNum and r.BianHao = ShangPin.BianHao) "
                            "Where BianHao in (Select BianHao From SellRecord Where SellNum = :SellNum) "
                            "and coalesce(YuDing, '') <> :YuDing"),
             {{QStringLiteral("SellNum"), values.SellNum}, {QStringLiteral("YuDing"), QStringLiteral("是")}}, db);
        // Made-to-order lines use up the cake bases they are made on.
        CakeBases::UseForSale(db, values.SellNum);

        // The ledgers; a refusal undoes the whole sale. Vouchers live in the shop
        // database; points and stored value where member data lives (the shop's own
        // database in the stand-alone edition, where their write is part of this one).
        if (!a.DaiJinQuan.isZero()) {
            const VoucherUse use{values.SellNum,         App().CurrentUser.UserID.toInt(), App().CurrentUser.UserName,
                                 now,                    HostID(),                         orEmpty(App().StoreName),
                                 orEmpty(App().StoreNumber)};
            const LedgerResult vouchers = ConsumeReservedVouchers(db, use, a.DaiJinQuan);
            if (!vouchers)
                return SaleCommit{vouchers.refusal};
        }
        const bool member = !values.HuiYuanKaHao.trimmed().isEmpty();
        const QSqlDatabase members = member || !a.ChuZhiKa.isZero() ? memberConnection() : db;
        std::optional<WriteGuard> memberWrite;
        if (member || !a.ChuZhiKa.isZero())
            memberWrite.emplace(members);
        if (member) {
            const LedgerResult added = AddPoints(members, values.HuiYuanKaHao, points);
            if (!added)
                return SaleCommit{added.refusal};
        }
        if (!a.ChuZhiKa.isZero()) {
            const LedgerResult debited = DebitStoredValue(members, values.HuiYuanKaHao, a.ChuZhiKa.displayed());
            if (!debited)
                return SaleCommit{debited.refusal};
        }

        if (!a.CashDue.isZero()) {
            if (values.ZhiFuShouDuan == QStringLiteral("月结")) {
                Exec(QStringLiteral("Insert Into GuaZhang(HuiYuanKaHao, HuiYuanName, JinE, CreateDt, CreateUName, "
                                    "CreateUID, SellNum, State, StateID, Flag)Values(:HuiYuanKaHao, :HuiYuanName, :JinE, "
                                    ":CreateDt, :CreateUName, :CreateUID, :SellNum, :State, 0, 0)"),
                     {{QStringLiteral("HuiYuanKaHao"), values.HuiYuanKaHao},
                      {QStringLiteral("HuiYuanName"), orEmpty(values.HuiYuanName)},
                      {QStringLiteral("JinE"), a.CashDue.toDb()},
                      {QStringLiteral("CreateDt"), Db::dateTimeText(now)},
                      {QStringLiteral("CreateUName"), App().CurrentUser.UserName},
                      {QStringLiteral("CreateUID"), App().CurrentUser.UserID.toInt()},
                      {QStringLiteral("SellNum"), values.SellNum},
                      {QStringLiteral("State"), QStringLiteral("未结算")}},
                     db);
            } else {
                const Money amount = a.DingJinQianKuan.isZero() ? a.CashDue : a.KeHuFuKuan;
                MyDataModule()->AddAccountEntry(QStringLiteral("销售款"), amount.text(),
                                                QStringLiteral("销售编号：") + values.SellNum + QStringLiteral("  支付手段：")
                                                    + values.ZhiFuShouDuan,
                                                QStringLiteral("收入"), now);
            }
        }
        if (!a.DingJinQianKuan.isZero()) {
            SqlQuery order = Exec(QStringLiteral("Update PeiSong Set YuKuan = :YuKuan where PeiSongNum = :PeiSongNum"),
                                  {{QStringLiteral("YuKuan"), a.DingJinQianKuan.displayed().toDb()},
                                   {QStringLiteral("PeiSongNum"), values.PeiSongNum}},
                                  db);
            if (order.rowsAffected() != 1)
                throw DbError(QStringLiteral("no delivery order %1").arg(values.PeiSongNum));
        }
        // A member database of its own commits first: should that fail, the sale is
        // undone with it.
        if (memberWrite)
            memberWrite->commit();
        tx.commit();
        return SaleCommit{};
    } catch (const std::exception &error) {
        LogError("committing a sale", QString::fromUtf8(error.what()));
        return SaleCommit{QString::fromUtf8(CommitFailedText)};
    }
}

QStringList ShowAndPrintSale(const PaymentValues &values)
{
    QStringList messages;
    try {
        const PosSettings settings = PosSettings::Load();
        if (settings.KeXian) {
            const DeviceResult shown = ShowOnCustomerDisplay(52, values.ZhaoLing);
            if (!shown.ok)
                messages << shown.message;
        }
        if (settings.PrintOnSell) {
            ReceiptSale sale;
            sale.SellNum = values.SellNum;
            sale.ShiShouJinE = values.ShiShouJinE;
            sale.DaiJinQuan = values.DaiJinQuan;
            sale.ChuZhiKa = values.ChuZhiKa;
            sale.ZhiFuShouDuan = values.ZhiFuShouDuan;
            sale.QiTaJinE = values.CashDue;
            sale.KeHuFuKuan = values.KeHuFuKuan;
            sale.ZhaoLing = values.ZhaoLing;
            sale.HuiYuanKaHao = values.HuiYuanKaHao;
            sale.HuiYuanName = values.HuiYuanName;
            // The amounts were read when the sale was committed.
            sale.YuanShiJiFen = AmountOfBox(values.YuanShiJiFen, true).value_or(Points()).toDouble();
            sale.BenCiJiFen = AmountOfBox(values.BenCiJiFen, true).value_or(Points()).toDouble();
            messages << PrintSaleReceipt(sale);
        }
    } catch (const std::exception &error) {
        messages << QString::fromUtf8(error.what());
    }
    return messages;
}
