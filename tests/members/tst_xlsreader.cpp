/*
 * Tests the member import's .xls path, which hands the file to a separate reading program. First,
 * XlsCellStream::Reader parses well-formed and malformed copies of that program's output. Next,
 * ImportMembers runs with the program swapped for a fake that the XLS_FAKE_* environment variables
 * steer. Then the import is stopped through its progress callback. Last, the real program and a
 * missing one are tried. XlsReader::limits() outlives each test, so tests that change it hold a
 * ScopedHooks guard while they do.
 */
#include "Builders.h"
#include "Database.h"
#include "MemberSpreadsheets.h"
#include "RunOnWorker.h"
#include "ScopedHooks.h"
#include "TestFixture.h"
#include "XlsCellStream.h"
#include "XlsReader.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>

// .xls workbooks are read by a program of their own: whatever that program
// does — crash, run out of its memory or time, print garbage or too much — the
// import ends with "not a workbook" and this process goes on; a stop kills it.
class tst_XlsReader : public QObject
{
    Q_OBJECT

private slots:
    void cellStream_data();
    void cellStream();
    void misbehavingReader_data();
    void misbehavingReader();
    void stopKillsTheReader();
    void theRealReader();
};

namespace {

// Every failure of the reading program is expected to end in this message.
const QString NotAWorkbook = QStringLiteral("该文件不是有效的Excel工作簿（.xlsx 或 .xls）！");

// A file that an import takes for an .xls workbook by its first bytes.
QString compoundFile(const QString &dir)
{
    const QString path = dir + QStringLiteral("/会员.xls");
    QFile file(path);
    // If the file cannot be created, an empty path is returned.
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // Eight leading bytes are followed by 1024 zero bytes. That is enough for the import to pick
    // the .xls path, but the real program still refuses the file.
    file.write(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(1024, '\0'));
    return path;
}

} // namespace

void tst_XlsReader::cellStream_data()
{
    using namespace XlsCellStream;
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("complete");

    // The size record announces 3 rows and 13 columns. The 13 matches the column count each Reader
    // is built with.
    QByteArray sized = header();
    appendSize(sized, 3, 13);
    QByteArray good = sized;
    // The cells go row by row and column by column, all inside 3 rows and 13 columns.
    appendCell(good, 1, 0, Kind::Text, "[1]金卡");
    appendCell(good, 1, 1, Kind::Text, "张三");
    appendCell(good, 2, 4, Kind::Number, "10");
    appendFormula(good, 2, 1);
    appendMerged(good, {1, 2, 5, 6});
    QByteArray read = good;
    appendStatus(read, Status::Read);
    QTest::newRow("cells, a formula, a merge") << read << true;
    // A refusal status is complete on its own, without any size record.
    QByteArray refused = header();
    appendStatus(refused, Status::NoSuchSheet);
    QTest::newRow("a refusal without a sheet") << refused << true;

    // Each malformed case is closed with a Read status, so it fails only through its own defect
    // and not through a missing end.
    const auto then = [](QByteArray bytes, const std::function<void(QByteArray &)> &add) {
        add(bytes);
        appendStatus(bytes, Status::Read);
        return bytes;
    };
    // The header is the first 8 bytes. This row drops them, and the next row swaps in a different
    // 8-byte header.
    QTest::newRow("no header") << read.mid(8) << false;
    QTest::newRow("another header") << QByteArray("CVXLS02\n") + read.mid(8) << false;
    QTest::newRow("no status") << good << false;
    // Cutting 20 bytes from the end lands inside the last records.
    QTest::newRow("cut in a cell") << read.left(read.size() - 20) << false;
    QTest::newRow("bytes after the status") << read + "C" << false;
    QTest::newRow("read without a size") << then(header(), [](QByteArray &) {}) << false;
    QTest::newRow("a cell before the size") << then(header(), [](QByteArray &b) { appendCell(b, 0, 0, Kind::Text, "x"); })
                                            << false;
    QTest::newRow("two sizes") << then(sized, [](QByteArray &b) { appendSize(b, 3, 13); }) << false;
    // The row count is more than the 65536 rows a sheet allows.
    QTest::newRow("more rows than a sheet has") << then(header(), [](QByteArray &b) { appendSize(b, 65537, 13); })
                                                << false;
    QTest::newRow("a row beyond the size") << then(sized, [](QByteArray &b) { appendCell(b, 3, 0, Kind::Text, "x"); })
                                           << false;
    // Columns run from 0 to 12, so column 13 lies outside.
    QTest::newRow("a column not asked for") << then(sized, [](QByteArray &b) { appendCell(b, 1, 13, Kind::Text, "x"); })
                                            << false;
    QTest::newRow("a cell twice") << then(sized, [](QByteArray &b) {
        appendCell(b, 1, 1, Kind::Text, "x");
        appendCell(b, 1, 1, Kind::Text, "y");
    }) << false;
    // A cell in row 2 followed by one in row 1 breaks the required order.
    QTest::newRow("cells out of order") << then(sized, [](QByteArray &b) {
        appendCell(b, 2, 0, Kind::Text, "x");
        appendCell(b, 1, 5, Kind::Text, "y");
    }) << false;
    QTest::newRow("an unknown kind") << then(sized, [](QByteArray &b) { appendCell(b, 1, 1, Kind(7), "x"); }) << false;
    QTest::newRow("not UTF-8") << then(sized, [](QByteArray &b) { appendCell(b, 1, 1, Kind::Text, "\xff\xfe"); }) << false;
    QTest::newRow("a cell longer than a cell holds") << then(sized, [](QByteArray &b) {
        appendCell(b, 1, 1, Kind::Text, QByteArray(MaxCellBytes + 1, 'x'));
    }) << false;
    QTest::newRow("a formula beyond the size") << then(sized, [](QByteArray &b) { appendFormula(b, 9, 1); }) << false;
    QTest::newRow("a merge upside down") << then(sized, [](QByteArray &b) { appendMerged(b, {5, 1, 0, 0}); }) << false;
    QTest::newRow("a merge beyond a sheet") << then(sized, [](QByteArray &b) { appendMerged(b, {1, 70000, 0, 0}); })
                                            << false;
    QTest::newRow("an unknown record") << then(sized, [](QByteArray &b) { b += "X"; }) << false;
    // A status record whose code is not a known Status.
    QTest::newRow("an unknown status") << sized + "S\x09" << false;
}

// The stream of the reading program is taken only as it is meant to be, in one
// piece or byte by byte.
void tst_XlsReader::cellStream()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, complete);
    // Each case is fed whole and then one byte at a time, so the result cannot depend on how the
    // input is chunked.
    for (const bool bytewise : {false, true}) {
        // The stream limit is 1 << 20, which is 1048576 bytes.
        XlsCellStream::Reader reader(13, 1 << 20);
        if (bytewise) {
            for (const char byte : std::as_const(bytes))
                reader.feed(QByteArray(1, byte));
        } else {
            reader.feed(bytes);
        }
        QCOMPARE(reader.complete(), complete);
        if (complete && reader.status() == XlsCellStream::Status::Read) {
            const XlsCellStream::Sheet &sheet = reader.sheet();
            // The three rows come from the size record, even though row 0 has no cells.
            QCOMPARE(sheet.rows.size(), 3);
            QCOMPARE(sheet.rows.at(1).value(1).text, QStringLiteral("张三"));
            QCOMPARE(sheet.rows.at(2).value(4).kind, XlsCellStream::Kind::Number);
            QCOMPARE(sheet.marks.formulas.size(), 1);
            QCOMPARE(sheet.marks.merged.size(), 1);
        }
    }
    // Beyond its size the stream is garbled however well formed.
    XlsCellStream::Reader small(13, bytes.size() - 1);
    QVERIFY(!small.feed(bytes));
}

void tst_XlsReader::misbehavingReader_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("limit");   // the limit the test lowers
    QTest::addColumn<int>("result");
    // Only the valid answer imports a member (result 1). Every misbehaviour gives -1.
    QTest::newRow("answers") << "valid" << "" << 1;
    QTest::newRow("aborts") << "abort" << "" << -1;
    QTest::newRow("crashes") << "segv" << "" << -1;
    QTest::newRow("prints garbage") << "garbage" << "" << -1;
    QTest::newRow("stops early") << "cut" << "" << -1;
    QTest::newRow("prints after its end") << "trailing" << "" << -1;
    QTest::newRow("fails after answering") << "failing" << "" << -1;
    QTest::newRow("wants more memory") << "memory" << "" << -1;
    // The limit rows lower one limit so the fake trips it quickly: 1 CPU second, 1000 ms of wall
    // time, or 1 MiB of output.
    QTest::newRow("spins") << "cpu" << "cpu" << -1;
    QTest::newRow("hangs") << "hang" << "deadline" << -1;
    QTest::newRow("prints too much") << "flood" << "output" << -1;
}

// Whatever the reading program does wrong, the import says the file is not a
// workbook, imports nothing and writes no results.
void tst_XlsReader::misbehavingReader()
{
    QFETCH(QString, mode);
    QFETCH(QString, limit);
    QFETCH(int, result);
    TestShop shop;
    // The category's id is handed to the fake program through XLS_FAKE_CATEGORY.
    const qint64 gold = AddMemberCategory({.Name = QStringLiteral("金卡"), .PID = 1});
    QTemporaryDir dir;
    const QString file = compoundFile(dir.path());
    // Held before any change to XlsReader::limits(), which every later test and row also reads.
    ScopedHooks<XlsReader::Limits> keep(XlsReader::limits());
    XlsReader::limits().program = QStringLiteral(XLS_READER_FAKE);
    if (limit == QLatin1String("cpu"))
        XlsReader::limits().cpuSeconds = 1;
    else if (limit == QLatin1String("deadline"))
        XlsReader::limits().wallClockMs = 1000;
    else if (limit == QLatin1String("output"))
        XlsReader::limits().outputBytes = 1 << 20;
    // These are set before the import, so the program it starts inherits them.
    qputenv("XLS_FAKE_MODE", mode.toUtf8());
    qputenv("XLS_FAKE_CATEGORY", QByteArray::number(gold));

    QString message;
    QString results;
    QCOMPARE(ImportMembers(Db::connection(), file, MemberImportSettings::current(), &message, &results), result);
    qunsetenv("XLS_FAKE_MODE");
    if (result == 1) {
        // The valid answer imports exactly one member, 张三 with CID 0012.
        QCOMPARE(FirstRow(QStringLiteral("Select Name, CID from HuiYuan")),
                 (QVariantMap{{QStringLiteral("Name"), QStringLiteral("张三")}, {QStringLiteral("CID"), QStringLiteral("0012")}}));
        return;
    }
    QCOMPARE(message, NotAWorkbook);
    QCOMPARE(RowCount(QStringLiteral("HuiYuan")), 0);
    // Only the workbook is left in the directory, so no results or stray files are written beside
    // it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(file).fileName()});
}

// "取消" while the reading program works kills it; nothing is imported. The
// import runs on a worker thread, as the window runs it.
void tst_XlsReader::stopKillsTheReader()
{
    TestShop shop;
    QTemporaryDir dir;
    const QString file = compoundFile(dir.path());
    ScopedHooks<XlsReader::Limits> keep(XlsReader::limits());
    XlsReader::limits().program = QStringLiteral(XLS_READER_FAKE);
    qputenv("XLS_FAKE_MODE", "slow");
    // The slow fake leaves a file named "reader.<pid>" in this directory, which is how the
    // callback finds its process.
    qputenv("XLS_FAKE_PIDDIR", QFile::encodeName(dir.path()));

    // Stops once the reading program is at work.
    qint64 pid = 0;
    MemberImportSettings settings = MemberImportSettings::current();
    // The callback returns true to go on until the program's pid file appears. After that it
    // returns false, which asks the import to stop.
    settings.progress = [&pid, &dir](int, int) {
        const QStringList named = QDir(dir.path()).entryList({QStringLiteral("reader.*")}, QDir::Files);
        if (!named.isEmpty())
            pid = named.first().section(QLatin1Char('.'), 1).toLongLong();
        return pid == 0;
    };
    int result = -1;
    // The callback's captures are read after RunOnWorker returns.
    RunOnWorker([&] { result = ImportMembers(Db::connection(), file, settings); });
    qunsetenv("XLS_FAKE_MODE");
    // A stopped import returns 0, not the -1 of a bad workbook.
    QCOMPARE(result, 0);
    QVERIFY(pid > 0);
    // Signal 0 sends nothing and only checks whether the process still exists.
    QCOMPARE(::kill(pid_t(pid), 0), -1);   // gone, and reaped
    QCOMPARE(errno, ESRCH);
    QCOMPARE(RowCount(QStringLiteral("HuiYuan")), 0);
}

// The reading program built beside this one refuses a file that only starts
// like a workbook; a reading program that is missing is said as such.
void tst_XlsReader::theRealReader()
{
    TestShop shop;
    QTemporaryDir dir;
    const QString file = compoundFile(dir.path());
    // The import below runs the default program, so it must be present and executable.
    QVERIFY(QFileInfo(XlsReader::defaultProgram()).isExecutable());
    QString message;
    // The file holds only its leading bytes and zeros, so the real program refuses it.
    QCOMPARE(ImportMembers(Db::connection(), file, MemberImportSettings::current(), &message), -1);
    QCOMPARE(message, NotAWorkbook);

    ScopedHooks<XlsReader::Limits> keep(XlsReader::limits());
    // No program exists at this path in the temporary directory. The message names the program's
    // file name.
    XlsReader::limits().program = dir.path() + QStringLiteral("/CorvaneXlsReader");
    QCOMPARE(ImportMembers(Db::connection(), file, MemberImportSettings::current(), &message), -1);
    QCOMPARE(message, QStringLiteral("无法读取 .xls 工作簿：找不到读取程序 CorvaneXlsReader，请重新安装本程序！"));
}

QTEST_GUILESS_MAIN(tst_XlsReader)
#include "tst_xlsreader.moc"
