#pragma once

#include "BarcodeLabels.h"
#include "ReportDocument.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class QTextDocument;

// Label pages from a label template: the template is the HTML of ONE label with
// the tags {{BTop}}, {{BBottom}}, {{BCode}}, {{No}} (1, 2, … in queue order) and
// {{SystemTitle}}; <img src="barcode:{{BCode}}" width=… height=…> draws the
// barcode. Geometry comes from meta tags (millimetres):
//   label-width (40), label-height (30), label-columns (1), label-gap (2)
//   page-size: "label" (default: a roll, each page one row of labels) or a
//   sheet size (A4, A5, Letter) with labels in rows and columns, margins 8 mm.
class LabelSheet final : public PageSource
{
public:
    LabelSheet(const QString &templateText, const QList<QueuedLabel> &labels);
    ~LabelSheet() override;

    // Empty when the template rendered; else the reason.
    QString errorText() const { return m_error; }

    QPageLayout pageLayout() const override { return m_layout; }
    bool keepsOwnPageLayout() const override { return true; }
    int pageCount(const QSizeF &area) override;
    void paintPage(QPainter &painter, int page, const QSizeF &area) override;

    double labelWidth() const { return m_width; }    // millimetres
    double labelHeight() const { return m_height; }
    int columns() const { return m_columns; }

private:
    int labelsPerPage(const QSizeF &area) const;
    QTextDocument &labelDocument(int index);

    QString m_template;
    QList<QueuedLabel> m_labels;
    std::vector<std::unique_ptr<QTextDocument>> m_docs;
    QPageLayout m_layout;
    double m_width = 40, m_height = 30, m_gap = 2;
    int m_columns = 1;
    bool m_roll = true;
    QString m_error;
};
