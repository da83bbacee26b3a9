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

QStringList SplitText(const QString &text, QChar delimiter)
{
    QStringList parts;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return parts;
    QString current;
    bool quoted = false;
    bool pending = false;
    for (const QChar ch : trimmed) {
        if (ch == QLatin1Char('"')) {
            quoted = !quoted;
            pending = true;
            continue;
        }
        if (!quoted && (ch == delimiter || ch == QLatin1Char(',') || ch.isSpace())) {
            if (pending || !current.isEmpty())
                parts << current;
            current.clear();
            pending = false;
            continue;
        }
        current += ch;
        pending = true;
    }
    if (pending || !current.isEmpty())
        parts << current;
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
