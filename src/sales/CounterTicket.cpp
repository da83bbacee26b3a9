/*
 * Keeps the counter's current ticket: a Sell row with SellState 0 for this host, and its lines in
 * SellRecord. In memory, CurrentSellNum names that ticket, BasketTotal holds its total and
 * m_memberZheKou holds the chosen member's discount. EnsureTicket must run before any line is
 * written, because writeLine binds CurrentSellNum; AddGoods and Recall call it inside their write,
 * so a rollback takes the new ticket with it. After each change to the lines, RefreshTotal reads
 * the amounts back from the database. Holding moves a ticket and its lines to state -1, and Recall
 * brings them back to 0, either alone or merged into the current ticket.
 */
#include "CounterTicket.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "ColumnWidths.h"
#include "Database.h"
#include "DocumentNumbers.h"
#include "GoodsSearch.h"
#include "Logging.h"
#include "MemberDiscount.h"
#include "Utils.h"
#include "Vouchers.h"

#include <QSet>

#include <cmath>
#include <stdexcept>

namespace {

// A goods price as the counter sells it: as the shop's number format shows it.
Money priceInFormat(Money price)
{
    return price.displayed();
}

QVariantMap ticketParams(const QString &sellNum)
{
    return {{QStringLiteral("SellNum"), sellNum}};
}

// Frees the vouchers reserved by the current user; CancelSale calls it inside its write, so the
// release commits or rolls back together with the deletes.
void releaseReservedVouchers()
{
    Vouchers::releaseReservations(Db::connection(), App().CurrentUser.UserID.toInt());
}

// The basket's columns, read by position (a scan reads the basket back each time).
const QString BasketColumns =
    QStringLiteral("ID, Name, BianHao, DanWei, BeiZhu, DaoGou, KouWei, DanJia, ZheKou, ShuLiang, JinE");

// Reads by position, so every select that feeds it must list BasketColumns in that order; DanJia
// and JinE go through Db::moneyValue, while ZheKou and ShuLiang stay doubles.
BasketLine lineFromQuery(const SqlQuery &query)
{
    BasketLine line;
    line.ID = query.value(0).toLongLong();
    line.Name = query.value(1).toString();
    line.BianHao = query.value(2).toString();
    line.DanWei = query.value(3).toString();
    line.BeiZhu = query.value(4).toString();
    line.DaoGou = query.value(5).toString();
    line.KouWei = query.value(6).toString();
    line.DanJia = Db::moneyValue(query.value(7));
    line.ZheKou = query.value(8).toDouble();
    line.ShuLiang = query.value(9).toDouble();
    line.JinE = Db::moneyValue(query.value(10));
    return line;
}

// Bound wherever the code swaps a null text for an empty one (ChiCun, SetSellValue,
// SetRequirements), so those columns get '' instead of a null value.
const QString EmptyText = QStringLiteral("");

} // namespace

// nullopt when no ShangPin row has this ID; the statement text is built once, on the first call.
std::optional<GoodsItem> FindGoodsById(qint64 id)
{
    static const QString sql =
        QStringLiteral("Select ") + GoodsSearch::itemColumns() + QStringLiteral(" from ShangPin Where ID = :ID");
    SqlQuery query = Exec(sql, {{QStringLiteral("ID"), id}});
    if (!query.next())
        return std::nullopt;
    return GoodsSearch::itemFromQuery(query);
}

// With several rows sharing the code, limit 1 without an order returns whichever row the database
// yields first.
std::optional<GoodsItem> FindGoodsByCode(const QString &code)
{
    static const QString sql = QStringLiteral("Select ") + GoodsSearch::itemColumns()
                               + QStringLiteral(" from ShangPin Where BianHao = :BianHao limit 1");
    SqlQuery query = Exec(sql, {{QStringLiteral("BianHao"), code}});
    if (!query.next())
        return std::nullopt;
    return GoodsSearch::itemFromQuery(query);
}

// Takes this host's oldest open ticket (SellState 0, lowest ID). A ticket without lines is deleted
// and forgotten, and the call returns false as if none were open; otherwise the total is read back
// and the call returns true.
bool CounterTicket::ResumeOpenTicket()
{
    const QVariant open = ScalarValue(QStringLiteral("Select SellNum from Sell Where SellState = 0 and HostID = :HostID "
                                                     "order by ID limit 1"),
                                      {{QStringLiteral("HostID"), HostID()}});
    if (!open.isValid())
        return false;
    // Set before LineCount, which counts the lines of CurrentSellNum.
    CurrentSellNum = open.toString();
    if (LineCount() == 0) {
        Exec(QStringLiteral("Delete from Sell Where SellNum = :SellNum"), ticketParams(CurrentSellNum));
        Forget();
        return false;
    }
    RefreshTotal();
    return true;
}

// Later calls return the same number and write nothing; the first call inserts a Sell row with a
// new number, the current BasketTotal as ZongJinE, zero amounts, cash as the payment means and
// SellState 0.
QString CounterTicket::EnsureTicket()
{
    if (!CurrentSellNum.isEmpty())
        return CurrentSellNum;
    const QString number = NewDocumentNumber(QStringLiteral("Sell"), QStringLiteral("SellNum"));
    const QVariantMap values{{QStringLiteral("SellNum"), number},
                             {QStringLiteral("ZongJinE"), BasketTotal.displayed().toDb()},
                             {QStringLiteral("ShiShouJinE"), 0},
                             {QStringLiteral("KeHuFuKuan"), 0},
                             {QStringLiteral("ZhaoLing"), 0},
                             {QStringLiteral("HuiYuanKaHao"), EmptyText},
                             {QStringLiteral("PeiSongNum"), EmptyText},
                             {QStringLiteral("YuanShiJiFen"), 0},
                             {QStringLiteral("JiFen"), 0},
                             {QStringLiteral("LeiJiJiFen"), 0},
                             {QStringLiteral("ZhiFuShouDuan"), QStringLiteral("现金")},
                             {QStringLiteral("Seller"), App().CurrentUser.UserName},
                             {QStringLiteral("HostID"), HostID()},
                             {QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now())},
                             {QStringLiteral("Flag"), 0},
                             {QStringLiteral("DaiJinQuan"), 0},
                             {QStringLiteral("ChuZhiKa"), 0}};
    // Checks the values against Sell's column widths before anything is inserted.
    ColumnWidths::require(QStringLiteral("Sell"), values);
    Exec(QStringLiteral("Insert Into Sell(SellNum, ZongJinE, ShiShouJinE, KeHuFuKuan, ZhaoLing, HuiYuanKaHao, PeiSongNum, "
                        "YuanShiJiFen, JiFen, LeiJiJiFen, ZhiFuShouDuan, Seller, HostID, CreateDt, Flag, SellState, "
                        "DaiJinQuan, ChuZhiKa)Values(:SellNum, :ZongJinE, :ShiShouJinE, :KeHuFuKuan, :ZhaoLing, "
                        ":HuiYuanKaHao, :PeiSongNum,:YuanShiJiFen, :JiFen, :LeiJiJiFen, :ZhiFuShouDuan, :Seller, :HostID, "
                        ":CreateDt, :Flag, 0, :DaiJinQuan, :ChuZhiKa)"),
         values);
    // Set only after the insert ran, so an insert that throws leaves no ticket number behind in
    // memory.
    CurrentSellNum = number;
    return number;
}

CounterTicket::AddResult CounterTicket::AddGoods(const GoodsItem &goods)
{
    AddResult result;
    // Refused only when the stock is exactly 0 and YuDing is '否'; a negative stock, or any other
    // YuDing value, passes.
    if (goods.ShuLiang == 0 && goods.YuDing == QStringLiteral("否")) {
        result.refusal = QStringLiteral("库存为空不能销售！");
        result.picture = 2;
        return result;
    }
    // One durable commit per scan: the ticket (when new), the line and its count.
    const bool fresh = CurrentSellNum.isEmpty();
    WriteGuard tx;
    try {
        EnsureTicket();
        result.line = writeLine(goods, result.newLine);
        // The member's discount: a new line gets it, a line carrying it has its
        // amount (the added unit included) computed again exactly.
        if (m_memberZheKou
            && std::abs(result.line.ZheKou - (result.newLine ? 10.0 : *m_memberZheKou)) < MemberDiscount::Tolerance) {
            // A new line is inserted at ZheKou 10, so it matches 10.0; a counted line matches only
            // while it still carries the member's discount (e.g. 9.0 with the member at 9.0), so a
            // line edited to another discount keeps the edited one.
            MemberDiscount::ApplyToLine(result.line.ID, *m_memberZheKou);
            // Read back so that the result carries the amount ApplyToLine stored, not the one
            // writeLine returned.
            SqlQuery stored = Exec(QStringLiteral("Select ") + BasketColumns + QStringLiteral(" from SellRecord Where ID = :ID"),
                                   {{QStringLiteral("ID"), result.line.ID}});
            if (stored.next())
                result.line = lineFromQuery(stored);
        }
        tx.commit();
    } catch (...) {
        // A number set by this call's EnsureTicket is dropped, because its Sell row was inside the
        // write that failed; a ticket opened earlier keeps its number.
        if (fresh)
            CurrentSellNum.clear();
        throw;
    }
    // After the commit, so the total includes the unit just added.
    RefreshTotal();
    result.added = true;
    return result;
}

// Adds one unit of goods to the current ticket and returns the line as stored; newLine reports
// whether a line was inserted rather than counted up. CurrentSellNum must already be set.
BasketLine CounterTicket::writeLine(const GoodsItem &goods, bool &newLine)
{
    const QDateTime now = Clock::now();
    Money price = priceInFormat(goods.DanJia);
    QString remark = EmptyText;
    // A promotion applies while its end date is valid and not yet past: the promotional price
    // replaces DanJia, and the remark records the end date.
    if (goods.EndCuXiaoDt.isValid() && goods.EndCuXiaoDt >= now) {
        price = priceInFormat(goods.CuXiaoJia);
        remark = QStringLiteral("[促销价销售，促销截止日期：") + ShortDateText(goods.EndCuXiaoDt.date())
                 + QStringLiteral("]");
    }

    // Each statement hands the line back as stored (RETURNING), so the basket
    // needs no second read; the statement is read to its end (which resets it)
    // before the commit.
    const auto storedLine = [](SqlQuery &query, bool &found) {
        BasketLine line;
        found = false;
        while (query.next()) {
            line = lineFromQuery(query);
            found = true;
        }
        return line;
    };
    static const QString returning = QStringLiteral(" Returning ") + BasketColumns;

    bool counted = false;
    BasketLine line;
    // Made-to-order goods are never counted onto an existing line; each unit gets a line of its
    // own.
    if (!goods.madeToOrder()) {
        // One more unit on the goods item's line (the first one, should a merged held
        // ticket have brought a second line of the same code); the line's discount
        // applies to the added unit as well.
        static const QString sql =
            QStringLiteral("Update SellRecord Set ShuLiang = ShuLiang + 1, JinE = (JinE + :JinE * ZheKou / 10.0) "
                           "Where ID = (Select ID from SellRecord Where BianHao = :BianHao and SellNum = :SellNum "
                           "order by ID limit 1)")
            + returning;
        // Worked example: a line at ZheKou 8 whose price is 10.00 grows by 10.00 × 8 / 10 = 8.00.
        // When no line of that code exists, the update returns no row and counted stays false.
        SqlQuery update = Exec(sql, {{QStringLiteral("JinE"), price.toDb()},
                                     {QStringLiteral("BianHao"), goods.BianHao},
                                     {QStringLiteral("SellNum"), CurrentSellNum}});
        line = storedLine(update, counted);
    }
    if (!counted) {
        // ZheKou 10 means full price, since the amount formulas divide the discount by 10;
        // SellState 0, Flag 0 and PeiSongStateID -1 are fixed in the SQL itself.
        const QVariantMap values{{QStringLiteral("Name"), goods.Name},
                                 {QStringLiteral("DanJia"), price.toDb()},
                                 {QStringLiteral("ChengBenJia"), goods.ChengBenJia.toDb()},
                                 {QStringLiteral("DanWei"), goods.DanWei},
                                 {QStringLiteral("SellNum"), CurrentSellNum},
                                 {QStringLiteral("ZheKou"), 10},
                                 {QStringLiteral("BianHao"), goods.BianHao},
                                 {QStringLiteral("ShuLiang"), 1},
                                 {QStringLiteral("JinE"), price.toDb()},
                                 {QStringLiteral("BeiZhu"), remark},
                                 {QStringLiteral("Seller"), App().CurrentUser.UserName},
                                 {QStringLiteral("Nian"), now.date().year()},
                                 {QStringLiteral("Yue"), now.date().month()},
                                 {QStringLiteral("Ri"), now.date().day()},
                                 {QStringLiteral("CreateDt"), Db::dateTimeText(now)},
                                 {QStringLiteral("DaoGou"), App().CurrentUser.UserName},
                                 {QStringLiteral("PeiSongNum"), EmptyText},
                                 {QStringLiteral("PeiSongState"), EmptyText},
                                 {QStringLiteral("ChiCun"), goods.ChiCun.isNull() ? EmptyText : goods.ChiCun},
                                 {QStringLiteral("KouWei"), EmptyText}};
        ColumnWidths::require(QStringLiteral("SellRecord"), values);
        static const QString sql =
            QStringLiteral("Insert into SellRecord(Name, DanJia, ChengBenJia, DanWei, SellNum, ZheKou, BianHao, ShuLiang, "
                           "JinE, BeiZhu, Seller, Nian, Yue, Ri, CreateDt, DaoGou, Flag, SellState, PeiSongNum, "
                           "PeiSongState, PeiSongStateID, ChiCun, KouWei)values(:Name, :DanJia, :ChengBenJia, :DanWei, "
                           ":SellNum, :ZheKou, :BianHao, :ShuLiang, :JinE, :BeiZhu, :Seller, :Nian, :Yue, :Ri, "
                           ":CreateDt, :DaoGou, 0, 0, :PeiSongNum, :PeiSongState, -1, :ChiCun, :KouWei)")
            + returning;
        SqlQuery insert = Exec(sql, values);
        bool stored = false;
        line = storedLine(insert, stored);
        // An insert whose RETURNING gives no row is treated as a failure, so AddGoods rolls back
        // and rethrows.
        if (!stored)
            throw DbError(QStringLiteral("the new ticket line was not stored"));
    }
    // false when the unit was added to an existing line, true when the insert made a new one.
    newLine = !counted;
    return line;
}

// An empty number returns no lines without querying; lines come in ID order, which is the order
// they were inserted.
QList<BasketLine> CounterTicket::LinesOf(const QString &sellNum)
{
    QList<BasketLine> lines;
    if (sellNum.isEmpty())
        return lines;
    static const QString sql =
        QStringLiteral("Select ") + BasketColumns + QStringLiteral(" from SellRecord Where SellNum = :SellNum order by ID");
    SqlQuery query = Exec(sql, ticketParams(sellNum));
    while (query.next())
        lines.append(lineFromQuery(query));
    return lines;
}

QList<BasketLine> CounterTicket::Lines() const
{
    return LinesOf(CurrentSellNum);
}

// 0 without a ticket; otherwise the count comes from SellRecord in the database, not from anything
// held in memory.
int CounterTicket::LineCount() const
{
    if (CurrentSellNum.isEmpty())
        return 0;
    return ScalarValue(QStringLiteral("Select count(*) from SellRecord Where SellNum = :SellNum"),
                       ticketParams(CurrentSellNum))
        .toInt();
}

// With no ticket, or a ticket without lines, the total is 0; EnsureTicket writes this same
// BasketTotal as the new ticket's ZongJinE.
Money CounterTicket::RefreshTotal()
{
    // The lines' amounts added here, exactly, not as doubles by the database.
    Money total;
    if (!CurrentSellNum.isEmpty()) {
        SqlQuery query = Exec(QStringLiteral("Select JinE from SellRecord Where SellNum = :SellNum"),
                              ticketParams(CurrentSellNum));
        while (query.next())
            total += Db::moneyValue(query.value(0));
    }
    BasketTotal = total;
    return BasketTotal;
}

// Adds the given lines' amounts as Money, without touching the database or BasketTotal.
Money CounterTicket::TotalOf(const QList<BasketLine> &lines)
{
    Money total;
    for (const BasketLine &line : lines)
        total += line.JinE;
    return total;
}

// The column name goes into the SQL text rather than into a parameter, so it must be one of these
// names; any other name throws DbError before anything is written.
void CounterTicket::SetSellValue(const QString &column, const QString &text)
{
    static const QSet<QString> columns = {
        QStringLiteral("HuiYuanKaHao"), QStringLiteral("PeiSongNum"), QStringLiteral("ZhiFuShouDuan"),
        QStringLiteral("DaiJinQuan"),   QStringLiteral("ChuZhiKa"),   QStringLiteral("ZongJinE"),
        QStringLiteral("ShiShouJinE"),  QStringLiteral("KeHuFuKuan"), QStringLiteral("ZhaoLing"),
        QStringLiteral("QiTaJinE"),     QStringLiteral("FaPiao"),     QStringLiteral("YuanShiJiFen"),
        QStringLiteral("JiFen"),        QStringLiteral("LeiJiJiFen")};
    if (!columns.contains(column))
        throw DbError(QStringLiteral("not a ticket column: ") + column);
    Exec(QStringLiteral("Update Sell Set ") + column + QStringLiteral(" = :CValue Where SellNum = :SellNum"),
         {{QStringLiteral("CValue"), text.isNull() ? EmptyText : text}, {QStringLiteral("SellNum"), CurrentSellNum}});
}

// Clears only the in-memory state; the ticket's rows in the database stay as they are.
void CounterTicket::Forget()
{
    CurrentSellNum.clear();
    BasketTotal = Money();
    m_memberZheKou.reset();
}

// With a ticket open, the old discount is removed from its lines when the new card has none, or
// one that differs by at least Tolerance; then the new discount is applied, all in one write, and
// the total is read again. Without a ticket, only the remembered discount changes. Returns the
// card's discount, or nullopt when the card has none.
std::optional<double> CounterTicket::ChooseMember(const QString &card)
{
    const std::optional<double> previous = m_memberZheKou;
    const std::optional<double> next = MemberDiscount::OfCard(card);
    if (!CurrentSellNum.isEmpty()) {
        WriteGuard tx;
        if (previous && (!next || std::abs(*previous - *next) >= MemberDiscount::Tolerance))
            MemberDiscount::RemoveFromTicket(CurrentSellNum, *previous);
        if (next)
            MemberDiscount::ApplyToTicket(CurrentSellNum, *next);
        tx.commit();
        RefreshTotal();
    }
    // Changed only once the write has committed, so a write that throws leaves the previous
    // discount remembered.
    m_memberZheKou = next;
    return next;
}

// Records the card's discount without touching any line; later AddGoods calls apply it to the
// lines they add.
void CounterTicket::RememberMember(const QString &card)
{
    m_memberZheKou = MemberDiscount::OfCard(card);
}

// The Sell row is deleted only when it has no lines, but the in-memory state is forgotten either
// way, so a ticket with lines stays open in the database for ResumeOpenTicket to pick up.
void CounterTicket::DropEmptyTicket()
{
    if (!CurrentSellNum.isEmpty() && LineCount() == 0)
        Exec(QStringLiteral("Delete From Sell Where SellNum = :SellNum"), ticketParams(CurrentSellNum));
    Forget();
}

// Deletes the lines, the ticket, its delivery orders and the user's voucher reservations in one
// write. Returns false on a database failure, which leaves all of them in place; CurrentSellNum is
// not cleared here in either case.
bool CounterTicket::CancelSale()
{
    if (CurrentSellNum.isEmpty())
        return true;
    try {
        WriteGuard tx;
        const QVariantMap params = ticketParams(CurrentSellNum);
        Exec(QStringLiteral("Delete From SellRecord Where SellNum = :SellNum"), params);
        Exec(QStringLiteral("Delete From Sell Where SellNum = :SellNum"), params);
        Exec(QStringLiteral("Delete From PeiSong Where SellNum = :SellNum"), params);
        releaseReservedVouchers();
        tx.commit();
        return true;
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "cancelling a sale:" << error.text();
        return false;
    }
}

// Moves the ticket and its lines to SellState -1, so ResumeOpenTicket (which looks for state 0) no
// longer picks it up; the in-memory ticket is not forgotten here.
CounterTicket::HoldOutcome CounterTicket::Hold()
{
    if (CurrentSellNum.isEmpty() || LineCount() == 0)
        return HoldOutcome::Empty;
    try {
        WriteGuard tx;
        const QVariantMap params = ticketParams(CurrentSellNum);
        Exec(QStringLiteral("Update Sell Set SellState = -1 Where SellNum = :SellNum"), params);
        Exec(QStringLiteral("Update SellRecord Set SellState = -1 Where SellNum = :SellNum"), params);
        tx.commit();
        return HoldOutcome::Held;
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "holding a sale:" << error.text();
        return HoldOutcome::Failed;
    }
}

// Every held ticket in the database, with no filter on the host, oldest first.
QList<HeldTicket> CounterTicket::HeldTickets()
{
    QList<HeldTicket> tickets;
    SqlQuery query = Exec(QStringLiteral("select SellNum, PeiSongNum, HuiYuanKaHao from Sell Where SellState = -1 "
                                         "order by ID"));
    while (query.next())
        tickets.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    return tickets;
}

// Without merge, the held ticket becomes the current one again at state 0. With merge, its lines
// move onto the current ticket (created if needed) with their delivery number cleared, and the
// held Sell row is deleted.
bool CounterTicket::Recall(const QString &heldSellNum, bool merge)
{
    try {
        WriteGuard tx;
        if (merge) {
            EnsureTicket();
            // Deleted in the same write that moves its lines, so a failure leaves the held ticket
            // whole.
            Exec(QStringLiteral("Delete From Sell Where SellNum = :OldSellNum"),
                 {{QStringLiteral("OldSellNum"), heldSellNum}});
            Exec(QStringLiteral("Update SellRecord Set PeiSongNum = :PeiSongNum, SellState = 0, SellNum = :SellNum "
                                "Where SellNum = :OldSellNum"),
                 {{QStringLiteral("PeiSongNum"), EmptyText},
                  {QStringLiteral("SellNum"), CurrentSellNum},
                  {QStringLiteral("OldSellNum"), heldSellNum}});
        } else {
            Exec(QStringLiteral("Update Sell Set SellState = 0 Where SellNum = :SellNum"), ticketParams(heldSellNum));
            Exec(QStringLiteral("Update SellRecord Set SellState = 0 Where SellNum = :SellNum"),
                 ticketParams(heldSellNum));
        }
        tx.commit();
        // Set only after the commit; a merge keeps the current number, which now holds the
        // recalled lines.
        if (!merge)
            CurrentSellNum = heldSellNum;
        RefreshTotal();
        return true;
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "recalling a held sale:" << error.text();
        RefreshTotal();
        return false;
    }
}

// Detaches what a payment attempt tied to the ticket: the voucher and card amounts go back to 0,
// the delivery number is cleared on the ticket and its lines, the user's voucher reservations are
// released and the ticket's delivery orders are deleted.
void CounterTicket::UndoPaymentAttachments()
{
    const QVariantMap params{{QStringLiteral("PeiSongNum"), EmptyText}, {QStringLiteral("SellNum"), CurrentSellNum}};
    Exec(QStringLiteral("Update Sell Set DaiJinQuan = 0, ChuZhiKa = 0, PeiSongNum = :PeiSongNum Where SellNum = :SellNum"),
         params);
    Exec(QStringLiteral("Update SellRecord Set PeiSongNum = :PeiSongNum Where SellNum = :SellNum"), params);
    releaseReservedVouchers();
    Exec(QStringLiteral("Delete From PeiSong Where SellNum = :SellNum"), ticketParams(CurrentSellNum));
}

// An empty text gets the empty-field message first. Otherwise the text must pass through
// DigitsOnly unchanged and parse as a double no greater than 500000; '600000', for example, parses
// but is refused as too large.
CounterTicket::EditResult CounterTicket::CheckNumericText(const QString &text)
{
    EditResult result;
    if (text.isEmpty()) {
        result.message = QStringLiteral("字段内容不能为空，请输入！");
        result.picture = 2;
        return result;
    }
    bool ok = DigitsOnly(text) == text;
    const double value = ok ? text.toDouble(&ok) : 0;
    if (!ok) {
        result.message = QStringLiteral("请输入数字！");
        result.picture = 2;
        return result;
    }
    if (value > 500000) {
        result.message = QStringLiteral("请输入正确的数值！");
        result.picture = 2;
        return result;
    }
    result.ok = true;
    return result;
}

// DaoGou is free text and is checked only against its column width. The four numeric fields must
// first pass CheckNumericText, and any other field throws DbError, because the field name goes
// into the SQL text.
CounterTicket::EditResult CounterTicket::EditLine(qint64 lineId, const QString &field, const QString &text)
{
    static const QSet<QString> numeric = {QStringLiteral("DanJia"), QStringLiteral("ZheKou"),
                                          QStringLiteral("ShuLiang"), QStringLiteral("JinE")};
    if (field == QStringLiteral("DaoGou")) {
        if (const std::optional<ColumnWidths::Excess> excess =
                ColumnWidths::tooLong(QStringLiteral("SellRecord"), {{field, text}}))
            return {false, excess->message, 2};
        Exec(QStringLiteral("Update SellRecord Set DaoGou = :Value Where ID = :ID"),
             {{QStringLiteral("Value"), text}, {QStringLiteral("ID"), lineId}});
        RefreshTotal();
        return {true, {}, 0};
    }
    if (!numeric.contains(field))
        throw DbError(QStringLiteral("not an editable basket field: ") + field);
    EditResult check = CheckNumericText(text);
    if (!check.ok)
        return check;
    // DanJia and JinE are stored as Money values; ShuLiang and ZheKou are stored as plain doubles.
    const bool amount = field == QStringLiteral("JinE") || field == QStringLiteral("DanJia");
    // Checked above: digits and one point, at most 500000.
    const QVariant value = amount ? Money::parse(text).value_or(Money()).toDb() : QVariant(text.toDouble());
    if (field == QStringLiteral("JinE")) {
        // An amount typed directly stays as typed.
        Exec(QStringLiteral("Update SellRecord Set JinE = :Value Where ID = :ID"),
             {{QStringLiteral("Value"), value}, {QStringLiteral("ID"), lineId}});
    } else {
        // Price, quantity or discount: the amount follows, unrounded (to the unit of
        // an amount), when none of the three is empty.
        SqlQuery line = Exec(QStringLiteral("Select DanJia, ShuLiang, ZheKou, JinE from SellRecord Where ID = :ID"),
                             {{QStringLiteral("ID"), lineId}});
        // A line ID that no longer exists is reported as not ok, with no message.
        if (!line.next())
            return {false, {}, 0};
        // The edited field takes the new value, and the other two keep their stored ones. Example:
        // DanJia 12.00, ShuLiang 3, ZheKou changed to 8 gives JinE = 12.00 × (3 × 8 / 10) = 28.80.
        QVariant danJia = line.value(0), shuLiang = line.value(1), zheKou = line.value(2);
        (field == QStringLiteral("DanJia") ? danJia : field == QStringLiteral("ShuLiang") ? shuLiang : zheKou) = value;
        QVariant jinE = line.value(3);
        // When any of the three is NULL, the stored JinE is written back unchanged along with the
        // edited field.
        if (!danJia.isNull() && !shuLiang.isNull() && !zheKou.isNull()) {
            try {
                jinE = Db::moneyValue(danJia).times(shuLiang.toDouble() * zheKou.toDouble() / 10.0).toDb();
            } catch (const std::overflow_error &) {
                return {false, QStringLiteral("请输入正确的数值！"), 2};
            }
        }
        Exec(QStringLiteral("Update SellRecord Set ") + field + QStringLiteral(" = :Value, JinE = :JinE Where ID = :ID"),
             {{QStringLiteral("Value"), value}, {QStringLiteral("JinE"), jinE}, {QStringLiteral("ID"), lineId}});
    }
    RefreshTotal();
    return {true, {}, 0};
}

void CounterTicket::DeleteLine(qint64 lineId)
{
    // Restricted to the current ticket, so an ID belonging to another ticket deletes nothing; the
    // total is read again either way.
    Exec(QStringLiteral("Delete From SellRecord Where ID = :ID and SellNum = :SellNum"),
         {{QStringLiteral("ID"), lineId}, {QStringLiteral("SellNum"), CurrentSellNum}});
    RefreshTotal();
}

void CounterTicket::SetRequirements(qint64 lineId, const QString &kouWei)
{
    // The width check runs on the text as given, before a null text is stored as an empty one.
    ColumnWidths::require(QStringLiteral("SellRecord"), {{QStringLiteral("KouWei"), kouWei}});
    Exec(QStringLiteral("Update SellRecord Set KouWei = :KouWei Where ID = :ID"),
         {{QStringLiteral("KouWei"), kouWei.isNull() ? EmptyText : kouWei}, {QStringLiteral("ID"), lineId}});
}
