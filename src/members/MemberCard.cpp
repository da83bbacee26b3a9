#include "MemberCard.h"

#include "Database.h"

std::optional<MemberCard> FindMemberCard(const QSqlDatabase &db, const QString &cid)
{
    const QString card = cid.trimmed();
    if (card.isEmpty())
        return std::nullopt;
    SqlQuery query(db);
    query.prepare(QStringLiteral("Select * from HuiYuan where CID = :CID")).bind(QStringLiteral(":CID"), card).exec();
    if (!query.next())
        return std::nullopt;
    // Field names are looked up without regard to case (PostgreSQL gives them in lower case).
    const auto value = [&query](const char *column) { return query.value(QLatin1String(column)); };
    MemberCard member;
    member.ID = value("ID").toLongLong();
    member.CID = value("CID").toString();
    member.Name = value("Name").toString();
    member.Sex = value("Sex").toString();
    member.Phone = value("Phone").toString();
    member.Mobile = value("Mobile").toString();
    member.HBirthday = Db::parseDateTime(value("HBirthday")).date();
    member.ChuZhi = Money::fromDb(value("ChuZhi"));
    member.JiFen = Points::fromDb(value("JiFen"));
    member.Pwd = value("Pwd").toString();
    member.PID = value("PID");
    if (query.next())
        throw DbError(QStringLiteral("card %1 is held by more than one member").arg(card));
    SqlQuery category(db);
    category.prepare(QStringLiteral("Select Name from HuiYuanFenLei Where ID = :ID"))
        .bind(QStringLiteral(":ID"), member.PID.isNull() ? QVariant(0) : member.PID)
        .exec();
    if (category.next())
        member.LeiBie = category.value(0).toString();
    return member;
}
