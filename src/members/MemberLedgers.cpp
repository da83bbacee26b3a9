/*
 * Changes member card balances: stored value in ChuZhi and points in JiFen. It also uses up
 * reserved vouchers and calls head office's ticket-charge functions. On a PostgreSQL connection
 * every balance change goes through a head-office function. On any other connection it is one
 * conditional UPDATE … RETURNING. Each write runs under a WriteGuard that commits only once the
 * result is known good. A refusal, an out-of-range balance or an exception leaves the change
 * uncommitted. The results carry a refusal text with the amounts before and after.
 */
#include "MemberLedgers.h"

#include "Database.h"

#include <QRegularExpression>
#include <QVariantList>

#include <stdexcept>

namespace {

template <AmountKind Kind = AmountKind::Money>
BalanceChange<Kind> refused(const char *text)
{
    // The refusal text with empty amounts before and after.
    return BalanceChange<Kind>{QString::fromUtf8(text), {}, {}};
}

template <AmountKind Kind>
std::optional<FixedAmount<Kind>> storedAmount(const QVariant &value)
{
    try {
        // fromDb throws std::invalid_argument for a value beyond the amount's range, and this
        // turns that into nullopt.
        return FixedAmount<Kind>::fromDb(value);
    } catch (const std::invalid_argument &) {
        return std::nullopt;
    }
}

// How many rows carry the card, and the balance of the one that does (nullopt
// when it is stored beyond an amount's range).
template <AmountKind Kind>
struct Balance
{
    int rows = 0;
    std::optional<FixedAmount<Kind>> money;
};

// Used only after an UPDATE matched no row, to tell why: no card, shared card, out-of-range
// balance or too low. With several rows, money holds the last row's value.
template <AmountKind Kind>
Balance<Kind> readBalance(const QSqlDatabase &db, const QString &column, const QString &cid)
{
    SqlQuery query(db);
    query.prepare(QStringLiteral("Select %1 from HuiYuan where CID = :CID").arg(column)).bind(QStringLiteral(":CID"), cid).exec();
    Balance<Kind> balance;
    while (query.next()) {
        ++balance.rows;
        balance.money = storedAmount<Kind>(query.value(0));
    }
    return balance;
}

enum class Floor { None, Covered };

// One statement changes a balance column of the card by change; with Floor::Covered
// only where the balance covers what is taken. The database decides under its row
// lock, so two counters taking from one card at once never take it below what it
// holds and never lose one of the two changes. The statement returns the new balance;
// a card held by more than one member changes nothing (DbError, the write rolls back).
bool atHeadOffice(const QSqlDatabase &db)
{
    // The PostgreSQL dialect is taken to mean head office.
    return Db::Dialect::of(db).kind() == Db::Dialect::PostgreSQL;
}

// At head office a store changes a balance only through the function made for it,
// which does the same conditional change and records it with the store.
// With a request key, through the function that makes the change once per key.
template <AmountKind Kind>
BalanceChange<Kind> changeBalanceAtHeadOffice(const QSqlDatabase &db, const QString &column, const QString &cid,
                                              FixedAmount<Kind> change, Floor floor, const char *tooLowText,
                                              const QString &requestKey)
{
    WriteGuard guard(db);
    SqlQuery call(db);
    // Without a request key the third column is a constant false, so such a change is never
    // reported as repeated.
    if (requestKey.isEmpty())
        call.prepare(QStringLiteral("SELECT holders, after, false FROM member_balance_change(:CID, :What, :Change, :Covered)"));
    else
        call.prepare(QStringLiteral("SELECT holders, after, repeated FROM "
                                    "member_request_change(:Key, :CID, :What, :Change, :Covered)"))
            .bind(QStringLiteral(":Key"), requestKey);
    call.bind(QStringLiteral(":CID"), cid)
        .bind(QStringLiteral(":What"), column.toLower())
        .bind(QStringLiteral(":Change"), change.toDb())
        .bind(QStringLiteral(":Covered"), floor == Floor::Covered)
        .exec();
    if (!call.next())
        throw DbError(QStringLiteral("head office did not answer the change of card %1").arg(cid));
    const int holders = call.value(0).toInt();
    if (holders == 0)
        return refused<Kind>(UnknownCardText);
    if (holders > 1)
        throw DbError(QStringLiteral("card %1 is held by %2 members").arg(cid).arg(holders));
    // A NULL after means the card does not cover the change. Without tooLowText (Floor::None),
    // UnknownCardText is shown instead.
    if (call.value(1).isNull())
        return refused<Kind>(tooLowText ? tooLowText : UnknownCardText);
    // Beyond the range the guard, not committed, undoes the change.
    const std::optional<FixedAmount<Kind>> after = storedAmount<Kind>(call.value(1));
    if (!after)
        return BalanceChange<Kind>{BalanceOutOfRangeText(cid), {}, {}};
    const bool repeated = call.value(2).toBool();
    guard.commit();
    // The balance before is after minus change: after 70 with change -30 gives 100.
    return BalanceChange<Kind>{QString(), *after - change, *after, repeated};
}

template <AmountKind Kind>
BalanceChange<Kind> changeBalance(const QSqlDatabase &db, const QString &column, const QString &cid,
                                  FixedAmount<Kind> change, Floor floor, const char *tooLowText,
                                  const QString &requestKey = {})
{
    if (atHeadOffice(db))
        return changeBalanceAtHeadOffice(db, column, cid, change, floor, tooLowText, requestKey);
    WriteGuard guard(db);
    const Db::Dialect dialect = Db::Dialect::of(db);
    // Every %1 in the text is filled by the single sql.arg(column) below. coalesce counts a NULL
    // balance as 0.
    QString sql = QStringLiteral("Update HuiYuan Set %1 = ") + dialect.roundedMoney(QStringLiteral("coalesce(%1, 0) + :Change"))
                  + QStringLiteral(" where CID = :CID");
    if (floor == Floor::Covered)
        // Compared as Money keeps it: a stored 0.30000000000000004 covers 0.3.
        sql += QStringLiteral(" and ") + dialect.roundedMoney(QStringLiteral("coalesce(%1, 0)")) + QStringLiteral(" >= :Taken");
    sql += QStringLiteral(" RETURNING %1");
    SqlQuery update(db);
    update.prepare(sql.arg(column)).bind(QStringLiteral(":Change"), change.toDb()).bind(QStringLiteral(":CID"), cid);
    if (floor == Floor::Covered)
        update.bind(QStringLiteral(":Taken"), (-change).toDb());
    update.exec();
    int rows = 0;
    std::optional<FixedAmount<Kind>> after;
    // Counts the rows that RETURNING gives back; more than one means the card is shared, and the
    // throw leaves the change uncommitted.
    while (update.next()) {
        ++rows;
        after = storedAmount<Kind>(update.value(0));
    }
    if (rows > 1)
        throw DbError(QStringLiteral("card %1 is held by %2 members").arg(cid).arg(rows));
    // No row changed. readBalance, read inside the same write, tells an unknown card, a shared
    // card and a stored balance beyond range apart from a balance that is only too low.
    if (rows == 0) {
        const Balance<Kind> now = readBalance<Kind>(db, column, cid);
        if (now.rows == 0)
            return refused<Kind>(UnknownCardText);
        if (now.rows > 1)
            throw DbError(QStringLiteral("card %1 is held by %2 members").arg(cid).arg(now.rows));
        if (!now.money)
            return BalanceChange<Kind>{BalanceOutOfRangeText(cid), {}, {}};
        return refused<Kind>(tooLowText ? tooLowText : UnknownCardText);
    }
    // A balance stored beyond the range, or taken beyond it by this change: the
    // guard, not committed, undoes the change.
    if (!after)
        return BalanceChange<Kind>{BalanceOutOfRangeText(cid), {}, {}};
    guard.commit();
    // Balance 50 debited by 30 returns 20, so before is 20 - (-30) = 50.
    return BalanceChange<Kind>{QString(), *after - change, *after};
}

} // namespace

std::optional<Money> StoredBalance(const QVariant &value)
{
    return storedAmount<AmountKind::Money>(value);
}

std::optional<Points> StoredPoints(const QVariant &value)
{
    return storedAmount<AmountKind::Points>(value);
}

QString BalanceOutOfRangeText(const QString &cid)
{
    return QStringLiteral("卡号%1的储值或积分超出允许的范围，该卡不能使用，请联系管理员！").arg(cid);
}

bool IsAmountBeyondRange(const QString &typed)
{
    // Matches plain decimals such as "12", "12." or ".5", with no exponent and no separators.
    static const QRegularExpression decimal(QStringLiteral("^[-+]?(\\d+\\.?\\d*|\\.\\d+)$"));
    const QString text = typed.trimmed();
    // True only for text that looks like a decimal yet fails Money::parse, so "abc" gives false.
    return decimal.match(text).hasMatch() && !Money::parse(text);
}

LedgerResult DebitStoredValue(const QSqlDatabase &db, const QString &cid, Money amount)
{
    // Refused before negating: -amount would turn a negative debit into an addition that always
    // passes the Covered check.
    if (amount.isNegative())
        return refused(BalanceTooLowText);
    return changeBalance(db, QStringLiteral("ChuZhi"), cid, -amount, Floor::Covered, BalanceTooLowText);
}

LedgerResult TopUpStoredValue(const QSqlDatabase &db, const QString &cid, Money amount, const QString &requestKey)
{
    // With no floor and no tooLowText, an UPDATE that matches no row can only mean an unknown
    // card.
    return changeBalance(db, QStringLiteral("ChuZhi"), cid, amount, Floor::None, nullptr, requestKey);
}

PointsResult AddPoints(const QSqlDatabase &db, const QString &cid, Points points, const QString &requestKey)
{
    return changeBalance(db, QStringLiteral("JiFen"), cid, points, Floor::None, nullptr, requestKey);
}

PointsResult DeductPoints(const QSqlDatabase &db, const QString &cid, Points points, const QString &requestKey)
{
    // Checked for the same reason as in DebitStoredValue: negating a negative deduction would add
    // points.
    if (points.isNegative())
        return refused<AmountKind::Points>(PointsTooLowText);
    return changeBalance(db, QStringLiteral("JiFen"), cid, -points, Floor::Covered, PointsTooLowText, requestKey);
}

bool SettleMemberRequest(const QSqlDatabase &db, const QString &requestKey)
{
    // head office's member_request_settle runs in a write of its own, and its boolean is returned
    // as it came.
    WriteGuard write(db);
    const bool made =
        ScalarValue(QStringLiteral("SELECT member_request_settle(:Key)"), {{QStringLiteral("Key"), requestKey}}, db).toBool();
    write.commit();
    return made;
}

LedgerResult ConsumeReservedVouchers(const QSqlDatabase &db, const VoucherUse &use, Money amount)
{
    WriteGuard guard(db);
    const QVariantMap reserved{{QStringLiteral("SellNum"), use.SellNum}, {QStringLiteral("XiaoFeiUID"), use.XiaoFeiUID}};
    // Reads the vouchers reserved for this ticket and user (StateID 1) inside the write and adds
    // up their JinE.
    SqlQuery vouchers = Exec(QStringLiteral("Select JinE from DaiJinQuan Where StateID = 1 and XiaoFeiUID = :XiaoFeiUID "
                                            "and SellNum = :SellNum"),
                             reserved, db);
    int count = 0;
    Money total;
    while (vouchers.next()) {
        ++count;
        total += Money::fromDb(vouchers.value(0));
    }
    // The reserved total must equal amount exactly. Otherwise nothing is written, and before and
    // after both report the total found.
    if (total != amount)
        return LedgerResult{QString::fromUtf8(VouchersChangedText), total, total};
    // Uses the same WHERE as the read, so only vouchers still reserved move to StateID 2. A NULL
    // name or store field is written as an empty string.
    SqlQuery update = Exec(
        QStringLiteral("Update DaiJinQuan Set StateID = 2, State = :State, XiaoFeiUName = :XiaoFeiUName, "
                       "XiaoFeiDt = :XiaoFeiDt, HostID = :HostID, ShiYongDianPuName = :ShiYongDianPuName, "
                       "ShiYongDianPuBianHao = :ShiYongDianPuBianHao Where StateID = 1 and XiaoFeiUID = :XiaoFeiUID "
                       "and SellNum = :SellNum"),
        {{QStringLiteral("State"), QStringLiteral("已使用")},
         {QStringLiteral("XiaoFeiUName"), use.XiaoFeiUName.isNull() ? QStringLiteral("") : use.XiaoFeiUName},
         {QStringLiteral("XiaoFeiDt"), Db::dateTimeText(use.XiaoFeiDt)},
         {QStringLiteral("HostID"), use.HostID},
         {QStringLiteral("ShiYongDianPuName"), use.ShiYongDianPuName.isNull() ? QStringLiteral("") : use.ShiYongDianPuName},
         {QStringLiteral("ShiYongDianPuBianHao"),
          use.ShiYongDianPuBianHao.isNull() ? QStringLiteral("") : use.ShiYongDianPuBianHao},
         {QStringLiteral("XiaoFeiUID"), use.XiaoFeiUID},
         {QStringLiteral("SellNum"), use.SellNum}},
        db);
    // A count different from the read means the vouchers changed between the two statements. The
    // throw leaves the write uncommitted.
    if (update.rowsAffected() != count)
        throw DbError(QStringLiteral("the vouchers of ticket %1 changed meanwhile").arg(use.SellNum));
    guard.commit();
    // Reports the total used up as before and zero as after.
    return LedgerResult{QString(), total, Money()};
}

LedgerResult ChargeCardForTicket(const QSqlDatabase &db, const CardCharge &charge)
{
    WriteGuard write(db);
    const QString answer =
        ScalarValue(QStringLiteral("SELECT charge_card_for_ticket(:DianPuBianHao, :SellNum, :HuiYuanKaHao, :ChuZhiKa, "
                                   ":JiFen, CAST(:CreateDt AS timestamp))"),
                    {{QStringLiteral("DianPuBianHao"), charge.DianPuBianHao},
                     {QStringLiteral("SellNum"), charge.SellNum},
                     {QStringLiteral("HuiYuanKaHao"), charge.HuiYuanKaHao},
                     {QStringLiteral("ChuZhiKa"), charge.ChuZhiKa.toDb()},
                     {QStringLiteral("JiFen"), charge.JiFen.toDb()},
                     {QStringLiteral("CreateDt"), Db::dateTimeText(charge.CreateDt)}},
                    db)
            .toString();
    // charge_card_for_ticket answers "unknown", "low", or an empty string for success. Any other
    // answer is a DbError, and the write stays uncommitted.
    if (answer == QLatin1String("unknown"))
        return refused(UnknownCardText);
    if (answer == QLatin1String("low"))
        return refused(BalanceTooLowText);
    if (!answer.isEmpty())
        throw DbError(QStringLiteral("head office answered the charge of ticket %1 with %2").arg(charge.SellNum, answer));
    write.commit();
    // The hook runs only after a successful commit, and only when one is set.
    if (AfterTicketChargeCommitted)
        AfterTicketChargeCommitted();
    return LedgerResult{};
}

namespace {

// Runs one of head office's ticket-charge functions (statement names it and takes
// the store, the ticket and the time) in a write of its own; its yes or no.
bool ticketChargeCall(const QSqlDatabase &db, const QString &statement, const QString &store, const QString &sellNum,
                      const QDateTime &now)
{
    // Each call commits on its own, independent of any write the caller may have open.
    WriteGuard write(db);
    const bool done = ScalarValue(statement,
                                  {{QStringLiteral("DianPuBianHao"), store},
                                   {QStringLiteral("SellNum"), sellNum},
                                   {QStringLiteral("At"), Db::dateTimeText(now)}},
                                  db)
                          .toBool();
    write.commit();
    return done;
}

} // namespace

bool GiveBackTicketCharge(const QSqlDatabase &db, const QString &store, const QString &sellNum, const QDateTime &now)
{
    return ticketChargeCall(
        db, QStringLiteral("SELECT give_back_ticket_charge(:DianPuBianHao, :SellNum, CAST(:At AS timestamp))"), store,
        sellNum, now);
}

bool SettleTicketCharge(const QSqlDatabase &db, const QString &store, const QString &sellNum, const QDateTime &now)
{
    return ticketChargeCall(
        db, QStringLiteral("SELECT settle_ticket_charge(:DianPuBianHao, :SellNum, CAST(:At AS timestamp))"), store,
        sellNum, now);
}

QList<CardCharge> OpenTicketCharges(const QSqlDatabase &db, const QString &store, const QDateTime &before)
{
    SqlQuery query = Exec(QStringLiteral("SELECT sellnum, huiyuankahao, chuzhika, jifen FROM "
                                         "open_ticket_charges(:DianPuBianHao, CAST(:Before AS timestamp))"),
                          {{QStringLiteral("DianPuBianHao"), store}, {QStringLiteral("Before"), Db::dateTimeText(before)}}, db);
    QList<CardCharge> charges;
    // The store comes from the argument. CreateDt is left empty because the query does not select
    // it.
    while (query.next())
        charges << CardCharge{store, query.value(0).toString(), query.value(1).toString(), Money::fromDb(query.value(2)),
                              Points::fromDb(query.value(3)), {}};
    return charges;
}
