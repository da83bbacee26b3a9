/*
 * Holds the rows of a DataGrid's SQL statement in one flat value array and shows them through
 * m_view, a list of source-row numbers after filtering and sorting. A statement is read whole by
 * load, or a page at a time by loadPaged, readFirstPage and appendPage, where sorting and the text
 * and field filters go into the SQL and footers come from aggregate totals until every row is
 * loaded. m_generation counts every re-read of the rows and m_rowsGeneration every new row set;
 * work finished on a worker is dropped when these moved on meanwhile. Each change to rows, filters
 * or sort ends in applyFilterAndSort, which rebuilds m_view and the footer texts.
 */
#include "DataGridModel.h"

#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "WorkerProgress.h"

#include <QBrush>
#include <QCollator>
#include <QSqlRecord>
#include <QWidget>

#include <algorithm>

namespace {

// Only these storage types count as numbers for sorting; a numeric string does not.
bool isNumericType(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

QVariant DataGridRow::value(const QString &field) const
{
    // An unknown field maps to -1, which fieldValue turns into an invalid QVariant.
    return m_model->fieldValue(m_row, m_model->fieldOf(field));
}

DataGridModel::DataGridModel(QWidget *owner) : QAbstractTableModel(owner), m_owner(owner)
{
}

Qt::Alignment DataGridModel::alignment(const DataGridColumn &column)
{
    // Number formats and columns marked alignedRight go right, all others left; both are
    // vertically centred.
    return (IsNumberFormat(column.format) || column.rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

int DataGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_view.size());
}

int DataGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const DataGridColumn &column = m_columns.at(index.column());
    // The shown row number is mapped to its source row before any value is read.
    const int source = m_view[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // The shown text is the value formatted by the column's format and number pattern, while
        // EditRole hands the editor the raw value.
        return FormatColumnValue(fieldValue(source, m_columnFields.at(index.column())), column.format,
                                 column.numberFormat)
            .text;
    case Qt::EditRole:
        return fieldValue(source, m_columnFields.at(index.column()));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignment(column));
    case Qt::BackgroundRole:
        if (m_rowColor) {
            // The row-colour callback runs for every cell the view asks about, so it should be
            // cheap.
            if (const std::optional<QColor> color = m_rowColor(DataGridRow(this, source)))
                return QBrush(*color);
        }
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Editable only when a writer is set, the column allows editing and its field exists in the
    // statement's result.
    if (index.isValid() && m_writer && m_columns.at(index.column()).editable && m_columnFields.at(index.column()) >= 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DataGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int source = m_view[size_t(index.row())];
    // The writer decides first; only a stored value is copied into the model.
    if (!m_writer(DataGridRow(this, source), m_columns.at(index.column()).field, value))
        return false;
    // Values are row-major: with 3 fields, source row 2, field 1 sits at index 2*3+1 = 7.
    m_values[qsizetype(source) * m_fieldNames.size() + m_columnFields.at(index.column())] = value;
    computeFooters();
    // The whole row is announced so every cell repaints, including a row colour that depends on
    // the new value.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= m_columns.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_columns.at(section).caption;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    case Qt::ForegroundRole:
        return m_titleColor.isValid() ? QVariant(QBrush(m_titleColor)) : QVariant();
    case Qt::InitialSortOrderRole:
        // Makes the view's first click on a title sort ascending.
        return QVariant::fromValue(Qt::AscendingOrder);
    default:
        return {};
    }
}

// Rows not all loaded are read again in the new order from the statement; loaded
// rows are sorted here.
void DataGridModel::sort(int column, Qt::SortOrder order)
{
    const int before = m_sortColumn;
    const Qt::SortOrder orderBefore = m_sortOrder;
    m_sortColumn = (column >= 0 && column < m_columns.size()) ? column : -1;
    m_sortOrder = order;
    // A paged statement not fully loaded cannot be sorted from its loaded rows, so its first page
    // is read again in SQL order.
    if (m_paged && m_open && !m_complete) {
        try {
            beginResetModel();
            readFirstPage(false);
            endResetModel();
            if (onReread)
                onReread();
        } catch (const DbError &error) {
            // On failure the previous column and order come back and are passed to onSortRefused;
            // the rows shown before stay, since readFirstPage replaces them only after reading.
            m_sortColumn = before;
            m_sortOrder = orderBefore;
            endResetModel();
            qCWarning(lcUi).noquote() << "sorting a list:" << error.text();
            ShowMsg(error.text());
            if (onSortRefused)
                onSortRefused(m_sortColumn, m_sortOrder);
        }
        return;
    }
    // Sorting here reorders the loaded rows locally; rebuild keeps the persistent indexes, and so
    // the selection, on the same source rows.
    m_sortedInSql = false;
    rebuild();
}

void DataGridModel::setColumns(const QList<DataGridColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    // New columns drop the sort, since the old column number may now show another field.
    m_sortColumn = -1;
    mapColumns();
    applyFilterAndSort();
    endResetModel();
}

QSqlDatabase DataGridModel::database() const
{
    // An empty connection name means the calling thread's default connection.
    return m_connectionName.isEmpty() ? Db::connection() : QSqlDatabase::database(m_connectionName);
}

void DataGridModel::load(const QString &sql, const QVariantMap &params)
{
    PagedQuery::Page page;
    {
        // Every row is read into page before the reset begins, so the model changes only after
        // reading has finished.
        SqlQuery query = Exec(sql, params, database());
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i)
            page.fields << record.fieldName(i);
        const int fieldCount = int(page.fields.size());
        while (query.next()) {
            for (int i = 0; i < fieldCount; ++i)
                page.values.append(query.value(i));
            ++page.rows;
        }
    }
    beginResetModel();
    ++m_generation;
    ++m_rowsGeneration;
    m_paged = false;
    m_complete = true;
    m_sortedInSql = false;
    m_totalsPending = false;
    take(std::move(page));
    m_sql = sql;
    m_params = params;
    mapColumns();
    applyFilterAndSort();
    endResetModel();
}

void DataGridModel::loadPaged(const PagedQuery &query, int firstRows)
{
    const QString sql = query.statement().sql;
    const QVariantMap params = query.statement().params;
    // Keeps the previous statement and paging state so a failed first read can put them back.
    const PagedQuery before = m_query;
    const QString sqlBefore = m_sql;
    const QVariantMap paramsBefore = m_params;
    const bool pagedBefore = m_paged;
    const bool openBefore = m_open;
    const int firstRowsBefore = m_firstRows;
    m_query = query;
    m_firstRows = firstRows;
    try {
        beginResetModel();
        m_sql = sql;
        m_params = params;
        m_paged = true;
        m_open = true;
        readFirstPage(true);
        endResetModel();
    } catch (...) {
        // What was shown stays.
        m_query = before;
        m_sql = sqlBefore;
        m_params = paramsBefore;
        m_paged = pagedBefore;
        m_open = openBefore;
        m_firstRows = firstRowsBefore;
        endResetModel();
        throw;
    }
    // A row filter needs every row.
    if (!m_complete && m_predicate && loadRest())
        rebuild();
}

// Reads the first page of the paged statement in the current sort and filter, from
// inside a model reset; newRows: other rows than before (not only another order),
// so the totals are read again too. Throws DbError.
void DataGridModel::readFirstPage(bool newRows)
{
    const QString sortField = m_sortColumn >= 0 ? m_columns.at(m_sortColumn).field : QString();
    PagedQuery query = m_query;
    // The current sort, text filter (all column fields when no fields were named), field filter
    // and summed fields go into the statement's SQL.
    query.setSort(sortField, m_sortOrder);
    query.setTextFilter(m_filterText, m_filterFields.isEmpty() ? fieldsOfColumns() : m_filterFields);
    query.setFieldEquals(m_equalField, m_equalValue);
    query.setSummedFields(summedFields());
    PagedQuery::Page page = query.first(database(), m_firstRows);
    // m_query is replaced only after first succeeded, so a throw leaves the previous query in
    // place.
    m_query = query;
    ++m_generation;
    m_complete = page.last;
    // A SQL sort means applyFilterAndSort must not sort again locally.
    m_sortedInSql = !sortField.isEmpty();
    // A new first page lifts the stop left by a failed fetchMore.
    m_pagingFailed = false;
    m_cursor = page.end;
    if (newRows) {
        ++m_rowsGeneration;
        m_totals = {};
        // Totals are pending only while rows remain unread; a complete first page gives footers
        // from its own rows.
        m_totalsPending = !m_complete;
    }
    take(std::move(page));
    mapColumns();
    applyFilterAndSort();
}

void DataGridModel::reload()
{
    if (m_sql.isEmpty())
        return;
    if (m_paged)
        loadPaged(PagedQuery({m_sql, m_params}, m_query.keyField(), m_query.keyOrder()), m_firstRows);
    else
        load(m_sql, m_params);
}

bool DataGridModel::canFetchMore(const QModelIndex &parent) const
{
    // After a paging failure the view stops asking until the statement is read again.
    return !parent.isValid() && m_open && !m_complete && !m_pagingFailed;
}

// Called by the view when it scrolls to the last loaded row.
void DataGridModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    try {
        appendPage(PageRows, true);
    } catch (const DbError &error) {
        // Stop paging; the rows loaded and the totals stay.
        m_pagingFailed = true;
        qCWarning(lcUi).noquote() << "loading more rows:" << error.text();
        ShowMsg(error.text());
    }
}

void DataGridModel::fetchUntil(int count)
{
    if (m_complete)
        return;
    if (count < 0) {
        appendPage(-1, true);
        return;
    }
    // Each step asks for at least PageRows, or the whole gap at once when it is larger, until
    // count rows are loaded or the statement ends.
    while (!m_complete && m_fetched < count)
        appendPage(qMax(PageRows, count - m_fetched), true);
}

int DataGridModel::totalRows() const
{
    // Until every row is loaded the count comes from the totals, which stay 0 while they are
    // pending.
    return m_complete ? m_fetched : int(m_totals.rows);
}

void DataGridModel::computeTotals()
{
    if (totalsPending())
        m_totals = m_query.totals(database());
    m_totalsPending = false;
    computeFooters();
}

void DataGridModel::computeTotalsSoon(const std::function<void()> &done)
{
    if (!totalsPending())
        return;
    // A named connection belongs to the caller, so totals are computed at once on it instead of on
    // a worker.
    if (!m_connectionName.isEmpty()) {
        computeTotals();
        done();
        return;
    }
    const quint64 generation = m_rowsGeneration;
    ComputePagedTotalsAside(this, m_query, Db::localDatabaseSpec(),
                            [this, generation, done](std::optional<PagedQuery::Totals> totals, const QString &error) {
                                // Totals of a statement read since then are not taken.
                                if (generation != m_rowsGeneration || !totalsPending())
                                    return;
                                if (!totals) {
                                    qCWarning(lcUi).noquote() << "list totals:" << error;
                                    ShowMsg(error);
                                    return;
                                }
                                m_totals = std::move(*totals);
                                m_totalsPending = false;
                                computeFooters();
                                done();
                            });
}

void DataGridModel::clear()
{
    beginResetModel();
    ++m_generation;
    ++m_rowsGeneration;
    m_values.clear();
    m_fetched = 0;
    m_open = false;
    m_paged = false;
    // Marked complete so canFetchMore is false; with m_fetched 0, applyFilterAndSort leaves m_view
    // empty and the footers show zero rows.
    m_complete = true;
    m_sortedInSql = false;
    m_totalsPending = false;
    applyFilterAndSort();
    endResetModel();
}

void DataGridModel::rebuild()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<int> sources;
    sources.reserve(before.size());
    for (const QModelIndex &index : before)
        sources << m_view[size_t(index.row())];
    applyFilterAndSort();
    // Source rows filtered out keep -1 and their persistent indexes become invalid.
    std::vector<int> position(size_t(m_fetched), -1);
    for (size_t row = 0; row < m_view.size(); ++row)
        position[size_t(m_view[row])] = int(row);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int row = position[size_t(sources.at(i))];
        after << (row >= 0 ? index(row, before.at(i).column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void DataGridModel::applySqlFilter()
{
    // Unpaged statements filter their loaded rows locally; paged ones read their first page again
    // with the filter in SQL, as a new row set whose totals are read again.
    if (!m_paged || !m_open) {
        rebuild();
        return;
    }
    try {
        beginResetModel();
        readFirstPage(true);
        endResetModel();
    } catch (const DbError &error) {
        // A failed read leaves the rows held before; only the message is shown.
        endResetModel();
        qCWarning(lcUi).noquote() << "filtering a list:" << error.text();
        ShowMsg(error.text());
    }
}

QVariant DataGridModel::fieldValue(int source, int field) const
{
    if (field < 0 || source < 0 || source >= m_fetched)
        return {};
    return m_values.at(qsizetype(source) * m_fieldNames.size() + field);
}

QString DataGridModel::footerText(int column) const
{
    // Out-of-range columns, including -1 for an unknown field, give empty text.
    return (column >= 0 && column < m_footers.size()) ? m_footers.at(column) : QString();
}

void DataGridModel::setTitleColor(const QColor &color)
{
    m_titleColor = color;
    if (!m_columns.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

void DataGridModel::refreshColors()
{
    if (!m_view.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

bool DataGridModel::fetchRest()
{
    if (m_complete)
        return true;
    // The rest is read on a worker when it is many rows, otherwise at once on the current thread
    // in a single call.
    if (loadsAside())
        return fetchRestAside();
    fetchUntil(-1);
    return true;
}

bool DataGridModel::loadRest()
{
    try {
        return fetchRest();
    } catch (const DbError &error) {
        qCWarning(lcUi).noquote() << "loading all rows:" << error.text();
        ShowMsg(error.text());
        return false;
    }
}

// Whether the rows not loaded yet are many, of the shop database read on the
// window's connection: a worker reads them then, and the window keeps painting.
bool DataGridModel::loadsAside()
{
    // No worker for a complete statement, a caller-named connection, or a model without a widget
    // to parent the progress dialog.
    if (m_complete || !m_connectionName.isEmpty() || !m_owner)
        return false;
    // The pending totals give the row count; with 12000 rows and 100 loaded, 11900 > 5000 sends
    // the rest to a worker.
    if (totalsPending())
        computeTotals();
    return m_totals.rows - m_fetched > DataGrid::LoadAsideRows;
}

// Loads the rest on a worker over a shop connection of its own, behind a progress
// dialog whose "取消" stops it (the rows loaded so far stay). True when every row
// is loaded. Throws DbError.
bool DataGridModel::fetchRestAside()
{
    // Copies of the query, cursor and counts are taken because the window keeps processing events
    // while the worker runs.
    const PagedQuery query = m_query;
    const PagedQuery::Cursor cursor = m_cursor;
    const Db::ConnectionSpec shop = Db::localDatabaseSpec();
    const int expected = int(m_totals.rows) - m_fetched;
    const int fetchedBefore = m_fetched;
    const quint64 generation = m_generation;
    WorkerProgress progress;
    PagedQuery::Page page;
    RunWithProgress(m_owner, QStringLiteral("加载数据"), QStringLiteral("正在加载全部记录……"), progress, [&] {
        const Db::ThreadConnection connection(shop);
        // Reads every remaining row from the cursor, reporting progress against the expected
        // count; the callback's result decides whether the read goes on.
        page = query.next(connection.database(), cursor, -1,
                          [&progress, expected](int rows) { return progress.report(rows, expected); });
    });
    // The window's events ran meanwhile: rows that no longer follow what the model
    // holds (it was read again, or paged on) are not taken.
    if (!page.last || m_generation != generation || m_fetched != fetchedBefore)
        return false;
    m_complete = true;
    m_cursor = page.end;
    append(std::move(page), true);
    return true;
}

void DataGridModel::take(PagedQuery::Page &&page)
{
    const int fieldCount = int(page.fields.size());
    m_fieldNames = page.fields;
    m_fieldIndex.clear();
    for (int i = 0; i < fieldCount; ++i)
        m_fieldIndex.insert(m_fieldNames.at(i).toLower(), i);
    m_values = std::move(page.values);
    m_fetched = page.rows;
    m_open = true;
}

// Appends the next count rows (all when count < 0) after the last one loaded;
// notify: tell the view (outside a model reset). Throws DbError.
void DataGridModel::appendPage(int count, bool notify)
{
    PagedQuery::Page page = m_query.next(database(), m_cursor, count);
    m_complete = page.last;
    m_cursor = page.end;
    // notify is false inside a model reset, where row insertions must not be announced.
    append(std::move(page), notify);
}

void DataGridModel::append(PagedQuery::Page &&page, bool notify)
{
    if (page.rows == 0) {
        // An empty page can still be the last one, which switches the footers to the loaded rows.
        computeFooters();
        return;
    }
    // Rows are only appended while the shown rows are the loaded rows in order.
    const int first = int(m_view.size());
    if (notify)
        beginInsertRows({}, first, first + page.rows - 1);
    m_values.append(std::move(page.values));
    for (int row = 0; row < page.rows; ++row)
        m_view.push_back(m_fetched + row);
    m_fetched += page.rows;
    if (notify)
        endInsertRows();
    if (m_complete)
        computeFooters();   // now over the rows themselves
}

void DataGridModel::mapColumns()
{
    m_columnFields.clear();
    for (const DataGridColumn &column : std::as_const(m_columns))
        m_columnFields << fieldOf(column.field);
}

QStringList DataGridModel::fieldsOfColumns() const
{
    QStringList fields;
    for (const DataGridColumn &column : m_columns)
        fields << column.field;
    return fields;
}

QStringList DataGridModel::summedFields() const
{
    QStringList fields;
    for (const DataGridColumn &column : m_columns) {
        if (column.footer == DataGridColumn::Footer::Sum)
            fields << column.field;
    }
    return fields;
}

bool DataGridModel::acceptsRow(int source, const QList<int> *textFields) const
{
    // The row filter applies to every statement; for paged ones all rows were loaded for it first.
    if (m_predicate && !m_predicate(DataGridRow(this, source)))
        return false;
    if (m_equalValue.isValid() && !m_paged) {
        const QVariant value = fieldValue(source, fieldOf(m_equalField));
        // Equal values pass, and so does a non-null value with the same text: an integer 5 matches
        // "5".
        if (value != m_equalValue && (value.isNull() || value.toString() != m_equalValue.toString()))
            return false;
    }
    if (!textFields)
        return true;
    for (const int field : *textFields) {
        if (fieldValue(source, field).toString().contains(m_filterText, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void DataGridModel::applyFilterAndSort()
{
    m_view.clear();
    // A paged statement's text and field filters are done in SQL.
    const bool textFilter = !m_filterText.isEmpty() && !m_paged;
    QList<int> textFields;
    if (textFilter) {
        // Text fields are resolved once per rebuild, skipping unknown names and duplicates.
        for (const QString &name : m_filterFields.isEmpty() ? fieldsOfColumns() : m_filterFields) {
            const int field = fieldOf(name);
            if (field >= 0 && !textFields.contains(field))
                textFields << field;
        }
    }
    m_view.reserve(size_t(m_fetched));
    for (int source = 0; source < m_fetched; ++source) {
        if (acceptsRow(source, textFilter ? &textFields : nullptr))
            m_view.push_back(source);
    }
    // Sorts locally only when the SQL did not already give the order.
    if (m_sortColumn >= 0 && !m_sortedInSql)
        sortView();
    computeFooters();
}

// Numbers compare as numbers, everything else as text in the Chinese collation
// (pinyin order); empty values come first in ascending order.
void DataGridModel::sortView()
{
    const DataGridColumn &column = m_columns.at(m_sortColumn);
    const int field = m_columnFields.at(m_sortColumn);
    // Non-number formats still sort numerically when there is at least one non-null value and
    // every one has a numeric type; an all-null column sorts as text.
    bool numeric = IsNumberFormat(column.format);
    if (!numeric) {
        numeric = true;
        bool any = false;
        for (const int source : m_view) {
            const QVariant value = fieldValue(source, field);
            if (value.isNull())
                continue;
            any = true;
            if (!isNumericType(value)) {
                numeric = false;
                break;
            }
        }
        numeric = numeric && any;
    }

    // Keys are indexed by source row, so vectors sized m_fetched let the comparators look up any
    // row in m_view.
    std::vector<char> isNull(size_t(m_fetched), 0);
    for (const int source : m_view)
        isNull[size_t(source)] = fieldValue(source, field).isNull() ? 1 : 0;
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    auto nullOrder = [&](int a, int b, bool &decided) {
        decided = isNull[size_t(a)] || isNull[size_t(b)];
        if (!decided)
            return false;
        const bool less = isNull[size_t(a)] && !isNull[size_t(b)];
        const bool greater = !isNull[size_t(a)] && isNull[size_t(b)];
        // Nulls come first ascending and last descending; two nulls are equal, so the stable sort
        // keeps their fetch order.
        return descending ? greater : less;
    };

    if (numeric) {
        std::vector<double> keys(size_t(m_fetched), 0.0);
        for (const int source : m_view)
            keys[size_t(source)] = fieldValue(source, field).toDouble();
        std::stable_sort(m_view.begin(), m_view.end(), [&](int a, int b) {
            bool decided = false;
            const bool result = nullOrder(a, b, decided);
            if (decided)
                return result;
            return descending ? keys[size_t(b)] < keys[size_t(a)] : keys[size_t(a)] < keys[size_t(b)];
        });
    } else {
        QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
        std::vector<QCollatorSortKey> keys;
        keys.reserve(size_t(m_fetched));
        for (int source = 0; source < m_fetched; ++source)
            keys.push_back(collator.sortKey(isNull[size_t(source)] ? QString() : fieldValue(source, field).toString()));
        std::stable_sort(m_view.begin(), m_view.end(), [&](int a, int b) {
            bool decided = false;
            const bool result = nullOrder(a, b, decided);
            if (decided)
                return result;
            return descending ? keys[size_t(b)] < keys[size_t(a)] : keys[size_t(a)] < keys[size_t(b)];
        });
    }
}

void DataGridModel::computeFooters()
{
    m_footers.clear();
    // Paged rows not all loaded: the totals of every match (blank until they are
    // computed).
    const bool fromTotals = m_paged && !m_complete;
    // Three cases per column: paged with totals pending gives blank text, paged and incomplete
    // uses the statement's totals, and otherwise the shown rows are counted and summed.
    for (qsizetype c = 0; c < m_columns.size(); ++c) {
        const DataGridColumn &column = m_columns.at(c);
        double sum = 0;
        if (fromTotals && m_totalsPending) {
            m_footers << QString();
            continue;
        }
        if (fromTotals) {
            if (column.footer == DataGridColumn::Footer::Sum)
                sum = m_totals.sum(column.field).toDouble();
            m_footers << FormatColumnTotal(column.footer, column.footerFormat, column.format, column.numberFormat,
                                           int(m_totals.rows), sum)
                             .text;
            continue;
        }
        if (column.footer == DataGridColumn::Footer::Sum) {
            const int field = m_columnFields.at(c);
            // Sums run over the shown rows only, so filtered-out rows are excluded.
            for (const int source : m_view)
                sum += fieldValue(source, field).toDouble();
        }
        m_footers << FormatColumnTotal(column.footer, column.footerFormat, column.format, column.numberFormat,
                                       int(m_view.size()), sum)
                         .text;
    }
}
