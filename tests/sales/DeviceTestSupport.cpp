/*
 * Runs socat to join two raw pseudo-terminals through links in a given directory, so code under
 * test can write to one link while the test reads the bytes back from the other through a
 * non-blocking descriptor. start must succeed before read is used; the destructor closes the
 * descriptor and then stops socat. The free helpers read a whole file, create or truncate one, and
 * render bytes as upper-case hex pairs.
 */
#include "DeviceTestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

PtyPair::~PtyPair()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // terminate asks socat to exit and kill is the fallback; every wait is bounded at 3 s so
    // teardown cannot hang.
    if (m_socat.state() != QProcess::NotRunning) {
        m_socat.terminate();
        if (!m_socat.waitForFinished(3000)) {
            m_socat.kill();
            m_socat.waitForFinished(3000);
        }
    }
}

bool PtyPair::start(const QString &dir, QString *reason)
{
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty()) {
        *reason = QStringLiteral("socat is not installed");
        return false;
    }
    m_device = dir + QStringLiteral("/display");
    m_reader = dir + QStringLiteral("/reader");
    m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_socat.start(socat, {QStringLiteral("pty,rawer,echo=0,link=") + m_device,
                          QStringLiteral("pty,rawer,echo=0,link=") + m_reader});
    // waitForStarted only shows that the process launched; the links appear later, hence the
    // polling loop below.
    if (!m_socat.waitForStarted(5000)) {
        *reason = QStringLiteral("socat did not start: ") + m_socat.errorString();
        return false;
    }
    const QDeadlineTimer deadline(5000);
    // Polls every 20 ms for up to 5 s. Afterwards only the reader link is checked, because it is
    // the only end opened here.
    while (!(QFileInfo::exists(m_device) && QFileInfo::exists(m_reader)) && !deadline.hasExpired())
        QThread::msleep(20);
    if (!QFileInfo::exists(m_reader)) {
        *reason = QStringLiteral("socat made no pty links");
        return false;
    }
    // O_NONBLOCK keeps read from blocking; O_NOCTTY stops the pty from becoming the controlling
    // terminal.
    m_fd = ::open(QFile::encodeName(m_reader).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (m_fd < 0) {
        *reason = QStringLiteral("cannot open the reading end");
        return false;
    }
    return true;
}

QByteArray PtyPair::read(int bytes, int timeoutMs)
{
    QByteArray data;
    const QDeadlineTimer deadline(timeoutMs);
    // Each pass waits up to 50 ms in poll and reads at most 256 bytes, so the result may hold more
    // than asked for. Poll timeouts and failed reads just loop until the deadline.
    while (data.size() < bytes && !deadline.hasExpired()) {
        pollfd readable{m_fd, POLLIN, 0};
        if (::poll(&readable, 1, 50) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0)
            data.append(buffer, n);
    }
    return data;
}

QByteArray ReadFileBytes(const QString &path)
{
    QFile file(path);
    // An unopenable file gives an empty array, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool CreateEmptyFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

QString Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}
