#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <compare>
#include <optional>

// What a fixed-point amount counts. Amounts of different kinds never mix: points
// come from money only through a rate (PointsForAmount).
enum class AmountKind { Money, Points };

// Why a text is no amount (Money::parse).
enum class AmountError { None, NotANumber, OutOfRange };

// Shown when a typed or imported amount is a number beyond what an amount holds.
inline constexpr auto AmountOutOfRangeText = "金额超出允许的范围，请重新输入！";

// An amount in fixed point: whole units of 1/10,000, so that 10 - 9.9 is 0.1
// exactly and ten times 0.1 is 1. Money counts yuan, Points count points; both are
// exact, neither converts to the other by itself. The database keeps its REAL
// columns; amounts cross that boundary through fromDb and toDb only. The text form
// is exact too (FormatUnits), rounded once, as the shop's number format says.
template <AmountKind Kind>
class FixedAmount
{
public:
    static constexpr qint64 UnitsPerYuan = 10000;
    // Largest amount parse accepts (in whole yuan or points): sums of a few such
    // amounts stay in range.
    static constexpr qint64 MaxYuan = 100000000000000LL;   // 10^14

    constexpr FixedAmount() = default;
    static constexpr FixedAmount fromUnits(qint64 units) { return FixedAmount(units); }
    static constexpr FixedAmount fromYuan(qint64 yuan) { return FixedAmount(yuan * UnitsPerYuan); }

    // Trimmed decimal text ("12", "-0.5", ".5", "3."); more than four decimals are
    // rounded half away from zero. Empty text, junk, exponents, inf/nan and amounts
    // beyond MaxYuan give nullopt, never 0; error (when given) tells which.
    static std::optional<FixedAmount> parse(const QString &text, AmountError *error = nullptr);

    // A stored value read back: REAL rounded to the nearest unit (0.30000000000000004
    // is 0.3), Null is 0. Throws std::invalid_argument for a value that is not a number.
    static FixedAmount fromDb(const QVariant &value);
    // The value to bind for a REAL column.
    QVariant toDb() const;

    // In NumberFormat, exact: rounded once, half away from zero.
    QString text() const;
    // In a format of its own (MoneyFormat "￥0.##", a column's pattern).
    QString text(const QString &format) const
        requires(Kind == AmountKind::Money);
    // The amount as NumberFormat shows it (rounded to its decimals), as an amount again.
    FixedAmount displayed() const;

    double toDouble() const { return double(m_units) / UnitsPerYuan; }
    constexpr qint64 units() const { return m_units; }
    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }

    // The whole-yuan part, cut off towards zero (35.8 -> 35, -0.5 -> 0).
    constexpr FixedAmount wholeYuan() const
        requires(Kind == AmountKind::Money)
    {
        return FixedAmount(m_units / UnitsPerYuan * UnitsPerYuan);
    }
    // Times a factor (quantity, discount), rounded once half away from zero.
    // Throws std::overflow_error when the product leaves the range.
    FixedAmount times(double rate) const;

    // Arithmetic throws std::overflow_error when a result leaves the 64-bit range.
    FixedAmount operator+(FixedAmount other) const;
    FixedAmount operator-(FixedAmount other) const;
    FixedAmount operator-() const;
    FixedAmount &operator+=(FixedAmount other) { return *this = *this + other; }
    FixedAmount &operator-=(FixedAmount other) { return *this = *this - other; }
    constexpr auto operator<=>(const FixedAmount &) const = default;

private:
    constexpr explicit FixedAmount(qint64 units) : m_units(units) {}
    qint64 m_units = 0;
};

using Money = FixedAmount<AmountKind::Money>;
using Points = FixedAmount<AmountKind::Points>;

extern template class FixedAmount<AmountKind::Money>;
extern template class FixedAmount<AmountKind::Points>;

// The points an amount earns at a rate (points per yuan), rounded once half away
// from zero. Throws std::overflow_error when they leave the range.
Points PointsForAmount(Money amount, double rate);
