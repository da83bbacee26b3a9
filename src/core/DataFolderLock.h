#pragma once

#include <QString>

#include <chrono>
#include <memory>

class QLockFile;

// One running program per data folder: a lock file in the folder, held for as
// long as the program (or an operator command that writes, such as --init) runs.
// Two tills on one folder would otherwise race each other's checkpoints,
// compactions and restores. A lock left by a process that has died (or by a boot
// before the last one) is taken over.
class DataFolderLock
{
public:
    explicit DataFolderLock(const QString &appDir);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    enum class Result {
        Locked,       // this process holds the folder now
        InUse,        // another running process holds it
        Unavailable,  // no lock file can be made there (the folder is not writable)
    };

    // Takes the lock, waiting up to wait for the process that holds it.
    Result lock(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    void unlock();

    // The process that holds the lock (0 when unknown or free).
    qint64 holder() const;
    QString lockFilePath() const { return m_path; }
    QString folder() const { return m_folder; }

    // The file name of the lock inside the data folder.
    static QString FileName();

private:
    QString m_folder;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

// The environment variable through which a program that starts itself anew (a
// re-login, after a restore) tells the new process its own process id: the new one
// waits for it to let go of the data folder instead of refusing to start.
inline constexpr char RestartedFromVariable[] = "CORVANE_RESTARTED_FROM";
