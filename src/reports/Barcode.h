#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

// Barcodes drawn by libzint: EAN-13 for a valid EAN-13 code (13 digits with a
// correct check digit), Code 128 for anything else.

enum class BarcodeType { Auto, Code128, Ean13 };

bool IsValidEan13(const QString &code);

// The bars of one symbol in module units, quiet zones included.
struct BarcodeBars
{
    struct Bar
    {
        double x = 0, width = 0;       // modules from the left edge
        double top = 0, height = 1;    // fractions of the symbol's height
    };
    QList<Bar> bars;
    double modules = 0;                // total width in modules
    BarcodeType type = BarcodeType::Code128;
    QString error;                     // set when the code cannot be encoded
    bool isValid() const { return error.isEmpty() && !bars.isEmpty(); }
};

BarcodeBars EncodeBarcode(const QString &code, BarcodeType type = BarcodeType::Auto);

// Draws the symbol into rect (in the painter's coordinates), centred, each
// module a whole number of device pixels where the device allows it so that
// scanners read it at any printer resolution. False when the code cannot be
// encoded (nothing is drawn).
bool DrawBarcode(QPainter &painter, const QRectF &rect, const QString &code, BarcodeType type = BarcodeType::Auto);
