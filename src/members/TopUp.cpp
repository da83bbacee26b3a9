#include "TopUp.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "ColumnWidths.h"
#include "Database.h"
#include "GoodsSearch.h"
#include "MemberLedgers.h"
#include "MyDataModule.h"
#include "Users.h"

#include <optional>

namespace {

TopUpResult refused(const char *text, TopUpResult::Box box)
{
    TopUpResult result;
    result.refusal = QString::fromUtf8(text);
    result.select = box;
    return result;
}

// The card's refusal: a balance beyond the range is said as such, anything else
// (no such card, several) as the failed top-up.
TopUpResult ledgerRefused(const LedgerResult &changed, const QString &card)
{
    TopUpResult result = refused(TopUpFailedText, TopUpResult::Box::KaHao);
    if (changed.refusal == BalanceOutOfRangeText(card))
        result.refusal = changed.refusal;
    return result;
}

// Changes back a top-up made at head office whose record the shop could not write.
void takeBackTopUp(const QSqlDatabase &members, const QString &card, Money amount)
{
    try {
        if (!TopUpStoredValue(members, card, -amount))
            throw DbError(QStringLiteral("the card is gone"));
    } catch (const std::exception &error) {
        LogError("changing back a top-up without its record",
                 QStringLiteral("card %1, amount %2: %3").arg(card, amount.text(), QString::fromUtf8(error.what())));
    }
}

} // namespace

TopUpResult TopUpCard(const QSqlDatabase &members, const TopUpInput &input)
{
    const QString card = input.KaHao.trimmed();
    if (card.isEmpty())
        return refused(SwipeCardText, TopUpResult::Box::KaHao);
    if (input.YuZhi.trimmed().isEmpty())
        return refused(SwipeCardText, TopUpResult::Box::YuZhi);
    const QString typed = input.ChongZhi.trimmed();
    if (typed.isEmpty() || typed == QLatin1String("0"))
        return refused(TopUpAmountMissingText, TopUpResult::Box::ChongZhi);
    const std::optional<Money> parsed = Money::parse(typed);
    if (!parsed) {
        if (IsAmountBeyondRange(typed))
            return refused(TopUpAmountOutOfRangeText, TopUpResult::Box::ChongZhi);
        return refused(TopUpFailedText, TopUpResult::Box::KaHao);
    }

    const Money amount = parsed->displayed();
    const QString amountText = amount.text();
    const QString name = input.Name.trimmed();
    const QDateTime now = Clock::now();
    // Members at head office: the balance changes there first, in a write of its own,
    // and no shop write is open across the call; should the shop's record then fail,
    // the balance is changed back, so no top-up stays on a card without its record.
    const QSqlDatabase shop = Db::connection();
    const bool apart = members.connectionName() != shop.connectionName();
    LedgerResult changed;
    try {
        if (apart) {
            changed = TopUpStoredValue(members, card, amount);
            if (!changed)
                return ledgerRefused(changed, card);
        }
    } catch (const std::exception &error) {
        LogError("top-up", QString::fromUtf8(error.what()));
        return refused(TopUpFailedText, TopUpResult::Box::KaHao);
    }
    try {
        WriteGuard shopWrite(shop);
        std::optional<WriteGuard> memberWrite;   // a savepoint of the shop's write: one database
        if (!apart) {
            memberWrite.emplace(members);
            changed = TopUpStoredValue(members, card, amount);
            if (!changed)
                return ledgerRefused(changed, card);
        }

        const QVariantMap record{{QStringLiteral("Name"), name},
                                 {QStringLiteral("CID"), card},
                                 {QStringLiteral("ChongZhi"), amount.toDb()},
                                 {QStringLiteral("CreateDt"), Db::dateTimeText(now)},
                                 {QStringLiteral("UserName"), App().CurrentUser.UserName},
                                 {QStringLiteral("UserID"), App().CurrentUser.UserID.toInt()},
                                 {QStringLiteral("HostID"), HostID()}};
        ColumnWidths::require(QStringLiteral("ChongZhiRecord"), record);
        Exec(QStringLiteral("Insert Into ChongZhiRecord (Name, CID, ChongZhi, CreateDt, UserName, UserID, HostID, "
                            "Flag)values(:Name, :CID, :ChongZhi, :CreateDt, :UserName, :UserID, :HostID,0)"),
             record, shop);

        TMyDataModule *dm = MyDataModule();
        const bool income = amount > Money();
        if (dm->AddAccountEntry(shop, income ? QStringLiteral("充值") : QStringLiteral("返还充值"), amountText,
                                QStringLiteral("卡号：") + card, income ? QStringLiteral("收入") : QStringLiteral("支出"),
                                now)
            != 1)
            throw DbError(QStringLiteral("the account entry of the top-up of card %1 was not written").arg(card));
        dm->WriteLog(shop, QStringLiteral("充值:") + amountText + QStringLiteral(" 卡号：") + card
                               + QStringLiteral(" 操作人：") + App().CurrentUser.UserName);
        if (memberWrite)
            memberWrite->commit();
        shopWrite.commit();
        TopUpResult result;
        result.amount = amount;
        result.before = changed.before;
        result.after = changed.after;
        return result;
    } catch (const std::exception &error) {
        LogError("top-up", QString::fromUtf8(error.what()));
        if (apart)
            takeBackTopUp(members, card, amount);
        return refused(TopUpFailedText, TopUpResult::Box::KaHao);
    }
}

SqlStatement AllTopUpRecords()
{
    return {QStringLiteral("Select * From ChongZhiRecord"), {}};
}

SqlStatement TopUpRecords(TimeRange range, const QDateTime &start, const QDateTime &end, const QString &keyword)
{
    SqlStatement statement{QStringLiteral("Select * From ChongZhiRecord where ")
                               + TimeRangeCondition(QStringLiteral("CreateDt"), range),
                           TimeRangeParams(range, start, end)};
    const QString cleaned = GoodsSearch::cleanKeyword(keyword);
    if (!cleaned.isEmpty()) {
        statement.sql += QStringLiteral(" and (Name like :Key ESCAPE '\\' or UserName like :Key ESCAPE '\\' "
                                        "or CID like :Key ESCAPE '\\')");
        statement.params.insert(QStringLiteral("Key"), Db::likeContains(cleaned));
    }
    return statement;
}

QString ClearTopUpRecords(const QList<qint64> &ids)
{
    if (!HasPermission(26))
        return QString::fromUtf8(NoRightText);
    const QSqlDatabase shop = Db::connection();
    WriteGuard write(shop);
    QString deleted;
    SqlQuery remove(shop);
    remove.prepare(QStringLiteral("Delete from ChongZhiRecord where ID = :ID"));   // prepared once for all rows
    for (const qint64 id : ids) {
        remove.bind(QStringLiteral(":ID"), id).exec();
        if (remove.rowsAffected() != 1)
            throw DbError(QStringLiteral("the top-up record %1 is gone").arg(id));
        deleted += QString::number(id) + QLatin1Char(',');
    }
    TMyDataModule *dm = MyDataModule();
    dm->WriteLog(shop, QStringLiteral("清空充值记录， 操作人：") + App().CurrentUser.UserName);
    if (dm->RecordDeletion(shop, QStringLiteral("ChongZhiRecord"), deleted) != 1)
        throw DbError(QStringLiteral("the deletion of the top-up records was not recorded"));
    write.commit();
    return QString();
}
