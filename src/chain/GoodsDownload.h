#pragma once

#include "Database.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

// "获取商品资料": a chain store takes its goods catalogue and category tree from head
// office. Goods are matched by code (BianHao): matched goods take head office's ID,
// name, prices, unit, categories and the other catalogue columns and become pending
// updates (Flag -1); new goods are inserted as pending inserts (Flag 0); goods head
// office no longer lists are removed. Stock, cost price, size and promotion end stay
// as they are. The category tree is replaced as a whole (Flag 1). When head office
// lists no goods, nothing local changes.
namespace GoodsDownload {

// What head office lists: its master catalogue (ShangPin rows without a store
// number) and every category.
struct Catalogue
{
    QList<QVariantList> goods;         // values in the order of GoodsColumns()
    QList<QVariantList> categories;    // ID, Name, PID
};

struct Counts
{
    int updated = 0;
    int inserted = 0;
    int removed = 0;
    int categories = 0;
};

// The goods columns taken from head office.
const QStringList &GoodsColumns();

// Reads head office's catalogue. Throws DbError.
Catalogue Fetch(const QSqlDatabase &head);

// Applies a catalogue to the shop database in one write; on any error nothing
// changed. Throws DbError.
Counts Apply(const Catalogue &catalogue, const QSqlDatabase &local);

struct Outcome
{
    bool ok = false;
    QString message;   // "没有找到店铺编号", "获取商品资料成功！" or "获取商品资料失败！"
    QString error;     // the failure's reason (for the log)
    Counts counts;
};

// The whole command: refuses without a store number; otherwise reads head office
// and writes the shop database on a worker thread (each over its own connection)
// while the caller keeps processing events.
Outcome Run(const QString &storeNumber, const Db::ConnectionSpec &head, const Db::ConnectionSpec &local);

} // namespace GoodsDownload
