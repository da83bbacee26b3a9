#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The special requirements offered for a basket line, grouped; a line holds at
// most one requirement of each group, stored as the names joined by ",".
struct RequirementGroup
{
    QString GroupName;
    QStringList Names;
};

QList<RequirementGroup> LoadRequirementGroups();

// The names in a line's text (split at "," after trimming).
QStringList SplitRequirements(const QString &text);
QString JoinRequirements(const QStringList &names);
