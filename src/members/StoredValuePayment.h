#pragma once

#include "MemberCard.h"
#include "Money.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

// The stored-value card at checkout ("储值卡"): finds the card, checks its
// password and agrees the amount the sale takes from it. Nothing is debited
// here; the checkout debits the agreed amount inside the sale's write, where the
// balance is checked again. The card is read where member data lives, the
// connection the checkout debits on.

inline constexpr auto CardNotFoundInfoText = "未找到该卡号的会员！";
inline constexpr auto CardPasswordWrongText = "请输入正确的会员卡密码！";
inline constexpr auto CardPasswordMissingText = "请输入密码！";
inline constexpr auto UseAmountMissingText = "请输入本次的使用金额！";
inline constexpr auto UseAmountWrongText = "请正确输入本次的使用金额！";

// The amount the dialog proposes: the amount due when the card covers it, else
// the whole balance.
Money ProposedCardAmount(Money due, Money balance);

class StoredValuePayment
{
public:
    StoredValuePayment(const QSqlDatabase &members, Money due);
    // The connection the next calls read and write on (in a chain a worker's
    // head-office connection, set for the length of one call).
    void setMembers(const QSqlDatabase &members) { m_members = members; }

    // Looks the trimmed card number up and forgets the previous card. Returns the
    // information line: empty when found, else "未找到该卡号的会员！".
    QString lookUp(const QString &cid);
    const std::optional<MemberCard> &card() const { return m_card; }
    Money proposed() const;   // the amount proposed for the card found

    // Checks the typed password of the card found. Wrong passwords in a row slow
    // the next attempt on the card down; while one has to wait, the attempt is
    // refused with the time left. Empty when right, else the text to show
    // (wrongText for a wrong password). A legacy stored value is renewed on success.
    QString checkPassword(const QString &password, const char *wrongText = CardPasswordWrongText);

    struct Agreement
    {
        QString refusal;     // empty when agreed
        bool clearPassword = false;
        Money amount;
        explicit operator bool() const { return refusal.isEmpty(); }
    };
    // "确定": member found, password right, amount given, not negative, within the
    // balance shown. Throws DbError on a database failure.
    Agreement agree(const QString &password, const QString &amountText);

private:
    QSqlDatabase m_members;
    Money m_due;
    std::optional<MemberCard> m_card;
    QString m_verifiedPassword;   // the password found right for the card (checked once)
    bool m_verified = false;
};
