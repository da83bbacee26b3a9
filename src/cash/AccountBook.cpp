/*
 * Reads and writes the shop's cash book. List only builds a statement for the caller to run, with
 * the signed amount computed in SQL, while Load turns one row into an editable Entry. Add and
 * Update both pass the entry through checkEntry first, which also yields the parsed amount; Add
 * then hands the write to MyDataModule, while Update, Delete and Clear write inside their own
 * transactions. Update and Delete use the current user from App(), and database errors come back
 * as message text or false rather than as exceptions.
 */
#include "AccountBook.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "ColumnWidths.h"
#include "Database.h"
#include "DeletedRows.h"
#include "Logging.h"
#include "MyDataModule.h"
#include "Utils.h"

namespace {

// Ends in "where " so the time condition is appended straight after it; ShiJiJinE negates
// expenses, so an expense of 30 lists as -30 while income keeps its sign.
const QString SelectList = QStringLiteral(
    "select *, (case when LeiBie = '支出' then -JinE else JinE end) as ShiJiJinE from ZhangWu where ");

} // namespace

SqlStatement AccountBook::List(TimeRange range, const QDateTime &start, const QDateTime &end, const QString &keyword)
{
    SqlStatement statement{SelectList + TimeRangeCondition(QStringLiteral("CreateDt"), range),
                           TimeRangeParams(range, start, end)};
    // An empty cleaned keyword adds no filter, so only the time range applies.
    const QString cleaned = CleanKeyword(keyword);
    if (!cleaned.isEmpty()) {
        // One bound pattern serves all three columns; with escape '\' a backslash in it makes the
        // next character literal.
        statement.sql += QStringLiteral(" and (Name like :Keyword escape '\\' or UName like :Keyword escape '\\'"
                                        " or BeiZhu like :Keyword escape '\\')");
        statement.params.insert(QStringLiteral("Keyword"), Db::likeContains(cleaned));
    }
    statement.sql += QStringLiteral(" order by ID desc");
    return statement;
}

QStringList AccountBook::Names()
{
    QStringList names;
    SqlQuery query;
    // Null names are left out; distinct and the ordering give each name once, sorted.
    query.exec(QStringLiteral("select distinct Name from ZhangWu where Name is not null order by Name"));
    while (query.next())
        names << query.value(0).toString();
    return names;
}

std::optional<AccountBook::Entry> AccountBook::Load(qint64 id)
{
    SqlQuery query;
    query.prepare(QStringLiteral("select * from ZhangWu where ID = :ID")).bind(QStringLiteral(":ID"), id).exec();
    if (!query.next())
        return std::nullopt;
    Entry entry;
    // ID comes from the argument, not from the row.
    entry.ID = id;
    entry.Name = query.value(QStringLiteral("Name")).toString();
    entry.JinE = AmountFieldText(query.value(QStringLiteral("JinE")));
    // Any kind other than Income loads as Expense, so the editor only ever sees the two values.
    entry.LeiBie = query.value(QStringLiteral("LeiBie")).toString() == Income ? Income : Expense;
    entry.FaShengDt = Db::parseDateTime(query.value(QStringLiteral("FaShengDt")));
    entry.BeiZhu = query.value(QStringLiteral("BeiZhu")).toString();
    return entry;
}

// Returns the first refusal found, in this order: name, empty amount, out of range, not a number,
// column widths; only when the result is empty does *amount hold the parsed value.
QString AccountBook::checkEntry(const Entry &entry, Money *amount)
{
    if (entry.Name.trimmed().isEmpty())
        return QStringLiteral("费用名称不能为空！");
    const QString amountText = entry.JinE.trimmed();
    if (amountText.isEmpty())
        return QStringLiteral("金额不能为空！");
    AmountError error = AmountError::None;
    const std::optional<Money> typed = Money::parse(amountText, &error);
    // Out of range is tested before the parse result, so a too-large number gets its own message
    // instead of the not-a-number one.
    if (error == AmountError::OutOfRange)
        return QString::fromUtf8(AmountOutOfRangeText);
    // The text must also come through DigitsOnly unchanged, so any character it drops refuses the
    // entry even when Money::parse accepted it.
    if (!typed || DigitsOnly(amountText) != amountText)
        return QStringLiteral("请输入数字！");
    *amount = *typed;
    // Only Name and BeiZhu are measured against the ZhangWu column widths.
    if (const auto excess = ColumnWidths::tooLong(QStringLiteral("ZhangWu"),
                                                  {{QStringLiteral("Name"), entry.Name},
                                                   {QStringLiteral("BeiZhu"), entry.BeiZhu}}))
        return excess->message;
    return QString();
}

QString AccountBook::Add(const Entry &entry)
{
    Money amount;
    const QString refusal = checkEntry(entry, &amount);
    if (!refusal.isEmpty())
        return refusal;
    // The write counts only when exactly one row is reported added.
    if (MyDataModule()->AddAccountEntry(entry.Name, amount, entry.BeiZhu, entry.LeiBie, entry.FaShengDt) != 1)
        return QStringLiteral("添加失败，请检查参数！");
    return QString();
}

QString AccountBook::Update(const Entry &entry)
{
    Money amount;
    const QString refusal = checkEntry(entry, &amount);
    if (!refusal.isEmpty())
        return refusal;
    try {
        WriteGuard write;
        // Flag is set to -1 on every edit, UName becomes the current user, and an invalid
        // FaShengDt is stored as null.
        Exec(QStringLiteral("Update ZhangWu Set Name = :Name, JinE = :JinE, FaShengDt = :FaShengDt, UName = :UName, "
                            "BeiZhu = :BeiZhu, LeiBie = :LeiBie, Flag = -1 where ID = :ID"),
             {{QStringLiteral("Name"), entry.Name},
              {QStringLiteral("JinE"), amount.toDb()},
              {QStringLiteral("FaShengDt"),
               entry.FaShengDt.isValid() ? QVariant(Db::dateTimeText(entry.FaShengDt)) : QVariant()},
              {QStringLiteral("UName"), App().CurrentUser.UserName},
              {QStringLiteral("BeiZhu"), entry.BeiZhu},
              {QStringLiteral("LeiBie"), entry.LeiBie},
              {QStringLiteral("ID"), entry.ID}});
        write.commit();
        return QString();
    } catch (const DbError &error) {
        return error.text();
    }
}

bool AccountBook::Delete(qint64 id, QString *error)
{
    try {
        WriteGuard write;
        Exec(QStringLiteral("Delete from ZhangWu where ID = :ID"), {{QStringLiteral("ID"), id}});
        // A failed deletion record throws, so the delete is never committed without its record.
        if (MyDataModule()->RecordDeletion(QStringLiteral("ZhangWu"), QString::number(id)) != 1)
            throw DbError(QStringLiteral("the deletion record for head office could not be written"));
        MyDataModule()->WriteLog(App().CurrentUser.UserName + QStringLiteral(" 删除账务记录，操作时间：")
                                 + DateTimeDisplayText(Clock::now()));
        write.commit();
        return true;
    } catch (const DbError &e) {
        // The failure is logged and, when the caller asked, passed back through error.
        qCWarning(lcCash).noquote() << "account entry delete:" << e.text();
        if (error)
            *error = e.text();
        return false;
    }
}

bool AccountBook::Clear(const QList<qint64> &ids, QString *error)
{
    try {
        // DeleteRowsWithRecord does the deletes and their record; any DbError it throws turns into
        // false.
        DeleteRowsWithRecord(QStringLiteral("ZhangWu"), ids);
        return true;
    } catch (const DbError &e) {
        qCWarning(lcCash).noquote() << "account book clear:" << e.text();
        if (error)
            *error = e.text();
        return false;
    }
}
