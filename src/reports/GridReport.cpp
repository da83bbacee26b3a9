/*
 * Turns a DataGrid into report data or an xlsx workbook. Both paths walk the grid's visualOrder
 * and skip fields without a column and hidden columns, so the output follows the on-screen column
 * order. ReportDatasetFromGrid copies values row by row into a ReportDataset. ExportGridToExcel
 * loads every row, asks for a file, and snapshots captions, formats, footers and values on the
 * calling thread. It then runs WriteGridXlsx on a worker behind RunWithProgress and reports the
 * outcome by result.
 */
#include "GridReport.h"

#include "DataGrid.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "Report.h"
#include "ReportPreview.h"
#include "WorkerProgress.h"
#include "XlsxExport.h"

#include <QFileInfo>

QList<ReportColumn> ReportColumnsFromGrid(const DataGrid *grid)
{
    QList<ReportColumn> columns;
    const QList<DataGridColumn> &defined = grid->columns();
    for (const QString &field : grid->visualOrder()) {
        // columnOfField gives a negative index for a field without a defined column.
        const int index = grid->columnOfField(field);
        if (index < 0 || !grid->isColumnVisible(index))
            continue;
        const DataGridColumn &source = defined.at(index);
        ReportColumn column(source.field, source.caption, source.format);
        column.format = source.numberFormat;
        // Carries the footer kind and its format, so the report can total the column.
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
    // Extras are added once, compared case-insensitively: an extra "id" is dropped when a column
    // already has "ID", and the column's spelling is kept as the key.
    for (const QString &extra : extraFields) {
        if (!fields.contains(extra, Qt::CaseInsensitive))
            fields << extra;
    }
    // Its return value is ignored here; the loop takes whatever rowCount gives afterwards.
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
        // False means loading was stopped, and nothing is written.
        if (!grid->fetchAllRows())
            return false;   // stopped: nothing is written
    } catch (const DbError &error) {
        qCWarning(lcReports).noquote() << "exporting a list:" << error.text();
        ShowMsg(error.text());
        return false;
    }
    // Checked only after loading, so a paged list that turns out empty is caught too.
    if (!grid->isOpen() || grid->rowCount() == 0) {
        ShowMsg(QStringLiteral("列表没有数据！"));
        return false;
    }
    const QString file = ChooseExportFile(owner, proposedBaseName, ExportFormat::Xlsx, QStringLiteral("导出到Excel"),
                                          false);
    if (file.isEmpty())
        return false;
    if (QFileInfo::exists(file) && AskMsg(QStringLiteral("该文件已存在是否覆盖？"), 1, 1) == 7)
        return false;

    // The shown columns and a copy of their values, taken now: the list may be
    // refreshed while the workbook is written on a worker thread.
    GridSheet sheet;
    QStringList fields;
    QList<ValueFormat> formats;
    QStringList patterns;
    const QList<DataGridColumn> &defined = grid->columns();
    const QColor textColor = grid->palette().color(QPalette::Text);
    for (const QString &field : grid->visualOrder()) {
        const int index = grid->columnOfField(field);
        if (index < 0 || !grid->isColumnVisible(index))
            continue;
        const DataGridColumn &source = defined.at(index);
        GridSheetColumn column;
        column.caption = source.caption;
        column.format = source.format;
        // Pixel width divided by 8: a 120 px column becomes 15.
        column.width = grid->columnWidth(index) / 8.0;
        // A font colour is set only when the grid's text is not black.
        if (textColor != Qt::black)
            column.fontColor = textColor;
        sheet.columns << column;
        // Every column gets a placeholder footer cell so footers line up with columns. It is
        // replaced just below for columns that have a footer.
        sheet.footer << ShownValue{};
        fields << source.field;
        formats << source.format;
        patterns << (IsNumberFormat(source.format) ? ColumnNumberPattern(source.format, source.numberFormat)
                                                   : source.numberFormat);
        if (source.footer != ColumnTotal::None) {
            sheet.hasFooter = true;
            ColumnSum sum;
            // Only Sum adds values. Other footer kinds get an empty ColumnSum and still receive
            // the row count.
            if (source.footer == ColumnTotal::Sum) {
                for (int row = 0; row < grid->rowCount(); ++row)
                    sum.add(grid->value(row, source.field));
            }
            sheet.footer.last() = sum.shown(source.footer, source.footerFormat, source.format, patterns.last(),
                                            grid->rowCount());
        }
    }
    sheet.footerFontColor = DataGrid::footerFontColor();
    sheet.rowCount = grid->rowCount();
    const qsizetype width = fields.size();
    QList<QVariant> values;
    // Values are stored row-major in one list. With 5 columns, row 2 column 3 is at 2*5+3 = 13.
    // The cast makes the product qsizetype, not int.
    values.reserve(qsizetype(sheet.rowCount) * width);
    for (int row = 0; row < sheet.rowCount; ++row) {
        for (const QString &field : std::as_const(fields))
            values << grid->value(row, field);
    }
    // Captures locals by reference. They must outlive the write, which the code assumes by reading
    // result straight after RunWithProgress.
    sheet.cell = [&](int row, int column) {
        return FormatColumnValue(values.at(qsizetype(row) * width + column), formats.at(column), patterns.at(column));
    };

    // Written on a worker thread; the window shows the progress and may stop it.
    WorkerProgress progress;
    // Starts as Cancelled, so a run that never assigns a result counts as stopped.
    GridSheetResult result = GridSheetResult::Cancelled;
    QString reason;
    RunWithProgress(owner, QStringLiteral("导出到Excel"), QStringLiteral("正在导出数据……"), progress, [&] {
        result = WriteGridXlsx(
            sheet, file, [&](int rows) { return progress.report(rows, sheet.rowCount); }, &reason);
    });

    switch (result) {
    case GridSheetResult::Written:
        // Without a spreadsheet program to show it, the user still learns it is written.
        if (!OpenExportedFile(file))
            ShowMsg(QStringLiteral("导出完成！"));
        return true;
    case GridSheetResult::Cancelled:
        return false;
    case GridSheetResult::NotCreated:
        ShowMsg(QStringLiteral("导出文件失败！"));
        return false;
    case GridSheetResult::WriteFailed:
        ShowMsgIcon(QStringLiteral("不能正确操作EXECL文件，可能该文件已经被其他程序占用或系统错误！ "), 2);
        return false;
    }
    // Reached only for a value that none of the cases handles.
    return false;
}
