/*
 * Keeps per-table upload health and the synchroniser's retry error in process-wide statics guarded
 * by one mutex, so the upload thread can write them while the window reads. RecordSuccess clears a
 * table's error, and RecordError leaves its last success in place. Statement turns these in-memory
 * values into bound parameters of a single UNION ALL query, which adds the live count of pending
 * rows from the shop database.
 */
#include "SyncHealth.h"

#include "Clock.h"
#include "Database.h"
#include "UploadTables.h"

#include <QHash>
#include <QMutex>

namespace SyncHealth {

namespace {
// Function-local statics are created on first use, and that initialisation is thread-safe in C++.
QMutex &lock()
{
    static QMutex mutex;
    return mutex;
}
QHash<QString, Entry> &entries()
{
    static QHash<QString, Entry> map;
    return map;
}
} // namespace

void RecordSuccess(const QString &table)
{
    QMutexLocker locker(&lock());
    // operator[] creates the table's entry on its first record.
    Entry &entry = entries()[table];
    entry.table = table;
    entry.lastSuccess = Clock::now();
    // lastErrorAt is kept; only the error text is cleared.
    entry.lastError.clear();
}

void RecordError(const QString &table, const QString &text)
{
    QMutexLocker locker(&lock());
    Entry &entry = entries()[table];
    entry.table = table;
    entry.lastError = text;
    // lastSuccess stays, so both the last good upload and the later error can be shown.
    entry.lastErrorAt = Clock::now();
}

namespace {
QString &retryError()
{
    static QString text;
    return text;
}
} // namespace

void RecordRetry(const QString &error)
{
    QMutexLocker locker(&lock());
    retryError() = error;
}

void ClearRetry()
{
    QMutexLocker locker(&lock());
    retryError().clear();
}

QString RetryError()
{
    QMutexLocker locker(&lock());
    return retryError();
}

QString RetryText(qint64 seconds)
{
    return QStringLiteral("连接总部失败，%1 秒后重试").arg(seconds);
}

Entry Get(const QString &table)
{
    QMutexLocker locker(&lock());
    // An unknown table yields a default Entry (invalid times, no error); the name is set so that
    // the caller always gets back the name it asked for.
    Entry entry = entries().value(table);
    entry.table = table;
    return entry;
}

void Clear()
{
    QMutexLocker locker(&lock());
    entries().clear();
    retryError().clear();
}

SqlStatement Statement()
{
    struct Part
    {
        QString table;
        QString caption;
        QString pendingSql;
    };
    QList<Part> parts;
    // Captions are paired with UploadTables::all() by position, so that list's order must match
    // this one.
    const char *const captions[] = {"充值记录", "日志数据", "销售数据", "上货撤货数据", "物品数据", "用户数据", "员工数据", "账务数据"};
    int i = 0;
    for (const UploadTable &table : UploadTables::all()) {
        parts.append({table.table, QString::fromUtf8(captions[i++]),
                      QStringLiteral("SELECT COUNT(ID) FROM ") + table.table + QStringLiteral(" WHERE ") + table.pendingCondition()});
    }
    parts.append({QStringLiteral("DeleteRecord"), QStringLiteral("删除过的数据"), QStringLiteral("SELECT COUNT(ID) FROM DeleteRecord")});
    parts.append({QStringLiteral("PeiHuo"), QStringLiteral("配货申请"), QStringLiteral("SELECT COUNT(ID) FROM PeiHuo WHERE Flag = 0")});

    SqlStatement statement;
    QStringList selects;
    // The entry "*" holds errors that concern the head-office connection as a whole.
    const Entry connection = Get(QStringLiteral("*"));
    for (int n = 0; n < parts.size(); ++n) {
        const Part &part = parts.at(n);
        const Entry entry = Get(part.table);
        QString error = entry.lastError;
        // A failed connection concerns every table that has not been sent since.
        if (error.isEmpty() && !connection.lastError.isEmpty() && connection.lastErrorAt > entry.lastSuccess)
            error = connection.lastError;
        const QString k = QString::number(n);
        // Each part becomes one SELECT with placeholders numbered by its position (k = "2" gives
        // :Name2, :Ok2 and :Error2). Table names and pending conditions are written into the SQL
        // text, while captions, times and errors are bound.
        selects << QStringLiteral("SELECT :Name%1 AS TabName, (%2) AS Pending, :Ok%1 AS LastSuccess, :Error%1 AS LastError, %1 AS Position")
                       .arg(k, part.pendingSql);
        statement.params.insert(QStringLiteral("Name") + k, part.caption);
        statement.params.insert(QStringLiteral("Ok") + k,
                                entry.lastSuccess.isValid() ? Db::dateTimeText(entry.lastSuccess) : QString());
        statement.params.insert(QStringLiteral("Error") + k, error);
    }
    // UNION ALL does not fix the order of its rows, so Position restores the order of parts.
    statement.sql = QStringLiteral("SELECT * FROM (") + selects.join(QStringLiteral(" UNION ALL "))
                    + QStringLiteral(") AS h ORDER BY Position");
    return statement;
}

} // namespace SyncHealth
