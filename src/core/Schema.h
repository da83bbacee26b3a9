#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Creates a new shop database at path, at the current schema version, with its
// seed rows (built-in account, permission tree, category roots). Throws DbError.
void CreateDatabase(const QString &path);

// Creates the lookup indexes that are missing and drops those an earlier release
// had in their place, and the triggers that keep the upload's change numbers
// (after creation and upgrades).
void ApplyIndexes(const QSqlDatabase &db);
// True when the database lacks one of this release's indexes or triggers or still
// has an index it replaces (a database of the current version made by an earlier build).
bool IndexesOutdated(const QSqlDatabase &db);

// Runs the statements of a script (statements end with ';' at a line end; "--" lines are comments).
void RunSqlScript(const QSqlDatabase &db, const QString &script);
QStringList SplitSqlScript(const QString &script);

// Text of a script shipped inside the program (":/sql/…").
QString ReadSqlResource(const QString &name);

// Permission string granting every code of the QuanXian tree, in tree order.
QString AllPermissionsString(const QSqlDatabase &db);

// Brings the database to the current schema version. Mode 1 at start-up,
// mode 0 after a data restore (ends with a restart).
void UpgradeDatabase(int mode);
