#pragma once

#include "ReportData.h"

#include <QStringList>

class DataGrid;

// A list window's grid as report data: the columns the user sees, in the order
// shown, with their titles, formats and footers; the rows as shown (sorted and
// filtered). Columns the user (or a missing permission) hid are left out.
QList<ReportColumn> ReportColumnsFromGrid(const DataGrid *grid);

// extraFields: statement fields to carry although no visible column shows them
// (for example the key that links detail rows).
ReportDataset ReportDatasetFromGrid(const QString &name, const DataGrid *grid, const QStringList &extraFields = {});
