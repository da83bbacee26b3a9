#pragma once

#include <QString>

class Report;

enum class ExportFormat {
    Html,   // the rendered template as a web page (UTF-8)
    Xlsx,   // an Excel workbook (numbers as numbers, text as text)
    Pdf,    // the printed pages
};

// The format a file name's suffix asks for (.xlsx/.xls, .pdf, anything else HTML).
ExportFormat ExportFormatOfFile(const QString &fileName);
QString ExportSuffix(ExportFormat format);         // "xlsx", "htm", "pdf"
QString ExportFilter(ExportFormat format);         // "Excel|*.xlsx" style, as a Qt filter

// Renders the report and writes it to FileName. No dialog: an empty text on
// success, else the message to show (missing or broken template, unwritable file).
QString ExportReport(const Report &report, const QString &FileName, ExportFormat format);
