#pragma once

#include "ReportExport.h"

#include <QString>

#include <functional>

class PageSource;
class QPrinter;
class QWidget;
class Report;

// Windows of the report engine: preview with printing, the export dialog.

// Report printer (shop-wide setting ComboBox_BaoBiaoPrinterName) and label
// printer (ComboBox_TiaoMaPrinterName): CUPS queue names.
inline constexpr auto ReportPrinterKey = "ComboBox_BaoBiaoPrinterName";
inline constexpr auto LabelPrinterKey = "ComboBox_TiaoMaPrinterName";

// Points the printer at the queue named by the setting when that queue exists
// (otherwise the system's default printer stays).
void ConfigurePrinter(QPrinter &printer, const char *settingKey);

// Renders the report and shows it in the print preview (printing goes through the
// print dialog, on the report printer). A missing or broken template shows its
// message instead. Returns false when nothing could be shown.
bool PreviewReport(const Report &report, QWidget *owner = nullptr);

// Prints the report at once, without a preview, on the report printer (or the
// system's default printer when that setting names no printer here). A missing
// or broken template, or a printer that cannot be opened, shows its message.
// Returns true when the pages went to the printer.
bool PrintReport(const Report &report, QWidget *owner = nullptr);
// Tests send what PrintReport prints to this PDF file instead of a printer; an
// empty name restores printing.
void SetReportPrintFile(const QString &pdfFile);

// Shows pages in the print preview on the printer of settingKey; blocks until closed.
void PreviewPages(PageSource &pages, const char *settingKey, const QString &title, QWidget *owner);

// "【" + now ("yyyy-M-d H：mm：ss", every ":" full-width) + "】" + title.
QString ExportFileBaseName(const QString &title);

// The save dialog of an export: proposed name and format; the chosen path or
// empty when cancelled. Tests replace the dialog with SetExportFileChooser.
// title replaces the dialog's title; without confirmOverwrite the caller asks
// itself before it replaces an existing file.
QString ChooseExportFile(QWidget *owner, const QString &proposedBaseName, ExportFormat format,
                         const QString &title = QString(), bool confirmOverwrite = true);
void SetExportFileChooser(std::function<QString(const QString &proposedBaseName, ExportFormat format)> chooser);

// A workbook just exported is opened with the desktop's handler for its type (the
// spreadsheet program). Tests replace the opener; an empty function restores it.
// False when no program on this desktop opens the file (it stays written).
bool OpenExportedFile(const QString &fileName);
void SetExportedFileOpener(std::function<void(const QString &fileName)> opener);

// The whole export command of a list window: save dialog; when a file is chosen,
// beforeExport fills the texts that carry the export time, the report is
// written, and "导出完成！" (or the failure) is shown. True when written.
bool ExportReportWithDialog(QWidget *owner, Report &report, const QString &proposedBaseName, ExportFormat format,
                            const std::function<void(Report &)> &beforeExport = {});
