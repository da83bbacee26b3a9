#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The declared widths of the schema's text columns (VARCHAR(n), in characters),
// read once from the schema this program creates. The head office's columns have
// the same widths, so every writer checks its texts here before writing and
// refuses a text that is too long with a clear message.
class ColumnWidths
{
public:
    // Width of table.column in characters; 0 when the column has no declared width
    // (numbers, dates, TEXT) or is not in the schema.
    static int width(const QString &table, const QString &column);

    struct Excess
    {
        QString column;
        QString message;   // "备注不能超过255个字符（现有100000个）！"
    };

    // The first text of values (column name -> value, as bound in the statement)
    // that is longer than its column of table; nullopt when every text fits.
    // Values of other types and names that are not columns are not checked.
    static std::optional<Excess> tooLong(const QString &table, const QVariantMap &values);

    // Throws DbError with the message of tooLong when a text does not fit.
    static void require(const QString &table, const QVariantMap &values);

    // The message for a text of length characters in a column of that width.
    static QString message(const QString &column, int width, qsizetype length);
};
