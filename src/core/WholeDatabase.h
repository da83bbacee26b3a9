#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

// Operations on the shop database as one file: first creation, backup, restore,
// compaction and the checks before the program opens it.
//
// Whenever the program stops, the shop's data is either as it was or as it is
// meant to become: a new file is written under a name created exclusively (mode
// 0600) in its final folder, synced, and put in place with one atomic rename;
// the live database itself is only ever written through SQLite (the online-backup
// API), never deleted or copied over. These functions use their own SQLite
// connections and no application globals, so they run on any thread.

// What a database file at start turns out to be.
enum class DatabaseFileState {
    Missing,     // no file
    Empty,       // a file without any table (a creation that never finished)
    Shop,        // a database with the Versions table
    Foreign,     // an SQLite database of something else
    Unreadable,  // not a database, or it cannot be opened
};
DatabaseFileState InspectDatabaseFile(const QString &path, QString *detail = nullptr);

// Creates the database at path, which must be missing or Empty: build(file) fills a
// new file beside it (and throws on failure), which then takes the name path. A
// start after a crash finds either no database or a complete one. Empty on success.
QString CreateDatabaseFile(const QString &path, const std::function<void(const QString &)> &build);

// The compaction's temporary file and the upgrade's safety copy beside the database.
QString CompactionFilePath(const QString &databasePath);
QString SafetyCopyPath(const QString &databasePath);

// Refusal text when the database is missing or empty while the compaction file or
// the safety copy still lies beside it (that file may hold the shop's data: a new
// empty shop must not be created in its place). Empty when the start may go on.
QString LeftoverRefusal(const QString &databasePath);

// Refusal text when target may not receive a backup of the database: the database
// itself or one of its companions (compared by device and inode as well as by
// path) or any file inside the database's folder. Empty when the target is fine.
QString BackupTargetRefusal(const QString &databasePath, const QString &target);

// Writes a consistent copy of the database (as of the moment it starts, safe while
// other programs write) to target, replacing it atomically. Empty on success, else
// the reason. Does not check the target (see BackupTargetRefusal).
QString WriteDatabaseCopy(const QString &databasePath, const QString &target);

// Refusal text when file is not a backup that can be restored: it must open as
// SQLite, pass the integrity check and hold exactly one Versions row.
QString CheckBackupFile(const QString &file);

// Compacts the database into a new file and puts that in place of the old one.
// 1 compacted, 0 file missing, -1 in use by another program (file untouched).
// Other failures return -2 with the reason in failure; the database is then untouched.
int CompactDatabaseFile(const QString &path, QString *failure = nullptr);

// Copies the backup file into the database (which no other program may have
// open) after keeping the database as it was in the safety copy, and marks the
// restored database (UploadHeldAfterRestore). Empty on success, else the refusal or
// failure; the database is unchanged then.
QString RestoreDatabaseFile(const QString &backup, const QString &databasePath);

// A restored database has the ID counters and upload marks of the backup's day: a
// chain's head office may hold other rows under its IDs and miss rows it counts as
// uploaded. The restore leaves a shop-wide mark in it that holds the chain's upload
// until the user has decided whether everything is uploaded again.
bool UploadHeldAfterRestore(const QSqlDatabase &db);
// Takes the mark away (in the caller's write when one is open).
void ReleaseUploadAfterRestore(const QSqlDatabase &db);

// Copies the safety copy back into the database through SQLite and then deletes
// it. Empty on success, else the reason (the safety copy is then kept).
QString PutBackSafetyCopy(const QString &databasePath);

// Writes a safety copy of the database (replacing an older one). Empty on success.
QString WriteSafetyCopy(const QString &databasePath);

// Refusal text when another program has the database open (empty: this process
// could have it alone). Opens nothing that stays open.
QString ExclusiveAccessRefusal(const QString &databasePath);

// Replaces target by temp with one atomic rename and syncs the folder. Empty on success.
QString ReplaceFile(const QString &temp, const QString &target);

// Syncs the finished file temp (written by a library that does not sync) and
// then replaces target by it as ReplaceFile does. Empty on success, else the reason.
QString SyncAndReplaceFile(const QString &temp, const QString &target);

// Writes bytes as the new content of target: a private temporary file (0600, created
// exclusively) in target's folder, synced, then renamed over target. Empty on success;
// on failure target is as it was and no temporary file stays.
QString WriteFileReplacing(const QString &target, const QByteArray &bytes);

// Makes the data folder private to the user (0700), creating it when missing.
void SecureDataFolder(const QString &folder);

// Removes the temp files (and their companions) that a copy, a compaction or a
// creation killed part-way left in folder, once they are older than minAge, so a
// copy still being written by a running program is never touched. Returns how
// many files were removed.
int RemoveStaleTempFiles(const QString &folder, qint64 minAgeSeconds = 3600);
// The same for the temp files of the given name patterns ("*.tmp" and companions).
int RemoveStaleTempFiles(const QString &folder, const QStringList &patterns, qint64 minAgeSeconds = 3600);

// Test hook of the crash tests: when the environment variable CORVANE_CRASH_AT
// names this step, the process ends itself at once with SIGKILL.
void CrashPoint(const char *step);
