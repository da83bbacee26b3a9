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
