/*
 * Turns report HTML into painted pages measured in layout units of 1/96 inch. MakeReportDocument
 * builds a QTextDocument that is laid out on a fixed 96-dpi image device, with an object handler
 * that draws barcode: images and pictures from resources. PaintPages, WritePdf and RenderPageImage
 * all go through PageSource. Each works out the paint area in layout units from its device, asks
 * pageCount for that area and calls paintPage with the painter scaled from layout units to device
 * pixels. HtmlPages is the PageSource for list reports: it cuts one long document into page-high
 * slices and draws a page-number footer below each.
 */
#include "ReportDocument.h"

#include "Barcode.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextObjectInterface>
#include <QUrl>

#include <cmath>

double MillimetresToLayout(double mm)
{
    // 25.4 mm gives 96 units; 10 mm gives about 37.8.
    return mm / 25.4 * LayoutDpi;
}

QString TemplateMeta(const QString &templateText, const QString &name)
{
    // Matches only tags that give name before content, both in double quotes; names compare
    // case-insensitively, the first match wins, and the result is empty when the tag is absent.
    static const QRegularExpression meta(
        QStringLiteral("<meta\\s+name\\s*=\\s*\"([^\"]*)\"\\s+content\\s*=\\s*\"([^\"]*)\"\\s*/?>"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = meta.globalMatch(templateText); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).compare(name, Qt::CaseInsensitive) == 0)
            return m.captured(2).trimmed();
    }
    return {};
}

// Paint device whose metrics are the layout units: documents laid out on it
// measure fonts at 96 dpi whatever screen (or none) the program runs on.
QPaintDevice *layoutDevice()
{
    // 96 / 0.0254 = 3779.5…, rounded to 3780 dots per metre; a 1×1 image is enough because layout
    // reads its resolution.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dotsPerMetre = int(std::lround(LayoutDpi / 0.0254));
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        return image;
    }();
    return &device;
}

namespace {

// Draws the document's images: barcodes with libzint, other pictures from the
// document's resources.
class ImageObjectHandler final : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    // Width and height given together are used as they are. A barcode falls back to 150×40 for any
    // dimension not given, and a picture that fails to load falls back to 16×16. Otherwise one
    // given dimension scales the other to keep the aspect ratio: a 200×100 picture with width 50
    // becomes 50×25.
    QSizeF intrinsicSize(QTextDocument *doc, int, const QTextFormat &format) override
    {
        const QTextImageFormat image = format.toImageFormat();
        QSizeF size(image.width(), image.height());
        if (size.width() > 0 && size.height() > 0)
            return size;
        if (image.name().startsWith(QLatin1String("barcode:")))
            return {size.width() > 0 ? size.width() : 150, size.height() > 0 ? size.height() : 40};
        const QImage picture = load(doc, image.name());
        if (picture.isNull())
            return {size.width() > 0 ? size.width() : 16, size.height() > 0 ? size.height() : 16};
        QSizeF natural = picture.size();
        if (size.width() > 0)
            natural = QSizeF(size.width(), natural.height() * size.width() / natural.width());
        else if (size.height() > 0)
            natural = QSizeF(natural.width() * size.height() / natural.height(), size.height());
        return natural;
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int, const QTextFormat &format) override
    {
        const QString name = format.toImageFormat().name();
        // The text after the 8-character "barcode:" prefix is the code to draw; a picture that
        // fails to load draws nothing.
        if (name.startsWith(QLatin1String("barcode:"))) {
            DrawBarcode(*painter, rect, name.mid(8));
            return;
        }
        const QImage picture = load(doc, name);
        if (!picture.isNull())
            painter->drawImage(rect, picture);
    }

private:
    // Accepts a resource held as QImage, QPixmap or encoded bytes; any other kind gives a null
    // image.
    static QImage load(QTextDocument *doc, const QString &name)
    {
        const QVariant resource = doc->resource(QTextDocument::ImageResource, QUrl(name));
        if (resource.canConvert<QImage>() && resource.typeId() == QMetaType::QImage)
            return resource.value<QImage>();
        if (resource.typeId() == QMetaType::QPixmap)
            return resource.value<QPixmap>().toImage();
        if (resource.typeId() == QMetaType::QByteArray)
            return QImage::fromData(resource.toByteArray());
        return {};
    }
};

QPageSize pageSizeNamed(const QString &name)
{
    // Case and surrounding spaces are ignored; an empty or unknown name falls back to A4.
    const QString n = name.trimmed().toUpper();
    if (n == QLatin1String("A5"))
        return QPageSize(QPageSize::A5);
    if (n == QLatin1String("B5"))
        return QPageSize(QPageSize::B5);
    if (n == QLatin1String("LETTER"))
        return QPageSize(QPageSize::Letter);
    return QPageSize(QPageSize::A4);
}

} // namespace

QFont LayoutFont(const QFont &font)
{
    // A pixel size in layout units stays right on any device the painter is scaled for.
    QFont sized(font);
    // 10 pt × 96 / 72 = 13.3, rounded to 13 px, and never below 1; a font already sized in pixels
    // has no point size and passes through unchanged.
    if (font.pointSizeF() > 0)
        sized.setPixelSize(qMax(1, qRound(font.pointSizeF() * LayoutDpi / 72.0)));
    return sized;
}

std::unique_ptr<QTextDocument> MakeReportDocument(const QString &html, const QString &baseFolder)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->documentLayout()->setPaintDevice(layoutDevice());
    // The handler is parented to the document and lives as long as it does.
    auto *handler = new ImageObjectHandler(doc.get());
    doc->documentLayout()->registerHandler(QTextFormat::ImageObject, handler);
    // The layout device and design metrics are set before setHtml so the content is measured in
    // layout units; a zero margin leaves the whole page size for content.
    doc->setUseDesignMetrics(true);
    doc->setDocumentMargin(0);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSizeF(10);
    doc->setDefaultFont(font);
    if (!baseFolder.isEmpty())
        doc->setMetaInformation(QTextDocument::DocumentUrl, QUrl::fromLocalFile(QFileInfo(baseFolder).absoluteFilePath() + QLatin1Char('/')).toString());
    doc->setHtml(html);
    return doc;
}

bool PaintPages(PageSource &source, QPagedPaintDevice *device)
{
    QPainter painter;
    if (!painter.begin(device))
        return false;
    // Device dots per layout unit; a 600-dpi PDF writer gives 6.25. Dividing the device size by it
    // gives the paint area in layout units.
    const double scale = device->logicalDpiX() / LayoutDpi;
    const QSizeF area(device->width() / scale, device->height() / (device->logicalDpiY() / LayoutDpi));
    const int pages = source.pageCount(area);
    for (int page = 0; page < pages; ++page) {
        // Called only between pages, because the device already starts on its first page.
        if (page > 0)
            device->newPage();
        // Saved and restored so each page starts from an unscaled painter.
        painter.save();
        painter.scale(scale, device->logicalDpiY() / LayoutDpi);
        source.paintPage(painter, page, area);
        painter.restore();
    }
    return painter.end();
}

QString WritePdf(PageSource &source, const QString &fileName, const QString &title)
{
    QPdfWriter writer(fileName);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("沐岚川经营管理系统"));
    if (!title.isEmpty())
        writer.setTitle(title);
    // The page layout must be set before painting, because PaintPages reads the writer's size.
    writer.setPageLayout(source.pageLayout());
    if (!PaintPages(source, &writer))
        return QStringLiteral("无法写入文件：") + fileName;
    return {};
}

// Uses the source's own layout. The image covers the full page, but the area is the paint rect
// without margins, so the painter is moved to the paint rect's top-left. At 96 dpi the scale is 1.
// A page outside 0 to pageCount − 1 gives a plain white image.
QImage RenderPageImage(PageSource &source, int page, int dpi)
{
    const QPageLayout layout = source.pageLayout();
    const QRect full = layout.fullRectPixels(dpi);
    const QRect paint = layout.paintRectPixels(dpi);
    QImage image(full.size(), QImage::Format_RGB32);
    const int dotsPerMetre = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    const double scale = dpi / LayoutDpi;
    const QSizeF area(paint.width() / scale, paint.height() / scale);
    const int pages = source.pageCount(area);
    if (page < 0 || page >= pages)
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(paint.topLeft());
    painter.scale(scale, scale);
    source.paintPage(painter, page, area);
    painter.end();
    return image;
}

HtmlPages::HtmlPages(const QString &html, const QString &baseFolder)
    : m_doc(MakeReportDocument(html, baseFolder))
{
    // Portrait unless page-orientation is "landscape" in any case.
    const QPageLayout::Orientation orientation =
        TemplateMeta(html, QStringLiteral("page-orientation")).compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0
            ? QPageLayout::Landscape
            : QPageLayout::Portrait;
    m_layout = QPageLayout(pageSizeNamed(TemplateMeta(html, QStringLiteral("page-size"))), orientation,
                           QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
}

HtmlPages::~HtmlPages() = default;

void HtmlPages::layoutFor(const QSizeF &area)
{
    // Relayout happens only when the area changes, so pageCount and paintPage share one layout.
    // The body leaves 24 units for the footer but never drops below 50: an area 1000 high gives
    // pages 976 high.
    if (area == m_area)
        return;
    m_area = area;
    m_footer = 24;   // room for the page number line
    m_doc->setPageSize(QSizeF(area.width(), std::max(50.0, area.height() - m_footer)));
}

int HtmlPages::pageCount(const QSizeF &area)
{
    layoutFor(area);
    return m_doc->pageCount();
}

void HtmlPages::paintPage(QPainter &painter, int page, const QSizeF &area)
{
    layoutFor(area);
    const double bodyHeight = m_doc->pageSize().height();
    painter.save();
    // Shifting up by page × bodyHeight and clipping to that slice puts the page's part of the
    // document at the top: with a body of 976, page 2 shows document y from 1952 to 2928.
    painter.translate(0, -page * bodyHeight);
    const QRectF clip(0, page * bodyHeight, area.width(), bodyHeight);
    painter.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    // Text is forced black, whatever the default palette says.
    context.palette.setColor(QPalette::Text, Qt::black);
    m_doc->documentLayout()->draw(&painter, context);
    painter.restore();

    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSizeF(8);
    painter.setFont(LayoutFont(font));
    painter.setPen(QColor(0x55, 0x55, 0x55));
    const QString text = QStringLiteral("第 %1 页  共 %2 页").arg(page + 1).arg(m_doc->pageCount());
    // Drawn after restore, in page coordinates, bottom-aligned in the last 18 units of the area.
    painter.drawText(QRectF(0, area.height() - m_footer + 6, area.width(), m_footer - 6),
                     Qt::AlignHCenter | Qt::AlignBottom, text);
}

#include "ReportDocument.moc"
