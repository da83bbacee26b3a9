/*
 * Checks the bytes that receipt, cash drawer and customer display code write to devices, without a
 * print scheduler. Selecting ParallelPrinterName sends output to a port path, which each test
 * makes a plain file, a FIFO or nothing at all. Each test builds a TestShop, stores paths and
 * options through MyDataModule configuration keys or App fields, and calls the device function. It
 * then compares what arrived with hand-built bytes through Hex. receiptBytes assembles the whole
 * expected receipt from row data, deviceFileFailures also times the failing calls, and the display
 * tests read back through a PtyPair.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Clock.h"
#include "CustomerDisplay.h"
#include "Database.h"
#include "DeviceTestSupport.h"
#include "EscPos.h"
#include "Gbk.h"
#include "MyDataModule.h"
#include "Receipt.h"
#include "ReceiptPrinter.h"
#include "TestFixture.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Lets ReceiptSale be a QTest data column in receiptBytes_data.
Q_DECLARE_METATYPE(ReceiptSale)

// The receipt, drawer and display bytes as the devices receive them: receipts
// and the drawer through the device-file path into a plain file or a FIFO, the
// pole display through a socat pseudo-terminal pair.
class tst_Devices : public QObject
{
    Q_OBJECT

private slots:
    void receiptBytes_data();
    void receiptBytes();
    void receiptThatCannotBeBuiltPrintsNothing();
    void drawerOnTheDeviceFile();
    void deviceFileFailures_data();
    void deviceFileFailures();
    void customerDisplay_data();
    void customerDisplay();
    void customerDisplayPortMissing();
    void pictureTextRows_data();
    void pictureTextRows();

private:
    static void usePortPrinter(const QString &path);
};

namespace {

// Shown after NO. on the second header line.
const QString SellNum = QStringLiteral("20260308140501");
// receiptBytes sets Clock to this value; the expected time line shows it with month and day
// unpadded.
const QDateTime SaleTime(QDate(2026, 3, 8), QTime(14, 5, 9));

// Every spec needs at least three fields, since f.at(1) and f.at(2) are read unchecked; a missing
// discount becomes 10, which the rows show leaves the amount at price times quantity (12 × 2 gives
// 24), while 8.8 on 10 × 1 prints 8.8.
QList<TicketLine> goods(const QStringList &specs)
{
    QList<TicketLine> lines;
    for (const QString &spec : specs) {
        const QStringList f = spec.split(QLatin1Char('|'));
        TicketLine line;
        line.Name = f.at(0);
        line.DanJia = f.at(1).toDouble();
        line.ShuLiang = f.at(2).toDouble();
        line.ZheKou = f.value(3, QStringLiteral("10")).toDouble();
        lines << line;
    }
    return lines;
}

// Amounts stay strings as the receipt prints them; the charged amount fills both ShiShouJinE and
// QiTaJinE, and with no ZhiFuShouDuan the rows show QiTaJinE on the cash line.
ReceiptSale cashSale(const QString &charged, const QString &paid, const QString &change)
{
    ReceiptSale sale;
    sale.SellNum = SellNum;
    sale.ShiShouJinE = charged;
    sale.QiTaJinE = charged;
    sale.KeHuFuKuan = paid;
    sale.ZhaoLing = change;
    return sale;
}

} // namespace

// With ParallelPrinterName chosen as receipt printer, output goes to the port path stored next
// instead of a named queue.
void tst_Devices::usePortPrinter(const QString &path)
{
    MyDataModule()->SetConfigStr(QStringLiteral("ComboBox_XiaoPiaoPrinterName"), ParallelPrinterName(), 0);
    MyDataModule()->SetConfigStr(QStringLiteral("Form_PosConfig_LabeledEdit_BingKouPort"), path, 0);
}

void tst_Devices::receiptBytes_data()
{
    QTest::addColumn<QStringList>("items");     // "name|price|quantity[|discount]"
    QTest::addColumn<ReceiptSale>("sale");
    QTest::addColumn<int>("feedLines");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QString>("footer");
    QTest::addColumn<int>("languageIndex");
    QTest::addColumn<QStringList>("body");      // the lines between the column titles and "经手人："

    // Fixed rows are 32 GBK bytes wide, a Chinese character taking two; price, quantity and amount
    // are right-aligned in their columns.
    const QStringList oneChar{QStringLiteral("茶                12    2     24"),
                              QStringLiteral("--------------------------------"),
                              QStringLiteral("总计：                      ￥24"),
                              QStringLiteral("现金：                      ￥24"),
                              QStringLiteral("付款：                      ￥30"),
                              QStringLiteral("找零：                       ￥6")};

    QTest::newRow("1-character name, feed 2") << QStringList{QStringLiteral("茶|12|2")}
                                              << cashSale(QStringLiteral("24"), QStringLiteral("30"), QStringLiteral("6"))
                                              << 2 << 1 << QString() << 0 << oneChar;

    // Seven characters (14 columns) still leave room for the numbers on the same line.
    QTest::newRow("7-character name still on one line")
        << QStringList{QStringLiteral("草莓芝士奶盖茶|18.5|1")}
        << cashSale(QStringLiteral("18.5"), QStringLiteral("20"), QStringLiteral("1.5")) << 2 << 1 << QString() << 0
        << QStringList{QStringLiteral("草莓芝士奶盖茶  18.5    1   18.5"),
                       QStringLiteral("--------------------------------"),
                       QStringLiteral("总计：                    ￥18.5"),
                       QStringLiteral("现金：                    ￥18.5"),
                       QStringLiteral("付款：                      ￥20"),
                       QStringLiteral("找零：                     ￥1.5")};

    // Eight characters (16 columns) put the name alone on its line and the numbers on a blank-led
    // line below it.
    QTest::newRow("8-character name alone on its line, lines in ticket order")
        << QStringList{QStringLiteral("芒果芝士奶盖绿茶|22|3"), QStringLiteral("珍珠奶茶|10|1|8.8")}
        << cashSale(QStringLiteral("74.8"), QStringLiteral("100"), QStringLiteral("25.2")) << 2 << 1 << QString() << 0
        << QStringList{QStringLiteral("芒果芝士奶盖绿茶"),
                       QStringLiteral("                  22    3     66"),
                       QStringLiteral("珍珠奶茶          10    1    8.8"),
                       QStringLiteral("--------------------------------"),
                       QStringLiteral("总计：                    ￥74.8"),
                       QStringLiteral("现金：                    ￥74.8"),
                       QStringLiteral("付款：                     ￥100"),
                       QStringLiteral("找零：                    ￥25.2")};

    // DaiJinQuan 10, ChuZhiKa 5 and QiTaJinE 20.5 add up to the 35.5 charged; ZhiFuShouDuan labels
    // the QiTaJinE line, and the accumulated points line shows YuanShiJiFen 120 plus BenCiJiFen
    // 35.5 as 155.5.
    ReceiptSale member = cashSale(QStringLiteral("35.5"), QStringLiteral("50"), QStringLiteral("29.5"));
    member.DaiJinQuan = QStringLiteral("10");
    member.ChuZhiKa = QStringLiteral("5");
    member.ZhiFuShouDuan = QStringLiteral("银行卡");
    member.QiTaJinE = QStringLiteral("20.5");
    member.HuiYuanKaHao = QStringLiteral("8001");
    member.HuiYuanName = QStringLiteral("张三");
    member.YuanShiJiFen = Points::fromYuan(120);
    member.BenCiJiFen = *Points::parse(QStringLiteral("35.5"));
    QTest::newRow("voucher, card, payment means and member lines")
        << QStringList{QStringLiteral("蛋糕|35.5|1")} << member << 2 << 1 << QString() << 0
        << QStringList{QStringLiteral("蛋糕            35.5    1   35.5"),
                       QStringLiteral("--------------------------------"),
                       QStringLiteral("总计：                    ￥35.5"),
                       QStringLiteral("代金券：                    ￥10"),
                       QStringLiteral("储值卡：                     ￥5"),
                       QStringLiteral("银行卡：                  ￥20.5"),
                       QStringLiteral("付款：                      ￥50"),
                       QStringLiteral("找零：                    ￥29.5"),
                       QStringLiteral("持卡人：张三"),
                       QStringLiteral("本次积分：                35.5分"),
                       QStringLiteral("累计积分：               155.5分")};

    // With feed 0 the footer, after its separator, is the last thing written.
    QTest::newRow("feed 0 ends after the footer") << QStringList{QStringLiteral("茶|12|2")}
                                                  << cashSale(QStringLiteral("24"), QStringLiteral("30"), QStringLiteral("6"))
                                                  << 0 << 1 << QStringLiteral("谢谢光临,欢迎下次惠顾!") << 0 << oneChar;

    // The whole copy, drawer pulse included, is written twice.
    QTest::newRow("two copies, two pulses") << QStringList{QStringLiteral("茶|12|2")}
                                            << cashSale(QStringLiteral("24"), QStringLiteral("30"), QStringLiteral("6"))
                                            << 2 << 2 << QString() << 0 << oneChar;

    // Index 2 turns translation on over an empty Languages table: the texts print unchanged and
    // receiptBytes checks the rows added.
    QTest::newRow("translation on, empty table: source texts")
        << QStringList{QStringLiteral("茶|12|2")}
        << cashSale(QStringLiteral("24"), QStringLiteral("30"), QStringLiteral("6")) << 2 << 1 << QString() << 2
        << oneChar;
}

void tst_Devices::receiptBytes()
{
    QFETCH(QStringList, items);
    QFETCH(ReceiptSale, sale);
    QFETCH(int, feedLines);
    QFETCH(int, copies);
    QFETCH(QString, footer);
    QFETCH(int, languageIndex);
    QFETCH(QStringList, body);

    TestShop shop;
    Clock::set(SaleTime);
    TicketRow ticket;
    ticket.SellNum = SellNum;
    ticket.SellState = 100;
    ticket.lines = goods(items);
    // The goods lines come from this stored ticket; the sale argument carries totals and member
    // data.
    AddTicket(ticket);
    const QString device = shop.appDir() + QStringLiteral("lp0");
    // An empty regular file stands in for the port, so everything written can be read back.
    QVERIFY(CreateEmptyFile(device));
    usePortPrinter(device);
    App().FeedLines = feedLines;
    App().LanguageIndex = languageIndex;
    // The footer uses configuration index 1, the other keys 0.
    MyDataModule()->SetConfigStr(QStringLiteral("LabeledEdit_XiaoPiaoShuLiang"), QString::number(copies), 0);
    MyDataModule()->SetConfigStr(QStringLiteral("LabeledEdit_PiaoWei"), footer, 1);

    // An empty list means no error messages.
    QCOMPARE(PrintSaleReceipt(sale), QStringList());

    QStringList expected{QStringLiteral("沐岚川蛋糕房购物小票"), QStringLiteral("NO.20260308140501"),
                         QStringLiteral("================================"),
                         QStringLiteral("商品名称        单价 数量   金额")};
    expected += body;
    expected << QStringLiteral("经手人：管理员") << QStringLiteral("购物时间：2026-3-8 14:05:09");
    if (!footer.isEmpty())
        expected << QStringLiteral("================================") << footer;

    // One copy: the drawer pulse, each expected line in GBK ended by \r\n, then feedLines + 1
    // extra \r\n when feedLines is positive, so feed 2 adds three and feed 0 none.
    QByteArray copy("\x1B\x70\x00\x3C\xFF", 5);
    for (const QString &line : std::as_const(expected))
        copy += ToGbk(line) + "\r\n";
    if (feedLines > 0)
        copy += QByteArray("\r\n").repeated(feedLines + 1);
    const QByteArray printed = ReadFileBytes(device);
    QCOMPARE(Hex(printed), Hex(copy.repeated(copies)));

    // The fixed rows are 32 columns wide in GBK.
    for (const QString &line : std::as_const(body)) {
        // The member name line and the 8-character name line are not padded to full width, so only
        // the other rows are held to 32 bytes.
        if (!line.startsWith(QStringLiteral("持卡人")) && !line.startsWith(QStringLiteral("芒果芝士奶盖绿茶")))
            QCOMPARE(ToGbk(line).size(), 32);
    }

    if (languageIndex == 0) {
        QCOMPARE(RowCount(QStringLiteral("Languages")), 0);
    } else {
        // One row per distinct fixed text, with empty translations.
        for (const char *text : {"￥", "购物小票", "商品名称        单价 数量   金额", "总计：", "现金：", "付款：", "找零：",
                                 "经手人：", "购物时间："}) {
            QCOMPARE(RowCount(QStringLiteral("Languages"), QStringLiteral("JianTi = :T and coalesce(FanTi, '') = '' and coalesce(YingWen, '') = ''"),
                              {{QStringLiteral("T"), QString::fromUtf8(text)}}),
                     1);
        }
        // Each of the nine texts matched once above, and a total of nine rules out any other row.
        QCOMPARE(RowCount(QStringLiteral("Languages")), 9);
    }
}

void tst_Devices::receiptThatCannotBeBuiltPrintsNothing()
{
    TestShop shop;
    const QString device = shop.appDir() + QStringLiteral("lp0");
    QVERIFY(CreateEmptyFile(device));
    usePortPrinter(device);
    // Without SellRecord the receipt cannot be built; the still-empty file shows nothing, not even
    // the pulse, is written before the receipt is complete.
    Exec(QStringLiteral("drop table SellRecord"));
    QCOMPARE(PrintSaleReceipt(cashSale(QStringLiteral("24"), QStringLiteral("30"), QStringLiteral("6"))),
             QStringList{QStringLiteral("文本打印出错!")});
    QCOMPARE(ReadFileBytes(device).size(), 0);
}

void tst_Devices::drawerOnTheDeviceFile()
{
    TestShop shop;
    const QString device = shop.appDir() + QStringLiteral("lp0");
    QVERIFY(CreateEmptyFile(device));
    usePortPrinter(device);
    const DeviceResult opened = OpenCashDrawer();
    QVERIFY2(opened.ok, qPrintable(opened.message));
    // Only the five pulse bytes, with no receipt text.
    QCOMPARE(Hex(ReadFileBytes(device)), QStringLiteral("1B 70 00 3C FF"));
}

void tst_Devices::deviceFileFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("drawer");
    QTest::addColumn<QString>("systemText");
    // Three failure kinds for both receipt and drawer; the expected text comes from strerror in
    // the local 8-bit encoding to match the system's wording.
    for (const bool drawer : {false, true}) {
        const char *what = drawer ? "drawer" : "receipt";
        QTest::addRow("%s: missing device", what) << "missing" << drawer << QString::fromLocal8Bit(strerror(ENOENT));
        // ENXIO is what a non-blocking write-only open of a FIFO without a reader returns.
        QTest::addRow("%s: printer not listening (FIFO without reader)", what)
            << "fifo" << drawer << QString::fromLocal8Bit(strerror(ENXIO));
        // EAGAIN is what a non-blocking write to a full pipe returns.
        QTest::addRow("%s: printer not taking data (full FIFO)", what)
            << "stalled" << drawer << QString::fromLocal8Bit(strerror(EAGAIN));
    }
}

void tst_Devices::deviceFileFailures()
{
    QFETCH(QString, kind);
    QFETCH(bool, drawer);
    QFETCH(QString, systemText);

    TestShop shop;
    const QString device = shop.appDir() + QStringLiteral("lp0");
    const QByteArray native = QFile::encodeName(device);
    int reader = -1;
    int filler = -1;
    // Every kind but missing puts a FIFO at the device path.
    if (kind != QLatin1String("missing"))
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    if (kind == QLatin1String("stalled")) {
        // A reader that never reads, and a pipe already full.
        reader = ::open(native.constData(), O_RDONLY | O_NONBLOCK);
        // Opening the reader first matters: a non-blocking write-only open with no reader would
        // fail with ENXIO.
        filler = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
        QVERIFY(reader >= 0 && filler >= 0);
        const QByteArray block(4096, 'x');
        // Writes 4096-byte blocks until the non-blocking write fails, leaving the pipe full.
        while (::write(filler, block.constData(), size_t(block.size())) > 0) {
        }
    }
    usePortPrinter(device);

    QElapsedTimer clock;
    clock.start();
    // Both calls take the device from configuration; only the failure text and the time taken are
    // checked.
    const DeviceResult result = drawer ? OpenCashDrawer() : PrintReceipt({QStringLiteral("测试")});
    const qint64 elapsed = clock.elapsed();
    // Closed only after the call, since closing the reader earlier would turn the full-pipe case
    // into the no-reader case.
    if (reader >= 0)
        ::close(reader);
    if (filler >= 0)
        ::close(filler);

    QVERIFY(!result.ok);
    // The same layout for receipt and drawer: ReceiptPrintErrorText, a newline, then the system
    // text.
    QCOMPARE(result.message, ReceiptPrintErrorText() + QLatin1Char('\n') + systemText);
    // Gives up instead of waiting for the device (the write timeout is 2 s).
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
}

void tst_Devices::customerDisplay_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("bytes");
    QTest::newRow("basket total") << 50 << "35.5" << "0C 1B 73 32 1B 51 41 33 35 2E 35 0D";
    QTest::newRow("change after the sale") << 52 << "4.5" << "0C 1B 73 34 1B 51 41 34 2E 35 0D";
    QTest::newRow("settings test value") << 50 << "1688.8" << "0C 1B 73 32 1B 51 41 31 36 38 38 2E 38 0D";
}

void tst_Devices::customerDisplay()
{
    QFETCH(int, code);
    QFETCH(QString, value);
    QFETCH(QString, bytes);

    TestShop shop;
    PtyPair pty;
    QString reason;
    // PtyPair sets up a pseudo-terminal pair in the shop's folder; device() is the path configured
    // as the display port, and read() returns what was written there.
    QVERIFY2(pty.start(shop.appDir(), &reason), qPrintable(reason));
    MyDataModule()->SetConfigStr(QStringLiteral("Form_PosConfig_LabeledEdit_KeXianPort"), pty.device(), 0);

    const DeviceResult shown = ShowOnCustomerDisplay(code, value);
    QVERIFY2(shown.ok, qPrintable(shown.message));
    // bytes lists n bytes in 3n − 1 characters, two hex digits each with single spaces between, so
    // (length + 1) / 3 gives n: the 35-character first row gives 12.
    const int expectedSize = int(bytes.size() + 1) / 3;
    QCOMPARE(Hex(pty.read(expectedSize)), bytes);
}

void tst_Devices::customerDisplayPortMissing()
{
    TestShop shop;
    MyDataModule()->SetConfigStr(QStringLiteral("Form_PosConfig_LabeledEdit_KeXianPort"),
                                 shop.appDir() + QStringLiteral("ttyNone"), 0);
    // A port path that does not exist makes the display fail with its fixed error text, a newline
    // and the system error.
    const DeviceResult shown = ShowOnCustomerDisplay(DisplayTotal, QStringLiteral("35.5"));
    QVERIFY(!shown.ok);
    QVERIFY(!shown.systemError.isEmpty());
    QCOMPARE(shown.message, QStringLiteral("客显发生错误，请确认端口！\n") + shown.systemError);
}

void tst_Devices::pictureTextRows_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("rows");   // "row:text"
    QTest::newRow("one row per line") << QStringList{QStringLiteral("a"), QStringLiteral("b")}
                                      << QStringList{QStringLiteral("0:a"), QStringLiteral("1:b")};
    // Text containing \r\n or \n is split, each part on its own row, and later lines are numbered
    // after the extra rows.
    QTest::newRow("a footer of two lines takes two rows")
        << QStringList{QStringLiteral("a"), QStringLiteral("谢谢光临\r\n欢迎下次惠顾")}
        << QStringList{QStringLiteral("0:a"), QStringLiteral("1:谢谢光临"), QStringLiteral("2:欢迎下次惠顾")};
    QTest::newRow("lines after a split line move down")
        << QStringList{QStringLiteral("x\ny"), QStringLiteral("z")}
        << QStringList{QStringLiteral("0:x"), QStringLiteral("1:y"), QStringLiteral("2:z")};
}

void tst_Devices::pictureTextRows()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, rows);
    QStringList actual;
    // Each row is flattened to row:text so the layout compares as one string list.
    for (const PictureTextRow &row : PictureTextRows(lines))
        actual << QString::number(row.row) + QLatin1Char(':') + row.text;
    QCOMPARE(actual, rows);
}

// These tests need only a core application, no GUI.
QTEST_GUILESS_MAIN(tst_Devices)
#include "tst_devices.moc"
