#include "GridReport.h"

#include "DataGrid.h"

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
    for (int row = 0; row < grid->rowCount(); ++row) {
        QVariantMap values;
        for (const QString &field : std::as_const(fields))
            values.insert(field, grid->value(row, field));
        dataset.addRow(values);
    }
    return dataset;
}
