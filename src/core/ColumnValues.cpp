/*
 * Turns column values and totals into ShownValue records: the display text plus, for numbers and
 * dates, the raw value and its pattern. FormatColumnValue dispatches on the column format and
 * falls back to plain text whenever a conversion fails. FormatColumnTotal builds footer cells,
 * with one overload for a double sum and one for a Money sum. ColumnSum keeps a column's total
 * both as exact Money and as a double, and shown() uses the double once any value has overflowed
 * Money.
 */
#include "ColumnValues.h"

#include "AppGlobals.h"
#include "Database.h"
#include "Utils.h"

#include <cmath>
#include <exception>

namespace {

ShownValue numberValue(double x, const QString &pattern)
{
    ShownValue v;
    v.type = ShownValue::Type::Number;
    v.pattern = pattern;
    // number holds the value rounded to the pattern's decimals, so exports match the shown text.
    v.number = RoundTo(x, FormatDecimals(pattern));
    v.text = FormatNumber(x, pattern);
    return v;
}

ShownValue numberValue(Money x, const QString &pattern)
{
    ShownValue v;
    v.type = ShownValue::Type::Number;
    v.pattern = pattern;
    // The amount's units, kept at four decimals, are rounded to the pattern's decimals before the
    // conversion to double.
    v.number = Money::fromUnits(RoundUnits(x.units(), 4, FormatDecimals(pattern))).toDouble();
    v.text = x.text(pattern);
    return v;
}

ShownValue textValue(const QString &text)
{
    ShownValue v;
    v.text = text;
    return v;
}

} // namespace

QString ColumnNumberPattern(ValueFormat format, const QString &ownPattern)
{
    if (!ownPattern.isEmpty())
        return ownPattern;
    return format == ValueFormat::Money ? App().MoneyFormat : App().NumberFormat;
}

ShownValue FormatColumnValue(const QVariant &value, ValueFormat format, const QString &ownPattern)
{
    if (value.isNull() || !value.isValid())
        return textValue(QString());
    switch (format) {
    case ValueFormat::Text:
        return textValue(value.toString());
    case ValueFormat::Number:
    case ValueFormat::Money: {
        bool ok = false;
        const double x = value.toDouble(&ok);
        // A value that is not numeric, such as a code like "A12", is shown as its text rather than
        // as 0.
        if (!ok)
            return textValue(value.toString());
        return numberValue(x, ColumnNumberPattern(format, ownPattern));
    }
    case ValueFormat::DateTime:
    case ValueFormat::Date: {
        // An unparsable value gives an invalid QDateTime and falls back to the value's text.
        const QDateTime dt = Db::parseDateTime(value);
        if (!dt.isValid())
            return textValue(value.toString());
        ShownValue v;
        v.dateTime = dt;
        if (format == ValueFormat::Date) {
            v.type = ShownValue::Type::Date;
            v.text = ShortDateText(dt.date());
        } else {
            v.type = ShownValue::Type::DateTime;
            v.text = DateTimeDisplayText(dt);
        }
        return v;
    }
    }
    // Reached only if format holds a value outside the enum.
    return textValue(value.toString());
}

ShownValue FormatColumnTotal(ColumnTotal total, const QString &totalPattern, ValueFormat format,
                             const QString &ownPattern, int rowCount, double sum)
{
    switch (total) {
    case ColumnTotal::None:
        return textValue(QString());
    case ColumnTotal::Text:
        return textValue(totalPattern);
    case ColumnTotal::Count:
        // Count defaults to the pattern "0", so 12 rows show as 12 with no decimals.
        return numberValue(rowCount, totalPattern.isEmpty() ? QStringLiteral("0") : totalPattern);
    case ColumnTotal::Sum:
        return numberValue(sum, totalPattern.isEmpty() ? ColumnNumberPattern(format, ownPattern) : totalPattern);
    }
    return textValue(QString());
}

ShownValue FormatColumnTotal(ColumnTotal total, const QString &totalPattern, ValueFormat format,
                             const QString &ownPattern, int rowCount, Money sum)
{
    // Only Sum uses the Money; every other total goes through the double overload with 0.
    if (total != ColumnTotal::Sum)
        return FormatColumnTotal(total, totalPattern, format, ownPattern, rowCount, 0.0);
    return numberValue(sum, totalPattern.isEmpty() ? ColumnNumberPattern(format, ownPattern) : totalPattern);
}

void ColumnSum::add(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Non-numeric and infinite values return here and add to neither sum.
    if (!ok || !std::isfinite(number))
        return;
    try {
        m_sum += Money::fromDb(value);
    } catch (const std::exception &) {
        // Beyond an amount's range: the total falls back to adding doubles.
        m_outOfRange = true;
    }
    // The double sum is kept as well, so a later overflow can still fall back to it.
    m_double += number;
}

ShownValue ColumnSum::shown(ColumnTotal total, const QString &totalPattern, ValueFormat format,
                            const QString &ownPattern, int rowCount) const
{
    if (m_outOfRange)
        return FormatColumnTotal(total, totalPattern, format, ownPattern, rowCount, m_double);
    return FormatColumnTotal(total, totalPattern, format, ownPattern, rowCount, m_sum);
}
