/*
 * Builds the list statements for sales on monthly account (GuaZhang) and carries out settling and
 * deleting one record. Settle and Delete each read the record through loadRecord, then make their
 * change inside one WriteGuard. They call commit() only after the log line is written, so the
 * change and its log are committed together. A DbError from any step is logged and its text
 * returned as the message to show. Both log lines come from logText, built from the record as read
 * before the change.
 */
#include "MonthlySettlement.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "Database.h"
#include "Logging.h"
#include "MyDataModule.h"
#include "Utils.h"

namespace {

// The columns of one record that the log line and the income entry need.
struct Record
{
    QString HuiYuanKaHao;
    QString HuiYuanName;
    QString SellNum;
    QVariant JinE;   // as stored
};

// Returns false when no row has this ID, leaving the record untouched.
bool loadRecord(qint64 id, Record *record)
{
    SqlQuery query;
    query.prepare(QStringLiteral("select HuiYuanKaHao, HuiYuanName, SellNum, JinE from GuaZhang where ID = :ID"))
        .bind(QStringLiteral(":ID"), id)
        .exec();
    if (!query.next())
        return false;
    record->HuiYuanKaHao = query.value(0).toString();
    record->HuiYuanName = query.value(1).toString();
    record->SellNum = query.value(2).toString();
    record->JinE = query.value(3);
    return true;
}

// The log line holds the action, the current user, member card, member name, ticket number and the
// current time, each after its Chinese caption.
QString logText(const QString &what, const Record &record)
{
    return what + QStringLiteral("，操作人：") + App().CurrentUser.UserName + QStringLiteral(" 会员卡：")
           + record.HuiYuanKaHao + QStringLiteral(" 会员名：") + record.HuiYuanName + QStringLiteral(" 销售编号：")
           + record.SellNum + QStringLiteral(" 操作时间：") + DateTimeDisplayText(Clock::now());
}

} // namespace

SqlStatement MonthlySettlement::UnsettledList()
{
    // StateID 0 marks an unsettled record; Settle sets it to 1 together with the State text.
    return {QStringLiteral("select * from GuaZhang where StateID = 0 order by ID"), {}};
}

SqlStatement MonthlySettlement::ListByDate(TimeRange range, const QDateTime &start, const QDateTime &end)
{
    // TimeRangeCondition and TimeRangeParams build the CreateDt filter and its parameters, so both
    // must be given the same TimeRange.
    return {QStringLiteral("select * from GuaZhang where ") + TimeRangeCondition(QStringLiteral("CreateDt"), range)
                + QStringLiteral(" order by ID desc"),
            TimeRangeParams(range, start, end)};
}

SqlStatement MonthlySettlement::ListByKeyword(const QString &keyword)
{
    const QString cleaned = CleanKeyword(keyword);
    // When nothing is left after cleaning, the result is an empty statement rather than a query
    // that matches every row.
    if (cleaned.isEmpty())
        return {};
    // One :Keyword parameter serves all five columns, and the pattern from Db::likeContains is
    // matched with a backslash as escape character.
    return {QStringLiteral("select * from GuaZhang where HuiYuanName like :Keyword escape '\\' "
                           "or SellNum like :Keyword escape '\\' or JieSuanUName like :Keyword escape '\\' "
                           "or HuiYuanKaHao like :Keyword escape '\\' or CreateUName like :Keyword escape '\\' "
                           "order by ID desc"),
            {{QStringLiteral("Keyword"), Db::likeContains(cleaned)}}};
}

QString MonthlySettlement::Settle(qint64 id)
{
    try {
        WriteGuard write;
        Record record;
        // A record deleted meanwhile is refused before anything is written.
        if (!loadRecord(id, &record))
            return QStringLiteral("该记录已被删除！");
        const QDateTime now = Clock::now();
        // The state is checked in the update itself: of two settlements of one
        // record only one changes the row.
        const SqlQuery update = Exec(
            QStringLiteral("update GuaZhang set State = :State, StateID = 1, JieSuanDt = :JieSuanDt, "
                           "JieSuanUName = :JieSuanUName, JieSuanUID = :JieSuanUID where ID = :ID and StateID = 0"),
            {{QStringLiteral("State"), Settled},
             {QStringLiteral("JieSuanDt"), Db::dateTimeText(now)},
             {QStringLiteral("JieSuanUName"), App().CurrentUser.UserName},
             {QStringLiteral("JieSuanUID"), App().CurrentUser.UserID.toLongLong()},
             {QStringLiteral("ID"), id}});
        // Zero rows means the record was already settled, possibly by another workstation after
        // loadRecord read it.
        if (update.rowsAffected() != 1)
            return QStringLiteral("已经结算过的不能重复结算！");
        // The income entry takes the amount as stored, read through Db::moneyValue. Any count
        // other than one entry throws, so commit() is never reached and the state change is not
        // committed.
        if (MyDataModule()->AddAccountEntry(QStringLiteral("月结结算"), Db::moneyValue(record.JinE),
                                            QStringLiteral("销售编号：") + record.SellNum, QStringLiteral("收入"),
                                            now) != 1)
            throw DbError(QStringLiteral("the account entry of the settlement could not be written"));
        MyDataModule()->WriteLog(logText(QStringLiteral("月结结算"), record));
        write.commit();
        return QString();
    } catch (const DbError &error) {
        qCWarning(lcCash).noquote() << "monthly settlement:" << error.text();
        return error.text();
    }
}

QString MonthlySettlement::Delete(qint64 id)
{
    try {
        WriteGuard write;
        Record record;
        // A record that is already gone counts as deleted: the result is empty and no log line is
        // written.
        if (!loadRecord(id, &record))
            return QString();
        MyDataModule()->WriteLog(logText(QStringLiteral("删除月结记录"), record));
        Exec(QStringLiteral("delete from GuaZhang where ID = :ID"), {{QStringLiteral("ID"), id}});
        write.commit();
        return QString();
    } catch (const DbError &error) {
        qCWarning(lcCash).noquote() << "monthly settlement delete:" << error.text();
        return error.text();
    }
}
