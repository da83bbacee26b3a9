// Stands in for CorvaneXlsReader in tests: how it misbehaves is told by the
// environment variable XLS_FAKE_MODE; "valid" (and every misbehaviour that
// survives) prints one member row of the category XLS_FAKE_CATEGORY.

#include "XlsCellStream.h"

#include <QByteArray>
#include <QFile>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

namespace {

QByteArray memberStream()
{
    using XlsCellStream::Kind;
    QByteArray out = XlsCellStream::header();
    XlsCellStream::appendSize(out, 2, 13);
    XlsCellStream::appendCell(out, 0, 1, Kind::Text, "姓名");
    XlsCellStream::appendCell(out, 1, 0, Kind::Text, "[" + qgetenv("XLS_FAKE_CATEGORY") + "]金卡");
    XlsCellStream::appendCell(out, 1, 1, Kind::Text, "张三");
    XlsCellStream::appendCell(out, 1, 3, Kind::Text, "0012");
    XlsCellStream::appendStatus(out, XlsCellStream::Status::Read);
    return out;
}

void print(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int main()
{
    const QByteArray mode = qgetenv("XLS_FAKE_MODE");
    if (mode == "abort") {
        std::abort();
    } else if (mode == "segv") {
        std::raise(SIGSEGV);
    } else if (mode == "garbage") {
        print("Segmentation fault? no: just words on standard output\n");
        return 0;
    } else if (mode == "cut") {
        print(memberStream().chopped(2));
        return 0;
    } else if (mode == "trailing") {
        print(memberStream() + "D");
        return 0;
    } else if (mode == "failing") {
        print(memberStream());
        return 3;
    } else if (mode == "memory") {
        // 2 GiB of address space, never touched: refused only under a limit.
        char *const block = static_cast<char *>(std::malloc(size_t(2) << 30));
        if (!block)
            std::abort();
        static_cast<volatile char *>(block)[0] = 1;
        print(memberStream());
        std::free(block);
        return 0;
    } else if (mode == "cpu") {
        // Five seconds of processor time before it answers.
        volatile unsigned long spin = 0;
        while (std::clock() < 5 * CLOCKS_PER_SEC)
            spin = spin + 1;
    } else if (mode == "hang") {
        QThread::sleep(30);
    } else if (mode == "flood") {
        // Far more than any budget, well formed all the way.
        QByteArray out = XlsCellStream::header();
        XlsCellStream::appendSize(out, 65536, 13);
        const QByteArray text(200 * 1024, 'x');
        for (quint32 row = 0; row < 400; ++row) {
            XlsCellStream::appendCell(out, row, 1, XlsCellStream::Kind::Text, text);
            print(out);
            out.clear();
        }
        XlsCellStream::appendStatus(out, XlsCellStream::Status::Read);
        print(out);
        return 0;
    } else if (mode == "slow") {
        // Says who it is by the name of an empty file (it may write none).
        QFile pidFile(QString::fromLocal8Bit(qgetenv("XLS_FAKE_PIDDIR")) + QStringLiteral("/reader.")
                      + QString::number(qint64(getpid())));
        pidFile.open(QIODevice::WriteOnly);
        pidFile.close();
        QThread::sleep(60);
    }
    print(memberStream());
    return 0;
}
