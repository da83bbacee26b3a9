#include "Checkout.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "CustomerDisplay.h"
#include "Database.h"
#include "MyDataModule.h"
#include "PosSettings.h"
#include "Receipt.h"
#include "Utils.h"

#include <QStringList>

#include <cmath>

namespace {

std::optional<double> number(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isZeroText(const QString &text)
{
    return text.trimmed() == QLatin1String("0");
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
    SqlQuery member = Exec(QStringLiteral("Select * from HuiYuan Where CID = :CID"),
                           {{QStringLiteral("CID"), values.HuiYuanKaHao}});
    if (!member.next())
        return;
    values.HuiYuanName = member.value(QStringLiteral("Name")).toString();
    values.YuanShiJiFen = FormatNumber(member.value(QStringLiteral("JiFen")).toDouble());
    const QVariant category = ScalarValue(QStringLiteral("Select Name from HuiYuanFenLei Where ID = :ID"),
                                          {{QStringLiteral("ID"), member.value(QStringLiteral("PID"))}});
    values.HuiYuanLeiBie = category.toString();
}

std::optional<QString> ComputeCashDue(const QString &charged, const QString &vouchers, const QString &card)
{
    const std::optional<double> total = number(charged);
    const std::optional<double> voucherAmount = vouchers.trimmed().isEmpty() ? 0.0 : number(vouchers);
    const std::optional<double> cardAmount = card.trimmed().isEmpty() ? 0.0 : number(card);
    if (!total || !voucherAmount || !cardAmount)
        return std::nullopt;
    const double due = RoundTo(*total - *voucherAmount - *cardAmount, 6);
    return due >= 0 ? FormatNumber(due) : QStringLiteral("0");
}

std::optional<ChangeResult> ComputeChange(const QString &paid, const QString &cashDue, bool withDeliveryOrder)
{
    const std::optional<double> money = number(paid);
    const std::optional<double> due = number(cashDue);
    if (!money || !due)
        return std::nullopt;
    const double difference = RoundTo(*money - *due, 6);
    if (!withDeliveryOrder || difference >= 0)
        return ChangeResult{FormatNumber(difference), QStringLiteral("0")};
    return ChangeResult{QStringLiteral("0"), FormatNumber(-difference)};
}

QString RoundDownToYuan(const QString &amount)
{
    const std::optional<double> value = number(amount);
    if (!value || *value == 0)
        return amount;
    return FormatNumber(std::trunc(RoundTo(*value, 6)));
}

ConfirmCheck CheckConfirmation(const PaymentValues &values)
{
    ConfirmCheck check;
    const std::optional<double> change = number(values.ZhaoLing);
    if (!change || *change < 0) {
        check.message = QStringLiteral("请输入正确的收银金额！");
        check.picture = 2;
        check.focusChange = !values.ZhaoLing.trimmed().isEmpty();
        return check;
    }
    if (values.ZhiFuShouDuan == QStringLiteral("月结") && values.HuiYuanKaHao.trimmed().isEmpty()) {
        check.message = QStringLiteral("必须是会员消费才能月结，否则无法查找月结人信息！");
        check.picture = 2;
    }
    return check;
}

QString ComputeBenCiJiFen(const PaymentValues &values)
{
    if (values.HuiYuanKaHao.trimmed().isEmpty())
        return QStringLiteral("0");
    return FormatNumber(values.ZongJinE.toDouble() * App().PointsRate);
}

bool CommitSale(const PaymentValues &values)
{
    const QVariantMap ticket{{QStringLiteral("SellNum"), values.SellNum}};
    const QDateTime now = Clock::now();
    try {
        WriteGuard tx;
        const QVariant cost = ScalarValue(QStringLiteral("Select Sum(ChengBenJia*ShuLiang) as ChengBenJinE From "
                                                         "SellRecord Where SellNum = :SellNum"),
                                          ticket);
        const double points = values.BenCiJiFen.toDouble();
        const double before = values.YuanShiJiFen.toDouble();
        SqlQuery sell = Exec(
            QStringLiteral("Update Sell Set SellState = 100, ChengBenJinE = :ChengBenJinE, ZongJinE = :ZongJinE, "
                           "ShiShouJinE = :ShiShouJinE, KeHuFuKuan = :KeHuFuKuan, ZhaoLing = :ZhaoLing, HuiYuanKaHao = "
                           ":HuiYuanKaHao, YuanShiJiFen = :YuanShiJiFen, JiFen = :JiFen, LeiJiJiFen = :LeiJiJiFen, "
                           "QiTaJinE = :QiTaJinE, ZhiFuShouDuan = :ZhiFuShouDuan, Seller = :Seller, SellerID = "
                           ":SellerID,  HostID = :HostID, CreateDt = :CreateDt, Flag = 0, DaiJinQuan = :DaiJinQuan, "
                           "ChuZhiKa = :ChuZhiKa, FaPiao = :FaPiao Where SellNum = :SellNum and SellState = 0"),
            {{QStringLiteral("ChengBenJinE"), cost.isNull() ? 0.0 : FormatNumber(cost.toDouble()).toDouble()},
             {QStringLiteral("ZongJinE"), values.ZongJinE.toDouble()},
             {QStringLiteral("ShiShouJinE"), values.ShiShouJinE.toDouble()},
             {QStringLiteral("KeHuFuKuan"), values.KeHuFuKuan.toDouble()},
             {QStringLiteral("ZhaoLing"), values.ZhaoLing.toDouble()},
             {QStringLiteral("HuiYuanKaHao"), values.HuiYuanKaHao.isNull() ? QStringLiteral("") : values.HuiYuanKaHao},
             {QStringLiteral("YuanShiJiFen"), before},
             {QStringLiteral("JiFen"), FormatNumber(points).toDouble()},
             {QStringLiteral("LeiJiJiFen"), FormatNumber(before + points).toDouble()},
             {QStringLiteral("QiTaJinE"), FormatNumber(values.CashDue.toDouble()).toDouble()},
             {QStringLiteral("ZhiFuShouDuan"), values.ZhiFuShouDuan},
             {QStringLiteral("Seller"), App().CurrentUser.UserName},
             {QStringLiteral("SellerID"), App().CurrentUser.UserID.toInt()},
             {QStringLiteral("HostID"), HostID()},
             {QStringLiteral("CreateDt"), Db::dateTimeText(now)},
             {QStringLiteral("DaiJinQuan"), values.DaiJinQuan.toDouble()},
             {QStringLiteral("ChuZhiKa"), values.ChuZhiKa.toDouble()},
             {QStringLiteral("FaPiao"), values.FaPiao.toDouble()},
             {QStringLiteral("SellNum"), values.SellNum}});
        if (sell.rowsAffected() != 1)
            throw DbError(QStringLiteral("the ticket %1 is not open").arg(values.SellNum));
        Exec(QStringLiteral("Update SellRecord Set SellState = 100 where SellNum = :SellNum"), ticket);

        // Stock falls by what the ticket sold of each goods item, except for
        // made-to-order goods; one statement for all lines.
        Exec(QStringLiteral("Update ShangPin Set ShuLiang = ShuLiang - (Select Sum(r.ShuLiang) From SellRecord r "
                            "Where r.SellNum = :SellNum and r.BianHao = ShangPin.BianHao) "
                            "Where BianHao in (Select BianHao From SellRecord Where SellNum = :SellNum) "
                            "and coalesce(YuDing, '') <> :YuDing"),
             {{QStringLiteral("SellNum"), values.SellNum}, {QStringLiteral("YuDing"), QStringLiteral("是")}});

        if (!isZeroText(values.DaiJinQuan)) {
            Exec(QStringLiteral("Update DaiJinQuan Set StateID = 2, State = :State, XiaoFeiUName = :XiaoFeiUName, "
                                "XiaoFeiDt = :XiaoFeiDt, HostID = :HostID, ShiYongDianPuName = :ShiYongDianPuName, "
                                "ShiYongDianPuBianHao = :ShiYongDianPuBianHao,SellNum = :SellNum Where StateID = 1 "
                                "and XiaoFeiUID = :XiaoFeiUID"),
                 {{QStringLiteral("State"), QStringLiteral("已使用")},
                  {QStringLiteral("XiaoFeiUName"), App().CurrentUser.UserName},
                  {QStringLiteral("XiaoFeiDt"), Db::dateTimeText(now)},
                  {QStringLiteral("HostID"), HostID()},
                  {QStringLiteral("ShiYongDianPuName"), App().StoreName.isNull() ? QStringLiteral("") : App().StoreName},
                  {QStringLiteral("ShiYongDianPuBianHao"),
                   App().StoreNumber.isNull() ? QStringLiteral("") : App().StoreNumber},
                  {QStringLiteral("SellNum"), values.SellNum},
                  {QStringLiteral("XiaoFeiUID"), App().CurrentUser.UserID.toInt()}});
        }
        const bool member = !values.HuiYuanKaHao.trimmed().isEmpty();
        if (member) {
            Exec(QStringLiteral("Update HuiYuan Set JiFen = JiFen + :BenCiJiFen where CID = :CID"),
                 {{QStringLiteral("BenCiJiFen"), FormatNumber(points).toDouble()},
                  {QStringLiteral("CID"), values.HuiYuanKaHao}});
        }
        if (!isZeroText(values.ChuZhiKa)) {
            Exec(QStringLiteral("Update HuiYuan Set ChuZhi = ChuZhi - :XiaoFei where CID = :CID"),
                 {{QStringLiteral("XiaoFei"), FormatNumberText(values.ChuZhiKa).toDouble()},
                  {QStringLiteral("CID"), values.HuiYuanKaHao}});
        }
        if (!isZeroText(values.CashDue)) {
            if (values.ZhiFuShouDuan == QStringLiteral("月结")) {
                Exec(QStringLiteral("Insert Into GuaZhang(HuiYuanKaHao, HuiYuanName, JinE, CreateDt, CreateUName, "
                                    "CreateUID, SellNum, State, StateID, Flag)Values(:HuiYuanKaHao, :HuiYuanName, :JinE, "
                                    ":CreateDt, :CreateUName, :CreateUID, :SellNum, :State, 0, 0)"),
                     {{QStringLiteral("HuiYuanKaHao"), values.HuiYuanKaHao},
                      {QStringLiteral("HuiYuanName"), values.HuiYuanName.isNull() ? QStringLiteral("") : values.HuiYuanName},
                      {QStringLiteral("JinE"), values.CashDue.toDouble()},
                      {QStringLiteral("CreateDt"), Db::dateTimeText(now)},
                      {QStringLiteral("CreateUName"), App().CurrentUser.UserName},
                      {QStringLiteral("CreateUID"), App().CurrentUser.UserID.toInt()},
                      {QStringLiteral("SellNum"), values.SellNum},
                      {QStringLiteral("State"), QStringLiteral("未结算")}});
            } else {
                const QString amount = isZeroText(values.DingJinQianKuan) ? values.CashDue : values.KeHuFuKuan;
                MyDataModule()->AddAccountEntry(QStringLiteral("销售款"), amount,
                                                QStringLiteral("销售编号：") + values.SellNum + QStringLiteral("  支付手段：")
                                                    + values.ZhiFuShouDuan,
                                                QStringLiteral("收入"), now);
            }
        }
        if (!isZeroText(values.DingJinQianKuan)) {
            Exec(QStringLiteral("Update PeiSong Set YuKuan = :YuKuan where PeiSongNum = :PeiSongNum"),
                 {{QStringLiteral("YuKuan"), FormatNumberText(values.DingJinQianKuan).toDouble()},
                  {QStringLiteral("PeiSongNum"), values.PeiSongNum}});
        }
        tx.commit();
        return true;
    } catch (const std::exception &error) {
        LogError("committing a sale", QString::fromUtf8(error.what()));
        return false;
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
            sale.YuanShiJiFen = values.YuanShiJiFen.toDouble();
            sale.BenCiJiFen = values.BenCiJiFen.toDouble();
            messages << PrintSaleReceipt(sale);
        }
    } catch (const std::exception &error) {
        messages << QString::fromUtf8(error.what());
    }
    return messages;
}
