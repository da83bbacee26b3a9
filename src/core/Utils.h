#pragma once

#include <QString>
#include <QStringList>
#include <QDateTime>
#include <QVariant>
#include <QtGlobal>

// Seed of every password hash in the program.
inline constexpr quint32 PasswordSeed = 27350914u;

// CRC-32 over the GBK bytes of text, started from seed and complemented;
// 8 upper-case hex digits.
QString PasswordHash(const QString &text, quint32 seed = PasswordSeed);

// Pinyin initials of a goods name (GBK rules): one letter per Chinese character,
// other characters copied.
QString PinYinInitials(const QString &text);
QString PinYinInitialsOfGbk(const QByteArray &gbk);

// Numbers in the shop's display format (NumberFormat "0.#" or "0.##"): rounded
// half away from zero on the decimal value, no trailing zeros, no separators
// (a format may ask for thousands separators with "#,##" before its pattern:
// "#,##0.##元" gives "12,345.6元").
QString FormatNumber(double x);
QString FormatNumber(double x, const QString &format);
// A fixed-point number (units of 10^-unitDecimals) in a format, exact: rounded once,
// half away from zero, with the same text rules as FormatNumber.
QString FormatUnits(qint64 units, int unitDecimals, const QString &format);
// Units rounded half away from zero to the given decimals (still in units).
qint64 RoundUnits(qint64 units, int unitDecimals, int decimals);
// Number of decimals a format shows ("￥0.##" -> 2, "0" -> 0).
int FormatDecimals(const QString &format);
// Text read as a number, then FormatNumber; throws std::invalid_argument when not a number.
QString FormatNumberText(const QString &text);
// Decimal rounding half away from zero (2.345 -> 2.35 at two places).
double RoundTo(double x, int decimals);
// Integer part plus one when the fractional part is at least 0.5 (negatives truncate).
qint64 RoundHalfUp(double x);
// Nearest integer on the decimal value, halves to the even one (12.5 -> 12, 13.5 -> 14).
qint64 RoundHalfEven(double x);

// A stored amount as text: 15 significant digits as a stored Real reads back, never
// in exponent form; empty for Null.
QString AmountFieldText(const QVariant &value);

// Only '.' and '0'..'9', in order.
QString DigitsOnly(const QString &text);

// A search keyword as it is searched: control characters removed, blanks around it
// trimmed, at most maxLength characters (not UTF-16 units).
QString CleanKeyword(const QString &keyword, int maxLength = 255);

// Parts of the trimmed text split at the delimiter, commas and blanks, honouring double quotes.
QStringList SplitText(const QString &text, QChar delimiter = QLatin1Char(','));

// Waits while processing events.
void Delay(int milliseconds);

// The fixed date formats of the program.
QString ShortDateText(const QDate &date);              // "yyyy-M-d"
QString DateTimeDisplayText(const QDateTime &dt);      // "yyyy-M-d H:mm:ss"
