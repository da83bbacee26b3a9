#include "Logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <mutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcCore, "corvane.core", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDb, "corvane.db", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "corvane.ui", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAdmin, "corvane.admin", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCounter, "corvane.counter", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStock, "corvane.stock", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCash, "corvane.cash", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMembers, "corvane.members", QtInfoMsg)
Q_LOGGING_CATEGORY(lcOrders, "corvane.orders", QtInfoMsg)
Q_LOGGING_CATEGORY(lcChain, "corvane.chain", QtInfoMsg)
Q_LOGGING_CATEGORY(lcReports, "corvane.reports", QtInfoMsg)

namespace Logging {

namespace {

// The open file and its rotation. Guarded by mutex: messages come from any thread.
// A message costs one write(2) to a local file under the lock (no flush to disk),
// a rotation two or three renames, so a thread that logs waits only briefly.
struct LogFile
{
    std::mutex mutex;
    int fd = -1;
    QByteArray path;        // encoded path of the current file
    qint64 size = 0;
    FileOptions options;
};

LogFile &logFile()
{
    static LogFile file;
    return file;
}

// Messages raised while a message is being written (none are expected: only system
// calls run there) go straight to stderr instead of waiting on the lock held.
thread_local bool writing = false;

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "?";
}

QByteArray formatLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QDateTime now = QDateTime::currentDateTime();
    QString text = message;
    // One entry per line: the lines of a longer message are indented below it.
    text.replace(QLatin1Char('\n'), QLatin1String("\n    "));
    QByteArray line = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs).toUtf8();
    line += ' ';
    line += levelName(type);
    line += ' ';
    line += context.category ? context.category : "default";
    line += ": ";
    line += text.toUtf8();
    line += '\n';
    return line;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

int openPrivate(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        ::fchmod(fd, 0600);   // also a file left by an older program with a wider mode
    return fd;
}

QByteArray rotatedName(const QByteArray &path, int number)
{
    return path + '.' + QByteArray::number(number);
}

// corvane.log.(N-1) → .N, …, corvane.log → .1, and a new corvane.log. Called
// with the lock held.
void rotate(LogFile &file)
{
    ::close(file.fd);
    file.fd = -1;
    const int kept = qMax(0, file.options.keptFiles);
    if (kept == 0) {
        ::unlink(file.path.constData());
    } else {
        ::unlink(rotatedName(file.path, kept).constData());
        for (int number = kept - 1; number >= 1; --number)
            ::rename(rotatedName(file.path, number).constData(), rotatedName(file.path, number + 1).constData());
        ::rename(file.path.constData(), rotatedName(file.path, 1).constData());
    }
    file.fd = openPrivate(file.path);
    file.size = 0;
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray line = formatLine(type, context, message);
    bool toStderr = true;
    if (!writing) {
        writing = true;
        LogFile &file = logFile();
        {
            std::lock_guard lock(file.mutex);
            if (file.fd >= 0) {
                if (file.size > 0 && file.size + line.size() > file.options.maxBytes)
                    rotate(file);
                if (file.fd >= 0 && writeAll(file.fd, line)) {
                    file.size += line.size();
                    toStderr = ::isatty(STDERR_FILENO) == 1;
                }
            }
        }
        writing = false;
    }
    if (toStderr)
        writeAll(STDERR_FILENO, line);
}

} // namespace

void Install()
{
    qInstallMessageHandler(handler);
}

QString FolderIn(const QString &appDir)
{
    return QDir(appDir).filePath(QStringLiteral("log"));
}

QString FileIn(const QString &appDir)
{
    return QDir(FolderIn(appDir)).filePath(QLatin1String(FileName));
}

QString OpenFile(const QString &folder, const FileOptions &options)
{
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create the log folder ") + folder;
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QLatin1String(FileName)));
    const int fd = openPrivate(path);
    if (fd < 0)
        return QStringLiteral("cannot open the log file %1: %2")
            .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status {};
    ::fstat(fd, &status);
    LogFile &file = logFile();
    std::lock_guard lock(file.mutex);
    if (file.fd >= 0)
        ::close(file.fd);
    file.fd = fd;
    file.path = path;
    file.size = status.st_size;
    file.options = options;
    return {};
}

void CloseFile()
{
    LogFile &file = logFile();
    std::lock_guard lock(file.mutex);
    if (file.fd >= 0)
        ::close(file.fd);
    file.fd = -1;
    file.path.clear();
    file.size = 0;
}

QString CurrentFile()
{
    LogFile &file = logFile();
    std::lock_guard lock(file.mutex);
    return file.fd >= 0 ? QFile::decodeName(file.path) : QString();
}

} // namespace Logging
