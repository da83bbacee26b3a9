#pragma once

#include <QString>
#include <QStringList>

class DataGrid;
class QTableView;
class QWidget;

// Column layouts of the list grids, kept per user in the layout file
// App().AppDir + App().UserConfigName (ini format). A section holds one grid:
// list windows use form name + "_" + grid name. Keys of a section:
//   Columns            field names in the order the columns are shown
//   <field>.Width      column width in pixels
//   <field>.Visible    true / false
//   SortField          field of the sorted column (empty: not sorted)
//   SortOrder          ASC / DESC

QString GridLayoutFile();

// Writes the grid's column order, widths, visibility and sort into the section;
// other sections and other keys of the section stay.
void SaveGridLayout(DataGrid *grid, const QString &section);

// Reads the layout back (keys that are missing or name unknown columns leave the
// grid as it is), then sets the title font colour from the shop-wide setting
// ColorBox_GridTitleFontColor (a Windows colour value, 0 = black).
void RestoreGridLayout(DataGrid *grid, const QString &section);

// The same keys for a table over a model of its own (no sort keys): fields names
// the model's columns in their logical order. Columns a layout does not name keep
// their place and width.
void SaveGridLayout(QTableView *view, const QStringList &fields, const QString &section);
void RestoreGridLayout(QTableView *view, const QStringList &fields, const QString &section);

// Column chooser: shows TForm_GridConfig over the grid's columns; on "确定" the
// columns' visibility follows the check marks. The layout is saved afterwards in
// every case. Returns the dialog's modal result (1 确定, 7 关闭, 2 closed).
int ConfigureGridColumns(const QString &section, DataGrid *grid, QWidget *owner = nullptr);
