/*
 * Saves and restores grid column layouts in a per-user ini file, one group per section, keyed by
 * each column's field name. The DataGrid pair also round-trips the sort. The QTableView pair maps
 * header positions to the caller's field list. ConfigureGridColumns runs the column dialog and
 * then saves through SaveGridLayout.
 */
#include "GridLayout.h"

#include "AppGlobals.h"
#include "DataGrid.h"
#include "Logging.h"
#include "MyDataModule.h"
#include "Unit_GridConfig.h"
#include "WinColor.h"

#include <QHeaderView>
#include <QSettings>
#include <QTableView>

namespace {

// Keys are prefixed with the field name, so a layout follows a column by its field, not its
// position; two columns with one field share keys.
QString widthKey(const QString &field)
{
    return field + QStringLiteral(".Width");
}

QString visibleKey(const QString &field)
{
    return field + QStringLiteral(".Visible");
}

} // namespace

QString GridLayoutFile()
{
    return App().AppDir + App().UserConfigName;
}

void SaveGridLayout(DataGrid *grid, const QString &section)
{
    if (!grid || section.isEmpty())
        return;
    QSettings settings(GridLayoutFile(), QSettings::IniFormat);
    settings.beginGroup(section);
    settings.setValue(QStringLiteral("Columns"), grid->visualOrder());
    const QList<DataGridColumn> &columns = grid->columns();
    for (int c = 0; c < columns.size(); ++c) {
        settings.setValue(widthKey(columns.at(c).field), grid->storedColumnWidth(c));
        settings.setValue(visibleKey(columns.at(c).field), grid->isColumnVisible(c));
    }
    const QString sortField = grid->sortField();
    settings.setValue(QStringLiteral("SortField"), sortField);
    // SortOrder is written empty when there is no sort field, so a leftover ASC/DESC never pairs
    // with an unsorted grid.
    settings.setValue(QStringLiteral("SortOrder"),
                      sortField.isEmpty() ? QString()
                      : grid->sortOrder() == Qt::DescendingOrder ? QStringLiteral("DESC")
                                                                  : QStringLiteral("ASC"));
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qCWarning(lcUi).noquote().nospace() << "cannot write the grid layout file " << GridLayoutFile();
}

void RestoreGridLayout(DataGrid *grid, const QString &section)
{
    if (!grid)
        return;
    // An empty section skips the layout, but the title colour below is still applied.
    if (!section.isEmpty()) {
        QSettings settings(GridLayoutFile(), QSettings::IniFormat);
        settings.beginGroup(section);
        if (settings.contains(QStringLiteral("Columns")))
            grid->setVisualOrder(settings.value(QStringLiteral("Columns")).toStringList());
        const QList<DataGridColumn> &columns = grid->columns();
        for (int c = 0; c < columns.size(); ++c) {
            const QString &field = columns.at(c).field;
            bool ok = false;
            // A missing or non-numeric width gives ok false, and zero or negative widths are
            // ignored, so the grid keeps its current width.
            const int width = settings.value(widthKey(field)).toInt(&ok);
            if (ok && width > 0)
                grid->setStoredColumnWidth(c, width);
            const QVariant visible = settings.value(visibleKey(field));
            if (visible.isValid())
                grid->setColumnVisible(c, visible.toBool());
        }
        if (settings.contains(QStringLiteral("SortField"))) {
            const QString field = settings.value(QStringLiteral("SortField")).toString();
            // Any SortOrder other than DESC in any letter case, a missing one included, means
            // ascending.
            const bool descending = settings.value(QStringLiteral("SortOrder")).toString()
                                        .compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
            // A saved field that no longer names a column is ignored and leaves the grid's sort as
            // it is; an empty field is passed on to sortByField.
            if (field.isEmpty() || grid->columnOfField(field) >= 0)
                grid->sortByField(field, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        }
        settings.endGroup();
    }
    // The colour is read only when the data module exists; without it the title colour is left
    // untouched.
    if (MyDataModule()) {
        const QColor color = ColorFromWinColor(MyDataModule()->GetConfigInt(
            QStringLiteral("ColorBox_GridTitleFontColor"), 0, 1));
        grid->setTitleFontColor(color);
    }
}

void SaveGridLayout(QTableView *view, const QStringList &fields, const QString &section)
{
    if (!view || section.isEmpty())
        return;
    const QHeaderView *header = view->horizontalHeader();
    QStringList order;
    // The order is collected by visual position, turning each into its logical column and then its
    // field name; logical columns beyond fields are left out.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && logical < fields.size())
            order << fields.at(logical);
    }
    QSettings settings(GridLayoutFile(), QSettings::IniFormat);
    settings.beginGroup(section);
    settings.setValue(QStringLiteral("Columns"), order);
    // Widths and visibility are indexed by logical column, so only columns that have both a field
    // name and a header section are written.
    for (int c = 0; c < fields.size() && c < header->count(); ++c) {
        settings.setValue(widthKey(fields.at(c)), view->columnWidth(c));
        settings.setValue(visibleKey(fields.at(c)), !view->isColumnHidden(c));
    }
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qCWarning(lcUi).noquote().nospace() << "cannot write the grid layout file " << GridLayoutFile();
}

void RestoreGridLayout(QTableView *view, const QStringList &fields, const QString &section)
{
    if (!view || section.isEmpty())
        return;
    QHeaderView *header = view->horizontalHeader();
    QSettings settings(GridLayoutFile(), QSettings::IniFormat);
    settings.beginGroup(section);
    // target is the next visual slot to fill. Example: with fields A,B,C and Columns C,A, C moves
    // from slot 2 to 0 (C,A,B), and A is already at slot 1. A column already before target was
    // placed earlier and is skipped.
    int target = 0;
    for (const QString &field : settings.value(QStringLiteral("Columns")).toStringList()) {
        const int logical = fields.indexOf(field);
        if (logical < 0 || logical >= header->count() || header->visualIndex(logical) < target)
            continue;   // unknown, or named twice
        header->moveSection(header->visualIndex(logical), target++);
    }
    for (int c = 0; c < fields.size() && c < header->count(); ++c) {
        bool ok = false;
        const int width = settings.value(widthKey(fields.at(c))).toInt(&ok);
        if (ok && width > 0)
            view->setColumnWidth(c, width);
        const QVariant visible = settings.value(visibleKey(fields.at(c)));
        if (visible.isValid())
            view->setColumnHidden(c, !visible.toBool());
    }
    settings.endGroup();
}

int ConfigureGridColumns(const QString &section, DataGrid *grid, QWidget *owner)
{
    if (!grid)
        return TForm_DialogTemplate::ResultCancel;
    TForm_GridConfig dialog(owner ? owner : grid->window());
    dialog.loadColumns(grid);
    const int result = dialog.exec();
    if (result == TForm_DialogTemplate::ResultOK)
        dialog.applyTo(grid);
    // Saving runs whatever the result, so the layout is written even when the dialog was
    // cancelled.
    SaveGridLayout(grid, section);
    return result;
}
