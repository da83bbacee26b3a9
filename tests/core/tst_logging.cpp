/*
 * Tests the logging module. Logging::Install puts in a message handler once for the run. Each test
 * opens a log in a temporary folder with Logging::OpenFile and writes through categorized Qt
 * logging macros, and cleanup calls Logging::CloseFile so the next test starts with no file.
 * Written lines are checked against LinePattern, file modes through stat, and the text reaching
 * stderr by pointing descriptor 2 at a file.
 */
#include "Logging.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The program's log: every message with its time, level and category, in a file of
// the data folder only its user reads, rotated by size.
class tst_Logging : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void lineCarriesTimeLevelAndCategory_data();
    void lineCarriesTimeLevelAndCategory();
    void fileIsPrivate_data();
    void fileIsPrivate();
    void rotatesAtTheSizeCap_data();
    void rotatesAtTheSizeCap();
    void threadsWriteWholeLines();
    void stderrOnlyWithoutAFile_data();
    void stderrOnlyWithoutAFile();
};

namespace {

// Anchored at both ends: a time with milliseconds and either Z or a numeric offset, one of four
// levels, then a lowercase dotted category, a colon and the text.
const QRegularExpression LinePattern(
    QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) (debug|info|warning|critical) )"
                   R"([a-z.]+: .*$)"));

// Drops the empty piece after the final newline. A missing or unreadable file gives an empty list,
// which the tests read as nothing written.
QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// Masks with 07777 to keep only permission, setuid, setgid and sticky bits for comparing against
// 0600 or 0700; returns 0 when stat fails.
mode_t modeOf(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// fd 2 sent to a file for the scope's life.
class CapturedStderr
{
public:
    // Flushes stdio first so earlier output does not land in the capture. It keeps a duplicate of
    // the old descriptor 2, points 2 at the file (opened 0600 and truncated), then closes the
    // extra descriptor.
    explicit CapturedStderr(const QString &path)
        : m_path(path)
    {
        ::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturedStderr() { restore(); }
    // Restores descriptor 2 before reading, so everything written during the capture has reached
    // the file.
    QString text()
    {
        restore();
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        // -1 marks the original as restored, so the destructor after text() does nothing.
        m_saved = -1;
    }
    QString m_path;
    int m_saved = -1;
};

} // namespace

void tst_Logging::initTestCase()
{
    Logging::Install();
}

void tst_Logging::cleanup()
{
    Logging::CloseFile();
}

void tst_Logging::cleanupTestCase()
{
    // Removes the handler that Install put in, so Qt's default handling is back for teardown.
    qInstallMessageHandler(nullptr);
}

void tst_Logging::lineCarriesTimeLevelAndCategory_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("expected");   // the lines after the time; empty: nothing written
    QTest::newRow("warning") << int(QtWarningMsg) << "upload: no route"
                             << QStringList{QStringLiteral("warning corvane.chain: upload: no route")};
    QTest::newRow("critical") << int(QtCriticalMsg) << "stop"
                              << QStringList{QStringLiteral("critical corvane.chain: stop")};
    QTest::newRow("info") << int(QtInfoMsg) << "上传完成"
                          << QStringList{QStringLiteral("info corvane.chain: 上传完成")};
    // Later lines of one message follow the first, indented by four spaces and without the time or
    // category prefix.
    QTest::newRow("lines of one message stay together")
        << int(QtWarningMsg) << "first\nsecond"
        << QStringList{QStringLiteral("warning corvane.chain: first"), QStringLiteral("    second")};
    // Debug output of this category is not written by default, so the file stays without lines.
    QTest::newRow("debug is off unless turned on") << int(QtDebugMsg) << "detail" << QStringList{};
}

void tst_Logging::lineCarriesTimeLevelAndCategory()
{
    QFETCH(int, level);
    QFETCH(QString, message);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    // OpenFile returns an empty string on success and a refusal text otherwise; CurrentFile then
    // names the file inside that folder.
    QCOMPARE(Logging::OpenFile(Logging::FolderIn(dir.path())), QString());
    QCOMPARE(Logging::CurrentFile(), Logging::FileIn(dir.path()));
    switch (level) {
    case QtDebugMsg: qCDebug(lcChain).noquote() << message; break;
    case QtInfoMsg: qCInfo(lcChain).noquote() << message; break;
    case QtWarningMsg: qCWarning(lcChain).noquote() << message; break;
    default: qCCritical(lcChain).noquote() << message; break;
    }
    const QStringList lines = linesOf(Logging::FileIn(dir.path()));
    QCOMPARE(lines.size(), expected.size());
    if (expected.isEmpty())
        return;
    QVERIFY2(LinePattern.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
    // section(' ', 1) drops the timestamp, the first space-separated field, leaving level,
    // category and text.
    QCOMPARE(lines.at(0).section(QLatin1Char(' '), 1), expected.at(0));
    // Continuation lines must match exactly, with no time in front.
    QCOMPARE(lines.mid(1), expected.mid(1));
}

void tst_Logging::fileIsPrivate_data()
{
    QTest::addColumn<int>("existingMode");   // 0: no file yet
    QTest::addColumn<int>("umask");
    QTest::newRow("new file") << 0 << 022;
    QTest::newRow("new file, open umask") << 0 << 0;
    QTest::newRow("file readable by all") << 0644 << 022;
    QTest::newRow("file writable by all") << 0666 << 0;
}

void tst_Logging::fileIsPrivate()
{
    QFETCH(int, existingMode);
    QFETCH(int, umask);
    QTemporaryDir dir;
    const QString folder = Logging::FolderIn(dir.path());
    const QString path = Logging::FileIn(dir.path());
    // An existing file is first given loose permissions, to show OpenFile tightens them rather
    // than only setting them when it creates the file.
    if (existingMode) {
        QVERIFY(QDir().mkpath(folder));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older entry\n");
        old.close();
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(existingMode)), 0);
    }
    // The umask is changed only around OpenFile and put back straight after. With a umask of 0,
    // the 0600 and 0700 checks show the modes are set explicitly, not by the umask.
    const mode_t previous = ::umask(mode_t(umask));
    const QString refusal = Logging::OpenFile(folder);
    ::umask(previous);
    QCOMPARE(refusal, QString());
    qCWarning(lcCore) << "entry";
    QCOMPARE(modeOf(path), mode_t(0600));
    QCOMPARE(modeOf(folder), mode_t(0700));
    const QStringList lines = linesOf(path);
    // An existing file is appended to, not truncated, so its older entry stays as the first line.
    QCOMPARE(lines.size(), existingMode ? 2 : 1);
    QVERIFY(lines.constLast().endsWith(QLatin1String("corvane.core: entry")));
}

void tst_Logging::rotatesAtTheSizeCap_data()
{
    QTest::addColumn<int>("keptFiles");
    QTest::addColumn<int>("messages");
    QTest::newRow("two kept, many messages") << 2 << 200;
    QTest::newRow("three kept, nothing dropped yet") << 3 << 25;
    QTest::newRow("none kept") << 0 << 40;
}

void tst_Logging::rotatesAtTheSizeCap()
{
    QFETCH(int, keptFiles);
    QFETCH(int, messages);
    QTemporaryDir dir;
    // Caps each file at 1000 bytes and keeps keptFiles rotated files.
    const Logging::FileOptions options{1000, keptFiles};
    QCOMPARE(Logging::OpenFile(Logging::FolderIn(dir.path()), options), QString());
    const QString path = Logging::FileIn(dir.path());
    for (int i = 0; i < messages; ++i)
        qCWarning(lcCounter).noquote() << QStringLiteral("entry %1 ").arg(i, 4, 10, QLatin1Char('0')) + QString(40, u'x');

    // The newest entries, oldest file first: corvane.log.N … corvane.log.1, corvane.log;
    // never more than keptFiles rotated files, none past the cap.
    QVERIFY(!QFile::exists(path + QLatin1Char('.') + QString::number(keptFiles + 1)));
    // Goes from the highest number down so the oldest file comes first and the current file last.
    QStringList files;
    for (int number = keptFiles; number >= 1; --number) {
        const QString file = path + QLatin1Char('.') + QString::number(number);
        if (QFile::exists(file))
            files << file;
    }
    files << path;
    QStringList entries;
    for (const QString &file : std::as_const(files)) {
        // No file passes the cap, so rotation happens before a write would exceed it.
        QVERIFY2(QFileInfo(file).size() <= options.maxBytes, qPrintable(file));
        QCOMPARE(modeOf(file), mode_t(0600));
        entries += linesOf(file);
    }
    // With any kept files, at least one rotation must have happened.
    QVERIFY(files.size() >= 2 || keptFiles == 0);
    // Whole entries, in order, ending with the last one written; the oldest are
    // dropped only once every kept file is full.
    int expected = messages - int(entries.size());
    // The first surviving entry's number equals the count dropped. If 200 were written and 25
    // remain, numbering must start at 175.
    QVERIFY(expected >= 0);
    // Entries may be missing only when every kept slot exists.
    if (expected > 0)
        QCOMPARE(files.size(), keptFiles + 1);
    for (const QString &entry : std::as_const(entries)) {
        QVERIFY2(entry.contains(QStringLiteral("entry %1 ").arg(expected, 4, 10, QLatin1Char('0'))), qPrintable(entry));
        ++expected;
    }
    // Ending at messages proves the last entry written is the last line read, with none missing
    // between.
    QCOMPARE(expected, messages);
}

// Messages from several threads at once, across rotations: every line whole.
void tst_Logging::threadsWriteWholeLines()
{
    QTemporaryDir dir;
    constexpr int Threads = 4;
    constexpr int PerThread = 300;
    // Opens directly in the temporary folder, with a 16 KiB cap and many kept files, because the
    // total line count below requires that nothing is dropped.
    QCOMPARE(Logging::OpenFile(dir.path(), {16 * 1024, 50}), QString());
    QList<QThread *> threads;
    for (int t = 0; t < Threads; ++t) {
        // Each entry is tagged with its thread and index and ends in 60 y's, so a torn or
        // interleaved line fails the endsWith check.
        threads << QThread::create([t] {
            for (int i = 0; i < PerThread; ++i)
                qCWarning(lcDb).noquote() << QStringLiteral("thread %1 entry %2").arg(t).arg(i) << QString(60, u'y');
        });
        threads.constLast()->start();
    }
    for (QThread *thread : std::as_const(threads)) {
        QVERIFY(thread->wait());
        // Threads from QThread::create have no parent, so each is deleted after wait returns.
        delete thread;
    }
    QStringList lines;
    const QDir folder(dir.path());
    // Order across files does not matter here, since uniqueness is checked, not sequence.
    for (const QString &name : folder.entryList({QStringLiteral("corvane.log*")}, QDir::Files))
        lines += linesOf(folder.filePath(name));
    QCOMPARE(lines.size(), Threads * PerThread);
    QSet<QString> seen;
    for (const QString &line : std::as_const(lines)) {
        QVERIFY2(LinePattern.match(line).hasMatch(), qPrintable(line));
        QVERIFY2(line.endsWith(QString(60, u'y')), qPrintable(line));
        // The four words after the category (thread, number, entry, number) form a key. 4 × 300 =
        // 1200 distinct keys show no entry was lost or written twice.
        seen.insert(line.section(QStringLiteral("corvane.db: "), 1).section(QLatin1Char(' '), 0, 3));
    }
    QCOMPARE(seen.size(), Threads * PerThread);
}

// With a file open, stderr gets a copy only when it is a terminal (here a file, so
// none); without one, every message goes to stderr.
void tst_Logging::stderrOnlyWithoutAFile_data()
{
    QTest::addColumn<bool>("fileOpen");
    QTest::newRow("file open") << true;
    QTest::newRow("no file") << false;
}

void tst_Logging::stderrOnlyWithoutAFile()
{
    QFETCH(bool, fileOpen);
    QTemporaryDir dir;
    if (fileOpen)
        QCOMPARE(Logging::OpenFile(Logging::FolderIn(dir.path())), QString());
    QString captured;
    {
        // The capture lives in its own scope so descriptor 2 is restored before any assertion
        // reports.
        CapturedStderr capture(dir.filePath(QStringLiteral("stderr.txt")));
        qCWarning(lcAdmin) << "refused";
        captured = capture.text();
    }
    // The captured text holds the message only when no file is open.
    QCOMPARE(captured.contains(QLatin1String("warning corvane.admin: refused")), !fileOpen);
    // With no file open, linesOf finds no file and returns no lines.
    QCOMPARE(linesOf(Logging::FileIn(dir.path())).size(), fileOpen ? 1 : 0);
}

QTEST_GUILESS_MAIN(tst_Logging)
#include "tst_logging.moc"
