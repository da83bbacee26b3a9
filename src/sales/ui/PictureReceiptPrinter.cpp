/*
 * Prints a receipt made of a picture and text rows through the system printer driver. print loads
 * the picture, opens the named printer at high resolution and hands a painter to
 * RenderPictureReceipt. That function draws the picture at the top and the rows below it in the
 * receipt font, one row per 8 pt at the device resolution. Each step that can fail returns a
 * DeviceResult with the receipt error text and a detail of its own.
 */
#include "PictureReceiptPrinter.h"

#include <QFont>
#include <QImageReader>
#include <QPainter>
#include <QPrinter>

QFont PictureReceiptFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSize(8);
    return font;
}

int RenderPictureReceipt(QPainter &painter, int dotsPerInch, const QImage &picture, int pictureLeft,
                         const QStringList &lines)
{
    // The row pitch is the font's character height: 8 points in device pixels.
    const int rowHeight = qMax(1, qRound(8.0 * dotsPerInch / 72.0));
    if (!picture.isNull())
        painter.drawImage(QPoint(pictureLeft, 0), picture);
    // Text starts right under the picture, or at the top of the page when there is no picture.
    const int top = picture.isNull() ? 0 : picture.height();

    QFont font = PictureReceiptFont();
    // The pixel size replaces the 8 pt size so glyphs match the row pitch exactly on this device.
    // For example, at 600 dpi: 8 × 600 / 72 = 66.7, rounded to 67 pixels per row.
    font.setPixelSize(rowHeight);
    painter.setFont(font);
    painter.setPen(Qt::black);
    int bottom = top;
    // Each row's em box is [y, y + rowHeight): the baseline sits where the
    // ideographic em box puts it, 0.88 em below its top.
    const qreal baseline = rowHeight * 0.88;
    for (const PictureTextRow &row : PictureTextRows(lines)) {
        // A row's place comes from row.row as given by PictureTextRows, not from a loop counter.
        const int y = top + row.row * rowHeight;
        painter.drawText(QPointF(0, y + baseline), row.text);
        bottom = y + rowHeight;
    }
    // This is the bottom of the last row drawn. With no rows it is the picture's height, or 0
    // without a picture.
    return bottom;
}

DeviceResult PictureReceiptPrinter::print(const QString &printerName, const QString &picturePath, int pictureLeft,
                                          const QStringList &lines)
{
    QImageReader reader(picturePath);
    const QImage picture = reader.read();
    // A missing or unreadable picture fails before any printer is touched; the reader's error
    // string becomes the detail.
    if (picture.isNull())
        return DeviceResult::failure(ReceiptPrintErrorText(), reader.errorString());

    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(printerName);
    printer.setDocName(QStringLiteral("打印小票"));
    if (!printer.isValid())
        return DeviceResult::failure(ReceiptPrintErrorText(),
                                     QStringLiteral("printer \"%1\" is not available").arg(printerName));
    // With full page on, coordinates start at the paper's corner instead of inside the driver's
    // margins, so pictureLeft and row 0 are measured from the edge.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        return DeviceResult::failure(ReceiptPrintErrorText(), QStringLiteral("the print job could not be started"));
    RenderPictureReceipt(painter, printer.resolution(), picture, pictureLeft, lines);
    // end() hands the job to the driver, and its failure is reported apart from the one in
    // begin().
    if (!painter.end())
        return DeviceResult::failure(ReceiptPrintErrorText(), QStringLiteral("the print job could not be finished"));
    return DeviceResult::success();
}
