/*
 * Shows, prints and exports rendered reports through Qt's print preview, printer and file dialogs.
 * Three function-local statics hold replacements that tests install through the Set functions: an
 * export file chooser, an exported-file opener and a PDF file for printing. Each caller checks its
 * replacement first and falls back to the real dialog, desktop handler or printer only when it is
 * empty. Preview and printing both render in Display mode, stop with a message when the report has
 * an error text, and paint HtmlPages onto a high-resolution QPrinter whose queue comes from a
 * setting.
 */
#include "ReportPreview.h"

#include "Clock.h"
#include "Logging.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "Report.h"
#include "ReportDocument.h"
#include "Utils.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Built on first call, so it is never used before construction; an empty function means the real
// save dialog is shown.
std::function<QString(const QString &, ExportFormat)> &exportChooser()
{
    static std::function<QString(const QString &, ExportFormat)> chooser;
    return chooser;
}

// An empty name sends PrintReport to the configured printer; any other name sends it to that PDF
// file.
QString &reportPrintFile()
{
    static QString file;
    return file;
}

// An empty function means the desktop's handler opens exported files.
std::function<void(const QString &)> &exportedFileOpener()
{
    static std::function<void(const QString &)> opener;
    return opener;
}

} // namespace

void ConfigurePrinter(QPrinter &printer, const char *settingKey)
{
    // The name stays empty when there is no data module, and the system's default printer is kept.
    QString name;
    if (MyDataModule())
        name = MyDataModule()->GetConfigStr(QLatin1String(settingKey), QString(), 1).trimmed();
    // A trimmed name that is not an installed queue is ignored rather than selected.
    if (!name.isEmpty() && QPrinterInfo::availablePrinterNames().contains(name))
        printer.setPrinterName(name);
}

void PreviewPages(PageSource &pages, const char *settingKey, const QString &title, QWidget *owner)
{
    QPrinter printer(QPrinter::HighResolution);
    ConfigurePrinter(printer, settingKey);
    // The layout is set before the dialog exists, so the first preview already uses the template's
    // page.
    printer.setPageLayout(pages.pageLayout());
    printer.setDocName(title);
    QPrintPreviewDialog dialog(&printer, owner);
    dialog.setObjectName(QStringLiteral("Form_Preview"));
    dialog.setWindowTitle(title.isEmpty() ? QStringLiteral("打印预览") : QStringLiteral("打印预览 - ") + title);
    // The lambda holds pages by reference; this is valid because exec() below blocks until the
    // dialog is closed.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&pages](QPrinter *target) {
                         // The print dialog (or its "print to file") may have put the
                         // printer on its own paper; labels keep the template's page.
                         if (pages.keepsOwnPageLayout() && !target->pageLayout().isEquivalentTo(pages.pageLayout()))
                             target->setPageLayout(pages.pageLayout());
                         PaintPages(pages, target);
                     });
    // The dialog is at most 1100 by 820 and never larger than the screen's free area; for example,
    // 1366 by 728 gives 1100 by 728. Without a screen it keeps its own size.
    if (const QScreen *screen = owner ? owner->screen() : dialog.screen()) {
        const QRect area = screen->availableGeometry();
        dialog.resize(std::min(area.width(), 1100), std::min(area.height(), 820));
    }
    dialog.exec();
}

bool PreviewReport(const Report &report, QWidget *owner)
{
    const QString html = report.Render(Report::RenderMode::Display);
    // ErrorText is read after Render, because rendering is what reports a missing or broken
    // template.
    if (!report.ErrorText().isEmpty()) {
        ShowMsgIcon(report.ErrorText(), 2);
        return false;
    }
    HtmlPages pages(html, ReportFolder());
    PreviewPages(pages, ReportPrinterKey, report.Text(QStringLiteral("Memo1")), owner);
    return true;
}

void SetReportPrintFile(const QString &pdfFile)
{
    reportPrintFile() = pdfFile;
}

bool PrintReport(const Report &report, QWidget *owner)
{
    // No dialog is shown, so the owner is never needed.
    Q_UNUSED(owner);
    const QString html = report.Render(Report::RenderMode::Display);
    if (!report.ErrorText().isEmpty()) {
        ShowMsgIcon(report.ErrorText(), 2);
        return false;
    }
    HtmlPages pages(html, ReportFolder());
    QPrinter printer(QPrinter::HighResolution);
    // With a print file set, no printer setting is read, so the PDF does not depend on the
    // machine's queues.
    if (reportPrintFile().isEmpty()) {
        ConfigurePrinter(printer, ReportPrinterKey);
    } else {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(reportPrintFile());
    }
    printer.setPageLayout(pages.pageLayout());
    printer.setDocName(report.Text(QStringLiteral("Memo1")));
    // An invalid printer and a failed paint show the same message.
    if (!printer.isValid() || !PaintPages(pages, &printer)) {
        ShowMsgIcon(QStringLiteral("打开打印机错误！"), 2);
        return false;
    }
    return true;
}

QString ExportFileBaseName(const QString &title)
{
    QString now = DateTimeDisplayText(Clock::now());
    // ASCII colons become full-width ones, so the timestamp adds no ':' to the file name.
    now.replace(QLatin1Char(':'), QStringLiteral("："));
    return QStringLiteral("【") + now + QStringLiteral("】") + title;
}

void SetExportFileChooser(std::function<QString(const QString &, ExportFormat)> chooser)
{
    exportChooser() = std::move(chooser);
}

void SetExportedFileOpener(std::function<void(const QString &)> opener)
{
    exportedFileOpener() = std::move(opener);
}

bool OpenExportedFile(const QString &fileName)
{
    // A test opener always counts as success.
    if (exportedFileOpener()) {
        exportedFileOpener()(fileName);
        return true;
    }
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)))
        return true;
    qCWarning(lcReports).noquote().nospace() << "no program opens " << fileName;
    return false;
}

QString ChooseExportFile(QWidget *owner, const QString &proposedBaseName, ExportFormat format, const QString &title,
                         bool confirmOverwrite)
{
    // The replacement receives only the base name and format; title and confirmOverwrite do not
    // reach it.
    if (exportChooser())
        return exportChooser()(proposedBaseName, format);
    // A bare name is proposed in the user's documents folder, not the program's working folder.
    QString proposed = proposedBaseName + QLatin1Char('.') + ExportSuffix(format);
    // A proposed name that already has a folder is kept as it is. For example, "【…】Sales" +
    // ".xlsx" becomes "<Documents>/【…】Sales.xlsx".
    if (QFileInfo(proposed).isRelative()) {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QDir::homePath();
        proposed = QDir(folder).filePath(proposed);
    }
    QFileDialog dialog(owner, title.isEmpty() ? QStringLiteral("导出") : title, proposed, ExportFilter(format));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The option is the inverse of confirmOverwrite.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    dialog.setDefaultSuffix(ExportSuffix(format));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool ExportReportWithDialog(QWidget *owner, Report &report, const QString &proposedBaseName, ExportFormat format,
                            const std::function<void(Report &)> &beforeExport)
{
    // The dialog uses its default title and asks before it overwrites a file.
    const QString file = ChooseExportFile(owner, proposedBaseName, format);
    if (file.isEmpty())
        return false;
    // The hook runs only after a file is chosen, so a cancel leaves the report untouched and any
    // export time is the time of writing.
    if (beforeExport)
        beforeExport(report);
    const QString error = ExportReport(report, file, format);
    if (!error.isEmpty()) {
        ShowMsgIcon(error, 2);
        return false;
    }
    // Only workbooks are opened; the open result is ignored, and the completion message is shown
    // either way.
    if (format == ExportFormat::Xlsx)
        OpenExportedFile(file);
    ShowMsg(QStringLiteral("导出完成！"));
    return true;
}
