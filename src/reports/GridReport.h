#pragma once

#include "ReportData.h"

#include <QStringList>

class DataGrid;

// A list window's grid as report data: the columns the user sees, in the order
// shown, with their titles, formats and footers; the rows as shown (sorted and
// filtered; the rows of a paged list not loaded yet are loaded first). Columns
// the user (or a missing permission) hid are left out. Throws DbError.
QList<ReportColumn> ReportColumnsFromGrid(const DataGrid *grid);

// extraFields: statement fields to carry although no visible column shows them
// (for example the key that links detail rows).
ReportDataset ReportDatasetFromGrid(const QString &name, const DataGrid *grid, const QStringList &extraFields = {});

class QWidget;

// "导出数据" of a list: the grid's rows as shown (visible columns in their shown
// order with their titles, numbers, amounts and dates typed, texts kept as text,
// the footer as the last row) written into a workbook the user names in the
// save dialog (proposed name proposedBaseName), then opened. Long lists are
// written on a worker thread behind a progress dialog that can stop them. An
// empty or closed list shows "列表没有数据！". True when written.
bool ExportGridToExcel(QWidget *owner, const DataGrid *grid, const QString &proposedBaseName);
