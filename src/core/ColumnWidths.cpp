/*
 * Builds, on first use, a map from lower-cased "table.column" to the VARCHAR width declared in the
 * schema resource's CREATE TABLE statements, and checks values against it before they are written.
 * width() reads that map through a per-thread cache keyed by the names as the caller spells them.
 * tooLong() walks a value map and reports the first string whose character count exceeds its
 * width. require() turns that report into a thrown DbError, and message() builds the user-facing
 * text, naming the column by its label when one is listed.
 */
#include "ColumnWidths.h"

#include "Database.h"
#include "Schema.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Lower-cases both parts, so "ShangPin.Name" and "shangpin.name" reach the same entry.
QString key(const QString &table, const QString &column)
{
    return table.toLower() + QLatin1Char('.') + column.toLower();
}

// "table.column" (lower case, as SQL names compare) -> declared width, from the
// CREATE TABLE statements of the shipped schema.
QHash<QString, int> readWidths()
{
    QHash<QString, int> widths;
    // Group 1 is the table name without its optional quotes. Group 2 is everything between the
    // first "(" and the last ")" before an optional semicolon. DotMatchesEverything lets that body
    // span lines.
    static const QRegularExpression createTable(QStringLiteral(R"re(CREATE\s+TABLE\s+"?(\w+)"?\s*\((.*)\)\s*;?\s*$)re"),
                                                QRegularExpression::CaseInsensitiveOption
                                                    | QRegularExpression::DotMatchesEverythingOption);
    // A column counts only at the start of the body or right after a comma. So "beizhu
    // VARCHAR(255)" is found, but a VARCHAR that follows other words after a comma is not.
    static const QRegularExpression textColumn(QStringLiteral(R"re((?:^|,)\s*"?(\w+)"?\s+VARCHAR\s*\(\s*(\d+)\s*\))re"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Statements that are not CREATE TABLE fail the match below and are skipped.
    for (const QString &statement : SplitSqlScript(ReadSqlResource(QStringLiteral("schema.sql")))) {
        const QRegularExpressionMatch table = createTable.match(statement.trimmed());
        if (!table.hasMatch())
            continue;
        const QString body = table.captured(2);
        for (auto it = textColumn.globalMatch(body); it.hasNext();) {
            const QRegularExpressionMatch column = it.next();
            // A repeated table.column keeps the last width read. For example, "beizhu
            // VARCHAR(255)" inside CREATE TABLE SellRecord gives the key "sellrecord.beizhu" with
            // the value 255.
            widths.insert(key(table.captured(1), column.captured(1)), column.captured(2).toInt());
        }
    }
    return widths;
}

const QHash<QString, int> &widths()
{
    // A function-local static, so the schema is parsed on the first call only, and C++ runs that
    // initialization once even when threads race for it.
    static const QHash<QString, int> all = readWidths();
    return all;
}

// What the user calls the columns that writers fill from typed text.
QString label(const QString &column)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("name"), QStringLiteral("名称")},
        {QStringLiteral("bianhao"), QStringLiteral("编号")},
        {QStringLiteral("danwei"), QStringLiteral("单位")},
        {QStringLiteral("beizhu"), QStringLiteral("备注")},
        {QStringLiteral("pinyin"), QStringLiteral("拼音")},
        {QStringLiteral("baozhiqi"), QStringLiteral("保质期")},
        {QStringLiteral("uid"), QStringLiteral("操作员")},
        {QStringLiteral("username"), QStringLiteral("操作员")},
        {QStringLiteral("seller"), QStringLiteral("收银员")},
        {QStringLiteral("daogou"), QStringLiteral("导购")},
        {QStringLiteral("kouwei"), QStringLiteral("特殊要求")},
        {QStringLiteral("chicun"), QStringLiteral("尺寸")},
        {QStringLiteral("groupname"), QStringLiteral("分组")},
        {QStringLiteral("phone"), QStringLiteral("电话")},
        {QStringLiteral("email"), QStringLiteral("电子邮件")},
        {QStringLiteral("pids"), QStringLiteral("分类")},
        {QStringLiteral("operate"), QStringLiteral("操作")},
        {QStringLiteral("sellnum"), QStringLiteral("单号")},
        {QStringLiteral("huiyuankahao"), QStringLiteral("会员卡号")},
        {QStringLiteral("cid"), QStringLiteral("卡号")},
        {QStringLiteral("mobile"), QStringLiteral("手机")},
    };
    // A column with no listed label falls back to its own name, so the message still names
    // something.
    return labels.value(column.toLower(), column);
}

} // namespace

int ColumnWidths::width(const QString &table, const QString &column)
{
    // Writers ask for the same few names on every write (a scan asks twenty): the
    // answers are kept per thread under the names as the writer spells them.
    thread_local QHash<QString, QHash<QString, int>> asked;
    // operator[] creates the table's inner hash on its first ask. A cached 0 also stops unknown
    // columns from being looked up again.
    QHash<QString, int> &columns = asked[table];
    const auto known = columns.constFind(column);
    if (known != columns.cend())
        return *known;
    // Gives 0 for a column without a VARCHAR width and for a name missing from the schema; tooLong
    // treats both as unlimited.
    const int declared = widths().value(key(table, column), 0);
    columns.insert(column, declared);
    return declared;
}

std::optional<ColumnWidths::Excess> ColumnWidths::tooLong(const QString &table, const QVariantMap &values)
{
    // QVariantMap iterates in key order, so "first" means the too-long column whose name sorts
    // first.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Only QString values are checked; numbers, byte arrays and null variants pass unchecked.
        if (it.value().typeId() != QMetaType::QString)
            continue;
        const QString text = it.value().toString();
        const int limit = width(table, it.key());
        // UTF-16 units are never fewer than characters: only a long text is counted.
        if (limit <= 0 || text.size() <= limit)
            continue;
        // Counts code points. With a limit of 200, a text of 300 UTF-16 units made of 150
        // surrogate pairs passes the size test above, yet it is 150 characters here and fits.
        const qsizetype length = text.toUcs4().size();
        if (length > limit)
            return Excess{it.key(), message(it.key(), limit, length)};
    }
    return std::nullopt;
}

void ColumnWidths::require(const QString &table, const QVariantMap &values)
{
    // Throws for the first offending column only; the other columns are not reported.
    if (const std::optional<Excess> excess = tooLong(table, values))
        throw DbError(excess->message);
}

QString ColumnWidths::message(const QString &column, int width, qsizetype length)
{
    // The arguments fill %1 with the label, %2 with the width and %3 with the actual length.
    return QStringLiteral("%1不能超过%2个字符（现有%3个）！").arg(label(column)).arg(width).arg(length);
}
