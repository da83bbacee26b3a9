#include "WalCheckpointer.h"

#include "Database.h"
#include "Logging.h"
#include "PacedCopy.h"

#include <sqlite3.h>

#include <algorithm>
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

// The pause before trying again when another connection was copying.
constexpr int BusyRetryMs = 10;

// A writer that outruns the copy (an import, say) is no counter waiting for its
// scans: once this many pages wait to be copied, the copy runs at full speed.
constexpr int PaceBelowPages = 2 * BusyPages;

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
            ++m_generation;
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
        ++m_generation;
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
        PacedCopy::setPacing(now < PaceBelowPages);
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
            const unsigned generation = m_generation;
            const Copy copy = copyInBackground(busy);
            lock.lock();
            if (copy.rc != SQLITE_OK) {
                // Tried again later, not at once: a copy that keeps failing must
                // not keep a processor busy (nor fill the error log). Another
                // copy under way (a commit finishing one off) ends soon.
                ++m_stats.failedCopies;
                const int pauseMs = copy.rc == SQLITE_BUSY ? BusyRetryMs : RetryMs;
                m_wake.wait_for(lock, std::chrono::milliseconds(pauseMs),
                                [this, generation] { return m_quit || m_generation != generation; });
                continue;
            }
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
        copy.rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, PacedCopy::vfsName());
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
            qCWarning(lcDb).noquote() << "checkpointing the shop database:"
                << QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(copy.rc));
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
    unsigned m_generation = 0;   // counts the files watched (and forgotten)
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
    made.pacedFlushes = PacedCopy::flushes();
    return made;
}

void resetStats()
{
    worker().resetStats();
    PacedCopy::resetFlushes();
}

int copies()
{
    return worker().stats().copies;
}

} // namespace WalCheckpointer
