/*
 * Starts a private CUPS scheduler for the test case, sends receipts, drawer pulses and
 * printer-list requests through it, and checks the bytes that reach fake printers. initTestCase
 * binds the two TCP listeners first, because their ports go into printers.conf. It then writes the
 * configuration, launches cupsd and points this process's CUPS client at the private socket.
 * Delivery is asynchronous, so the checks poll with timeouts, and init empties the collected bytes
 * before each run. Tests that point the client elsewhere restore the private socket before their
 * first check.
 */
#include "AppGlobals.h"
#include "CupsPrinters.h"
#include "DeviceTestSupport.h"
#include "Gbk.h"
#include "MyDataModule.h"
#include "PictureReceiptPrinter.h"
#include "ReceiptPrinter.h"
#include "TestFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <cups/cups.h>
#include <unistd.h>

// RAW jobs through a real CUPS scheduler started for this test: its own
// configuration in a temp dir, listening only on a private socket, with
// AppSocket queues ("socket://127.0.0.1:port", as a network receipt printer
// is set up) whose printers are TCP servers of this test. The scheduler's own
// socket backend delivers the job's bytes to them.
//
// A queue whose device is a file:// URI would write nothing here: for a raw
// queue (no driver, no filters) the scheduler starts no process that copies
// the job into the file.
class tst_CupsPrinting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void printerList();
    void rawReceipt_data();
    void rawReceipt();
    void drawer_data();
    void drawer();
    void pictureReceipt();
    void queueRejectingJobs();
    void schedulerUnreachable();
    void schedulerNotAnswering();

private:
    // Every connection the server accepts appends to received, so two jobs sent to one queue
    // arrive concatenated in delivery order, as pictureReceipt expects.
    struct FakePrinter
    {
        QTcpServer server;
        QByteArray received;
    };
    // Returns true once all three queues are listed; otherwise stores a readable cause in reason,
    // which initTestCase turns into a skip.
    bool startScheduler(QString *reason);
    void listen(FakePrinter &printer);

    // Holds the configuration, spool, cache, state and log folders and the scheduler's socket.
    QTemporaryDir m_dir;
    QProcess m_cupsd;
    QString m_socket;
    FakePrinter m_receipt58;
    // Serves both the Office and the Closed queue.
    FakePrinter m_office;
};

void tst_CupsPrinting::listen(FakePrinter &printer)
{
    // Port 0 lets the system choose; serverPort() is read when printers.conf is written, so this
    // must run before startScheduler.
    QVERIFY(printer.server.listen(QHostAddress::LocalHost, 0));
    // Capturing printer by reference holds because both FakePrinter objects are members of the
    // test object.
    connect(&printer.server, &QTcpServer::newConnection, this, [&printer] {
        while (QTcpSocket *connection = printer.server.nextPendingConnection()) {
            // With the socket as context object the slot dies with the socket, which deletes
            // itself on disconnect.
            connect(connection, &QTcpSocket::readyRead, connection,
                    [&printer, connection] { printer.received += connection->readAll(); });
            connect(connection, &QTcpSocket::disconnected, connection, &QObject::deleteLater);
        }
    });
}

bool tst_CupsPrinting::startScheduler(QString *reason)
{
    const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin"),
                                                                                   QStringLiteral("/sbin")});
    if (cupsd.isEmpty()) {
        *reason = QStringLiteral("cupsd is not installed (package cups)");
        return false;
    }
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/socket"))) {
        *reason = QStringLiteral("the CUPS socket backend is not installed (package cups)");
        return false;
    }
    if (::geteuid() != 0) {
        *reason = QStringLiteral("the scheduler runs its backends as user lp, which takes root");
        return false;
    }

    // The scheduler's helper processes run as lp and must reach the spool folder.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString root = m_dir.filePath(QStringLiteral("etc"));
    // These match the paths in cups-files.conf below; spool serves as both RequestRoot and
    // TempDir.
    for (const char *sub : {"etc", "spool", "cache", "state", "log"})
        QDir(m_dir.path()).mkpath(QLatin1String(sub));
    m_socket = m_dir.filePath(QStringLiteral("cups.sock"));

    // True only if the file opens and every UTF-8 byte is written.
    auto write = [](const QString &path, const QString &text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) == text.toUtf8().size();
    };
    const QString base = m_dir.path();
    bool ok = write(root + QStringLiteral("/cups-files.conf"),
                    QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                                   "TempDir %1/spool\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                                   "PageLog %1/log/page_log\n")
                        .arg(base));
    // Listen names only the socket path, so no TCP port opens; no Require or Deny lines appear, so
    // requests need no credentials.
    ok = ok && write(root + QStringLiteral("/cupsd.conf"),
                     QStringLiteral("Listen %1\nLogLevel info\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
                                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                    "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                         .arg(m_socket));
    auto queue = [](const QString &tag, const QString &name, quint16 port, bool accepting) {
        return QStringLiteral("<%1 %2>\nDeviceURI socket://127.0.0.1:%3\nState Idle\nAccepting %4\nShared No\n</%1>\n")
            .arg(tag, name)
            .arg(port)
            .arg(accepting ? QStringLiteral("Yes") : QStringLiteral("No"));
    };
    // No queue names a driver, so all three are raw; Closed shares the Office port but refuses
    // jobs.
    ok = ok && write(root + QStringLiteral("/printers.conf"),
                     queue(QStringLiteral("DefaultPrinter"), QStringLiteral("Receipt58"), m_receipt58.server.serverPort(), true)
                         + queue(QStringLiteral("Printer"), QStringLiteral("Office"), m_office.server.serverPort(), true)
                         + queue(QStringLiteral("Printer"), QStringLiteral("Closed"), m_office.server.serverPort(), false));
    if (!ok) {
        *reason = QStringLiteral("cannot write the scheduler's configuration");
        return false;
    }

    m_cupsd.setProcessChannelMode(QProcess::ForwardedChannels);
    // -f keeps cupsd in the foreground so QProcess tracks it and cleanupTestCase can stop it.
    m_cupsd.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                          QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
    if (!m_cupsd.waitForStarted(5000)) {
        *reason = QStringLiteral("cupsd did not start: ") + m_cupsd.errorString();
        return false;
    }
    // From here every CUPS client call in this process, including those inside the printing code,
    // goes to the private socket.
    cupsSetServer(QFile::encodeName(m_socket).constData());
    const QDeadlineTimer deadline(15000);
    // Polls every 100 ms for up to 15 s; the loop also ends at once if cupsd exits, for example on
    // a configuration error.
    while (!deadline.hasExpired() && m_cupsd.state() == QProcess::Running) {
        if (CupsPrinters::InstalledPrinters().size() == 3)
            return true;
        QTest::qWait(100);
    }
    *reason = QStringLiteral("the scheduler did not come up; see ") + base + QStringLiteral("/log/error_log");
    return false;
}

void tst_CupsPrinting::initTestCase()
{
    QVERIFY(m_dir.isValid());
    listen(m_receipt58);
    listen(m_office);
    QString reason;
    // A skip in initTestCase skips every test function instead of failing them.
    if (!startScheduler(&reason))
        QSKIP(qPrintable(reason));
}

void tst_CupsPrinting::cleanupTestCase()
{
    // Resets the client to its default server before the scheduler goes away.
    cupsSetServer(nullptr);
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished(5000);
        }
    }
}

void tst_CupsPrinting::init()
{
    // Runs before each test function and each data row, so each check sees only its own jobs.
    m_receipt58.received.clear();
    m_office.received.clear();
}

void tst_CupsPrinting::printerList()
{
    // The exact comparison also fixes the order in which InstalledPrinters returns names.
    QCOMPARE(CupsPrinters::InstalledPrinters(),
             (QStringList{QStringLiteral("Closed"), QStringLiteral("Office"), QStringLiteral("Receipt58")}));
}

void tst_CupsPrinting::rawReceipt_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("toOffice");
    QTest::newRow("the chosen printer") << "Office" << true;
    // Only an installed name, matched regardless of case, picks its queue; unknown or empty names
    // fall back to the default Receipt58.
    QTest::newRow("names compare without case") << "receipt58" << false;
    QTest::newRow("not installed: the default printer") << "Gone" << false;
    QTest::newRow("none chosen: the default printer") << "" << false;
}

void tst_CupsPrinting::rawReceipt()
{
    QFETCH(QString, setting);
    QFETCH(bool, toOffice);

    TestShop shop;
    ReceiptPrinterSettings settings;
    settings.printerName = setting;
    settings.feedLines = 2;
    const QStringList lines{QStringLiteral("沐岚川蛋糕房购物小票"), QStringLiteral("NO.20260308140501")};
    const DeviceResult printed = PrintReceipt(lines, settings);
    QVERIFY2(printed.ok, qPrintable(printed.message));

    // Drawer pulse first, then each line in GBK followed by \n\r, then feedLines + 1 more \n\r:
    // feed 2 gives three.
    const QByteArray expected = QByteArray("\x1B\x70\x00\x3C\xFF", 5) + ToGbk(lines.at(0)) + "\n\r" + ToGbk(lines.at(1))
                                + "\n\r" + "\n\r\n\r\n\r";
    FakePrinter &target = toOffice ? m_office : m_receipt58;
    // The scheduler's backend delivers asynchronously, so the comparison is retried for up to 15
    // s.
    QTRY_COMPARE_WITH_TIMEOUT(Hex(target.received), Hex(expected), 15000);
    QCOMPARE((toOffice ? m_receipt58 : m_office).received.size(), 0);
}

void tst_CupsPrinting::drawer_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("message");   // empty when the pulse goes out
    QTest::newRow("installed printer") << "Receipt58" << "";
    // Unlike receipts, the drawer does not fall back to the default queue; a bad or empty name is
    // an error and nothing is sent.
    QTest::newRow("not installed: no default stands in")
        << "Gone" << QStringLiteral("打开打印机错误！\nprinter \"Gone\" is not installed");
    QTest::newRow("none chosen") << "" << QStringLiteral("打开打印机错误！\nno printer chosen");
}

void tst_CupsPrinting::drawer()
{
    QFETCH(QString, setting);
    QFETCH(QString, message);

    TestShop shop;
    // The drawer takes its printer name from this configuration key, not from
    // ReceiptPrinterSettings.
    MyDataModule()->SetConfigStr(QStringLiteral("ComboBox_XiaoPiaoPrinterName"), setting, 0);
    const DeviceResult opened = OpenCashDrawer();
    QCOMPARE(opened.message, message);
    if (message.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(Hex(m_receipt58.received), QStringLiteral("1B 70 00 3C FF"), 15000);
    } else {
        // Gives a wrongly sent job time to arrive before checking that none did.
        QTest::qWait(300);
        QCOMPARE(m_receipt58.received.size() + m_office.received.size(), 0);
    }
}

void tst_CupsPrinting::pictureReceipt()
{
    TestShop shop;
    PictureReceiptPrinter driver;
    // driver lives on this stack frame, so it is unregistered before any check that could return
    // early.
    SetReceiptPicturePrinter(&driver);
    QImage logo(120, 40, QImage::Format_RGB32);
    logo.fill(Qt::black);
    const QString picture = shop.appDir() + QStringLiteral("logo.png");
    QVERIFY(logo.save(picture));

    ReceiptPrinterSettings settings;
    settings.printerName = QStringLiteral("Receipt58");
    settings.picturePath = picture;
    const DeviceResult printed = PrintReceipt({QStringLiteral("沐岚川蛋糕房购物小票"), QStringLiteral("谢谢光临")}, settings);
    SetReceiptPicturePrinter(nullptr);
    QVERIFY2(printed.ok, qPrintable(printed.message));

    // Two jobs on the queue: the drawer pulse, then the page from the printer driver.
    QTRY_VERIFY_WITH_TIMEOUT(m_receipt58.received.contains("%%EOF"), 20000);
    // Ten bytes: the five pulse bytes, then the PDF header.
    QVERIFY2(m_receipt58.received.startsWith(QByteArray("\x1B\x70\x00\x3C\xFF%PDF-", 10)),
             m_receipt58.received.left(16).toHex(' ').constData());
}

void tst_CupsPrinting::queueRejectingJobs()
{
    TestShop shop;
    ReceiptPrinterSettings settings;
    settings.printerName = QStringLiteral("Closed");
    const DeviceResult printed = PrintReceipt({QStringLiteral("测试")}, settings);
    // The scheduler refuses the job, and the result carries both the error prefix and a
    // systemError.
    QVERIFY(!printed.ok);
    QVERIFY2(printed.message.startsWith(QStringLiteral("打开打印机错误！\n")), qPrintable(printed.message));
    QVERIFY(printed.systemError.size() > 0);
}

void tst_CupsPrinting::schedulerUnreachable()
{
    TestShop shop;
    // Nothing listens on this path; the private socket is restored before any check so a failure
    // cannot strand later tests.
    cupsSetServer(QFile::encodeName(m_dir.filePath(QStringLiteral("nobody-here.sock"))).constData());
    ReceiptPrinterSettings settings;
    settings.printerName = QStringLiteral("Receipt58");
    const DeviceResult printed = PrintReceipt({QStringLiteral("测试")}, settings);
    const DeviceResult opened = OpenCashDrawer(settings);
    const QStringList listed = CupsPrinters::InstalledPrinters();
    cupsSetServer(QFile::encodeName(m_socket).constData());

    QVERIFY(!printed.ok);
    QVERIFY2(printed.message.startsWith(QStringLiteral("打开打印机错误！\n")), qPrintable(printed.message));
    QVERIFY(!opened.ok);
    QVERIFY2(opened.message.startsWith(QStringLiteral("打开打印机错误！\n")), qPrintable(opened.message));
    QVERIFY2(opened.message.contains(QStringLiteral("nobody-here.sock")), qPrintable(opened.message));
    // An unreachable scheduler yields an empty list, not an error.
    QVERIFY(listed.isEmpty());
}

void tst_CupsPrinting::schedulerNotAnswering()
{
    // A server that takes the connection and then says nothing.
    TestShop shop;
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    // The kernel accepts the connection from the listen backlog though no event loop runs during
    // PrintReceipt, so the client connects and waits for an IPP reply that never comes.
    cupsSetServer(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()).toLatin1().constData());
    ReceiptPrinterSettings settings;
    settings.printerName = QStringLiteral("Receipt58");
    QElapsedTimer clock;
    clock.start();
    const DeviceResult printed = PrintReceipt({QStringLiteral("测试")}, settings);
    const qint64 elapsed = clock.elapsed();
    cupsSetServer(QFile::encodeName(m_socket).constData());

    QVERIFY(!printed.ok);
    QVERIFY2(printed.message.startsWith(QStringLiteral("打开打印机错误！\n")), qPrintable(printed.message));
    // Gives up instead of waiting for an answer (the exchange timeout is 2 s).
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
}

QTEST_MAIN(tst_CupsPrinting)
#include "tst_cupsprinting.moc"
