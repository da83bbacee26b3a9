#include "MemberLedgers.h"

#include "Database.h"

#include <QVariantList>

namespace {

LedgerResult refused(const char *text)
{
    return LedgerResult{QString::fromUtf8(text), {}, {}};
}

// The stored value of a member column of one card, as read (to compare on write) and as Money.
struct Balance
{
    int rows = 0;
    QVariant stored;
    Money money;
};

Balance readBalance(const QSqlDatabase &db, const QString &column, const QString &cid)
{
    SqlQuery query(db);
    query.prepare(QStringLiteral("Select %1 from HuiYuan where CID = :CID").arg(column)).bind(QStringLiteral(":CID"), cid).exec();
    Balance balance;
    while (query.next()) {
        ++balance.rows;
        balance.stored = query.value(0);
    }
    if (balance.rows > 1)
        throw DbError(QStringLiteral("card %1 is held by %2 members").arg(cid).arg(balance.rows));
    if (balance.rows == 1)
        balance.money = Money::fromDb(balance.stored);
    return balance;
}

// Writes the new balance where the row still holds the value read; exactly one row must change.
void writeBalance(const QSqlDatabase &db, const QString &column, const QString &cid, const Balance &old, Money value)
{
    const QVariant stored = old.stored.isNull() ? QVariant(0.0) : old.stored;
    SqlQuery update(db);
    update.prepare(QStringLiteral("Update HuiYuan Set %1 = :New where CID = :CID and coalesce(%1, 0) = :Old").arg(column))
        .bind(QStringLiteral(":New"), value.toDb())
        .bind(QStringLiteral(":CID"), cid)
        .bind(QStringLiteral(":Old"), stored)
        .exec();
    if (update.rowsAffected() != 1)
        throw DbError(QStringLiteral("the %1 of card %2 changed meanwhile").arg(column, cid));
}

// Read-check-write of one balance column: the change is added to the balance; check
// returns a refusal for the balance read, or nullptr to go on.
template <typename Check>
LedgerResult changeBalance(const QSqlDatabase &db, const QString &column, const QString &cid, Money change, Check check)
{
    WriteGuard guard(db);
    const Balance old = readBalance(db, column, cid);
    if (old.rows == 0)
        return refused(UnknownCardText);
    if (const char *refusal = check(old.money))
        return refused(refusal);
    const Money after = old.money + change;
    writeBalance(db, column, cid, old, after);
    guard.commit();
    return LedgerResult{QString(), old.money, after};
}

} // namespace

LedgerResult DebitStoredValue(const QSqlDatabase &db, const QString &cid, Money amount)
{
    return changeBalance(db, QStringLiteral("ChuZhi"), cid, -amount, [amount](Money balance) -> const char * {
        if (amount.isNegative() || balance < amount)
            return BalanceTooLowText;
        return nullptr;
    });
}

LedgerResult TopUpStoredValue(const QSqlDatabase &db, const QString &cid, Money amount)
{
    return changeBalance(db, QStringLiteral("ChuZhi"), cid, amount, [](Money) -> const char * { return nullptr; });
}

LedgerResult AddPoints(const QSqlDatabase &db, const QString &cid, Points points)
{
    return changeBalance(db, QStringLiteral("JiFen"), cid, points, [](Points) -> const char * { return nullptr; });
}

LedgerResult DeductPoints(const QSqlDatabase &db, const QString &cid, Points points)
{
    return changeBalance(db, QStringLiteral("JiFen"), cid, -points, [points](Points balance) -> const char * {
        if (points.isNegative() || balance < points)
            return PointsTooLowText;
        return nullptr;
    });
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
