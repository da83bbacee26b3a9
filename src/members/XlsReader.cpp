/*
 * Runs the reading program as a limited child process and turns its output into a sheet or a
 * result. read copies the current limits and starts the child with the path, sheet name, column
 * count and output budget as arguments. It then loops: it asks goOn, checks the wall-clock
 * deadline, waits for output and feeds it to a cell stream reader until the child ends. Only a
 * normal exit with code 0 and a complete stream let the stream's status decide the result; every
 * other end goes through failed, which kills the child and gives NotAWorkbook.
 */
#include "XlsReader.h"

#include "Database.h"
#include "Logging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// How often goOn is asked while the child works.
constexpr int AskEveryMs = 100;

#ifdef Q_OS_UNIX
// Runs in the child between fork and exec (async-signal-safe calls only): its
// limits, no core file, no file written, none of this program's files kept open.
void limitChild(rlim_t memoryBytes, rlim_t cpuSeconds)
{
    const rlimit memory{memoryBytes, memoryBytes};
    const rlimit cpu{cpuSeconds, cpuSeconds + 1};   // SIGXCPU first, then SIGKILL
    const rlimit none{0, 0};
    // If any limit cannot be set, the child ends with code 127 before the program is executed, so
    // no read runs without its limits.
    if (setrlimit(RLIMIT_AS, &memory) != 0 || setrlimit(RLIMIT_CPU, &cpu) != 0 || setrlimit(RLIMIT_CORE, &none) != 0
        || setrlimit(RLIMIT_FSIZE, &none) != 0)
        _exit(127);
#ifdef CLOSE_RANGE_CLOEXEC
    // The descriptors above the standard three are marked close-on-exec rather than closed, so
    // they stay usable until exec; without this flag the loop below does the same work.
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    rlimit files{};
    // Descriptors are marked one by one up to the soft open-file limit, capped at 65536: with a
    // limit of 1024, descriptors 3 to 1023 are marked.
    const int last = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536 ? int(files.rlim_cur) : 65536;
    for (int fd = 3; fd < last; ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0)
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}
#endif

XlsReader::Result failed(QProcess &child, const QString &why)
{
    qCWarning(lcMembers).noquote() << "xls reader:" << why;
    // Killing the child and waiting up to 5 s reaps it before the QProcess goes out of scope. The
    // reason only reaches the log; the caller sees NotAWorkbook.
    child.kill();
    child.waitForFinished(5000);
    return XlsReader::Result::NotAWorkbook;
}

} // namespace

XlsReader::Limits &XlsReader::limits()
{
    static Limits current;
    return current;
}

QString XlsReader::defaultProgram()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("/CorvaneXlsReader.exe");
#else
    const QString name = QStringLiteral("/CorvaneXlsReader");
#endif
    return QCoreApplication::applicationDirPath() + name;
}

XlsReader::Result XlsReader::read(const QString &path, const QString &sheetName, int columns,
                                  const std::function<bool()> &goOn, XlsCellStream::Sheet *sheet)
{
    // This is a copy, so a change to limits() during this read does not reach it.
    const Limits limits = XlsReader::limits();
    const QString program = limits.program.isEmpty() ? defaultProgram() : limits.program;
    if (!QFileInfo(program).isExecutable()) {
        qCWarning(lcMembers).noquote() << "xls reader:" << QStringLiteral("cannot run ") + program;
        return Result::ReaderMissing;
    }
    QProcess child;
    child.setProgram(program);
    child.setArguments({path, sheetName, QString::number(columns), QString::number(limits.outputBytes)});
    child.setStandardInputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
    const rlim_t memoryBytes = rlim_t(limits.memoryBytes);
    const rlim_t cpuSeconds = rlim_t(limits.cpuSeconds);
    child.setChildProcessModifier([memoryBytes, cpuSeconds] { limitChild(memoryBytes, cpuSeconds); });
#endif
    const QDeadlineTimer deadline(limits.wallClockMs);
    child.start(QIODevice::ReadOnly);
    // The wait is at least 1 ms, so a deadline that is already spent still gives the start a
    // positive wait.
    if (!child.waitForStarted(int(qMax<qint64>(1, deadline.remainingTime())))) {
        qCWarning(lcMembers).noquote() << "xls reader:"
            << QStringLiteral("cannot start ") + program + QStringLiteral(": ") + child.errorString();
        return Result::ReaderMissing;
    }

    XlsCellStream::Reader stream(columns, limits.outputBytes);
    for (;;) {
        if (goOn && !goOn()) {
            child.kill();
            child.waitForFinished(5000);
            return Result::Stopped;
        }
        if (deadline.hasExpired())
            return failed(child, QStringLiteral("took longer than %1 ms").arg(limits.wallClockMs));
        // The wait is capped at AskEveryMs so that goOn and the deadline are checked several times
        // a second, and is otherwise bounded by the time left: with 250 ms left it waits 100, with
        // 30 left it waits 30.
        child.waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, AskEveryMs)));
        if (!stream.feed(child.readAllStandardOutput()))
            return failed(child, QStringLiteral("printed what is not a cell stream or too much"));
        if (child.state() == QProcess::NotRunning)
            break;
    }
    // Output the child printed between the last read and its exit is still buffered, and it is fed
    // here.
    if (!stream.feed(child.readAllStandardOutput()))
        return failed(child, QStringLiteral("printed what is not a cell stream or too much"));
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return failed(child, QStringLiteral("ended by %1 %2")
                                 .arg(child.exitStatus() == QProcess::NormalExit ? QStringLiteral("exit code")
                                                                                 : QStringLiteral("signal"))
                                 .arg(child.exitCode()));
    // A zero exit code is not enough: the status record must have come last, with nothing after
    // it.
    if (!stream.complete())
        return failed(child, QStringLiteral("ended its cell stream early"));
    switch (stream.status()) {
    case XlsCellStream::Status::Read:
        *sheet = std::move(stream.sheet());
        return Result::Read;
    case XlsCellStream::Status::NotAWorkbook:
        return Result::NotAWorkbook;
    case XlsCellStream::Status::NoSuchSheet:
        return Result::NoSuchSheet;
    case XlsCellStream::Status::Unreadable:
        return Result::Unreadable;
    case XlsCellStream::Status::TooLarge:
        return Result::TooLarge;
    }
    // A status value outside the enum is treated as not a workbook.
    return Result::NotAWorkbook;
}
