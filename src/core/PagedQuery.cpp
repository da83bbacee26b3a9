/*
 * Pages through a statement's rows. The statement is wrapped as a subquery named Paged, with
 * filter, sort, key-order and limit clauses added around it. A Cursor carries the count of rows
 * read so far plus the last row's key and sort value. With these, next either skips rows with an
 * offset or continues after that key, as m_paging says. Field names come from the result once,
 * through fields or the first page, and are cached in m_fields. Sort, filter and sum fields are
 * matched against them case-insensitively, and any the result lacks are dropped. totals counts and
 * sums the filtered rows, and ComputePagedTotalsAside does the same on a worker thread.
 */
#include "PagedQuery.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QThread>

#include <memory>

namespace {

const QString RowsParam = QStringLiteral("PagedRows");
const QString OffsetParam = QStringLiteral("PagedOffset");
const QString AfterKeyParam = QStringLiteral("PagedAfterKey");
const QString AfterValueParam = QStringLiteral("PagedAfterValue");
const QString FilterParam = QStringLiteral("PagedFilter");
const QString EqualsParam = QStringLiteral("PagedEquals");
// goOn is asked before rows 0, 500, 1000 and so on, so a stop falls between rows without a call
// for every row.
constexpr int CheckEveryRows = 500;

// A field name as it goes into a statement: plain names as they are (so that
// every driver folds them its own way), others quoted.
QString quotedName(const QString &name)
{
    // Example: Money stays as it is, while a name with a space is put in double quotes, with any
    // quote inside it doubled.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (plain.match(name).hasMatch())
        return name;
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString direction(Qt::SortOrder order)
{
    return order == Qt::DescendingOrder ? QStringLiteral(" desc") : QStringLiteral(" asc");
}

QString wrapped(const SqlStatement &statement)
{
    // The alias lets the outer where and order clauses reach the inner result's fields by name;
    // some databases refuse an unnamed derived table.
    return QStringLiteral("select * from (") + statement.sql + QStringLiteral(") as Paged");
}

} // namespace

PagedQuery::PagedQuery(const SqlStatement &statement, const QString &keyField, Qt::SortOrder keyOrder)
    : m_statement(statement), m_keyField(keyField), m_keyOrder(keyOrder)
{
}

std::optional<PagedQuery> PagedQuery::inItsKeyOrder(const SqlStatement &statement)
{
    // "order by [<field> [asc|desc],] <key> [asc|desc]" at the end.
    static const QRegularExpression order(
        QStringLiteral("\\s+order\\s+by\\s+(?:([A-Za-z_][A-Za-z0-9_]*)(?:\\s+(asc|desc))?\\s*,\\s*)?"
                       "([A-Za-z_][A-Za-z0-9_]*)(?:\\s+(asc|desc))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    // Example: "... order by CreateDt desc, ID" gives the statement without that tail, key ID
    // ascending, and base sort CreateDt descending. Expressions, qualified names or three terms do
    // not match, and the result is nullopt.
    const QRegularExpressionMatch match = order.match(statement.sql);
    if (!match.hasMatch())
        return std::nullopt;
    const auto orderOf = [&match](int group) {
        return match.captured(group).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0 ? Qt::DescendingOrder
                                                                                               : Qt::AscendingOrder;
    };
    // capturedStart is where the whitespace before "order" begins, so the kept statement ends just
    // before the clause.
    PagedQuery query({statement.sql.left(match.capturedStart()), statement.params}, match.captured(3), orderOf(4));
    query.m_baseSortField = match.captured(1);
    query.m_baseSortOrder = orderOf(2);
    return query;
}

void PagedQuery::setSort(const QString &field, Qt::SortOrder order)
{
    m_sortField = field;
    m_sortOrder = order;
}

void PagedQuery::setTextFilter(const QString &text, const QStringList &fields)
{
    m_filterText = text;
    m_filterFields = fields;
}

void PagedQuery::setFieldEquals(const QString &field, const QVariant &value)
{
    m_equalField = field;
    m_equalValue = value;
}

QStringList PagedQuery::fields(const QSqlDatabase &db) const
{
    if (m_fields.isEmpty()) {
        // limit 0 brings no rows, yet the record still gives every field in the result's own
        // spelling. The names are cached even though the method is const.
        SqlQuery query = Exec(wrapped(m_statement) + QStringLiteral(" limit 0"), m_statement.params, db);
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i)
            m_fields << record.fieldName(i);
    }
    return m_fields;
}

// The result's own spelling of a field, empty when the result has no such field.
QString PagedQuery::resultName(const QString &field, const QSqlDatabase &db) const
{
    if (field.isEmpty())
        return {};
    // Compared case-insensitively, so "id" finds "ID"; the first match wins.
    for (const QString &name : fields(db)) {
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            return name;
    }
    return {};
}

QString PagedQuery::filterCondition(const QSqlDatabase &db, QVariantMap &params) const
{
    QStringList conditions;
    if (!m_filterText.isEmpty()) {
        QStringList terms;
        for (const QString &field : m_filterFields) {
            const QString name = resultName(field, db);
            if (!name.isEmpty())
                terms << quotedName(name) + QStringLiteral(" like :") + FilterParam + QStringLiteral(" escape '\\'");
        }
        if (!terms.isEmpty()) {
            params.insert(FilterParam, Db::likeContains(m_filterText));
            conditions << QLatin1Char('(') + terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
        }
    }
    if (m_equalValue.isValid()) {
        const QString name = resultName(m_equalField, db);
        if (!name.isEmpty()) {
            params.insert(EqualsParam, m_equalValue);
            conditions << quotedName(name) + QStringLiteral(" = :") + EqualsParam;
        }
    }
    return conditions.join(QStringLiteral(" and "));
}

SqlStatement PagedQuery::pageStatement(const QSqlDatabase &db, const Cursor *after, int rows) const
{
    SqlStatement page{wrapped(m_statement), m_statement.params};
    QStringList conditions;
    const QString filter = filterCondition(db, page.params);
    if (!filter.isEmpty())
        conditions << filter;

    const QString key = quotedName(m_keyField);
    // A sort field the result lacks gives an empty name; the order and the keyset condition then
    // use the key alone.
    const QString sorted = resultName(effectiveSortField(), db);
    const bool descending = effectiveSortOrder() == Qt::DescendingOrder;   // of the sort field
    const QString keyAfter = key + (m_keyOrder == Qt::DescendingOrder ? QStringLiteral(" < :") : QStringLiteral(" > :"))
                             + AfterKeyParam;
    // Keyset conditions apply only once rows have been read; the first page (rowsBefore 0) starts
    // at the beginning.
    const bool keyset = after && after->rowsBefore > 0 && m_paging == Paging::Keyset;
    if (keyset) {
        page.params.insert(AfterKeyParam, after->key);
        if (sorted.isEmpty()) {
            conditions << keyAfter;
        } else {
            // Empty values come first ascending and last descending.
            const QString field = quotedName(sorted);
            // The previous row's sort value was null. Ascending (nulls first), the rest are nulls
            // with a later key or any non-null value. Descending (nulls last), only nulls with a
            // later key remain.
            if (after->sortValue.isNull()) {
                conditions << (descending ? QStringLiteral("(%1 is null and %2)")
                                          : QStringLiteral("((%1 is null and %2) or %1 is not null)"))
                                  .arg(field, keyAfter);
            } else {
                // Example: ascending, with the last row at Price 5 and ID 17, the condition is
                // Price > 5 or (Price = 5 and ID > 17). Descending also admits nulls, which come
                // last.
                page.params.insert(AfterValueParam, after->sortValue);
                conditions << QStringLiteral("(%1 %2 :%3 or (%1 = :%3 and %4)%5)")
                                  .arg(field, descending ? QStringLiteral("<") : QStringLiteral(">"), AfterValueParam,
                                       keyAfter, descending ? QStringLiteral(" or %1 is null").arg(field) : QString());
            }
        }
    }
    QString order = QStringLiteral(" order by ");
    if (!sorted.isEmpty()) {
        // The null placement here must agree with the keyset conditions above, or rows would be
        // skipped or repeated between pages.
        order += quotedName(sorted) + direction(effectiveSortOrder())
                 + (descending ? QStringLiteral(" nulls last, ") : QStringLiteral(" nulls first, "));
    }
    // The key is the final tie-break, so rows with equal sort values keep one fixed order from
    // page to page, provided key values are unique.
    order += key + direction(m_keyOrder);

    QString chosen = wrapped(m_statement);
    if (!conditions.isEmpty())
        chosen += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    chosen += order;
    // A negative rows asks for every remaining row, with no limit.
    if (rows >= 0) {
        chosen += QStringLiteral(" limit :") + RowsParam;
        page.params.insert(RowsParam, rows);
    } else if (after && after->rowsBefore > 0 && m_paging == Paging::Offset
               && Db::Dialect::of(db).kind() == Db::Dialect::SQLite) {
        chosen += QStringLiteral(" limit -1");   // SQLite takes an offset only after a limit
    }
    // Offset paging skips the rows already read; for example, the third page of 100 skips 200.
    if (after && after->rowsBefore > 0 && m_paging == Paging::Offset) {
        chosen += QStringLiteral(" offset :") + OffsetParam;
        page.params.insert(OffsetParam, after->rowsBefore);
    }
    // An unlimited read runs the chosen statement itself, with no key selection.
    if (rows < 0) {
        page.sql = chosen;
        return page;
    }
    // A page chooses its keys first, then reads the rows of those keys: the sort
    // holds keys (and the sort field), not every field of every match.
    page.sql += QStringLiteral(" where ") + key + QStringLiteral(" in (select ") + key
                + chosen.mid(QStringLiteral("select *").size()) + QLatin1Char(')') + order;
    return page;
}

PagedQuery::Page PagedQuery::first(const QSqlDatabase &db, int rows) const
{
    return next(db, Cursor{}, rows);
}

PagedQuery::Page PagedQuery::next(const QSqlDatabase &db, const Cursor &cursor, int rows,
                                  const std::function<bool(int rows)> &goOn) const
{
    const SqlStatement statement = pageStatement(db, &cursor, rows);
    SqlQuery query = Exec(statement.sql, statement.params, db);
    const QSqlRecord record = query.record();
    Page page;
    for (int i = 0; i < record.count(); ++i)
        page.fields << record.fieldName(i);
    if (m_fields.isEmpty())
        m_fields = page.fields;
    const int fieldCount = int(page.fields.size());
    bool stopped = false;
    while (query.next()) {
        // A stop leaves the page marked not last, even when no rows remained.
        if (goOn && page.rows % CheckEveryRows == 0 && !goOn(page.rows)) {
            stopped = true;
            break;
        }
        for (int i = 0; i < fieldCount; ++i)
            page.values.append(query.value(i));
        ++page.rows;
    }
    // A page is last when fewer rows came back than were asked for. A full page that happens to be
    // last shows it only when the next page comes back empty.
    page.last = !stopped && (rows < 0 || page.rows < rows);
    page.end = cursor;
    // The end cursor feeds the next call's offset or keyset condition; an empty page keeps the
    // incoming key and sort value.
    page.end.rowsBefore = cursor.rowsBefore + page.rows;
    if (page.rows > 0) {
        const int key = int(page.fields.indexOf(resultName(m_keyField, db)));
        const int sorted = int(page.fields.indexOf(resultName(effectiveSortField(), db)));
        page.end.key = key >= 0 ? page.value(page.rows - 1, key) : QVariant();
        page.end.sortValue = sorted >= 0 ? page.value(page.rows - 1, sorted) : QVariant();
    }
    return page;
}

PagedQuery::Totals PagedQuery::totals(const QSqlDatabase &db) const
{
    // Missing and repeated fields are dropped; "price" and "Price" give one sum.
    QStringList summed;
    for (const QString &field : m_summed) {
        const QString name = resultName(field, db);
        if (!name.isEmpty() && !summed.contains(name))
            summed << name;
    }
    SqlStatement statement{QStringLiteral("select count(*)"), m_statement.params};
    for (const QString &name : summed)
        statement.sql += QStringLiteral(", sum(") + quotedName(name) + QLatin1Char(')');
    // Totals ignore sort and paging; only the filter applies.
    statement.sql += QStringLiteral(" from (") + m_statement.sql + QStringLiteral(") as Paged");
    const QString filter = filterCondition(db, statement.params);
    if (!filter.isEmpty())
        statement.sql += QStringLiteral(" where ") + filter;
    SqlQuery query = Exec(statement.sql, statement.params, db);
    Totals totals;
    if (query.next()) {
        totals.rows = query.value(0).toLongLong();
        for (qsizetype i = 0; i < summed.size(); ++i)
            totals.sums.insert(summed.at(i).toLower(), query.value(int(i) + 1));
    }
    return totals;
}

// The worker opens its own connection from spec, since Qt lets a connection be used only in the
// thread that created it; the query is copied into the worker.
void ComputePagedTotalsAside(QObject *receiver, const PagedQuery &query, const Db::ConnectionSpec &spec,
                             std::function<void(std::optional<PagedQuery::Totals> totals, const QString &error)> done)
{
    struct Result
    {
        std::optional<PagedQuery::Totals> totals;
        QString error;
    };
    // Shared so the result outlives both the worker's function and the finished handler, whichever
    // ends last.
    auto result = std::make_shared<Result>();
    QThread *worker = QThread::create([query, spec, result] {
        // Exceptions stay on the worker and become error text; done gets the totals or, after a
        // failure, empty totals and the error.
        try {
            const Db::ThreadConnection connection(spec);
            result->totals = query.totals(connection.database());
        } catch (const DbError &error) {
            result->error = error.text();
        } catch (const std::exception &error) {
            result->error = QString::fromLocal8Bit(error.what());
        }
    });
    // The receiver's thread takes the result once the worker has ended; a receiver
    // gone by then drops the connection, and the thread object goes either way.
    QObject::connect(worker, &QThread::finished, receiver,
                     [result, done = std::move(done)] { done(std::move(result->totals), result->error); });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}
