#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <compare>
#include <optional>

// An amount of money (or of points) in fixed point: whole units of 1/10,000 yuan,
// so that 10 - 9.9 is 0.1 exactly and ten times 0.1 is 1. The database keeps its
// REAL columns; amounts cross that boundary through fromDb and toDb only. The text
// form goes through FormatNumber, the one rounding place for what the user sees.
class Money
{
public:
    static constexpr qint64 UnitsPerYuan = 10000;
    // Largest amount parse accepts (in yuan): sums of a few such amounts stay in range.
    static constexpr qint64 MaxYuan = 100000000000000LL;   // 10^14

    constexpr Money() = default;
    static constexpr Money fromUnits(qint64 units) { return Money(units); }
    static constexpr Money fromYuan(qint64 yuan) { return Money(yuan * UnitsPerYuan); }

    // Trimmed decimal text ("12", "-0.5", ".5", "3."); more than four decimals are
    // rounded half away from zero. Empty text, junk, exponents, inf/nan and amounts
    // beyond MaxYuan give nullopt, never 0.
    static std::optional<Money> parse(const QString &text);

    // A stored value read back: REAL rounded to the nearest unit (0.30000000000000004
    // is 0.3), Null is 0. Throws std::invalid_argument for a value that is not a number.
    static Money fromDb(const QVariant &value);
    // The value to bind for a REAL column.
    QVariant toDb() const;

    // In NumberFormat (or the given format) through FormatNumber.
    QString text() const;
    QString text(const QString &format) const;
    // The amount as NumberFormat shows it (rounded to its decimals), as a Money again.
    Money displayed() const;

    double toDouble() const { return double(m_units) / UnitsPerYuan; }
    constexpr qint64 units() const { return m_units; }
    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }

    // The whole-yuan part, cut off towards zero (35.8 -> 35, -0.5 -> 0).
    constexpr Money wholeYuan() const { return Money(m_units / UnitsPerYuan * UnitsPerYuan); }
    // Times a rate (points rate, discount), rounded once half away from zero.
    // Throws std::overflow_error when the product leaves the range.
    Money times(double rate) const;

    // Arithmetic throws std::overflow_error when a result leaves the 64-bit range.
    Money operator+(Money other) const;
    Money operator-(Money other) const;
    Money operator-() const;
    Money &operator+=(Money other) { return *this = *this + other; }
    Money &operator-=(Money other) { return *this = *this - other; }
    constexpr auto operator<=>(const Money &) const = default;

private:
    constexpr explicit Money(qint64 units) : m_units(units) {}
    qint64 m_units = 0;
};

// Points use the same fixed point (decimals as NumberFormat shows them).
using Points = Money;
