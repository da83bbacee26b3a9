#include "MemberCard.h"

#include "Database.h"
#include "MemberLedgers.h"
#include "MemberRecords.h"

std::optional<MemberCard> FindMemberCard(const QSqlDatabase &db, const QString &cid)
{
    const QString card = cid.trimmed();
    if (card.isEmpty())
        return std::nullopt;
    bool shared = false;
    const std::optional<MemberRecord> record = MemberRecords::byCard(db, card, &shared);
    if (!record)
        return std::nullopt;
    if (shared)
        throw DbError(QStringLiteral("card %1 is held by more than one member").arg(card));
    MemberCard member;
    member.ID = record->ID;
    member.CID = record->CID;
    member.Name = record->Name;
    member.Sex = record->Sex;
    member.Phone = record->Phone;
    member.Mobile = record->Mobile;
    member.HBirthday = record->HBirthday.date();
    // A balance stored beyond Money's range (written before amounts were bounded)
    // cannot be shown, paid from or topped up: the card is refused in words.
    const std::optional<Money> storedValue = StoredBalance(record->ChuZhi);
    const std::optional<Points> points = StoredPoints(record->JiFen);
    if (!storedValue || !points)
        throw DbError(BalanceOutOfRangeText(record->CID));
    member.ChuZhi = *storedValue;
    member.JiFen = *points;
    member.Pwd = record->Pwd;
    member.PID = record->PID;
    member.LeiBie = record->FenLei;
    return member;
}
