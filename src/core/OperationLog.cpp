/*
 * Builds the operation log's list query and deletes chosen entries. List only assembles an
 * SqlStatement for the caller to run, binding the cleaned keyword as a parameter. Clear hands the
 * IDs to DeleteRowsWithRecord and turns a DbError into a false return carrying its text.
 */
#include "OperationLog.h"

#include "Database.h"
#include "DeletedRows.h"
#include "Logging.h"
#include "Utils.h"

SqlStatement OperationLog::List(TimeRange range, const QDateTime &start, const QDateTime &end, const QString &keyword)
{
    SqlStatement statement{QStringLiteral("select ID, MiaoShu, CreateDt from RiZhi where ")
                               + TimeRangeCondition(QStringLiteral("CreateDt"), range),
                           TimeRangeParams(range, start, end)};
    const QString cleaned = CleanKeyword(keyword);
    // An empty cleaned keyword adds no condition, so every entry in the range is listed.
    if (!cleaned.isEmpty()) {
        statement.sql += QStringLiteral(" and MiaoShu like :Keyword escape '\\'");
        statement.params.insert(QStringLiteral("Keyword"), Db::likeContains(cleaned));
    }
    statement.sql += QStringLiteral(" order by CreateDt desc, ID");
    return statement;
}

bool OperationLog::Clear(const QList<qint64> &ids, QString *error)
{
    try {
        DeleteRowsWithRecord(QStringLiteral("RiZhi"), ids);
        return true;
    } catch (const DbError &e) {
        qCWarning(lcCore).noquote() << "operation log clear:" << e.text();
        if (error)
            *error = e.text();
        return false;
    }
}
