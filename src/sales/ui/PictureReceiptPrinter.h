#pragma once

#include "ReceiptPrinter.h"

#include <QFont>
#include <QImage>

class QPainter;

// Receipts with a picture on top, printed through the printer driver (QPrinter).
class PictureReceiptPrinter final : public ReceiptPicturePrinter
{
public:
    DeviceResult print(const QString &printer, const QString &picturePath, int pictureLeft,
                       const QStringList &lines) override;
};

// The receipt font: 宋体 8 pt (a CJK font of the system where 宋体 is missing).
QFont PictureReceiptFont();

// Draws the picture at (pictureLeft, 0) in its natural size and the text rows
// below it, one row every 8 pt at the given resolution. Returns the height used.
int RenderPictureReceipt(QPainter &painter, int dotsPerInch, const QImage &picture, int pictureLeft,
                         const QStringList &lines);
