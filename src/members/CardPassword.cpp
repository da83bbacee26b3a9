/*
 * Hashes, checks and sets member card passwords, against either a local HuiYuan table or
 * head-office database functions chosen by the connection's dialect. checkCard reads the stored
 * value, verifies it on another thread via RunAndWait, and after a successful check replaces an
 * empty or legacy stored value with a fresh hash. That replacement only applies if the row still
 * holds the value that was read. CardPasswordThrottle is a process-wide per-card failure counter,
 * kept in memory and keyed by card number.
 */
#include "CardPassword.h"

#include "Database.h"
#include "Logging.h"
#include "RunAndWait.h"
#include "SystemSettings.h"

namespace CardPassword {

QString hash(const QString &password)
{
    return HashUserPassword(password);
}

QString defaultPassword()
{
    return SystemSettings::DefaultCardPassword();
}

Match verify(const QString &stored, const QString &password)
{
    Match match;
    match.ok = VerifyUserPassword(stored, password);
    // Only a successful check can ask for an upgrade. This happens when nothing was stored or the
    // stored value is in the legacy format.
    match.needsUpgrade = match.ok && (stored.isEmpty() || IsLegacyPasswordHash(stored));
    return match;
}

namespace {

// A chain's head office: a store's login changes a card password only through
// head office's member_set_password and reads cards through member_by_card.
bool atHeadOffice(const QSqlDatabase &db)
{
    return Db::Dialect::of(db).kind() == Db::Dialect::PostgreSQL;
}

} // namespace

Check checkCard(const QSqlDatabase &db, const QString &cid, const QString &password)
{
    QVariant id;
    QString stored;
    {
        SqlQuery query(db);
        // With several rows for one card, the local query takes the one with the lowest ID.
        query.prepare(atHeadOffice(db) ? QStringLiteral("SELECT id, pwd FROM member_by_card(:CID)")
                                       : QStringLiteral("Select ID, Pwd from HuiYuan where CID = :CID order by ID"))
            .bind(QStringLiteral(":CID"), cid)
            .exec();
        if (!query.next()) {
            // The typed number is not recorded: it may be a password typed in the wrong box.
            qCInfo(lcMembers) << "card password check: unknown card";
            return Check{QString::fromUtf8(CardPasswordUnknownCardText), false};
        }
        id = query.value(0);
        stored = query.value(1).toString();
    }
    // The hash is slow on purpose: it is worked out off the window's thread, outside
    // any write (the renewal below takes the row only if it still holds what was read).
    Match match;
    QString strong;
    RunAndWait([&] {
        match = verify(stored, password);
        if (match.needsUpgrade)
            strong = hash(password);
    });
    // The early return above means an unknown card and a wrong password give different texts.
    if (!match.ok) {
        qCInfo(lcMembers).noquote() << "wrong card password for card" << cid;
        return Check{QString::fromUtf8(WrongCardPasswordText), false};
    }
    Check check;
    if (match.needsUpgrade) {
        // The hash is already computed at this point, so the write holds the database only for the
        // single update.
        WriteGuard guard(db);
        SqlQuery update(db);
        update.prepare(atHeadOffice(db) ? QStringLiteral("SELECT member_set_password(:ID, :New, :Old)")
                                        : QStringLiteral("Update HuiYuan Set Pwd = :New where ID = :ID and coalesce(Pwd, '') = :Old"))
            .bind(QStringLiteral(":New"), strong)
            .bind(QStringLiteral(":ID"), id)
            .bind(QStringLiteral(":Old"), stored.isEmpty() ? QStringLiteral("") : stored)   // never NULL
            .exec();
        // The head-office function reports the count as its result row, while the local update
        // reports rows affected. Any count other than 1 means the stored value changed after it
        // was read.
        const int changed = atHeadOffice(db) ? (update.next() ? update.value(0).toInt() : 0) : update.rowsAffected();
        if (changed != 1)
            throw DbError(QStringLiteral("the password of card %1 changed meanwhile").arg(cid));
        guard.commit();
        check.upgraded = true;
    }
    return check;
}

bool setForMember(const QSqlDatabase &db, qint64 memberId, const QString &password)
{
    const QString strong = hash(password);
    WriteGuard guard(db);
    SqlQuery update(db);
    update.prepare(atHeadOffice(db) ? QStringLiteral("SELECT member_set_password(:ID, :Pwd)")
                                    : QStringLiteral("Update HuiYuan Set Pwd = :Pwd Where ID = :ID"))
        .bind(QStringLiteral(":Pwd"), strong)
        .bind(QStringLiteral(":ID"), memberId)
        .exec();
    // The guard is committed even when no row changed, for example when the member id is unknown.
    // The caller sees false.
    const bool changed = (atHeadOffice(db) ? (update.next() ? update.value(0).toInt() : 0) : update.rowsAffected()) == 1;
    guard.commit();
    if (changed)
        qCInfo(lcMembers).noquote() << "card password of member" << memberId << "changed";
    return changed;
}

} // namespace CardPassword

CardPasswordThrottle &CardPasswordThrottle::instance()
{
    static CardPasswordThrottle throttle;
    return throttle;
}

void CardPasswordThrottle::recordFailure(const QString &cid)
{
    // The first failure for a card creates its entry.
    m_cards[cid].recordFailure();
}

void CardPasswordThrottle::recordSuccess(const QString &cid)
{
    // Removing the entry resets the card to the state of a card never seen: zero failures and no
    // wait.
    m_cards.remove(cid);
}

int CardPasswordThrottle::failures(const QString &cid) const
{
    const auto it = m_cards.constFind(cid);
    return it == m_cards.constEnd() ? 0 : it->failures();
}

qint64 CardPasswordThrottle::waitMs(const QString &cid) const
{
    const auto it = m_cards.constFind(cid);
    return it == m_cards.constEnd() ? 0 : it->waitMs();
}

void CardPasswordThrottle::clear()
{
    m_cards.clear();
}
