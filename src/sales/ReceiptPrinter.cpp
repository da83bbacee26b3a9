/*
 * Sends receipt text and cash-drawer pulses to the receipt printer the current settings name. The
 * overloads without settings load them through PosSettings, turn a DbError into a failure result,
 * and hand over to the overloads that take settings. PrintReceipt picks one of three outputs: the
 * device file when the name equals ParallelPrinterName(), the picture path when the picture file
 * exists, otherwise a RAW print-system job. The picture path relies on a process-wide
 * ReceiptPicturePrinter that the program installs. Every failure comes back as a DeviceResult
 * carrying one of the three message texts plus a detail string.
 */
#include "ReceiptPrinter.h"

#include "CupsPrinters.h"
#include "Database.h"
#include "DeviceFile.h"
#include "EscPos.h"
#include "Logging.h"
#include "PosSettings.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Set only through SetReceiptPicturePrinter and not owned here; while it is null the picture path
// reports a failure instead of printing.
ReceiptPicturePrinter *g_picturePrinter = nullptr;

} // namespace

QString ParallelPrinterName()
{
    return QStringLiteral("并口小票打印机");
}

QString PrinterOpenErrorText()
{
    return QStringLiteral("打开打印机错误！");
}

QString ReceiptPrintErrorText()
{
    return QStringLiteral("打印小票出错，请确认小票及是否连接正常，系统设置是否正确！");
}

QString CashDrawerErrorText()
{
    return QStringLiteral("打开钱箱出错，请确认小票及是否连接正常，系统设置是否正确！");
}

ReceiptPrinterSettings ReceiptPrinterSettings::Current()
{
    return PosSettings::ReceiptPrinter();
}

// ---- cash drawer ---------------------------------------------------------------

DeviceResult OpenCashDrawer()
{
    try {
        // A DbError while loading settings becomes a drawer failure with the database text as
        // detail, so callers always receive a DeviceResult and never an exception.
        return OpenCashDrawer(ReceiptPrinterSettings::Current());
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "cash drawer settings:" << error.text();
        return DeviceResult::failure(CashDrawerErrorText(), error.text());
    }
}

DeviceResult OpenCashDrawer(const ReceiptPrinterSettings &settings)
{
    const QByteArray pulse = EscPos::CashDrawerPulse();
    // An exact match with the list entry sends the pulse straight to the device file, bypassing
    // the print system.
    if (settings.printerName == ParallelPrinterName()) {
        const DeviceFileResult written = WriteDeviceFile(settings.portPath, pulse);
        return written.ok ? DeviceResult::success() : DeviceResult::failure(ReceiptPrintErrorText(), written.error);
    }
    QString error;
    // The false argument, against true on the receipt paths, is what keeps a default printer from
    // standing in, as the header describes; an unresolved name fails with the open-error text.
    const QString printer = CupsPrinters::ResolvePrinter(settings.printerName, false, &error);
    if (printer.isEmpty())
        return DeviceResult::failure(PrinterOpenErrorText(), error);
    const CupsPrinters::JobResult job = CupsPrinters::PrintRaw(printer, QStringLiteral("打开钱箱"), pulse);
    if (job.ok)
        return DeviceResult::success();
    // job.opened separates "printer reached but the job failed" (drawer message) from "printer
    // never reached" (open message).
    return DeviceResult::failure(job.opened ? CashDrawerErrorText() : PrinterOpenErrorText(), job.error);
}

// ---- receipts ------------------------------------------------------------------

DeviceResult PrintReceipt(const QStringList &Lines)
{
    ReceiptPrinterSettings settings;
    try {
        settings = ReceiptPrinterSettings::Current();
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "receipt printer settings:" << error.text();
        return DeviceResult::failure(ReceiptPrintErrorText(), error.text());
    }
    return PrintReceipt(Lines, settings);
}

DeviceResult PrintReceipt(const QStringList &Lines, const ReceiptPrinterSettings &settings)
{
    // The checks run in this order, so the device-file entry wins even when a picture is
    // configured. The picture path needs a non-empty path naming an existing regular file; a
    // picture file that has been removed falls back to the RAW job.
    if (settings.printerName == ParallelPrinterName())
        return PrintReceiptPort(Lines, settings);
    if (!settings.picturePath.isEmpty() && QFileInfo(settings.picturePath).isFile())
        return PrintReceiptPicture(Lines, settings);
    return PrintReceiptRaw(Lines, settings);
}

DeviceResult PrintReceiptRaw(const QStringList &Lines, const ReceiptPrinterSettings &settings)
{
    QString error;
    const QString printer = CupsPrinters::ResolvePrinter(settings.printerName, true, &error);
    if (printer.isEmpty())
        return DeviceResult::failure(PrinterOpenErrorText(), error);
    // RAW jobs use the spooler line ending and the device file uses the port one; both add
    // settings.feedLines.
    const QByteArray bytes = EscPos::ReceiptBytes(Lines, EscPos::SpoolerLineEnd(), settings.feedLines);
    const CupsPrinters::JobResult job = CupsPrinters::PrintRaw(printer, QStringLiteral("打印小票"), bytes);
    if (job.ok)
        return DeviceResult::success();
    return DeviceResult::failure(job.opened ? ReceiptPrintErrorText() : PrinterOpenErrorText(), job.error);
}

DeviceResult PrintReceiptPort(const QStringList &Lines, const ReceiptPrinterSettings &settings)
{
    const QByteArray bytes = EscPos::ReceiptBytes(Lines, EscPos::PortLineEnd(), settings.feedLines);
    const DeviceFileResult written = WriteDeviceFile(settings.portPath, bytes);
    return written.ok ? DeviceResult::success() : DeviceResult::failure(ReceiptPrintErrorText(), written.error);
}

DeviceResult PrintReceiptPicture(const QStringList &Lines, const ReceiptPrinterSettings &settings)
{
    // The drawer is pulsed before printing, whatever the print outcome.
    const DeviceResult drawer = OpenCashDrawer(settings);

    QString error;
    const QString printer = CupsPrinters::ResolvePrinter(settings.printerName, true, &error);
    DeviceResult printed;
    if (printer.isEmpty())
        printed = DeviceResult::failure(ReceiptPrintErrorText(), error);
    else if (!g_picturePrinter)
        printed = DeviceResult::failure(ReceiptPrintErrorText(), QStringLiteral("picture printing is not available"));
    else
        printed = g_picturePrinter->print(printer, settings.picturePath, settings.pictureLeft, Lines);
    // A print failure takes precedence; after a good print the drawer's result is returned, so a
    // drawer failure is still reported.
    return printed.ok ? drawer : printed;
}

void SetReceiptPicturePrinter(ReceiptPicturePrinter *printer)
{
    g_picturePrinter = printer;
}

ReceiptPicturePrinter *CurrentReceiptPicturePrinter()
{
    return g_picturePrinter;
}

QList<PictureTextRow> PictureTextRows(const QStringList &lines)
{
    // The two-character breaks come before the single ones, so "\r\n" splits once and does not
    // leave an empty row between.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n\r|\r|\n"));
    QList<PictureTextRow> rows;
    int row = 0;
    // The row counter carries across lines: {"a", "b\nc", "d"} gives rows 0 a, 1 b, 2 c, 3 d.
    for (const QString &line : lines) {
        const QStringList parts = line.split(lineBreak);
        for (const QString &part : parts)
            rows.append({row++, part});
    }
    return rows;
}
