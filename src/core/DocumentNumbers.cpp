#include "DocumentNumbers.h"

#include "Clock.h"
#include "Database.h"

#include <QSet>

QString NewDocumentNumber(const QString &table, const QString &column)
{
    static const QSet<QString> columns = {QStringLiteral("Sell.SellNum"), QStringLiteral("PeiSong.PeiSongNum"),
                                          QStringLiteral("DanGaoPeiJinHuo.JinHuoNum"),
                                          QStringLiteral("JiaoBan.JiaoBanNum")};
    if (!columns.contains(table + QLatin1Char('.') + column))
        throw DbError(QStringLiteral("no document number column ") + table + QLatin1Char('.') + column);
    const QString sql = QStringLiteral("Select 1 from ") + table + QStringLiteral(" Where ") + column
                        + QStringLiteral(" = :Number limit 1");
    QDateTime at = Clock::now();
    for (;;) {
        const QString number = at.toString(QStringLiteral("yyyyMMddHHmmss"));
        if (!ScalarValue(sql, {{QStringLiteral("Number"), number}}).isValid())
            return number;
        at = at.addSecs(1);
    }
}
