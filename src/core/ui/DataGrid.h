#pragma once

#include "ColumnValues.h"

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

// The list grid of the program's list windows: a table over all rows of an SQL
// statement (bound parameters), with typed column formats, a footer row that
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
    // Like open, for statements that may have very many rows. The statement must
    // give keyField unique values (a plain field name, never user input); rows come
    // in its ascending order, the first firstRows at once (a screenful and a
    // margin), the rest page by page as the view scrolls down to them. The footers
    // come from one aggregate statement over all rows (count and the Sum columns),
    // run when no other statement has been opened for TotalsDelayMs (a keyword
    // typed on answers with its rows first); until then they are blank.
    // Sorting or filtering first loads the remaining rows: more than LoadAsideRows
    // of the shop database on a worker thread behind a progress dialog, whose
    // "取消" leaves the list as it was (unsorted, unfiltered). Throws DbError.
    void openPaged(const QString &sql, const QVariantMap &params, const QString &keyField,
                   int firstRows = DefaultFirstRows);
    static constexpr int DefaultFirstRows = 100;
    static constexpr int LoadAsideRows = 5000;
    bool hasMoreRows() const;             // a paged statement has rows not loaded yet
    // Loads the rows not loaded yet: for readers that need every row (export,
    // print). What the grid holds stays the same statement. Throws DbError.
    void fetchAllRows() const;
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
    // View filters; both apply. A text filter keeps rows where one of the fields
    // (all column fields when empty) contains the text, case-insensitively.
    void setRowFilter(RowPredicate predicate);
    void setTextFilter(const QString &text, const QStringList &fields = {});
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
    void afterFilterChanged();
    void applyFontMetrics();

    DataGridModel *m_model = nullptr;
    DataGridFooter *m_footer = nullptr;
    QTimer *m_totalsTimer = nullptr;
    QList<DataGridColumn> m_columns;
    QList<int> m_widths;                  // last non-zero width per column
    bool m_placingFooter = false;
};
