/*
 * Finds a member's stored-value card, checks its password and agrees the amount a checkout takes
 * from it, without debiting anything. lookUp has to come first: it replaces the card and forgets
 * any password found right before, so checkPassword and agree always work on the card last looked
 * up. agree calls checkPassword, which remembers a password once it is found right, so pressing
 * "确定" again with the same text skips both the database check and the throttle.
 */
#include "StoredValuePayment.h"

#include "CardPassword.h"
#include "Database.h"
#include "MemberLedgers.h"
#include "TopUp.h"

Money ProposedCardAmount(Money due, Money balance)
{
    // Equal amounts count as covered: due 30 with balance 50 gives 30, due 30 with balance 20
    // gives 20, and due 20 with balance 20 gives 20.
    return due <= balance ? due : balance;
}

StoredValuePayment::StoredValuePayment(const QSqlDatabase &members, Money due)
    : m_members(members)
    , m_due(due)
{
}

QString StoredValuePayment::lookUp(const QString &cid)
{
    // Everything is cleared before the search, so if FindMemberCard throws, no earlier card stays
    // found or verified.
    m_card.reset();
    m_verified = false;
    m_verifiedPassword.clear();
    m_card = FindMemberCard(m_members, cid);
    return m_card ? QString() : QString::fromUtf8(CardNotFoundInfoText);
}

Money StoredValuePayment::proposed() const
{
    // With no card found the proposal is the default Money.
    return m_card ? ProposedCardAmount(m_due, m_card->ChuZhi) : Money();
}

QString StoredValuePayment::checkPassword(const QString &password, const char *wrongText)
{
    if (!m_card)
        return QString::fromUtf8(SwipeCardText);
    if (m_verified && password == m_verifiedPassword)
        return QString();
    CardPasswordThrottle &throttle = CardPasswordThrottle::instance();
    const qint64 wait = throttle.waitMs(m_card->CID);
    // The wait is rounded up to whole seconds: 1500 ms shows 2, 1000 ms shows 1.
    if (wait > 0)
        return QStringLiteral("密码错误次数过多，请%1秒后再试！").arg((wait + 999) / 1000);
    const CardPassword::Check check = CardPassword::checkCard(m_members, m_card->CID, password);
    if (!check) {
        throttle.recordFailure(m_card->CID);
        return QString::fromUtf8(wrongText);
    }
    throttle.recordSuccess(m_card->CID);
    m_verified = true;
    m_verifiedPassword = password;
    return QString();
}

StoredValuePayment::Agreement StoredValuePayment::agree(const QString &password, const QString &amountText)
{
    Agreement agreement;
    if (!m_card) {
        agreement.refusal = QString::fromUtf8(SwipeCardText);
        return agreement;
    }
    // A wrong or missing password asks the dialog to clear the password box; the other refusals
    // keep it.
    const QString wrong = checkPassword(password, CardPasswordMissingText);
    if (!wrong.isEmpty()) {
        agreement.refusal = wrong;
        agreement.clearPassword = true;
        return agreement;
    }
    if (amountText.trimmed().isEmpty()) {
        agreement.refusal = QString::fromUtf8(UseAmountMissingText);
        return agreement;
    }
    const std::optional<Money> amount = Money::parse(amountText);
    if (!amount || amount->isNegative()) {
        agreement.refusal = QString::fromUtf8(UseAmountWrongText);
        return agreement;
    }
    // The checkout debits the amount as NumberFormat shows it.
    if (m_card->ChuZhi < amount->displayed()) {
        agreement.refusal = QString::fromUtf8(BalanceTooLowText);
        return agreement;
    }
    agreement.amount = amount->displayed();
    return agreement;
}
