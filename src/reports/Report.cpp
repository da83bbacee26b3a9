/*
 * Fills an HTML template with mustache from the texts and datasets a caller collects. LoadFromFile
 * or LoadFromText stores the template, SetText and AddDataset gather the values, and Render builds
 * one data tree and renders it. datasetData turns each dataset into an object holding its columns,
 * its rows, its totals and its counts; each row carries raw fields, shown column values, a cells
 * list and nested detail datasets, built by recursion. In Typed mode each non-text value is
 * wrapped by typedText in private-use markers that carry its raw number or date, and
 * TypedMarks::shownText strips them out again. Render reports failures only through the mutable
 * m_error, which is why a const Render can set it.
 */
#include "Report.h"

#include "AppGlobals.h"

#include <QFile>
#include <QFileInfo>

#include <kainjow/mustache.hpp>

#include <exception>

using Mustache = kainjow::mustache::mustache;
using MData = kainjow::mustache::data;

namespace {

// Mustache works on std::string; toStdString gives UTF-8, and Render reads the result back with
// fromStdString, which takes UTF-8.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Text values pass through unwrapped; the others become Begin, kind, raw, Pattern, pattern, Shown,
// shown text, End. For example, a Number 1234.5 with pattern "0.00" shown as "1,234.50" yields
// U+E000 n 1234.5 U+E003 0.00 U+E001 1,234.50 U+E002.
QString typedText(const ReportValue &v)
{
    QChar kind;
    QString raw;
    switch (v.type) {
    case ReportValue::Type::Text:
        return v.text;
    case ReportValue::Type::Number:
        kind = QLatin1Char('n');
        // Up to 15 significant digits and no grouping, so 1234.5 stays "1234.5" and a whole number
        // has no trailing zeros.
        raw = QString::number(v.number, 'g', 15);
        break;
    case ReportValue::Type::DateTime:
        kind = QLatin1Char('t');
        raw = v.dateTime.toString(Qt::ISODate);
        break;
    // Date and DateTime both write an ISO date-time; only the kind letter tells them apart.
    case ReportValue::Type::Date:
        kind = QLatin1Char('d');
        raw = v.dateTime.toString(Qt::ISODate);
        break;
    }
    return QChar(TypedMarks::Begin) + kind + raw + QChar(TypedMarks::Pattern) + v.pattern + QChar(TypedMarks::Shown)
           + v.text + QChar(TypedMarks::End);
}

QString shown(const ReportValue &v, Report::RenderMode mode)
{
    return mode == Report::RenderMode::Typed ? typedText(v) : v.text;
}

QString alignOf(const ReportColumn &column)
{
    return column.isNumeric() ? QStringLiteral("right") : QStringLiteral("left");
}

// The object a dataset section sees; details recurse with the same mode, so a detail's values sit
// inside its master row.
MData datasetData(const ReportDataset &dataset, Report::RenderMode mode)
{
    MData data{MData::type::object};
    const QList<ReportColumn> &columns = dataset.columns();

    MData columnList{MData::type::list};
    for (const ReportColumn &column : columns) {
        MData c{MData::type::object};
        c.set("caption", utf8(column.caption));
        c.set("field", utf8(column.field));
        c.set("align", utf8(alignOf(column)));
        columnList.push_back(c);
    }
    data.set("columns", columnList);

    const QStringList fields = dataset.fieldNames();
    MData rows{MData::type::list};
    for (int r = 0; r < dataset.rowCount(); ++r) {
        MData row{MData::type::object};
        // Every field of the row, raw; the columns' fields then as their column shows them.
        for (const QString &field : fields)
            row.set(utf8(field), utf8(dataset.value(r, field).toString()));
        MData cells{MData::type::list};
        for (const ReportColumn &column : columns) {
            // Setting the column's field after the raw loop replaces the raw value under the same
            // key; mustache keys are case-sensitive, so a column field spelled in different case
            // from the row's field ends up beside it instead.
            const QString text = shown(dataset.cell(r, column), mode);
            row.set(utf8(column.field), utf8(text));
            MData cell{MData::type::object};
            cell.set("value", utf8(text));
            cell.set("align", utf8(alignOf(column)));
            cell.set("field", utf8(column.field));
            cells.push_back(cell);
        }
        row.set("cells", cells);
        // Numbering starts at 1: row index 0 shows "1".
        row.set("_no", std::to_string(r + 1));
        // True for r = 1, 3, …, that is, the second, fourth and later rows as shown.
        row.set("odd", r % 2 == 1);
        // Each detail is set under its own name after the other keys, so a detail named like a
        // field or "cells" replaces that key.
        for (const ReportDataset &detail : dataset.details(r))
            row.set(utf8(detail.name()), datasetData(detail, mode));
        rows.push_back(row);
    }
    data.set("rows", rows);

    MData totals{MData::type::list};
    MData totalByField{MData::type::object};
    bool hasTotals = false;
    // Every column gets a totals entry, even with Total::None, so totals stays aligned with
    // columns; hasTotals becomes true as soon as one column asks for a total.
    for (const ReportColumn &column : columns) {
        const ReportValue total = dataset.total(column);
        hasTotals = hasTotals || column.total != ReportColumn::Total::None;
        MData cell{MData::type::object};
        cell.set("value", utf8(shown(total, mode)));
        cell.set("align", utf8(alignOf(column)));
        totals.push_back(cell);
        totalByField.set(utf8(column.field), utf8(shown(total, mode)));
    }
    data.set("totals", totals);
    data.set("total", totalByField);
    data.set("hasTotals", hasTotals);
    // Counts go in as text; hasRows is a real bool so {{^hasRows}} can show a placeholder for an
    // empty dataset.
    data.set("count", std::to_string(dataset.rowCount()));
    data.set("columnCount", std::to_string(columns.size()));
    data.set("columnCountPlusOne", std::to_string(columns.size() + 1));
    data.set("hasRows", dataset.rowCount() > 0);
    return data;
}

} // namespace

// "report/" is appended directly to AppDir, with no separator added.
QString ReportFolder()
{
    return App().AppDir + QStringLiteral("report/");
}

// State is reset first, so after a failed load Render reports this load error from m_error instead
// of its generic message.
bool Report::LoadFromFile(const QString &templateName)
{
    m_loaded = false;
    m_template.clear();
    m_error.clear();
    // Relative names resolve against the report folder, not the working directory.
    m_path = QFileInfo(templateName).isAbsolute() ? templateName : ReportFolder() + templateName;
    QFile file(m_path);
    if (!file.exists()) {
        m_error = QStringLiteral("找不到报表模板：") + m_path;
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("无法读取报表模板：") + m_path + QStringLiteral("（") + file.errorString()
                  + QStringLiteral("）");
        return false;
    }
    m_template = QString::fromUtf8(file.readAll());
    m_loaded = true;
    return true;
}

// Always succeeds; syntax errors show up only when Render parses the text. The path is cleared so
// error messages carry no file line.
void Report::LoadFromText(const QString &templateText)
{
    m_template = templateText;
    m_path.clear();
    m_error.clear();
    m_loaded = true;
}

// Linear search by name; a dataset with a known name is replaced in place.
void Report::AddDataset(const ReportDataset &dataset)
{
    for (ReportDataset &existing : m_datasets) {
        if (existing.name() == dataset.name()) {
            existing = dataset;
            return;
        }
    }
    m_datasets.append(dataset);
}

// The pointer points into m_datasets and stays valid only until AddDataset appends or ClearData
// runs.
const ReportDataset *Report::Dataset(const QString &name) const
{
    for (const ReportDataset &dataset : m_datasets) {
        if (dataset.name() == name)
            return &dataset;
    }
    return nullptr;
}

void Report::ClearData()
{
    m_texts.clear();
    m_datasets.clear();
}

// The template is parsed anew on each call. Text objects are set first, then SystemTitle, then
// datasets, so a dataset with the same name as a text object or SystemTitle replaces it in the
// tree.
QString Report::Render(RenderMode mode) const
{
    if (!m_loaded) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("没有载入报表模板！");
        return {};
    }
    // Cleared so a successful render leaves ErrorText empty.
    m_error.clear();
    try {
        Mustache engine(utf8(m_template));
        if (!engine.is_valid()) {
            m_error = QStringLiteral("报表模板有错误：") + QString::fromStdString(engine.error_message())
                      + (m_path.isEmpty() ? QString() : QStringLiteral("\n") + m_path);
            return {};
        }
        MData root{MData::type::object};
        for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it)
            root.set(utf8(it.key()), utf8(it.value()));
        root.set("SystemTitle", utf8(App().SystemTitle));
        for (const ReportDataset &dataset : m_datasets)
            root.set(utf8(dataset.name()), datasetData(dataset, mode));
        return QString::fromStdString(engine.render(root));
    } catch (const std::exception &error) {
        m_error = QStringLiteral("报表模板有错误：") + QString::fromUtf8(error.what());
        return {};
    }
}

// Begin starts skipping (kind, raw and pattern), Shown stops skipping so the shown text is copied,
// and End is dropped; text outside markers is copied unchanged. For example, Begin n 5 Pattern 0
// Shown 5.00 End becomes "5.00".
QString TypedMarks::shownText(const QString &typed)
{
    QString out;
    out.reserve(typed.size());
    bool skipping = false;
    for (const QChar c : typed) {
        if (c.unicode() == Begin) {
            skipping = true;
        } else if (c.unicode() == Shown) {
            skipping = false;
        } else if (c.unicode() == End) {
            continue;
        } else if (!skipping) {
            out += c;
        }
    }
    return out;
}
