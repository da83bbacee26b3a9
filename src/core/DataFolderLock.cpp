/*
 * Wraps a QLockFile named by FileName() inside the given folder. lock() tries to take it, waiting
 * up to the given time, and tells a lock held by another live process apart from a folder where no
 * lock file can be made. holder() reads the process id recorded in the file.
 */
#include "DataFolderLock.h"

#include <QDir>
#include <QLockFile>

DataFolderLock::DataFolderLock(const QString &appDir)
    : m_folder(QDir(appDir).absolutePath())
    , m_path(QDir(appDir).absoluteFilePath(FileName()))
    , m_lock(std::make_unique<QLockFile>(m_path))
{
    // Held as long as the program runs: only a dead holder makes the lock stale, never its age.
    m_lock->setStaleLockTime(0);
}

DataFolderLock::~DataFolderLock() = default;

QString DataFolderLock::FileName()
{
    return QStringLiteral("CorvaneManager.lock");
}

DataFolderLock::Result DataFolderLock::lock(std::chrono::milliseconds wait)
{
    // QLockFile is not recursive, so calling lock() again while the lock is held reports Locked
    // instead of failing against itself.
    if (m_lock->isLocked())
        return Result::Locked;
    if (m_lock->tryLock(int(wait.count())))
        return Result::Locked;
    return m_lock->error() == QLockFile::LockFailedError ? Result::InUse : Result::Unavailable;
}

void DataFolderLock::unlock()
{
    m_lock->unlock();
}

qint64 DataFolderLock::holder() const
{
    qint64 pid = 0;
    QString hostName;
    QString appName;
    if (!m_lock->getLockInfo(&pid, &hostName, &appName))
        return 0;
    return pid;
}
