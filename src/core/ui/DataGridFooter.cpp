/*
 * Paints a DataGrid's footer row: a grey band with a top rule, then one bold cell per shown
 * column, placed from the horizontal header's current section positions and filled with the
 * model's footer text in the column's data alignment.
 */
#include "DataGridFooter.h"

#include "DataGrid.h"
#include "DataGridModel.h"

#include <QHeaderView>
#include <QPainter>

namespace {
constexpr int CellPadding = 4;
}

DataGridFooter::DataGridFooter(DataGrid *grid, DataGridModel *model) : QWidget(grid), m_grid(grid), m_model(model)
{
    setObjectName(QStringLiteral("DataGridFooter"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DataGridFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor background(0xEE, 0xEE, 0xEE);
    const QColor line(0xC8, 0xC8, 0xC8);
    painter.fillRect(rect(), background);
    painter.setPen(QColor(0x9A, 0x9A, 0x9A));
    painter.drawLine(0, 0, width() - 1, 0);

    const QHeaderView *header = m_grid->horizontalHeader();
    QFont font = m_grid->font();
    font.setBold(true);
    painter.setFont(font);
    // Walks the sections in visual order, so moved columns paint where the header shows them; each
    // cell's text still comes by its logical index.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        const int x = header->sectionViewportPosition(logical) + xOffset;
        const int w = header->sectionSize(logical);
        // Cells wholly left or right of the widget are skipped; partly visible ones are drawn and
        // clipped.
        if (x + w < 0 || x > width())
            continue;
        const QRect cell(x, 1, w, height() - 1);
        painter.setPen(line);
        painter.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
        const QString text = m_model->footerText(logical);
        if (text.isEmpty())
            continue;
        painter.setPen(DataGrid::footerFontColor());
        // The clip excludes the cell's right separator line so long text never paints over it, and
        // is lifted again before the next cell.
        painter.setClipRect(cell.adjusted(0, 0, -1, 0));
        painter.drawText(cell.adjusted(CellPadding, 0, -CellPadding - 1, 0),
                         int(DataGridModel::alignment(m_model->columns().at(logical))) | Qt::TextSingleLine, text);
        painter.setClipping(false);
    }
}
