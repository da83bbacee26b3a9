#include "MemberLedgers.h"

#include "Database.h"

#include <QVariantList>

namespace {

LedgerResult refused(const char *text)
{
    return LedgerResult{QString::fromUtf8(text), {}, {}};
}

// How many rows carry the card, and the balance of the one that does.
struct Balance
{
    int rows = 0;
    Money money;
};

Balance readBalance(const QSqlDatabase &db, const QString &column, const QString &cid)
{
    SqlQuery query(db);
    query.prepare(QStringLiteral("Select %1 from HuiYuan where CID = :CID").arg(column)).bind(QStringLiteral(":CID"), cid).exec();
    Balance balance;
    while (query.next()) {
        ++balance.rows;
        balance.money = Money::fromDb(query.value(0));
    }
    return balance;
}

enum class Floor { None, Covered };

// One statement changes a balance column of the card by change; with Floor::Covered
// only where the balance covers what is taken. The database decides under its row
// lock, so two counters taking from one card at once never take it below what it
// holds and never lose one of the two changes. The statement returns the new balance;
// a card held by more than one member changes nothing (DbError, the write rolls back).
LedgerResult changeBalance(const QSqlDatabase &db, const QString &column, const QString &cid, Money change,
                           Floor floor, const char *tooLowText)
{
    WriteGuard guard(db);
    const Db::Dialect dialect = Db::Dialect::of(db);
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
    Money after;
    while (update.next()) {
        ++rows;
        after = Money::fromDb(update.value(0));
    }
    if (rows > 1)
        throw DbError(QStringLiteral("card %1 is held by %2 members").arg(cid).arg(rows));
    if (rows == 0) {
        const Balance now = readBalance(db, column, cid);
        if (now.rows == 0)
            return refused(UnknownCardText);
        if (now.rows > 1)
            throw DbError(QStringLiteral("card %1 is held by %2 members").arg(cid).arg(now.rows));
        return refused(tooLowText ? tooLowText : UnknownCardText);
    }
    guard.commit();
    return LedgerResult{QString(), after - change, after};
}

} // namespace

LedgerResult DebitStoredValue(const QSqlDatabase &db, const QString &cid, Money amount)
{
    if (amount.isNegative())
        return refused(BalanceTooLowText);
    return changeBalance(db, QStringLiteral("ChuZhi"), cid, -amount, Floor::Covered, BalanceTooLowText);
}

LedgerResult TopUpStoredValue(const QSqlDatabase &db, const QString &cid, Money amount)
{
    return changeBalance(db, QStringLiteral("ChuZhi"), cid, amount, Floor::None, nullptr);
}

LedgerResult AddPoints(const QSqlDatabase &db, const QString &cid, Points points)
{
    return changeBalance(db, QStringLiteral("JiFen"), cid, points, Floor::None, nullptr);
}

LedgerResult DeductPoints(const QSqlDatabase &db, const QString &cid, Points points)
{
    if (points.isNegative())
        return refused(PointsTooLowText);
    return changeBalance(db, QStringLiteral("JiFen"), cid, -points, Floor::Covered, PointsTooLowText);
}

LedgerResult ConsumeReservedVouchers(const QSqlDatabase &db, const VoucherUse &use, Money amount)
{
    WriteGuard guard(db);
    const QVariantMap reserved{{QStringLiteral("SellNum"), use.SellNum}, {QStringLiteral("XiaoFeiUID"), use.XiaoFeiUID}};
    SqlQuery vouchers = Exec(QStringLiteral("Select JinE from DaiJinQuan Where StateID = 1 and XiaoFeiUID = :XiaoFeiUID "
                                            "and SellNum = :SellNum"),
                             reserved, db);
    int count = 0;
    Money total;
    while (vouchers.next()) {
        ++count;
        total += Money::fromDb(vouchers.value(0));
    }
    if (total != amount)
        return LedgerResult{QString::fromUtf8(VouchersChangedText), total, total};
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
    if (update.rowsAffected() != count)
        throw DbError(QStringLiteral("the vouchers of ticket %1 changed meanwhile").arg(use.SellNum));
    guard.commit();
    return LedgerResult{QString(), total, Money()};
}

namespace {

const QString ChargeKey = QStringLiteral(" where DianPuBianHao = :DianPuBianHao and SellNum = :SellNum");

QVariantMap chargeKey(const QString &store, const QString &sellNum)
{
    return {{QStringLiteral("DianPuBianHao"), store}, {QStringLiteral("SellNum"), sellNum}};
}

// The values of a charge's record.
QVariantMap chargeValues(const CardCharge &charge)
{
    return {{QStringLiteral("DianPuBianHao"), charge.DianPuBianHao},
            {QStringLiteral("SellNum"), charge.SellNum},
            {QStringLiteral("HuiYuanKaHao"), charge.HuiYuanKaHao},
            {QStringLiteral("ChuZhiKa"), charge.ChuZhiKa.toDb()},
            {QStringLiteral("JiFen"), charge.JiFen.toDb()},
            {QStringLiteral("CreateDt"), Db::dateTimeText(charge.CreateDt)}};
}

// The card and amounts of a record; the card credited when giving back.
struct RecordedCharge
{
    QString card;
    Money storedValue;
    Points points;
};

// Marks the ticket's charge given back if it is not yet (the row count decides) and
// credits the card, in the caller's write. False when there was nothing to give back.
bool giveBackInWrite(const QSqlDatabase &db, const QString &store, const QString &sellNum, const QDateTime &now)
{
    SqlQuery marked(db);
    marked
        .prepare(QStringLiteral("Update HuiYuanKouKuan Set TuiHui = 1, TuiHuiDt = :TuiHuiDt") + ChargeKey
                 + QStringLiteral(" and TuiHui = 0 RETURNING HuiYuanKaHao, ChuZhiKa, JiFen"))
        .bind(QStringLiteral(":TuiHuiDt"), Db::dateTimeText(now))
        .bind(QStringLiteral(":DianPuBianHao"), store)
        .bind(QStringLiteral(":SellNum"), sellNum)
        .exec();
    if (!marked.next())
        return false;
    const RecordedCharge charge{marked.value(0).toString(), Money::fromDb(marked.value(1)), Points::fromDb(marked.value(2))};
    if (!charge.points.isZero() && !AddPoints(db, charge.card, -charge.points))
        throw DbError(QStringLiteral("the points cannot go back to card %1").arg(charge.card));
    if (!charge.storedValue.isZero() && !TopUpStoredValue(db, charge.card, charge.storedValue))
        throw DbError(QStringLiteral("the stored value cannot go back to card %1").arg(charge.card));
    return true;
}

} // namespace

LedgerResult ChargeCardForTicket(const QSqlDatabase &db, const CardCharge &charge)
{
    WriteGuard write(db);
    const QVariantMap key = chargeKey(charge.DianPuBianHao, charge.SellNum);
    SqlQuery inserted = Exec(QStringLiteral("Insert Into HuiYuanKouKuan(DianPuBianHao, SellNum, HuiYuanKaHao, ChuZhiKa, "
                                            "JiFen, CreateDt, TuiHui) Values(:DianPuBianHao, :SellNum, :HuiYuanKaHao, "
                                            ":ChuZhiKa, :JiFen, :CreateDt, 0) ON CONFLICT (DianPuBianHao, SellNum) DO NOTHING"),
                             chargeValues(charge), db);
    if (inserted.rowsAffected() == 0) {
        // The ticket was charged before (its reply may have been lost).
        SqlQuery earlier =
            Exec(QStringLiteral("Select HuiYuanKaHao, ChuZhiKa, JiFen, TuiHui from HuiYuanKouKuan") + ChargeKey, key, db);
        if (!earlier.next())
            throw DbError(QStringLiteral("the charge of ticket %1 changed meanwhile").arg(charge.SellNum));
        const bool open = earlier.value(3).toInt() == 0;
        if (open && earlier.value(0).toString() == charge.HuiYuanKaHao
            && Money::fromDb(earlier.value(1)) == charge.ChuZhiKa && Points::fromDb(earlier.value(2)) == charge.JiFen) {
            write.commit();
            return LedgerResult{};
        }
        if (open)
            giveBackInWrite(db, charge.DianPuBianHao, charge.SellNum, charge.CreateDt);
        SqlQuery renewed = Exec(QStringLiteral("Update HuiYuanKouKuan Set HuiYuanKaHao = :HuiYuanKaHao, ChuZhiKa = :ChuZhiKa, "
                                               "JiFen = :JiFen, CreateDt = :CreateDt, TuiHui = 0, TuiHuiDt = NULL")
                                    + ChargeKey + QStringLiteral(" and TuiHui = 1"),
                                chargeValues(charge), db);
        if (renewed.rowsAffected() != 1)
            throw DbError(QStringLiteral("the charge of ticket %1 changed meanwhile").arg(charge.SellNum));
    }
    if (!charge.HuiYuanKaHao.trimmed().isEmpty()) {
        const LedgerResult added = AddPoints(db, charge.HuiYuanKaHao, charge.JiFen);
        if (!added)
            return added;
    }
    if (!charge.ChuZhiKa.isZero()) {
        const LedgerResult debited = DebitStoredValue(db, charge.HuiYuanKaHao, charge.ChuZhiKa);
        if (!debited)
            return debited;
    }
    write.commit();
    if (AfterTicketChargeCommitted)
        AfterTicketChargeCommitted();
    return LedgerResult{};
}

bool GiveBackTicketCharge(const QSqlDatabase &db, const QString &store, const QString &sellNum, const QDateTime &now)
{
    WriteGuard write(db);
    const bool given = giveBackInWrite(db, store, sellNum, now);
    write.commit();
    return given;
}

QList<CardCharge> OpenTicketCharges(const QSqlDatabase &db, const QString &store, const QDateTime &before)
{
    SqlQuery query = Exec(QStringLiteral("Select SellNum, HuiYuanKaHao, ChuZhiKa, JiFen from HuiYuanKouKuan where "
                                         "DianPuBianHao = :DianPuBianHao and TuiHui = 0 and CreateDt < :Before order by CreateDt"),
                          {{QStringLiteral("DianPuBianHao"), store}, {QStringLiteral("Before"), Db::dateTimeText(before)}}, db);
    QList<CardCharge> charges;
    while (query.next())
        charges << CardCharge{store, query.value(0).toString(), query.value(1).toString(), Money::fromDb(query.value(2)),
                              Points::fromDb(query.value(3)), {}};
    return charges;
}
