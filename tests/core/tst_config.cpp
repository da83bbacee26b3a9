/*
 * Drives the settings dialog TForm_Config against a temporary shop database and a throwaway home
 * folder. Each test opens a dialog, edits its widgets and calls BitBtn_OKClick, then checks what
 * was written to the Config table, the INI file and the desktop autostart entry. Stored values are
 * read back through setting. TempHome redirects HOME and XDG_CONFIG_HOME for the test's duration.
 * Hooks on TForm_Config stand in for the printer list and the label designer and are cleared
 * before every test. Triggers from forbidWrites make chosen Config writes fail.
 */
#include "AppGlobals.h"
#include "Autostart.h"
#include "Database.h"
#include "MyDataModule.h"
#include "TestFixture.h"
#include "Unit_Config.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString setting(const QString &key)
{
    // Reads the stored text of one Config row by its CName; every assertion on a saved value goes
    // through here.
    return ScalarValue(QStringLiteral("select CValue from Config where CName = :CName"), {{QStringLiteral("CName"), key}})
        .toString();
}

void forbidWrites(const QString &onlyKey = QString())
{
    // With a key, the triggers fire only for that row, so a save fails exactly when it reaches it.
    // Without a key, any insert or update of Config aborts. The trigger names are fixed, so this
    // can run only once per database.
    const QString when = onlyKey.isEmpty() ? QString() : QStringLiteral(" when new.CName = '%1'").arg(onlyKey);
    Exec(QStringLiteral("create trigger no_update before update on Config%1 begin select raise(abort, 'read only'); end")
             .arg(when));
    Exec(QStringLiteral("create trigger no_insert before insert on Config%1 begin select raise(abort, 'read only'); end")
             .arg(when));
}

// A temporary home for the desktop's autostart folder.
class TempHome
{
public:
    // m_dir is declared first, so the folder exists before the body points HOME at it.
    explicit TempHome(bool withXdgConfigHome)
        : m_home(qgetenv("HOME")), m_xdg(qgetenv("XDG_CONFIG_HOME")), m_hadXdg(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", m_dir.path().toUtf8());
        if (withXdgConfigHome)
            qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/xdg")).toUtf8());
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    // Puts both variables back, unsetting XDG_CONFIG_HOME if it was unset before, so later tests
    // see the original environment. m_dir's destructor removes the folder after this body runs.
    ~TempHome()
    {
        qputenv("HOME", m_home);
        if (m_hadXdg)
            qputenv("XDG_CONFIG_HOME", m_xdg);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_home;
    QByteArray m_xdg;
    // An empty saved value cannot tell "unset" from "set to empty", so this flag decides between
    // restoring and unsetting.
    bool m_hadXdg;
};

} // namespace

class tst_Config : public QObject
{
    Q_OBJECT

private slots:
    // Clears hooks set by one test (printer names, label designer) so they do not leak into the
    // next.
    void init() { TForm_Config::hooks() = {}; }
    void autostartEntryAppearsAndDisappears_data();
    void autostartEntryAppearsAndDisappears();
    void unchangedDialogWritesNothing();
    void failedSaveKeepsOldValues();
    void emptyRatiosRefused_data();
    void emptyRatiosRefused();
    void storedPrinterSelection_data();
    void storedPrinterSelection();
    void blackTitleColourStoredAsZero();
    void pictureClearedByDoubleClick();
    void editionNotOfferedSurvivesSave();
    void savesEveryFieldAndTheIni();
};

void tst_Config::autostartEntryAppearsAndDisappears_data()
{
    QTest::addColumn<bool>("xdgConfigHome");
    QTest::newRow("XDG_CONFIG_HOME") << true;
    QTest::newRow("HOME/.config") << false;
}

void tst_Config::autostartEntryAppearsAndDisappears()
{
    QFETCH(bool, xdgConfigHome);
    TestShop shop;
    TempHome home(xdgConfigHome);
    // The entry goes under XDG_CONFIG_HOME when it is set, otherwise under HOME/.config.
    const QString entry = home.path() + (xdgConfigHome ? QStringLiteral("/xdg") : QStringLiteral("/.config"))
                          + QStringLiteral("/autostart/CorvaneManager.desktop");
    QCOMPARE(Autostart::EntryPath(), entry);
    // The path contains a space, which checks that the Exec line quotes it.
    TForm_Config::SetProgramPath(QStringLiteral("/opt/shop dir/CorvaneManager"));

    // Unchecked although never written: nothing there, nothing fails.
    {
        TForm_Config form;
        QVERIFY(!form.CheckBox_AutoRun->isChecked());
        form.BitBtn_OKClick();
        QCOMPARE(form.result(), int(TForm_Config::ResultOK));
        QVERIFY(!QFileInfo::exists(entry));
    }
    {
        TForm_Config form;
        form.CheckBox_AutoRun->setChecked(true);
        form.BitBtn_OKClick();
        QVERIFY(QFileInfo::exists(entry));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.startsWith(QStringLiteral("[Desktop Entry]\n")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\nExec=\"/opt/shop dir/CorvaneManager\"\n")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("\nType=Application\n")));
        // A checked box is stored as -1; unchecked is stored as 0.
        QCOMPARE(setting(QStringLiteral("AutoRun")), QStringLiteral("-1"));
    }
    {
        TForm_Config form;
        // The third dialog starts from the checked state saved by the second one.
        QVERIFY(form.CheckBox_AutoRun->isChecked());
        form.CheckBox_AutoRun->setChecked(false);
        form.BitBtn_OKClick();
        QVERIFY(!QFileInfo::exists(entry));
        QCOMPARE(setting(QStringLiteral("AutoRun")), QStringLiteral("0"));
    }
    // The program path is static, so it is reset here to keep later tests from inheriting it.
    TForm_Config::SetProgramPath(QString());
}

void tst_Config::unchangedDialogWritesNothing()
{
    TestShop shop;
    TempHome home(true);
    QDir().mkpath(shop.appDir() + QStringLiteral("Files/PIC"));
    QFile picture(shop.appDir() + QStringLiteral("Files/PIC/default.jpg"));
    QVERIFY(picture.open(QIODevice::WriteOnly));
    picture.close();
    TForm_Config form;   // reading stores the missing defaults
    // The triggers are created after the dialog has read its settings, so only what OK writes is
    // refused. A clean OK with no message shows that unchanged values are not written at all.
    forbidWrites();
    form.BitBtn_OKClick();
    QCOMPARE(form.result(), int(TForm_Config::ResultOK));
    QVERIFY(shop.messages().texts().isEmpty());
}

void tst_Config::failedSaveKeepsOldValues()
{
    TestShop shop;
    TempHome home(true);
    TForm_Config form;
    const QString oldTitle = setting(QStringLiteral("LabeledEdit_Title"));
    form.LabeledEdit_Title->setText(QStringLiteral("新店名"));
    form.LabeledEdit_JiFen->setText(QStringLiteral("2"));
    form.CheckBox_SaveLastUID->setChecked(false);
    form.ColorBox_GridTitleFontColor->setCurrentIndex(9);
    forbidWrites(QStringLiteral("ColorBox_GridTitleFontColor"));   // the last one written
    form.BitBtn_OKClick();
    // Failing the last write undoes the earlier ones: the title and the points rate keep their old
    // values. The INI flag also stays true, so the INI is not written when the database save
    // fails.
    QVERIFY(form.result() != int(TForm_Config::ResultOK));
    QVERIFY(!shop.messages().texts().isEmpty());
    QCOMPARE(setting(QStringLiteral("LabeledEdit_Title")), oldTitle);
    QCOMPARE(setting(QStringLiteral("LabeledEdit_JiFen")), QStringLiteral("1.0"));
    QCOMPARE(shop.dm().IniFile().value(QStringLiteral("Config/SaveLastUID"), true).toBool(), true);
}

void tst_Config::emptyRatiosRefused_data()
{
    QTest::addColumn<QString>("tiCheng");
    QTest::addColumn<QString>("jiFen");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");
    // Text made only of spaces counts as empty.
    QTest::newRow("commission") << QStringLiteral("  ") << QStringLiteral("1") << QStringLiteral("提成比例不能为空！")
                                << QStringLiteral("LabeledEdit_TiCheng");
    QTest::newRow("points") << QStringLiteral("3") << QString() << QStringLiteral("积分比例不能为空！")
                            << QStringLiteral("LabeledEdit_JiFen");
    // Text that does not parse as one number gets a message of its own.
    QTest::newRow("pasted junk") << QStringLiteral("1.2.3") << QStringLiteral("1") << QStringLiteral("请输入数字！")
                                 << QStringLiteral("LabeledEdit_TiCheng");
}

void tst_Config::emptyRatiosRefused()
{
    QFETCH(QString, tiCheng);
    QFETCH(QString, jiFen);
    QFETCH(QString, message);
    QFETCH(QString, focused);
    TestShop shop;
    TempHome home(true);
    TForm_Config form;
    // The dialog is shown and exposed so that focus can actually move to the refused field.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.LabeledEdit_Title->setText(QStringLiteral("新店名"));
    form.LabeledEdit_TiCheng->setText(tiCheng);
    form.LabeledEdit_JiFen->setText(jiFen);
    form.BitBtn_OKClick();
    QCOMPARE(shop.messages().lastText(), message);
    QVERIFY(form.isVisible());
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focused);
    // A refused ratio stops the whole save: the new title is not stored and the default remains.
    QCOMPARE(setting(QStringLiteral("LabeledEdit_Title")), QStringLiteral("沐岚川蛋糕房经营管理系统"));
    form.reject();
}

void tst_Config::storedPrinterSelection_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("saved");
    QTest::newRow("installed") << QStringLiteral("Label-2") << 1 << QStringLiteral("Label-2");
    QTest::newRow("no longer installed") << QStringLiteral("Gone") << -1 << QString();
    QTest::newRow("other case is another name") << QStringLiteral("label-2") << -1 << QString();
    QTest::newRow("none") << QString() << -1 << QString();
}

void tst_Config::storedPrinterSelection()
{
    QFETCH(QString, stored);
    QFETCH(int, shown);
    QFETCH(QString, saved);
    TestShop shop;
    TempHome home(true);
    // Two installed printers are offered, and a stored name must match one of them exactly, case
    // included.
    TForm_Config::hooks().printerNames = [] { return QStringList{QStringLiteral("Label-1"), QStringLiteral("Label-2")}; };
    shop.dm().SetConfigStr(QStringLiteral("ComboBox_TiaoMaPrinterName"), stored, 1);
    shop.dm().SetConfigStr(QStringLiteral("ComboBox_BaoBiaoPrinterName"), stored, 1);
    TForm_Config form;
    // Index -1 means no item is selected; saving then stores an empty name, dropping a name that
    // matches no printer.
    QCOMPARE(form.ComboBox_TiaoMaPrinterName->currentIndex(), shown);
    QCOMPARE(form.ComboBox_BaoBiaoPrinterName->currentIndex(), shown);
    form.BitBtn_OKClick();
    QCOMPARE(setting(QStringLiteral("ComboBox_TiaoMaPrinterName")), saved);
    QCOMPARE(setting(QStringLiteral("ComboBox_BaoBiaoPrinterName")), saved);
}

void tst_Config::blackTitleColourStoredAsZero()
{
    TestShop shop;
    TempHome home(true);
    shop.dm().SetConfigStr(QStringLiteral("ColorBox_GridTitleFontColor"), QStringLiteral("255"), 1);
    {
        TForm_Config form;
        QCOMPARE(form.ColorBox_GridTitleFontColor->currentText(), QStringLiteral("红色"));
        form.ColorBox_GridTitleFontColor->setCurrentIndex(0);
        form.BitBtn_OKClick();
    }
    // Black, at index 0, is stored as 0, and the next dialog shows that 0 as 黑色.
    QCOMPARE(setting(QStringLiteral("ColorBox_GridTitleFontColor")), QStringLiteral("0"));
    TForm_Config again;
    QCOMPARE(again.ColorBox_GridTitleFontColor->currentText(), QStringLiteral("黑色"));
}

void tst_Config::pictureClearedByDoubleClick()
{
    TestShop shop;
    TempHome home(true);
    const QString picture = home.path() + QStringLiteral("/bg.png");
    QFile file(picture);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    shop.dm().SetConfigStr(QStringLiteral("BGPIC"), picture, 0);
    {
        TForm_Config form;
        QCOMPARE(form.LabeledEdit_PIC->text(), picture);
        // A double click on the field clears it, and the following save stores an empty BGPIC.
        QTest::mouseDClick(form.LabeledEdit_PIC, Qt::LeftButton);
        QVERIFY(form.LabeledEdit_PIC->text().isEmpty());
        form.BitBtn_OKClick();
    }
    QCOMPARE(setting(QStringLiteral("BGPIC")), QString());
    // A stored picture that is gone shows an empty field.
    shop.dm().SetConfigStr(QStringLiteral("BGPIC"), home.path() + QStringLiteral("/gone.jpg"), 0);
    TForm_Config form;
    // The stored path names a file that does not exist, and the dialog shows the field empty.
    QVERIFY(form.LabeledEdit_PIC->text().isEmpty());
}

void tst_Config::editionNotOfferedSurvivesSave()
{
    TestShop shop;
    TempHome home(true);
    shop.dm().SetConfigStr(QStringLiteral("ComboBox_Type"), QStringLiteral("连锁版"), 1);
    TForm_Config form;
    // The stored edition stays current and is saved back unchanged after an unrelated edit, while
    // 单机版 is still among the choices.
    QCOMPARE(form.ComboBox_Type->currentText(), QStringLiteral("连锁版"));
    QVERIFY(form.ComboBox_Type->findText(QStringLiteral("单机版")) >= 0);
    form.LabeledEdit_Title->setText(QStringLiteral("新店名"));
    form.BitBtn_OKClick();
    QCOMPARE(setting(QStringLiteral("ComboBox_Type")), QStringLiteral("连锁版"));
}

void tst_Config::savesEveryFieldAndTheIni()
{
    TestShop shop;
    TempHome home(true);
    int designed = -1;
    // Records the template index the design button asks for instead of opening a designer.
    TForm_Config::hooks().editLabelTemplate = [&](int index, QWidget *) { designed = index; };
    TForm_Config form;
    QCOMPARE(form.PageControl_Config->currentIndex(), 0);
    form.CheckBox_SaveLastUID->setChecked(false);
    form.CheckBox_AutoOpenShangPinManager->setChecked(true);
    form.LabeledEdit_Title->setText(QStringLiteral("新店名"));
    form.LabeledEdit_TiCheng->setText(QStringLiteral("3.5"));
    form.LabeledEdit_JiFen->setText(QStringLiteral("2"));
    form.LabeledEdit_PiaoTitle->setText(QStringLiteral("小店"));
    form.LabeledEdit_PiaoWei->setPlainText(QStringLiteral("谢谢\n再见"));
    form.ComboBox_TiaoMaMuBanIndex->setCurrentIndex(1);
    // The design button passes the combo's current index, 1 here.
    form.BitBtn_DesignTemplate->click();
    QCOMPARE(designed, 1);
    form.BitBtn_OKClick();
    QCOMPARE(form.result(), int(TForm_Config::ResultOK));
    QCOMPARE(setting(QStringLiteral("CheckBox_AutoOpenShangPinManager")), QStringLiteral("-1"));
    QCOMPARE(setting(QStringLiteral("LabeledEdit_Title")), QStringLiteral("新店名"));
    QCOMPARE(setting(QStringLiteral("LabeledEdit_TiCheng")), QStringLiteral("3.5"));
    QCOMPARE(setting(QStringLiteral("LabeledEdit_JiFen")), QStringLiteral("2"));
    QCOMPARE(setting(QStringLiteral("LabeledEdit_PiaoTitle")), QStringLiteral("小店"));
    QCOMPARE(setting(QStringLiteral("LabeledEdit_PiaoWei")), QStringLiteral("谢谢\n再见"));
    QCOMPARE(setting(QStringLiteral("ComboBox_TiaoMaMuBanIndex")), QStringLiteral("1"));
    // SaveLastUID is written to CorvaneManager.ini in the app directory, not to the Config table.
    QCOMPARE(QSettings(shop.appDir() + QStringLiteral("CorvaneManager.ini"), QSettings::IniFormat)
                 .value(QStringLiteral("Config/SaveLastUID"), true)
                 .toBool(),
             false);
    // The points rate the program uses follows after the next reload.
    shop.dm().LoadDisplaySettings();
    // 2.0 is the LabeledEdit_JiFen value saved above.
    QCOMPARE(App().PointsRate, 2.0);
}

// QTEST_MAIN creates a full QApplication, which the dialog's widgets need.
QTEST_MAIN(tst_Config)
#include "tst_config.moc"
