#include "MemberSpreadsheets.h"

#include "CardPassword.h"
#include "Clock.h"
#include "Database.h"
#include "Logging.h"
#include "MemberRecords.h"
#include "Money.h"
#include "Utils.h"
#include "WholeDatabase.h"
#include "XlsReader.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>
#include <optional>

#include <zip.h>

#include <xlsxwriter.h>

namespace {

const QString MemberSheet = QStringLiteral("会员信息");
const char *const ListSheet = "分类";
constexpr lxw_row_t LastTemplateRow = 65535;

QStringList categoryItems(const QSqlDatabase &db = Db::connection())
{
    QStringList items;
    SqlQuery rows = Exec(QStringLiteral("Select * from HuiYuanFenLei Where PID <> 0"), {}, db);
    while (rows.next())
        items << QLatin1Char('[') + QString::number(rows.value(QStringLiteral("ID")).toLongLong()) + QLatin1Char(']')
                     + rows.value(QStringLiteral("Name")).toString();
    return items;
}

// A list validation on rows 2.. of one column: a fixed list or a sheet range.
bool addList(lxw_worksheet *sheet, lxw_col_t column, const char **values, const QByteArray &rangeFormula)
{
    lxw_data_validation validation = {};
    validation.validate = values ? LXW_VALIDATION_TYPE_LIST : LXW_VALIDATION_TYPE_LIST_FORMULA;
    validation.error_type = LXW_VALIDATION_ERROR_TYPE_STOP;
    validation.show_error = LXW_VALIDATION_ON;
    if (values)
        validation.value_list = const_cast<char **>(values);
    else
        validation.value_formula = const_cast<char *>(rangeFormula.constData());
    return worksheet_data_validation_range(sheet, 1, column, LastTemplateRow, column, &validation) == LXW_NO_ERROR;
}

} // namespace

QString MemberCategoryList()
{
    try {
        return categoryItems().join(QLatin1Char(','));
    } catch (const DbError &error) {
        qCWarning(lcMembers).noquote() << "member category list:" << error.text();
        return QString();
    }
}

QString CategoryIdFromCell(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("-1");
    const qsizetype end = trimmed.indexOf(QLatin1Char(']'));
    if (end < 0)
        return QString();
    return trimmed.mid(1, end - 1);
}

namespace {

constexpr int ImportColumns = 13;
constexpr int ResultColumn = 11;
constexpr auto ImportFailedText = "导入失败";

// The member workbook written row by row (only one row is held at a time) into
// a temporary file beside its place, then renamed into place: the headings,
// lists and formats, and the rows as text from row 2 on.
class MemberWorkbookWriter
{
public:
    MemberWorkbookWriter() = default;
    MemberWorkbookWriter(const MemberWorkbookWriter &) = delete;
    MemberWorkbookWriter &operator=(const MemberWorkbookWriter &) = delete;
    // An unfinished workbook is closed into its temporary file, which goes.
    ~MemberWorkbookWriter()
    {
        if (m_book)
            workbook_close(m_book);
    }

    // Starts the workbook for path; false (failure says why) when it cannot be.
    bool begin(const QSqlDatabase &db, const QString &path, QString *failure)
    {
        m_path = QFileInfo(path).absoluteFilePath();
        try {
            m_categories = categoryItems(db);
        } catch (const DbError &error) {
            *failure = error.text();
            return false;
        }
        // Created exclusively with mode 0600 beside the target; libxlsxwriter fills
        // it. Those that a killed program left there go first.
        const QString folder = QFileInfo(m_path).absolutePath();
        RemoveStaleTempFiles(folder, {QStringLiteral(".member-template-*.tmp")});
        m_temp = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.member-template-XXXXXX.tmp"));
        if (!m_temp->open()) {
            *failure = QStringLiteral("无法创建文件：") + path;
            return false;
        }
        m_temp->close();
        const QByteArray tempName = QFile::encodeName(m_temp->fileName());
        // Each row goes to the sheet's own temporary file once the next begins.
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(tempName.constData(), &options);
        if (!m_book) {
            *failure = QStringLiteral("无法创建文件：") + path;
            return false;
        }
        const QByteArray sheetName = MemberSheet.toUtf8();
        m_sheet = workbook_add_worksheet(m_book, sheetName.constData());
        m_lists = workbook_add_worksheet(m_book, ListSheet);
        if (!m_sheet || !m_lists) {
            *failure = QStringLiteral("无法创建文件：") + path;
            return false;
        }

        lxw_format *heading = workbook_add_format(m_book);
        format_set_bold(heading);
        format_set_bg_color(heading, 0xC0C0C0);
        format_set_border(heading, LXW_BORDER_THIN);
        m_text = workbook_add_format(m_book);
        format_set_num_format(m_text, "@");
        m_failed = workbook_add_format(m_book);
        format_set_bg_color(m_failed, 0xC0C0C0);

        const char *headings[] = {"会员分类", "姓名", "性别", "卡号", "积分", "储值", "手机",
                                  "电话", "生日历法", "生日", "备注", "导入结果", "失败原因"};
        const double widths[] = {16, 12, 6, 16, 8, 10, 14, 14, 10, 12, 24, 10, 30};
        for (lxw_col_t c = 0; c < ImportColumns; ++c) {
            const bool textColumn = c == 3 || c == 6 || c == 7 || c == 9;
            worksheet_set_column(m_sheet, c, c, widths[c], textColumn ? m_text : nullptr);
            worksheet_write_string(m_sheet, 0, c, headings[c], heading);
        }
        worksheet_freeze_panes(m_sheet, 1, 0);
        return true;
    }

    // The next row (texts of the columns in order).
    void addRow(const QStringList &row)
    {
        for (int c = 0; c < row.size() && c < ImportColumns; ++c) {
            if (row.at(c).isEmpty())
                continue;
            const QByteArray value = row.at(c).toUtf8();
            const bool failMark = c == ResultColumn && row.at(c) == QString::fromUtf8(ImportFailedText);
            if (worksheet_write_string(m_sheet, m_row, lxw_col_t(c), value.constData(), failMark ? m_failed : m_text)
                != LXW_NO_ERROR)
                m_ok = false;
        }
        ++m_row;
    }

    // Writes the lists and closes the workbook into its temporary file.
    bool close(QString *failure)
    {
        for (int i = 0; i < m_categories.size(); ++i) {
            const QByteArray item = m_categories.at(i).toUtf8();
            m_ok = m_ok && worksheet_write_string(m_lists, lxw_row_t(i), 0, item.constData(), nullptr) == LXW_NO_ERROR;
        }
        worksheet_hide(m_lists);
        worksheet_activate(m_sheet);
        const QByteArray categoryRange = QStringLiteral("=%1!$A$1:$A$%2")
                                             .arg(QString::fromUtf8(ListSheet))
                                             .arg(qMax<qsizetype>(1, m_categories.size()))
                                             .toUtf8();
        const char *sexes[] = {"男", "女", nullptr};
        const char *calendars[] = {"阳历", "农历", nullptr};
        m_ok = m_ok && addList(m_sheet, 0, nullptr, categoryRange) && addList(m_sheet, 2, sexes, {})
               && addList(m_sheet, 8, calendars, {});
        const lxw_error closed = workbook_close(m_book);
        m_book = nullptr;
        if (m_ok && closed == LXW_NO_ERROR)
            return true;
        *failure = QStringLiteral("无法写入文件：") + m_path
                   + (closed != LXW_NO_ERROR ? QStringLiteral("（") + QString::fromUtf8(lxw_strerror(closed)) + QStringLiteral("）")
                                             : QString());
        return false;
    }

    // Puts the closed workbook in its place (replacing what is there).
    bool place(QString *failure)
    {
        const QString replaced = SyncAndReplaceFile(m_temp->fileName(), m_path);
        if (!replaced.isEmpty()) {
            *failure = replaced;
            return false;
        }
        m_temp->setAutoRemove(false);
        return true;
    }

private:
    QString m_path;
    QStringList m_categories;
    std::unique_ptr<QTemporaryFile> m_temp;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_worksheet *m_lists = nullptr;
    lxw_format *m_text = nullptr;
    lxw_format *m_failed = nullptr;
    lxw_row_t m_row = 1;
    bool m_ok = true;
};

// Writes the member workbook at path with the given rows.
int writeMemberWorkbookFile(const QString &path, const QList<QStringList> &rows, QString *failure)
{
    QString why;
    MemberWorkbookWriter writer;
    bool written = writer.begin(Db::connection(), path, &why);
    if (written) {
        for (const QStringList &row : rows)
            writer.addRow(row);
        written = writer.close(&why) && writer.place(&why);
    }
    if (!written && failure)
        *failure = why;
    return written ? 1 : -1;
}

} // namespace

int WriteMemberWorkbook(const QString &path, const QList<QStringList> &rows, QString *failure)
{
    return writeMemberWorkbookFile(path, rows, failure);
}

int PrepareMemberTemplate(const QString &path, QString *failure)
{
    return writeMemberWorkbookFile(path, {}, failure);
}

namespace {

constexpr qint64 MaxPartBytes = 100LL * 1024 * 1024;   // a sheet or string table larger than this is refused
constexpr int MaxCellChars = 32767;                    // the most a spreadsheet cell holds
constexpr qint64 MaxRunBytes = 4LL * 1024 * 1024;      // far beyond a cell's text, even escaped
constexpr qint64 MaxSheetRows = 1048576;               // the most rows a sheet has
// What the rows of a workbook may hold in all, in characters: the text of the
// cells read (a shared text counted wherever it is used) plus a charge for each
// row (empty ones between included), cell, shared text and merged range for
// holding it. Bounds the memory and the work of an import by the content.
constexpr qint64 ContentBudget = 128LL * 1024 * 1024;
constexpr qint64 RowCharge = 48;
constexpr qint64 CellCharge = 64;

const QString NotAWorkbook = QStringLiteral("该文件不是有效的Excel工作簿（.xlsx 或 .xls）！");
const QString NoMemberSheet = QStringLiteral("工作簿中没有“会员信息”工作表！");
const QString TooLarge = QStringLiteral("工作表太大，无法导入！");
const QString ContentTooLarge = QStringLiteral("工作表内容太多，无法一次导入，请分成几个工作簿导入！");
const QString TooManyRows = QStringLiteral("工作表的行号超出范围（最多 1048576 行），无法导入！");

struct Cell
{
    QString text;
    bool formula = false;
    bool number = false;
    bool merged = false;   // part of a merged range
};
using Row = QMap<int, Cell>;

// One part of a zip file (an .xlsx workbook) as a sequential device, read
// through libzip and refused past MaxPartBytes: what counts is the bytes really
// inflated or read, stored and deflated entries alike, never the size the zip's
// directory claims. Only the bytes asked for are held, and no text longer than
// MaxRunBytes is given to the XML reader (which holds a text whole).
class ZipPartDevice : public QIODevice
{
public:
    explicit ZipPartDevice(zip_file_t *file) : m_file(file) { QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    ~ZipPartDevice() override { zip_fclose(m_file); }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_end || m_failed || m_tooLarge; }

    // After reading: why the part could not be read whole (empty when it was).
    QString refusal(const QString &name) const
    {
        if (m_tooLarge)
            return TooLarge;
        if (m_failed)
            return QStringLiteral("无法读取工作簿的内容：") + name;
        return QString();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (atEnd())
            return -1;
        const zip_int64_t got = zip_fread(m_file, data, zip_uint64_t(qMin(maxSize, MaxPartBytes + 1 - m_read)));
        if (got < 0) {
            m_failed = true;   // unreadable, or its checksum does not match
            return -1;
        }
        m_read += got;
        // The longest run of bytes without a "<": a text or attribute that the
        // XML reader would hold whole, however large.
        qint64 sinceTag = got;
        while (sinceTag > 0 && data[sinceTag - 1] != '<')
            --sinceTag;
        m_run = sinceTag > 0 ? got - sinceTag : m_run + got;
        if (m_read > MaxPartBytes || m_run > MaxRunBytes) {
            m_tooLarge = true;
            return -1;
        }
        m_end = got == 0;
        return m_end ? -1 : got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *m_file;
    qint64 m_read = 0;
    qint64 m_run = 0;
    bool m_end = false;
    bool m_failed = false;
    bool m_tooLarge = false;
};

// A zip file opened read-only with libzip.
class ZipArchive
{
public:
    ZipArchive() = default;
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;
    ~ZipArchive()
    {
        if (m_zip)
            zip_discard(m_zip);
    }

    bool open(const QString &path)
    {
        int error = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        return m_zip != nullptr;
    }

    // One part; nullptr when it is missing (refusal untouched) or cannot be
    // opened (refusal says why).
    std::unique_ptr<ZipPartDevice> part(const QString &name, QString *refusal) const
    {
        const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0)
            return nullptr;
        zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!file) {
            *refusal = QStringLiteral("无法读取工作簿的内容：") + name;
            return nullptr;
        }
        return std::make_unique<ZipPartDevice>(file);
    }

private:
    zip_t *m_zip = nullptr;
};

// Column number (0-based) of a reference like "AB12"; -1 beyond the sheet's
// last column (XFD).
int columnOf(QStringView reference)
{
    constexpr int LastColumn = 16384;
    int column = 0;
    for (const QChar c : reference) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            break;
        column = column * 26 + (c.unicode() - 'A' + 1);
        if (column > LastColumn)
            return -1;
    }
    return column - 1;
}

// The text of the <si> or <is> element the reader stands on (rich runs joined,
// phonetic runs skipped).
QString stringItem(QXmlStreamReader &xml)
{
    QString text;
    const QString end = xml.name().toString();
    int skip = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("rPh"))
            ++skip;
        else if (xml.isEndElement() && xml.name() == QLatin1String("rPh"))
            --skip;
        else if (xml.isStartElement() && xml.name() == QLatin1String("t") && skip == 0)
            text += xml.readElementText().left(MaxCellChars + 1 - text.size());   // too long is all that counts beyond
        else if (xml.isEndElement() && xml.name() == end)
            break;
    }
    return text;
}

QString sheetTarget(QIODevice *workbook, QIODevice *relations, const QString &sheetName)
{
    QString id;
    QXmlStreamReader book(workbook);
    while (!book.atEnd() && id.isEmpty()) {
        book.readNext();
        if (book.isStartElement() && book.name() == QLatin1String("sheet")
            && book.attributes().value(QLatin1String("name")) == sheetName) {
            for (const QXmlStreamAttribute &attribute : book.attributes())
                if (attribute.name() == QLatin1String("id"))
                    id = attribute.value().toString();
        }
    }
    if (id.isEmpty())
        return QString();
    QXmlStreamReader rels(relations);
    while (!rels.atEnd()) {
        rels.readNext();
        if (rels.isStartElement() && rels.name() == QLatin1String("Relationship")
            && rels.attributes().value(QLatin1String("Id")) == id) {
            QString target = rels.attributes().value(QLatin1String("Target")).toString();
            if (target.startsWith(QLatin1Char('/')))
                return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    return QString();
}

QDate dateOfCell(const Cell &cell)
{
    if (cell.number) {
        bool ok = false;
        const double serial = cell.text.toDouble(&ok);
        // Serial day numbers count from 1899-12-30 (the 1900 leap-year quirk included).
        if (ok && serial >= 1 && serial < 2958466)
            return QDate(1899, 12, 30).addDays(qint64(serial));
        return QDate();
    }
    const QString text = cell.text.trimmed();
    for (const char *format : {"yyyy-M-d", "yyyy/M/d", "yyyy.M.d", "yyyyMMdd"}) {
        const QDate date = QDate::fromString(text, QLatin1String(format));
        if (date.isValid())
            return date;
    }
    return QDate();
}

// The amount of a points or stored-value cell, as NumberFormat shows it: 0 for
// an empty cell; nullopt (why then says so) for a text that is not a number or
// an amount beyond what a balance holds (inf, 1E+20).
template <AmountKind Kind>
std::optional<FixedAmount<Kind>> amountOfCell(const Cell &cell, QString *why)
{
    using Amount = FixedAmount<Kind>;
    const QString text = cell.text.trimmed();
    if (text.isEmpty())
        return Amount();
    std::optional<Amount> amount = Amount::parse(text);
    if (!amount) {
        // A number written with an exponent ("1.5E-3") is the number it is.
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok || std::isnan(value)) {
            *why = QStringLiteral("积分或储值不是数字");
            return std::nullopt;
        }
        if (std::isfinite(value) && std::abs(value) <= double(Amount::MaxYuan))
            amount = Amount::parse(QString::number(value, 'f', 6));
        if (!amount) {
            *why = QStringLiteral("积分或储值超出范围（最多 %1）").arg(Amount::MaxYuan);
            return std::nullopt;
        }
    }
    return amount->displayed();
}

// Imports one row; empty on success, else why it failed.
QString importRow(const QSqlDatabase &db, const Row &row, const QString &passwordHash, const IssueContext &issuer)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (it.key() >= ResultColumn)
            continue;
        if (it->formula)
            return QStringLiteral("单元格含有公式，请只填写数值");
        if (it->merged)
            return QStringLiteral("含有合并的单元格，请取消合并后逐行填写");
        if (it->text.size() > MaxCellChars)
            return QStringLiteral("单元格内容过长");
    }
    const QString categoryId = CategoryIdFromCell(row.value(0).text);
    if (categoryId == QLatin1String("-1") || categoryId.isEmpty())
        return QStringLiteral("会员分类不正确");
    if (!ScalarValue(QStringLiteral("Select ID from HuiYuanFenLei Where ID = :ID and PID <> 0"),
                     {{QStringLiteral("ID"), categoryId.toLongLong()}}, db)
             .isValid())
        return QStringLiteral("会员分类不存在");
    MemberInput input;
    input.PID = categoryId;
    input.Name = row.value(1).text.trimmed();
    input.Sex = row.value(2).text;
    input.CID = row.value(3).text.trimmed();
    QString why;
    const std::optional<Points> points = amountOfCell<AmountKind::Points>(row.value(4), &why);
    const std::optional<Money> stored = points ? amountOfCell<AmountKind::Money>(row.value(5), &why) : std::nullopt;
    if (!points || !stored)
        return why;
    input.JiFen = points->text();
    input.Mobile = row.value(6).text.trimmed();
    input.Phone = row.value(7).text.trimmed();
    input.RiLi = row.value(8).text.trimmed().isEmpty() ? QStringLiteral("农历") : row.value(8).text.trimmed();
    if (!row.value(9).text.trimmed().isEmpty()) {
        const QDate birthday = dateOfCell(row.value(9));
        if (!birthday.isValid())
            return QStringLiteral("生日不是日期（例如 1990-5-6）");
        input.HBirthday = QDateTime(birthday, QTime(0, 0));
        input.TiXing = true;
    } else {
        input.HBirthday = issuer.now.isValid() ? issuer.now : Clock::now();
    }
    input.BeiZhu = row.value(10).text.trimmed();
    input.PasswordHash = passwordHash;

    // The member and its stored value in one write: a refusal or failure leaves nothing.
    WriteGuard write(db);
    const MemberWrite issued = MemberRecords::issue(db, input, issuer);
    if (!issued)
        return issued.refusal.isEmpty() ? QStringLiteral("写入失败") : issued.refusal;
    if (!stored->isZero()) {
        const SqlQuery update = Exec(QStringLiteral("Update HuiYuan Set ChuZhi = :ChuZhi Where ID = :ID"),
                                     {{QStringLiteral("ChuZhi"), stored->toDb()}, {QStringLiteral("ID"), issued.id}}, db);
        if (update.rowsAffected() != 1)
            return QStringLiteral("写入失败");
    }
    write.commit();
    return QString();
}

// A rectangle of cells, 0-based columns and 1-based rows as the sheet counts them.
struct CellRange
{
    int firstColumn, firstRow, lastColumn, lastRow;
};

// "A2:C4" (or a single "B7").
std::optional<CellRange> rangeOf(QStringView reference)
{
    const auto corner = [](QStringView cell) -> std::optional<std::pair<int, int>> {
        qsizetype letters = 0;
        while (letters < cell.size() && cell.at(letters) >= QLatin1Char('A') && cell.at(letters) <= QLatin1Char('Z'))
            ++letters;
        bool ok = false;
        const int row = cell.mid(letters).toInt(&ok);
        if (letters == 0 || letters > 3 || !ok || row < 1)
            return std::nullopt;
        return std::pair{columnOf(cell), row};
    };
    const qsizetype colon = reference.indexOf(QLatin1Char(':'));
    const auto first = corner(colon < 0 ? reference : reference.left(colon));
    const auto last = corner(colon < 0 ? reference : reference.mid(colon + 1));
    if (!first || !last)
        return std::nullopt;
    return CellRange{qMin(first->first, last->first), qMin(first->second, last->second),
                     qMax(first->first, last->first), qMax(first->second, last->second)};
}

// Marks every cell of the read rows that lies in a merged range (one pass per
// column however many and however large the ranges are).
void markMerged(QList<Row> &rows, const QList<CellRange> &merges)
{
    if (merges.isEmpty() || rows.isEmpty())
        return;
    for (int column = 0; column < ResultColumn; ++column) {
        QList<int> depth(rows.size() + 1, 0);
        for (const CellRange &range : merges) {
            if (column < range.firstColumn || column > range.lastColumn)
                continue;
            const qsizetype from = qMax(range.firstRow, 2) - 2;
            const qsizetype to = qMin<qsizetype>(range.lastRow - 2, rows.size() - 1);
            if (from > to)
                continue;
            ++depth[from];
            --depth[to + 1];
        }
        int inside = 0;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            inside += depth.at(r);
            if (inside > 0)
                rows[r][column].merged = true;
        }
    }
}

// While a workbook is read: true to go on (asked every ReadCheckRows rows).
using ReadGoOn = std::function<bool()>;
constexpr int ReadCheckRows = 256;

// The rows (from row 2 on) of the sheet "会员信息" of an .xlsx workbook; nullopt
// also when goOn said stop. Bounded by what the workbook really holds: each part
// by the bytes read (MaxPartBytes), the rows by the sheet's limit and all of them
// together by ContentBudget, a gap of empty rows included.
std::optional<QList<Row>> readXlsxRows(const QString &path, QString *refusal, const ReadGoOn &goOn)
{
    const auto fail = [refusal](const QString &text) {
        *refusal = text;
        return std::nullopt;
    };
    ZipArchive zip;
    if (!zip.open(path))
        return fail(NotAWorkbook);
    const QString workbookName = QStringLiteral("xl/workbook.xml");
    const QString relationsName = QStringLiteral("xl/_rels/workbook.xml.rels");
    const std::unique_ptr<ZipPartDevice> workbook = zip.part(workbookName, refusal);
    const std::unique_ptr<ZipPartDevice> relations = zip.part(relationsName, refusal);
    if (!workbook || !relations)
        return fail(refusal->isEmpty() ? NotAWorkbook : *refusal);
    const QString target = sheetTarget(workbook.get(), relations.get(), MemberSheet);
    if (const QString why = workbook->refusal(workbookName) + relations->refusal(relationsName); !why.isEmpty())
        return fail(why);
    if (target.isEmpty())
        return fail(NoMemberSheet);

    qint64 budget = ContentBudget;
    QStringList shared;
    const QString stringsName = QStringLiteral("xl/sharedStrings.xml");
    if (const std::unique_ptr<ZipPartDevice> strings = zip.part(stringsName, refusal)) {
        QXmlStreamReader xml(strings.get());
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
                if (shared.size() % ReadCheckRows == 0 && !goOn())
                    return std::nullopt;
                shared << stringItem(xml);
                budget -= CellCharge + shared.constLast().size();
                if (budget < 0)
                    return fail(ContentTooLarge);
            }
        }
        if (const QString why = strings->refusal(stringsName); !why.isEmpty())
            return fail(why);
        if (xml.hasError())
            return fail(QStringLiteral("工作表内容有误，无法导入：") + xml.errorString());
    }
    if (!refusal->isEmpty())
        return fail(*refusal);
    const std::unique_ptr<ZipPartDevice> sheet = zip.part(target, refusal);
    if (!sheet)
        return fail(refusal->isEmpty() ? NoMemberSheet : *refusal);

    QList<Row> rows;
    QList<CellRange> merges;
    QXmlStreamReader xml(sheet.get());
    qint64 rowNumber = 0;
    int rowsSeen = 0;
    int cellColumn = 0;
    Row row;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("row")) {
            bool numbered = false;
            const qint64 r = xml.attributes().value(QLatin1String("r")).toLongLong(&numbered);
            rowNumber = numbered && r > 0 ? r : rowNumber + 1;
            if (rowNumber > MaxSheetRows)
                return fail(TooManyRows);
            row.clear();
            cellColumn = 0;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("row")) {
            if (rowsSeen++ % ReadCheckRows == 0 && !goOn())
                return std::nullopt;
            if (rowNumber >= 2) {
                // The rows in between are there too, empty: each costs its share.
                budget -= RowCharge * qMax<qint64>(1, rowNumber - 1 - rows.size());
                if (budget < 0)
                    return fail(ContentTooLarge);
                while (rows.size() < rowNumber - 2)
                    rows << Row();
                rows << row;
            }
        } else if (xml.isStartElement() && xml.name() == QLatin1String("mergeCell")) {
            if (const std::optional<CellRange> range = rangeOf(xml.attributes().value(QLatin1String("ref")))) {
                merges << *range;
                budget -= CellCharge;
                if (budget < 0)
                    return fail(ContentTooLarge);
            }
        } else if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            const QStringView reference = xml.attributes().value(QLatin1String("r"));
            const int column = reference.isEmpty() ? cellColumn : columnOf(reference);
            cellColumn = column + 1;
            const QString type = xml.attributes().value(QLatin1String("t")).toString();
            Cell cell;
            cell.number = type.isEmpty() || type == QLatin1String("n");
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                    break;
                if (!xml.isStartElement())
                    continue;
                if (xml.name() == QLatin1String("f")) {
                    cell.formula = true;
                    xml.readElementText();
                } else if (xml.name() == QLatin1String("v")) {
                    const QString value = xml.readElementText();
                    cell.text = type == QLatin1String("s") ? shared.value(value.toInt()) : value.left(MaxCellChars + 1);
                } else if (xml.name() == QLatin1String("is")) {
                    cell.text = stringItem(xml);
                }
            }
            if (column >= 0 && column < ImportColumns) {
                // A shared text counts wherever it is used: every use is written again.
                budget -= CellCharge + cell.text.size();
                if (budget < 0)
                    return fail(ContentTooLarge);
                row.insert(column, cell);
            }
        }
    }
    if (const QString why = sheet->refusal(target); !why.isEmpty())
        return fail(why);
    if (xml.hasError())
        return fail(QStringLiteral("工作表内容有误，无法导入：") + xml.errorString());
    markMerged(rows, merges);
    return rows;
}

// The rows (from row 2 on) of the sheet "会员信息" of an .xls (BIFF) workbook,
// read by the reading program in a process of its own (XlsReader): dates come
// as "YYYY-MM-DD" texts, numbers as numbers; nullopt also when goOn said stop.
std::optional<QList<Row>> readXlsRows(const QString &path, QString *refusal, const ReadGoOn &goOn)
{
    const auto fail = [refusal](const QString &text) {
        *refusal = text;
        return std::nullopt;
    };
    // The reading program holds the whole workbook in memory.
    if (QFileInfo(path).size() > MaxPartBytes)
        return fail(TooLarge);
    XlsCellStream::Sheet sheet;
    switch (XlsReader::read(path, MemberSheet, ImportColumns, goOn, &sheet)) {
    case XlsReader::Result::Read:
        break;
    case XlsReader::Result::Stopped:
        return std::nullopt;
    case XlsReader::Result::NoSuchSheet:
        return fail(NoMemberSheet);
    case XlsReader::Result::Unreadable:
        return fail(QStringLiteral("无法读取工作簿的内容！"));
    case XlsReader::Result::TooLarge:
        return fail(TooLarge);
    case XlsReader::Result::ReaderMissing:
        return fail(QStringLiteral("无法读取 .xls 工作簿：找不到读取程序 CorvaneXlsReader，请重新安装本程序！"));
    case XlsReader::Result::NotAWorkbook:
        return fail(NotAWorkbook);
    }
    QList<Row> rows;
    for (qsizetype r = 1; r < sheet.rows.size(); ++r) {
        Row row;
        for (auto it = sheet.rows.at(r).cbegin(); it != sheet.rows.at(r).cend(); ++it) {
            Cell cell;
            cell.number = it->kind == XlsCellStream::Kind::Number;
            cell.text = it->text;
            if (it->kind == XlsCellStream::Kind::Date) {
                // A date without time of day reads as the date it is; anything else as its text.
                const QDate date = QDate::fromString(it->text.left(10), Qt::ISODate);
                const bool wholeDay = it->text.size() == 10 || it->text.mid(10) == QLatin1String(" 00:00:00");
                if (date.isValid() && wholeDay)
                    cell.text = ShortDateText(date);
            }
            row.insert(it.key(), cell);
        }
        rows << row;
    }
    for (const XlsSheetMarks::Place &place : std::as_const(sheet.marks.formulas))
        if (place.row >= 1 && place.row <= quint32(rows.size()) && place.column < ImportColumns)
            rows[place.row - 1][place.column].formula = true;
    QList<CellRange> merges;
    for (const XlsSheetMarks::Range &range : std::as_const(sheet.marks.merged))
        merges << CellRange{range.firstColumn, int(range.firstRow) + 1, range.lastColumn, int(range.lastRow) + 1};
    markMerged(rows, merges);
    return rows;
}

// Where the results go: the workbook read is never written; its results go to
// "<name>_导入结果.xlsx" beside it.
QString resultFileFor(const QString &path)
{
    const QFileInfo file(path);
    return file.absolutePath() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral("_导入结果.xlsx");
}

using SheetReader = std::optional<QList<Row>> (*)(const QString &path, QString *refusal, const ReadGoOn &goOn);

// The reader for the file's kind, told by its first bytes (a zip is an .xlsx
// workbook, a compound file an .xls one); nullptr for anything else.
SheetReader readerFor(const QString &path, QString *refusal)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *refusal = QStringLiteral("无法打开文件：") + path;
        return nullptr;
    }
    const QByteArray head = file.read(8);
    if (head.startsWith("PK\x03\x04"))
        return readXlsxRows;
    if (head == QByteArray::fromHex("d0cf11e0a1b11ae1"))
        return readXlsRows;
    *refusal = NotAWorkbook;
    return nullptr;
}

} // namespace

MemberImportSettings MemberImportSettings::current()
{
    MemberImportSettings settings;
    settings.issuer = IssueContext::current(Db::connection());
    settings.defaultPassword = CardPassword::defaultPassword();
    return settings;
}

int ImportMembers(const QString &path, QString *message, QString *resultFile)
{
    return ImportMembers(Db::connection(), path, MemberImportSettings::current(), message, resultFile);
}

int ImportMembers(const QSqlDatabase &db, const QString &path, const MemberImportSettings &settings,
                  QString *message, QString *resultFile)
{
    const auto fail = [message](const QString &text) {
        if (message)
            *message = text;
        return -1;
    };
    QString refusal;
    const SheetReader reader = readerFor(path, &refusal);
    if (!reader)
        return fail(refusal);
    // While the workbook is read the progress shows no total; a stop then leaves
    // everything as it was.
    bool stopped = false;
    const std::optional<QList<Row>> read = reader(path, &refusal, [&settings, &stopped] {
        stopped = settings.progress && !settings.progress(0, 0);
        return !stopped;
    });
    if (stopped)
        return 0;
    if (!read)
        return fail(refusal);
    const QList<Row> &rows = *read;
    const auto goOn = [&settings, &rows](int done) {
        return !settings.progress || settings.progress(done, int(rows.size()));
    };
    if (!goOn(0))
        return 0;

    // The results are written beside the workbook row by row as the rows are
    // imported (a row is held only while it is imported), and put in place once
    // the members are in. A results workbook that cannot be written is said, not
    // reported as a failed import (that would have the user import them again).
    const QString results = resultFileFor(path);
    QString failure;
    auto writer = std::make_unique<MemberWorkbookWriter>();
    if (!writer->begin(db, results, &failure))
        writer.reset();
    int done = 0;
    int failures = 0;
    // One write for the file; each row is a level of its own inside it, undone
    // alone when the row fails.
    WriteGuard fileWrite(db);
    // Every imported card gets the default password: its strong hash is made once.
    const QString passwordHash = CardPassword::hash(settings.defaultPassword);
    for (const Row &row : std::as_const(rows)) {
        const Cell name = row.value(1);
        if (name.text.trimmed().isEmpty() && !name.merged && !name.formula)
            break;   // the first row without a name ends the list
        QString reason;
        try {
            reason = importRow(db, row, passwordHash, settings.issuer);
        } catch (const DbError &error) {
            qCWarning(lcMembers).noquote() << "member import row:" << error.text();
            reason = error.text();
        }
        if (!reason.isEmpty())
            ++failures;
        if (writer) {
            QStringList values;
            for (int c = 0; c < ResultColumn; ++c)
                values << row.value(c).text.left(MaxCellChars);
            // A birthday kept as a day number is written back as the date it is.
            if (row.value(9).number && dateOfCell(row.value(9)).isValid())
                values[9] = ShortDateText(dateOfCell(row.value(9)));
            values << (reason.isEmpty() ? QStringLiteral("导入成功") : QString::fromUtf8(ImportFailedText)) << reason;
            writer->addRow(values);
        }
        // Stopped: the file's write is undone as a whole when fileWrite goes,
        // the unfinished results with the writer.
        if (!goOn(++done))
            return 0;
    }
    if (writer && !writer->close(&failure))
        writer.reset();
    try {
        fileWrite.commit();
    } catch (const DbError &error) {
        return fail(error.text());
    }
    if (writer && !writer->place(&failure))
        writer.reset();
    if (!writer) {
        qCWarning(lcMembers).noquote() << "member import results:" << failure;
        if (message)
            *message = QString::fromUtf8(ResultsNotWrittenText) + failure;
        return failures + 1;
    }
    if (resultFile)
        *resultFile = results;
    return failures + 1;
}
