#pragma once

#include <QDateTime>
#include <QString>

// The proposed file name of a backup taken at dt:
// "Corvane_V4.9[2011-02-16 09：05：30].db" (full-width colons: file names cannot hold ':').
QString ProposedBackupFileName(const QDateTime &dt);

// Writes a consistent copy of the shop database to file (replacing it atomically;
// the database itself, its companions and files in the data folder are refused),
// remembers the file for the user (DBPath) and tells the user how it went. True
// when written.
bool BackupDatabaseTo(const QString &file);

// The backup file this user wrote last (per-user setting DBPath), where the
// restore's open dialog starts.
QString LastBackupFile();

// Restores the backup in file: checks it (it opens, passes the integrity check,
// has its version row), keeps the database in the safety copy, copies the backup
// in and runs the upgrade after a restore, which restarts the program (or puts
// the safety copy back when the backup is newer or the upgrade fails). Returns
// the refusal text when the file was not restored (the database is unchanged),
// else an empty text.
QString RestoreDatabaseFrom(const QString &file);

// Deletes every row left from trying the program out, in one write: all tables
// but Config, QuanXian, Users and Versions (and names holding "V_"); of the goods
// and member categories the top level stays. Then HasClear is set for the user.
// False (nothing changed, the connection closed) when it failed.
bool ClearTestData();
