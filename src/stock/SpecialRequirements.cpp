/*
 * Maintains the rows of TeShuYaoQiu. add and save both trim the two texts and run the same checks
 * in the same order before they write anything. Only add refuses a name that already exists.
 * groups and namesOf read the table for the counter's picker. Database failures from Exec and
 * ScalarValue are not caught here.
 */
#include "SpecialRequirements.h"

#include "ColumnWidths.h"
#include "Database.h"

namespace {

// The checks Add and Save share, group first.
RequirementResult checkTexts(const QString &groupName, const QString &name)
{
    // The order of the checks decides which message is shown: when both fields are empty, the
    // group message wins.
    if (groupName.isEmpty())
        return {false, QStringLiteral("请填写特殊要求所在分组！")};
    if (name.isEmpty())
        return {false, QStringLiteral("请填写特殊要求！")};
    const QString table = QStringLiteral("TeShuYaoQiu");
    // Length is counted in UCS-4 code points, so a character outside the BMP counts as one and not
    // as two UTF-16 units. The limit is read from ColumnWidths at run time.
    if (groupName.toUcs4().size() > ColumnWidths::width(table, QStringLiteral("GroupName")))
        return {false, QStringLiteral("特殊要求所在分组不能超过50个字！")};
    if (name.toUcs4().size() > ColumnWidths::width(table, QStringLiteral("Name")))
        return {false, QStringLiteral("特殊要求不能超过50个字！")};
    return {true, QString()};
}

} // namespace

SqlStatement SpecialRequirements::list()
{
    return {QStringLiteral("Select * from TeShuYaoQiu"), {}};
}

RequirementResult SpecialRequirements::add(const QString &groupName, const QString &name)
{
    const QString group = groupName.trimmed();
    const QString text = name.trimmed();
    if (RequirementResult check = checkTexts(group, text); !check.ok)
        return check;
    // The match is on the trimmed name across all groups, so a name that is already used in
    // another group is refused as well.
    if (ScalarValue(QStringLiteral("Select count(*) from TeShuYaoQiu Where Name = :Name"),
                    {{QStringLiteral("Name"), text}})
            .toInt()
        > 0)
        return {false, QStringLiteral("已有重名要求不能继续添加！")};
    Exec(QStringLiteral("Insert Into TeShuYaoQiu(Name, GroupName, Flag)values(:Name, :GroupName, 0)"),
         {{QStringLiteral("Name"), text}, {QStringLiteral("GroupName"), group}});
    return {true, QString()};
}

RequirementResult SpecialRequirements::save(qint64 id, const QString &groupName, const QString &name)
{
    // Checked before the texts, so this message takes priority over any field message.
    if (id < 0)
        return {false, QStringLiteral("没有需要保存的记录，请先添加！")};
    const QString group = groupName.trimmed();
    const QString text = name.trimmed();
    if (RequirementResult check = checkTexts(group, text); !check.ok)
        return check;
    // The number of affected rows is not checked: an id with no matching row still returns ok.
    Exec(QStringLiteral("Update TeShuYaoQiu Set GroupName = :GroupName, Name = :Name Where ID = :ID"),
         {{QStringLiteral("GroupName"), group}, {QStringLiteral("Name"), text}, {QStringLiteral("ID"), id}});
    return {true, QString()};
}

void SpecialRequirements::remove(qint64 id)
{
    Exec(QStringLiteral("Delete from TeShuYaoQiu where ID = :ID"), {{QStringLiteral("ID"), id}});
}

QStringList SpecialRequirements::groups()
{
    QStringList result;
    // Groups come out in the order of their earliest row. For example, rows 1 "A", 2 "B", 3 "A"
    // give A, B.
    SqlQuery query = Exec(QStringLiteral("Select GroupName From TeShuYaoQiu group by GroupName order by min(ID)"));
    while (query.next())
        result << query.value(0).toString();
    return result;
}

QStringList SpecialRequirements::namesOf(const QString &groupName)
{
    QStringList result;
    // The group name is matched exactly as passed; it is not trimmed here.
    SqlQuery query = Exec(QStringLiteral("Select Name From TeShuYaoQiu Where GroupName = :GroupName order by ID"),
                          {{QStringLiteral("GroupName"), groupName}});
    while (query.next())
        result << query.value(0).toString();
    return result;
}
