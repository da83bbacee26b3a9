#include "Utils.h"

#include "AppGlobals.h"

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

QString FormatNumber(double x, const QString &format)
{
    // A format is literal text around one number pattern "0", "0.#" or "0.##"
    // (for example MoneyFormat "￥0.##").
    // "#,##" right before the pattern groups the whole part by thousands ("#,##0.##元").
    const qsizetype start = format.indexOf(QLatin1Char('0'));
    if (start < 0)
        return format;
    const QLatin1String grouping("#,##");
    const bool grouped = format.left(start).endsWith(grouping);
    const qsizetype prefixEnd = grouped ? start - grouping.size() : start;
    qsizetype end = start + 1;
    int decimals = 0;
    if (end < format.size() && format.at(end) == QLatin1Char('.')) {
        ++end;
        while (end < format.size() && (format.at(end) == QLatin1Char('#') || format.at(end) == QLatin1Char('0'))) {
            ++decimals;
            ++end;
        }
    }
    QString number = QString::number(RoundTo(x, decimals), 'f', decimals);
    if (decimals > 0) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char('.')))
            number.chop(1);
    }
    if (number == QLatin1String("-0"))
        number = QStringLiteral("0");
    if (grouped) {
        const qsizetype digitsStart = number.startsWith(QLatin1Char('-')) ? 1 : 0;
        qsizetype point = number.indexOf(QLatin1Char('.'));
        if (point < 0)
            point = number.size();
        for (qsizetype i = point - 3; i > digitsStart; i -= 3)
            number.insert(i, QLatin1Char(','));
    }
    return format.left(prefixEnd) + number + format.mid(end);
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

double AmountOfText(const QString &text)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0.0;
}
