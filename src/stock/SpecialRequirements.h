#pragma once

#include "SqlStatement.h"

#include <QString>
#include <QStringList>

struct RequirementResult
{
    bool ok = false;
    QString message;   // the refusal to show; empty when ok
};

// The catalogue of special requirements (table TeShuYaoQiu): short texts such as a
// decoration or a wording, sorted into named groups, that the counter attaches to
// basket lines. Names are unique when added (renaming may make them equal).
// Nothing here shows a prompt; database failures throw DbError.
class SpecialRequirements
{
public:
    static SqlStatement list();   // "Select * from TeShuYaoQiu"

    // Adds a requirement (trimmed texts): "请填写特殊要求所在分组！", "请填写特殊要求！",
    // "已有重名要求不能继续添加！" or a refusal of a text longer than the column.
    static RequirementResult add(const QString &groupName, const QString &name);
    // Saves group and name over row id; id < 0 (no row): "没有需要保存的记录，请先添加！".
    static RequirementResult save(qint64 id, const QString &groupName, const QString &name);
    static void remove(qint64 id);

    // For the counter's picker: the groups, and the requirements of one group, in table order.
    static QStringList groups();
    static QStringList namesOf(const QString &groupName);
};
