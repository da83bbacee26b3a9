#pragma once

#include <QString>

// A new document number (sale, delivery order, stock-in, shift): the local date
// and time as "yyyyMMddHHmmss", unique in table.column. When the number is taken
// (two documents within one second) the next free second is used, so the counter
// never waits for the clock.
QString NewDocumentNumber(const QString &table, const QString &column);
