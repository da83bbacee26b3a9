#pragma once

#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QString>

#include <memory>

class QPagedPaintDevice;
class QPainter;
class QPaintDevice;
class QTextDocument;

// Page output shared by preview, printing, PDF export and tests. Pages are
// laid out in "layout units" of 1/96 inch (so CSS pt and px in templates mean
// what they mean in a browser) and scaled to the device when painted.

inline constexpr double LayoutDpi = 96.0;
double MillimetresToLayout(double mm);

// The paint device documents are laid out on, and a font sized in layout units
// (for text drawn directly on a page painter).
QPaintDevice *layoutDevice();
QFont LayoutFont(const QFont &font);

// Settings a template gives in <meta name="…" content="…"> tags.
QString TemplateMeta(const QString &templateText, const QString &name);

// Something that paints pages.
class PageSource
{
public:
    virtual ~PageSource() = default;
    virtual QPageLayout pageLayout() const = 0;
    // True when the pages only fit their own layout (labels): every printer they go
    // to, whatever its dialog chose, takes that layout.
    virtual bool keepsOwnPageLayout() const { return false; }
    // Pages for a paint area of this size (layout units).
    virtual int pageCount(const QSizeF &area) = 0;
    // Paints one page; the painter's origin is the top-left of the paint area, in layout units.
    virtual void paintPage(QPainter &painter, int page, const QSizeF &area) = 0;
};

// Paints every page on the device (printer or PDF writer); the device's page
// layout must already be set. False when the device cannot be painted on.
bool PaintPages(PageSource &source, QPagedPaintDevice *device);
// Writes all pages as a PDF file; an empty text on success, else the reason.
QString WritePdf(PageSource &source, const QString &fileName, const QString &title = QString());
// One page as an image at the given resolution (white background, margins included).
QImage RenderPageImage(PageSource &source, int page, int dpi);

// A document whose <img src="barcode:CODE" width=… height=…> draws CODE with
// libzint (other images come from the document's resources). Its layout works
// in layout units.
std::unique_ptr<QTextDocument> MakeReportDocument(const QString &html, const QString &baseFolder = QString());

// A list report: the rendered HTML cut into pages, with "第 n 页 共 m 页" at the
// foot of each page. Page size and orientation come from the template's meta
// tags "page-size" (A4, A5, B5, Letter; default A4) and "page-orientation"
// (portrait/landscape); margins 12 mm.
class HtmlPages final : public PageSource
{
public:
    explicit HtmlPages(const QString &html, const QString &baseFolder = QString());
    ~HtmlPages() override;
    QPageLayout pageLayout() const override { return m_layout; }
    int pageCount(const QSizeF &area) override;
    void paintPage(QPainter &painter, int page, const QSizeF &area) override;
    QTextDocument &document() { return *m_doc; }

private:
    void layoutFor(const QSizeF &area);
    std::unique_ptr<QTextDocument> m_doc;
    QPageLayout m_layout;
    QSizeF m_area;
    double m_footer = 0;
};
