#include "Money.h"

#include "Utils.h"

#include <cmath>
#include <stdexcept>

namespace {

constexpr int Decimals = 4;

std::overflow_error outOfRange()
{
    return std::overflow_error("amount out of range");
}

} // namespace

std::optional<Money> Money::parse(const QString &text)
{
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
    for (; i < trimmed.size(); ++i) {
        const QChar ch = trimmed.at(i);
        if (ch == QLatin1Char('.') && !point) {
            point = true;
            continue;
        }
        if (ch.unicode() < '0' || ch.unicode() > '9')
            return std::nullopt;
        const int digit = ch.unicode() - '0';
        digits = true;
        if (!point) {
            whole = whole * 10 + digit;
            if (whole > MaxYuan)
                return std::nullopt;
        } else if (decimals < Decimals) {
            fraction = fraction * 10 + digit;
            ++decimals;
        } else if (decimals == Decimals) {
            roundUp = digit >= 5;
            ++decimals;
        }
    }
    if (!digits)
        return std::nullopt;
    for (int d = std::min(decimals, Decimals); d < Decimals; ++d)
        fraction *= 10;
    qint64 units = whole * UnitsPerYuan + fraction + (roundUp ? 1 : 0);
    return Money(negative ? -units : units);
}

Money Money::fromDb(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return Money();
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number) || std::fabs(number) > double(MaxYuan))
        throw std::invalid_argument("'" + value.toString().toStdString() + "' is not an amount");
    return Money(qint64(std::llround(number * UnitsPerYuan)));
}

QVariant Money::toDb() const
{
    return QVariant(toDouble());
}

QString Money::text() const
{
    return FormatNumber(toDouble());
}

QString Money::text(const QString &format) const
{
    return FormatNumber(toDouble(), format);
}

Money Money::displayed() const
{
    // The shop's format is a plain decimal pattern, so its text always reads back.
    return parse(text()).value_or(*this);
}

Money Money::times(double rate) const
{
    const double product = RoundTo(double(m_units) * rate, 0);
    if (!std::isfinite(product) || std::fabs(product) >= 9.2e18)
        throw outOfRange();
    return Money(qint64(product));
}

Money Money::operator+(Money other) const
{
    qint64 sum = 0;
    if (__builtin_add_overflow(m_units, other.m_units, &sum))
        throw outOfRange();
    return Money(sum);
}

Money Money::operator-(Money other) const
{
    qint64 difference = 0;
    if (__builtin_sub_overflow(m_units, other.m_units, &difference))
        throw outOfRange();
    return Money(difference);
}

Money Money::operator-() const
{
    return Money() - *this;
}
