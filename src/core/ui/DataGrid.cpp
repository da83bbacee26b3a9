#include "DataGrid.h"

#include "AppGlobals.h"
#include "Database.h"
#include "Messages.h"
#include "UiStyle.h"
#include "Utils.h"
#include "WorkerProgress.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlRecord>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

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

bool isNumberColumn(const DataGridColumn &column)
{
    return IsNumberFormat(column.format);
}

Qt::Alignment columnAlignment(const DataGridColumn &column)
{
    return (isNumberColumn(column) || column.rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

QString displayText(const DataGridColumn &column, const QVariant &value)
{
    return FormatColumnValue(value, column.format, column.numberFormat).text;
}

constexpr int CellPadding = 4;

} // namespace

// All rows of the statement, held in fetch order, and the list of shown rows
// (filtered, then sorted) that the view sees.
class DataGridModel final : public QAbstractTableModel
{
public:
    explicit DataGridModel(QObject *parent) : QAbstractTableModel(parent)
    {
        connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] { ++m_resets; });
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_view.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_columns.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const DataGridColumn &column = m_columns.at(index.column());
        const int source = m_view[size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return displayText(column, fieldValue(source, m_columnFields.at(index.column())));
        case Qt::EditRole:
            return fieldValue(source, m_columnFields.at(index.column()));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(columnAlignment(column));
        case Qt::BackgroundRole:
            if (m_rowColor) {
                if (const std::optional<QColor> color = m_rowColor(DataGridRow(this, source)))
                    return QBrush(*color);
            }
            return {};
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags flags = QAbstractTableModel::flags(index);
        if (index.isValid() && m_writer && m_columns.at(index.column()).editable && m_columnFields.at(index.column()) >= 0)
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
            return false;
        const int source = m_view[size_t(index.row())];
        if (!m_writer(DataGridRow(this, source), m_columns.at(index.column()).field, value))
            return false;
        m_values[qsizetype(source) * m_fieldNames.size() + m_columnFields.at(index.column())] = value;
        computeFooters();
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
        return true;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Vertical) {
            return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
        }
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
            return QVariant::fromValue(Qt::AscendingOrder);
        default:
            return {};
        }
    }

    void sort(int column, Qt::SortOrder order) override
    {
        m_sortColumn = (column >= 0 && column < m_columns.size()) ? column : -1;
        m_sortOrder = order;
        if (m_sortColumn >= 0 && !loadRest()) {
            // Not every row could be loaded (stopped, or failed): the list stays
            // in the statement's order, and the title shows no sort.
            m_sortColumn = -1;
            if (onSortRefused)
                onSortRefused();
            return;
        }
        rebuild();
    }
    std::function<void()> onSortRefused;

    void setColumns(const QList<DataGridColumn> &columns)
    {
        beginResetModel();
        m_columns = columns;
        m_sortColumn = -1;
        mapColumns();
        applyFilterAndSort();
        endResetModel();
    }

    // The rows of one statement with the names of its fields.
    struct Fetched
    {
        QStringList names;
        QList<QVariant> values;
        int rows = 0;
        bool stopped = false;   // goOn said stop: rows holds what was read until then
    };

    static QSqlDatabase database(const QString &connectionName)
    {
        return connectionName.isEmpty() ? Db::connection() : QSqlDatabase::database(connectionName);
    }

    // goOn, when given, is asked every FetchCheckRows rows with the rows read so far.
    static Fetched fetch(const QString &sql, const QVariantMap &params, const QSqlDatabase &db,
                         const std::function<bool(int rows)> &goOn = {})
    {
        SqlQuery query = Exec(sql, params, db);
        const QSqlRecord record = query.raw().record();
        Fetched fetched;
        for (int i = 0; i < record.count(); ++i)
            fetched.names << record.fieldName(i);
        const int fieldCount = int(fetched.names.size());
        while (query.next()) {
            if (goOn && fetched.rows % FetchCheckRows == 0 && !goOn(fetched.rows)) {
                fetched.stopped = true;
                break;
            }
            for (int i = 0; i < fieldCount; ++i)
                fetched.values.append(query.value(i));
            ++fetched.rows;
        }
        return fetched;
    }
    static constexpr int FetchCheckRows = 1000;

    void load(const QString &sql, const QVariantMap &params, const QString &connectionName)
    {
        Fetched fetched = fetch(sql, params, database(connectionName));
        beginResetModel();
        m_paged = false;
        m_complete = true;
        m_totalsPending = false;
        take(std::move(fetched));
        m_sql = sql;
        m_params = params;
        m_connectionName = connectionName;
        mapColumns();
        applyFilterAndSort();
        endResetModel();
    }

    // Paged loading: the rows in the order of a unique key, the first firstRows now
    // and the rest page by page (keyset paging, so rows written meanwhile neither
    // repeat nor drop out); the totals from one aggregate statement.
    void loadPaged(const QString &sql, const QVariantMap &params, const QString &connectionName,
                   const QString &keyField, int firstRows)
    {
        const QSqlDatabase db = database(connectionName);
        QVariantMap first = params;
        first.insert(PageRowsParam, firstRows);
        Fetched fetched = fetch(pageStatement(sql, keyField, false, true), first, db);
        beginResetModel();
        m_paged = true;
        m_complete = fetched.rows < firstRows;
        m_keyField = keyField;
        m_firstRows = firstRows;
        m_totals = {};
        m_totalsPending = !m_complete;
        m_pagingFailed = false;
        take(std::move(fetched));
        m_sql = sql;
        m_params = params;
        m_connectionName = connectionName;
        mapColumns();
        // A sorted or filtered list needs every row; many rows of a sorted one
        // come from a worker once the first page is shown.
        const bool restAside = !m_complete && m_sortColumn >= 0 && !filtering() && loadsAside();
        if (!m_complete && (m_sortColumn >= 0 || filtering()) && !restAside)
            appendPage(-1, false);
        applyFilterAndSort();
        endResetModel();
        if (restAside)
            sort(m_sortColumn, m_sortOrder);
    }

    bool canFetchMore(const QModelIndex &parent) const override
    {
        return !parent.isValid() && m_open && !m_complete && !m_pagingFailed;
    }

    // Called by the view when it scrolls to the last loaded row.
    void fetchMore(const QModelIndex &parent) override
    {
        if (!canFetchMore(parent))
            return;
        try {
            appendPage(PageRows, true);
        } catch (const DbError &error) {
            // Stop paging; the rows loaded and the totals stay.
            m_pagingFailed = true;
            LogError("loading more rows", error.text());
            ShowMsg(error.text());
        }
    }

    // Loads rows until at least count are loaded (or all when count < 0). Throws DbError.
    void fetchUntil(int count)
    {
        if (m_complete)
            return;
        if (count < 0) {
            appendPage(-1, true);
            return;
        }
        while (!m_complete && m_fetched < count)
            appendPage(qMax(PageRows, count - m_fetched), true);
    }

    int totalRows() const { return m_complete ? m_fetched : m_totals.rows; }
    bool totalsPending() const { return m_totalsPending && !m_complete; }

    // The count and sums over every row of a paged statement not all loaded. Throws DbError.
    void computeTotals()
    {
        if (totalsPending())
            m_totals = fetchTotals(m_sql, m_params, database(m_connectionName), m_fieldNames);
        m_totalsPending = false;
        computeFooters();
    }
    bool complete() const { return m_complete; }
    bool paged() const { return m_paged; }

    void clear()
    {
        beginResetModel();
        m_values.clear();
        m_fetched = 0;
        m_open = false;
        m_paged = false;
        m_complete = true;
        m_totalsPending = false;
        applyFilterAndSort();
        endResetModel();
    }

    // Filter or sort changed: recompute the shown rows, keeping selection and
    // current row on the same records where they are still shown.
    void rebuild()
    {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        QList<int> sources;
        sources.reserve(before.size());
        for (const QModelIndex &index : before)
            sources << m_view[size_t(index.row())];
        applyFilterAndSort();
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

    QVariant fieldValue(int source, int field) const
    {
        if (field < 0 || source < 0 || source >= m_fetched)
            return {};
        return m_values.at(qsizetype(source) * m_fieldNames.size() + field);
    }
    int fetchedRows() const { return m_fetched; }
    int fieldOf(const QString &name) const { return m_fieldIndex.value(name.toLower(), -1); }
    int sourceRow(int row) const { return (row >= 0 && row < int(m_view.size())) ? m_view[size_t(row)] : -1; }

    QString footerText(int column) const
    {
        return (column >= 0 && column < m_footers.size()) ? m_footers.at(column) : QString();
    }

    void setTitleColor(const QColor &color)
    {
        m_titleColor = color;
        if (!m_columns.isEmpty())
            emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
    }
    QColor titleColor() const { return m_titleColor; }

    void refreshColors()
    {
        if (!m_view.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
    }

    QList<DataGridColumn> m_columns;
    DataGrid::CellWriter m_writer;
    DataGrid::RowColorFunction m_rowColor;
    DataGrid::RowPredicate m_predicate;
    QString m_filterText;
    QStringList m_filterFields;
    bool m_open = false;
    QString m_sql;
    QVariantMap m_params;
    QString m_connectionName;
    bool m_paged = false;                 // loadPaged: rows come page by page
    bool m_complete = true;               // every row of the statement is loaded
    bool m_totalsPending = false;         // paged: the totals are still to be computed
    bool m_pagingFailed = false;          // paged: loading more rows failed; the view asks no more
    QString m_keyField;
    int m_firstRows = 0;
    int m_sortColumn = -1;
    quint64 m_resets = 0;                 // resets so far (a worker's rows belong to one state)
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

    // Loads the remaining rows (sorting and filtering need them all); shows a
    // database error and returns false when that fails.
    bool loadRest()
    {
        try {
            if (loadsAside())
                return loadRestAside();
            fetchUntil(-1);
            return true;
        } catch (const DbError &error) {
            LogError("loading all rows", error.text());
            ShowMsg(error.text());
            return false;
        }
    }

    bool filtering() const { return m_predicate || !m_filterText.isEmpty(); }

private:
    // Whether the rows not loaded yet are many, of the shop database read on the
    // window's connection: a worker reads them then, and the window keeps painting.
    bool loadsAside()
    {
        auto *owner = qobject_cast<QWidget *>(QObject::parent());
        if (m_complete || !m_connectionName.isEmpty() || !owner)
            return false;
        if (totalsPending())
            computeTotals();
        return m_totals.rows - m_fetched > DataGrid::LoadAsideRows;
    }
    // Loads the rest on a worker over a shop connection of its own, behind a
    // progress dialog whose "取消" stops it (the rows loaded so far stay). True
    // when every row is loaded. Throws DbError.
    bool loadRestAside()
    {
        const bool after = m_fetched > 0;
        QVariantMap params = m_params;
        if (after)
            params.insert(PageAfterParam, fieldValue(m_fetched - 1, fieldOf(m_keyField)));
        const QString sql = pageStatement(m_sql, m_keyField, after, false);
        const Db::ConnectionSpec shop = Db::localDatabaseSpec();
        const int expected = m_totals.rows - m_fetched;
        const int fetchedBefore = m_fetched;
        const quint64 resetsBefore = m_resets;
        WorkerProgress progress;
        Fetched fetched;
        RunWithProgress(qobject_cast<QWidget *>(QObject::parent()), QStringLiteral("加载数据"),
                        QStringLiteral("正在加载全部记录……"), progress, [&] {
                            const Db::ThreadConnection connection(shop);
                            fetched = fetch(sql, params, connection.database(),
                                            [&progress, expected](int rows) { return progress.report(rows, expected); });
                        });
        // The window's events ran meanwhile: rows that no longer follow what the
        // model holds (it was loaded again, or paged on) are not taken.
        if (fetched.stopped || m_resets != resetsBefore || m_fetched != fetchedBefore)
            return false;
        m_complete = true;
        append(std::move(fetched), true);
        return true;
    }

    static inline const QString PageRowsParam = QStringLiteral("DataGridPageRows");
    static inline const QString PageAfterParam = QStringLiteral("DataGridPageAfter");

    struct Totals
    {
        int rows = 0;
        QHash<QString, double> sums;   // lower-case field name -> sum
    };

    // A field name as it goes into a statement: plain names as they are (so that
    // every driver folds them its own way), others quoted.
    static QString quotedName(const QString &name)
    {
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (plain.match(name).hasMatch())
            return name;
        return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    }

    // The statement's rows in key order, from the first row or after the last key
    // loaded, at most the bound row count when limited.
    static QString pageStatement(const QString &sql, const QString &keyField, bool after, bool limited)
    {
        QString page = QStringLiteral("select * from (") + sql + QStringLiteral(") as Paged");
        if (after)
            page += QStringLiteral(" where ") + quotedName(keyField) + QStringLiteral(" > :") + PageAfterParam;
        page += QStringLiteral(" order by ") + quotedName(keyField);
        if (limited)
            page += QStringLiteral(" limit :") + PageRowsParam;
        return page;
    }

    // Count of the statement's rows and the sums of the columns with a Sum footer.
    Totals fetchTotals(const QString &sql, const QVariantMap &params, const QSqlDatabase &db,
                       const QStringList &fieldNames) const
    {
        QStringList summed;
        for (const DataGridColumn &column : m_columns) {
            if (column.footer != DataGridColumn::Footer::Sum)
                continue;
            for (const QString &name : fieldNames) {
                if (name.compare(column.field, Qt::CaseInsensitive) == 0 && !summed.contains(name))
                    summed << name;
            }
        }
        QString totals = QStringLiteral("select count(*)");
        for (const QString &name : summed)
            totals += QStringLiteral(", sum(") + quotedName(name) + QLatin1Char(')');
        totals += QStringLiteral(" from (") + sql + QStringLiteral(") as Totals");
        SqlQuery query = Exec(totals, params, db);
        Totals result;
        if (query.next()) {
            result.rows = query.value(0).toInt();
            for (qsizetype i = 0; i < summed.size(); ++i)
                result.sums.insert(summed.at(i).toLower(), query.value(int(i) + 1).toDouble());
        }
        return result;
    }

    void take(Fetched &&fetched)
    {
        const int fieldCount = int(fetched.names.size());
        m_fieldNames = fetched.names;
        m_fieldIndex.clear();
        for (int i = 0; i < fieldCount; ++i)
            m_fieldIndex.insert(m_fieldNames.at(i).toLower(), i);
        m_values = std::move(fetched.values);
        m_fetched = fetched.rows;
        m_open = true;
    }

    // Appends the next count rows (all when count < 0) after the last one loaded;
    // notify: tell the view (outside a model reset). Throws DbError.
    void appendPage(int count, bool notify)
    {
        const int key = fieldOf(m_keyField);
        QVariantMap params = m_params;
        if (count >= 0)
            params.insert(PageRowsParam, count);
        const bool after = m_fetched > 0;
        if (after)
            params.insert(PageAfterParam, fieldValue(m_fetched - 1, key));
        Fetched fetched = fetch(pageStatement(m_sql, m_keyField, after, count >= 0), params, database(m_connectionName));
        if (count < 0 || fetched.rows < count)
            m_complete = true;
        append(std::move(fetched), notify);
    }

    // Appends fetched rows after the last one loaded; notify: tell the view.
    void append(Fetched &&fetched, bool notify)
    {
        if (fetched.rows == 0) {
            computeFooters();
            return;
        }
        // Rows are only appended while the shown rows are the loaded rows in order.
        const int first = int(m_view.size());
        if (notify)
            beginInsertRows({}, first, first + fetched.rows - 1);
        m_values.append(std::move(fetched.values));
        for (int row = 0; row < fetched.rows; ++row)
            m_view.push_back(m_fetched + row);
        m_fetched += fetched.rows;
        if (notify)
            endInsertRows();
        if (m_complete)
            computeFooters();   // now over the rows themselves
    }

    void mapColumns()
    {
        m_columnFields.clear();
        for (const DataGridColumn &column : std::as_const(m_columns))
            m_columnFields << fieldOf(column.field);
    }

    bool acceptsRow(int source, const QList<int> &textFields) const
    {
        if (m_predicate && !m_predicate(DataGridRow(this, source)))
            return false;
        if (m_filterText.isEmpty())
            return true;
        for (const int field : textFields) {
            if (fieldValue(source, field).toString().contains(m_filterText, Qt::CaseInsensitive))
                return true;
        }
        return false;
    }

    void applyFilterAndSort()
    {
        m_view.clear();
        QList<int> textFields;
        if (!m_filterText.isEmpty()) {
            for (const QString &name : m_filterFields.isEmpty() ? fieldsOfColumns() : m_filterFields) {
                const int field = fieldOf(name);
                if (field >= 0 && !textFields.contains(field))
                    textFields << field;
            }
        }
        m_view.reserve(size_t(m_fetched));
        for (int source = 0; source < m_fetched; ++source) {
            if (acceptsRow(source, textFields))
                m_view.push_back(source);
        }
        if (m_sortColumn >= 0)
            sortView();
        computeFooters();
    }

    QStringList fieldsOfColumns() const
    {
        QStringList fields;
        for (const DataGridColumn &column : m_columns)
            fields << column.field;
        return fields;
    }

    // Numbers compare as numbers, everything else as text in the Chinese
    // collation (pinyin order); empty values come first in ascending order.
    void sortView()
    {
        const DataGridColumn &column = m_columns.at(m_sortColumn);
        const int field = m_columnFields.at(m_sortColumn);
        bool numeric = isNumberColumn(column);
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

    void computeFooters()
    {
        m_footers.clear();
        // Paged rows not all loaded: the totals of the whole statement (blank
        // until they are computed).
        const bool fromTotals = m_paged && !m_complete;
        for (qsizetype c = 0; c < m_columns.size(); ++c) {
            const DataGridColumn &column = m_columns.at(c);
            double sum = 0;
            if (fromTotals && m_totalsPending) {
                m_footers << QString();
                continue;
            }
            if (fromTotals) {
                if (column.footer == DataGridColumn::Footer::Sum)
                    sum = m_totals.sums.value(column.field.toLower());
                m_footers << FormatColumnTotal(column.footer, column.footerFormat, column.format,
                                               column.numberFormat, m_totals.rows, sum)
                                 .text;
                continue;
            }
            if (column.footer == DataGridColumn::Footer::Sum) {
                const int field = m_columnFields.at(c);
                for (const int source : m_view)
                    sum += fieldValue(source, field).toDouble();
            }
            m_footers << FormatColumnTotal(column.footer, column.footerFormat, column.format, column.numberFormat,
                                           int(m_view.size()), sum)
                             .text;
        }
    }

    QStringList m_fieldNames;
    QHash<QString, int> m_fieldIndex;     // lower-case field name -> field position
    QList<QVariant> m_values;             // m_fetched rows of m_fieldNames.size() values
    int m_fetched = 0;
    QList<int> m_columnFields;            // field position per column, -1 when missing
    std::vector<int> m_view;              // shown rows as fetch positions
    QStringList m_footers;
    QColor m_titleColor;
    Totals m_totals;                      // paged: the whole statement's count and sums
    static constexpr int PageRows = 200;  // rows per page after the first
};

QVariant DataGridRow::value(const QString &field) const
{
    return m_model->fieldValue(m_row, m_model->fieldOf(field));
}

// The footer row: one cell under every shown column, painted from the
// horizontal header's geometry so that it follows resizing, moving and scrolling.
class DataGridFooter final : public QWidget
{
public:
    DataGridFooter(DataGrid *grid, DataGridModel *model)
        : QWidget(grid), m_grid(grid), m_model(model)
    {
        setObjectName(QStringLiteral("DataGridFooter"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    int xOffset = 0;   // viewport x minus footer x

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor background(0xEE, 0xEE, 0xEE);
        const QColor line(0xC8, 0xC8, 0xC8);
        painter.fillRect(rect(), background);
        painter.setPen(QColor(0x9A, 0x9A, 0x9A));
        painter.drawLine(0, 0, width() - 1, 0);

        const QHeaderView *header = m_grid->horizontalHeader();
        QFont font = m_grid->font();
        font.setBold(true);
        painter.setFont(font);
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (header->isSectionHidden(logical))
                continue;
            const int x = header->sectionViewportPosition(logical) + xOffset;
            const int w = header->sectionSize(logical);
            if (x + w < 0 || x > width())
                continue;
            const QRect cell(x, 1, w, height() - 1);
            painter.setPen(line);
            painter.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
            const QString text = m_model->footerText(logical);
            if (text.isEmpty())
                continue;
            painter.setPen(DataGrid::footerFontColor());
            painter.setClipRect(cell.adjusted(0, 0, -1, 0));
            painter.drawText(cell.adjusted(CellPadding, 0, -CellPadding - 1, 0),
                             int(columnAlignment(m_model->m_columns.at(logical))) | Qt::TextSingleLine, text);
            painter.setClipping(false);
        }
    }

private:
    DataGrid *m_grid;
    DataGridModel *m_model;
};

DataGrid::DataGrid(QWidget *parent)
    : QTableView(parent)
{
    init();
}

DataGrid::DataGrid(const QString &objectName, QWidget *parent)
    : QTableView(parent)
{
    setObjectName(objectName);
    init();
}

DataGrid::~DataGrid() = default;

void DataGrid::init()
{
    m_model = new DataGridModel(this);
    setModel(m_model);
    m_footer = new DataGridFooter(this, m_model);
    m_footer->hide();
    // The totals of a paged statement follow its first rows once typing pauses.
    m_totalsTimer = new QTimer(this);
    m_totalsTimer->setSingleShot(true);
    m_totalsTimer->setInterval(TotalsDelayMs);
    connect(m_totalsTimer, &QTimer::timeout, this, [this] {
        try {
            updateTotals();
        } catch (const DbError &error) {
            LogError("list totals", error.text());
            ShowMsg(error.text());
        }
    });
    // A sort that could not load every row: the title shows no sort either.
    m_model->onSortRefused = [this] {
        QTimer::singleShot(0, this, [this] { horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder); });
    };
    // An edited cell changes the totals.
    connect(m_model, &QAbstractItemModel::dataChanged, m_footer, qOverload<>(&QWidget::update));

    setFont(ProgramFont());
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setCornerButtonEnabled(false);
    setGridStyle(Qt::SolidLine);

    QHeaderView *vertical = verticalHeader();
    vertical->hide();
    vertical->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView *header = horizontalHeader();
    header->setSectionsMovable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setMinimumSectionSize(16);
    applyFontMetrics();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);

    setStyleSheet(QStringLiteral(
        "DataGrid { background: white; gridline-color: #d4d4d4; border: 1px solid #a0a0a0;"
        " selection-background-color: #3875d7; selection-color: white; }"
        "DataGrid QHeaderView::section:horizontal { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 #fbfbfb, stop:1 #e4e4e4); border: none; border-right: 1px solid #c0c0c0;"
        " border-bottom: 1px solid #a0a0a0; padding: 0 4px; }"));

    connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int newSize) {
        if (newSize > 0 && logical >= 0 && logical < m_widths.size())
            m_widths[logical] = newSize;
        m_footer->update();
    });
    connect(header, &QHeaderView::sectionMoved, m_footer, qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { emit currentRowChanged(current.isValid() ? current.row() : -1); });
    connect(m_model, &QAbstractItemModel::layoutChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_model, &QAbstractItemModel::modelReset, m_footer, qOverload<>(&QWidget::update));
}

void DataGrid::applyFontMetrics()
{
    const int lineHeight = QFontMetrics(font()).height();
    verticalHeader()->setDefaultSectionSize(lineHeight + 8);
    horizontalHeader()->setFixedHeight(lineHeight + 10);
}

void DataGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyFontMetrics();
        updateGeometries();
    }
}

void DataGrid::setColumns(const QList<DataGridColumn> &columns)
{
    m_columns = columns;
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_model->setColumns(columns);
    m_widths.clear();
    QHeaderView *header = horizontalHeader();
    for (int c = 0; c < columns.size(); ++c) {
        m_widths << qMax(header->minimumSectionSize(), columns.at(c).width);
        header->moveSection(header->visualIndex(c), c);
        setColumnHidden(c, false);
        setColumnWidth(c, m_widths.at(c));
        setColumnHidden(c, !columns.at(c).visible);
    }
    layoutFooter();
    m_footer->update();
}

int DataGrid::columnOfField(const QString &field) const
{
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns.at(c).field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

void DataGrid::open(const QString &sql, const QVariantMap &params)
{
    m_totalsTimer->stop();
    m_model->load(sql, params, m_model->m_connectionName);
    afterRowsChanged();
}

void DataGrid::openPaged(const QString &sql, const QVariantMap &params, const QString &keyField, int firstRows)
{
    m_totalsTimer->stop();
    m_model->loadPaged(sql, params, m_model->m_connectionName, keyField, qMax(1, firstRows));
    if (m_model->totalsPending())
        m_totalsTimer->start();
    afterRowsChanged();
}

void DataGrid::updateTotals()
{
    m_totalsTimer->stop();
    m_model->computeTotals();
    m_footer->update();
}

bool DataGrid::hasMoreRows() const
{
    return !m_model->complete();
}

void DataGrid::fetchAllRows() const
{
    m_model->fetchUntil(-1);
}

int DataGrid::totalRowCount() const
{
    if (m_model->totalsPending()) {
        m_totalsTimer->stop();
        m_model->computeTotals();
        m_footer->update();
    }
    return m_model->totalRows();
}

void DataGrid::setConnectionName(const QString &connectionName)
{
    m_model->m_connectionName = connectionName;
}

void DataGrid::reopen()
{
    if (m_model->m_sql.isEmpty())
        return;
    if (m_model->paged())
        openPaged(m_model->m_sql, m_model->m_params, m_model->m_keyField, m_model->m_firstRows);
    else
        open(m_model->m_sql, m_model->m_params);
}

void DataGrid::close()
{
    m_totalsTimer->stop();
    m_model->clear();
    afterRowsChanged();
}

bool DataGrid::isOpen() const
{
    return m_model->m_open;
}

int DataGrid::RefreshKeepPosition()
{
    const int row = isOpen() ? currentRow() : -1;
    reopen();
    if (row > 0)
        m_model->fetchUntil(row + 1);
    if (rowCount() > 0 && row > 0)
        setCurrentRow(qMin(row, rowCount() - 1));
    return currentRow();
}

void DataGrid::afterRowsChanged()
{
    if (rowCount() > 0)
        setCurrentRow(0);
    m_footer->update();
    emit reloaded();
}

// After a filter change the current row stays on its record; when that record
// is no longer shown the first row becomes current.
void DataGrid::afterFilterChanged()
{
    if (currentRow() < 0 && rowCount() > 0)
        setCurrentRow(0);
    m_footer->update();
}

int DataGrid::rowCount() const
{
    return m_model->rowCount();
}

int DataGrid::fetchedRowCount() const
{
    return m_model->fetchedRows();
}

QVariant DataGrid::value(int row, const QString &field) const
{
    return m_model->fieldValue(m_model->sourceRow(row), m_model->fieldOf(field));
}

int DataGrid::currentRow() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.row() : -1;
}

void DataGrid::setCurrentRow(int row)
{
    if (row < 0 || row >= rowCount()) {
        selectionModel()->clear();
        return;
    }
    int column = horizontalHeader()->logicalIndexAt(0);
    if (column < 0)
        column = 0;
    const QModelIndex index = m_model->index(row, column);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

QVariant DataGrid::currentValue(const QString &field) const
{
    return value(currentRow(), field);
}

QList<int> DataGrid::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<int> DataGrid::selectedRowsInSelectionOrder() const
{
    // The selection keeps its ranges in the order they were added.
    QList<int> rows;
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (!rows.contains(row) && selectionModel()->isRowSelected(row, QModelIndex()))
                rows << row;
        }
    }
    return rows;
}

QVariantList DataGrid::selectedValues(const QString &field) const
{
    QVariantList values;
    for (const int row : selectedRows())
        values << value(row, field);
    return values;
}

void DataGrid::setColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= m_columns.size())
        return;
    if (visible && isColumnHidden(column)) {
        setColumnHidden(column, false);
        setColumnWidth(column, m_widths.at(column));
    } else if (!visible) {
        setColumnHidden(column, true);
    }
    m_footer->update();
}

int DataGrid::storedColumnWidth(int column) const
{
    return (column >= 0 && column < m_widths.size()) ? m_widths.at(column) : 0;
}

void DataGrid::setStoredColumnWidth(int column, int width)
{
    if (column < 0 || column >= m_widths.size() || width <= 0)
        return;
    m_widths[column] = width;
    if (!isColumnHidden(column))
        setColumnWidth(column, width);
}

QStringList DataGrid::visualOrder() const
{
    QStringList fields;
    const QHeaderView *header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual)
        fields << m_columns.at(header->logicalIndex(visual)).field;
    return fields;
}

void DataGrid::setVisualOrder(const QStringList &fields)
{
    QHeaderView *header = horizontalHeader();
    int target = 0;
    for (const QString &field : fields) {
        const int logical = columnOfField(field);
        if (logical < 0 || header->visualIndex(logical) < target)
            continue;   // unknown, or named twice
        header->moveSection(header->visualIndex(logical), target++);
    }
}

void DataGrid::sortByField(const QString &field, Qt::SortOrder order)
{
    horizontalHeader()->setSortIndicator(field.isEmpty() ? -1 : columnOfField(field), order);
}

QString DataGrid::sortField() const
{
    const int column = horizontalHeader()->sortIndicatorSection();
    return (column >= 0 && column < m_columns.size()) ? m_columns.at(column).field : QString();
}

Qt::SortOrder DataGrid::sortOrder() const
{
    return horizontalHeader()->sortIndicatorOrder();
}

void DataGrid::setCellWriter(CellWriter writer)
{
    m_model->m_writer = std::move(writer);
}

void DataGrid::setRowColorFunction(RowColorFunction function)
{
    m_model->m_rowColor = std::move(function);
    m_model->refreshColors();
}

void DataGrid::setRowFilter(RowPredicate predicate)
{
    if (!m_model->loadRest())
        return;
    m_model->m_predicate = std::move(predicate);
    m_model->rebuild();
    afterFilterChanged();
}

void DataGrid::setTextFilter(const QString &text, const QStringList &fields)
{
    if (!m_model->loadRest())
        return;
    m_model->m_filterText = text;
    m_model->m_filterFields = fields;
    m_model->rebuild();
    afterFilterChanged();
}

void DataGrid::clearFilters()
{
    m_model->m_predicate = nullptr;
    m_model->m_filterText.clear();
    m_model->m_filterFields.clear();
    m_model->rebuild();
    afterFilterChanged();
}

QString DataGrid::footerText(int column) const
{
    return m_model->footerText(column);
}

int DataGrid::footerHeight() const
{
    for (const DataGridColumn &column : m_columns) {
        if (column.footer != DataGridColumn::Footer::None)
            return QFontMetrics(font()).height() + 10;
    }
    return 0;
}

void DataGrid::setTitleFontColor(const QColor &color)
{
    m_model->setTitleColor(color);
}

QColor DataGrid::footerFontColor()
{
    return QColor(0x1F, 0x1F, 0x6F);
}

QColor DataGrid::titleFontColor() const
{
    return m_model->titleColor();
}

void DataGrid::updateGeometries()
{
    QTableView::updateGeometries();
    layoutFooter();
}

void DataGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0)
        m_footer->update();
}

// The footer sits in a bottom viewport margin, between the rows and the
// horizontal scroll bar. The table view resets the margins to its headers on
// every geometry update, so the bottom margin is put back here each time.
void DataGrid::layoutFooter()
{
    if (!m_footer)
        return;   // still being built
    const int height = footerHeight();
    const QMargins margins = viewportMargins();
    if (margins.bottom() != height && !m_placingFooter) {
        m_placingFooter = true;
        setViewportMargins(margins.left(), margins.top(), margins.right(), height);
        m_placingFooter = false;
    }
    if (height == 0) {
        m_footer->hide();
        return;
    }
    const QRect area = viewport()->geometry();
    const QRect contents = contentsRect();
    m_footer->setGeometry(contents.left(), area.bottom() + 1, area.right() - contents.left() + 1, height);
    m_footer->xOffset = area.left() - contents.left();
    m_footer->show();
    m_footer->update();
}
