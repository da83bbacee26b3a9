/*
 * Keeps each user's stock-taking working list in PanDianTemp, with rows keyed by UID, and turns it
 * into a correction of the book stock in ShangPin plus history rows in PanDianRecord. The working
 * order is: FillFromCategory replaces the list, SetCount stores counted quantities,
 * ComputeGainLoss fills YingKui, and CorrectStock recomputes, records and applies the rows with a
 * gain or loss and then empties the list. The multi-statement writes take one connection and run
 * every statement on it under a WriteGuard, so their steps commit together. The remaining methods
 * only build or run reads over PanDianRecord for browsing batches.
 */
#include "StockTaking.h"

#include "Clock.h"
#include "Database.h"
#include "DocumentNumbers.h"
#include "Logging.h"

namespace {

// A keyword longer than any goods code finds nothing more.
constexpr int KeywordCap = 50;

// The one-entry binding for the :UID placeholder that most statements here filter on.
QVariantMap user(const QString &uid)
{
    return {{QStringLiteral("UID"), uid}};
}

} // namespace

QString StockTaking::NewBatchNumber()
{
    return NewDocumentNumber(QStringLiteral("PanDianRecord"), QStringLiteral("PiHao"));
}

SqlStatement StockTaking::WorkingList(const QString &uid)
{
    // JiaZhi is worked out per row: DanJia 2.5 and ShuLiang 4 give 10. The ID column is copied
    // from ShangPin, so the list comes in goods-ID order.
    return {QStringLiteral("select *,DanJia*ShuLiang as JiaZhi from PanDianTemp where UID = :UID order by ID"), user(uid)};
}

int StockTaking::WorkingListSize(const QString &uid)
{
    return ScalarValue(QStringLiteral("select count(*) from PanDianTemp where UID = :UID"), user(uid)).toInt();
}

int StockTaking::FillFromCategory(const QString &uid, const QString &categoryId)
{
    // The same connection goes to every Exec below, so the delete and the insert run inside the
    // guard's transaction.
    const QSqlDatabase db = Db::connection();
    WriteGuard tx(db);
    // The old rows go first, so a refill never mixes in another category's goods or lists the same
    // ID twice.
    Exec(QStringLiteral("Delete from PanDianTemp where UID = :UID"), user(uid), db);
    // PanDianShuLiang starts equal to ShuLiang and YingKui starts at 0, so an item nobody counts
    // has no gain or loss. The commas around the id keep matches whole: category 7 matches a PIDs
    // path containing ",7," but not one containing ",17,".
    SqlQuery filled = Exec(QStringLiteral("Insert InTo PanDianTemp(ID, UID, Name, BianHao, DanJia, ShuLiang, PanDianShuLiang, "
                                          "YingKui, DanWei) Select ID, :UID, Name, BianHao, DanJia, ShuLiang, ShuLiang, 0, "
                                          "DanWei from ShangPin Where PIDs like :Path escape '\\'"),
                           {{QStringLiteral("UID"), uid},
                            {QStringLiteral("Path"), Db::likeContains(QLatin1Char(',') + categoryId + QLatin1Char(','))}},
                           db);
    // If either Exec throws, this commit is never reached.
    tx.commit();
    // Only the insert's count is returned. The number of rows deleted is not used.
    return filled.rowsAffected();
}

void StockTaking::SetCount(const QString &uid, qint64 goodsId, double counted)
{
    // There is no transaction here. A goodsId that is not in this user's list updates no row and
    // reports nothing.
    Exec(QStringLiteral("Update PanDianTemp Set PanDianShuLiang = :PanDianShuLiang where UID = :UID and ID = :ID"),
         {{QStringLiteral("PanDianShuLiang"), counted}, {QStringLiteral("UID"), uid}, {QStringLiteral("ID"), goodsId}});
}

void StockTaking::ComputeGainLoss(const QString &uid)
{
    // Rounding to 6 places stops float noise from counting as a change: a book stock of
    // 0.30000000000000004 counted as 0.3 gives about -4e-17, which rounds to 0.
    Exec(QStringLiteral("Update PanDianTemp Set YingKui = round(PanDianShuLiang - ShuLiang, 6)  where UID = :UID"), user(uid));
}

StockTaking::Correction StockTaking::CorrectStock(const QString &uid, const QString &batch)
{
    // The result starts as not ok with 0 corrected, and stays that way on any DbError.
    Correction result;
    try {
        const QSqlDatabase db = Db::connection();
        WriteGuard tx(db);
        // The time is read once, so every record of this correction shares one CreateDt.
        const QString now = Db::dateTimeText(Clock::now());
        // Counts typed after the last computation count too: the gain or loss is
        // taken again from the list as it is now.
        ComputeGainLoss(uid);
        // Goods deleted from the catalogue since the list was filled are left out.
        const QString changed = QStringLiteral("from PanDianTemp t where t.UID = :UID and t.YingKui <> 0 and exists "
                                               "(Select 1 from ShangPin s where s.ID = t.ID)");
        // The batch's number is taken here, inside the write, when it is first needed:
        // a number only chosen before could be chosen by another window too.
        QString number = batch;
        // A new number is drawn only for an empty batch with at least one changed row. With
        // nothing changed the batch stays empty and the insert below writes no rows.
        if (number.isEmpty() && ScalarValue(QStringLiteral("Select count(*) ") + changed, user(uid), db).toInt() > 0)
            number = NewBatchNumber();
        // Only the rows selected by `changed` are copied, in goods-ID order, each stamped with the
        // batch number and the time.
        SqlQuery recorded = Exec(
            QStringLiteral("Insert Into PanDianRecord(PiHao, UID, ShangPinID, Name, Bianhao, ShuLiang, PanDianShuLiang, "
                           "YingKui, DanWei, CreateDt) Select :PiHao, t.UID, t.ID, t.Name, t.BianHao, t.ShuLiang, "
                           "t.PanDianShuLiang, t.YingKui, t.DanWei, :CreateDt ")
                + changed + QStringLiteral(" order by t.ID"),
            {{QStringLiteral("PiHao"), number}, {QStringLiteral("CreateDt"), now}, {QStringLiteral("UID"), uid}}, db);
        // The count of changed rows is the connection's last one: read it at once.
        const int records = recorded.rowsAffected();
        // The book stock of each changed goods item becomes its counted quantity. Reusing
        // `changed` targets the same rows the insert recorded.
        SqlQuery corrected = Exec(
            QStringLiteral("Update ShangPin Set ShuLiang = (Select t.PanDianShuLiang from PanDianTemp t where t.UID = :UID "
                           "and t.ID = ShangPin.ID) Where ID in (Select t.ID ")
                + changed + QStringLiteral(")"),
            user(uid), db);
        const int goods = corrected.rowsAffected();
        // Both statements filter through `changed`, so their counts should agree. When they
        // differ, for example 3 records against 2 goods, the throw skips the commit.
        if (goods != records)
            throw DbError(QStringLiteral("%1 records for %2 corrected goods").arg(records).arg(goods));
        // The list is emptied in the same transaction, so a failed correction keeps the counts for
        // another try.
        Exec(QStringLiteral("Delete from PanDianTemp where UID = :UID"), user(uid), db);
        tx.commit();
        result.ok = true;
        result.corrected = goods;
        result.batch = number;
    } catch (const DbError &error) {
        // Only DbError becomes result.error. The guard has already gone out of scope without a
        // commit by the time this runs. Any other exception type propagates to the caller.
        qCWarning(lcStock).noquote() << "correcting the stock:" << error.text();
        result.error = error.text();
    }
    return result;
}

QStringList StockTaking::Batches()
{
    QStringList batches;
    // The batch numbers have a fixed width, so sorting the text in descending order also sorts by
    // time.
    SqlQuery query = Exec(QStringLiteral("Select distinct PiHao from PanDianRecord order by PiHao desc"));
    while (query.next())
        batches << query.value(0).toString();
    return batches;
}

SqlStatement StockTaking::Records(const QString &batch)
{
    // An empty batch selects every record, with no binding.
    if (batch.isEmpty())
        return {QStringLiteral("Select * from PanDianRecord order by ID"), {}};
    return {QStringLiteral("Select * from PanDianRecord Where PiHao = :PiHao order by ID"), {{QStringLiteral("PiHao"), batch}}};
}

SqlStatement StockTaking::RecordsWithCodeContaining(const QString &keyword)
{
    // Trimming comes first, so input made only of whitespace counts as empty. The cap of 50
    // characters applies before LIKE escaping.
    const QString cleaned = keyword.trimmed().left(KeywordCap);
    if (cleaned.isEmpty())
        return {};
    return {QStringLiteral("Select * from PanDianRecord Where BianHao like :BianHao escape '\\' order by ID"),
            {{QStringLiteral("BianHao"), Db::likeContains(cleaned)}}};
}

SqlStatement StockTaking::RecordsWithCode(const QString &code)
{
    // This is an exact comparison, not LIKE, so % and _ in a code match literally.
    return {QStringLiteral("Select * from PanDianRecord Where BianHao = :BianHao order by ID"),
            {{QStringLiteral("BianHao"), code.trimmed()}}};
}
