/*
 * Deletes rows of a schema table by ID inside one write level and writes the deleted IDs for head
 * office. If that record fails, the deletes are undone.
 */
#include "DeletedRows.h"

#include "Database.h"
#include "MyDataModule.h"

void DeleteRowsWithRecord(const QString &table, const QList<qint64> &ids)
{
    // The table name is joined into the SQL text, so only tables the schema knows get that far.
    if (!Db::isKnownTable(table))
        throw DbError(QStringLiteral("unknown table ") + table);
    WriteGuard write;
    QString list;
    SqlQuery remove;
    remove.prepare(QStringLiteral("Delete from ") + table + QStringLiteral(" where ID = :ID"));
    for (const qint64 id : ids) {
        remove.bind(QStringLiteral(":ID"), id).exec();
        list += QString::number(id) + QLatin1Char(',');
    }
    // For ids {5, 9} the list reads "5,9,". Any result other than 1 throws before commit, so the
    // guard undoes the deletes.
    if (MyDataModule()->RecordDeletion(table, list) != 1)
        throw DbError(QStringLiteral("the deletion record for head office could not be written"));
    write.commit();
}
