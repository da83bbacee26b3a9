#pragma once

#include "Database.h"
#include "SqlStatement.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// A list statement read a page at a time, with its order, filter and totals done
// in SQL. The statement (columns, FROM and WHERE with bound values, no ORDER BY)
// is wrapped, never edited:
//
//   select * from (<statement>) as Paged where <filter> and <after the last row>
//   order by <sort field>, <key> limit <page>
//
// The key field gives every row a unique value; rows come in the key's order, or
// sorted by one field of the result and then by the key. Field names that go into
// the SQL are taken from the statement's own result (an unknown name is ignored),
// values are always bound. Paging is by key set (the rows after the last row read,
// so rows written meanwhile neither repeat nor drop out) or by offset. The object
// holds no connection: every read takes the connection to run on, so a copy serves
// a worker thread (see ComputePagedTotalsAside). Reads throw DbError.
class PagedQuery
{
public:
    enum class Paging { Keyset, Offset };

    // Where the next page starts: after the last row of the one before.
    struct Cursor
    {
        int rowsBefore = 0;   // rows read so far
        QVariant sortValue;   // the last row's sort field (sorted reads only)
        QVariant key;         // the last row's key
    };

    // Rows of one read, row after row, fields in the statement's order.
    struct Page
    {
        QStringList fields;
        QList<QVariant> values;   // rows × fields.size()
        int rows = 0;
        bool last = false;        // no rows follow these
        Cursor end;               // where the next page starts
        QVariant value(int row, int field) const { return values.at(qsizetype(row) * fields.size() + field); }
    };

    // Count of every row that matches and sums of some fields over them (a sum is
    // null when no row has a value).
    struct Totals
    {
        qint64 rows = 0;
        QHash<QString, QVariant> sums;   // lower-case field name -> sum
        QVariant sum(const QString &field) const { return sums.value(field.toLower()); }
    };

    PagedQuery() = default;
    PagedQuery(const SqlStatement &statement, const QString &keyField, Qt::SortOrder keyOrder = Qt::AscendingOrder);
    // A statement that ends in its order by a unique key, after one other field of
    // its result or not ("... order by ID desc", "... order by CreateDt desc, ID"):
    // read in that order, without a sort of its own (see setSort). Nothing when it
    // does not end so.
    static std::optional<PagedQuery> inItsKeyOrder(const SqlStatement &statement);

    const SqlStatement &statement() const { return m_statement; }
    QString keyField() const { return m_keyField; }
    Qt::SortOrder keyOrder() const { return m_keyOrder; }

    // Sorted by a field of the result, then by the key in its own order (empty: in
    // the statement's own order); empty values come first in ascending order and
    // last in descending order.
    void setSort(const QString &field, Qt::SortOrder order);
    QString sortField() const { return m_sortField; }
    QString baseSortField() const { return m_baseSortField; }   // the statement's own, before the key
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // Only rows where one of the fields contains the text (case-insensitive for
    // Latin letters); an empty text or no known field filters nothing.
    void setTextFilter(const QString &text, const QStringList &fields);
    QString filterText() const { return m_filterText; }
    // Only rows whose field equals value (an invalid value, or a field the result
    // does not have: no such condition).
    void setFieldEquals(const QString &field, const QVariant &value);

    // Fields whose sums totals() computes.
    void setSummedFields(const QStringList &fields) { m_summed = fields; }

    void setPaging(Paging paging) { m_paging = paging; }
    Paging paging() const { return m_paging; }

    // The first rows (all of them when rows < 0).
    Page first(const QSqlDatabase &db, int rows) const;
    // The rows after cursor (all of them when rows < 0). goOn, when given, is asked
    // every few hundred rows with the rows read so far; when it says stop, the page
    // holds what was read until then and is not the last.
    Page next(const QSqlDatabase &db, const Cursor &cursor, int rows,
              const std::function<bool(int rows)> &goOn = {}) const;
    // Count and sums over every row that matches.
    Totals totals(const QSqlDatabase &db) const;

    // The field names of the statement's result (read once, then kept).
    QStringList fields(const QSqlDatabase &db) const;

private:
    QString effectiveSortField() const { return m_sortField.isEmpty() ? m_baseSortField : m_sortField; }
    Qt::SortOrder effectiveSortOrder() const { return m_sortField.isEmpty() ? m_baseSortOrder : m_sortOrder; }
    QString resultName(const QString &field, const QSqlDatabase &db) const;
    SqlStatement pageStatement(const QSqlDatabase &db, const Cursor *after, int rows) const;
    QString filterCondition(const QSqlDatabase &db, QVariantMap &params) const;

    SqlStatement m_statement;
    QString m_keyField;
    Qt::SortOrder m_keyOrder = Qt::AscendingOrder;
    QString m_baseSortField;              // the statement's own order before the key
    Qt::SortOrder m_baseSortOrder = Qt::AscendingOrder;
    QString m_sortField;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QString m_filterText;
    QStringList m_filterFields;
    QString m_equalField;
    QVariant m_equalValue;
    QStringList m_summed;
    Paging m_paging = Paging::Keyset;
    mutable QStringList m_fields;   // the result's field names, once read
};

// Computes query's totals on a thread of its own over a connection opened from
// spec, then calls done on receiver's thread with the totals, or with nothing and
// the driver's text when the statement failed. done is not called when receiver
// is gone by then.
void ComputePagedTotalsAside(QObject *receiver, const PagedQuery &query, const Db::ConnectionSpec &spec,
                             std::function<void(std::optional<PagedQuery::Totals> totals, const QString &error)> done);
