#pragma once

#include "ColumnValues.h"

#include <QList>
#include <QMap>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// What a report shows: named text objects ("Memo1", "Memo35", …) and named
// datasets (the rows of a window's list, each row optionally with detail rows).
// Values are kept raw; formatting happens when the report is rendered, so the
// XLSX export can write numbers as numbers and codes as text.

struct ReportColumn
{
    using Kind = ValueFormat;
    using Total = ColumnTotal;

    ReportColumn() = default;
    ReportColumn(const QString &field, const QString &caption, Kind kind = Kind::Text)
        : field(field), caption(caption), kind(kind)
    {
    }
    ReportColumn &withTotal(Total total_, const QString &format_ = QString())
    {
        total = total_;
        totalFormat = format_;
        return *this;
    }
    ReportColumn &withFormat(const QString &pattern)
    {
        format = pattern;
        return *this;
    }

    QString field;
    QString caption;
    Kind kind = Kind::Text;
    QString format;          // Number/Money: FormatNumber pattern replacing the shop's format
    Total total = Total::None;
    QString totalFormat;

    // The FormatNumber pattern a Number/Money value is shown with.
    QString numberPattern() const { return ColumnNumberPattern(kind, format); }
    bool isNumeric() const { return IsNumberFormat(kind); }
};

// One shown value (text, and for numbers and dates the raw value and pattern).
using ReportValue = ShownValue;

class ReportDataset
{
public:
    ReportDataset() = default;
    ReportDataset(const QString &name, const QList<ReportColumn> &columns);

    QString name() const { return m_name; }
    const QList<ReportColumn> &columns() const { return m_columns; }
    void setColumns(const QList<ReportColumn> &columns) { m_columns = columns; }

    void addRow(const QVariantMap &values);     // field -> raw value (case-insensitive fields)
    int rowCount() const { return int(m_rows.size()); }
    QVariant value(int row, const QString &field) const;
    const QVariantMap &row(int row) const { return m_rows.at(row); }

    // Detail rows of one master row, under the detail dataset's name.
    void setDetail(int row, const ReportDataset &detail);
    QList<ReportDataset> details(int row) const;

    // Runs detailSql once per row with :linkField bound to the row's linkField
    // value ("select * from SellRecord where SellNum = :SellNum") and attaches
    // the result as detail dataset detailName. Throws DbError.
    void attachDetails(const QString &detailName, const QList<ReportColumn> &detailColumns,
                       const QString &detailSql, const QString &linkField);

    // All rows of a statement (bound parameters). Throws DbError.
    static ReportDataset fromSql(const QString &name, const QList<ReportColumn> &columns, const QString &sql,
                                 const QVariantMap &params = {});

    // A value of a column as shown and typed.
    ReportValue cell(int row, const ReportColumn &column) const;
    // The total of a column (Count/Sum/Text), or an empty text value.
    ReportValue total(const ReportColumn &column) const;
    // Field names as the rows gave them (first spelling seen).
    QStringList fieldNames() const { return m_fieldNames.values(); }

private:
    QString m_name;
    QList<ReportColumn> m_columns;
    QList<QVariantMap> m_rows;
    QMap<int, QList<ReportDataset>> m_details;
    QMap<QString, QString> m_fieldNames;   // lower-case -> as given
};

// Shows value as the column shows it (typed).
ReportValue FormatReportValue(const QVariant &value, const ReportColumn &column);
