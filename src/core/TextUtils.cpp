#include "Utils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

QString DigitsOnly(const QString &text)
{
    QString result;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('.') || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')))
            result += ch;
    }
    return result;
}

QString CleanKeyword(const QString &keyword, int maxLength)
{
    QString cleaned;
    cleaned.reserve(keyword.size());
    for (const QChar c : keyword) {
        if (c.category() != QChar::Other_Control)
            cleaned += c;
    }
    cleaned = cleaned.trimmed();
    // UTF-16 units are never fewer than characters: only a long keyword is counted.
    if (cleaned.size() > maxLength) {
        const QList<uint> characters = cleaned.toUcs4();
        if (characters.size() > maxLength)
            cleaned = QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData()), maxLength)
                          .trimmed();
    }
    return cleaned;
}

// Delimited-text reading: blanks (any character up to ' ') and the delimiters
// separate parts; a part that starts with a double quote runs to the closing quote,
// with "" inside standing for one quote. Two delimiters in a row give an empty part,
// and so does a delimiter at the very end.
QStringList SplitText(const QString &text, QChar delimiter)
{
    const QString value = text.trimmed();
    const qsizetype n = value.size();
    const auto isBlank = [&](qsizetype i) { return i < n && value.at(i).unicode() <= ' '; };
    const auto isDelimiter = [&](qsizetype i) {
        return i < n && (value.at(i) == delimiter || value.at(i) == QLatin1Char(','));
    };
    const QChar quote = QLatin1Char('"');

    QStringList parts;
    qsizetype i = 0;
    while (i < n) {
        QString part;
        if (value.at(i) == quote) {
            ++i;
            while (i < n) {
                if (value.at(i) == quote) {
                    if (i + 1 < n && value.at(i + 1) == quote) {
                        part += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                part += value.at(i++);
            }
        } else {
            const qsizetype begin = i;
            while (i < n && !isBlank(i) && !isDelimiter(i))
                ++i;
            part = value.mid(begin, i - begin);
        }
        parts << part;
        while (isBlank(i))
            ++i;
        if (isDelimiter(i)) {
            if (i + 1 == n)
                parts << QString();
            do
                ++i;
            while (isBlank(i));
        }
    }
    return parts;
}

void Delay(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

QString ShortDateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-M-d"));
}

QString DateTimeDisplayText(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("yyyy-M-d H:mm:ss"));
}

