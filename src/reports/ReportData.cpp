#include "ReportData.h"

#include "AppGlobals.h"
#include "Database.h"
#include "Utils.h"

#include <QSqlRecord>

QString ReportColumn::numberPattern() const
{
    if (!format.isEmpty())
        return format;
    return kind == Kind::Money ? App().MoneyFormat : App().NumberFormat;
}

namespace {

// Number of decimals a FormatNumber pattern shows ("￥0.##" -> 2).
int patternDecimals(const QString &pattern)
{
    const qsizetype zero = pattern.indexOf(QLatin1Char('0'));
    if (zero < 0 || zero + 1 >= pattern.size() || pattern.at(zero + 1) != QLatin1Char('.'))
        return 0;
    int decimals = 0;
    for (qsizetype i = zero + 2; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('#') && c != QLatin1Char('0'))
            break;
        ++decimals;
    }
    return decimals;
}

ReportValue numberValue(double x, const QString &pattern)
{
    ReportValue v;
    v.type = ReportValue::Type::Number;
    v.pattern = pattern;
    v.number = RoundTo(x, patternDecimals(pattern));
    v.text = FormatNumber(x, pattern);
    return v;
}

ReportValue textValue(const QString &text)
{
    ReportValue v;
    v.text = text;
    return v;
}

} // namespace

ReportValue FormatReportValue(const QVariant &value, const ReportColumn &column)
{
    if (value.isNull() || !value.isValid())
        return textValue(QString());
    switch (column.kind) {
    case ReportColumn::Kind::Text:
        return textValue(value.toString());
    case ReportColumn::Kind::Number:
    case ReportColumn::Kind::Money: {
        bool ok = false;
        const double x = value.toDouble(&ok);
        if (!ok)
            return textValue(value.toString());
        return numberValue(x, column.numberPattern());
    }
    case ReportColumn::Kind::DateTime:
    case ReportColumn::Kind::Date: {
        const QDateTime dt = Db::parseDateTime(value);
        if (!dt.isValid())
            return textValue(value.toString());
        ReportValue v;
        v.dateTime = dt;
        if (column.kind == ReportColumn::Kind::Date) {
            v.type = ReportValue::Type::Date;
            v.text = ShortDateText(dt.date());
        } else {
            v.type = ReportValue::Type::DateTime;
            v.text = DateTimeDisplayText(dt);
        }
        return v;
    }
    }
    return textValue(value.toString());
}

ReportDataset::ReportDataset(const QString &name, const QList<ReportColumn> &columns)
    : m_name(name), m_columns(columns)
{
}

void ReportDataset::addRow(const QVariantMap &values)
{
    QVariantMap row;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString key = it.key().toLower();
        row.insert(key, it.value());
        if (!m_fieldNames.contains(key))
            m_fieldNames.insert(key, it.key());
    }
    m_rows.append(row);
}

QVariant ReportDataset::value(int row, const QString &field) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows.at(row).value(field.toLower());
}

void ReportDataset::setDetail(int row, const ReportDataset &detail)
{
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
        setDetail(i, fromSql(detailName, detailColumns, detailSql, {{linkField, value(i, linkField)}}));
    }
}

ReportDataset ReportDataset::fromSql(const QString &name, const QList<ReportColumn> &columns, const QString &sql,
                                     const QVariantMap &params)
{
    ReportDataset dataset(name, columns);
    SqlQuery query = Exec(sql, params);
    const QSqlRecord record = query.raw().record();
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
    switch (column.total) {
    case ReportColumn::Total::None:
        return textValue(QString());
    case ReportColumn::Total::Text:
        return textValue(column.totalFormat);
    case ReportColumn::Total::Count:
        return numberValue(rowCount(), column.totalFormat.isEmpty() ? QStringLiteral("0") : column.totalFormat);
    case ReportColumn::Total::Sum: {
        double sum = 0;
        for (int i = 0; i < rowCount(); ++i)
            sum += value(i, column.field).toDouble();
        return numberValue(sum, column.totalFormat.isEmpty() ? column.numberPattern() : column.totalFormat);
    }
    }
    return textValue(QString());
}
