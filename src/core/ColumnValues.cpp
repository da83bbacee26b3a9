#include "ColumnValues.h"

#include "AppGlobals.h"
#include "Database.h"
#include "Utils.h"

namespace {

// Number of decimals a FormatNumber pattern shows ("￥0.##" -> 2).
int patternDecimals(const QString &pattern)
{
    const qsizetype zero = pattern.indexOf(QLatin1Char('0'));
    if (zero < 0 || zero + 1 >= pattern.size() || pattern.at(zero + 1) != QLatin1Char('.'))
        return 0;
    int decimals = 0;
    for (qsizetype i = zero + 2; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('#') && c != QLatin1Char('0'))
            break;
        ++decimals;
    }
    return decimals;
}

ShownValue numberValue(double x, const QString &pattern)
{
    ShownValue v;
    v.type = ShownValue::Type::Number;
    v.pattern = pattern;
    v.number = RoundTo(x, patternDecimals(pattern));
    v.text = FormatNumber(x, pattern);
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
        if (!ok)
            return textValue(value.toString());
        return numberValue(x, ColumnNumberPattern(format, ownPattern));
    }
    case ValueFormat::DateTime:
    case ValueFormat::Date: {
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
        return numberValue(rowCount, totalPattern.isEmpty() ? QStringLiteral("0") : totalPattern);
    case ColumnTotal::Sum:
        return numberValue(sum, totalPattern.isEmpty() ? ColumnNumberPattern(format, ownPattern) : totalPattern);
    }
    return textValue(QString());
}
