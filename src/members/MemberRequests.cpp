/*
 * Keeps member requests as rows of HuiYuanQingQiu in the shop database, creating the table before
 * every read or write, and turns rows back into Request values. Make gives a request a new key.
 * Begin is the entry point: it looks for a matching request of this workstation within
 * RetryWindowSeconds (Retried), finishes every other leftover (FinishLeft), and keeps the fresh
 * request only when no match exists. FinishLeft settles each leftover through SettleMemberRequest
 * and then either forgets it or hands it to the recorder for its kind. Each query runs in a
 * WriteGuard of its own that is committed before returning.
 */
#include "MemberRequests.h"

#include "AppGlobals.h"
#include "Database.h"
#include "Logging.h"
#include "MemberLedgers.h"
#include "PointsExchange.h"
#include "TopUp.h"

#include <QUuid>

namespace MemberRequests {

namespace {

// Made on first use: databases of earlier releases have no such table.
void ensureTable(const QSqlDatabase &shop)
{
    // Because of IF NOT EXISTS, repeating this call changes nothing, so it can run before every
    // query and a database without the table gains it instead of failing the statement.
    SqlQuery(shop).exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS HuiYuanQingQiu(QingQiuHao VARCHAR(100) PRIMARY KEY, LeiBie INTEGER NOT NULL, "
        "CID VARCHAR(50) NOT NULL, JinE REAL NOT NULL, Name VARCHAR(50), BeiZhu VARCHAR(50), UserName VARCHAR(50), "
        "UserID INTEGER, HostID VARCHAR(50), CreateDt DATETIME NOT NULL)"));
}

Request fromRow(const SqlQuery &row)
{
    Request request;
    request.key = row.value(QStringLiteral("QingQiuHao")).toString();
    // A stored number with no enumerator still casts; FinishLeft's last branch keeps such rows
    // untouched.
    request.kind = static_cast<Kind>(row.value(QStringLiteral("LeiBie")).toInt());
    request.cid = row.value(QStringLiteral("CID")).toString();
    // One column keeps what the request moves: points for an exchange, else money.
    if (MovesPoints(request.kind))
        request.points = Points::fromDb(row.value(QStringLiteral("JinE")));
    else
        request.amount = Money::fromDb(row.value(QStringLiteral("JinE")));
    request.name = row.value(QStringLiteral("Name")).toString();
    request.remark = row.value(QStringLiteral("BeiZhu")).toString();
    request.userName = row.value(QStringLiteral("UserName")).toString();
    request.userId = row.value(QStringLiteral("UserID")).toInt();
    request.hostId = row.value(QStringLiteral("HostID")).toString();
    request.createDt = Db::parseDateTime(row.value(QStringLiteral("CreateDt")));
    return request;
}

QList<Request> select(const QSqlDatabase &shop, const QString &condition, const QVariantMap &params)
{
    WriteGuard write(shop);   // the table may have to be made first
    ensureTable(shop);
    // condition is pasted into the statement text, and every caller here passes a fixed clause
    // with its values bound through params. Ordering by CreateDt puts the oldest match first for
    // Retried and KeptFor.
    SqlQuery rows = Exec(QStringLiteral("Select * from HuiYuanQingQiu where ") + condition + QStringLiteral(" order by CreateDt"),
                         params, shop);
    QList<Request> requests;
    while (rows.next())
        requests << fromRow(rows);
    write.commit();
    return requests;
}

} // namespace

Request Make(Kind kind, const QString &cid, Money amount, const QDateTime &now)
{
    Request request;
    // Example: store number " 001 " is trimmed to give "001-" followed by a 36-character UUID
    // without braces.
    request.key = App().StoreNumber.trimmed() + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    request.kind = kind;
    request.cid = cid;
    request.amount = amount;
    request.userName = App().CurrentUser.UserName;
    request.userId = App().CurrentUser.UserID.toInt();
    request.hostId = HostID();
    request.createDt = now;
    return request;
}

Request Make(Kind kind, const QString &cid, Points points, const QDateTime &now)
{
    // amount stays the default Money(), which is equal between any two points requests, so Retried
    // matches them on points alone.
    Request request = Make(kind, cid, Money(), now);
    request.points = points;
    return request;
}

bool MovesPoints(Kind kind)
{
    return kind == Kind::PointsExchange || kind == Kind::SaleReturn;
}

void Keep(const QSqlDatabase &shop, const Request &request)
{
    WriteGuard write(shop);
    ensureTable(shop);
    // JinE takes points for the points kinds and money otherwise, as in fromRow. The two must stay
    // in step, or a row read back would put the value in the wrong field.
    Exec(QStringLiteral("Insert Into HuiYuanQingQiu(QingQiuHao, LeiBie, CID, JinE, Name, BeiZhu, UserName, UserID, HostID, "
                        "CreateDt)values(:QingQiuHao, :LeiBie, :CID, :JinE, :Name, :BeiZhu, :UserName, :UserID, :HostID, "
                        ":CreateDt)"),
         {{QStringLiteral("QingQiuHao"), request.key},
          {QStringLiteral("LeiBie"), static_cast<int>(request.kind)},
          {QStringLiteral("CID"), request.cid},
          {QStringLiteral("JinE"), MovesPoints(request.kind) ? request.points.toDb() : request.amount.toDb()},
          {QStringLiteral("Name"), request.name},
          {QStringLiteral("BeiZhu"), request.remark},
          {QStringLiteral("UserName"), request.userName},
          {QStringLiteral("UserID"), request.userId},
          {QStringLiteral("HostID"), request.hostId},
          {QStringLiteral("CreateDt"), Db::dateTimeText(request.createDt)}},
         shop);
    write.commit();
}

std::optional<Request> Retried(const QSqlDatabase &shop, const Request &fresh)
{
    const QList<Request> candidates =
        select(shop, QStringLiteral("LeiBie = :LeiBie and CID = :CID and HostID = :HostID and CreateDt >= :Since"),
               {{QStringLiteral("LeiBie"), static_cast<int>(fresh.kind)},
                {QStringLiteral("CID"), fresh.cid},
                {QStringLiteral("HostID"), HostID()},
                {QStringLiteral("Since"), Db::dateTimeText(fresh.createDt.addSecs(-RetryWindowSeconds))}});
    for (const Request &request : candidates)
        if (request.amount == fresh.amount && request.points == fresh.points)
            return request;
    return std::nullopt;
}

std::optional<Request> KeptFor(const QSqlDatabase &shop, Kind kind, const QString &remark)
{
    const QList<Request> kept = select(shop, QStringLiteral("LeiBie = :LeiBie and BeiZhu = :BeiZhu"),
                                       {{QStringLiteral("LeiBie"), static_cast<int>(kind)}, {QStringLiteral("BeiZhu"), remark}});
    if (kept.isEmpty())
        return std::nullopt;
    // Several rows may share kind and remark; the oldest is returned.
    return kept.constFirst();
}

bool Forget(const QSqlDatabase &shop, const QString &key)
{
    WriteGuard write(shop);
    ensureTable(shop);
    SqlQuery removed = Exec(QStringLiteral("Delete from HuiYuanQingQiu where QingQiuHao = :QingQiuHao"),
                            {{QStringLiteral("QingQiuHao"), key}}, shop);
    // One affected row means this call removed it; zero means it was already gone.
    const bool was = removed.rowsAffected() == 1;
    write.commit();
    return was;
}

bool AnyLeft(const QSqlDatabase &shop)
{
    WriteGuard write(shop);   // the table may have to be made first
    ensureTable(shop);
    const bool any = Exec(QStringLiteral("Select 1 from HuiYuanQingQiu limit 1"), {}, shop).next();
    write.commit();
    return any;
}

int FinishLeft(const QSqlDatabase &members, const QSqlDatabase &shop, const QDateTime &now, const QString &exceptKey)
{
    // This workstation's rows of any age are picked, but another workstation's only once older
    // than RetryWindowSeconds. With now at 12:10:00, Before is 12:00:00.
    const QList<Request> left = select(shop, QStringLiteral("(HostID = :HostID or CreateDt < :Before) and QingQiuHao <> :Except"),
                                       {{QStringLiteral("HostID"), HostID()},
                                        {QStringLiteral("Before"), Db::dateTimeText(now.addSecs(-RetryWindowSeconds))},
                                        {QStringLiteral("Except"), exceptKey.isNull() ? QStringLiteral("") : exceptKey}});
    int finished = 0;
    for (const Request &request : left) {
        // On false no record is written. Only the kept row is removed, and it counts only if this
        // call removed it.
        if (!SettleMemberRequest(members, request.key)) {
            if (Forget(shop, request.key))
                ++finished;
        } else if (request.kind == Kind::TopUp) {
            // Each recorder's true adds one. An exception from a recorder or from
            // SettleMemberRequest leaves the loop, and requests handled before it stay handled.
            finished += RecordTopUp(shop, request) ? 1 : 0;
        } else if (request.kind == Kind::PointsExchange) {
            finished += RecordPointsExchange(shop, request) ? 1 : 0;
        } else if (request.kind == Kind::SaleReturn && FinishSaleReturn) {
            finished += FinishSaleReturn(shop, request) ? 1 : 0;
        } else {
            qCWarning(lcMembers).noquote() << "member request of an unknown kind:"
                << request.key;   // made, and kept until a release knows it
        }
    }
    return finished;
}

Request Begin(const QSqlDatabase &members, const QSqlDatabase &shop, const Request &fresh)
{
    // The lookup runs before FinishLeft, which would otherwise finish the very request being
    // retried; that request's key is passed as exceptKey.
    const std::optional<Request> again = Retried(shop, fresh);
    FinishLeft(members, shop, fresh.createDt, again ? again->key : QString());
    // A retry returns the kept request, key included, so the caller asks again with the same key;
    // fresh is then never kept.
    if (again)
        return *again;
    Keep(shop, fresh);
    return fresh;
}

} // namespace MemberRequests
