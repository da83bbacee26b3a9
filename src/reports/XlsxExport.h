#pragma once

#include <QString>

// Writes a report rendered in Report::RenderMode::Typed as an .xlsx workbook
// (libxlsxwriter): paragraphs become rows merged across the sheet (titles
// bold), table rows become rows of cells with thin borders (header rows bold
// on grey), nested tables (detail rows) follow their master row one column
// further in. Typed numbers are written as numbers with the shown prefix and
// suffix as number format ("￥" General), dates as dates, everything else as
// text, so codes keep their leading zeros. Returns an empty text on success,
// else the reason.
QString WriteXlsx(const QString &typedHtml, const QString &fileName, const QString &sheetName = QStringLiteral("报表"));

#include "ColumnValues.h"

#include <QColor>
#include <QList>

#include <functional>

// A list as a sheet: one heading row, one row per record, an optional footer
// row. Values keep their type: numbers and amounts are written as numbers (with
// the shown prefix/suffix as number format) so that a spreadsheet adds them up,
// dates as dates, texts as texts in text-formatted ("@") columns so that card
// numbers and codes keep their leading zeros.
struct GridSheetColumn
{
    QString caption;
    ValueFormat format = ValueFormat::Text;
    double width = 10;          // in character widths
    QColor fontColor;           // of the column's values; invalid: automatic
};

struct GridSheet
{
    QList<GridSheetColumn> columns;
    int rowCount = 0;
    // The value of a record's column as shown (row 0-based, column index into columns).
    std::function<ShownValue(int row, int column)> cell;
    bool hasFooter = false;
    QList<ShownValue> footer;   // one per column
    QColor footerFontColor;
    QString sheetName = QStringLiteral("Sheet1");
};

enum class GridSheetResult {
    Written,
    Cancelled,      // progress said stop; nothing was written
    NotCreated,     // no file could be created in the target's folder
    WriteFailed,    // the workbook could not be written or put in place
};

// Writes sheet as the workbook fileName, replacing an existing file only when
// the whole workbook is written (private temporary file beside it, synced,
// renamed). progress is called with the number of records written so far and
// stops the export when it returns false (nothing is left behind then). On a
// failure, reason (when given) receives the system's text of what went wrong.
GridSheetResult WriteGridXlsx(const GridSheet &sheet, const QString &fileName,
                              const std::function<bool(int rowsWritten)> &progress = {}, QString *reason = nullptr);
