/*
 * A QTableView over a DataGridModel that shows the rows of an SQL statement, read whole or paged
 * in key order, with a DataGridFooter of column totals drawn in the bottom viewport margin. The
 * grid owns the model, the footer and a single-shot timer that computes pending totals once typing
 * pauses. Every open, reopen, close and SQL-side filter change ends in afterRowsChanged, which
 * restarts that timer, makes row 0 current and emits reloaded. Column widths are kept in m_widths
 * apart from the header, so a hidden column gets its width back when shown. Header, scroll and
 * model signals repaint the footer.
 */
#include "DataGrid.h"

#include "DataGridFooter.h"
#include "DataGridModel.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "UiStyle.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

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
    // A DbError from the totals is logged and shown here rather than escaping the timer slot into
    // the event loop.
    connect(m_totalsTimer, &QTimer::timeout, this, [this] {
        try {
            m_model->computeTotalsSoon([this] { m_footer->update(); });
        } catch (const DbError &error) {
            qCWarning(lcUi).noquote() << "list totals:" << error.text();
            ShowMsg(error.text());
        }
    });
    // A sort that could not be done: the title shows the order the rows are in.
    m_model->onSortRefused = [this](int column, Qt::SortOrder order) {
        // Queued with a zero delay, so the indicator is set back only after the header has
        // finished handling the sort that was refused.
        QTimer::singleShot(0, this, [this, column, order] { horizontalHeader()->setSortIndicator(column, order); });
    };
    // Rows read again in a new order: the first one is current, as after opening.
    m_model->onReread = [this] { afterRowsChanged(); };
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
    // This minimum is also the floor that setColumns applies to each column's configured width.
    header->setMinimumSectionSize(16);
    applyFontMetrics();
    header->setSortIndicatorShown(true);
    // Section -1 means no sort column, so switching sorting on at the next step does not order the
    // rows by any column.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);

    setStyleSheet(QStringLiteral(
        "DataGrid { background: white; gridline-color: #d4d4d4; border: 1px solid #a0a0a0;"
        " selection-background-color: #3875d7; selection-color: white; }"
        "DataGrid QHeaderView::section:horizontal { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 #fbfbfb, stop:1 #e4e4e4); border: none; border-right: 1px solid #c0c0c0;"
        " border-bottom: 1px solid #a0a0a0; padding: 0 4px; }"));

    // Only positive sizes are stored: hiding a column shrinks its section to 0, and storing that
    // would lose the width that setColumnVisible restores.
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
    // For example, a font height of 16 gives 24 px rows and a 26 px header.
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
    // The indicator is cleared before the model takes the new columns, so a sort set on the old
    // columns is not carried over to them.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_model->setColumns(columns);
    m_widths.clear();
    QHeaderView *header = horizontalHeader();
    for (int c = 0; c < columns.size(); ++c) {
        m_widths << qMax(header->minimumSectionSize(), columns.at(c).width);
        // Each logical column is moved back to its own visual slot, undoing moves made by the user
        // or by setVisualOrder.
        header->moveSection(header->visualIndex(c), c);
        // The column is shown while its width is set so the width takes effect, and then hidden if
        // the column asks for it; m_widths keeps the width either way.
        setColumnHidden(c, false);
        setColumnWidth(c, m_widths.at(c));
        setColumnHidden(c, !columns.at(c).visible);
    }
    layoutFooter();
    m_footer->update();
}

// Case-insensitive linear search; the first match wins, and -1 is returned when no column has that
// field.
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
    m_model->load(sql, params);
    afterRowsChanged();
}

void DataGrid::openPaged(const QString &sql, const QVariantMap &params, const QString &keyField, Qt::SortOrder keyOrder,
                         int firstRows)
{
    m_totalsTimer->stop();
    // firstRows is raised to at least 1, so a zero or negative count still reads one row.
    m_model->loadPaged(PagedQuery({sql, params}, keyField, keyOrder), qMax(1, firstRows));
    afterRowsChanged();
}

void DataGrid::openPaged(const SqlStatement &statement, const QString &keyField, Qt::SortOrder keyOrder)
{
    // A statement that already ends in that order is read without it (a second
    // order around it would sort every row again).
    const std::optional<PagedQuery> own = PagedQuery::inItsKeyOrder(statement);
    // The statement's own ordering is reused only when it has no other sort field and its key
    // field (ignoring case) and direction match those requested.
    const bool same = own && own->baseSortField().isEmpty() && own->keyOrder() == keyOrder
                      && own->keyField().compare(keyField, Qt::CaseInsensitive) == 0;
    m_totalsTimer->stop();
    m_model->loadPaged(same ? *own : PagedQuery(statement, keyField, keyOrder), DefaultFirstRows);
    afterRowsChanged();
}

void DataGrid::openPaged(const SqlStatement &statement)
{
    const std::optional<PagedQuery> query = PagedQuery::inItsKeyOrder(statement);
    // Without a key ordering a paged list cannot be read, so this throws DbError naming the
    // statement.
    if (!query)
        throw DbError(QStringLiteral("a paged list needs a statement ordered by its key: ") + statement.sql);
    m_totalsTimer->stop();
    m_model->loadPaged(*query, DefaultFirstRows);
    afterRowsChanged();
}

void DataGrid::afterStatementRead()
{
    // Stopping before starting restarts the TotalsDelayMs countdown, so several reloads in quick
    // succession compute the totals once, after the last of them.
    m_totalsTimer->stop();
    if (m_model->totalsPending())
        m_totalsTimer->start();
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

bool DataGrid::fetchAllRows() const
{
    return m_model->fetchRest();
}

int DataGrid::totalRowCount() const
{
    // Pending totals are computed at once, synchronously, so the count returned is final; the
    // delayed computation is cancelled.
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
    m_totalsTimer->stop();
    m_model->reload();
    afterRowsChanged();
}

void DataGrid::close()
{
    m_totalsTimer->stop();
    m_model->clear();
    afterRowsChanged();
}

bool DataGrid::isOpen() const
{
    return m_model->isOpen();
}

int DataGrid::RefreshKeepPosition()
{
    // The row is remembered by index, not by record. reopen makes row 0 current; the remembered
    // index is then restored, clamped to the last row. For example, row 120 in a reopened list of
    // 50 rows ends on row 49. Row 0, or no open list, leaves row 0 current.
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
    afterStatementRead();
    if (rowCount() > 0)
        setCurrentRow(0);
    m_footer->update();
    emit reloaded();
}

// After a filter change the current row stays on its record; when that record
// is no longer shown the first row becomes current.
void DataGrid::afterFilterChanged()
{
    // A filter change leaves the current index invalid when its record is filtered out; only then
    // does the first row become current.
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
    // The view row is mapped through sourceRow and the field name through fieldOf before the
    // model's value is read.
    return m_model->fieldValue(m_model->sourceRow(row), m_model->fieldOf(field));
}

int DataGrid::currentRow() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.row() : -1;
}

void DataGrid::setCurrentRow(int row)
{
    // An out-of-range row clears the selection and the current index, so currentRow then returns
    // -1.
    if (row < 0 || row >= rowCount()) {
        selectionModel()->clear();
        return;
    }
    // The leftmost column in view is used, so scrollTo moves only vertically and keeps the
    // horizontal position.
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
    // Iterating ranges keeps the order the user selected in: clicking row 5 and then Ctrl-clicking
    // row 2 gives [5, 2], where selectedRows gives [2, 5]. contains drops rows that appear in more
    // than one range, and isRowSelected skips rows that are not wholly selected.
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
    // Showing a hidden column puts back its stored width; showing one that is already visible
    // changes nothing.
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
    // Widths of zero or less are ignored. For a hidden column the width is only stored and is
    // applied when the column is shown.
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
        // target counts the fields already placed, so a column already sitting before target was
        // placed earlier in the list. For columns A,B,C and fields [C,A], C moves to slot 0
        // (C,A,B) and A stays at slot 1. Columns that are not named keep their relative order
        // after the placed ones.
        if (logical < 0 || header->visualIndex(logical) < target)
            continue;   // unknown, or named twice
        header->moveSection(header->visualIndex(logical), target++);
    }
}

void DataGrid::sortByField(const QString &field, Qt::SortOrder order)
{
    // An empty or unknown field gives section -1, meaning no sort column. Because sorting is
    // enabled, setting the indicator sorts the view.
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
    // A predicate is tested against all rows, so the remaining rows are read first. When loadRest
    // returns false, the new predicate is not set and the previous filter stays.
    if (predicate && !m_model->loadRest())
        return;
    m_model->m_predicate = std::move(predicate);
    m_model->rebuild();
    afterFilterChanged();
}

// A paged list whose filter changed reads its first page again in SQL; a list held
// whole filters the rows it has.
void DataGrid::applyFilters(bool changed)
{
    if (changed && m_model->paged()) {
        m_model->applySqlFilter();
        afterRowsChanged();
        return;
    }
    m_model->rebuild();
    afterFilterChanged();
}

void DataGrid::setTextFilter(const QString &text, const QStringList &fields)
{
    // The comparison is made before the fields are overwritten; only a real change makes a paged
    // list read its first page again.
    const bool changed = text != m_model->m_filterText || fields != m_model->m_filterFields;
    m_model->m_filterText = text;
    m_model->m_filterFields = fields;
    applyFilters(changed);
}

void DataGrid::setFieldFilter(const QString &field, const QVariant &value)
{
    // Validity is compared as well as the value, so switching between no value and a value always
    // counts as a change.
    const bool changed = field != m_model->m_equalField || value != m_model->m_equalValue
                         || value.isValid() != m_model->m_equalValue.isValid();
    m_model->m_equalField = field;
    m_model->m_equalValue = value;
    applyFilters(changed);
}

void DataGrid::clearFilters()
{
    // Computed before clearing, to tell whether an SQL-side filter was active. The predicate is
    // not part of it, since it is applied to rows already held.
    const bool inSql = !m_model->m_filterText.isEmpty() || !m_model->m_filterFields.isEmpty()
                       || m_model->m_equalValue.isValid();
    m_model->m_predicate = nullptr;
    m_model->m_filterText.clear();
    m_model->m_filterFields.clear();
    m_model->m_equalField.clear();
    m_model->m_equalValue = QVariant();
    if (inSql && m_model->paged()) {
        m_model->applySqlFilter();
        afterRowsChanged();
        return;
    }
    m_model->rebuild();
    afterFilterChanged();
}

QString DataGrid::footerText(int column) const
{
    return m_model->footerText(column);
}

int DataGrid::footerHeight() const
{
    // The footer takes a line only when some column has a footer; its height follows the font, as
    // the header's does.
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
    // Only horizontal scrolling moves the columns under the footer, so vertical scrolling does not
    // repaint it.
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
    // m_placingFooter stops re-entry in case setting the margins leads back here.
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
    // The footer is placed just below the viewport and spans from the contents' left edge to the
    // viewport's right edge. xOffset tells it how far the viewport starts from that left edge, so
    // its cells line up with the columns.
    m_footer->setGeometry(contents.left(), area.bottom() + 1, area.right() - contents.left() + 1, height);
    m_footer->xOffset = area.left() - contents.left();
    m_footer->show();
    m_footer->update();
}
