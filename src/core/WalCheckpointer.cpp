#include "WalCheckpointer.h"

#include "Database.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace WalCheckpointer {

namespace {

using Clock = std::chrono::steady_clock;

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
    }

    int copies() const { return m_copies.load(); }

private:
    // Runs inside the committing connection's commit: note, never wait.
    static int afterCommit(void *self, sqlite3 *connection, const char *schema, int pages)
    {
        auto *worker = static_cast<Worker *>(self);
        // A copy made while the writer kept on never catches up with it, and the
        // log starts over only once everything in it is copied: the first commit
        // after such a copy copies the few pages written meanwhile itself. Should
        // the copies fall behind altogether, the commit copies, as SQLite would.
        if ((pages >= BusyPages && worker->m_copiedWhileBusy.exchange(false)) || pages >= LastResortPages)
            sqlite3_wal_checkpoint_v2(connection, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        bool wake = false;
        {
            std::lock_guard lock(worker->m_state);
            worker->m_lastCommit = Clock::now();
            worker->m_pages = pages;
            wake = pages >= IdlePages;
        }
        if (wake)
            worker->m_wake.notify_one();
        return SQLITE_OK;
    }

    void loop()
    {
        std::unique_lock lock(m_state);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || (!m_path.empty() && m_pages >= IdlePages); });
            if (m_quit)
                return;
            // Wait for the idle moment unless the log is long already (and the
            // last such copy was finished off by a commit: until then, a second
            // copy would keep the commit from doing so).
            while (!m_quit && !m_path.empty() && m_pages >= IdlePages && (m_pages < BusyPages || m_copiedWhileBusy)) {
                const Clock::time_point idleAt = m_lastCommit + std::chrono::milliseconds(IdleMs);
                if (Clock::now() >= idleAt)
                    break;
                m_wake.wait_until(lock, idleAt);
            }
            if (m_quit)
                return;
            if (m_path.empty() || m_pages < IdlePages)
                continue;
            const bool busy = m_pages >= BusyPages;
            m_pages = 0;   // the next commit reports the length again
            lock.unlock();
            copy();
            if (busy)
                m_copiedWhileBusy = true;
            lock.lock();
        }
    }

    void copy()
    {
        std::lock_guard run(m_run);
        std::string path;
        {
            std::lock_guard lock(m_state);
            path = m_path;
        }
        if (path.empty())
            return;   // forgotten meanwhile
        sqlite3 *db = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
            rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
        if (rc != SQLITE_OK && rc != SQLITE_BUSY)
            LogError("checkpointing the shop database",
                     QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        // This connection is never the last one on the file (the shop's own stays
        // open until forget() returned), so closing it leaves the log in place.
        sqlite3_close_v2(db);
        ++m_copies;
    }

    std::mutex m_state;
    std::mutex m_run;
    std::condition_variable m_wake;
    std::thread m_thread;
    std::string m_path;
    Clock::time_point m_lastCommit;
    int m_pages = 0;
    bool m_quit = false;
    std::atomic<int> m_copies{0};
    std::atomic<bool> m_copiedWhileBusy{false};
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

int copies()
{
    return worker().copies();
}

} // namespace WalCheckpointer
