#pragma once

// A thin layer over SQLite's own file access for the connection that copies the
// shop database's log back into the database file: it flushes the database file
// after every 64 KB the copy wrote. Left to the copy's one flush at its end, the
// kernel sends all of a long copy to the disk at once, and every commit's flush
// of the log waits behind it for milliseconds; flushed as it goes, a commit waits
// behind 64 KB. Flushing more often than SQLite asks never weakens anything.
// Everything else (locks, shared memory, reads) is SQLite's own.
namespace PacedCopy {

// The name to open such a connection with (sqlite3_open_v2's VFS), registered
// on first use and never made the default.
const char *vfsName();

// Whether the copies flush as they go (on until said otherwise); off for a copy
// that must catch up with a writer far ahead of it.
void setPacing(bool on);

// Flushes made so far (for tests and benchmarks).
int flushes();
void resetFlushes();

} // namespace PacedCopy
