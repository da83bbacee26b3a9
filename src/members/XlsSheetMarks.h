#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// What a reader of cell values does not tell about one sheet of an .xls (BIFF8)
// workbook: which cells hold formulas and which ranges are merged. Read from
// the sheet's records in the workbook stream of the compound file.
struct XlsSheetMarks
{
    struct Place
    {
        quint32 row;      // 0-based
        quint16 column;   // 0-based
    };
    struct Range
    {
        quint32 firstRow, lastRow;         // 0-based
        quint16 firstColumn, lastColumn;   // 0-based
    };
    QList<Place> formulas;
    QList<Range> merged;
};

// The marks of the sheet named sheetName of the .xls file held in data; nullopt
// when the file is not a readable BIFF8 workbook or has no such sheet.
std::optional<XlsSheetMarks> ReadXlsSheetMarks(const QByteArray &data, const QString &sheetName);
