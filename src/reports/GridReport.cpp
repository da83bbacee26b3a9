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
        ReportColumn column(source.field, source.caption);
        switch (source.format) {
        case DataGridColumn::Format::Text: column.kind = ReportColumn::Kind::Text; break;
        case DataGridColumn::Format::Number: column.kind = ReportColumn::Kind::Number; break;
        case DataGridColumn::Format::Money: column.kind = ReportColumn::Kind::Money; break;
        case DataGridColumn::Format::DateTime: column.kind = ReportColumn::Kind::DateTime; break;
        case DataGridColumn::Format::Date: column.kind = ReportColumn::Kind::Date; break;
        }
        column.format = source.numberFormat;
        switch (source.footer) {
        case DataGridColumn::Footer::None: break;
        case DataGridColumn::Footer::Count: column.withTotal(ReportColumn::Total::Count, source.footerFormat); break;
        case DataGridColumn::Footer::Sum: column.withTotal(ReportColumn::Total::Sum, source.footerFormat); break;
        case DataGridColumn::Footer::Text: column.withTotal(ReportColumn::Total::Text, source.footerFormat); break;
        }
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
