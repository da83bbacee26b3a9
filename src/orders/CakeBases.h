#pragma once

#include "SqlStatement.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Cake bases (蛋糕胚) kept in stock by size and flavour: the base types, purchases
// in numbered batches, write-offs, and the bases made-to-order sales use.
namespace CakeBases {

SqlStatement Bases();        // newest type first
SqlStatement Uses();         // use records, newest first
SqlStatement Purchases();    // purchase lines, newest first
QStringList Sizes();         // distinct sizes
QStringList Flavours();      // distinct flavours

// Adds a base type with stock 0. Returns the refusal, or empty when added.
QString Add(const QString &chiCun, const QString &kouWei);

// The refusal of deleting a base type (stock above 0), or empty.
QString CheckDelete(int kuCun);
// Deletes the type (after the window's two questions). Throws DbError.
void Delete(qint64 id);

// Write-off: the refusal (empty stock, not a number, more than the stock), or empty.
QString CheckVoid(const QString &quantityText, int kuCun);
inline constexpr auto VoidEmptyRefusal = "库存为空无法作废！";
// Records the write-off and lowers the stock in one write. The stock is checked in
// the update, so two write-offs together never take it below 0. Returns the
// refusal, or empty when written.
QString Void(qint64 id, const QString &chiCun, const QString &kouWei, int quantity, const QString &beiZhu);

// A purchase batch: one line per base type with quantity 0 under a new batch
// number (never one in use). Returns the number; empty on a database failure.
QString StartPurchase();
SqlStatement PurchaseLines(const QString &jinHuoNum);
// A line's quantity is a whole number of pieces from 1 to MaxPurchaseQuantity, or
// 0 (empty) for a type not bought.
inline constexpr int MaxPurchaseQuantity = 99999;
inline constexpr auto PurchaseQuantityRefusal = "进货数量请输入1到99999之间的整数！";
// The refusal of a quantity as typed (PurchaseQuantityRefusal), or empty.
QString CheckPurchaseQuantity(const QString &quantityText);
// Sets the quantity of one line of the batch. Returns the refusal (nothing
// written), or empty. Throws DbError.
QString SetPurchaseQuantity(qint64 lineId, int quantity);
// "确定": every line's quantity is added to its base's stock, in one write.
// Refuses, changing nothing, when a line holds a quantity out of range.
QString ConfirmPurchase(const QString &jinHuoNum);
// "取消" (and a dialog closed without "确定"): the batch's lines go.
void DeletePurchase(const QString &jinHuoNum);
// Whenever the dialog closes: the lines without a quantity go.
void DropEmptyPurchaseLines(const QString &jinHuoNum);

// Inside a sale's write: every made-to-order line whose size and flavour name a
// base type uses that many bases (the stock may go below 0: the cake is sold).
// A return puts them back by the same size and flavour.
void UseForSale(const QSqlDatabase &db, const QString &sellNum);

} // namespace CakeBases
