#pragma once

#include "Users.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>

// Member card passwords are kept like user passwords: argon2id hashes. Cards
// written by older versions hold the 8-digit PasswordHash text; such a value is
// still accepted and replaced by a strong hash on its first successful use. The
// connection comes first and has no default: member data may live on another
// database than the shop's.

inline constexpr auto WrongCardPasswordText = "密码错误！";
inline constexpr auto CardPasswordUnknownCardText = "未找到该卡号的会员！";

namespace CardPassword {

// A strong hash of a new card password (throws DbError when hashing fails).
QString hash(const QString &password);

// The password a card gets when none is typed: the shop-wide setting, "315926" unless changed.
QString defaultPassword();

struct Match
{
    bool ok = false;             // the password matches the stored value
    bool needsUpgrade = false;   // ok, and the stored value is not a strong hash yet
};

// Compares a typed password with a stored value (strong hash, legacy hash, or
// empty for an empty password).
Match verify(const QString &stored, const QString &password);

struct Check
{
    QString refusal;   // empty when the password is right; else the text to show
    bool upgraded = false;
    explicit operator bool() const { return refusal.isEmpty(); }
};

// Checks the typed password of card cid. On success a legacy stored value is
// replaced by the strong hash in the same write (only where the row still holds the
// value read). Refuses an unknown card ("未找到该卡号的会员！") and a wrong password
// ("密码错误！"). The hash, slow on purpose, is worked out with RunAndWait, so a
// window that asks keeps repainting meanwhile. Throws DbError on a database failure.
Check checkCard(const QSqlDatabase &db, const QString &cid, const QString &password);

// Sets the password of the member with this ID (strong hash). False when no row has that ID.
bool setForMember(const QSqlDatabase &db, qint64 memberId, const QString &password);

} // namespace CardPassword

// Wrong card passwords in a row slow the next attempt on that card down, as logins
// are slowed: no wait for the first three, then 1, 2, 4, … seconds up to 30.
// Cards are told apart by their number; a right password clears the card's count.
class CardPasswordThrottle
{
public:
    // The counter's one throttle for the life of the program.
    static CardPasswordThrottle &instance();

    void recordFailure(const QString &cid);
    void recordSuccess(const QString &cid);
    int failures(const QString &cid) const;
    // Milliseconds to wait before the next attempt on this card is taken (0 = now).
    qint64 waitMs(const QString &cid) const;
    void clear();

private:
    QHash<QString, LoginThrottle> m_cards;
};
