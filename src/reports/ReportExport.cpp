/*
 * Maps file names to export formats and writes a report in one of them. ExportFormatOfFile picks
 * the format by suffix, and ExportSuffix and ExportFilter give back the suffix and file-dialog
 * filter for a format. ExportReport renders in the mode each format needs: Display HTML for web
 * pages and PDF, Typed text for XLSX.
 */
#include "ReportExport.h"

#include "Report.h"
#include "ReportDocument.h"
#include "XlsxExport.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

ExportFormat ExportFormatOfFile(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // Both xls and xlsx choose XLSX; any other suffix, or none, falls back to HTML.
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xls"))
        return ExportFormat::Xlsx;
    if (suffix == QLatin1String("pdf"))
        return ExportFormat::Pdf;
    return ExportFormat::Html;
}

QString ExportSuffix(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Xlsx: return QStringLiteral("xlsx");
    case ExportFormat::Pdf: return QStringLiteral("pdf");
    case ExportFormat::Html: break;
    }
    return QStringLiteral("htm");
}

QString ExportFilter(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Xlsx: return QStringLiteral("Excel (*.xlsx)");
    case ExportFormat::Pdf: return QStringLiteral("PDF (*.pdf)");
    case ExportFormat::Html: break;
    }
    return QStringLiteral("Web (*.htm *.html)");
}

QString ExportReport(const Report &report, const QString &FileName, ExportFormat format)
{
    // The Memo1 text becomes the PDF title.
    const QString title = report.Text(QStringLiteral("Memo1"));
    switch (format) {
    case ExportFormat::Html: {
        const QString html = report.Render(Report::RenderMode::Display);
        // An empty render with no error text counts as a valid empty report and is still written.
        if (html.isEmpty() && !report.ErrorText().isEmpty())
            return report.ErrorText();
        QSaveFile file(FileName);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves any old file unchanged.
        if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0 || !file.commit())
            return QStringLiteral("无法写入文件：") + FileName;
        return {};
    }
    case ExportFormat::Xlsx: {
        const QString typed = report.Render(Report::RenderMode::Typed);
        if (typed.isEmpty() && !report.ErrorText().isEmpty())
            return report.ErrorText();
        return WriteXlsx(typed, FileName);
    }
    case ExportFormat::Pdf: {
        const QString html = report.Render(Report::RenderMode::Display);
        if (html.isEmpty() && !report.ErrorText().isEmpty())
            return report.ErrorText();
        // The report folder is the base, so relative image paths in the template resolve there.
        HtmlPages pages(html, ReportFolder());
        return WritePdf(pages, FileName, title);
    }
    }
    return {};
}
