#pragma once

#include <QString>

// A new document number (sale, delivery order, stock-in, shift): the local date
// and time as "yyyyMMddHHmmss", unique in table.column. When numbers at or after
// the current second are taken (several documents within one second), the second
// after the newest of them is used: one indexed lookup, so the counter never waits
// for the clock and never probes second by second.
QString NewDocumentNumber(const QString &table, const QString &column);
