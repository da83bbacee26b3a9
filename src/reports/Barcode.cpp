/*
 * Turns a code string into bar geometry with libzint and paints it. EncodeBarcode picks the
 * symbology, has zint build a vector rendering, and rescales every rectangle into module units by
 * dividing by the narrowest bar's width. DrawBarcode encodes again on each call, maps the target
 * rectangle to device pixels and sizes each module in whole pixels. Failures travel in
 * BarcodeBars::error rather than as exceptions, and DrawBarcode turns them into false.
 */
#include "Barcode.h"

#include <QPainter>

#include <zint.h>

#include <cmath>
#include <memory>

// The first twelve digits are weighted 1,3,1,3,… and the check digit is what brings the sum to a
// multiple of ten. For 6901234567892 the sum is 128, and (10 - 8) % 10 = 2 matches the last digit.
bool IsValidEan13(const QString &code)
{
    if (code.size() != 13)
        return false;
    int sum = 0;
    for (int i = 0; i < 13; ++i) {
        const QChar c = code.at(i);
        // Any non-digit rejects the code, including one in the check-digit position.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        if (i < 12)
            sum += (c.unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    }
    // The outer % 10 gives a check digit of 0, not 10, when the sum already ends in 0.
    return (10 - sum % 10) % 10 == code.at(12).unicode() - u'0';
}

BarcodeBars EncodeBarcode(const QString &code, BarcodeType type)
{
    BarcodeBars result;
    if (code.isEmpty()) {
        result.error = QStringLiteral("条码为空");
        return result;
    }
    // Thirteen digits with a wrong check digit fall through to Code 128 rather than failing.
    if (type == BarcodeType::Auto)
        type = IsValidEan13(code) ? BarcodeType::Ean13 : BarcodeType::Code128;
    result.type = type;

    // The deleter frees the symbol on every early return below.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) {
        result.error = QStringLiteral("条码库不可用");
        return result;
    }
    symbol->symbology = type == BarcodeType::Ean13 ? BARCODE_EANX : BARCODE_CODE128;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    // Quiet zones are part of the vector width, so modules counts them too.
    symbol->output_options |= BARCODE_QUIET_ZONES;
    const QByteArray data = code.toUtf8();
    // The bytes are UTF-8 to match UNICODE_MODE.
    const int status = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()),
                                       int(data.size()));
    // Statuses below ZINT_ERROR are warnings, and encoding goes on.
    if (status >= ZINT_ERROR) {
        result.error = QString::fromLatin1(symbol->errtxt);
        return result;
    }
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector) {
        result.error = QString::fromLatin1(symbol->errtxt);
        return result;
    }
    const zint_vector *vector = symbol->vector;
    // The narrowest bar is one module (both symbologies have one-module bars).
    double unit = 0;
    for (const zint_vector_rect *r = vector->rectangles; r; r = r->next) {
        if (r->width > 0 && (unit == 0 || r->width < unit))
            unit = r->width;
    }
    if (unit <= 0 || vector->height <= 0) {
        result.error = QStringLiteral("条码无法生成");
        return result;
    }
    // Example: a vector 226 wide with a narrowest bar of 2 gives 113 modules. Rounding absorbs
    // floating-point noise in zint's coordinates.
    result.modules = std::round(vector->width / unit);
    for (const zint_vector_rect *r = vector->rectangles; r; r = r->next) {
        BarcodeBars::Bar bar;
        bar.x = std::round(r->x / unit);
        bar.width = std::round(r->width / unit);
        // Vertical extents stay fractional: a bar from y = 0 over the full height gives top 0 and
        // height 1.
        bar.top = r->y / vector->height;
        bar.height = r->height / vector->height;
        result.bars.append(bar);
    }
    return result;
}

bool DrawBarcode(QPainter &painter, const QRectF &rect, const QString &code, BarcodeType type)
{
    const BarcodeBars symbol = EncodeBarcode(code, type);
    if (!symbol.isValid() || rect.isEmpty())
        return false;

    // Work in device pixels so that every module is a whole number of them.
    const QTransform toDevice = painter.combinedTransform();
    const QRectF device = toDevice.mapRect(rect);
    // Example: 400 device pixels for 113 modules gives 3 px per module and a 339 px symbol. left
    // is then 30.5 rounded, which centres it.
    double module = std::floor(device.width() / symbol.modules);
    // Under one pixel per module, bars get fractional widths and edges may blur.
    if (module < 1)
        module = device.width() / symbol.modules;   // too small for whole pixels: best effort
    const double left = std::round(device.left() + (device.width() - module * symbol.modules) / 2);

    painter.save();
    // The rectangles below are already in device coordinates. restore() brings back the caller's
    // transform.
    painter.resetTransform();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // With antialiasing off, whole-pixel edges stay crisp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const BarcodeBars::Bar &bar : symbol.bars) {
        const QRectF r(left + bar.x * module, device.top() + bar.top * device.height(), bar.width * module,
                       bar.height * device.height());
        painter.drawRect(r);
    }
    painter.restore();
    return true;
}
