#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// Replenishment requests: the lines a store collects in PeiHuo (Flag 0 until the
// synchroniser has sent them) and the newest request as head office holds it.
namespace Replenishment {

struct Goods
{
    QString name;     // ShangPin.Name
    QString code;     // ShangPin.BianHao
    QString unit;     // ShangPin.DanWei
};

struct Line
{
    qint64 id = 0;
    QString requestNumber;   // PeiHuoBianHao
    QString name;
    QString code;
    double quantity = 0;
    QString unit;
    QString user;
    QDateTime created;
    QString state;           // head office's name of the line's state (last request only)
};

// Adds the quantity to the open line of the goods, or opens a new line numbered
// with today's date. Returns the refusal's text (empty: added). Throws DbError.
QString Add(const Goods &goods, const QString &quantityText, const QString &userName,
            const QSqlDatabase &local);

// The lines not yet sent, in the order they were opened. Throws DbError.
QList<Line> OpenLines(const QSqlDatabase &local);

// Removes an open line (a line already sent stays). Throws DbError.
void Remove(qint64 id, const QSqlDatabase &local);

// The lines of the store's newest request at head office with their states. Throws DbError.
QList<Line> LastRequest(const QSqlDatabase &head, const QString &storeNumber);

} // namespace Replenishment
