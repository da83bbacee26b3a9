#pragma once

#include <QString>

struct sqlite3;

// Copies the shop database's write-ahead log back into the database file on a
// thread of its own, so that no commit of the counter waits for it: the commit
// that fills the log only notes its length. The copy runs at the first idle
// moment (no commit for IdleMs) once the log holds IdlePages pages not yet
// copied, or at once when it holds BusyPages without a pause.
//
// The log starts over only when everything in it was copied when a write begins.
// A writer that never pauses never gives a background copy that moment, so a copy
// made while it kept on writing is chased by further copies until little is left,
// and the next commit copies that little itself (or, when it finds more, has the
// thread chase again). Should the copies fall behind altogether, a commit that
// finds LastResortPages copies, as SQLite would.
//
// The copies flush the database file as they go (PacedCopy), so a commit's flush
// never waits behind a whole copy, unless the writer is far ahead of them. A copy
// that fails (the file out of reach, say) is tried again after RetryMs; one that
// found another connection copying, after a few milliseconds.
namespace WalCheckpointer {

constexpr int IdlePages = 1000;    // SQLite's own threshold
constexpr int BusyPages = 8000;
constexpr int LastResortPages = 4 * BusyPages;
constexpr int IdleMs = 300;
constexpr int RetryMs = 1000;
// A chasing copy stops once fewer pages than this were left behind, and a commit
// finishes it off only when at most CatchUpPages are left.
constexpr int ChasePages = 64;
constexpr int CatchUpPages = 256;

// Watches the connection: its commits report the log's length from now on.
// The copies open the same file on a connection of their own.
void watch(sqlite3 *connection, const QString &path);

// Stops watching the file: a copy still running is finished first, no later one
// starts. Called before the connection closes or the file is replaced.
void forget();

struct Stats
{
    int copies = 0;                // made on the checkpointer's thread
    int commitCopies = 0;          // made inside a commit
    int largestCommitCopy = 0;     // pages the largest of those copied
    int pacedFlushes = 0;          // flushes of the database file during copies
    int failedCopies = 0;          // copies on the thread that failed (tried again later)
};
// What happened since the process started (for tests and benchmarks).
Stats stats();
void resetStats();
int copies();

} // namespace WalCheckpointer
