/*
 * Exercises the counter settings dialog against the real per-user Config table: a new user's
 * defaults, which key each control is stored under, reopening, separate users, the shop-wide
 * member discount and the numbers-only boxes. Device tests write to plain files or a
 * pseudo-terminal under the shop's app directory and compare the bytes in hex. The config() helper
 * reads a stored value back for the logged-in user, and control() and click() find widgets by
 * object name and stop the run if one is missing. cleanup() clears the main window's provided
 * entries and the picture receipt printer after every case, and initTestCase points the print
 * system at a socket nobody listens on.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Database.h"
#include "DeviceTestSupport.h"
#include "EscPos.h"
#include "MemberDiscount.h"
#include "MyDataModule.h"
#include "PictureReceiptPrinter.h"
#include "PosSettings.h"
#include "Receipt.h"
#include "ReceiptPrinter.h"
#include "SalesWindows.h"
#include "TestFixture.h"
#include "Unit_Main.h"
#include "Unit_PosConfig.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// The counter settings dialog on a real settings store, the printer test page
// written to a device file, the display test through a socat pty pair, and the
// main window's drawer command.
class tst_PosConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void defaultsForANewUser();
    void printerChoiceSurvivesReopening();
    void printerNoLongerInstalledSavesEmpty();
    void printTestUsesTheStoredSettingsThenStoresTheChoice();
    void displayTestUsesTheStoredPort();
    void numberBoxesTakeOnlyNumbers();
    void usersKeepSeparateSettings();
    void memberDiscountIsShopWide_data();
    void memberDiscountIsShopWide();
    void devicesReadWhatTheDialogSaved();
    void mainWindowOpensTheDrawer();
    void pictureReceiptLayout();

private:
    // Looks up the value stored under key for the logged-in user's UID, so a value saved while
    // another user was logged in is not seen.
    static QString config(const QString &key);
    // Lives as long as the test object, so the socket path handed to CUPS_SERVER stays valid for
    // every case; nothing is ever created at that path.
    QTemporaryDir m_noServer;
};

namespace {

// Finds a child by object name; qFatal ends the whole run rather than returning null, so callers
// dereference the result directly.
template <class T>
T *control(QWidget &dialog, const char *name)
{
    T *found = dialog.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("control %s is missing", name);
    return found;
}

// Presses a named button with a real mouse click, so its clicked handler runs as it would for a
// user.
void click(QWidget &dialog, const char *button)
{
    QTest::mouseClick(control<QPushButton>(dialog, button), Qt::LeftButton);
}

} // namespace

void tst_PosConfig::initTestCase()
{
    // No print server: the printer list holds only the device-file entry.
    qputenv("CUPS_SERVER", QFile::encodeName(m_noServer.filePath(QStringLiteral("no-server.sock"))));
}

void tst_PosConfig::cleanup()
{
    // QtTest calls cleanup after each test function; these process-wide registrations would
    // otherwise carry into the next case.
    TForm_Main::ClearProvided();
    SetReceiptPicturePrinter(nullptr);
}

QString tst_PosConfig::config(const QString &key)
{
    // The UID is bound as toInt() of the user's id, so rows are matched by the numeric id.
    return ScalarValue(QStringLiteral("select CValue from Config where CName = :CName and UID = :UID"),
                       {{QStringLiteral("CName"), key}, {QStringLiteral("UID"), App().CurrentUser.UserID.toInt()}})
        .toString();
}

void tst_PosConfig::defaultsForANewUser()
{
    TestShop shop;
    TForm_PosConfig dialog;
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("收银设置"));
    auto *tabs = control<QTabWidget>(dialog, "PageControl_PosConfig");
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->tabText(0), QStringLiteral("小票设置"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("客显设置"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("其它设置"));

    auto *printer = control<QComboBox>(dialog, "ComboBox_XiaoPiaoPrinterName");
    // With no print server the device-file entry is the only printer offered, and nothing is
    // selected until the user picks it.
    QCOMPARE(printer->count(), 1);
    QCOMPARE(printer->itemText(0), QStringLiteral("并口小票打印机"));
    QCOMPARE(printer->currentIndex(), -1);
    QVERIFY(!control<QCheckBox>(dialog, "CheckBox_PrintOnSell")->isChecked());
    QCOMPARE(control<QLineEdit>(dialog, "LabeledEdit_XiaoPiaoShuLiang")->text(), QStringLiteral("1"));
    QCOMPARE(control<QLineEdit>(dialog, "LabeledEdit_JinZhi")->text(), QStringLiteral("2"));
    QCOMPARE(control<QLineEdit>(dialog, "LabeledEdit_BingKouPort")->text(), QStringLiteral("/dev/usb/lp0"));
    QCOMPARE(control<QLineEdit>(dialog, "LabeledEdit_KeXianPort")->text(), QStringLiteral("COM1"));
    QVERIFY(!control<QCheckBox>(dialog, "CheckBox_KeXian")->isChecked());
    QVERIFY(control<QCheckBox>(dialog, "CheckBox_QueryOnChange")->isChecked());
    QVERIFY(!control<QCheckBox>(dialog, "CheckBox_AnJianShengYin")->isChecked());
    QVERIFY(control<QCheckBox>(dialog, "CheckBox_ChuMoPing")->isChecked());
    QVERIFY(!control<QCheckBox>(dialog, "CheckBox_QuanPing")->isChecked());
    QCOMPARE(control<QLineEdit>(dialog, "LabeledEdit_PosTopTxt")->text(), QString());   // the shop's title

    // Padding is typed on purpose: the expected rows below show both values stored trimmed, as 3
    // and COM2.
    control<QLineEdit>(dialog, "LabeledEdit_JinZhi")->setText(QStringLiteral(" 3 "));
    control<QLineEdit>(dialog, "LabeledEdit_KeXianPort")->setText(QStringLiteral(" COM2 "));
    control<QCheckBox>(dialog, "CheckBox_KeXian")->setChecked(true);
    click(dialog, "BitBtn_Save");
    QCOMPARE(dialog.result(), int(TForm_DialogTemplate::ResultOK));

    // Keys differ in prefix: the printer name, print-on-sell and copies are stored under their
    // bare names, the rest with Form_PosConfig_; ticked boxes are stored as -1, unticked as 0.
    const QStringList expected{
        QStringLiteral("ComboBox_XiaoPiaoPrinterName="),          QStringLiteral("CheckBox_PrintOnSell=0"),
        QStringLiteral("LabeledEdit_XiaoPiaoShuLiang=1"),         QStringLiteral("Form_PosConfig_LabeledEdit_JinZhi=3"),
        QStringLiteral("Form_PosConfig_LabeledEdit_BingKouPort=/dev/usb/lp0"),
        QStringLiteral("Form_PosConfig_LabeledEdit_KeXianPort=COM2"), QStringLiteral("Form_PosConfig_CheckBox_KeXian=-1"),
        QStringLiteral("Form_PosConfig_CheckBox_QueryOnChange=-1"), QStringLiteral("Form_PosConfig_CheckBox_AnJianShengYin=0"),
        QStringLiteral("Form_PosConfig_CheckBox_ChuMoPing=-1"),   QStringLiteral("Form_PosConfig_CheckBox_QuanPing=0"),
        QStringLiteral("Form_PosConfig_LabeledEdit_PosTopTxt=")};
    QStringList stored;
    // Each value is fetched under the key part of its expected line, so a failing compare shows
    // key and value together.
    for (const QString &entry : expected) {
        const QString key = entry.section(QLatin1Char('='), 0, 0);
        stored << key + QLatin1Char('=') + config(key);
    }
    QCOMPARE(stored, expected);
}

void tst_PosConfig::printerChoiceSurvivesReopening()
{
    TestShop shop;
    {
        TForm_PosConfig dialog;
        auto *printer = control<QComboBox>(dialog, "ComboBox_XiaoPiaoPrinterName");
        // The port box stays disabled until the device-file printer is chosen; selecting the last
        // and only entry enables it.
        QVERIFY(!control<QLineEdit>(dialog, "LabeledEdit_BingKouPort")->isEnabled());
        printer->setCurrentIndex(printer->count() - 1);
        QVERIFY(control<QLineEdit>(dialog, "LabeledEdit_BingKouPort")->isEnabled());
        control<QLineEdit>(dialog, "LabeledEdit_BingKouPort")->setText(QStringLiteral("/dev/usb/lp1"));
        // The dialog is destroyed before the checks, so the second dialog has to load the choice
        // from the store, not from widget state.
        click(dialog, "BitBtn_Save");
    }
    QCOMPARE(config(QStringLiteral("ComboBox_XiaoPiaoPrinterName")), QStringLiteral("并口小票打印机"));
    TForm_PosConfig again;
    QCOMPARE(control<QComboBox>(again, "ComboBox_XiaoPiaoPrinterName")->currentText(), QStringLiteral("并口小票打印机"));
    QCOMPARE(control<QLineEdit>(again, "LabeledEdit_BingKouPort")->text(), QStringLiteral("/dev/usb/lp1"));
}

void tst_PosConfig::printerNoLongerInstalledSavesEmpty()
{
    TestShop shop;
    // A name that isn't in the printer list can't be selected, so the dialog shows no choice and
    // saving writes an empty name over the old one.
    MyDataModule()->SetConfigStr(QStringLiteral("ComboBox_XiaoPiaoPrinterName"), QStringLiteral("Kitchen"), 0);
    TForm_PosConfig dialog;
    QCOMPARE(control<QComboBox>(dialog, "ComboBox_XiaoPiaoPrinterName")->currentIndex(), -1);
    click(dialog, "BitBtn_Save");
    QCOMPARE(config(QStringLiteral("ComboBox_XiaoPiaoPrinterName")), QString());
}

void tst_PosConfig::printTestUsesTheStoredSettingsThenStoresTheChoice()
{
    TestShop shop;
    const QString device = shop.appDir() + QStringLiteral("lp0");
    QVERIFY(CreateEmptyFile(device));
    MyDataModule()->SetConfigStr(QStringLiteral("Form_PosConfig_LabeledEdit_BingKouPort"), device, 0);
    MyDataModule()->SetConfigStr(QStringLiteral("Form_PosConfig_LabeledEdit_JinZhi"), QStringLiteral("0"), 0);

    TForm_PosConfig dialog;
    dialog.show();
    auto *printer = control<QComboBox>(dialog, "ComboBox_XiaoPiaoPrinterName");
    printer->setCurrentIndex(printer->count() - 1);                             // 并口小票打印机, not yet stored
    control<QLineEdit>(dialog, "LabeledEdit_JinZhi")->setText(QStringLiteral("5"));   // edited, not stored

    // First press: the stored printer (none: the print system's default, unreachable here).
    click(dialog, "BitBtn_PrintTest");
    // The first press prints with the previously stored printer, which is empty and fails to open;
    // only afterwards is the combo's choice stored, so the device file is still empty while the
    // config already names the device-file printer.
    QVERIFY2(shop.messages().lastText().startsWith(QStringLiteral("打开打印机错误！\n")),
             qPrintable(shop.messages().lastText()));
    QCOMPARE(ReadFileBytes(device).size(), 0);
    QCOMPARE(config(QStringLiteral("ComboBox_XiaoPiaoPrinterName")), QStringLiteral("并口小票打印机"));

    // Second press: the device file, with the stored feed lines (0).
    shop.messages().clear();
    // Now the stored printer is the device file, so the page goes there with the stored 0 feed
    // lines rather than the 5 typed into the box.
    click(dialog, "BitBtn_PrintTest");
    QCOMPARE(shop.messages().texts(), QStringList());
    const QStringList page = ReceiptTestPage();
    QCOMPARE(page.size(), 7);
    QCOMPARE(page.at(0), QString(30, QLatin1Char('*')));
    QCOMPARE(page.at(1), QStringLiteral("沐岚川小票机打印测试"));
    QCOMPARE(page.at(6), QString(30, QLatin1Char('*')));
    // Compared as hex so a mismatch prints readable bytes; the expected bytes come from the same
    // encoder with CRLF line ends and 0 feed lines.
    QCOMPARE(Hex(ReadFileBytes(device)), Hex(EscPos::ReceiptBytes(page, QByteArray("\r\n"), 0)));
    QVERIFY(dialog.isVisible());   // the test keeps the dialog open
}

void tst_PosConfig::displayTestUsesTheStoredPort()
{
    TestShop shop;
    PtyPair pty;
    QString reason;
    // start() fills reason when the pair can't be made, and the test fails with that text.
    QVERIFY2(pty.start(shop.appDir(), &reason), qPrintable(reason));
    MyDataModule()->SetConfigStr(QStringLiteral("Form_PosConfig_LabeledEdit_KeXianPort"), pty.device(), 0);

    TForm_PosConfig dialog;
    dialog.show();
    // The box says COM9 while the bytes must arrive on the stored pty device, showing the display
    // test ignores unsaved edits.
    control<QLineEdit>(dialog, "LabeledEdit_KeXianPort")->setText(QStringLiteral("COM9"));   // not stored
    click(dialog, "BitBtn_TestKeXian");
    QCOMPARE(shop.messages().texts(), QStringList());
    // Reads exactly the 14 bytes the display test is expected to send and compares them in hex.
    QCOMPARE(Hex(pty.read(14)), QStringLiteral("0C 1B 73 32 1B 51 41 31 36 38 38 2E 38 0D"));

    // A port that is not there: the display check's own message, nothing more.
    MyDataModule()->SetConfigStr(QStringLiteral("Form_PosConfig_LabeledEdit_KeXianPort"),
                                 shop.appDir() + QStringLiteral("ttyNone"), 0);
    click(dialog, "BitBtn_TestKeXian");
    // Exactly one message: a port that fails to open must not add a second, generic error after
    // the display check's own.
    QCOMPARE(shop.messages().texts(), QStringList{QStringLiteral("客显串口初始化错误")});
}

void tst_PosConfig::numberBoxesTakeOnlyNumbers()
{
    TestShop shop;
    TForm_PosConfig dialog;
    dialog.show();
    // Key events need the window on screen; without this wait the typed keys may not reach the
    // edits.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (const char *name : {"LabeledEdit_XiaoPiaoShuLiang", "LabeledEdit_JinZhi"}) {
        auto *edit = control<QLineEdit>(dialog, name);
        edit->clear();
        edit->setFocus();
        // The digit is kept and the letter refused, once per box, so two boxes give two warnings
        // in all.
        QTest::keyClicks(edit, QStringLiteral("2a"));
        QCOMPARE(edit->text(), QStringLiteral("2"));
    }
    QCOMPARE(shop.messages().texts(), (QStringList{QStringLiteral("请输入数字！"), QStringLiteral("请输入数字！")}));
}

void tst_PosConfig::usersKeepSeparateSettings()
{
    TestShop shop;
    {
        TForm_PosConfig dialog;
        control<QLineEdit>(dialog, "LabeledEdit_PosTopTxt")->setText(QStringLiteral("一号收银台"));
        control<QCheckBox>(dialog, "CheckBox_QuanPing")->setChecked(true);
        click(dialog, "BitBtn_Save");
    }
    UserRow cashier;
    // Logging in as a new user changes the UID used for Config reads, so the second dialog shows
    // that user's defaults, not the first user's edits.
    shop.loginAs(AddUser(cashier));
    TForm_PosConfig other;
    QCOMPARE(control<QLineEdit>(other, "LabeledEdit_PosTopTxt")->text(), QString());
    QVERIFY(!control<QCheckBox>(other, "CheckBox_QuanPing")->isChecked());
}

// The member category's discount at the counter is one setting for the whole shop,
// off until changed; only a user who may change the system settings (code 2)
// changes it here, everybody sees it.
void tst_PosConfig::memberDiscountIsShopWide_data()
{
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<bool>("mayChange");
    // The permission strings list codes between underscores; only the first row holds code 2.
    QTest::newRow("with system settings") << "_2_" << true;
    QTest::newRow("a cashier") << "_69_" << false;
}

void tst_PosConfig::memberDiscountIsShopWide()
{
    QFETCH(QString, permissions);
    QFETCH(bool, mayChange);
    TestShop shop;
    // Set on the in-memory user before the dialog is built, since enablement is checked right
    // after construction.
    App().CurrentUser.Permissions = permissions;
    {
        TForm_PosConfig dialog;
        auto *discount = control<QCheckBox>(dialog, "CheckBox_HuiYuanZheKou");
        QVERIFY(!discount->isChecked());
        QCOMPARE(discount->isEnabled(), mayChange);
        // setChecked works on a disabled box too, so for the cashier row the unchanged shop
        // setting proves saving ignores the box without the right.
        discount->setChecked(true);
        click(dialog, "BitBtn_Save");
        QCOMPARE(dialog.result(), int(TForm_DialogTemplate::ResultOK));
    }
    // Read through MemberDiscount rather than Config, because the setting is shared by the shop,
    // as the second user's dialog then shows.
    QCOMPARE(MemberDiscount::Enabled(), mayChange);
    // The same for every user.
    UserRow cashier;
    shop.loginAs(AddUser(cashier));
    TForm_PosConfig other;
    QCOMPARE(control<QCheckBox>(other, "CheckBox_HuiYuanZheKou")->isChecked(), mayChange);
}

void tst_PosConfig::devicesReadWhatTheDialogSaved()
{
    TestShop shop;
    // A new user's printer: no printer, the first device file, no picture.
    const ReceiptPrinterSettings fresh = ReceiptPrinterSettings::Current();
    QCOMPARE(fresh.printerName, QString());
    QCOMPARE(fresh.portPath, QStringLiteral("/dev/usb/lp0"));
    QCOMPARE(fresh.picturePath, QString());
    QCOMPARE(fresh.pictureLeft, 50);
    QCOMPARE(PosSettings::Copies(), 1);
    QVERIFY(!PosSettings::FullScreen());

    {
        TForm_PosConfig dialog;
        control<QComboBox>(dialog, "ComboBox_XiaoPiaoPrinterName")->setCurrentText(ParallelPrinterName());
        // The spaces around the path are trimmed on save, as portPath below shows.
        control<QLineEdit>(dialog, "LabeledEdit_BingKouPort")->setText(QStringLiteral(" /dev/usb/lp1 "));
        control<QLineEdit>(dialog, "LabeledEdit_XiaoPiaoShuLiang")->setText(QStringLiteral("3"));
        control<QLineEdit>(dialog, "LabeledEdit_JinZhi")->setText(QStringLiteral("5"));
        control<QCheckBox>(dialog, "CheckBox_QuanPing")->setChecked(true);
        click(dialog, "BitBtn_Save");
    }
    const ReceiptPrinterSettings saved = ReceiptPrinterSettings::Current();
    QCOMPARE(saved.printerName, ParallelPrinterName());
    QCOMPARE(saved.portPath, QStringLiteral("/dev/usb/lp1"));
    QCOMPARE(PosSettings::Copies(), 3);
    QCOMPARE(PosSettings::StoredFeedLines(), 5);
    // The stored value and the loaded settings object both report 5 feed lines.
    QCOMPARE(PosSettings::Load().FeedLines(), 5);
    QVERIFY(PosSettings::FullScreen());
}

void tst_PosConfig::mainWindowOpensTheDrawer()
{
    TestShop shop;
    const QString device = shop.appDir() + QStringLiteral("lp0");
    QVERIFY(CreateEmptyFile(device));
    // Printer and port are stored directly, without the dialog, so the drawer command has to read
    // them from the store.
    MyDataModule()->SetConfigStr(QStringLiteral("ComboBox_XiaoPiaoPrinterName"), ParallelPrinterName(), 0);
    MyDataModule()->SetConfigStr(QStringLiteral("Form_PosConfig_LabeledEdit_BingKouPort"), device, 0);
    RegisterSalesWindows();

    TForm_Main main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QAction *item = main.action(QStringLiteral("MenuItem_OpenCashDrawer"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("打开钱箱"));
    QVERIFY(item->isVisible());
    item->trigger();
    // The menu action writes one drawer command into the device file.
    QCOMPARE(Hex(ReadFileBytes(device)), QStringLiteral("1B 70 00 3C FF"));

    QTest::keyClick(&main, Qt::Key_F5);
    // F5 sends the same command again and the bytes are appended; the file is not truncated
    // between commands.
    QCOMPARE(Hex(ReadFileBytes(device)), QStringLiteral("1B 70 00 3C FF 1B 70 00 3C FF"));
    QCOMPARE(shop.messages().texts(), QStringList());

    // A device that is not there: the message, and the window stays usable.
    QFile::remove(device);
    QTest::keyClick(&main, Qt::Key_F5);
    // The system's error text for the missing file follows the shared receipt print error text on
    // its own line, and nothing throws out of the window.
    QCOMPARE(shop.messages().lastText(), ReceiptPrintErrorText() + QStringLiteral("\nNo such file or directory"));
}

void tst_PosConfig::pictureReceiptLayout()
{
    // 203 dpi, the usual thermal head: 8 pt rows are 23 pixels.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QImage page(384, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    // The picture goes at x 50 with its top at 0, the text rows below it, and the return value is
    // the y just past the last row; the second item holds a line break, so two items make three
    // rows.
    const int bottom = RenderPictureReceipt(painter, 203, picture, 50, {QStringLiteral("总计"), QStringLiteral("谢谢\n光临")});
    painter.end();

    // 30 picture rows plus 3 text rows of 23 pixels: 30 + 69 = 99.
    QCOMPARE(bottom, 30 + 3 * 23);
    QCOMPARE(page.pixelColor(50, 0), QColor(Qt::red));
    // A 40 by 30 picture placed at x 50 covers columns 50 to 89 and rows 0 to 29.
    QCOMPARE(page.pixelColor(89, 29), QColor(Qt::red));
    QCOMPARE(page.pixelColor(49, 0), QColor(Qt::white));
    // Looks for dark pixels only in the leftmost 48 columns, left of the picture, so red picture
    // pixels never count as text ink.
    auto inkInRows = [&page](int top, int height) {
        for (int y = top; y < top + height; ++y)
            for (int x = 0; x < 48; ++x)
                if (qGray(page.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    QVERIFY(!inkInRows(0, 30));        // beside the picture: nothing
    QVERIFY(inkInRows(30, 23));        // row 0: "总计"
    QVERIFY(inkInRows(30 + 23, 23));   // row 1: "谢谢"
    QVERIFY(inkInRows(30 + 46, 23));   // row 2: "光临"
    // Rows 99 to 148 are blank, so nothing is drawn past the returned bottom.
    QVERIFY(!inkInRows(30 + 69, 50));  // nothing below
}

QTEST_MAIN(tst_PosConfig)
#include "tst_posconfig.moc"
