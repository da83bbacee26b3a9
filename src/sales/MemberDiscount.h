#pragma once

#include "Money.h"

#include <QString>

#include <optional>

// The member category's discount at the counter, a shop setting that is off unless
// the shop turns it on. When it is on and the cashier chooses a member, every line
// of the ticket at full price (ZheKou 10) gets the discount of the member's category
// (HuiYuanFenLei.ZheKou, in tenths: 9 = 10 % off) and the lines added while the
// member stays on the ticket get it as well; taking the member off gives those lines
// their full price back. A line discounted by hand keeps its own discount. Amounts
// are exact: price × quantity × discount ÷ 10, rounded as NumberFormat shows them.
// Reads and writes throw DbError.
class MemberDiscount
{
public:
    // Two discounts closer than this are the same (they are typed with one or two
    // decimals).
    static constexpr double Tolerance = 1e-6;

    // The shop-wide setting.
    static bool Enabled();
    static void SetEnabled(bool on);

    // The discount of the card's category when the setting is on and the category
    // has one (more than 0 and less than 10); nullopt otherwise, also when the card
    // is unknown or member data is out of reach (then logged).
    static std::optional<double> OfCard(const QString &card);

    // A line's amount at a discount (DbError when it leaves Money's range).
    static Money LineAmount(Money price, double quantity, double zheKou);

    // Gives the ticket's full-price lines the discount, in one write.
    static void ApplyToTicket(const QString &sellNum, double zheKou);
    // The line gets the discount and its amount follows (its units added since
    // included), in the caller's write.
    static void ApplyToLine(qint64 lineId, double zheKou);
    // Lines carrying the discount go back to full price, in one write.
    static void RemoveFromTicket(const QString &sellNum, double zheKou);

    // What the discount took off a completed or open ticket: the full price of its
    // lines carrying the discount less their amounts.
    static Money SavedOn(const QString &sellNum, double zheKou);
};
