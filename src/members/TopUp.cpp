/*
 * Tops up a member's stored-value card and keeps the shop's top-up records. TopUpCard checks the
 * typed card number, balance box and amount, builds a MemberRequests request and makes sure its
 * record fits ChongZhiRecord's columns before anything is written. It then takes one of two paths.
 * When members share the shop's connection, the balance change and the record go in one write.
 * Otherwise topUpAtHeadOffice changes the balance at head office under the request's key, and
 * RecordTopUp writes the shop's record afterwards. TopUpCard reports every failure as a
 * TopUpResult with a refusal and the box to select. The listing and clearing functions work on the
 * shop connection alone.
 */
#include "TopUp.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "ColumnWidths.h"
#include "Database.h"
#include "GoodsSearch.h"
#include "Logging.h"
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
    // Only the out-of-range text is passed on as it stands; any other ledger refusal becomes the
    // generic failure, so the user sees one of just two messages.
    if (changed.refusal == BalanceOutOfRangeText(card))
        result.refusal = changed.refusal;
    return result;
}

QVariantMap recordOf(const MemberRequests::Request &request)
{
    // The keys match the named parameters of the insert in writeRecord, and TopUpCard also passes
    // this map to the column-width check before any write.
    return {{QStringLiteral("Name"), request.name},
            {QStringLiteral("CID"), request.cid},
            {QStringLiteral("ChongZhi"), request.amount.toDb()},
            {QStringLiteral("CreateDt"), Db::dateTimeText(request.createDt)},
            {QStringLiteral("UserName"), request.userName},
            {QStringLiteral("UserID"), request.userId},
            {QStringLiteral("HostID"), request.hostId}};
}

// The record, account entry and log line of the top-up, in the caller's write.
void writeRecord(const QSqlDatabase &shop, const MemberRequests::Request &request)
{
    const QVariantMap record = recordOf(request);
    ColumnWidths::require(QStringLiteral("ChongZhiRecord"), record);
    Exec(QStringLiteral("Insert Into ChongZhiRecord (Name, CID, ChongZhi, CreateDt, UserName, UserID, HostID, "
                        "Flag)values(:Name, :CID, :ChongZhi, :CreateDt, :UserName, :UserID, :HostID,0)"),
         record, shop);
    TMyDataModule *dm = MyDataModule();
    const QString amountText = request.amount.text();
    // A positive amount is booked as income "充值"; zero or less as an outgoing "返还充值".
    const bool income = request.amount > Money();
    // Throwing here keeps the caller's write from being committed, so no record exists without its
    // account entry.
    if (dm->AddAccountEntry(shop, income ? QStringLiteral("充值") : QStringLiteral("返还充值"), request.amount,
                            QStringLiteral("卡号：") + request.cid, income ? QStringLiteral("收入") : QStringLiteral("支出"),
                            request.createDt)
        != 1)
        throw DbError(QStringLiteral("the account entry of the top-up of card %1 was not written").arg(request.cid));
    dm->WriteLog(shop, QStringLiteral("充值:") + amountText + QStringLiteral(" 卡号：") + request.cid
                           + QStringLiteral(" 操作人：") + request.userName);
}

TopUpResult stored(Money amount, const LedgerResult &changed)
{
    TopUpResult result;
    result.amount = amount;
    result.before = changed.before;
    result.after = changed.after;
    return result;
}

// Members at head office: the request is kept in the shop, head office makes the
// change once for its key, then the shop's record follows (no shop write is open
// across the call). A failure after head office made the change leaves the request
// in the shop: asked again, or finished at the next member action, it is recorded
// without a second change.
TopUpResult topUpAtHeadOffice(const QSqlDatabase &members, const QSqlDatabase &shop, MemberRequests::Request request)
{
    using namespace MemberRequests;
    try {
        // Begin keeps the request in the shop and returns it with the key head office uses to make
        // the change once.
        request = Begin(members, shop, request);
        const LedgerResult changed = TopUpStoredValue(members, request.cid, request.amount, request.key);
        if (!changed) {
            // Head office refused, so the kept request is dropped; otherwise it would be recorded
            // later as a top-up that never happened.
            Forget(shop, request.key);
            return ledgerRefused(changed, request.cid);
        }
        // The optional hook runs after head office has changed the balance and before the shop
        // records it.
        if (AfterRequestCommitted)
            AfterRequestCommitted();
        RecordTopUp(shop, request);
        return stored(request.amount, changed);
    } catch (const std::exception &error) {
        qCWarning(lcMembers).noquote() << "top-up:" << QString::fromUtf8(error.what());
        return refused(TopUpFailedText, TopUpResult::Box::KaHao);
    }
}

} // namespace

bool RecordTopUp(const QSqlDatabase &shop, const MemberRequests::Request &request)
{
    WriteGuard write(shop);
    // Forget comes first in the write: when the request is already gone, it has been recorded
    // before, and nothing is written twice.
    if (!MemberRequests::Forget(shop, request.key))
        return false;
    writeRecord(shop, request);
    write.commit();
    return true;
}

TopUpResult TopUpCard(const QSqlDatabase &members, const TopUpInput &input)
{
    const QString card = input.KaHao.trimmed();
    if (card.isEmpty())
        return refused(SwipeCardText, TopUpResult::Box::KaHao);
    if (input.YuZhi.trimmed().isEmpty())
        return refused(SwipeCardText, TopUpResult::Box::YuZhi);
    const QString typed = input.ChongZhi.trimmed();
    // Only the exact text "0" counts as missing; other zero spellings go on to parsing.
    if (typed.isEmpty() || typed == QLatin1String("0"))
        return refused(TopUpAmountMissingText, TopUpResult::Box::ChongZhi);
    const std::optional<Money> parsed = Money::parse(typed);
    if (!parsed) {
        // Text that does not parse is either a number beyond the range, refused on the amount box,
        // or anything else, refused as a failed top-up on the card box.
        if (IsAmountBeyondRange(typed))
            return refused(TopUpAmountOutOfRangeText, TopUpResult::Box::ChongZhi);
        return refused(TopUpFailedText, TopUpResult::Box::KaHao);
    }

    const Money amount = parsed->displayed();
    MemberRequests::Request request = MemberRequests::Make(MemberRequests::Kind::TopUp, card, amount, Clock::now());
    request.name = input.Name.trimmed();
    // The widths are checked before either path writes, so an over-long name or number never
    // leaves a head-office change without a shop record.
    if (const auto excess = ColumnWidths::tooLong(QStringLiteral("ChongZhiRecord"), recordOf(request))) {
        qCWarning(lcMembers).noquote() << "top-up:" << excess->message;
        return refused(TopUpFailedText, TopUpResult::Box::KaHao);
    }
    const QSqlDatabase shop = Db::connection();
    // Members are at head office exactly when their connection's name differs from the shop's.
    if (members.connectionName() != shop.connectionName())
        return topUpAtHeadOffice(members, shop, request);
    // One database: the balance and the record in one write.
    try {
        WriteGuard write(shop);
        // No request key is passed here: the change and the record commit or fail together.
        const LedgerResult changed = TopUpStoredValue(members, card, amount);
        if (!changed)
            return ledgerRefused(changed, card);
        writeRecord(shop, request);
        write.commit();
        return stored(amount, changed);
    } catch (const std::exception &error) {
        qCWarning(lcMembers).noquote() << "top-up:" << QString::fromUtf8(error.what());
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
    // A keyword that is empty after cleaning adds no filter, leaving only the time-range
    // condition.
    const QString cleaned = GoodsSearch::cleanKeyword(keyword);
    if (!cleaned.isEmpty()) {
        // The same pattern, with a backslash as escape, is matched against the name, the operator
        // and the card number.
        statement.sql += QStringLiteral(" and (Name like :Key ESCAPE '\\' or UserName like :Key ESCAPE '\\' "
                                        "or CID like :Key ESCAPE '\\')");
        statement.params.insert(QStringLiteral("Key"), Db::likeContains(cleaned));
    }
    return statement;
}

QString ClearTopUpRecords(const QList<qint64> &ids)
{
    // Without permission 26 nothing is deleted and the refusal text is returned.
    if (!HasPermission(26))
        return QString::fromUtf8(NoRightText);
    const QSqlDatabase shop = Db::connection();
    WriteGuard write(shop);
    QString deleted;
    SqlQuery remove(shop);
    remove.prepare(QStringLiteral("Delete from ChongZhiRecord where ID = :ID"));   // prepared once for all rows
    for (const qint64 id : ids) {
        remove.bind(QStringLiteral(":ID"), id).exec();
        // Any record that is not deleted exactly once throws before the commit, so either every
        // listed record is removed or none is.
        if (remove.rowsAffected() != 1)
            throw DbError(QStringLiteral("the top-up record %1 is gone").arg(id));
        // The ids are collected for the deletion record, each followed by a comma, as in "3,7,".
        deleted += QString::number(id) + QLatin1Char(',');
    }
    TMyDataModule *dm = MyDataModule();
    dm->WriteLog(shop, QStringLiteral("清空充值记录， 操作人：") + App().CurrentUser.UserName);
    // The log line and the deletion record are written even for an empty id list, with an empty id
    // text.
    if (dm->RecordDeletion(shop, QStringLiteral("ChongZhiRecord"), deleted) != 1)
        throw DbError(QStringLiteral("the deletion of the top-up records was not recorded"));
    write.commit();
    return QString();
}
