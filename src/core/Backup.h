#pragma once

#include <QDateTime>
#include <QString>

// The proposed file name of a backup taken at dt:
// "Corvane_V4.9[2011-02-16 09：05：30].db" (full-width colons: file names cannot hold ':').
QString ProposedBackupFileName(const QDateTime &dt);

// Writes a consistent copy of the shop database to file (overwriting it), remembers
// the file for the user (DBPath) and tells the user how it went. True when written.
bool BackupDatabaseTo(const QString &file);
