#include "DocumentNumbers.h"

#include "Clock.h"
#include "Database.h"

#include <QSet>

namespace {
const QString NumberFormat = QStringLiteral("yyyyMMddHHmmss");
}

QString NewDocumentNumber(const QString &table, const QString &column)
{
    static const QSet<QString> columns = {QStringLiteral("Sell.SellNum"), QStringLiteral("PeiSong.PeiSongNum"),
                                          QStringLiteral("DanGaoPeiJinHuo.JinHuoNum"),
                                          QStringLiteral("JiaoBan.JiaoBanNum"), QStringLiteral("PanDianRecord.PiHao")};
    if (!columns.contains(table + QLatin1Char('.') + column))
        throw DbError(QStringLiteral("no document number column ") + table + QLatin1Char('.') + column);
    // The numbers are fixed-width digit texts, so their text order is their time order
    // and the column's index answers "the newest number from now on" with one lookup.
    const QDateTime now = Clock::now();
    const QString nowNumber = now.toString(NumberFormat);
    const QVariant newest = ScalarValue(QStringLiteral("Select max(") + column + QStringLiteral(") from ") + table
                                            + QStringLiteral(" Where ") + column + QStringLiteral(" >= :Now"),
                                        {{QStringLiteral("Now"), nowNumber}});
    if (newest.isNull() || !newest.isValid())
        return nowNumber;
    const QDateTime taken = QDateTime::fromString(newest.toString(), NumberFormat);
    if (taken.isValid())
        return qMax(now, taken.addSecs(1)).toString(NumberFormat);
    // A number of another form sorts after the clock's: probe second by second.
    const QString probe = QStringLiteral("Select 1 from ") + table + QStringLiteral(" Where ") + column
                          + QStringLiteral(" = :Number limit 1");
    for (QDateTime at = now;; at = at.addSecs(1)) {
        const QString number = at.toString(NumberFormat);
        if (!ScalarValue(probe, {{QStringLiteral("Number"), number}}).isValid())
            return number;
    }
}
