#pragma once

#include "DataGrid.h"
#include "PagedQuery.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>

#include <functional>
#include <vector>

// The rows behind a DataGrid. A plain statement is read whole; its rows are
// filtered and sorted here. A paged statement (PagedQuery) is read a page at a
// time: its order, its text filter and its totals are done in SQL, the first page
// at once, the next ones as the view scrolls to them; once every row is loaded, a
// sort needs no statement. The shown rows are a list of positions in the loaded
// rows (filtered, then sorted).
class DataGridModel final : public QAbstractTableModel
{
public:
    explicit DataGridModel(QWidget *owner);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    void setColumns(const QList<DataGridColumn> &columns);

    // Reads the whole statement. Throws DbError.
    void load(const QString &sql, const QVariantMap &params);
    // Reads the first firstRows of a paged statement. Throws DbError.
    void loadPaged(const PagedQuery &query, int firstRows);
    void reload();   // the last statement again. Throws DbError.
    void clear();

    // Loads rows until at least count are loaded (all when count < 0). Throws DbError.
    void fetchUntil(int count);
    // Loads the rows not loaded yet, many of them on a worker behind a progress
    // dialog. False when stopped. Throws DbError.
    bool fetchRest();
    // fetchRest showing a failure; false when not every row could be loaded.
    bool loadRest();

    int totalRows() const;
    bool totalsPending() const { return m_totalsPending && !m_complete; }
    // The count and sums over every row of a paged statement not all loaded. Throws DbError.
    void computeTotals();
    // computeTotals on a worker when the statement reads the shop database (else
    // here); done is called once the footers hold them.
    void computeTotalsSoon(const std::function<void()> &done);
    bool complete() const { return m_complete; }
    bool paged() const { return m_paged; }
    bool isOpen() const { return m_open; }

    // Filter or sort changed: recompute the shown rows, keeping selection and
    // current row on the same records where they are still shown.
    void rebuild();
    // The text or field filter changed: a paged statement is read again.
    void applySqlFilter();

    QVariant fieldValue(int source, int field) const;
    int fetchedRows() const { return m_fetched; }
    int fieldOf(const QString &name) const { return m_fieldIndex.value(name.toLower(), -1); }
    int sourceRow(int row) const { return (row >= 0 && row < int(m_view.size())) ? m_view[size_t(row)] : -1; }
    QString footerText(int column) const;
    const QList<DataGridColumn> &columns() const { return m_columns; }

    void setTitleColor(const QColor &color);
    QColor titleColor() const { return m_titleColor; }
    void refreshColors();

    DataGrid::CellWriter m_writer;
    DataGrid::RowColorFunction m_rowColor;
    DataGrid::RowPredicate m_predicate;
    QString m_filterText;
    QStringList m_filterFields;
    QString m_equalField;                 // with m_equalValue: rows whose field has that value
    QVariant m_equalValue;
    QString m_connectionName;
    std::function<void(int column, Qt::SortOrder order)> onSortRefused;   // the rows stay in this order
    std::function<void()> onReread;   // the first page was read again in another order

    static Qt::Alignment alignment(const DataGridColumn &column);
    static constexpr int PageRows = 200;   // rows per page after the first

private:
    QSqlDatabase database() const;
    bool loadsAside();
    bool fetchRestAside();
    void readFirstPage(bool newRows);
    void take(PagedQuery::Page &&page);
    void appendPage(int count, bool notify);
    void append(PagedQuery::Page &&page, bool notify);
    void mapColumns();
    QStringList fieldsOfColumns() const;
    QStringList summedFields() const;
    bool acceptsRow(int source, const QList<int> *textFields) const;
    void applyFilterAndSort();
    void sortView();
    void computeFooters();

    QWidget *m_owner;
    QList<DataGridColumn> m_columns;
    bool m_open = false;
    QString m_sql;
    QVariantMap m_params;
    bool m_paged = false;                 // rows come page by page
    bool m_complete = true;               // every row of the statement is loaded
    bool m_sortedInSql = false;           // paged: the loaded rows come in the sort's order
    bool m_totalsPending = false;         // paged: the totals are still to be computed
    bool m_pagingFailed = false;          // paged: loading more rows failed; the view asks no more
    PagedQuery m_query;
    PagedQuery::Cursor m_cursor;          // paged: after the last row loaded
    int m_firstRows = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    quint64 m_generation = 0;             // first pages read so far (a worker's rows belong to one)
    quint64 m_rowsGeneration = 0;         // sets of rows read so far (another order is the same set)

    QStringList m_fieldNames;
    QHash<QString, int> m_fieldIndex;     // lower-case field name -> field position
    QList<QVariant> m_values;             // m_fetched rows of m_fieldNames.size() values
    int m_fetched = 0;
    QList<int> m_columnFields;            // field position per column, -1 when missing
    std::vector<int> m_view;              // shown rows as fetch positions
    QStringList m_footers;
    QColor m_titleColor;
    PagedQuery::Totals m_totals;          // paged: the whole statement's count and sums
};
