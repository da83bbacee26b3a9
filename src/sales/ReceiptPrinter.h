#pragma once

#include "DeviceResult.h"

#include <QString>
#include <QStringList>

// The receipt printer and the cash drawer hanging on it.
//
// The printer setting names an installed printer of the print system, or the
// entry "并口小票打印机": a printer reached through its device file (a setting,
// /dev/usb/lp0 unless changed). Every output opens the device, writes and closes
// it again; a failure comes back as a DeviceResult whose message the window
// shows.

// The printer-list entry of the printer on the device file.
QString ParallelPrinterName();   // "并口小票打印机"

// Messages of the receipt printer and the drawer.
QString PrinterOpenErrorText();    // "打开打印机错误！"
QString ReceiptPrintErrorText();   // "打印小票出错，请确认小票及是否连接正常，系统设置是否正确！"
QString CashDrawerErrorText();     // "打开钱箱出错，请确认小票及是否连接正常，系统设置是否正确！"

// What the printer paths need to know.
struct ReceiptPrinterSettings
{
    QString printerName;                          // installed printer, ParallelPrinterName(), or empty
    QString portPath;                             // device file of ParallelPrinterName()
    QString picturePath;                          // picture at the top of the receipt, empty for none
    int pictureLeft = 50;                         // its left offset in printer pixels
    int feedLines = 2;                            // FeedLines

    // The current user's settings (PosSettings::ReceiptPrinter). Throws DbError.
    static ReceiptPrinterSettings Current();
};

// Pulses the drawer: five bytes through the named printer (no default printer
// stands in) or to the device file.
DeviceResult OpenCashDrawer();
DeviceResult OpenCashDrawer(const ReceiptPrinterSettings &settings);

// Prints one receipt (the drawer is pulsed at its start) on the path the
// settings choose: the device file, the picture path when the picture file
// exists, else a RAW job.
DeviceResult PrintReceipt(const QStringList &Lines);
DeviceResult PrintReceipt(const QStringList &Lines, const ReceiptPrinterSettings &settings);

// The three paths. The two print-system paths use the default printer when the
// named one is not installed.
DeviceResult PrintReceiptRaw(const QStringList &Lines, const ReceiptPrinterSettings &settings);
DeviceResult PrintReceiptPort(const QStringList &Lines, const ReceiptPrinterSettings &settings);
DeviceResult PrintReceiptPicture(const QStringList &Lines, const ReceiptPrinterSettings &settings);

// Graphic printing (picture on top, text below) goes through the window
// layer's printer support; the program installs it at start. Without one the
// picture path reports a failure.
class ReceiptPicturePrinter
{
public:
    virtual ~ReceiptPicturePrinter() = default;
    // printer is an installed queue; the picture is drawn at (pictureLeft, 0)
    // in its natural size, the text rows below it (see PictureTextRows).
    virtual DeviceResult print(const QString &printer, const QString &picturePath, int pictureLeft,
                               const QStringList &lines) = 0;
};
void SetReceiptPicturePrinter(ReceiptPicturePrinter *printer);   // not owned; nullptr removes it
ReceiptPicturePrinter *CurrentReceiptPicturePrinter();

// Text rows of the picture path: each line on its own row, a line holding line
// breaks split into consecutive rows, the following lines moved down past them.
struct PictureTextRow
{
    int row;
    QString text;
};
QList<PictureTextRow> PictureTextRows(const QStringList &lines);
