#pragma once

#include "ColumnValues.h"
#include "SqlStatement.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class DataGridModel;
class DataGridFooter;
class QTimer;

// One column of a DataGrid: which field of the statement it shows, how, and
// what its footer cell holds.
struct DataGridColumn
{
    using Format = ValueFormat;   // Number and Money right-aligned
    using Footer = ColumnTotal;   // Count and Sum over the shown rows

    DataGridColumn() = default;
    DataGridColumn(const QString &field, const QString &caption, int width = 80, Format format = Format::Text)
        : field(field), caption(caption), width(width), format(format)
    {
    }

    // Chainable setters for column lists written inline.
    DataGridColumn &withFooter(Footer kind, const QString &formatOrText = QString())
    {
        footer = kind;
        footerFormat = formatOrText;
        return *this;
    }
    DataGridColumn &withNumberFormat(const QString &pattern)
    {
        numberFormat = pattern;
        return *this;
    }
    DataGridColumn &hidden()
    {
        visible = false;
        return *this;
    }
    DataGridColumn &alignedRight()
    {
        rightAligned = true;
        return *this;
    }
    // The user may type into this column's cells (see DataGrid::setCellWriter).
    DataGridColumn &allowEditing()
    {
        editable = true;
        return *this;
    }

    QString field;             // field name in the statement's result
    QString caption;           // column title
    int width = 80;            // initial width in pixels
    bool visible = true;       // initial visibility
    Format format = Format::Text;
    QString numberFormat;      // Number/Money: a FormatNumber pattern replacing the shop's format
    Footer footer = Footer::None;
    QString footerFormat;      // Count/Sum: FormatNumber pattern; Text: the text itself
    bool rightAligned = false; // Text columns: right-aligned (number columns always are)
    bool editable = false;     // cells editable while the grid has a cell writer
};

// Read access to one fetched row, handed to row-colour and filter callbacks.
class DataGridRow
{
public:
    DataGridRow(const DataGridModel *model, int sourceRow) : m_model(model), m_row(sourceRow) {}
    QVariant value(const QString &field) const;   // invalid when the statement has no such field
    int sourceRow() const { return m_row; }       // position in fetch order

private:
    const DataGridModel *m_model;
    int m_row;
};

// The list grid of the program's list windows: a table over the rows of an SQL
// statement (bound parameters; read whole, or a page at a time), with typed column formats, a footer row that
// follows the columns, sort on title click (first click ascending, the next one
// descending), row colours, a view filter, extended row selection and
// refresh keeping the current row. Row numbers are those of the shown
// (sorted and filtered) rows, 0-based; -1 means none.
class DataGrid : public QTableView
{
    Q_OBJECT

public:
    using RowColorFunction = std::function<std::optional<QColor>(const DataGridRow &row)>;
    using RowPredicate = std::function<bool(const DataGridRow &row)>;
    // Stores a value typed into an editable column's cell; true when stored (the
    // grid then shows it and recomputes the footers). Must not throw.
    using CellWriter = std::function<bool(const DataGridRow &row, const QString &field, const QVariant &value)>;

    explicit DataGrid(QWidget *parent = nullptr);
    DataGrid(const QString &objectName, QWidget *parent);
    ~DataGrid() override;

    // Columns, in their defined (logical) order. Resets widths, visibility and sort.
    void setColumns(const QList<DataGridColumn> &columns);
    const QList<DataGridColumn> &columns() const { return m_columns; }
    int columnOfField(const QString &field) const;   // -1 when no column shows the field

    // Runs the statement and shows all its rows; sort, filter and column layout stay.
    // Throws DbError when the statement fails. The first row becomes current.
    void open(const QString &sql, const QVariantMap &params = {});
    // Like open, for statements that may have very many rows (see PagedQuery). The
    // statement (no ORDER BY) must give keyField unique values (a plain field name,
    // never user input); rows come in the key's order, the first firstRows at once (a
    // screenful and a margin), the rest page by page as the view scrolls down to
    // them. Sorting by a column reads the first rows again in that order (then the
    // key's), and so does the text filter, both in SQL; the rows already loaded are
    // sorted as they are once every row is loaded. The footers come from one
    // aggregate statement over every match, run on a worker over a connection of its
    // own when no other statement has been opened for TotalsDelayMs (a keyword typed
    // on answers with its rows first); until then they are blank. A row filter needs
    // every row: more than LoadAsideRows of the shop database are loaded on a worker
    // behind a progress dialog. Throws DbError.
    void openPaged(const QString &sql, const QVariantMap &params, const QString &keyField,
                   Qt::SortOrder keyOrder = Qt::AscendingOrder, int firstRows = DefaultFirstRows);
    void openPaged(const SqlStatement &statement, const QString &keyField, Qt::SortOrder keyOrder = Qt::AscendingOrder);
    // A statement that ends in its order by a unique key ("... order by ID desc"),
    // paged by that key in that order (see PagedQuery::inItsKeyOrder).
    void openPaged(const SqlStatement &statement);
    static constexpr int DefaultFirstRows = 100;
    static constexpr int LoadAsideRows = 5000;
    bool hasMoreRows() const;             // a paged statement has rows not loaded yet
    // Loads the rows not loaded yet, for readers that need every row (export,
    // print): more than LoadAsideRows on a worker behind a progress dialog whose
    // "取消" leaves the rows loaded so far. What the grid holds stays the same
    // statement. True when every row is loaded. Throws DbError.
    bool fetchAllRows() const;
    // Rows of the statement, loaded or not (computes pending totals). Throws DbError.
    int totalRowCount() const;
    // Computes the pending totals of a paged statement now. Throws DbError.
    void updateTotals();
    static constexpr int TotalsDelayMs = 120;
    // Connection the statements run on (default: the calling thread's own).
    void setConnectionName(const QString &connectionName);
    void reopen();                        // the last statement again
    void close();                         // no rows; isOpen() false
    bool isOpen() const;
    // Runs the statement again (paged again when it was) and returns to the same row number when there are
    // rows (the last row when there are fewer now). Returns the current row, -1 when
    // the grid is closed or empty.
    int RefreshKeepPosition();

    int rowCount() const;                 // shown rows (of a paged statement: loaded so far)
    int fetchedRowCount() const;          // rows of the statement before the filter
    QVariant value(int row, const QString &field) const;

    int currentRow() const;
    void setCurrentRow(int row);
    QVariant currentValue(const QString &field) const;
    QList<int> selectedRows() const;      // ascending
    QList<int> selectedRowsInSelectionOrder() const;   // in the order the user selected them
    QVariantList selectedValues(const QString &field) const;

    // Visibility and width of a column (the width is kept while the column is hidden).
    void setColumnVisible(int column, bool visible);
    bool isColumnVisible(int column) const { return !isColumnHidden(column); }
    int storedColumnWidth(int column) const;
    void setStoredColumnWidth(int column, int width);
    // Field names in the order the columns are shown; setVisualOrder moves the named
    // columns to the front in that order (unknown names are skipped).
    QStringList visualOrder() const;
    void setVisualOrder(const QStringList &fields);

    // Sorting; an empty field restores the statement's order. A title click sorts
    // ascending first and toggles after that; the title then shows Qt's marker
    // (ascending is drawn as the "down" marker, descending as the "up" one).
    void sortByField(const QString &field, Qt::SortOrder order);
    QString sortField() const;
    Qt::SortOrder sortOrder() const;

    // Makes the columns marked allowEditing editable, their edits going to writer
    // (an empty function makes the grid read-only again).
    void setCellWriter(CellWriter writer);

    // Background colour per row (nullopt: the normal background).
    void setRowColorFunction(RowColorFunction function);
    // View filters; all apply. Of a paged statement, a row filter needs every row
    // (loaded first) and the text filter is done in SQL. A text filter keeps rows where one of the fields
    // (all column fields when empty) contains the text, case-insensitively.
    void setRowFilter(RowPredicate predicate);
    void setTextFilter(const QString &text, const QStringList &fields = {});
    // Keeps rows whose field equals value; an invalid value keeps every row. Of a
    // paged statement, in SQL (prefer it to a row filter there).
    void setFieldFilter(const QString &field, const QVariant &value);
    void clearFilters();

    // Footer text of a column as shown.
    QString footerText(int column) const;
    QString footerText(const QString &field) const { return footerText(columnOfField(field)); }
    int footerHeight() const;
    static QColor footerFontColor();

    void setTitleFontColor(const QColor &color);
    QColor titleFontColor() const;

signals:
    void currentRowChanged(int row);
    void reloaded();

protected:
    void changeEvent(QEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void init();
    void layoutFooter();
    void afterRowsChanged();
    void afterStatementRead();
    void afterFilterChanged();
    void applyFilters(bool changed);
    void applyFontMetrics();

    DataGridModel *m_model = nullptr;
    DataGridFooter *m_footer = nullptr;
    QTimer *m_totalsTimer = nullptr;
    QList<DataGridColumn> m_columns;
    QList<int> m_widths;                  // last non-zero width per column
    bool m_placingFooter = false;
};
