// The chain-store windows: the connection test dialog against a real head office,
// the network menu by edition with the upload started by the main window, and the
// upload-state window.

#include "AppGlobals.h"
#include "ChainTestSupport.h"
#include "ChainWindows.h"
#include "DataGrid.h"
#include "GuardedTestMain.h"
#include "HeadOfficeLink.h"
#include "MyDataModule.h"
#include "ScopedHooks.h"
#include "SyncHealth.h"
#include "TestFixture.h"
#include "ThreadQuery.h"
#include "Unit_Main.h"
#include "Unit_NetTest.h"
#include "Unit_SyncHealth.h"
#include "Uploader.h"
#include "WholeDatabase.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// With CORVANE_SCREENSHOT_DIR set, a picture of the window for a look by eye.
void keepPicture(QWidget *window, const QString &name)
{
    // Nothing is grabbed unless the variable is set to a non-empty path, so ordinary runs write no
    // files.
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Reads the cell through the grid's model as text. A row or column outside the model gives an
// invalid index, whose data converts to an empty string instead of failing.
QString cell(DataGrid *grid, int row, int column)
{
    return grid->model()->index(row, column).data().toString();
}

} // namespace

class TestChainWindows : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and after every data row. It stops the synchroniser and
    // resets the process-wide settings provider, main-window hooks, provided windows, head-office
    // session connection and health records, so an upload or link opened by one row cannot carry
    // into the next.
    void cleanup()
    {
        Synchroniser::Stop();
        Synchroniser::SetSettingsProvider({});
        TForm_Main::hooks() = {};
        TForm_Main::ClearProvided();
        HeadOfficeLink::CloseSessionConnection();
        SyncHealth::Clear();
    }
    void connectionTest_data();
    void connectionTest();
    void verifiedLinkIsShown();
    void networkMenuOnlyInTheChainEdition_data();
    void networkMenuOnlyInTheChainEdition();
    void uploadStateWindow();
    void restoredDataWaitsForTheUsersDecision_data();
    void restoredDataWaitsForTheUsersDecision();
};

void TestChainWindows::connectionTest_data()
{
    QTest::addColumn<bool>("rightDatabase");
    QTest::newRow("reachable") << true;
    QTest::newRow("no such database") << false;
}

// Each data row fills the same dialog, with either the real test database name or one that does
// not exist. Success must save the settings and leave the session connection open; failure must
// keep the dialog open and the stored name as it was.
void TestChainWindows::connectionTest()
{
    QFETCH(bool, rightDatabase);
    TestShop shop;
    PrivateConfig config;
    PG_DATABASE(pg);
    // LoadHeadOfficeFunctions reports success as an empty string, so on failure this comparison
    // prints its error text.
    QCOMPARE(LoadHeadOfficeFunctions(pg.db()), QString());
    const Db::ConnectionSpec store = RegisterStore(pg.db(), QStringLiteral("S001"));
    // A saved name lets the test check two things: the dialog fills the field from config when
    // opened, and a failed test leaves that config value as it was.
    shop.dm().SetConfigStr(QStringLiteral("LabeledEdit_DBName"), QStringLiteral("旧库"), 0);
    TForm_NetTest form;
    form.show();
    QCOMPARE(form.LabeledEdit_DBName->text(), QStringLiteral("旧库"));
    QCOMPARE(form.LabeledEdit_DBPwd->echoMode(), QLineEdit::Password);
    form.LabeledEdit_DBName->setText(rightDatabase ? pg.name() : QStringLiteral("nosuchdb"));
    form.LabeledEdit_DBID->setText(store.user);
    // The quote and semicolon in the password make the Config check below meaningful.
    form.LabeledEdit_DBPwd->setText(QStringLiteral("a'b;c"));
    form.LabeledEdit_IP->setText(QStringLiteral("127.0.0.1:%1").arg(pg.spec().port));
    // A new set-up proposes verify-full; this head office speaks plain text only.
    QCOMPARE(form.ComboBox_SslMode->currentText(), QStringLiteral("verify-full"));
    QCOMPARE(form.Label_LinkState->text(), QStringLiteral("连接状态：未测试"));
    form.ComboBox_SslMode->setCurrentText(QStringLiteral("disable"));
    // The authority's file is chosen in a file dialog.
    ScopedHooks keep(TForm_NetTest::caFileChooser());
    TForm_NetTest::caFileChooser() = [](QWidget *, const QString &) { return QStringLiteral("/etc/ssl/chain-ca.crt"); };
    QTest::mouseClick(form.BitBtn_CaFile, Qt::LeftButton);
    QCOMPARE(form.LabeledEdit_CaFile->text(), QStringLiteral("/etc/ssl/chain-ca.crt"));
    keepPicture(&form, QStringLiteral("NetTest"));
    // The test runs with the fields exactly as typed. Each branch below then checks the message,
    // the dialog result, the saved config and the session connection.
    QTest::mouseClick(form.BitBtn_Test, Qt::LeftButton);
    if (rightDatabase) {
        QCOMPARE(shop.messages().lastText(), QStringLiteral("数据库链接正常，相关参数已经保存！"));
        QCOMPARE(form.result(), int(TForm_DialogTemplate::ResultOK));
        QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("LabeledEdit_DBName"), QString(), 0), pg.name());
        QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("IP"), QString(), 0), QStringLiteral("127.0.0.1:%1").arg(pg.spec().port));
        // The password and CA file are read back through HeadOfficeLink::Load, not from raw config
        // rows.
        QCOMPARE(HeadOfficeLink::Load().password, QStringLiteral("a'b;c"));
        QCOMPARE(HeadOfficeLink::Load().caFile, QStringLiteral("/etc/ssl/chain-ca.crt"));
        QCOMPARE(form.Label_LinkState->text(), QStringLiteral("连接状态：未加密（数据以明文传输）"));
        keepPicture(&form, QStringLiteral("NetTestTested"));
        // The SQL literal doubles the quote, so 'a''b;c' matches the text a'b;c. A count of 0
        // means the password did not land in Config as a plain CValue.
        QCOMPARE(RowCount(QStringLiteral("Config"), QStringLiteral("CValue = 'a''b;c'")), 0);
        // The member data of a chain store now lives on this connection.
        QVERIFY(QSqlDatabase::database(HeadOfficeLink::SessionConnectionName(), false).isOpen());
    } else {
        QCOMPARE(shop.messages().lastText(), QStringLiteral("数据库链接失败，请检查相关参数是否正确！"));
        // On failure the dialog is not accepted and stays on screen.
        QVERIFY(form.isVisible());
        QVERIFY(!QSqlDatabase::database(HeadOfficeLink::SessionConnectionName(), false).isOpen());
        QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("LabeledEdit_DBName"), QString(), 0), QStringLiteral("旧库"));
    }
}

// Head office speaks TLS with a certificate of the chain's authority: the dialog's
// proposed verify-full with that authority's file connects and says the server was
// verified; opened again on that link, it says so at once.
void TestChainWindows::verifiedLinkIsShown()
{
    TestShop shop;
    PrivateConfig config;
    PG_DATABASE(pg);
    QCOMPARE(LoadHeadOfficeFunctions(pg.db()), QString());
    const Db::ConnectionSpec store = RegisterStore(pg.db(), QStringLiteral("S001"));
    // The certificates live in a temporary directory that is removed when the test returns.
    // MakeTestCertificates signals success with an empty string.
    QTemporaryDir certificates;
    QCOMPARE(MakeTestCertificates(certificates.path()), QString());
    PgServer *server = PgServer::instance(nullptr);
    QVERIFY(server);
    // The shared test server switches to TLS with the generated key pair; an empty return means it
    // accepted them.
    QCOMPARE(server->useTls(certificates.filePath(QStringLiteral("server.crt")), certificates.filePath(QStringLiteral("server.key"))),
             QString());
    // The destructor turns TLS off again whenever the function returns, including the early return
    // of a failed QCOMPARE or QVERIFY. Later tests therefore meet a plain-text server.
    struct PlainAgain
    {
        ~PlainAgain()
        {
            if (PgServer *server = PgServer::instance(nullptr))
                server->useTls({}, {});
        }
    } plainAgain;
    const QString verified = QStringLiteral("服务器证书和名称已验证");
    {
        TForm_NetTest form;
        form.show();
        form.LabeledEdit_DBName->setText(pg.name());
        form.LabeledEdit_DBID->setText(store.user);
        form.LabeledEdit_IP->setText(QStringLiteral("127.0.0.1:%1").arg(store.port));
        form.LabeledEdit_CaFile->setText(certificates.filePath(QStringLiteral("chain-ca.crt")));
        QCOMPARE(form.ComboBox_SslMode->currentText(), QStringLiteral("verify-full"));
        QTest::mouseClick(form.BitBtn_Test, Qt::LeftButton);
        QCOMPARE(shop.messages().lastText(), QStringLiteral("数据库链接正常，相关参数已经保存！"));
        // The label holds more than the verified phrase, so contains is used; QVERIFY2 prints the
        // actual label when it fails.
        QVERIFY2(form.Label_LinkState->text().contains(verified), qPrintable(form.Label_LinkState->text()));
        keepPicture(&form, QStringLiteral("NetTestVerified"));
    }
    TForm_NetTest again;
    again.show();
    QVERIFY2(again.Label_LinkState->text().contains(verified), qPrintable(again.Label_LinkState->text()));
}

void TestChainWindows::networkMenuOnlyInTheChainEdition_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<bool>("chain");
    QTest::newRow("stand-alone") << QStringLiteral("单机版") << false;
    QTest::newRow("chain") << QStringLiteral("连锁版") << true;
}

// The edition text is saved under ComboBox_Type, with 1 as the last argument where other keys here
// use 0. Only the chain row may show the network menu and start the synchroniser.
void TestChainWindows::networkMenuOnlyInTheChainEdition()
{
    QFETCH(QString, edition);
    QFETCH(bool, chain);
    TestShop shop;
    PrivateConfig config;
    PG_DATABASE(pg);
    QCOMPARE(LoadHeadOfficeFunctions(pg.db()), QString());
    const Db::ConnectionSpec head = RegisterStore(pg.db(), QStringLiteral("S009"));
    shop.dm().SetConfigStr(QStringLiteral("ComboBox_Type"), edition, 1);
    App().StoreNumber = QStringLiteral("S009");
    // StoreNumber is read inside the lambda on each call rather than captured, so the value set
    // just above is the one used.
    Synchroniser::SetSettingsProvider([head] {
        TThreadQuery::Settings settings;
        settings.local = Db::localDatabaseSpec();
        settings.headOffice = head;
        settings.storeNumber = App().StoreNumber;
        // A 20 ms poll keeps the synchroniser's waits short, so the upload lands well inside the
        // 20-second timeout below.
        settings.pollMs = 20;
        return settings;
    });
    // One log row before the window opens gives the chain upload exactly one row to bring to
    // upload.rizhi at head office.
    AddLog(QStringLiteral("开店"));
    RegisterChainWindows();
    {
        TForm_Main main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCOMPARE(main.menu(QStringLiteral("Menu_Network"))->menuAction()->isVisible(), chain);
        if (chain) {
            QVERIFY(main.action(QStringLiteral("MenuItem_NetTest"))->isVisible());
            QVERIFY(main.action(QStringLiteral("MenuItem_ReUpload"))->isVisible());
        }
        // Running() is tested through bool(...) here and through ->isFinished() below. A null
        // result stands for no synchroniser.
        QCOMPARE(bool(Synchroniser::Running()), chain);
        if (chain)
            QTRY_COMPARE_WITH_TIMEOUT(RowCount(QStringLiteral("upload.rizhi"), QString(), {}, pg.db()), 1, 20000);
    }
    // The upload ends with the main window.
    QVERIFY(!Synchroniser::Running() || Synchroniser::Running()->isFinished());
}

// Health records and a status text are set before the window opens, and the window must show them.
// The later retry status must replace the label while the window stays open.
void TestChainWindows::uploadStateWindow()
{
    TestShop shop;
    AddSoldLine(QStringLiteral("1"), QStringLiteral("奶茶"), 1, 10);
    AddSoldLine(QStringLiteral("1"), QStringLiteral("奶茶"), 1, 10, -1);
    AddLog(QStringLiteral("改过的"), -1);   // not sent, not waiting
    // One success and two errors cover a filled time column, a plain error text and a clash text.
    // The ClashText of IDs 12, 15 and 40 is expected to read as those IDs joined by 、 after "ID ",
    // as row 7 checks.
    SyncHealth::RecordSuccess(QStringLiteral("RiZhi"));
    SyncHealth::RecordError(QStringLiteral("SellRecord"), QStringLiteral("总部拒绝"));
    SyncHealth::RecordError(QStringLiteral("ZhangWu"), Uploader::ClashText({12, 15, 40}));
    SyncState::SetStatusText(QStringLiteral("正在传输销售数据，共2条，当前第1条"));
    TForm_SyncHealth form;
    form.show();
    DataGrid *grid = form.DBGridEh_Health;
    // The grid has ten rows although only three tables got a health record.
    QCOMPARE(grid->model()->rowCount(), 10);
    QCOMPARE(cell(grid, 1, 0), QStringLiteral("日志数据"));
    QCOMPARE(cell(grid, 1, 1), QStringLiteral("0"));
    QVERIFY(!cell(grid, 1, 2).isEmpty());
    QCOMPARE(cell(grid, 2, 0), QStringLiteral("销售数据"));
    QCOMPARE(cell(grid, 2, 1), QStringLiteral("2"));
    QCOMPARE(cell(grid, 2, 3), QStringLiteral("总部拒绝"));
    QCOMPARE(cell(grid, 7, 0), QStringLiteral("账务数据"));
    QCOMPARE(cell(grid, 7, 3), QStringLiteral("ID 12、15、40：总部已有同ID而内容不同的记录，未上传"));
    QVERIFY(form.Label_Status->text().contains(QStringLiteral("当前第1条")));
    keepPicture(&form, QStringLiteral("SyncHealth"));

    // Waiting to reach head office again: the seconds left and the error that made it wait.
    SyncHealth::RecordRetry(QStringLiteral("connection to server at \"10.0.0.9\", port 5432 failed: Connection refused"));
    SyncState::SetStatusText(SyncHealth::RetryText(8));
    QTRY_COMPARE(form.Label_Status->text(),
                 QStringLiteral("上传：连接总部失败，8 秒后重试\n最后错误：connection to server at \"10.0.0.9\", port 5432 failed: "
                                "Connection refused"));
    keepPicture(&form, QStringLiteral("SyncHealthRetrying"));
    // With the retry cleared and the status empty, the label falls back to its dash placeholder.
    SyncHealth::ClearRetry();
    SyncState::SetStatusText(QString());
    QTRY_COMPARE(form.Label_Status->text(), QStringLiteral("上传：—"));
}

// The shop database is restored from a backup older than what head office holds: the
// program starting on it asks before anything is uploaded. Uploading everything again
// brings head office the restored rows (head office's own copy is dropped first); going
// on as restored keeps head office's rows and names the rows whose IDs clash; "not
// now" keeps the upload held, and says so.
void TestChainWindows::restoredDataWaitsForTheUsersDecision_data()
{
    // Each answer is handed to the message stub below. The test body branches on 6, on 7, and on
    // anything else.
    QTest::addColumn<int>("answer");
    QTest::newRow("upload everything again") << 6;
    QTest::newRow("go on as restored") << 7;
    QTest::newRow("not now") << 2;
}

void TestChainWindows::restoredDataWaitsForTheUsersDecision()
{
    QFETCH(int, answer);
    QCoreApplication::processEvents();   // what an earlier synchroniser left to the event loop
    TestShop shop;
    PrivateConfig config;
    PG_DATABASE(pg);
    QCOMPARE(LoadHeadOfficeFunctions(pg.db()), QString());
    const Db::ConnectionSpec head = RegisterStore(pg.db(), QStringLiteral("S009"));
    shop.dm().SetConfigStr(QStringLiteral("ComboBox_Type"), QStringLiteral("连锁版"), 1);
    App().StoreNumber = QStringLiteral("S009");
    // This uploader has no hooks and its own connection name. It fills head office before and
    // after the backup, so head office ends up ahead of the file that will be restored.
    Uploader up(Db::connection(), [head] { return Db::open(head, QStringLiteral("BeforeTheRestore")); }, App().StoreNumber, {});
    AddLog(QStringLiteral("备份前"));
    // The first upload sends 备份前. The backup then copies the shop database, 备份后 is added and
    // uploaded, and head office alone holds the row with ID afterBackup.
    QVERIFY(up.FullUpload());
    QTemporaryDir files;
    const QString backup = files.filePath(QStringLiteral("backup.db"));
    QCOMPARE(WriteDatabaseCopy(shop.databasePath(), backup), QString());
    const qint64 afterBackup = AddLog(QStringLiteral("备份后"));
    QVERIFY(up.FullUpload());
    // Every connection is closed before the file is replaced, so none keeps using the database
    // being overwritten.
    Db::closeAll();
    QCOMPARE(RestoreDatabaseFile(backup, shop.databasePath()), QString());
    // The restored database gives the next row the ID head office has for another one.
    QCOMPARE(AddLog(QStringLiteral("恢复后")), afterBackup);

    Synchroniser::SetSettingsProvider([head] {
        TThreadQuery::Settings settings;
        settings.local = Db::localDatabaseSpec();
        settings.headOffice = head;
        settings.storeNumber = App().StoreNumber;
        settings.pollMs = 20;
        return settings;
    });
    RegisterChainWindows();
    // The answer is queued before the main window exists, so the question asked at start-up
    // receives this row's answer.
    shop.messages().setNextAnswer(answer);
    TForm_Main main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(shop.messages().contains(QString::fromUtf8(AskAfterRestoreText)));
    // Reads head office's description for the clashing ID, which tells each branch whose row
    // survived.
    auto headText = [&pg, afterBackup] {
        return ScalarValue(QStringLiteral("SELECT miaoshu FROM upload.rizhi WHERE id = :id"), {{QStringLiteral("id"), afterBackup}}, pg.db())
            .toString();
    };
    if (answer == 6) {
        // Answer 6: the restored 恢复后 row replaces head office's row. The total of 2 (备份前 and 恢复后)
        // shows head office's 备份后 copy was dropped.
        QTRY_COMPARE_WITH_TIMEOUT(headText(), QStringLiteral("恢复后"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(RowCount(QStringLiteral("upload.rizhi"), QString(), {}, pg.db()), 2, 20000);
    } else if (answer == 7) {
        // Answer 7: RiZhi's last error becomes the ClashText for the one ID, and head office keeps
        // 备份后.
        QTRY_COMPARE_WITH_TIMEOUT(SyncHealth::Get(QStringLiteral("RiZhi")).lastError, Uploader::ClashText({afterBackup}), 20000);
        QCOMPARE(headText(), QStringLiteral("备份后"));
    } else {
        // Any other answer: no synchroniser runs, the status shows the held text, and head office
        // is untouched.
        QVERIFY(!Synchroniser::Running());
        QCOMPARE(SyncState::StatusText(), QString::fromUtf8(UploadHeldText));
        QCOMPARE(headText(), QStringLiteral("备份后"));
    }
    // The held flag in the shop database stays set only for answer 2; answers 6 and 7 both clear
    // it.
    QCOMPARE(UploadHeldAfterRestore(Db::connection()), answer == 2);
}

CORVANE_GUARDED_TEST_MAIN(TestChainWindows)
#include "tst_chainwindows.moc"
