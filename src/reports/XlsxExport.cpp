/*
 * Turns report HTML and in-memory lists into .xlsx workbooks through libxlsxwriter. WriteXlsx
 * loads the typed HTML into a QTextDocument, and Walker flattens its frames and tables into
 * SheetRows of SheetCells: typed values are parsed from marked text, and style comes from the
 * first visible fragment. The rows are then written with formats shared through a Formats cache.
 * WriteGridXlsx writes a GridSheet record by record in constant-memory mode into a temporary file
 * beside the target. It uses per-column CellFormats for values and footer, and moves the file over
 * the target only after the workbook closes cleanly. Every format pointer comes from
 * workbook_add_format and is used only before workbook_close.
 */
#include "XlsxExport.h"

#include "Database.h"
#include "Logging.h"
#include "Report.h"
#include "WholeDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <xlsxwriter.h>

#include <algorithm>

namespace {

struct SheetCell
{
    // Zero-based sheet column: the nesting indent plus the table column.
    int column = 0;
    // Number of sheet columns the cell covers, from the table cell's column span.
    int span = 1;
    QString text;                     // shown text
    QChar kind;                       // 'n', 't', 'd' or null for text
    QString raw;
    // Display pattern that numberFormatOf turns into the number format.
    QString pattern;
    bool bold = false;
    bool header = false;
    bool boxed = false;               // inside a table: thin border
    // Zero or less keeps the workbook's default font size.
    double pointSize = 0;
    Qt::Alignment align = Qt::AlignLeft;
};

struct SheetRow
{
    QList<SheetCell> cells;
    bool paragraph = false;           // a line of text outside tables
};

void parseTyped(const QString &text, SheetCell &cell)
{
    // Matches the whole trimmed text: a private-use marker, one kind letter, the raw value, the
    // pattern and the shown text, each ended by its own separator. A cell with several typed
    // values, or with other text around one, does not match.
    static const QRegularExpression typed(QStringLiteral("^\\x{E000}([ntd])([^\\x{E003}]*)\\x{E003}([^\\x{E001}]*)"
                                                         "\\x{E001}([^\\x{E002}]*)\\x{E002}$"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch m = typed.match(trimmed);
    if (m.hasMatch()) {
        cell.kind = m.captured(1).at(0);
        cell.raw = m.captured(2);
        cell.pattern = m.captured(3);
        cell.text = m.captured(4);
    } else {
        // Unmatched text keeps a null kind and is written as text.
        cell.text = TypedMarks::shownText(text).trimmed();
    }
}

void styleFrom(const QTextBlock &block, SheetCell &cell)
{
    // Starts from the block's format and uses the first fragment with visible text, so leading
    // blanks do not decide the style.
    QTextCharFormat format = block.charFormat();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().isValid() && !it.fragment().text().trimmed().isEmpty()) {
            format = it.fragment().charFormat();
            break;
        }
    }
    // DemiBold and heavier count as bold.
    cell.bold = format.fontWeight() >= QFont::DemiBold;
    double size = format.fontPointSize();
    // Without an explicit size, a relative adjustment gives 10 plus 2 per step; for example,
    // adjustment 2 gives 14 pt.
    if (size <= 0 && format.hasProperty(QTextFormat::FontSizeAdjustment))
        size = 10 + 2 * format.intProperty(QTextFormat::FontSizeAdjustment);
    cell.pointSize = size;
    // Only horizontal alignment is kept; Formats sets vertical centring itself.
    cell.align = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
}

// Collects rows in document order; nesting depth becomes the starting column.
class Walker
{
public:
    QList<SheetRow> rows;

    // Each non-empty block outside tables becomes a one-cell paragraph row; other frames are
    // walked at the same indent.
    void frame(QTextFrame *frame, int indent)
    {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                if (auto *table = qobject_cast<QTextTable *>(child))
                    this->table(table, indent);
                else
                    this->frame(child, indent);
                continue;
            }
            const QTextBlock block = it.currentBlock();
            SheetCell cell;
            parseTyped(block.text(), cell);
            if (cell.text.isEmpty())
                continue;
            styleFrom(block, cell);
            cell.column = indent;
            SheetRow row;
            row.paragraph = true;
            row.cells.append(cell);
            rows.append(row);
        }
    }

    // Writes each table row, followed by the tables nested in that row, one column further in.
    void table(QTextTable *table, int indent)
    {
        const int headerRows = table->format().headerRowCount();
        for (int r = 0; r < table->rows(); ++r) {
            SheetRow row;
            QList<QTextTable *> nested;
            bool anyText = false;
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell tc = table->cellAt(r, c);
                // cellAt returns the spanning cell at every position it covers, so a merged cell
                // is taken once, at its top-left. Rows a row-span reaches later do not repeat it.
                if (!tc.isValid() || tc.row() != r || tc.column() != c)
                    continue;
                SheetCell cell;
                QStringList lines;
                QTextBlock first;
                // Nested tables are collected and written after the row itself, so detail rows
                // follow their master row.
                for (auto it = tc.begin(); !it.atEnd(); ++it) {
                    if (QTextFrame *child = it.currentFrame()) {
                        if (auto *inner = qobject_cast<QTextTable *>(child))
                            nested.append(inner);
                        continue;
                    }
                    const QTextBlock block = it.currentBlock();
                    if (!block.text().trimmed().isEmpty()) {
                        if (!first.isValid())
                            first = block;
                        lines << block.text();
                    }
                }
                // Non-blank lines are joined with newlines, which later turns on wrapping for the
                // cell.
                parseTyped(lines.join(QLatin1Char('\n')), cell);
                if (first.isValid())
                    styleFrom(first, cell);
                cell.column = indent + c;
                cell.span = tc.columnSpan();
                cell.header = r < headerRows;
                cell.bold = cell.bold || cell.header;
                cell.boxed = true;
                anyText = anyText || !cell.text.isEmpty();
                // An empty cell is dropped once this row has collected a nested table.
                if (cell.text.isEmpty() && !nested.isEmpty())
                    continue;   // a cell that only holds a detail table
                row.cells.append(cell);
            }
            // A row whose cells are all empty is not written, but its nested tables still are.
            if (anyText)
                rows.append(row);
            for (QTextTable *inner : std::as_const(nested))
                this->table(inner, indent + 1);
        }
    }
};

// Display width of a text in character cells (CJK counts two).
double textWidth(const QString &text)
{
    // Takes the widest line. For example, "ab\n中文" gives 2.2 against 4.2, so 4.2.
    double widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        double w = 0;
        for (const QChar c : line)
            w += c.unicode() >= 0x2E80 ? 2.1 : 1.1;
        widest = std::max(widest, w);
    }
    return widest;
}

// "￥0.##" -> "\"￥\"General"; "0.#折" -> "General\"折\""; "#,##0元" -> "#,##0\"元\"".
// FormatNumber drops trailing zeros, which General does as well; only a
// grouped whole number keeps its grouping (Excel has no optional decimals).
QString numberFormatOf(const QString &pattern)
{
    // A pattern with no '0' gives General, with no prefix or suffix.
    const qsizetype start = pattern.indexOf(QLatin1Char('0'));
    if (start < 0)
        return QStringLiteral("General");
    const QLatin1String grouping("#,##");
    // Trace of "#,##0元": start 4, "#,##" precedes it, so the prefix is empty, no decimals follow,
    // and the result is #,##0 followed by the quoted "元".
    const bool grouped = pattern.left(start).endsWith(grouping);
    const qsizetype prefixEnd = grouped ? start - grouping.size() : start;
    qsizetype end = start + 1;
    bool decimals = false;
    // Trace of "￥0.##": after ".##" end is 5 and decimals is true, so "￥" is quoted before
    // General.
    if (end < pattern.size() && pattern.at(end) == QLatin1Char('.')) {
        ++end;
        while (end < pattern.size() && (pattern.at(end) == QLatin1Char('#') || pattern.at(end) == QLatin1Char('0'))) {
            decimals = true;
            ++end;
        }
    }
    // Quote marks are removed from literal text so it cannot end Excel's quoted section early.
    auto quoted = [](const QString &s) -> QString {
        if (s.isEmpty())
            return QString();
        QString copy = s;
        return QLatin1Char('"') + copy.replace(QLatin1Char('"'), QString()) + QLatin1Char('"');
    };
    // A grouped pattern with decimals falls back to General and loses its grouping.
    const QString number = grouped && !decimals ? QStringLiteral("#,##0") : QStringLiteral("General");
    return quoted(pattern.left(prefixEnd)) + number + quoted(pattern.mid(end));
}

class Formats
{
public:
    explicit Formats(lxw_workbook *book) : m_book(book) {}

    lxw_format *get(const SheetCell &cell, const QString &numberFormat)
    {
        // The key includes every cell property the format uses apart from the text, plus the
        // number format, so equal cells share one workbook format.
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                                .arg(cell.bold)
                                .arg(cell.header)
                                .arg(cell.boxed)
                                .arg(cell.pointSize)
                                .arg(int(cell.align))
                                .arg(numberFormat);
        if (lxw_format *found = m_cache.value(key))
            return found;
        lxw_format *format = workbook_add_format(m_book);
        format_set_font_name(format, "宋体");
        if (cell.bold)
            format_set_bold(format);
        if (cell.pointSize > 0)
            format_set_font_size(format, cell.pointSize);
        if (cell.boxed)
            format_set_border(format, LXW_BORDER_THIN);
        if (cell.header)
            format_set_bg_color(format, 0xE4EAF2);
        // Centre is checked before right; left or other alignments keep Excel's default.
        if (cell.align & Qt::AlignHCenter)
            format_set_align(format, LXW_ALIGN_CENTER);
        else if (cell.align & Qt::AlignRight)
            format_set_align(format, LXW_ALIGN_RIGHT);
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
        if (cell.text.contains(QLatin1Char('\n')))
            format_set_text_wrap(format);
        // An empty number format leaves the cell in General.
        if (!numberFormat.isEmpty()) {
            const QByteArray utf8 = numberFormat.toUtf8();
            format_set_num_format(format, utf8.constData());
        }
        m_cache.insert(key, format);
        return format;
    }

private:
    lxw_workbook *m_book;
    QHash<QString, lxw_format *> m_cache;
};

QString validSheetName(QString name)
{
    // Removes the characters that Excel forbids in sheet names, then keeps Excel's limit of 31
    // characters. A name left empty becomes "报表".
    static const QRegularExpression invalid(QStringLiteral("[\\[\\]:*?/\\\\]"));
    name.remove(invalid);
    name = name.left(31).trimmed();
    return name.isEmpty() ? QStringLiteral("报表") : name;
}

} // namespace

QString WriteXlsx(const QString &typedHtml, const QString &fileName, const QString &sheetName)
{
    QTextDocument doc;
    doc.setHtml(typedHtml);
    Walker walker;
    walker.frame(doc.rootFrame(), 0);

    // Rightmost column covered by any cell; for example, a cell at column 2 spanning 3 gives 4.
    int lastColumn = 0;
    for (const SheetRow &row : std::as_const(walker.rows)) {
        for (const SheetCell &cell : row.cells)
            lastColumn = std::max(lastColumn, cell.column + cell.span - 1);
    }

    // encodeName gives the path in the local file system encoding.
    const QByteArray path = QFile::encodeName(fileName);
    lxw_workbook *book = workbook_new(path.constData());
    if (!book)
        return QStringLiteral("无法创建文件：") + fileName;
    const QByteArray sheetUtf8 = validSheetName(sheetName).toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(book, sheetUtf8.constData());
    Formats formats(book);
    // Every column starts 6 characters wide.
    QList<double> widths(lastColumn + 1, 6);

    lxw_row_t r = 0;
    for (const SheetRow &row : std::as_const(walker.rows)) {
        // Taken by copy, because the alignment may change below.
        for (SheetCell cell : row.cells) {
            int span = cell.span;
            if (row.paragraph) {
                // A line of text spans the sheet: titles centre over the table.
                span = lastColumn - cell.column + 1;
            }
            QString numberFormat;
            if (cell.kind == QLatin1Char('n'))
                numberFormat = numberFormatOf(cell.pattern);
            else if (cell.kind == QLatin1Char('t'))
                numberFormat = QStringLiteral("yyyy-m-d h:mm:ss");
            else if (cell.kind == QLatin1Char('d'))
                numberFormat = QStringLiteral("yyyy-m-d");
            // A typed value that is neither centred nor left-aligned is right-aligned.
            if (!cell.kind.isNull() && !(cell.align & (Qt::AlignHCenter | Qt::AlignLeft)))
                cell.align = Qt::AlignRight;
            lxw_format *format = formats.get(cell, numberFormat);
            const lxw_col_t c = lxw_col_t(cell.column);
            const QByteArray text = cell.text.toUtf8();
            // A merge writes the shown text only for text cells. Typed cells merge with an empty
            // string, and their number or date is then written into the first cell.
            if (span > 1)
                worksheet_merge_range(sheet, r, c, r, lxw_col_t(cell.column + span - 1), cell.kind.isNull() ? text.constData() : "", format);
            if (cell.kind == QLatin1Char('n')) {
                worksheet_write_number(sheet, r, c, cell.raw.toDouble(), format);
            } else if (cell.kind == QLatin1Char('t') || cell.kind == QLatin1Char('d')) {
                const QDateTime dt = QDateTime::fromString(cell.raw, Qt::ISODate);
                lxw_datetime when = {dt.date().year(), dt.date().month(), dt.date().day(),
                                     dt.time().hour(), dt.time().minute(), double(dt.time().second())};
                worksheet_write_datetime(sheet, r, c, &when, format);
            } else if (span <= 1) {
                if (cell.text.isEmpty())
                    worksheet_write_blank(sheet, r, c, format);
                else
                    worksheet_write_string(sheet, r, c, text.constData(), format);
            }
            // Paragraphs and merged cells do not widen columns; other cells need their text width
            // plus one.
            if (!row.paragraph && span == 1)
                widths[cell.column] = std::max(widths[cell.column], textWidth(cell.text) + 1);
            // Rows with fonts above 12 pt are made 1.6 times taller; for example, 16 pt gives
            // 25.6.
            if (cell.pointSize > 12)
                worksheet_set_row(sheet, r, cell.pointSize * 1.6, nullptr);
        }
        ++r;
    }
    for (int c = 0; c <= lastColumn; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::min(widths[c], 60.0), nullptr);

    // The file is written by workbook_close, so write errors surface here.
    const lxw_error error = workbook_close(book);
    if (error != LXW_NO_ERROR)
        return QStringLiteral("无法写入文件：") + fileName + QStringLiteral("（") + QString::fromUtf8(lxw_strerror(error))
               + QStringLiteral("）");
    return {};
}

namespace {

lxw_color_t rgbOf(const QColor &color)
{
    // The alpha bits are dropped; only RGB remains.
    return lxw_color_t(color.rgb() & 0xFFFFFF);
}

// Base of every grid format: the fixed font, thin border and vertical centring.
lxw_format *newFormat(lxw_workbook *book)
{
    lxw_format *format = workbook_add_format(book);
    format_set_font_name(format, "宋体");
    format_set_border(format, LXW_BORDER_THIN);
    format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    return format;
}

QString excelFormatOf(const ShownValue &value)
{
    switch (value.type) {
    case ShownValue::Type::Number: return numberFormatOf(value.pattern);
    case ShownValue::Type::DateTime: return QStringLiteral("yyyy-m-d h:mm:ss");
    case ShownValue::Type::Date: return QStringLiteral("yyyy-m-d");
    case ShownValue::Type::Text: break;
    }
    // Text values get the text format "@".
    return QStringLiteral("@");
}

// Formats by number format, made on first use (a column's values may differ in
// type: a number column's value that is no number is shown as text).
class CellFormats
{
public:
    CellFormats(lxw_workbook *book, const QColor &fontColor, bool footer)
        : m_book(book), m_fontColor(fontColor), m_footer(footer)
    {
    }
    // Keyed only by number format; each column has its own instance, so its font colour applies.
    lxw_format *get(const QString &numberFormat)
    {
        if (lxw_format *found = m_formats.value(numberFormat))
            return found;
        lxw_format *format = newFormat(m_book);
        if (m_fontColor.isValid())
            format_set_font_color(format, rgbOf(m_fontColor));
        if (m_footer) {
            format_set_bold(format);
            format_set_bg_color(format, 0xFFFF00);   // palette colour 6
        }
        const QByteArray utf8 = numberFormat.toUtf8();
        format_set_num_format(format, utf8.constData());
        m_formats.insert(numberFormat, format);
        return format;
    }

private:
    lxw_workbook *m_book;
    QColor m_fontColor;
    bool m_footer;
    QHash<QString, lxw_format *> m_formats;
};

lxw_error writeValue(lxw_worksheet *sheet, lxw_row_t r, lxw_col_t c, const ShownValue &value, CellFormats &formats)
{
    // The format follows the value's own type, so a non-number in a number column is written with
    // "@".
    lxw_format *format = formats.get(excelFormatOf(value));
    switch (value.type) {
    case ShownValue::Type::Number:
        return worksheet_write_number(sheet, r, c, value.number, format);
    case ShownValue::Type::DateTime:
    case ShownValue::Type::Date: {
        const QDate d = value.dateTime.date();
        const QTime t = value.dateTime.time();
        lxw_datetime when = {d.year(), d.month(), d.day(), t.hour(), t.minute(), double(t.second())};
        return worksheet_write_datetime(sheet, r, c, &when, format);
    }
    case ShownValue::Type::Text:
        break;
    }
    // An empty text writes a blank cell that still carries the format.
    if (value.text.isEmpty())
        return worksheet_write_blank(sheet, r, c, format);
    const QByteArray text = value.text.toUtf8();
    return worksheet_write_string(sheet, r, c, text.constData(), format);
}

} // namespace

GridSheetResult WriteGridXlsx(const GridSheet &sheet, const QString &fileName,
                              const std::function<bool(int rowsWritten)> &progress, QString *reason)
{
    // Sets reason when it is given, logs the failure and passes the result through.
    const auto failed = [reason](GridSheetResult result, const QString &why) {
        if (reason)
            *reason = why;
        qCWarning(lcReports).noquote() << "grid export:" << why;
        return result;
    };
    const QFileInfo target(fileName);
    // Created exclusively with mode 0600 beside the target; libxlsxwriter fills it.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.export-XXXXXX.tmp"));
    if (!temp.open())
        return failed(GridSheetResult::NotCreated, QStringLiteral("无法创建文件：") + fileName);
    // Closed at once, because libxlsxwriter opens the file by name. temp keeps the name and
    // removes the file when it is destroyed, unless auto-removal is turned off.
    temp.close();
    const QByteArray tempName = QFile::encodeName(temp.fileName());

    // Rows go out as they are written: memory stays flat for long lists.
    lxw_workbook_options options = {};
    // In constant-memory mode, rows must be written in increasing order. This is why column
    // settings and the heading row come before any record.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(tempName.constData(), &options);
    if (!book)
        return failed(GridSheetResult::NotCreated, QStringLiteral("无法创建文件：") + fileName);
    const QByteArray sheetName = validSheetName(sheet.sheetName).toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(book, sheetName.constData());

    lxw_format *heading = newFormat(book);
    format_set_bold(heading);
    format_set_font_color(heading, LXW_COLOR_BLACK);
    // Indexed in parallel with sheet.columns; values holds the record formats and footers the
    // footer formats.
    std::vector<CellFormats> values;
    std::vector<CellFormats> footers;
    for (const GridSheetColumn &column : sheet.columns) {
        values.emplace_back(book, column.fontColor, false);
        footers.emplace_back(book, sheet.footerFontColor, true);
    }

    lxw_error error = LXW_NO_ERROR;
    // Keeps only the first error; later calls cannot overwrite it.
    const auto ok = [&error](lxw_error e) {
        if (e != LXW_NO_ERROR && error == LXW_NO_ERROR)
            error = e;
    };
    for (qsizetype c = 0; c < sheet.columns.size(); ++c) {
        const GridSheetColumn &column = sheet.columns.at(c);
        double width = column.width;
        // Number and date columns are at least 10 characters wide, and date-time columns at least
        // 18.
        if (IsNumberFormat(column.format) || column.format == ValueFormat::Date)
            width = std::max(width, 10.0);
        else if (column.format == ValueFormat::DateTime)
            width = std::max(width, 18.0);
        // Empty cells of a text column stay text when typed into.
        lxw_format *columnFormat = IsNumberFormat(column.format) || column.format == ValueFormat::Date
                                           || column.format == ValueFormat::DateTime
                                       ? nullptr
                                       : values[size_t(c)].get(QStringLiteral("@"));
        // Widths are capped at 100 characters.
        ok(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::min(width, 100.0), columnFormat));
    }
    ok(worksheet_set_row(ws, 0, LXW_DEF_ROW_HEIGHT + 0.2, nullptr));
    for (qsizetype c = 0; c < sheet.columns.size(); ++c) {
        const QByteArray caption = sheet.columns.at(c).caption.toUtf8();
        ok(worksheet_write_string(ws, 0, lxw_col_t(c), caption.constData(), heading));
    }
    // The heading row stays visible while the sheet scrolls.
    worksheet_freeze_panes(ws, 1, 0);

    bool cancelled = false;
    lxw_row_t r = 1;
    // Writing stops at the first error.
    for (int row = 0; row < sheet.rowCount && error == LXW_NO_ERROR; ++row, ++r) {
        // progress is asked at rows 0, 256, 512 and so on; a false answer cancels the export.
        if (progress && row % 256 == 0 && !progress(row)) {
            cancelled = true;
            break;
        }
        for (qsizetype c = 0; c < sheet.columns.size(); ++c)
            ok(writeValue(ws, r, lxw_col_t(c), sheet.cell(row, int(c)), values[size_t(c)]));
    }
    if (!cancelled && sheet.hasFooter && error == LXW_NO_ERROR) {
        ok(worksheet_set_row(ws, r, LXW_DEF_ROW_HEIGHT + 0.2, nullptr));
        for (qsizetype c = 0; c < sheet.columns.size(); ++c)
            ok(writeValue(ws, r, lxw_col_t(c), c < sheet.footer.size() ? sheet.footer.at(c) : ShownValue(),
                          footers[size_t(c)]));
    }
    // The workbook is closed even on cancel so that it is freed; its result is then ignored.
    const lxw_error closed = workbook_close(book);
    if (cancelled)
        return GridSheetResult::Cancelled;   // the temporary file goes with temp
    ok(closed);
    if (error != LXW_NO_ERROR)
        return failed(GridSheetResult::WriteFailed,
                      QStringLiteral("无法写入文件：") + fileName + QStringLiteral("（")
                          + QString::fromUtf8(lxw_strerror(error)) + QStringLiteral("）"));
    // A final call reports the full row count.
    if (progress)
        progress(sheet.rowCount);
    // An empty text means the temporary file was synced and renamed to the target.
    const QString replaced = SyncAndReplaceFile(temp.fileName(), target.absoluteFilePath());
    if (!replaced.isEmpty())
        return failed(GridSheetResult::WriteFailed, replaced);
    // The file now lives at the target name, so temp must not delete it.
    temp.setAutoRemove(false);
    return GridSheetResult::Written;
}
