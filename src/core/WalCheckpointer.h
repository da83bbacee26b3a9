#pragma once

#include <QString>

struct sqlite3;

// Copies the shop database's write-ahead log back into the database file on a
// thread of its own, so that no commit of the counter ever waits for it: the
// commit that fills the log only notes its length. The copy runs at the first idle
// moment (no commit for IdleMs) once the log holds IdlePages pages, or at once
// when it holds BusyPages without a pause. The log stays bounded either way: a
// commit that finds it at LastResortPages copies it itself.
namespace WalCheckpointer {

constexpr int IdlePages = 1000;    // SQLite's own threshold
constexpr int BusyPages = 8000;
constexpr int LastResortPages = 4 * BusyPages;
constexpr int IdleMs = 300;

// Watches the connection: its commits report the log's length from now on.
// The copies open the same file on a connection of their own.
void watch(sqlite3 *connection, const QString &path);

// Stops watching the file: a copy still running is finished first, no later one
// starts. Called before the connection closes or the file is replaced.
void forget();

// Copies made so far (for tests).
int copies();

} // namespace WalCheckpointer
