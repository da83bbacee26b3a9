#include "DeviceFile.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A pipe whose reader went away answers a write with SIGPIPE, which would end
// the program. The signal is held back on this thread while writing and a
// SIGPIPE raised by the write is taken away again; the write reports EPIPE.
class SigPipeGuard
{
public:
    SigPipeGuard()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        m_blocked = pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old) == 0;
    }
    ~SigPipeGuard()
    {
        if (!m_blocked)
            return;
        if (m_raised && !m_wasPending) {
            const timespec zero{0, 0};
            while (sigtimedwait(&m_pipe, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    void raised() { m_raised = true; }

private:
    sigset_t m_pipe;
    sigset_t m_old;
    bool m_wasPending = false;
    bool m_blocked = false;
    bool m_raised = false;
};

} // namespace

DeviceFileResult WriteDeviceFile(const QString &path, const QByteArray &bytes, int timeoutMs)
{
    DeviceFileResult result;
    if (path.trimmed().isEmpty()) {
        result.error = systemText(ENOENT);
        return result;
    }
    const QDeadlineTimer deadline(timeoutMs);
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO nobody reads, or a printer port whose printer
    // is off, returns at once with an error instead of waiting for it.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.error = systemText(errno);
        return result;
    }

    SigPipeGuard guard;
    qsizetype written = 0;
    int failure = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            failure = errno;
            if (failure == EPIPE)
                guard.raised();
            break;
        }
        // The device takes no more for now: wait until it does, up to the deadline.
        const qint64 left = deadline.remainingTime();
        if (left <= 0) {
            failure = EAGAIN;
            break;
        }
        pollfd waiting{fd, POLLOUT, 0};
        const int ready = ::poll(&waiting, 1, int(qMin<qint64>(left, 1000)));
        if (ready < 0 && errno != EINTR) {
            failure = errno;
            break;
        }
        if (ready > 0 && (waiting.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            failure = (waiting.revents & POLLHUP) ? EPIPE : EIO;
            break;
        }
        // Printer ports without poll support report "ready" at once: pace the retries.
        if (ready > 0)
            ::usleep(5000);
    }
    if (::close(fd) != 0 && failure == 0 && errno != EINTR)
        failure = errno;

    if (failure != 0) {
        result.error = systemText(failure);
        return result;
    }
    result.ok = true;
    return result;
}
