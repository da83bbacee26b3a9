#include "GridReport.h"

#include "DataGrid.h"
#include "Database.h"
#include "Messages.h"
#include "Report.h"
#include "ReportPreview.h"

QList<ReportColumn> ReportColumnsFromGrid(const DataGrid *grid)
{
    QList<ReportColumn> columns;
    const QList<DataGridColumn> &defined = grid->columns();
    for (const QString &field : grid->visualOrder()) {
        const int index = grid->columnOfField(field);
        if (index < 0 || !grid->isColumnVisible(index))
            continue;
        const DataGridColumn &source = defined.at(index);
        ReportColumn column(source.field, source.caption, source.format);
        column.format = source.numberFormat;
        column.withTotal(source.footer, source.footerFormat);
        columns.append(column);
    }
    return columns;
}

ReportDataset ReportDatasetFromGrid(const QString &name, const DataGrid *grid, const QStringList &extraFields)
{
    ReportDataset dataset(name, ReportColumnsFromGrid(grid));
    QStringList fields;
    for (const ReportColumn &column : dataset.columns())
        fields << column.field;
    for (const QString &extra : extraFields) {
        if (!fields.contains(extra, Qt::CaseInsensitive))
            fields << extra;
    }
    grid->fetchAllRows();   // a paged list: every row, not only those loaded
    for (int row = 0; row < grid->rowCount(); ++row) {
        QVariantMap values;
        for (const QString &field : std::as_const(fields))
            values.insert(field, grid->value(row, field));
        dataset.addRow(values);
    }
    return dataset;
}

bool ExportGridToExcel(QWidget *owner, const DataGrid *grid, const QString &proposedBaseName)
{
    try {
        grid->fetchAllRows();
    } catch (const DbError &error) {
        LogError("exporting a list", error.text());
        ShowMsg(error.text());
        return false;
    }
    if (!grid->isOpen() || grid->rowCount() == 0) {
        ShowMsg(QStringLiteral("列表没有数据！"));
        return false;
    }
    // The sheet holds the list alone: a bold title row, the rows, the footer.
    Report report;
    report.LoadFromText(QStringLiteral(
        "<html><body>{{#list}}<table border=\"1\"><thead><tr>{{#columns}}<th>{{caption}}</th>{{/columns}}</tr></thead>"
        "{{#rows}}<tr>{{#cells}}<td align=\"{{align}}\">{{value}}</td>{{/cells}}</tr>{{/rows}}"
        "{{#hasTotals}}<tr>{{#totals}}<td align=\"{{align}}\"><b>{{value}}</b></td>{{/totals}}</tr>{{/hasTotals}}"
        "</table>{{/list}}</body></html>"));
    report.AddDataset(ReportDatasetFromGrid(QStringLiteral("list"), grid));
    return ExportReportWithDialog(owner, report, proposedBaseName, ExportFormat::Xlsx);
}
