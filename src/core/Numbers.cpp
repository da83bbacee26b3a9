#include "Utils.h"

#include "AppGlobals.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace {

// The value as its shortest decimal text would read it back (15 significant digits),
// so that 2.345 is 2.345 and not 2.34499999999999997.
double decimalValue(double x)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", x);
    return std::strtod(buffer, nullptr);
}

// The value to round as its decimal text reads (beyond 1e15 a double has no decimal
// digits to spare, and reading it at 15 digits would change its integer part), or
// the result at once for NaN and values outside the 64-bit range.
std::optional<qint64> edgeCase(double x, double &value)
{
    if (std::isnan(x))
        return 0;
    value = std::fabs(x) < 1e15 ? decimalValue(x) : x;
    if (value >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return std::nullopt;
}

} // namespace

double RoundTo(double x, int decimals)
{
    if (!std::isfinite(x))
        return x;
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(decimalValue(x * scale)) / scale;
    return rounded == 0.0 ? 0.0 : rounded;   // no "-0"
}

qint64 RoundHalfUp(double x)
{
    double value = 0;
    if (const std::optional<qint64> edge = edgeCase(x, value))
        return *edge;
    const double whole = std::trunc(value);
    const double fraction = decimalValue(value - whole);
    return static_cast<qint64>(whole) + (fraction >= 0.5 ? 1 : 0);
}

qint64 RoundHalfEven(double x)
{
    double value = 0;
    if (const std::optional<qint64> edge = edgeCase(x, value))
        return *edge;
    const double below = std::floor(value);
    const double fraction = decimalValue(value - below);
    const qint64 whole = static_cast<qint64>(below);
    if (fraction > 0.5)
        return whole + 1;
    if (fraction < 0.5)
        return whole;
    return whole % 2 == 0 ? whole : whole + 1;
}

namespace {

// A format: literal text around one number pattern "0", "0.#" or "0.##" (for
// example MoneyFormat "￥0.##"); "#,##" right before the pattern groups the whole
// part by thousands ("#,##0.##元").
struct NumberPattern
{
    bool hasNumber = false;   // no '0': the format is shown as it is
    bool grouped = false;
    int decimals = 0;
    QString prefix;
    QString suffix;
};

NumberPattern numberPattern(const QString &format)
{
    NumberPattern pattern;
    const qsizetype start = format.indexOf(QLatin1Char('0'));
    if (start < 0)
        return pattern;
    pattern.hasNumber = true;
    const QLatin1String grouping("#,##");
    pattern.grouped = format.left(start).endsWith(grouping);
    pattern.prefix = format.left(pattern.grouped ? start - grouping.size() : start);
    qsizetype end = start + 1;
    if (end < format.size() && format.at(end) == QLatin1Char('.')) {
        ++end;
        while (end < format.size() && (format.at(end) == QLatin1Char('#') || format.at(end) == QLatin1Char('0'))) {
            ++pattern.decimals;
            ++end;
        }
    }
    pattern.suffix = format.mid(end);
    return pattern;
}

// A rounded number ("-1234.50") as the pattern shows it: no trailing zeros, no
// "-0", thousands grouped when asked, the literal text around it.
QString shownNumber(QString number, const NumberPattern &pattern)
{
    if (number.contains(QLatin1Char('.'))) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char('.')))
            number.chop(1);
    }
    if (number == QLatin1String("-0"))
        number = QStringLiteral("0");
    if (pattern.grouped) {
        const qsizetype digitsStart = number.startsWith(QLatin1Char('-')) ? 1 : 0;
        qsizetype point = number.indexOf(QLatin1Char('.'));
        if (point < 0)
            point = number.size();
        for (qsizetype i = point - 3; i > digitsStart; i -= 3)
            number.insert(i, QLatin1Char(','));
    }
    return pattern.prefix + number + pattern.suffix;
}

quint64 powerOfTen(int exponent)
{
    quint64 power = 1;
    for (int i = 0; i < exponent; ++i)
        power *= 10;
    return power;
}

// |units| rounded half away from zero from unitDecimals to decimals places.
quint64 roundedMagnitude(qint64 units, int unitDecimals, int decimals)
{
    const quint64 magnitude = units < 0 ? quint64(0) - quint64(units) : quint64(units);
    if (decimals >= unitDecimals)
        return magnitude;
    const quint64 divisor = powerOfTen(unitDecimals - decimals);
    return magnitude / divisor + (magnitude % divisor >= divisor - magnitude % divisor ? 1 : 0);
}

} // namespace

QString FormatNumber(double x, const QString &format)
{
    const NumberPattern pattern = numberPattern(format);
    if (!pattern.hasNumber)
        return format;
    return shownNumber(QString::number(RoundTo(x, pattern.decimals), 'f', pattern.decimals), pattern);
}

int FormatDecimals(const QString &format)
{
    return numberPattern(format).decimals;
}

qint64 RoundUnits(qint64 units, int unitDecimals, int decimals)
{
    if (decimals >= unitDecimals)
        return units;
    const quint64 rounded = roundedMagnitude(units, unitDecimals, decimals) * powerOfTen(unitDecimals - decimals);
    return units < 0 ? qint64(quint64(0) - rounded) : qint64(rounded);
}

QString FormatUnits(qint64 units, int unitDecimals, const QString &format)
{
    const NumberPattern pattern = numberPattern(format);
    if (!pattern.hasNumber)
        return format;
    const int shown = std::min(pattern.decimals, unitDecimals);
    const quint64 magnitude = roundedMagnitude(units, unitDecimals, shown);
    const quint64 scale = powerOfTen(shown);
    QString number = QString::number(magnitude / scale);
    if (shown > 0)
        number += QLatin1Char('.') + QString::number(magnitude % scale).rightJustified(shown, QLatin1Char('0'));
    if (units < 0)
        number.prepend(QLatin1Char('-'));
    return shownNumber(number, pattern);
}

QString FormatNumber(double x)
{
    return FormatNumber(x, App().NumberFormat);
}

QString FormatNumberText(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))   // "inf" and "nan" are not amounts
        throw std::invalid_argument("'" + text.toStdString() + "' is not a valid floating point value");
    return FormatNumber(value);
}

QString AmountFieldText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return value.toString();
    QString text = QString::number(number, 'g', 15);
    if (text.contains(QLatin1Char('e'))) {
        text = QString::number(number, 'f', 10);
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}
