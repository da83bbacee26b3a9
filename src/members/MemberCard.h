#pragma once

#include "Money.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <optional>

// A member card as the card dialogs show it (top-up, stored value, points
// exchange): the HuiYuan row of the card number with its category name. Read on
// the connection given, the shop's or the head office's.
struct MemberCard
{
    qint64 ID = 0;
    QString CID;
    QString Name;
    QString Sex;
    QString Phone;
    QString Mobile;
    QDate HBirthday;
    Money ChuZhi;          // stored value
    Points JiFen;          // points
    QString Pwd;           // stored card password (argon2id, legacy hash or empty)
    QVariant PID;          // member category
    QString LeiBie;        // category name; empty when the category is gone

    bool female() const { return Sex != QStringLiteral("男"); }
};

// The member of the trimmed card number; nullopt when there is none (an empty
// number included). Throws DbError when the card is held by more than one member,
// when its stored value or points lie beyond Money's range (BalanceOutOfRangeText)
// or the connection fails.
std::optional<MemberCard> FindMemberCard(const QSqlDatabase &db, const QString &cid);
