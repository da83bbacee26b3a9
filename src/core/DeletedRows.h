#pragma once

#include <QList>
#include <QString>

// Deletes the rows of an uploaded table by ID and writes one deletion record
// for head office with the IDs, each followed by ",". Runs in a write level of
// its own (all or nothing; inside the caller's write when there is one).
// Throws DbError; table must be a table of the schema.
void DeleteRowsWithRecord(const QString &table, const QList<qint64> &ids);
