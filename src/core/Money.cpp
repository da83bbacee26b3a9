/*
 * Parses, formats and does checked arithmetic on amounts held as a 64-bit count of
 * ten-thousandths, for both amount kinds through the explicit instantiations at the end. Typed
 * text comes in through parse, which reads the digits itself so no floating-point rounding touches
 * a typed amount. REAL database values cross only through fromDb and toDb. Display text and
 * display rounding go to FormatUnits and RoundUnits with four decimals and the shop's NumberFormat
 * from App(). Sums and differences throw std::overflow_error instead of wrapping, and times rounds
 * a double product once back to whole units.
 */
#include "Money.h"

#include "AppGlobals.h"
#include "Utils.h"

#include <cmath>
#include <stdexcept>

namespace {

// Four decimals pairs with UnitsPerYuan of 10000, and parse and the format helpers both rely on
// that count.
constexpr int Decimals = 4;

std::overflow_error outOfRange()
{
    return std::overflow_error("amount out of range");
}

// Stores the reason only when the caller asked for one, so every refusal in parse is a single
// return.
std::nullopt_t refuse(AmountError *error, AmountError why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

template <AmountKind Kind>
std::optional<FixedAmount<Kind>> FixedAmount<Kind>::parse(const QString &text, AmountError *error)
{
    if (error)
        *error = AmountError::None;
    const QString trimmed = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < trimmed.size() && (trimmed.at(i) == QLatin1Char('-') || trimmed.at(i) == QLatin1Char('+'))) {
        negative = trimmed.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 whole = 0;
    qint64 fraction = 0;   // the first four decimals
    int decimals = 0;
    bool roundUp = false;  // the fifth decimal is 5 or more
    bool digits = false;
    bool point = false;
    bool tooLarge = false; // read on, so that junk after a long number is junk
    for (; i < trimmed.size(); ++i) {
        const QChar ch = trimmed.at(i);
        // Only the first point is a separator; a second point fails the digit check below, so
        // "1.2.3" is NotANumber.
        if (ch == QLatin1Char('.') && !point) {
            point = true;
            continue;
        }
        if (ch.unicode() < '0' || ch.unicode() > '9')
            return refuse(error, AmountError::NotANumber);
        const int digit = ch.unicode() - '0';
        digits = true;
        if (!point) {
            if (!tooLarge)
                whole = whole * 10 + digit;
            // Once whole passes MaxYuan (10^14) it stops growing, so later digits cannot overflow
            // qint64. Reading goes on, so a letter after a long number still reports NotANumber.
            tooLarge = tooLarge || whole > MaxYuan;
        } else if (decimals < Decimals) {
            fraction = fraction * 10 + digit;
            ++decimals;
        } else if (decimals == Decimals) {
            roundUp = digit >= 5;
            ++decimals;
        }
    }
    // A lone sign or point ("-", ".") and empty text have no digits.
    if (!digits)
        return refuse(error, AmountError::NotANumber);
    if (tooLarge)
        return refuse(error, AmountError::OutOfRange);
    // Pads a short fraction to four places: "3.5" has fraction 5 after one decimal, which becomes
    // 5000.
    for (int d = std::min(decimals, Decimals); d < Decimals; ++d)
        fraction *= 10;
    // whole is at most 10^14, so whole * 10000 stays at most 10^18, inside qint64. For "12.5" this
    // gives 125000 units.
    qint64 units = whole * UnitsPerYuan + fraction + (roundUp ? 1 : 0);
    return FixedAmount(negative ? -units : units);
}

template <AmountKind Kind>
FixedAmount<Kind> FixedAmount<Kind>::fromDb(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return FixedAmount();
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Text, inf, nan and magnitudes beyond MaxYuan are refused before scaling, so llround never
    // sees more than 10^18.
    if (!ok || !std::isfinite(number) || std::fabs(number) > double(MaxYuan))
        throw std::invalid_argument("'" + value.toString().toStdString() + "' is not an amount");
    // Rounding to the nearest unit removes REAL noise: 0.30000000000000004 * 10000 rounds to 3000
    // units.
    return FixedAmount(qint64(std::llround(number * UnitsPerYuan)));
}

template <AmountKind Kind>
QVariant FixedAmount<Kind>::toDb() const
{
    return QVariant(toDouble());
}

template <AmountKind Kind>
QString FixedAmount<Kind>::text() const
{
    return FormatUnits(m_units, Decimals, App().NumberFormat);
}

template <AmountKind Kind>
QString FixedAmount<Kind>::text(const QString &format) const
    requires(Kind == AmountKind::Money)
{
    return FormatUnits(m_units, Decimals, format);
}

template <AmountKind Kind>
FixedAmount<Kind> FixedAmount<Kind>::displayed() const
{
    return FixedAmount(RoundUnits(m_units, Decimals, FormatDecimals(App().NumberFormat)));
}

template <AmountKind Kind>
FixedAmount<Kind> FixedAmount<Kind>::times(double rate) const
{
    const double product = RoundTo(double(m_units) * rate, 0);
    // The bound 9.2e18 sits just under the qint64 maximum, so the cast below stays defined.
    if (!std::isfinite(product) || std::fabs(product) >= 9.2e18)
        throw outOfRange();
    return FixedAmount(qint64(product));
}

template <AmountKind Kind>
FixedAmount<Kind> FixedAmount<Kind>::operator+(FixedAmount other) const
{
    qint64 sum = 0;
    if (__builtin_add_overflow(m_units, other.m_units, &sum))
        throw outOfRange();
    return FixedAmount(sum);
}

template <AmountKind Kind>
FixedAmount<Kind> FixedAmount<Kind>::operator-(FixedAmount other) const
{
    qint64 difference = 0;
    if (__builtin_sub_overflow(m_units, other.m_units, &difference))
        throw outOfRange();
    return FixedAmount(difference);
}

template <AmountKind Kind>
FixedAmount<Kind> FixedAmount<Kind>::operator-() const
{
    // Negation is computed as zero minus the amount, so negating the most negative value throws
    // rather than wrapping.
    return FixedAmount() - *this;
}

template class FixedAmount<AmountKind::Money>;
template class FixedAmount<AmountKind::Points>;

Points PointsForAmount(Money amount, double rate)
{
    // The points take the raw units of the scaled money. For example, 12.5 yuan at rate 2 is
    // 250000 units, which is 25 points.
    return Points::fromUnits(amount.times(rate).units());
}
