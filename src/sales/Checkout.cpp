#include "Checkout.h"

#include "AppGlobals.h"
#include "CakeBases.h"
#include "Clock.h"
#include "CustomerDisplay.h"
#include "Database.h"
#include "Logging.h"
#include "MemberLedgers.h"
#include "MemberRecords.h"
#include "MyDataModule.h"
#include "PosSettings.h"
#include "Receipt.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <optional>

namespace {

// The amounts of a payment, each read through Money::parse.
struct SaleAmounts
{
    Money ZongJinE, ShiShouJinE, DaiJinQuan, ChuZhiKa, CashDue, KeHuFuKuan, ZhaoLing, DingJinQianKuan, FaPiao;
    Points YuanShiJiFen, BenCiJiFen;
};

// Points as a box shows them; an empty box holds none.
std::optional<Points> pointsOfBox(const QString &text)
{
    if (text.trimmed().isEmpty())
        return Points();
    return Points::parse(text);
}

std::optional<SaleAmounts> readAmounts(const PaymentValues &v)
{
    const auto required = [](const QString &text) { return AmountOfBox(text); };
    const auto optional = [](const QString &text) { return AmountOfBox(text, true); };
    const std::optional<Money> texts[] = {required(v.ZongJinE),   required(v.ShiShouJinE),    optional(v.DaiJinQuan),
                                          optional(v.ChuZhiKa),   required(v.CashDue),        required(v.KeHuFuKuan),
                                          required(v.ZhaoLing),   optional(v.DingJinQianKuan), optional(v.FaPiao)};
    for (const std::optional<Money> &amount : texts) {
        if (!amount)
            return std::nullopt;
    }
    const std::optional<Points> points[] = {pointsOfBox(v.YuanShiJiFen), pointsOfBox(v.BenCiJiFen)};
    if (!points[0] || !points[1])
        return std::nullopt;
    return SaleAmounts{*texts[0], *texts[1], *texts[2], *texts[3], *texts[4], *texts[5],
                       *texts[6], *texts[7], *texts[8], *points[0], *points[1]};
}

QString orEmpty(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// The card's side of a sale on the member connection: the points of the sale added
// and the stored value taken (refused when the balance does not cover it). Runs in
// the caller's write. Empty, or the refusal.
QString chargeCard(const QSqlDatabase &members, const PaymentValues &values, const SaleAmounts &a)
{
    if (!values.HuiYuanKaHao.trimmed().isEmpty()) {
        const PointsResult added = AddPoints(members, values.HuiYuanKaHao, a.BenCiJiFen.displayed());
        if (!added)
            return added.refusal;
    }
    if (!a.ChuZhiKa.isZero()) {
        const LedgerResult debited = DebitStoredValue(members, values.HuiYuanKaHao, a.ChuZhiKa.displayed());
        if (!debited)
            return debited.refusal;
    }
    return {};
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
    // Read where member data lives (in a chain at head office, off this thread); out
    // of reach, the ticket keeps its card without name and points, and the sale says
    // so when it is committed.
    const QString failure = RunOnMemberConnection([&](const QSqlDatabase &members) {
        const std::optional<MemberRecord> member = MemberRecords::byCard(members, values.HuiYuanKaHao);
        if (!member)
            return;
        values.HuiYuanName = member->Name;
        values.YuanShiJiFen = Points::fromDb(member->JiFen).text();
        values.HuiYuanLeiBie = member->FenLei;
    });
    if (!failure.isEmpty())
        qCWarning(lcCounter).noquote() << "reading the ticket's member:" << failure;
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
    return PointsForAmount(ZongJinE, App().PointsRate).displayed();
}

namespace {

// The sale in the shop database, in one write. With membersHere the card's points
// and stored value are written in the same write (member data in the shop database).
SaleCommit commitInShop(const PaymentValues &values, const SaleAmounts &a, const QDateTime &now, bool membersHere)
{
    const QVariantMap ticket{{QStringLiteral("SellNum"), values.SellNum}};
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

        // The ledgers; a refusal undoes the whole sale.
        if (!a.DaiJinQuan.isZero()) {
            const VoucherUse use{values.SellNum,         App().CurrentUser.UserID.toInt(), App().CurrentUser.UserName,
                                 now,                    HostID(),                         orEmpty(App().StoreName),
                                 orEmpty(App().StoreNumber)};
            const LedgerResult vouchers = ConsumeReservedVouchers(db, use, a.DaiJinQuan);
            if (!vouchers)
                return SaleCommit{vouchers.refusal};
        }
        if (membersHere) {
            const QString refusal = chargeCard(db, values, a);
            if (!refusal.isEmpty())
                return SaleCommit{refusal};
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
                MyDataModule()->AddAccountEntry(QStringLiteral("销售款"), amount,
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
        tx.commit();
        return SaleCommit{};
    } catch (const std::exception &error) {
        qCWarning(lcCounter).noquote() << "committing a sale:" << QString::fromUtf8(error.what());
        return SaleCommit{QString::fromUtf8(CommitFailedText)};
    }
}

// Of the charges, except the ticket being paid: the tickets not completed in this
// shop with that charge (no sale with SellState 100 on that card for those amounts:
// paid in cash instead, or never paid), and those completed with it.
struct TicketsSeen
{
    QStringList notCompleted;
    QStringList completed;
};

// Runs on the head-office worker, so it reads the shop database on a connection of
// its own (shop). Should the shop database fail, none is given back or settled this time.
TicketsSeen TicketsNotCompleted(const QList<CardCharge> &charges, const QString &except, const Db::ConnectionSpec &shop)
{
    TicketsSeen seen;
    if (charges.isEmpty())
        return seen;
    try {
        std::optional<Db::ThreadConnection> own;
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            own.emplace(shop);
        for (const CardCharge &charge : charges) {
            if (charge.SellNum == except)
                continue;
            SqlQuery sale = Exec(QStringLiteral("Select HuiYuanKaHao, ChuZhiKa, JiFen from Sell Where SellNum = :SellNum and "
                                                "SellState = 100"),
                                 {{QStringLiteral("SellNum"), charge.SellNum}});
            const bool completed = sale.next() && sale.value(0).toString() == charge.HuiYuanKaHao
                                   && Money::fromDb(sale.value(1)) == charge.ChuZhiKa
                                   && Points::fromDb(sale.value(2)) == charge.JiFen;
            (completed ? seen.completed : seen.notCompleted) << charge.SellNum;
        }
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "reading the shop's completed tickets:" << QString::fromUtf8(error.what());
        return {};
    }
    return seen;
}

// Settles the charges of completed tickets, each in a write of its own; one that
// fails is logged and stays open for the next time.
void SettleTicketCharges(const QSqlDatabase &head, const QString &store, const QStringList &tickets, const QDateTime &now)
{
    for (const QString &sellNum : tickets) {
        try {
            SettleTicketCharge(head, store, sellNum, now);
        } catch (const DbError &error) {
            qCWarning(lcCounter).noquote() << "settling the card charge of a completed ticket:"
                << QStringLiteral("ticket %1: %2").arg(sellNum, QString::fromUtf8(error.what()));
        }
    }
}

// Gives the cards back the charges of the tickets, each in a write of its own; one
// that fails is logged and stays for the next time.
void GiveBackTicketCharges(const QSqlDatabase &head, const QString &store, const QStringList &tickets, const QDateTime &now)
{
    for (const QString &sellNum : tickets) {
        try {
            if (GiveBackTicketCharge(head, store, sellNum, now))
                qCWarning(lcCounter).noquote() << "a ticket never completed:"
                    << QStringLiteral("ticket %1 of store %2: its card charge was given back")
                                                         .arg(sellNum, store);
        } catch (const DbError &error) {
            qCWarning(lcCounter).noquote() << "giving back the card charge of a ticket never completed:"
                << QStringLiteral("ticket %1: %2").arg(sellNum, QString::fromUtf8(error.what()));
        }
    }
}

} // namespace

SaleCommit CommitSale(const PaymentValues &values)
{
    const std::optional<SaleAmounts> amounts = readAmounts(values);
    if (!amounts)
        return SaleCommit{QString::fromUtf8(BadAmountText)};
    const SaleAmounts &a = *amounts;
    const QDateTime now = Clock::now();
    const bool cardChanges = !values.HuiYuanKaHao.trimmed().isEmpty() || !a.ChuZhiKa.isZero();
    if (!cardChanges || !MemberDataAtHeadOffice())
        return commitInShop(values, a, now, true);

    // Members at head office: the card is charged there first, in a write of its
    // own (the conditional update decides against the other stores' counters), and
    // no shop write is open meanwhile; head office keeps the charge per ticket, so a
    // ticket paid again after a lost reply is not charged twice. Then the sale is
    // written in the shop. Should that fail, the card gets back at head office what
    // the ticket's charge took, so a failure never takes money from a card without a
    // sale. Before charging, the store's charges older than a minute are looked at:
    // those whose tickets never completed here are given back, those of completed
    // tickets are settled, so the charges still open stay few.
    // One trip to head office for all of it.
    const QString store = orEmpty(App().StoreNumber);
    const Db::ConnectionSpec shop = Db::localDatabaseSpec();
    QString refusal;
    const QString charged = RunOnMemberConnection([&](const QSqlDatabase &head) {
        const QList<CardCharge> stale = OpenTicketCharges(head, store, now.addSecs(-ChargeGivenUpAfterSeconds));
        const TicketsSeen seen = TicketsNotCompleted(stale, values.SellNum, shop);
        GiveBackTicketCharges(head, store, seen.notCompleted, now);
        SettleTicketCharges(head, store, seen.completed, now);
        const CardCharge charge{store, values.SellNum, values.HuiYuanKaHao, a.ChuZhiKa.displayed(),
                                values.HuiYuanKaHao.trimmed().isEmpty() ? Points() : a.BenCiJiFen.displayed(), now};
        refusal = ChargeCardForTicket(head, charge).refusal;
    });
    if (!charged.isEmpty())
        return SaleCommit{charged};
    if (!refusal.isEmpty())
        return SaleCommit{refusal};
    const SaleCommit sale = commitInShop(values, a, now, false);
    if (sale)
        return sale;
    const QString undone = RunOnMemberConnection(
        [&](const QSqlDatabase &head) { GiveBackTicketCharge(head, store, values.SellNum, Clock::now()); });
    if (undone.isEmpty())
        return sale;
    qCWarning(lcCounter).noquote() << "giving a card back what a failed sale took from it:"
        << QStringLiteral("card %1, stored value %2, points %3: %4")
                 .arg(values.HuiYuanKaHao, a.ChuZhiKa.displayed().text(), a.BenCiJiFen.displayed().text(), undone);
    return SaleCommit{sale.refusal + QLatin1Char('\n')
                      + QString::fromUtf8(CardNotGivenBackText)
                            .arg(values.HuiYuanKaHao, a.ChuZhiKa.displayed().text(), a.BenCiJiFen.displayed().text())};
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
            sale.YuanShiJiFen = pointsOfBox(values.YuanShiJiFen).value_or(Points());
            sale.BenCiJiFen = pointsOfBox(values.BenCiJiFen).value_or(Points());
            messages << PrintSaleReceipt(sale);
        }
    } catch (const std::exception &error) {
        messages << QString::fromUtf8(error.what());
    }
    return messages;
}
