#pragma once

#include <QList>
#include <QString>

// The per-user queue of barcode labels, table TiaoMaTab: one row per physical
// label (UID = the user's ID as text, BTop top line, BBottom bottom line, BCode
// the code printed as barcode). Logic only; printing is in LabelPrinting.h.

// Bottom line of a label: a code longer than 7 characters gives code + " " +
// price; a shorter one is left-aligned in 8 characters followed by the price
// right-aligned in 8. price is "￥" (translated) + the price text in NumberFormat.
QString LabelBottomLine(const QString &code, const QString &priceText);

// Queues Copies labels (rounded half up; 2.5 gives 3, 2.49 gives 2) for the
// current user. All copies or none: the rows are written under a savepoint, so
// this also nests inside a caller's transaction. Throws DbError when a row cannot
// be written, std::invalid_argument when PriceText is not a number. Returns the
// number of rows written.
int AddBarcodeLabels(const QString &Top, const QString &PriceText, double Copies, const QString &Code);

// One goods item's labels: its name on top, its price, as many as copies.
struct GoodsLabels
{
    QString Top;
    QString PriceText;
    double Copies = 0;
    QString Code;
};

// Queues the labels of several goods items, all or none (one transaction).
// Throws like AddBarcodeLabels.
void QueueGoodsLabels(const QList<GoodsLabels> &goods);

struct QueuedLabel
{
    QString BTop;
    QString BBottom;
    QString BCode;
};

// The user's queue in the order it was filled (one entry per physical label).
QList<QueuedLabel> QueuedLabels(const QString &uid);

// The queue grouped by label, for the label window's grid:
// "Select count(ID) as shuliang, BCode, BTop, BBottom from TiaoMaTab where uid = :uid Group By BTop, BBottom, BCode".
QString LabelQueueSummarySql();

// Every queued label of the user with that code, whatever its lines. Returns the rows removed.
int RemoveQueuedLabels(const QString &code, const QString &uid);
// Empties the user's queue. Returns the rows removed.
int EmptyLabelQueue(const QString &uid);
