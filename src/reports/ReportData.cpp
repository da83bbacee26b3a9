/*
 * Keeps report rows raw and formats them only when asked. addRow stores each row under lower-cased
 * keys and remembers the first spelling of each field, so value, cell and total find fields
 * whatever their case. fromSql fills a dataset from a query, and attachDetails runs one more query
 * per master row and stores each result under that row's index through setDetail. cell and total
 * hand the raw values to the shared FormatColumnValue and ColumnSum.
 */
#include "ReportData.h"

#include "Database.h"

#include <QSqlRecord>

ReportValue FormatReportValue(const QVariant &value, const ReportColumn &column)
{
    return FormatColumnValue(value, column.kind, column.format);
}

ReportDataset::ReportDataset(const QString &name, const QList<ReportColumn> &columns)
    : m_name(name), m_columns(columns)
{
}

void ReportDataset::addRow(const QVariantMap &values)
{
    QVariantMap row;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // If two keys of one row differ only in case, the later one in map order replaces the
        // earlier.
        const QString key = it.key().toLower();
        row.insert(key, it.value());
        if (!m_fieldNames.contains(key))
            m_fieldNames.insert(key, it.key());
    }
    m_rows.append(row);
}

QVariant ReportDataset::value(int row, const QString &field) const
{
    // A row out of range gives an invalid QVariant.
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows.at(row).value(field.toLower());
}

void ReportDataset::setDetail(int row, const ReportDataset &detail)
{
    // operator[] creates the row's list on first use; a detail with an existing name replaces the
    // old one.
    QList<ReportDataset> &list = m_details[row];
    for (ReportDataset &existing : list) {
        if (existing.name() == detail.name()) {
            existing = detail;
            return;
        }
    }
    list.append(detail);
}

QList<ReportDataset> ReportDataset::details(int row) const
{
    return m_details.value(row);
}

void ReportDataset::attachDetails(const QString &detailName, const QList<ReportColumn> &detailColumns,
                                  const QString &detailSql, const QString &linkField)
{
    for (int i = 0; i < rowCount(); ++i) {
        // One query per master row, with the parameter named after linkField carrying that row's
        // value.
        setDetail(i, fromSql(detailName, detailColumns, detailSql, {{linkField, value(i, linkField)}}));
    }
}

ReportDataset ReportDataset::fromSql(const QString &name, const QList<ReportColumn> &columns, const QString &sql,
                                     const QVariantMap &params)
{
    ReportDataset dataset(name, columns);
    SqlQuery query = Exec(sql, params);
    const QSqlRecord record = query.record();
    while (query.next()) {
        QVariantMap row;
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), query.value(i));
        dataset.addRow(row);
    }
    return dataset;
}

ReportValue ReportDataset::cell(int row, const ReportColumn &column) const
{
    return FormatReportValue(value(row, column.field), column);
}

ReportValue ReportDataset::total(const ReportColumn &column) const
{
    ColumnSum sum;
    // Only Sum feeds values into sum; other total kinds pass an empty sum, with rowCount() given
    // to shown.
    if (column.total == ReportColumn::Total::Sum) {
        for (int i = 0; i < rowCount(); ++i)
            sum.add(value(i, column.field));
    }
    return sum.shown(column.total, column.totalFormat, column.kind, column.format, rowCount());
}
