/*
 * Exercises the data module against a TestShop database. Most tests build a TestShop, drive the
 * module through shop.dm() or free functions, then read results back through Exec, FirstRow,
 * RowCount and ScalarValue, or through the message boxes recorded in shop.messages(). Clock::set
 * pins the time so that stored timestamps and schedules can be compared exactly. App() holds
 * process-wide settings that some tests set before a call and others read after one. Several tests
 * start outside processes (a database holder and socat) and wait on them with timeouts.
 */
#include "AppGlobals.h"
#include "Clock.h"
#include "Database.h"
#include "MyDataModule.h"
#include "TestFixture.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// QTest runs each private slot as one test case, and a slot named X_data supplies the rows that
// QFETCH reads in slot X.
class tst_DataModule : public QObject
{
    Q_OBJECT

private slots:
    void nextId();
    void writeLog();
    void addAccountEntry_data();
    void addAccountEntry();
    void recordDeletion();
    void loadDisplaySettings();
    void storeNumberKeptAcrossRestarts();
    void newerSchemaIsReportedAndKept();
    void compactOffer_data();
    void compactOffer();
    void compactAndRepair();
    void compactRefusedWhileAnotherProgramHoldsTheFile();
    void copyDatabaseWhileAnotherConnectionWrites();
    void restoreUserFiles();
    void translateText();
    void customerDisplayPort();
    void iniFileIsPrivate();
};

void tst_DataModule::nextId()
{
    TestShop shop;
    // NextID gives the largest ID plus one, as text: an empty table gives "1", and IDs 41 and 7
    // give "42".
    QCOMPARE(shop.dm().NextID(QStringLiteral("YuanGong")), QStringLiteral("1"));
    Exec(QStringLiteral("insert into YuanGong(ID, Name) values(41, 'a'), (7, 'b')"));
    QCOMPARE(shop.dm().NextID(QStringLiteral("YuanGong")), QStringLiteral("42"));
    // A table name carrying extra SQL must throw DbError rather than run.
    QVERIFY_THROWS_EXCEPTION(DbError, shop.dm().NextID(QStringLiteral("YuanGong; drop table Users")));
}

void tst_DataModule::writeLog()
{
    TestShop shop;
    // The clock is pinned so that the CreateDt written by WriteLog can be compared to the second.
    Clock::set(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    // The single quote checks that the text is stored exactly as given.
    shop.dm().WriteLog(QStringLiteral("删除用户，用户姓名：a' b"));
    const QVariantMap row = FirstRow(QStringLiteral("select * from RiZhi"));
    QCOMPARE(row.value(QStringLiteral("MiaoShu")).toString(), QStringLiteral("删除用户，用户姓名：a' b"));
    QCOMPARE(row.value(QStringLiteral("CreateDt")).toString(), QStringLiteral("2026-03-04 05:06:07"));
    QCOMPARE(row.value(QStringLiteral("Flag")).toInt(), 0);
}

void tst_DataModule::addAccountEntry_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("result");
    QTest::addColumn<double>("stored");
    // With "0.#" the sign is dropped and one place kept, so -12.36 is stored as 12.4.
    QTest::newRow("0.# rounds the absolute value") << "0.#" << "-12.36" << 1 << 12.4;
    QTest::newRow("0.## keeps two places") << "0.##" << "-12.36" << 1 << 12.36;
    // 2.345 becomes 2.35, so the halfway digit rounds away from zero.
    QTest::newRow("half away from zero") << "0.##" << "2.345" << 1 << 2.35;
}

void tst_DataModule::addAccountEntry()
{
    QFETCH(QString, format);
    QFETCH(QString, amount);
    QFETCH(int, result);
    QFETCH(double, stored);
    TestShop shop;
    // The pinned clock sets CreateDt, while FaShengDt comes from the occurred argument.
    Clock::set(QDateTime(QDate(2026, 5, 1), QTime(9, 0)));
    // NumberFormat decides how many decimal places AddAccountEntry keeps.
    App().NumberFormat = format;
    const QDateTime occurred(QDate(2026, 4, 30), QTime(18, 30));
    QCOMPARE(shop.dm().AddAccountEntry(QStringLiteral("销售收入"), *Money::parse(amount), QStringLiteral("备注"),
                                       QStringLiteral("收入"), occurred),
             result);
    // A result other than 1 must leave ZhangWu empty; every current row expects 1.
    if (result != 1) {
        QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 0);
        return;
    }
    const QVariantMap row = FirstRow(QStringLiteral("select * from ZhangWu"));
    QCOMPARE(row.value(QStringLiteral("JinE")).toDouble(), stored);
    QCOMPARE(row.value(QStringLiteral("LeiBie")).toString(), QStringLiteral("收入"));
    QCOMPARE(row.value(QStringLiteral("UName")).toString(), QStringLiteral("管理员"));
    QCOMPARE(row.value(QStringLiteral("FaShengDt")).toString(), QStringLiteral("2026-04-30 18:30:00"));
    QCOMPARE(row.value(QStringLiteral("CreateDt")).toString(), QStringLiteral("2026-05-01 09:00:00"));
}

void tst_DataModule::recordDeletion()
{
    TestShop shop;
    // The ID list is stored exactly as given, trailing comma included, and success returns 1.
    QCOMPARE(shop.dm().RecordDeletion(QStringLiteral("Users"), QStringLiteral("3,4,")), 1);
    const QVariantMap row = FirstRow(QStringLiteral("select * from DeleteRecord"));
    QCOMPARE(row.value(QStringLiteral("TabName")).toString(), QStringLiteral("Users"));
    QCOMPARE(row.value(QStringLiteral("IDs")).toString(), QStringLiteral("3,4,"));
    Exec(QStringLiteral("drop table DeleteRecord"));
    // Once DeleteRecord is dropped the insert fails, and the call returns 255 instead of throwing.
    QCOMPARE(shop.dm().RecordDeletion(QStringLiteral("Users"), QStringLiteral("5,")), 255);
}

void tst_DataModule::loadDisplaySettings()
{
    TestShop shop;
    // With nothing stored yet, these are the defaults that LoadDisplaySettings fills in.
    shop.dm().LoadDisplaySettings();
    QCOMPARE(App().NumberFormat, QStringLiteral("0.#"));
    QCOMPARE(App().MoneyFormat, QStringLiteral("￥0.#"));
    QCOMPARE(App().PointsRate, 1.0);
    QCOMPARE(App().FeedLines, 2);
    QCOMPARE(App().SystemTitle, QStringLiteral("沐岚川蛋糕房经营管理系统"));
    // The tray names the shop by its one title.
    QCOMPARE(App().TrayHint, App().SystemTitle);
    // The tray stays off until CheckBox_LianSuo is set below.
    QVERIFY(!App().TrayEnabled);
    // Feed lines and the chain flag are the user's own settings.
    QCOMPARE(RowCount(QStringLiteral("Config"), QStringLiteral("CName = 'Form_Config_LabeledEdit_JinZhi' and UID = 1")), 1);

    // JingDu 1 means two decimal places, so both formats change from "0.#" to "0.##".
    shop.dm().SetConfigInt(QStringLiteral("ComboBox_JingDu"), 1, 1);
    shop.dm().SetConfigStr(QStringLiteral("LabeledEdit_JiFen"), QStringLiteral("0.5"), 1);
    shop.dm().SetConfigStr(QStringLiteral("LabeledEdit_Title"), QStringLiteral("小店"), 1);
    // This setting is stored under user 0, unlike the three above, which are stored under user 1.
    shop.dm().SetConfigBool(QStringLiteral("CheckBox_LianSuo"), true, 0);
    shop.dm().LoadDisplaySettings();
    QCOMPARE(App().NumberFormat, QStringLiteral("0.##"));
    QCOMPARE(App().MoneyFormat, QStringLiteral("￥0.##"));
    QCOMPARE(App().PointsRate, 0.5);
    QCOMPARE(App().SystemTitle, QStringLiteral("小店"));
    QCOMPARE(App().TrayHint, QStringLiteral("小店"));
    QVERIFY(App().TrayEnabled);
}

// A registered store knows its number and name again after a restart.
void tst_DataModule::storeNumberKeptAcrossRestarts()
{
    TestShop shop;
    shop.dm().LoadDisplaySettings();
    // Before Versions holds a store number, StoreNumber is empty.
    QCOMPARE(App().StoreNumber, QString());
    // The store number is written straight into Versions, bypassing the module.
    Exec(QStringLiteral("update Versions set DianPuBianHao = 'S0007', DianPuName = '东门店'"));
    // What a new start of the program has: nothing but the database.
    App().StoreNumber.clear();
    // Both fields are cleared so that only the Versions row can restore them on the next load.
    App().StoreName.clear();
    shop.dm().LoadDisplaySettings();
    QCOMPARE(App().StoreNumber, QStringLiteral("S0007"));
    QCOMPARE(App().StoreName, QStringLiteral("东门店"));
}

void tst_DataModule::newerSchemaIsReportedAndKept()
{
    TestShop shop;
    // A schema version above the one the code expects must be reported, not rewritten.
    Exec(QStringLiteral("update Versions set Versions = '5.0'"));
    shop.dm().CheckSchemaVersion();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("服务器端软件必须升级了！"));
    // Picture 2 is the icon the message box is shown with.
    QCOMPARE(shop.messages().shown().last().picture, 2);
    QCOMPARE(ScalarValue(QStringLiteral("select Versions from Versions")).toString(), QStringLiteral("5.0"));

    // Two version rows: nothing is checked.
    shop.messages().clear();
    // With a second Versions row, CheckSchemaVersion shows no message.
    Exec(QStringLiteral("insert into Versions(Versions) values('4.0')"));
    shop.dm().CheckSchemaVersion();
    QVERIFY(shop.messages().shown().isEmpty());
}

void tst_DataModule::compactOffer_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("offered");
    // Last compaction stored as the date 2026-1-1.
    QTest::newRow("29 days later") << QDateTime(QDate(2026, 1, 30), QTime(23, 59, 59)) << false;
    QTest::newRow("exactly 30 days") << QDateTime(QDate(2026, 1, 31), QTime(0, 0, 0)) << false;
    QTest::newRow("more than 30 days") << QDateTime(QDate(2026, 1, 31), QTime(0, 0, 1)) << true;
    QTest::newRow("months later") << QDateTime(QDate(2026, 6, 1), QTime(8, 0)) << true;
}

void tst_DataModule::compactOffer()
{
    QFETCH(QDateTime, now);
    QFETCH(bool, offered);
    TestShop shop;
    // The key is spelled CampactAccessDt as stored, and the date has no zero padding.
    shop.dm().SetConfigStr(QStringLiteral("CampactAccessDt"), QStringLiteral("2026-1-1"), 1);
    Clock::set(now);
    // Answer 7 turns the offer down, so only the prompt text is checked and nothing is compacted.
    shop.messages().setNextAnswer(7);   // decline
    shop.dm().CheckCompactSchedule();
    QCOMPARE(shop.messages().contains(QStringLiteral("请定期压缩修复数据库，点击是开始压缩修复数据库。")), offered);
}

void tst_DataModule::compactAndRepair()
{
    TestShop shop;
    // First start: today is stored and nothing is offered.
    Clock::set(QDateTime(QDate(2026, 2, 1), QTime(10, 0)));
    // On the first run there is no stored date, so today's date is written and no prompt is shown.
    shop.dm().CheckCompactSchedule();
    QVERIFY(shop.messages().shown().isEmpty());
    QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("CampactAccessDt"), QString(), 1), QStringLiteral("2026-2-1"));

    // 200 log rows of 200 characters, then deleting all but the first three, leave free pages for
    // compaction to reclaim.
    for (int i = 0; i < 200; ++i)
        shop.dm().WriteLog(QString(200, QLatin1Char('x')));
    Exec(QStringLiteral("delete from RiZhi where ID > 3"));

    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
    // Answer 6 accepts the offer, so compaction runs and the stored date moves to today.
    shop.messages().setNextAnswer(6);
    shop.dm().CheckCompactSchedule();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("数据库压缩修复完成，点击是直接进入。"));
    QCOMPARE(RowCount(QStringLiteral("RiZhi")), 3);
    QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("CampactAccessDt"), QString(), 1), QStringLiteral("2026-3-15"));
    // The temporary copy used during compaction must be gone afterwards.
    QVERIFY(!QFile::exists(shop.appDir() + QStringLiteral("data/tmpDB.db")));

    // A missing file and an empty path both return 0 without changing anything.
    QCOMPARE(shop.dm().CompactAndRepair(shop.appDir() + QStringLiteral("data/missing.db")), 0);
    QCOMPARE(shop.dm().CompactAndRepair(QString()), 0);
    // After compaction the module's default connection works again without being reopened here.
    QCOMPARE(RowCount(QStringLiteral("Users")), 1);   // the connection comes back by itself
}

void tst_DataModule::compactRefusedWhileAnotherProgramHoldsTheFile()
{
    TestShop shop;
    shop.dm().WriteLog(QStringLiteral("before"));
    // All connections are closed so that the holder process is the only one with the file open.
    Db::closeAll();

    QProcess holder;
    // DB_HOLDER opens the given database and prints "ready" once it holds the file.
    holder.start(QStringLiteral(DB_HOLDER), {shop.databasePath()});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readAll().trimmed(), QByteArray("ready"));

    // The bytes are read first so the test can prove that a refused compaction leaves the file
    // untouched.
    QFile before(shop.databasePath());
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();

    // While another process holds the file, compaction returns -1 and writes nothing.
    QCOMPARE(shop.dm().CompactAndRepair(shop.databasePath()), -1);
    QFile after(shop.databasePath());
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), bytes);
    after.close();

    // Closing stdin lets the holder exit and release the file.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(RowCount(QStringLiteral("RiZhi")), 1);
    // Once the file is free, compaction returns 1 and the single "before" row survives.
    QCOMPARE(shop.dm().CompactAndRepair(shop.databasePath()), 1);
    QCOMPARE(RowCount(QStringLiteral("RiZhi")), 1);
}

void tst_DataModule::copyDatabaseWhileAnotherConnectionWrites()
{
    TestShop shop;
    // A write transaction is open on another connection while the copy is taken:
    // the copy holds every committed row and none of the uncommitted ones.
    shop.dm().WriteLog(QStringLiteral("committed"));
    // A second, named connection, so that its transaction is separate from the module's own.
    QSqlDatabase other = Db::open(shop.databasePath(), QStringLiteral("OtherWriter"));
    {
        // BEGIN IMMEDIATE takes the write lock before the insert, so the copy runs while a write
        // is pending.
        SqlQuery(other).exec(QStringLiteral("BEGIN IMMEDIATE"));
        SqlQuery(other).exec(QStringLiteral("insert into RiZhi(MiaoShu, Flag) values('pending', 0)"));
        const QString target = shop.appDir() + QStringLiteral("copy.db");
        // An empty string from CopyDatabaseTo means the copy succeeded.
        QCOMPARE(shop.dm().CopyDatabaseTo(target), QString());
        SqlQuery(other).exec(QStringLiteral("COMMIT"));
        QSqlDatabase copy = Db::open(target, QStringLiteral("CopyCheck"));
        // group_concat over the copy must give only "committed", which proves the pending row was
        // left out.
        QCOMPARE(ScalarValue(QStringLiteral("select group_concat(MiaoShu) from RiZhi"), {}, copy).toString(),
                 QStringLiteral("committed"));
        copy.close();
        // Overwriting an existing backup works too.
        QCOMPARE(shop.dm().CopyDatabaseTo(target), QString());
    }
    other.close();
    // The handle is emptied before removeDatabase, because Qt warns if a connection is removed
    // while a handle still uses it.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("OtherWriter"));
    QSqlDatabase::removeDatabase(QStringLiteral("CopyCheck"));
}

void tst_DataModule::restoreUserFiles()
{
    TestShop shop;
    const QByteArray layout("[Form_X_DBGridEh1]\nWidth=80\n");
    // The layout is stored as bytes in MyFiles, keyed by the file name it is restored to.
    Exec(QStringLiteral("insert into MyFiles(CName, CValue) values('CONFIG001.ini', :V)"), {{QStringLiteral("V"), layout}});
    // User 7 has no MyFiles row, so no CONFIG007.ini may be written.
    Exec(QStringLiteral("insert into Users(ID, Name) values(7, 'b')"));
    // Each stored file is written into the application directory, and no message is shown when
    // every write succeeds.
    RestoreAllUserFiles();
    QFile file(shop.appDir() + QStringLiteral("CONFIG001.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), layout);
    QVERIFY(!QFile::exists(shop.appDir() + QStringLiteral("CONFIG007.ini")));   // no row, no file
    QVERIFY(shop.messages().shown().isEmpty());

    // A path that cannot be written reports the error and goes on.
    RestoreUserFile(QStringLiteral("/proc/corvane/CONFIG001.ini"), QStringLiteral("CONFIG001.ini"));
    QCOMPARE(shop.messages().lastText(), QStringLiteral("在恢复用户文件时发生错误！"));
}

void tst_DataModule::translateText()
{
    TestShop shop;
    // Language 0 returns the source text and never touches Languages.
    App().LanguageIndex = 0;
    QCOMPARE(TranslateText(QStringLiteral("合计")), QStringLiteral("合计"));
    QCOMPARE(RowCount(QStringLiteral("Languages")), 0);

    App().LanguageIndex = 2;
    // The first call adds one row for the unknown text, and the second reuses that row instead of
    // adding another.
    QCOMPARE(TranslateText(QStringLiteral("合计")), QStringLiteral("合计"));
    QCOMPARE(TranslateText(QStringLiteral("合计")), QStringLiteral("合计"));
    QCOMPARE(RowCount(QStringLiteral("Languages")), 1);
    // The new row holds two empty translations (not missing ones).
    QCOMPARE(RowCount(QStringLiteral("Languages"), QStringLiteral("FanTi = '' and YingWen = ''")), 1);

    Exec(QStringLiteral("update Languages set FanTi = '合計', YingWen = 'Total' where JianTi = '合计'"));
    // Language 2 reads YingWen and language 1 reads FanTi.
    QCOMPARE(TranslateText(QStringLiteral("合计")), QStringLiteral("Total"));
    App().LanguageIndex = 1;
    QCOMPARE(TranslateText(QStringLiteral("合计")), QStringLiteral("合計"));
    // A text without its translation yet keeps the source text.
    Exec(QStringLiteral("update Languages set FanTi = ''"));
    // An empty translation falls back to the source text.
    QCOMPARE(TranslateText(QStringLiteral("合计")), QStringLiteral("合计"));
}

void tst_DataModule::customerDisplayPort()
{
    // The test skips itself when socat is not on the path.
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty())
        QSKIP("socat is not installed");
    TestShop shop;
    QTemporaryDir dir;
    const QString display = dir.filePath(QStringLiteral("display"));
    QProcess pair;
    // socat links two raw pseudo-terminals, so the display path behaves like a serial port with
    // nobody at the other end.
    pair.start(socat, {QStringLiteral("pty,raw,echo=0,link=") + display,
                       QStringLiteral("pty,raw,echo=0,link=") + dir.filePath(QStringLiteral("pole"))});
    QVERIFY(pair.waitForStarted());
    // socat creates the link asynchronously, so the test waits up to five seconds for it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(display), 5000);

    shop.dm().SetConfigStr(QStringLiteral("Form_PosConfig_LabeledEdit_KeXianPort"), display, 0);
    // An openable port returns 1 and shows no message.
    QCOMPARE(shop.dm().InitCustomerDisplay(), 1);
    QVERIFY(shop.messages().shown().isEmpty());

    shop.dm().SetConfigStr(QStringLiteral("Form_PosConfig_LabeledEdit_KeXianPort"), dir.filePath(QStringLiteral("none")), 0);
    // A path that does not exist returns -1 and shows an error message with picture 2.
    QCOMPARE(shop.dm().InitCustomerDisplay(), -1);
    QCOMPARE(shop.messages().lastText(), QStringLiteral("客显串口初始化错误"));
    QCOMPARE(shop.messages().shown().last().picture, 2);
    pair.kill();
    pair.waitForFinished();
}

// The ini file is the owner's alone, new or inherited, and stays so when the
// settings writer replaces it.
void tst_DataModule::iniFileIsPrivate()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("CorvaneManager.ini"));
    {
        QFile old(ini);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("[Config]\nLastUID=1\n");
        // The existing file starts out readable by group and others, so the test can check that it
        // is tightened.
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                           | QFileDevice::ReadOther);
    }
    // On Unix, QFile::permissions also reports the User flags for a file owned by the current
    // user, so these are expected alongside the Owner flags.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ReadUser | QFileDevice::WriteUser;
    // ResetApp clears the process-wide settings before a module is built outside TestShop.
    ResetApp();
    {
        TMyDataModule dm(dir.path());
        // Building the module must already restrict the existing file to its owner.
        QCOMPARE(QFile::permissions(ini), ownerOnly);
        dm.IniFile().setValue(QStringLiteral("Config/HasLogin"), 1);
        // sync rewrites the file, and the owner-only permissions must survive that rewrite.
        dm.IniFile().sync();
        QCOMPARE(QFile::permissions(ini), ownerOnly);
        // The value written before the module existed is still readable after the sync.
        QCOMPARE(dm.IniFile().value(QStringLiteral("Config/LastUID")).toInt(), 1);
    }
    QCOMPARE(QFile::permissions(ini), ownerOnly);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, and the moc include is needed
// because the test class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_DataModule)
#include "tst_datamodule.moc"
