#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include "Money.h"

// How a column of a list shows its values and what its total holds, shared by
// the list grid and the report engine so that a window's grid and its printed
// or exported report show every value the same way. No widgets.

// The format of a column's values.
enum class ValueFormat {
    Text,       // the value as text (codes keep their leading zeros)
    Number,     // FormatNumber with NumberFormat (or the column's own pattern)
    Money,      // FormatNumber with MoneyFormat (or the column's own pattern)
    DateTime,   // "yyyy-M-d H:mm:ss"
    Date,       // "yyyy-M-d"
};

// What the total (footer) cell of a column holds.
enum class ColumnTotal {
    None,
    Count,      // number of rows, through the total's pattern (e.g. "累计：0笔")
    Sum,        // sum of the column, through the total's pattern (default: the column's number pattern)
    Text,       // the total's pattern shown as it is
};

// One shown value: its display text, and for numbers and dates the raw value
// and the pattern, so that exports can keep the type.
struct ShownValue
{
    enum class Type { Text, Number, DateTime, Date };
    Type type = Type::Text;
    QString text;            // as shown
    double number = 0;       // Number: the shown (rounded) value
    QString pattern;         // Number: the FormatNumber pattern
    QDateTime dateTime;      // DateTime/Date
};

inline bool IsNumberFormat(ValueFormat format)
{
    return format == ValueFormat::Number || format == ValueFormat::Money;
}

// The FormatNumber pattern of a column: its own pattern when it has one, else
// the shop's money format for Money columns and its number format otherwise.
QString ColumnNumberPattern(ValueFormat format, const QString &ownPattern);

// A value as a column of that format shows it. Null gives an empty text; a
// number or date column's value that is no number or date is shown as text.
ShownValue FormatColumnValue(const QVariant &value, ValueFormat format, const QString &ownPattern);

// The total cell of a column over rowCount rows whose values add up to sum
// (sum is only used by ColumnTotal::Sum).
ShownValue FormatColumnTotal(ColumnTotal total, const QString &totalPattern, ValueFormat format,
                             const QString &ownPattern, int rowCount, double sum);
// The same with the exact sum of the column's amounts.
ShownValue FormatColumnTotal(ColumnTotal total, const QString &totalPattern, ValueFormat format,
                             const QString &ownPattern, int rowCount, Money sum);

// The sum of a column's values, added exactly (four decimals, as amounts are);
// values that are no number count as 0. A column beyond an amount's range
// (quantities of 10^15) is added as doubles.
class ColumnSum
{
public:
    void add(const QVariant &value);
    // The total cell of the column over rowCount rows (FormatColumnTotal).
    ShownValue shown(ColumnTotal total, const QString &totalPattern, ValueFormat format, const QString &ownPattern,
                     int rowCount) const;

private:
    Money m_sum;
    double m_double = 0;
    bool m_outOfRange = false;
};
