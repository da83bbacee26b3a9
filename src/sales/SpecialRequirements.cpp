/*
 * Reads the requirement groups from TeShuYaoQiu and converts a line's stored requirement text to
 * and from its list of names.
 */
#include "SpecialRequirements.h"

#include "Database.h"

QList<RequirementGroup> LoadRequirementGroups()
{
    QList<RequirementGroup> groups;
    // One query reads the distinct group names, then one query per group reads its names in ID
    // order. The groups stay in the order the distinct query returns them.
    SqlQuery names = Exec(QStringLiteral("Select Distinct GroupName From TeShuYaoQiu"));
    while (names.next())
        groups.append({names.value(0).toString(), {}});
    for (RequirementGroup &group : groups) {
        SqlQuery items = Exec(QStringLiteral("Select * From TeShuYaoQiu Where GroupName = :GroupName order by ID"),
                              {{QStringLiteral("GroupName"), group.GroupName}});
        while (items.next())
            group.Names << items.value(QStringLiteral("Name")).toString();
    }
    return groups;
}

QStringList SplitRequirements(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Blank text gives no names rather than one empty name. The parts are not trimmed, so "a, b"
    // yields "a" and " b".
    return trimmed.isEmpty() ? QStringList() : trimmed.split(QLatin1Char(','));
}

QString JoinRequirements(const QStringList &names)
{
    return names.join(QLatin1Char(','));
}
