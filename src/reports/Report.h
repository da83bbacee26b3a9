#pragma once

#include "ReportData.h"

#include <QList>
#include <QMap>
#include <QString>

// One report: a template file from the report folder plus the texts and the
// datasets a window fills in. Templates are HTML with mustache tags:
//
//   {{Memo1}}                         a text object set with SetText("Memo1", …)
//   {{#frxDBDataset_Sell}} … {{/frxDBDataset_Sell}}
//                                     a dataset (AddDataset); inside it:
//     {{#rows}} … {{/rows}}             each row: {{SellNum}} any field, shown as its
//                                       column shows it; {{_no}} row number;
//                                       {{#odd}}…{{/odd}} every second row;
//                                       {{#cells}}{{value}}{{/cells}} the columns in order,
//                                       {{align}} "left"/"right" per cell;
//                                       {{#frxDBDataset_SellDetail}}…{{/…}} the row's detail dataset
//     {{#columns}}{{caption}}{{/columns}} the column titles ({{align}}, {{field}})
//     {{#totals}}{{value}}{{/totals}}  the totals row in column order; {{#hasTotals}}
//     {{#total}}{{JinE}}{{/total}}     a column's total by field
//     {{count}}, {{columnCount}} ({{columnCountPlusOne}} with a row-number column),
//     {{#hasRows}}, {{^hasRows}}; a detail section reaches its master's values by
//     dotted names ({{frxDBDataset_Sell.columnCount}})
//   {{SystemTitle}}                   the shop title
// Meta tags "page-size" (A4, A5, B5, Letter) and "page-orientation" (landscape)
// set the printed page.
//
// Values are HTML-escaped by {{…}}. Rendering never throws: a missing or broken
// template gives an error text instead.
class Report
{
public:
    enum class RenderMode {
        Display,   // the HTML as shown, printed and exported as a web page
        Typed,     // numbers and dates carry their raw value (for the XLSX export)
    };

    // Template by name in the report folder (AppDir + "report/"), or an absolute path.
    // False with ErrorText() when the file is missing or unreadable.
    bool LoadFromFile(const QString &templateName);
    void LoadFromText(const QString &templateText);
    QString TemplateText() const { return m_template; }
    QString TemplatePath() const { return m_path; }

    void SetText(const QString &objectName, const QString &text) { m_texts.insert(objectName, text); }
    QString Text(const QString &objectName) const { return m_texts.value(objectName); }
    // Adds a dataset, replacing one with the same name.
    void AddDataset(const ReportDataset &dataset);
    const ReportDataset *Dataset(const QString &name) const;
    // Forgets texts and datasets (the template stays).
    void ClearData();

    // The filled-in template; an empty text with ErrorText() on failure.
    QString Render(RenderMode mode = RenderMode::Display) const;
    QString ErrorText() const { return m_error; }

private:
    QString m_template;
    QString m_path;
    bool m_loaded = false;
    QMap<QString, QString> m_texts;
    QList<ReportDataset> m_datasets;
    mutable QString m_error;
};

// The report folder: AppDir + "report/".
QString ReportFolder();

// Markers of typed values in RenderMode::Typed output:
//   U+E000 kind raw U+E003 pattern U+E001 shown text U+E002
// kind is 'n' (number, raw = decimal text), 't' (date-time) or 'd' (date),
// raw = ISO date-time.
namespace TypedMarks {
inline constexpr char16_t Begin = 0xE000;
inline constexpr char16_t Shown = 0xE001;
inline constexpr char16_t End = 0xE002;
inline constexpr char16_t Pattern = 0xE003;
// The text with every marker and raw part removed.
QString shownText(const QString &typed);
} // namespace TypedMarks
