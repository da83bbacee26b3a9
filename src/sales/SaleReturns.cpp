/*
 * Carries out returns of sold goods: part or all of one ticket line, or a whole ticket, plus the
 * returns-log query and its clearing. A line return goes through OpenLineReturn and
 * QuantityTyped/RefundFor to prefill the dialog; ReturnLine then checks everything again inside
 * one shop write. That write changes SellRecord and Sell, restocks the goods, removes an emptied
 * delivery order or sale, logs, books the expense and takes back points. A whole-ticket return
 * with members at head office takes the points back and settles the ticket charge there first
 * under a kept request key. returnWholeSaleInShop then does the shop part and forgets the key in
 * the same write, and FinishLeftReturn reruns that part for a request left behind. Only sales in
 * state 100 with no voucher or stored-value amount are returned.
 */
#include "SaleReturns.h"

#include "AppGlobals.h"
#include "Checkout.h"
#include "Clock.h"
#include "ColumnWidths.h"
#include "Database.h"
#include "Logging.h"
#include "MemberLedgers.h"
#include "MemberRequests.h"
#include "MyDataModule.h"
#include "Utils.h"
#include "WorkstationNames.h"

#include <QSqlDatabase>

#include <cmath>

namespace {

// The join means one read gives the line together with its sale's amount taken in, voucher, card
// and state.
const QString LineWithSale = QStringLiteral(
    "Select r.ID, r.SellNum, r.Name, r.BianHao, r.ShuLiang, r.JinE, r.ChengBenJia, r.CreateDt, r.ChiCun, r.KouWei, "
    "r.PeiSongNum, s.HuiYuanKaHao as SaleCard, s.ShiShouJinE as SaleShiShouJinE, s.DaiJinQuan as SaleDaiJinQuan, "
    "s.ChuZhiKa as SaleChuZhiKa, s.SellState as SaleState From SellRecord r Join Sell s on s.SellNum = r.SellNum "
    "Where r.ID = :ID");

// A NULL column becomes a non-null empty string, so later isEmpty tests treat NULL and '' alike.
QString textOf(const QVariant &value)
{
    return value.isNull() ? QStringLiteral("") : value.toString();
}

// What the database reads of a line and its sale.
struct LineRow
{
    SoldLine line;
    Money saleShiShouJinE;
    // True when either the voucher or the stored-value amount of the sale is non-zero.
    bool paidWithVouchersOrCard = false;
    // Every check in this file accepts only 100.
    int saleState = 0;
};

std::optional<LineRow> readLine(const QSqlDatabase &db, qint64 id)
{
    SqlQuery query = Exec(LineWithSale, {{QStringLiteral("ID"), id}}, db);
    if (!query.next())
        return std::nullopt;
    LineRow row;
    SoldLine &line = row.line;
    line.ID = query.value(QStringLiteral("ID")).toLongLong();
    line.SellNum = textOf(query.value(QStringLiteral("SellNum")));
    line.Name = textOf(query.value(QStringLiteral("Name")));
    line.BianHao = textOf(query.value(QStringLiteral("BianHao")));
    line.ShuLiang = query.value(QStringLiteral("ShuLiang")).toDouble();
    line.JinE = Money::fromDb(query.value(QStringLiteral("JinE")));
    line.ChengBenJia = Money::fromDb(query.value(QStringLiteral("ChengBenJia")));
    line.CreateDt = textOf(query.value(QStringLiteral("CreateDt")));
    line.ChiCun = textOf(query.value(QStringLiteral("ChiCun")));
    line.KouWei = textOf(query.value(QStringLiteral("KouWei")));
    line.PeiSongNum = textOf(query.value(QStringLiteral("PeiSongNum")));
    line.HuiYuanKaHao = textOf(query.value(QStringLiteral("SaleCard"))).trimmed();
    row.saleShiShouJinE = Money::fromDb(query.value(QStringLiteral("SaleShiShouJinE")));
    row.paidWithVouchersOrCard = !Money::fromDb(query.value(QStringLiteral("SaleDaiJinQuan"))).isZero()
                                 || !Money::fromDb(query.value(QStringLiteral("SaleChuZhiKa"))).isZero();
    row.saleState = query.value(QStringLiteral("SaleState")).toInt();
    return row;
}

// A sale paid partly with vouchers or a stored-value card, or one that took in less
// than the line's amount, gives no money back: the cash book would pay out what the
// drawer never took in.
bool refundsInMoney(const LineRow &row)
{
    // Example: the sale took in 80 and the line's amount is 100, so the line is refused; had it
    // taken in 100, the line could be returned.
    return !row.paidWithVouchersOrCard && row.saleShiShouJinE >= row.line.JinE;
}

// Half a unit of the last decimal NumberFormat shows: quantities closer than this
// look the same to the user.
double shownTolerance()
{
    const QString &format = App().NumberFormat;
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    // Example: format "0.00" puts the point at index 1 with size 4, giving 2 decimals and a
    // tolerance of 0.005; a format without a point gives 0 decimals and 0.5.
    const int decimals = point < 0 ? 0 : int(format.size() - point - 1);
    return 0.5 * std::pow(10.0, -decimals);
}

// Slack in the SQL amount checks, so a refund equal to the remaining amount still passes after
// rounding.
constexpr double AmountTolerance = 0.00005;   // half a unit of Money

std::optional<double> quantityOf(const QString &text)
{
    // Quantities are parsed with Money's syntax, so a quantity accepts the same text as an amount
    // and keeps only Money's precision.
    const std::optional<Money> value = Money::parse(text);
    if (!value)
        return std::nullopt;
    return value->toDouble();
}

// Puts the goods of a returned line back: made-to-order goods into the cake-base
// stock of the line's size and flavour, everything else into the goods' stock.
void putBack(const QSqlDatabase &db, const SoldLine &line, double quantity)
{
    SqlQuery goods = Exec(QStringLiteral("Select YuDing from ShangPin Where BianHao = :BianHao"),
                          {{QStringLiteral("BianHao"), line.BianHao}}, db);
    // Only that exact YuDing value counts as made-to-order; goods missing from ShangPin fall to
    // the ordinary stock update, which then matches no row.
    const bool madeToOrder = goods.next() && goods.value(0).toString() == QStringLiteral("是");
    if (madeToOrder) {
        Exec(QStringLiteral("Update DanGaoPei Set KuCun = KuCun + :ShuLiang Where ChiCun = :ChiCun and KouWei = :KouWei"),
             {{QStringLiteral("ShuLiang"), quantity},
              {QStringLiteral("ChiCun"), line.ChiCun},
              {QStringLiteral("KouWei"), line.KouWei}},
             db);
    } else {
        // The ordinary branch also sets Flag = -1 on the goods row; the cake-base update leaves
        // flags alone.
        Exec(QStringLiteral("Update ShangPin Set ShuLiang = ShuLiang + :ShuLiang , Flag = -1 Where BianHao = :BianHao"),
             {{QStringLiteral("ShuLiang"), quantity}, {QStringLiteral("BianHao"), line.BianHao}}, db);
    }
}

void recordDeletion(const QSqlDatabase &db, const QString &table, const QString &ids)
{
    // Any count other than 1 throws, so the caller never reaches its commit.
    if (MyDataModule()->RecordDeletion(db, table, ids) != 1)
        throw DbError(QStringLiteral("the deletion record of %1 could not be written").arg(table));
}

void bookExpense(const QSqlDatabase &db, const QString &name, Money amount, const QString &remark)
{
    // The expense is dated Clock::now() and must insert exactly one row.
    if (MyDataModule()->AddAccountEntry(db, name, amount, remark, QStringLiteral("支出"), Clock::now()) != 1)
        throw DbError(QStringLiteral("the refund could not be booked in the cash book"));
}

// Deletes the delivery order of the number with its deletion record.
void deleteDeliveryOrder(const QSqlDatabase &db, const QString &peiSongNum)
{
    SqlQuery orders = Exec(QStringLiteral("Select ID From PeiSong Where  PeiSongNum = :PeiSongNum"),
                           {{QStringLiteral("PeiSongNum"), peiSongNum}}, db);
    QString ids;
    // IDs are joined as a comma-terminated list, the format every deletion record here uses; with
    // no order found, nothing is recorded or deleted.
    while (orders.next())
        ids += orders.value(0).toString() + QLatin1Char(',');
    if (ids.isEmpty())
        return;
    recordDeletion(db, QStringLiteral("PeiSong"), ids);
    Exec(QStringLiteral("Delete From PeiSong Where PeiSongNum = :PeiSongNum"), {{QStringLiteral("PeiSongNum"), peiSongNum}},
         db);
}

void writeReturnsLog(const QSqlDatabase &db, const SoldLine &line, const QString &quantity, const QString &refund,
                     const QString &remark)
{
    // Quantity and refund go in as the formatted texts converted back to numbers, and the original
    // quantity is formatted too, so the log holds the figures the user saw; SellDt is NULL when
    // the line has no creation time.
    Exec(QStringLiteral("Insert Into ShangPinTuiHuo(Name, ShuLiang, JinE, BianHao, BeiZhu, UserID, UserName, HostID, "
                        "YuanShuLiang, YuanJinE, SellDt, CreateDt, Flag)values(:Name, :ShuLiang, :JinE, :BianHao, :BeiZhu, "
                        ":UserID, :UserName, :HostID,  :YuanShuLiang, :YuanJinE, :SellDt, :CreateDt, 0)"),
         {{QStringLiteral("Name"), line.Name},
          {QStringLiteral("ShuLiang"), quantity.toDouble()},
          {QStringLiteral("JinE"), refund.toDouble()},
          {QStringLiteral("BianHao"), line.BianHao},
          {QStringLiteral("BeiZhu"), remark},
          {QStringLiteral("UserID"), App().CurrentUser.UserID.toInt()},
          {QStringLiteral("UserName"), App().CurrentUser.UserName},
          {QStringLiteral("HostID"), HostID()},
          {QStringLiteral("YuanShuLiang"), FormatNumber(line.ShuLiang).toDouble()},
          {QStringLiteral("YuanJinE"), line.JinE.toDb()},
          {QStringLiteral("SellDt"), line.CreateDt.isEmpty() ? QVariant() : QVariant(line.CreateDt)},
          {QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now())}},
         db);
}

// The points an amount had earned at checkout are taken back, even below zero (the
// member may have spent them already). A card that no longer exists has nothing to
// take back. Member data may live on another database (in a chain at head office,
// reached off this thread): its write commits first, so a failure there throws and
// undoes the return as well.
void takeBackPoints(const QString &card, Money amount)
{
    const Points points = ComputeBenCiJiFen(card, amount);
    // No points earned on this amount means the member connection is never opened.
    if (points.isZero())
        return;
    // Only a connection or transaction failure comes back as text and throws; an AddPoints refusal
    // (such as a card that no longer exists) is only logged, so the return goes on.
    const QString failure = RunOnMemberConnection([&](const QSqlDatabase &members) {
        const PointsResult taken = AddPoints(members, card, -points);
        if (!taken)
            qCWarning(lcCounter).noquote() << "taking back the points of a return:"
                << card + QStringLiteral(": ") + taken.refusal;
    });
    if (!failure.isEmpty())
        throw DbError(failure);
}

QString errorText(const std::exception &error)
{
    // The DbError text is preferred over what(), giving the database message in the log.
    if (const auto *db = dynamic_cast<const DbError *>(&error))
        return db->text();
    return QString::fromUtf8(error.what());
}

} // namespace

ReturnOpening SaleReturns::OpenLineReturn(qint64 sellRecordId)
{
    ReturnOpening opening;
    // This read uses no write; ReturnLine repeats the same checks inside its transaction because
    // the line can change between opening and confirming.
    const std::optional<LineRow> row = readLine(Db::connection(), sellRecordId);
    if (!row || row->saleState != 100) {
        opening.refusal = QString::fromUtf8(ReturnFailedText);
        return opening;
    }
    if (!refundsInMoney(*row)) {
        opening.refusal = QString::fromUtf8(StoredValueRefundText);
        return opening;
    }
    opening.line = row->line;
    return opening;
}

std::optional<Money> SaleReturns::RefundFor(const SoldLine &line, double quantity)
{
    // No refund is proposed for a zero quantity or amount; otherwise it is proportional: amount
    // 30.00 on quantity 3 with 2 returned gives 20.00, then rounded as displayed.
    if (line.ShuLiang == 0 || line.JinE.isZero())
        return std::nullopt;
    return line.JinE.times(quantity / line.ShuLiang).displayed();
}

std::optional<SaleReturns::TypedQuantity> SaleReturns::QuantityTyped(const SoldLine &line, const QString &text)
{
    const std::optional<double> quantity = quantityOf(text);
    // Blank or unparseable text gives nullopt, so the dialog keeps its fields as they are.
    if (text.trimmed().isEmpty() || !quantity)
        return std::nullopt;
    // A quantity at or above the line's snaps to the whole line and its full amount: typing 5 on a
    // line of 3 gives "3" and the line amount.
    if (*quantity >= line.ShuLiang)
        return TypedQuantity{FormatNumber(line.ShuLiang), line.JinE.text()};
    const std::optional<Money> refund = RefundFor(line, *quantity);
    return TypedQuantity{text.trimmed(), refund.value_or(Money()).text()};
}

ReturnResult SaleReturns::ReturnLine(const LineReturnRequest &request)
{
    ReturnResult result;
    const QString quantityText = request.quantityText.trimmed();
    const QString refundText = request.refundText.trimmed();
    const std::optional<double> quantity = quantityOf(quantityText);
    // An empty or exactly zero quantity is refused with focus on the quantity; an unparseable one
    // falls through to the generic refusal below.
    if (quantityText.isEmpty() || (quantity && *quantity == 0)) {
        result.refusal = QString::fromUtf8(NoReturnQuantityText);
        result.focus = ReturnResult::Focus::Quantity;
        return result;
    }
    if (refundText.isEmpty()) {
        result.refusal = QString::fromUtf8(NoRefundText);
        result.focus = ReturnResult::Focus::Refund;
        return result;
    }
    // Quantity and refund are taken as the shop's number format shows them, rounded
    // once here: the line, the sale, the stock, the returns log, the cash book and the
    // points all move by the same figures.
    const std::optional<Money> typedRefund = Money::parse(refundText);
    if (!quantity || *quantity <= 0 || !typedRefund || typedRefund->isNegative()) {
        result.refusal = QString::fromUtf8(ReturnFailedText);
        return result;
    }
    // Formatting and re-parsing yields the quantity as shown; one that shows as zero in the number
    // format is refused as no quantity.
    const QString q = FormatNumber(*quantity);
    const std::optional<double> shownQuantity = quantityOf(q);
    if (!shownQuantity || *shownQuantity <= 0) {
        result.refusal = QString::fromUtf8(NoReturnQuantityText);
        result.focus = ReturnResult::Focus::Quantity;
        return result;
    }
    // The refund is rounded to the displayed precision once, and r is the text the log receives.
    const Money refund = typedRefund->displayed();
    const QString r = refund.text();
    // The remark's length is checked against the BeiZhu column before any write starts.
    if (const auto excess = ColumnWidths::tooLong(QStringLiteral("ShangPinTuiHuo"), {{QStringLiteral("BeiZhu"), request.remark}})) {
        result.refusal = excess->message;
        return result;
    }
    try {
        const QSqlDatabase db = Db::connection();
        WriteGuard tx(db);
        // The line is reread inside the write so the state and payment checks hold at the moment
        // of change.
        const std::optional<LineRow> row = readLine(db, request.lineId);
        if (!row || row->saleState != 100) {
            result.refusal = QString::fromUtf8(ReturnFailedText);
            return result;
        }
        if (!refundsInMoney(*row)) {
            result.refusal = QString::fromUtf8(StoredValueRefundText);
            return result;
        }
        const SoldLine &line = row->line;
        // Whole or partial is decided on the formatted texts: a line of 2.5 returned as "2.50"
        // formats the same and deletes the line instead of updating it.
        const bool wholeLine = FormatNumber(line.ShuLiang) == q;

        // The line first: its remaining quantity and amount are checked by the
        // statement itself, so nothing is given back twice.
        const QVariantMap lineValues{{QStringLiteral("ID"), line.ID},
                                     {QStringLiteral("ShuLiang"), *shownQuantity},
                                     {QStringLiteral("JinE"), refund.toDb()},
                                     {QStringLiteral("Tolerance"), shownTolerance()},
                                     {QStringLiteral("AmountTolerance"), AmountTolerance}};
        if (wholeLine) {
            // The delete matches only while the remaining quantity is within the shown tolerance
            // and the refund does not exceed the remaining amount; a return already made elsewhere
            // leaves 0 rows and a refusal.
            SqlQuery removed = Exec(QStringLiteral("Delete From SellRecord where ID = :ID and abs(ShuLiang - :ShuLiang) < "
                                                   ":Tolerance and JinE - :JinE > -:AmountTolerance"),
                                    lineValues, db);
            if (removed.rowsAffected() != 1) {
                result.refusal = QString::fromUtf8(ReturnFailedText);
                return result;
            }
            recordDeletion(db, QStringLiteral("SellRecord"), QString::number(line.ID) + QLatin1Char(','));
        } else {
            // A partial return must leave at least the shown tolerance behind, so it cannot drive
            // the line to zero or below; rounding to 6 and 4 decimals keeps float drift out of the
            // stored values.
            SqlQuery changed = Exec(QStringLiteral("Update SellRecord Set ShuLiang = round(ShuLiang - :ShuLiang, 6), JinE = "
                                                   "round(JinE - :JinE, 4), Flag = -1 Where ID = :ID and ShuLiang - "
                                                   ":ShuLiang >= :Tolerance and JinE - :JinE > -:AmountTolerance"),
                                    lineValues, db);
            if (changed.rowsAffected() != 1) {
                result.refusal = QString::fromUtf8(ReturnFailedText);
                return result;
            }
        }

        putBack(db, line, *shownQuantity);

        // Cost taken off the sale is unit cost times the returned quantity, rounded as displayed.
        const Money cost = line.ChengBenJia.times(*shownQuantity).displayed();
        // The charged, total and other amounts drop by the refund while change rises by it;
        // repeating SellState = 100 makes a sale changed meanwhile match nothing, and that throws.
        SqlQuery sale = Exec(QStringLiteral("Update Sell Set ChengBenJinE = round(ChengBenJinE - :ChengBen, 4), ZongJinE = "
                                            "round(ZongJinE - :JinE, 4), ShiShouJinE = round(ShiShouJinE - :JinE, 4), "
                                            "ZhaoLing = round(ZhaoLing + :JinE, 4), QiTaJinE = round(QiTaJinE - :JinE, 4), "
                                            "Flag = -1 Where SellNum = :SellNum and SellState = 100"),
                             {{QStringLiteral("ChengBen"), cost.toDb()},
                              {QStringLiteral("JinE"), refund.toDb()},
                              {QStringLiteral("SellNum"), line.SellNum}},
                             db);
        if (sale.rowsAffected() != 1)
            throw DbError(QStringLiteral("the sale %1 of the line is not there").arg(line.SellNum));

        if (wholeLine) {
            // The sale's delivery number is cleared and the delivery order removed only when no
            // remaining line still carries that number.
            if (!line.PeiSongNum.isEmpty()
                && !ScalarValue(QStringLiteral("Select ID From SellRecord Where  PeiSongNum = :PeiSongNum"),
                                {{QStringLiteral("PeiSongNum"), line.PeiSongNum}}, db)
                        .isValid()) {
                Exec(QStringLiteral("Update Sell Set PeiSongNum = :PeiSongNum Where SellNum = :SellNum"),
                     {{QStringLiteral("PeiSongNum"), QStringLiteral("")}, {QStringLiteral("SellNum"), line.SellNum}}, db);
                deleteDeliveryOrder(db, line.PeiSongNum);
            }
            // With no lines left, the sale row itself is deleted with its deletion record, and the
            // caller is told through saleDeleted.
            if (!ScalarValue(QStringLiteral("Select ID from SellRecord Where SellNum = :SellNum"),
                             {{QStringLiteral("SellNum"), line.SellNum}}, db)
                     .isValid()) {
                const QVariant saleId = ScalarValue(QStringLiteral("Select ID From Sell Where SellNum = :SellNum"),
                                                    {{QStringLiteral("SellNum"), line.SellNum}}, db);
                recordDeletion(db, QStringLiteral("Sell"), saleId.toString() + QLatin1Char(','));
                Exec(QStringLiteral("Delete From Sell Where ID = :ID"), {{QStringLiteral("ID"), saleId}}, db);
                result.saleDeleted = true;
            }
        }

        // The returns log, the cash book and the operation log all use the same q and r figures.
        writeReturnsLog(db, line, q, r, request.remark);
        bookExpense(db, QStringLiteral("退货"), refund, line.Name);
        MyDataModule()->WriteLog(db, QStringLiteral("退货，物品名称：") + line.Name + QStringLiteral(" 条码编号：") + line.BianHao
                                         + QStringLiteral(" 退货数量：") + q + QStringLiteral(" 操作人：")
                                         + App().CurrentUser.UserName);

        // Points come last because the member write commits on its own: a failure there throws
        // before the shop commit.
        takeBackPoints(line.HuiYuanKaHao, refund);
        tx.commit();
    } catch (const std::exception &error) {
        qCWarning(lcCounter).noquote() << "returning a sold line:" << errorText(error);
        result.refusal = QString::fromUtf8(ReturnFailedText);
        result.saleDeleted = false;
    }
    return result;
}

namespace {

// The sale a whole-ticket return starts from, as the shop database has it.
struct SaleHead
{
    qint64 id = 0;
    QString peiSongNum;
    QString card;
    Money shiShouJinE;
    Money zongJinE;
    bool paidWithVouchersOrCard = false;
    int state = 0;
};

// nullopt when no sale has the number.
std::optional<SaleHead> readSale(const QSqlDatabase &db, const QString &sellNum)
{
    SqlQuery sale = Exec(QStringLiteral("Select ID, PeiSongNum, HuiYuanKaHao, ZongJinE, ShiShouJinE, DaiJinQuan, ChuZhiKa, "
                                        "SellState From Sell Where SellNum = :SellNum"),
                         {{QStringLiteral("SellNum"), sellNum}}, db);
    if (!sale.next())
        return std::nullopt;
    SaleHead head;
    head.id = sale.value(QStringLiteral("ID")).toLongLong();
    head.peiSongNum = textOf(sale.value(QStringLiteral("PeiSongNum")));
    head.card = textOf(sale.value(QStringLiteral("HuiYuanKaHao"))).trimmed();
    head.shiShouJinE = Money::fromDb(sale.value(QStringLiteral("ShiShouJinE")));
    head.zongJinE = Money::fromDb(sale.value(QStringLiteral("ZongJinE")));
    head.paidWithVouchersOrCard = !Money::fromDb(sale.value(QStringLiteral("DaiJinQuan"))).isZero()
                                  || !Money::fromDb(sale.value(QStringLiteral("ChuZhiKa"))).isZero();
    head.state = sale.value(QStringLiteral("SellState")).toInt();
    return head;
}

// Members at head office: the return of a card sale goes there first, with no shop
// write open. The points it takes back are asked for under a request key the shop
// keeps (the same return asked again after a lost reply uses the same key, so head
// office takes them once), and the ticket's card charge is settled in the same
// head-office write, so the store's next card sale does not give the points back.
// Returns the request's key (empty when no points are taken back); throws DbError
// when head office fails.
QString takeBackAtHeadOffice(const QString &card, Points points, const QString &sellNum)
{
    const QSqlDatabase shop = Db::connection();
    std::optional<MemberRequests::Request> request;
    if (!points.isZero()) {
        // A request kept for this ticket is reused, so asking again after a lost reply sends the
        // same key; a new one is stored on the shop database before head office is written.
        request = MemberRequests::KeptFor(shop, MemberRequests::Kind::SaleReturn, sellNum);
        if (!request) {
            MemberRequests::Request fresh = MemberRequests::Make(MemberRequests::Kind::SaleReturn, card, points, Clock::now());
            fresh.remark = sellNum;
            MemberRequests::Keep(shop, fresh);
            request = fresh;
        }
    }
    const QString store = App().StoreNumber.trimmed();
    const QString failure = RunOnMemberConnection([&](const QSqlDatabase &members) {
        // Points and the ticket's card charge move in one member write; an AddPoints refusal is
        // only logged and does not stop the settlement.
        WriteGuard write(members);
        if (request) {
            const PointsResult taken = AddPoints(members, request->cid, -request->points, request->key);
            if (!taken)
                qCWarning(lcCounter).noquote() << "taking back the points of a return:"
                    << request->cid + QStringLiteral(": ") + taken.refusal;
        }
        SettleTicketCharge(members, store, sellNum, Clock::now());
        write.commit();
        // The hook runs only after the member commit succeeded.
        if (request && MemberRequests::AfterRequestCommitted)
            MemberRequests::AfterRequestCommitted();
    });
    if (!failure.isEmpty())
        throw DbError(failure);
    // An empty key tells the shop step there is no request to forget.
    return request ? request->key : QString();
}

// The shop's part of a whole-ticket return, in one write: every line back, the sale
// deleted, the refund in the cash book; with membersHere the points taken back in the
// same write; with a request key, the request is forgotten in it too (a sale no longer
// there to return only forgets it).
ReturnResult returnWholeSaleInShop(const QSqlDatabase &db, const QString &sellNum, bool membersHere,
                                   const QString &requestKey)
{
    ReturnResult result;
    WriteGuard tx(db);
    // Forgetting comes first in the same write as the return, so the key disappears exactly when
    // the shop part commits.
    if (!requestKey.isEmpty())
        MemberRequests::Forget(db, requestKey);
    const std::optional<SaleHead> sale = readSale(db, sellNum);
    // A missing, non-100 or voucher/card sale still commits, so the forgotten request stays
    // forgotten; the stored-value text is used only for a state-100 sale.
    if (!sale || sale->state != 100 || sale->paidWithVouchersOrCard) {
        tx.commit();
        result.refusal = QString::fromUtf8(sale && sale->state == 100 ? StoredValueRefundText : ReturnFailedText);
        return result;
    }

    // The lines as the sale lists them.
    QList<SoldLine> lines;
    Money linesTotal;
    SqlQuery query = Exec(QStringLiteral("Select ID From SellRecord Where SellNum = :SellNum order by ID"),
                          {{QStringLiteral("SellNum"), sellNum}}, db);
    // Lines are read in ID order; an ID that vanishes between the two reads is skipped and caught
    // by the count check below.
    while (query.next()) {
        if (const std::optional<LineRow> row = readLine(db, query.value(0).toLongLong())) {
            lines << row->line;
            linesTotal += row->line.JinE;
        }
    }

    // The refund (what the sale took in) is shared among the lines in proportion
    // to their amounts, so the returns log adds up to the cash book's expense.
    QString ids;
    Money shared;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const SoldLine &line = lines.at(i);
        putBack(db, line, line.ShuLiang);
        Money refund;
        // Example: taken in 90 over lines of 60 and 40 gives 54.00 and then 90 - 54.00 = 36.00;
        // the last line takes the remainder so the parts add up exactly. With a zero total, only
        // the last line gets the whole amount.
        if (i + 1 == lines.size())
            refund = sale->shiShouJinE - shared;
        else if (!linesTotal.isZero())
            refund = sale->shiShouJinE.times(line.JinE.toDouble() / linesTotal.toDouble()).displayed();
        shared += refund;
        writeReturnsLog(db, line, FormatNumber(line.ShuLiang), refund.text(), QString());
        ids += QString::number(line.ID) + QLatin1Char(',');
    }
    SqlQuery removed = Exec(QStringLiteral("Delete From SellRecord Where SellNum = :SellNum"),
                            {{QStringLiteral("SellNum"), sellNum}}, db);
    // Deleting a different number of rows than were read means the ticket changed; the throw stops
    // the write before commit.
    if (removed.rowsAffected() != lines.size())
        throw DbError(QStringLiteral("the lines of sale %1 changed meanwhile").arg(sellNum));
    if (!ids.isEmpty())
        recordDeletion(db, QStringLiteral("SellRecord"), ids);
    if (!sale->peiSongNum.isEmpty())
        deleteDeliveryOrder(db, sale->peiSongNum);
    recordDeletion(db, QStringLiteral("Sell"), QString::number(sale->id) + QLatin1Char(','));
    bookExpense(db, QStringLiteral("整单退货"), sale->shiShouJinE, QString());
    // The state is checked again on delete, so a sale changed meanwhile throws instead of being
    // removed.
    SqlQuery deleted = Exec(QStringLiteral("Delete From Sell Where ID = :ID and SellState = 100"),
                            {{QStringLiteral("ID"), sale->id}}, db);
    if (deleted.rowsAffected() != 1)
        throw DbError(QStringLiteral("the sale %1 changed meanwhile").arg(sellNum));
    MyDataModule()->WriteLog(db, QStringLiteral("删除销售记录, 操作人：") + App().CurrentUser.UserName
                                     + QStringLiteral(" 销售单号：") + sellNum);

    // Checkout awarded the points on the total before rounding down; line returns
    // have taken back theirs and lowered the total by their refunds.
    if (membersHere)
        takeBackPoints(sale->card, sale->zongJinE);
    tx.commit();
    result.saleDeleted = true;
    return result;
}

} // namespace

ReturnResult SaleReturns::ReturnWholeSale(const QString &sellNum)
{
    ReturnResult result;
    try {
        const QSqlDatabase db = Db::connection();
        const std::optional<SaleHead> sale = readSale(db, sellNum);
        if (!sale || sale->state != 100) {
            result.refusal = QString::fromUtf8(ReturnFailedText);
            return result;
        }
        if (sale->paidWithVouchersOrCard) {
            result.refusal = QString::fromUtf8(StoredValueRefundText);
            return result;
        }
        // With members at head office and a card on the sale, head office is written first and a
        // failure there throws before any shop write; otherwise the shop write takes the points
        // back itself.
        const bool atHeadOffice = MemberDataAtHeadOffice();
        QString requestKey;
        if (atHeadOffice && !sale->card.isEmpty())
            requestKey = takeBackAtHeadOffice(sale->card, ComputeBenCiJiFen(sale->card, sale->zongJinE), sellNum);
        result = returnWholeSaleInShop(db, sellNum, !atHeadOffice, requestKey);
    } catch (const std::exception &error) {
        qCWarning(lcCounter).noquote() << "returning a whole sale:" << errorText(error);
        result.refusal = QString::fromUtf8(ReturnFailedText);
        result.saleDeleted = false;
    }
    return result;
}

bool SaleReturns::FinishLeftReturn(const QSqlDatabase &shop, const MemberRequests::Request &request)
{
    try {
        // Reruns the shop part for a request whose head-office write committed; a sale that is
        // gone counts as finished because the request is forgotten anyway, and only an exception
        // returns false so the request stays for another try.
        const ReturnResult result = returnWholeSaleInShop(shop, request.remark, false, request.key);
        if (!result)
            qCWarning(lcCounter).noquote() << "a sale return left unfinished:"
                << QStringLiteral("ticket %1: the sale is no longer there to return").arg(request.remark);
        return true;
    } catch (const std::exception &error) {
        qCWarning(lcCounter).noquote() << "a sale return left unfinished:"
            << QStringLiteral("ticket %1: %2").arg(request.remark, errorText(error));
        return false;
    }
}

SqlStatement SaleReturns::LogQuery(TimeRange range, const QDateTime &start, const QDateTime &end)
{
    // The time-range and host-name parameters are merged into one map for the single statement.
    QVariantMap params = TimeRangeParams(range, start, end);
    params.insert(WorkstationNames::HostNameParams());
    return {QStringLiteral("select *, ") + WorkstationNames::HostNameColumn() + QStringLiteral(" from ShangPinTuiHuo where ")
                + TimeRangeCondition(QStringLiteral("CreateDt"), range) + QStringLiteral(" order by ID"),
            params};
}

bool SaleReturns::ClearLog(const QList<qint64> &ids, QString *error)
{
    try {
        const QSqlDatabase db = Db::connection();
        WriteGuard tx(db);
        QString list;
        SqlQuery remove(db);
        remove.prepare(QStringLiteral("Delete from ShangPinTuiHuo where ID = :ID"));
        // One prepared delete runs per id, and the ids are collected as the comma-terminated list
        // for the deletion record.
        for (const qint64 id : ids) {
            remove.bind(QStringLiteral(":ID"), id).exec();
            list += QString::number(id) + QLatin1Char(',');
        }
        recordDeletion(db, QStringLiteral("ShangPinTuiHuo"), list);
        MyDataModule()->WriteLog(db, QStringLiteral("清空退货记录，操作人：") + App().CurrentUser.UserName);
        tx.commit();
        return true;
    } catch (const DbError &e) {
        qCWarning(lcCounter).noquote() << "clearing the returns log:" << e.text();
        if (error)
            *error = e.text();
        return false;
    }
}
