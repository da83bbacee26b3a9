/*
 * Lays queued labels out on pages from an HTML template. The constructor reads label size, gap,
 * columns and page-size values from the template. It then builds either a page exactly one row of
 * labels in size (a roll) or a standard sheet with 8 mm margins. Each label's HTML is rendered
 * through Report with its fields filled and turned into a QTextDocument, built on first use and
 * cached in m_docs. labelsPerPage, pageCount and paintPage share the same grid arithmetic.
 */
#include "LabelSheet.h"

#include "Report.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

double metaNumber(const QString &templateText, const QString &name, double fallback, double low, double high)
{
    bool ok = false;
    const double value = TemplateMeta(templateText, name).toDouble(&ok);
    // A value that does not parse gives the fallback. Parsed values are clamped, so a label-width
    // of 1000 becomes 400 and 2 becomes 5.
    return ok ? std::clamp(value, low, high) : fallback;
}

QString renderLabel(const QString &templateText, const QueuedLabel &label, int number, QString *error)
{
    Report report;
    report.LoadFromText(templateText);
    report.SetText(QStringLiteral("BTop"), label.BTop);
    report.SetText(QStringLiteral("BBottom"), label.BBottom);
    report.SetText(QStringLiteral("BCode"), label.BCode);
    // No is the label's number counted from 1.
    report.SetText(QStringLiteral("No"), QString::number(number));
    const QString html = report.Render();
    // Only a non-empty error from Report overwrites *error.
    if (error && !report.ErrorText().isEmpty())
        *error = report.ErrorText();
    return html;
}

} // namespace

LabelSheet::LabelSheet(const QString &templateText, const QList<QueuedLabel> &labels)
    : m_template(templateText), m_labels(labels)
{
    m_width = metaNumber(templateText, QStringLiteral("label-width"), 40, 5, 400);
    m_height = metaNumber(templateText, QStringLiteral("label-height"), 30, 5, 400);
    m_gap = metaNumber(templateText, QStringLiteral("label-gap"), 2, 0, 50);
    // int() truncates, so 2.7 columns gives 2.
    m_columns = int(metaNumber(templateText, QStringLiteral("label-columns"), 1, 1, 20));
    const QString page = TemplateMeta(templateText, QStringLiteral("page-size"));
    m_roll = page.isEmpty() || page.compare(QLatin1String("label"), Qt::CaseInsensitive) == 0;

    if (m_roll) {
        // Columns plus the gaps between them: 2 labels of 40 mm with a 2 mm gap give 82×30, which
        // is wide, so the page size becomes 30×82 in landscape.
        const double w = m_columns * m_width + (m_columns - 1) * m_gap;
        const double h = m_height;
        // Page sizes are portrait; a wide label strip is a landscape page.
        const bool wide = w > h;
        const QPageSize size(wide ? QSizeF(h, w) : QSizeF(w, h), QPageSize::Millimeter, QStringLiteral("标签"),
                             QPageSize::ExactMatch);
        m_layout = QPageLayout(size, wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                               QPageLayout::Millimeter, QMarginsF(0, 0, 0, 0));
    } else {
        // Any value other than A5 or Letter, an unknown one included, gives A4.
        QPageSize size(QPageSize::A4);
        if (page.compare(QLatin1String("A5"), Qt::CaseInsensitive) == 0)
            size = QPageSize(QPageSize::A5);
        else if (page.compare(QLatin1String("Letter"), Qt::CaseInsensitive) == 0)
            size = QPageSize(QPageSize::Letter);
        m_layout = QPageLayout(size, QPageLayout::Portrait, QMarginsF(8, 8, 8, 8), QPageLayout::Millimeter);
    }
    // Render the first label now so that a broken template is reported before printing.
    if (!m_labels.isEmpty())
        labelDocument(0);
    else
        renderLabel(m_template, {}, 1, &m_error);
}

LabelSheet::~LabelSheet() = default;

QTextDocument &LabelSheet::labelDocument(int index)
{
    // Grows lazily to the label count; resize keeps documents already built.
    if (m_docs.size() < size_t(m_labels.size()))
        m_docs.resize(size_t(m_labels.size()));
    std::unique_ptr<QTextDocument> &doc = m_docs[size_t(index)];
    if (!doc) {
        QString error;
        const QString html = renderLabel(m_template, m_labels.at(index), index + 1, &error);
        // Only the first error found is kept.
        if (!error.isEmpty() && m_error.isEmpty())
            m_error = error;
        doc = MakeReportDocument(html);
        // Setting the text width to the label width makes the HTML wrap inside the label.
        doc->setTextWidth(MillimetresToLayout(m_width));
    }
    return *doc;
}

int LabelSheet::labelsPerPage(const QSizeF &area) const
{
    // A roll page holds exactly one row, whatever the area.
    if (m_roll)
        return m_columns;
    const double w = MillimetresToLayout(m_width), h = MillimetresToLayout(m_height), gap = MillimetresToLayout(m_gap);
    // n labels take n*w + (n-1)*gap, so n = floor((area + gap) / (w + gap)). Example: 194 across,
    // w 40, gap 2 gives 196/42, so 4. At least one fits even if the label is wider.
    const int across = std::max(1, int((area.width() + gap) / (w + gap)));
    const int down = std::max(1, int((area.height() + gap) / (h + gap)));
    return across * down;
}

int LabelSheet::pageCount(const QSizeF &area)
{
    if (m_labels.isEmpty())
        return 1;
    const int perPage = labelsPerPage(area);
    // Ceiling division: 10 labels at 4 per page give 3 pages. An empty queue still gives one blank
    // page.
    return int((m_labels.size() + perPage - 1) / perPage);
}

void LabelSheet::paintPage(QPainter &painter, int page, const QSizeF &area)
{
    const double w = MillimetresToLayout(m_width), h = MillimetresToLayout(m_height), gap = MillimetresToLayout(m_gap);
    const int across = m_roll ? m_columns : std::max(1, int((area.width() + gap) / (w + gap)));
    const int perPage = labelsPerPage(area);
    const int first = page * perPage;
    for (int slot = 0; slot < perPage && first + slot < m_labels.size(); ++slot) {
        // Slots fill left to right, then down; slot 5 with 4 across is column 1 of row 1.
        const QRectF cell((slot % across) * (w + gap), (slot / across) * (h + gap), w, h);
        QTextDocument &doc = labelDocument(first + slot);
        painter.save();
        painter.translate(cell.topLeft());
        const QRectF clip(0, 0, w, h);
        // Clipping keeps overflowing content out of the neighbouring label.
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        // Text is forced to black whatever the application palette is.
        context.palette.setColor(QPalette::Text, Qt::black);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
        if (!m_roll) {
            // Cutting guide on sheets.
            painter.save();
            // A zero-width pen is cosmetic, one device pixel at any scale.
            painter.setPen(QPen(QColor(0xc8, 0xc8, 0xc8), 0, Qt::DotLine));
            painter.drawRect(cell);
            painter.restore();
        }
    }
}
