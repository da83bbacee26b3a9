#include "SyncHealth.h"

#include "Clock.h"

#include <QHash>
#include <QMutex>

namespace SyncHealth {

namespace {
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
    Entry &entry = entries()[table];
    entry.table = table;
    entry.lastSuccess = Clock::now();
    entry.lastError.clear();
}

void RecordError(const QString &table, const QString &text)
{
    QMutexLocker locker(&lock());
    Entry &entry = entries()[table];
    entry.table = table;
    entry.lastError = text;
    entry.lastErrorAt = Clock::now();
}

Entry Get(const QString &table)
{
    QMutexLocker locker(&lock());
    Entry entry = entries().value(table);
    entry.table = table;
    return entry;
}

void Clear()
{
    QMutexLocker locker(&lock());
    entries().clear();
}

} // namespace SyncHealth
