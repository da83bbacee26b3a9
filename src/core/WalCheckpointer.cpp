#include "WalCheckpointer.h"

#include "Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace WalCheckpointer {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds of a chasing copy at most (each copies what was written during the last).
constexpr int MaxChaseRounds = 8;

// The copies open the file through a thin layer over SQLite's own file access
// that flushes the database file after every FlushAfterBytes the copy wrote.
// Left to the copy's one flush at its end, the kernel would send all of a long
// copy (tens of megabytes) to the disk at once, and every commit's flush of the
// log waits behind it for milliseconds; flushed as it goes, a commit waits behind
// a megabyte at most. Syncing more often than SQLite asks never weakens anything.
// A writer that outruns the copy (an import, say) is no counter waiting for its
// scans: once this many pages wait to be copied, the copy runs at full speed.
constexpr sqlite3_int64 FlushAfterBytes = 64 << 10;
constexpr int PaceBelowPages = 2 * BusyPages;
constexpr const char *PacedVfsName = "corvane-paced-copy";

std::atomic<int> pacedFlushes{0};
std::atomic<int> pagesWaiting{0};   // not yet copied, as of the last commit

struct PacedFile
{
    sqlite3_file base;           // what SQLite sees (its methods are the ones below)
    sqlite3_file *real;          // SQLite's own file, allocated right after this
    bool mainDatabase;
    sqlite3_int64 unflushed;
};

sqlite3_vfs *realVfs()
{
    static sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    return vfs;
}

sqlite3_file *real(sqlite3_file *file)
{
    return reinterpret_cast<PacedFile *>(file)->real;
}

int pacedClose(sqlite3_file *file)
{
    return real(file)->pMethods->xClose(real(file));
}
int pacedRead(sqlite3_file *file, void *data, int amount, sqlite3_int64 offset)
{
    return real(file)->pMethods->xRead(real(file), data, amount, offset);
}
int pacedWrite(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
{
    auto *paced = reinterpret_cast<PacedFile *>(file);
    int rc = paced->real->pMethods->xWrite(paced->real, data, amount, offset);
    if (rc != SQLITE_OK || !paced->mainDatabase)
        return rc;
    paced->unflushed += amount;
    if (paced->unflushed >= FlushAfterBytes) {
        paced->unflushed = 0;
        if (pagesWaiting.load(std::memory_order_relaxed) < PaceBelowPages) {
            rc = paced->real->pMethods->xSync(paced->real, SQLITE_SYNC_NORMAL);
            ++pacedFlushes;
        }
    }
    return rc;
}
int pacedTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    return real(file)->pMethods->xTruncate(real(file), size);
}
int pacedSync(sqlite3_file *file, int flags)
{
    reinterpret_cast<PacedFile *>(file)->unflushed = 0;
    return real(file)->pMethods->xSync(real(file), flags);
}
int pacedFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    return real(file)->pMethods->xFileSize(real(file), size);
}
int pacedLock(sqlite3_file *file, int lock)
{
    return real(file)->pMethods->xLock(real(file), lock);
}
int pacedUnlock(sqlite3_file *file, int lock)
{
    return real(file)->pMethods->xUnlock(real(file), lock);
}
int pacedCheckReservedLock(sqlite3_file *file, int *result)
{
    return real(file)->pMethods->xCheckReservedLock(real(file), result);
}
int pacedFileControl(sqlite3_file *file, int op, void *arg)
{
    return real(file)->pMethods->xFileControl(real(file), op, arg);
}
int pacedSectorSize(sqlite3_file *file)
{
    return real(file)->pMethods->xSectorSize(real(file));
}
int pacedDeviceCharacteristics(sqlite3_file *file)
{
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}
int pacedShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **mapped)
{
    if (real(file)->pMethods->iVersion < 2)
        return SQLITE_IOERR_SHMMAP;
    return real(file)->pMethods->xShmMap(real(file), region, size, extend, mapped);
}
int pacedShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
}
void pacedShmBarrier(sqlite3_file *file)
{
    real(file)->pMethods->xShmBarrier(real(file));
}
int pacedShmUnmap(sqlite3_file *file, int deleteFlag)
{
    return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}
int pacedFetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **page)
{
    if (real(file)->pMethods->iVersion < 3) {
        *page = nullptr;
        return SQLITE_OK;
    }
    return real(file)->pMethods->xFetch(real(file), offset, amount, page);
}
int pacedUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *page)
{
    if (real(file)->pMethods->iVersion < 3)
        return SQLITE_OK;
    return real(file)->pMethods->xUnfetch(real(file), offset, page);
}

const sqlite3_io_methods pacedMethods = {
    3,
    pacedClose,
    pacedRead,
    pacedWrite,
    pacedTruncate,
    pacedSync,
    pacedFileSize,
    pacedLock,
    pacedUnlock,
    pacedCheckReservedLock,
    pacedFileControl,
    pacedSectorSize,
    pacedDeviceCharacteristics,
    pacedShmMap,
    pacedShmLock,
    pacedShmBarrier,
    pacedShmUnmap,
    pacedFetch,
    pacedUnfetch,
};

constexpr int realFileOffset = int((sizeof(PacedFile) + 15) & ~size_t(15));

int pacedOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *paced = reinterpret_cast<PacedFile *>(file);
    paced->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + realFileOffset);
    paced->mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    paced->unflushed = 0;
    paced->base.pMethods = nullptr;
    const int rc = realVfs()->xOpen(realVfs(), name, paced->real, flags, outFlags);
    // SQLite's own file gives its methods only when it opened; without them the
    // file is not closed again.
    if (paced->real->pMethods)
        paced->base.pMethods = &pacedMethods;
    return rc;
}

// Everything but opening a file is SQLite's own.
int pacedDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return realVfs()->xDelete(realVfs(), name, syncDir);
}
int pacedAccess(sqlite3_vfs *, const char *name, int flags, int *result)
{
    return realVfs()->xAccess(realVfs(), name, flags, result);
}
int pacedFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return realVfs()->xFullPathname(realVfs(), name, size, out);
}
void *pacedDlOpen(sqlite3_vfs *, const char *name)
{
    return realVfs()->xDlOpen(realVfs(), name);
}
void pacedDlError(sqlite3_vfs *, int size, char *message)
{
    realVfs()->xDlError(realVfs(), size, message);
}
void (*pacedDlSym(sqlite3_vfs *, void *library, const char *symbol))(void)
{
    return realVfs()->xDlSym(realVfs(), library, symbol);
}
void pacedDlClose(sqlite3_vfs *, void *library)
{
    realVfs()->xDlClose(realVfs(), library);
}
int pacedRandomness(sqlite3_vfs *, int size, char *out)
{
    return realVfs()->xRandomness(realVfs(), size, out);
}
int pacedSleep(sqlite3_vfs *, int microseconds)
{
    return realVfs()->xSleep(realVfs(), microseconds);
}
int pacedCurrentTime(sqlite3_vfs *, double *now)
{
    return realVfs()->xCurrentTime(realVfs(), now);
}
int pacedGetLastError(sqlite3_vfs *, int size, char *out)
{
    return realVfs()->xGetLastError(realVfs(), size, out);
}
int pacedCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *now)
{
    return realVfs()->xCurrentTimeInt64(realVfs(), now);
}

// Registered once, never as the default.
const char *pacedVfs()
{
    static const bool registered = [] {
        static sqlite3_vfs vfs{};
        sqlite3_vfs *base = realVfs();
        vfs.iVersion = 2;
        vfs.szOsFile = realFileOffset + base->szOsFile;
        vfs.mxPathname = base->mxPathname;
        vfs.zName = PacedVfsName;
        vfs.xOpen = pacedOpen;
        vfs.xDelete = pacedDelete;
        vfs.xAccess = pacedAccess;
        vfs.xFullPathname = pacedFullPathname;
        vfs.xDlOpen = pacedDlOpen;
        vfs.xDlError = pacedDlError;
        vfs.xDlSym = pacedDlSym;
        vfs.xDlClose = pacedDlClose;
        vfs.xRandomness = pacedRandomness;
        vfs.xSleep = pacedSleep;
        vfs.xCurrentTime = pacedCurrentTime;
        vfs.xGetLastError = pacedGetLastError;
        vfs.xCurrentTimeInt64 = pacedCurrentTimeInt64;
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    }();
    return registered ? PacedVfsName : nullptr;
}

// One PASSIVE copy: how long the log was, how much of it is copied now.
struct Copy
{
    int rc = SQLITE_OK;
    int logPages = 0;
    int copiedPages = 0;
};

Copy checkpoint(sqlite3 *db, const char *schema)
{
    Copy copy;
    copy.rc = sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, &copy.logPages, &copy.copiedPages);
    return copy;
}

class Worker
{
public:
    ~Worker()
    {
        {
            std::lock_guard lock(m_state);
            m_quit = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void watch(sqlite3 *connection, const std::string &path)
    {
        std::lock_guard run(m_run);
        {
            std::lock_guard lock(m_state);
            m_path = path;
            m_pages = 0;
            m_copied = 0;
            m_copiedLog = 0;
            m_catchUp = m_chaseNow = false;
            if (!m_thread.joinable())
                m_thread = std::thread([this] { loop(); });
        }
        sqlite3_wal_hook(connection, &Worker::afterCommit, this);
    }

    void forget()
    {
        // Taking the run lock waits for a copy in progress.
        std::lock_guard run(m_run);
        std::lock_guard lock(m_state);
        m_path.clear();
        m_pages = 0;
        m_copied = 0;
        m_copiedLog = 0;
        m_catchUp = m_chaseNow = false;
    }

    Stats stats()
    {
        std::lock_guard lock(m_state);
        return m_stats;
    }

    void resetStats()
    {
        std::lock_guard lock(m_state);
        m_stats = Stats();
    }

private:
    // Pages in the log not copied yet (m_state held).
    int uncopied() const { return std::max(0, m_pages - m_copied); }

    // A copy inside a commit (m_state held).
    void copyInCommit(sqlite3 *connection, const char *schema)
    {
        const Copy copy = checkpoint(connection, schema);
        if (copy.rc != SQLITE_OK)
            return;
        ++m_stats.commitCopies;
        m_stats.largestCommitCopy = std::max(m_stats.largestCommitCopy, copy.copiedPages - m_copied);
        m_copied = copy.copiedPages;
        m_copiedLog = copy.logPages;
    }

    // Runs inside the committing connection's commit: note, and copy only the
    // little a chasing copy left behind (or, as a last resort, a log far too long).
    static int afterCommit(void *self, sqlite3 *connection, const char *schema, int pages)
    {
        auto *worker = static_cast<Worker *>(self);
        std::unique_lock lock(worker->m_state);
        worker->m_lastCommit = Clock::now();
        if (pages < worker->m_copiedLog)   // the log started over
            worker->m_copied = worker->m_copiedLog = 0;
        const int before = worker->uncopied();
        worker->m_pages = pages;
        bool wake = false;
        if (worker->m_catchUp) {
            worker->m_catchUp = false;
            if (worker->uncopied() <= CatchUpPages) {
                worker->copyInCommit(connection, schema);
            } else {
                // Too much was written since: the thread chases once more.
                worker->m_chaseNow = true;
                wake = true;
            }
        } else if (pages >= LastResortPages) {
            worker->copyInCommit(connection, schema);
        }
        const int now = worker->uncopied();
        pagesWaiting.store(now, std::memory_order_relaxed);
        // The thread is woken only when a threshold is crossed: it watches the
        // time of the last commit by itself while it waits for a pause.
        wake = wake || (before < IdlePages && now >= IdlePages) || (before < BusyPages && now >= BusyPages);
        lock.unlock();
        if (wake)
            worker->m_wake.notify_one();
        return SQLITE_OK;
    }

    void loop()
    {
        std::unique_lock lock(m_state);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || (!m_path.empty() && (m_chaseNow || uncopied() >= IdlePages)); });
            if (m_quit)
                return;
            // Wait for the idle moment unless the log is long already (and no
            // commit is about to finish off the last copy).
            while (!m_quit && !m_path.empty() && !m_chaseNow && uncopied() >= IdlePages
                   && (uncopied() < BusyPages || m_catchUp)) {
                const Clock::time_point idleAt = m_lastCommit + std::chrono::milliseconds(IdleMs);
                if (Clock::now() >= idleAt)
                    break;
                m_wake.wait_until(lock, idleAt);
            }
            if (m_quit)
                return;
            if (m_path.empty() || (!m_chaseNow && uncopied() < IdlePages))
                continue;
            m_chaseNow = false;
            const bool busy = Clock::now() < m_lastCommit + std::chrono::milliseconds(IdleMs);
            lock.unlock();
            const Copy copy = copyInBackground(busy);
            lock.lock();
            if (copy.rc != SQLITE_OK)
                continue;
            m_copied = copy.copiedPages;
            m_copiedLog = copy.logPages;
            ++m_stats.copies;
            // The writer kept on during the copy: its next commit finishes it off,
            // so that the log can start over.
            if (busy)
                m_catchUp = true;
        }
    }

    Copy copyInBackground(bool chase)
    {
        std::lock_guard run(m_run);
        std::string path;
        {
            std::lock_guard lock(m_state);
            path = m_path;
        }
        if (path.empty())
            return Copy{SQLITE_MISUSE, 0, 0};   // forgotten meanwhile
        sqlite3 *db = nullptr;
        Copy copy;
        copy.rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, pacedVfs());
        if (copy.rc == SQLITE_OK)
            copy.rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        if (copy.rc == SQLITE_OK) {
            copy = checkpoint(db, "main");
            // Each round copies what the writer added during the one before,
            // until a round finds little to do.
            for (int round = 1; chase && copy.rc == SQLITE_OK && round < MaxChaseRounds; ++round) {
                const Copy next = checkpoint(db, "main");
                const int added = next.copiedPages - copy.copiedPages;
                copy = next;
                if (added <= ChasePages)
                    break;
            }
        }
        if (copy.rc != SQLITE_OK && copy.rc != SQLITE_BUSY)
            LogError("checkpointing the shop database",
                     QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(copy.rc)));
        // This connection is never the last one on the file (the shop's own stays
        // open until forget() returned), so closing it leaves the log in place.
        sqlite3_close_v2(db);
        return copy;
    }

    std::mutex m_state;
    std::mutex m_run;
    std::condition_variable m_wake;
    std::thread m_thread;
    std::string m_path;
    Clock::time_point m_lastCommit;
    int m_pages = 0;        // the log's length at the last commit
    int m_copied = 0;       // of which copied by the last copy
    int m_copiedLog = 0;    // the log's length that copy saw
    bool m_quit = false;
    bool m_catchUp = false;    // the next commit finishes off the last copy
    bool m_chaseNow = false;   // a commit found too much for that: copy again now
    Stats m_stats;
};

Worker &worker()
{
    static Worker instance;
    return instance;
}

} // namespace

void watch(sqlite3 *connection, const QString &path)
{
    worker().watch(connection, path.toStdString());
}

void forget()
{
    worker().forget();
}

Stats stats()
{
    Stats made = worker().stats();
    made.pacedFlushes = pacedFlushes.load();
    return made;
}

void resetStats()
{
    worker().resetStats();
    pacedFlushes = 0;
}

int copies()
{
    return worker().stats().copies;
}

} // namespace WalCheckpointer
