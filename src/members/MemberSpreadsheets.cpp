#include "MemberSpreadsheets.h"

#include "Database.h"
#include "WholeDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <unistd.h>

namespace {

const QString MemberSheet = QStringLiteral("会员信息");
const char *const ListSheet = "分类";
constexpr lxw_row_t LastTemplateRow = 65535;

QStringList categoryItems()
{
    QStringList items;
    SqlQuery rows = Exec(QStringLiteral("Select * from HuiYuanFenLei Where PID <> 0"));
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
        LogError("member category list", error.text());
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

// Writes the member workbook at path (beside it, then renamed into place): the
// headings, lists and formats, and the given rows as text from row 2 on.
int writeMemberWorkbook(const QString &path, const QList<QStringList> &rows, QString *failure)
{
    const auto fail = [failure](const QString &text) {
        if (failure)
            *failure = text;
        return -1;
    };
    QStringList categories;
    try {
        categories = categoryItems();
    } catch (const DbError &error) {
        return fail(error.text());
    }
    const QFileInfo target(path);
    // Created exclusively with mode 0600 beside the target; libxlsxwriter fills it.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.member-template-XXXXXX.tmp"));
    if (!temp.open())
        return fail(QStringLiteral("无法创建文件：") + path);
    temp.close();
    const QByteArray tempName = QFile::encodeName(temp.fileName());

    lxw_workbook *book = workbook_new(tempName.constData());
    if (!book)
        return fail(QStringLiteral("无法创建文件：") + path);
    const QByteArray sheetName = MemberSheet.toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(book, sheetName.constData());
    lxw_worksheet *lists = workbook_add_worksheet(book, ListSheet);

    lxw_format *heading = workbook_add_format(book);
    format_set_bold(heading);
    format_set_bg_color(heading, 0xC0C0C0);
    format_set_border(heading, LXW_BORDER_THIN);
    lxw_format *text = workbook_add_format(book);
    format_set_num_format(text, "@");

    const char *headings[] = {"会员分类", "姓名", "性别", "卡号", "积分", "储值", "手机",
                              "电话", "生日历法", "生日", "备注", "导入结果", "失败原因"};
    const double widths[] = {16, 12, 6, 16, 8, 10, 14, 14, 10, 12, 24, 10, 30};
    for (lxw_col_t c = 0; c < ImportColumns; ++c) {
        const bool textColumn = c == 3 || c == 6 || c == 7 || c == 9;
        worksheet_set_column(sheet, c, c, widths[c], textColumn ? text : nullptr);
        worksheet_write_string(sheet, 0, c, headings[c], heading);
    }
    worksheet_freeze_panes(sheet, 1, 0);
    lxw_format *failed = workbook_add_format(book);
    format_set_bg_color(failed, 0xC0C0C0);
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &row = rows.at(r);
        for (int c = 0; c < row.size() && c < ImportColumns; ++c) {
            if (row.at(c).isEmpty())
                continue;
            const QByteArray value = row.at(c).toUtf8();
            const bool failMark = c == ResultColumn && row.at(c) == QLatin1String(ImportFailedText);
            worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), value.constData(), failMark ? failed : text);
        }
    }

    bool ok = true;
    for (int i = 0; i < categories.size(); ++i) {
        const QByteArray item = categories.at(i).toUtf8();
        ok = ok && worksheet_write_string(lists, lxw_row_t(i), 0, item.constData(), nullptr) == LXW_NO_ERROR;
    }
    worksheet_hide(lists);
    worksheet_activate(sheet);
    const QByteArray categoryRange = QStringLiteral("=%1!$A$1:$A$%2")
                                         .arg(QString::fromUtf8(ListSheet))
                                         .arg(qMax<qsizetype>(1, categories.size()))
                                         .toUtf8();
    const char *sexes[] = {"男", "女", nullptr};
    const char *calendars[] = {"阳历", "农历", nullptr};
    ok = ok && addList(sheet, 0, nullptr, categoryRange) && addList(sheet, 2, sexes, {})
         && addList(sheet, 8, calendars, {});
    const lxw_error closed = workbook_close(book);
    if (!ok || closed != LXW_NO_ERROR)
        return fail(QStringLiteral("无法写入文件：") + path
                    + (closed != LXW_NO_ERROR ? QStringLiteral("（") + QString::fromUtf8(lxw_strerror(closed))
                                                    + QStringLiteral("）")
                                              : QString()));
    QFile written(temp.fileName());
    if (!written.open(QIODevice::ReadWrite) || ::fsync(written.handle()) != 0)
        return fail(QStringLiteral("无法写入文件：") + path);
    written.close();
    const QString replaced = ReplaceFile(temp.fileName(), target.absoluteFilePath());
    if (!replaced.isEmpty())
        return fail(replaced);
    temp.setAutoRemove(false);
    return 1;
}

} // namespace

int PrepareMemberTemplate(const QString &path, QString *failure)
{
    return writeMemberWorkbook(path, {}, failure);
}
