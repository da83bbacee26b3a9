/*
 * Writes, reads and clears the per-user label queue in TiaoMaTab. Inserts go through LabelInsert,
 * which prepares one statement and runs it once per physical label, under a WriteGuard that is
 * committed only after every row is written. Reads and deletes use Exec with the user ID bound as
 * a parameter.
 */
#include "BarcodeLabels.h"

#include "AppGlobals.h"
#include "Database.h"
#include "MyDataModule.h"
#include "Utils.h"


// Example: code "0012" is padded to "0012" plus four spaces, and the price is left-padded to 8
// characters. A 13-digit code only gets one space before the price. rightJustified does not
// truncate, so a longer price is kept whole.
QString LabelBottomLine(const QString &code, const QString &priceText)
{
    const QString price = TranslateText(QStringLiteral("￥")) + FormatNumberText(priceText);
    if (code.size() > 7)
        return code + QLatin1Char(' ') + price;
    return code.leftJustified(8, QLatin1Char(' ')) + price.rightJustified(8, QLatin1Char(' '));
}

namespace {

// The queue's insert, prepared once and bound per label.
class LabelInsert
{
public:
    // Prepared once, then rebound and executed for every copy, so a batch reuses one statement.
    LabelInsert()
    {
        m_insert.prepare(QStringLiteral(
            "Insert Into TiaoMaTab(UID, BTop, BBottom, BCode, Flag)values(:UID, :BTop, :BBottom, :BCode, :Flag)"));
    }

    // Writes copies labels of one goods item.
    void add(const QString &top, const QString &bottom, qint64 copies, const QString &code)
    {
        // A count of zero or less writes nothing.
        for (qint64 i = 0; i < copies; ++i) {
            // The row's UID always comes from the logged-in user, not from a parameter. Flag is
            // always written as 0.
            m_insert.bind(QStringLiteral(":UID"), App().CurrentUser.UserID)
                .bind(QStringLiteral(":BTop"), top)
                .bind(QStringLiteral(":BBottom"), bottom)
                .bind(QStringLiteral(":BCode"), code)
                .bind(QStringLiteral(":Flag"), 0)
                .exec();
        }
    }

private:
    SqlQuery m_insert;
};

} // namespace

int AddBarcodeLabels(const QString &Top, const QString &PriceText, double Copies, const QString &Code)
{
    // Rounding happens before the check, so 0.4 becomes 0 and returns without opening a write.
    const qint64 copies = RoundHalfUp(Copies);
    const QString bottom = LabelBottomLine(Code, PriceText);
    if (copies <= 0)
        return 0;
    WriteGuard guard;   // joins the caller's write as a savepoint
    LabelInsert().add(Top, bottom, copies, Code);
    // Reached only if every copy was inserted. A throw from add skips the commit.
    guard.commit();
    return int(copies);
}

void QueueGoodsLabels(const QList<GoodsLabels> &goods)
{
    WriteGuard tx;
    LabelInsert insert;   // one statement for the whole queue
    for (const GoodsLabels &item : goods)
        insert.add(item.Top, LabelBottomLine(item.Code, item.PriceText), RoundHalfUp(item.Copies), item.Code);
    tx.commit();
}

QList<QueuedLabel> QueuedLabels(const QString &uid)
{
    QList<QueuedLabel> labels;
    // Ordering by ID gives back the rows in insertion order, one per physical label.
    SqlQuery query = Exec(QStringLiteral("Select BTop, BBottom, BCode from TiaoMaTab Where UID = :UID order by ID"),
                          {{QStringLiteral("UID"), uid}});
    while (query.next())
        labels.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    return labels;
}

// The count column's alias, shuliang, is the name the grid reads.
QString LabelQueueSummarySql()
{
    return QStringLiteral("Select count(ID) as shuliang, BCode, BTop, BBottom from TiaoMaTab where uid = :uid "
                          "Group By BTop, BBottom, BCode");
}

// Matches on code alone, so labels with the same code but different lines go together.
int RemoveQueuedLabels(const QString &code, const QString &uid)
{
    return Exec(QStringLiteral("Delete From TiaoMaTab where BCode = :BCode and uid = :uid"),
                {{QStringLiteral("BCode"), code}, {QStringLiteral("uid"), uid}})
        .rowsAffected();
}

int EmptyLabelQueue(const QString &uid)
{
    return Exec(QStringLiteral("Delete From TiaoMaTab where uid = :uid"), {{QStringLiteral("uid"), uid}})
        .rowsAffected();
}
