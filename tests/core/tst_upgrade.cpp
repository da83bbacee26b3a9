/*
 * Tests the database upgrade that runs at start-up through CheckSchemaVersion and after a data
 * restore through UpgradeDatabase(0). Each test builds an older or newer database in a temporary
 * directory with fixture helpers and opens it through TestShop. It then runs the upgrade and
 * compares the version text, schema facts, migrated rows, message texts and the texts the info
 * window received against a freshly created database or a snapshot. init installs
 * RecordingInfoWindow as the info-window sink and a counter as the restart handler, so each test
 * can check what the upgrade displayed and whether it asked for a restart. cleanup removes both
 * hooks and empties the temporary directory.
 */
#include "AppGlobals.h"
#include "Database.h"
#include "DatabaseFiles.h"
#include "MyDataModule.h"
#include "ProgramHooks.h"
#include "Schema.h"
#include "TestFixture.h"
#include "Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// These are the exact texts the upgrade shows or logs. Tests compare them verbatim, so any change
// of wording in the upgrade code must be made here too.
const QString UpgradingText = QStringLiteral("软件升级中，请稍等。。。");
const QString FailureText = QStringLiteral("数据库升级失败，请联系技术人员~");
const QString RefusalText = QStringLiteral("数据库的版本较新，软件的版本较老，不能通用！请安装新版本的软件！");
// At start-up the log entry ends here with no operator. After a restore the logged-in user's ID is
// appended ("1" in afterRestoreRestartsWithCurrentPermissionTree).
const QString LogText = QStringLiteral("数据库已经升级成功，当前版本：4.9 操作人：");

// Stands in for the upgrade's info window. It keeps every text passed to show and whether the
// window is still open, so a test can assert that the notice appeared exactly once and was closed
// again on every path.
class RecordingInfoWindow final : public InfoWindowSink
{
public:
    // Appends rather than replaces. A second show during one check leaves two entries and fails
    // comparisons against a one-element list.
    void show(const QString &text) override
    {
        shown << text;
        open = true;
    }
    void close() override { open = false; }

    QStringList shown;
    bool open = false;
};

// A 4.7 database with rows in the old layout: two sales (one of two lines),
// members, goods, a return and a top-up by named operators, settings, and rows
// in the tables the upgrade removes.
void build47(const QString &path, const QString &firstSaleNumber = QStringLiteral("123"))
{
    // The table layout comes from the 4.7 script; everything below only inserts rows in that old
    // layout.
    BuildDatabaseFromScript(path, TestDataPath(QStringLiteral("schema47.sql")));
    DatabaseFile file(path);
    file.exec(QStringLiteral("insert into Config(CName, CValue) values('LabeledEdit_Title', '老店'), "
                             "('ComboBox_JingDu', '1')"));
    file.exec(QStringLiteral("insert into HuiYuan(CID, PID, Name, Pwd, JiFen, ChuZhi) values"
                             "('A001', 1, '张三', 'OLD00001', 12, 50), ('A002', 1, '李四', 'OLD00002', 0, 0)"));
    // One statement serves every sale line. JinE is bound to both DanJia and JinE with ShuLiang
    // fixed at 1, so each line's amount equals its unit price. Sale firstSaleNumber therefore
    // totals 10 + 5.5 = 15.5, the ZongJinE that from47AtStartUp expects.
    const QString line = QStringLiteral(
        "insert into SellRecord(SellNum, Name, BianHao, DanJia, DanWei, ZheKou, ShuLiang, JinE, Seller, Nian, Yue, Ri, "
        "DingZuo, TiHuoDt, ZhiFuShouDuan, HuiYuanKaHao, CreateDt) values(:SellNum, :Name, '01', :JinE, '个', 10, 1, "
        ":JinE, :Seller, 2009, 3, 1, '否', NULL, :ZhiFu, :Card, :CreateDt)");
    const auto addLine = [&](const QString &sellNum, const QString &name, double jinE, const QString &seller,
                             const QString &zhiFu, const QString &card, const QString &createDt) {
        file.exec(line, {{QStringLiteral("SellNum"), sellNum}, {QStringLiteral("Name"), name},
                         {QStringLiteral("JinE"), jinE}, {QStringLiteral("Seller"), seller},
                         {QStringLiteral("ZhiFu"), zhiFu}, {QStringLiteral("Card"), card},
                         {QStringLiteral("CreateDt"), createDt}});
    };
    // Both lines share firstSaleNumber, so the upgrade must merge them into one Sell ticket.
    // oldSaleNumbers varies this number to test how it is rewritten.
    addLine(firstSaleNumber, QStringLiteral("蛋糕"), 10, QStringLiteral("管理员"), QStringLiteral("现金"),
            QStringLiteral("A001"), QStringLiteral("2009-03-01 10:00:00"));
    addLine(firstSaleNumber, QStringLiteral("面包"), 5.5, QStringLiteral("管理员"), QStringLiteral("现金"),
            QStringLiteral("A001"), QStringLiteral("2009-03-01 10:00:00"));
    // A second sale with no member card and another payment method. It checks that each ticket
    // keeps its own ZhiFuShouDuan.
    addLine(QStringLiteral("4567"), QStringLiteral("奶茶"), 8, QStringLiteral("小王"), QStringLiteral("刷卡"),
            QString(), QStringLiteral("2009-03-02 11:30:00"));
    file.exec(QStringLiteral("insert into ShangPin(ID, PIDs, Name, BianHao, DanJia) values(1, ',1,', '蛋糕', '01', 10)"));
    // A return by 小王 with ID 5; ID 7 was used and deleted, so the next return gets 8.
    file.exec(QStringLiteral("insert into ShangPinTuiHuo(ID, Name, BianHao, ShuLiang, JinE, UName) values"
                             "(5, '蛋糕', '01', 1, 10, '小王'), (7, '面包', '02', 1, 5, '小王')"));
    file.exec(QStringLiteral("delete from ShangPinTuiHuo where ID = 7"));
    file.exec(QStringLiteral("insert into ChongZhiRecord(Name, CID, ChongZhi, CreateDt, UName) values"
                             "('张三', 'A001', 100, '2009-03-01 09:00:00', '管理员')"));
    file.exec(QStringLiteral("insert into Sell_GuaQi(SellNum, Name, JinE) values('900', '蛋糕', 10)"));
    file.exec(QStringLiteral("insert into SellNum(Num) values(4567)"));
    file.exec(QStringLiteral("insert into LoginRecord(UName) values('管理员')"));
}

// What a schema consists of: "Table.Column" entries, the tables with
// AUTOINCREMENT keys, and the index names.
struct SchemaFacts
{
    QStringList columns;
    QStringList autoIncrementTables;
    QStringList indexes;
};

SchemaFacts schemaOf(const QSqlDatabase &db)
{
    SchemaFacts facts;
    SqlQuery tables(db);
    tables.exec(QStringLiteral("select name, sql from sqlite_master where type = 'table' "
                               "and name not like 'sqlite\\_%' escape '\\' order by name"));
    while (tables.next()) {
        const QString table = tables.value(0).toString();
        if (tables.value(1).toString().contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive))
            facts.autoIncrementTables << table;
        SqlQuery columns = Exec(QStringLiteral("select name from pragma_table_info(:Table)"),
                                {{QStringLiteral("Table"), table}}, db);
        while (columns.next())
            facts.columns << table + QLatin1Char('.') + columns.value(0).toString();
    }
    // Tables come out ordered by name, but columns come out in declaration order. Sorting makes
    // the comparison ignore column position, so a column appended by ALTER TABLE counts the same
    // as one declared inline.
    facts.columns.sort();
    SqlQuery indexes(db);
    indexes.exec(QStringLiteral("select name from sqlite_master where type = 'index' "
                                "and name not like 'sqlite\\_%' escape '\\' order by name"));
    while (indexes.next())
        facts.indexes << indexes.value(0).toString();
    return facts;
}

// Every schema object with its SQL text, for "nothing changed" checks.
QStringList schemaText(const QSqlDatabase &db)
{
    QStringList result;
    SqlQuery query(db);
    // Unlike schemaOf, this keeps SQLite's internal objects and the full SQL text. ifnull covers
    // objects whose sql is NULL, such as automatic indexes, which would otherwise make the whole
    // concatenation NULL.
    query.exec(QStringLiteral("select type || ' ' || name || ': ' || ifnull(sql, '') from sqlite_master order by type, name"));
    while (query.next())
        result << query.value(0).toString();
    return result;
}

QStringList permissionTree(const QSqlDatabase &db)
{
    QStringList rows;
    SqlQuery query(db);
    // In SQLite, || with a NULL operand yields NULL. A row with a NULL column therefore comes back
    // as an empty string, not a partial path.
    query.exec(QStringLiteral("select ID || '/' || PID || '/' || QuanXian || '/' || Text from QuanXian order by ID"));
    while (query.next())
        rows << query.value(0).toString();
    return rows;
}

QString versionText()
{
    // Reads through the default connection, so it reflects whichever database the shop currently
    // has open.
    return ScalarValue(QStringLiteral("select Versions from Versions")).toString();
}

QString safetyCopyPath(const TestShop &shop)
{
    return shop.appDir() + QStringLiteral("data/Corvane_Bak.db");
}

// What the data restore does before it calls UpgradeDatabase(0): the database
// in use becomes the safety copy, the chosen backup takes its place.
void restoreBackup(const TestShop &shop, const QString &backup)
{
    // All connections are closed first, so the file can be copied and removed without a connection
    // holding it.
    Db::closeAll();
    const QString database = shop.databasePath();
    // QFile::copy does not overwrite an existing target, so a leftover safety copy is removed
    // first. The result is ignored because usually there is none.
    QFile::remove(safetyCopyPath(shop));
    QVERIFY(QFile::copy(database, safetyCopyPath(shop)));
    QVERIFY(QFile::remove(database));
    QVERIFY(QFile::copy(backup, database));
}

} // namespace

class tst_Upgrade : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void from47AtStartUp();
    void currentVersionWithEarlierIndexes();
    void oldSaleNumbers_data();
    void oldSaleNumbers();
    void from48_data();
    void from48();
    void failureRestoresTheFile_data();
    void failureRestoresTheFile();
    void databaseOpenElsewhereIsLeftAlone();
    void idleInstanceKeepsItsLaterSales();
    void newerDatabaseIsRefused_data();
    void newerDatabaseIsRefused();
    void afterRestoreRestartsWithCurrentPermissionTree_data();
    void afterRestoreRestartsWithCurrentPermissionTree();

private:
    // One directory serves the whole test object. cleanup empties and recreates it, so each test
    // and data row starts without the previous files.
    QTemporaryDir m_files;
    RecordingInfoWindow m_info;
    // Counts calls to the restart handler installed in init. After a restore the upgrade is
    // expected to request exactly one restart.
    int m_restarts = 0;
};

void tst_Upgrade::init()
{
    QVERIFY(m_files.isValid());
    // Resetting by assignment keeps the member's address. The sink pointer registered below stays
    // valid for the object's whole life.
    m_info = {};
    m_restarts = 0;
    SetInfoWindowSink(&m_info);
    SetRestartHandler([this] { ++m_restarts; });
}

void tst_Upgrade::cleanup()
{
    // The hooks are removed before the files go, so nothing reaches this object's sink or counter
    // between tests.
    SetInfoWindowSink(nullptr);
    SetRestartHandler({});
    QDir(m_files.path()).removeRecursively();
    QDir().mkpath(m_files.path());
}

void tst_Upgrade::from47AtStartUp()
{
    const QString old = m_files.filePath(QStringLiteral("old47.db"));
    build47(old);
    TestShop shop(old);
    // Start-up upgrade from 4.7 to 4.9. On success it shows only the upgrading notice, closes it,
    // leaves no safety copy, requests no restart and shows no message box.
    shop.dm().CheckSchemaVersion();

    QCOMPARE(shop.messages().texts(), QStringList());
    QCOMPARE(versionText(), QStringLiteral("4.9"));
    QVERIFY(!QFileInfo::exists(safetyCopyPath(shop)));
    QCOMPARE(m_info.shown, QStringList{UpgradingText});
    QVERIFY(!m_info.open);
    QCOMPARE(m_restarts, 0);
    // Without a logged-in operator the log entry is LogText with nothing appended.
    QCOMPARE(FirstRow(QStringLiteral("select MiaoShu from RiZhi")).value(QStringLiteral("MiaoShu")).toString(), LogText);

    // The same tables, columns, AUTOINCREMENT keys and indexes as a new database.
    const QString freshPath = m_files.filePath(QStringLiteral("fresh.db"));
    // A new database from CreateDatabase is the reference. The upgraded file must match it in
    // columns, AUTOINCREMENT tables and indexes, not just in version.
    CreateDatabase(freshPath);
    SchemaFacts fresh;
    {
        DatabaseFile file(freshPath);
        fresh = schemaOf(file.db());
    }
    const SchemaFacts upgraded = schemaOf(Db::connection());
    QCOMPARE(upgraded.columns, fresh.columns);
    QCOMPARE(upgraded.autoIncrementTables, fresh.autoIncrementTables);
    QCOMPARE(upgraded.indexes, fresh.indexes);
    QCOMPARE(ScalarValue(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
    // The rebuilt returns table has no CONSTRAINT clause left in its CREATE text.
    QVERIFY(!ScalarValue(QStringLiteral("select sql from sqlite_master where name = 'ShangPinTuiHuo'"))
                 .toString()
                 .contains(QLatin1String("CONSTRAINT"), Qt::CaseInsensitive));

    // Old sales are completed tickets paid in full by their payment method.
    QCOMPARE(RowCount(QStringLiteral("Sell")), 2);
    // A short old number is left-padded with zeros to 14 digits: "123" becomes "00000000000123".
    const QVariantMap ticket = FirstRow(QStringLiteral("select * from Sell where SellNum = '00000000000123'"));
    QCOMPARE(ticket.value(QStringLiteral("ZongJinE")).toDouble(), 15.5);
    // These three totals equal the sale total (15.5), so the ticket counts as fully paid.
    for (const char *column : {"ShiShouJinE", "QiTaJinE", "KeHuFuKuan"})
        QCOMPARE(ticket.value(QLatin1String(column)).toDouble(), 15.5);
    for (const char *column : {"ChengBenJinE", "ZhaoLing", "YuanShiJiFen", "JiFen", "LeiJiJiFen", "DaiJinQuan",
                               "ChuZhiKa", "FaPiao", "SellerID", "Flag"})
        QCOMPARE(ticket.value(QLatin1String(column)).toDouble(), 0.0);
    // Every migrated ticket and line gets SellState 100, which the statistics queries elsewhere
    // filter on, as in the sum of JinE in currentVersionWithEarlierIndexes.
    QCOMPARE(ticket.value(QStringLiteral("SellState")).toInt(), 100);
    QCOMPARE(ticket.value(QStringLiteral("HostID")).toString(), QStringLiteral("LocalHost"));
    QCOMPARE(ticket.value(QStringLiteral("PeiSongNum")).toString(), QString());
    QCOMPARE(ticket.value(QStringLiteral("ZhiFuShouDuan")).toString(), QStringLiteral("现金"));
    QCOMPARE(ticket.value(QStringLiteral("HuiYuanKaHao")).toString(), QStringLiteral("A001"));
    QCOMPARE(ticket.value(QStringLiteral("Seller")).toString(), QStringLiteral("管理员"));
    QCOMPARE(ticket.value(QStringLiteral("CreateDt")).toString(), QStringLiteral("2009-03-01 10:00:00"));
    QCOMPARE(FirstRow(QStringLiteral("select ZongJinE, ZhiFuShouDuan from Sell where SellNum = '00000000004567'")),
             (QVariantMap{{QStringLiteral("ZongJinE"), 8.0}, {QStringLiteral("ZhiFuShouDuan"), QStringLiteral("刷卡")}}));
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("SellNum = '00000000000123'")), 2);
    // The count is 3 because it covers both lines of the first sale and the single line of the
    // second. Every old line gets the same defaults for the new columns.
    QCOMPARE(RowCount(QStringLiteral("SellRecord"),
                      QStringLiteral("SellState = 100 and PeiSongStateID = -1 and ChengBenJia = 0 and PeiSongNum = '' "
                                     "and PeiSongState = '' and ChiCun = '' and KouWei = ''")),
             3);

    // Every member card has the default card password; every setting is shop-wide.
    QCOMPARE(RowCount(QStringLiteral("HuiYuan"), QStringLiteral("Pwd = :Pwd and State = 0"),
                      {{QStringLiteral("Pwd"), PasswordHash(QStringLiteral("315926"))}}),
             2);
    // Both inserted settings now have UID -1. The lookup for user 1 then still finds the stored
    // title instead of its default argument.
    QCOMPARE(RowCount(QStringLiteral("Config"), QStringLiteral("UID = -1")), 2);
    QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("LabeledEdit_Title"), QStringLiteral("新"), 1), QStringLiteral("老店"));
    QCOMPARE(RowCount(QStringLiteral("ShangPin"), QStringLiteral("ChengBenJia = 0 and ChiCun = ''")), 1);

    // Returns and top-ups keep their operator's name in UserName.
    QCOMPARE(FirstRow(QStringLiteral("select ID, UserName, UserID, HostID from ShangPinTuiHuo")),
             (QVariantMap{{QStringLiteral("ID"), 5}, {QStringLiteral("UserName"), QStringLiteral("小王")},
                          {QStringLiteral("UserID"), 0}, {QStringLiteral("HostID"), QStringLiteral("LocalHost")}}));
    QCOMPARE(FirstRow(QStringLiteral("select UserName, UserID, HostID from ChongZhiRecord")),
             (QVariantMap{{QStringLiteral("UserName"), QStringLiteral("管理员")}, {QStringLiteral("UserID"), 0},
                          {QStringLiteral("HostID"), QStringLiteral("LocalHost")}}));
    // The rebuilt returns table never hands out the ID of a deleted row.
    QCOMPARE(Exec(QStringLiteral("insert into ShangPinTuiHuo(Name, UserName) values('蛋糕', '管理员')")).lastInsertId().toInt(),
             8);
}

// A database of this version made by an earlier build (whole-table indexes for
// the statistics, a second index on the ticket number) gets this build's indexes
// at start-up, once, and keeps its rows.
void tst_Upgrade::currentVersionWithEarlierIndexes()
{
    const QString earlier = m_files.filePath(QStringLiteral("earlier.db"));
    CreateDatabase(earlier);
    {
        DatabaseFile file(earlier);
        // Drops two indexes this build creates and adds two it does not, so the file's index set
        // differs from CreateDatabase's. One completed row (state 100, amount 8) and one open row
        // (state 0, amount 5) let the later sum prove that the rows survived with their states.
        for (const char *sql :
             {"drop index IX_SellRecord_SoldDt", "drop index IX_SellRecord_SoldYear",
              "create index IX_SellRecord_SellNum on SellRecord(SellNum)",
              "create index IX_SellRecord_StateDt on SellRecord(SellState, CreateDt, Name, DaoGou, Seller, JinE)",
              "insert into SellRecord(SellNum, Name, JinE, SellState, CreateDt) values('1', '奶茶', 8, 100, '2026-12-01 10:00:00')",
              "insert into SellRecord(SellNum, Name, JinE, SellState, CreateDt) values('2', '奶茶', 5, 0, '2026-12-01 11:00:00')"})
            SqlQuery(file.db()).exec(QLatin1String(sql));
        // Precondition: IndexesOutdated must recognise this file as needing work, or the start-up
        // check below proves nothing.
        QVERIFY(IndexesOutdated(file.db()));
    }
    TestShop shop(earlier);
    shop.dm().CheckSchemaVersion();

    QCOMPARE(shop.messages().texts(), QStringList());
    QCOMPARE(m_info.shown, QStringList{UpgradingText});
    QVERIFY(!m_info.open);
    // The version was already 4.9. Only the index set changes, yet the upgrading notice is still
    // shown once.
    QCOMPARE(versionText(), QStringLiteral("4.9"));
    QVERIFY(!IndexesOutdated(Db::connection()));
    const QString freshPath = m_files.filePath(QStringLiteral("fresh.db"));
    CreateDatabase(freshPath);
    QStringList freshIndexes;
    {
        DatabaseFile file(freshPath);
        freshIndexes = schemaOf(file.db()).indexes;
    }
    QCOMPARE(schemaOf(Db::connection()).indexes, freshIndexes);
    QCOMPARE(ScalarValue(QStringLiteral("select sum(JinE) from SellRecord where SellState = 100")).toDouble(), 8.0);
    QCOMPARE(RowCount(QStringLiteral("SellRecord")), 2);

    // A second check on the now-current file must show nothing, which proves the index rebuild
    // runs only once.
    m_info = {};
    shop.dm().CheckSchemaVersion();
    QCOMPARE(m_info.shown, QStringList());
}

// A number shorter than 14 characters is zero-padded to 14. A 14-digit number is kept. A
// non-numeric number is kept unchanged instead of padded.
void tst_Upgrade::oldSaleNumbers_data()
{
    QTest::addColumn<QString>("oldNumber");
    QTest::addColumn<QString>("newNumber");
    QTest::newRow("short number") << QStringLiteral("123") << QStringLiteral("00000000000123");
    QTest::newRow("fourteen digits") << QStringLiteral("20090301100000") << QStringLiteral("20090301100000");
    QTest::newRow("not a number") << QStringLiteral("A-17") << QStringLiteral("A-17");
}

void tst_Upgrade::oldSaleNumbers()
{
    QFETCH(QString, oldNumber);
    QFETCH(QString, newNumber);
    const QString old = m_files.filePath(QStringLiteral("old47.db"));
    build47(old, oldNumber);
    TestShop shop(old);
    shop.dm().CheckSchemaVersion();

    QCOMPARE(versionText(), QStringLiteral("4.9"));
    const QVariantMap params{{QStringLiteral("SellNum"), newNumber}};
    QCOMPARE(RowCount(QStringLiteral("Sell"), QStringLiteral("SellNum = :SellNum"), params), 1);
    // Both lines of the sale carry the rewritten number, so Sell and SellRecord stay joined on
    // SellNum.
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("SellNum = :SellNum"), params), 2);
}

void tst_Upgrade::from48_data()
{
    // How the permission tree of the release arrives: "good" file, "broken" file
    // (no QuanXian table), or no file at all.
    QTest::addColumn<QString>("treeFile");
    QTest::addColumn<bool>("treeReplaced");
    QTest::newRow("tree file") << QStringLiteral("good") << true;
    QTest::newRow("no tree file") << QString() << false;
    QTest::newRow("broken tree file") << QStringLiteral("broken") << false;
}

void tst_Upgrade::from48()
{
    QFETCH(QString, treeFile);
    QFETCH(bool, treeReplaced);
    const QString old = m_files.filePath(QStringLiteral("old48.db"));
    // For the 4.8 step, the report templates and the grid layout stored in MyFiles are written out
    // as files. The .fr3 entries go to report/ and the .ini file goes to the application directory
    // itself.
    BuildDatabaseWithVersion(old, QStringLiteral("4.8"));
    const QByteArray label = "<p>{{BCode}}</p>";
    const QByteArray numbered = "<p>{{BianHao}}</p>";
    const QByteArray layout = "[Grid]\nWidth=120\n";
    QStringList schemaBefore;
    QStringList treeBefore;
    {
        DatabaseFile file(old);
        file.exec(QStringLiteral("insert into MyFiles(CName, CValue) values('TiaoMa.fr3', :A), ('BianHao.fr3', :B), "
                                 "('CONFIG001.ini', :C)"),
                  {{QStringLiteral("A"), label}, {QStringLiteral("B"), numbered}, {QStringLiteral("C"), layout}});
        // Snapshots taken before the upgrade. The schema must come through unchanged, and the tree
        // must too whenever no usable tree file is supplied.
        schemaBefore = schemaText(file.db());
        treeBefore = permissionTree(file.db());
    }
    TestShop shop(old);
    // The release's permission tree is read from this file in the application directory. The
    // "broken" variant has no QuanXian table, so its rows cannot be used.
    const QString treePath = shop.appDir() + QStringLiteral("Corvane_QuanXian.db");
    if (!treeFile.isEmpty()) {
        DatabaseFile file(treePath);
        if (treeFile == QLatin1String("good")) {
            file.exec(QStringLiteral("create table QuanXian(ID INTEGER PRIMARY KEY, PID INTEGER, QuanXian INTEGER, "
                                     "Text VARCHAR(100))"));
            file.exec(QStringLiteral("insert into QuanXian values(1, 0, 1, '系统管理'), (2, 1, 2, '系统配置'), "
                                     "(90, 0, 90, '新功能')"));
        } else {
            file.exec(QStringLiteral("create table Other(ID INTEGER)"));
        }
    }

    shop.dm().CheckSchemaVersion();

    QCOMPARE(shop.messages().texts(), QStringList());
    QCOMPARE(versionText(), QStringLiteral("4.9"));
    // Going from 4.8 to 4.9 adds or alters no schema object; only data and files change.
    QCOMPARE(schemaText(Db::connection()), schemaBefore);
    const QStringList expectedTree = treeReplaced ? QStringList{QStringLiteral("1/0/1/系统管理"),
                                                                QStringLiteral("2/1/2/系统配置"),
                                                                QStringLiteral("90/0/90/新功能")}
                                                  : treeBefore;
    QCOMPARE(permissionTree(Db::connection()), expectedTree);
    // The tree file is deleted in all three cases, including when it was unusable.
    QVERIFY(!QFileInfo::exists(treePath));
    QCOMPARE(FileBytes(shop.appDir() + QStringLiteral("report/TiaoMa.fr3")), label);
    QCOMPARE(FileBytes(shop.appDir() + QStringLiteral("report/BianHao.fr3")), numbered);
    QCOMPARE(FileBytes(shop.appDir() + QStringLiteral("CONFIG001.ini")), layout);
    // Exactly one log entry, so the upgrade did not run twice or log a partial step.
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu = :Text"), {{QStringLiteral("Text"), LogText}}), 1);
    QVERIFY(!QFileInfo::exists(safetyCopyPath(shop)));
    QCOMPARE(m_info.shown, QStringList{UpgradingText});
    QVERIFY(!m_info.open);
}

void tst_Upgrade::failureRestoresTheFile_data()
{
    // A column the migration adds that the old database already has: early (the
    // third statement) and late (after tables were created, rebuilt and dropped).
    QTest::addColumn<QString>("existingColumn");
    QTest::newRow("HuiYuan.State") << QStringLiteral("alter table HuiYuan add column State INTEGER");
    QTest::newRow("ChongZhiRecord.UserName") << QStringLiteral("alter table ChongZhiRecord add column UserName VARCHAR(50)");
}

void tst_Upgrade::failureRestoresTheFile()
{
    QFETCH(QString, existingColumn);
    const QString old = m_files.filePath(QStringLiteral("old47.db"));
    build47(old);
    {
        DatabaseFile file(old);
        // Adds, ahead of time, a column the migration itself adds, so that migration step fails.
        // One data row makes it fail early, the other late.
        file.exec(existingColumn);
    }
    // The full content snapshot must match after the failure. Every table change made before the
    // failing statement has to be undone.
    const QString before = DatabaseContent(old);
    TestShop shop(old);

    shop.dm().CheckSchemaVersion();

    QCOMPARE(shop.messages().texts(), QStringList{FailureText});
    QCOMPARE(shop.messages().shown().last().picture, 2);
    QVERIFY(!QFileInfo::exists(safetyCopyPath(shop)));
    QCOMPARE(m_info.shown, QStringList{UpgradingText});
    QVERIFY(!m_info.open);
    // The version and content are those of the 4.7 file, and the safety copy is gone too, so a
    // failed upgrade leaves exactly the file it started from.
    QCOMPARE(versionText(), QStringLiteral("4.7"));
    Db::closeAll();
    QCOMPARE(DatabaseContent(shop.databasePath()), before);
}

void tst_Upgrade::databaseOpenElsewhereIsLeftAlone()
{
    const QString old = m_files.filePath(QStringLiteral("old48.db"));
    BuildDatabaseWithVersion(old, QStringLiteral("4.8"));
    TestShop shop(old);
    // Another program has the database open, its newest change still in the WAL:
    // a copy of the file alone would not be a safety copy.
    DatabaseFile other(shop.databasePath());
    // This row exists only in the other connection's WAL at the time of the check.
    other.exec(QStringLiteral("insert into RiZhi(MiaoShu, CreateDt, Flag) values('其他程序', '2020-01-01 00:00:00', 0)"));

    shop.dm().CheckSchemaVersion();

    // The upgrade is refused before it starts: no upgrading notice, no safety copy, version still
    // 4.8.
    QCOMPARE(shop.messages().texts(), QStringList{FailureText});
    QCOMPARE(versionText(), QStringLiteral("4.8"));
    // The other program's row is still there, so nothing was copied back over the file.
    QCOMPARE(RowCount(QStringLiteral("RiZhi")), 1);
    QVERIFY(!QFileInfo::exists(safetyCopyPath(shop)));
    QCOMPARE(m_info.shown, QStringList());
}

void tst_Upgrade::idleInstanceKeepsItsLaterSales()
{
    // Another instance has the database open but nothing in its WAL; the database
    // is newer than this program, so the upgrade would put its safety copy back.
    const QString newer = m_files.filePath(QStringLiteral("newer.db"));
    BuildDatabaseWithVersion(newer, QStringLiteral("5.0"));
    TestShop shop(newer);
    Db::closeAll();
    // The second, named connection stays open across UpgradeDatabase, like another instance of the
    // program.
    QSqlDatabase other = Db::open(shop.databasePath(), QStringLiteral("IdleInstance"));
    QCOMPARE(ScalarValue(QStringLiteral("select count(*) from RiZhi"), {}, other).toInt(), 0);

    // In start-up mode the database is newer than this program, so the upgrade is refused.
    UpgradeDatabase(1);

    // That instance sells on; its sale is in the database this program sees.
    Exec(QStringLiteral("insert into RiZhi(MiaoShu, CreateDt, Flag) values('其他程序', '2020-01-01 00:00:00', 0)"), {}, other);
    other.close();
    // The handle is released before removeDatabase. Qt warns and keeps the connection if a
    // QSqlDatabase for that name still exists.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("IdleInstance"));
    Db::closeAll();
    QCOMPARE(RowCount(QStringLiteral("RiZhi")), 1);
    QCOMPARE(versionText(), QStringLiteral("5.0"));
    QVERIFY(!QFileInfo::exists(safetyCopyPath(shop)));
}

void tst_Upgrade::newerDatabaseIsRefused_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("start-up") << 1;
    QTest::newRow("after restore") << 0;
}

void tst_Upgrade::newerDatabaseIsRefused()
{
    QFETCH(int, mode);
    const QString newer = m_files.filePath(QStringLiteral("newer.db"));
    BuildDatabaseWithVersion(newer, QStringLiteral("5.0"));
    // At start-up the database itself is newer; after a restore the restored
    // backup is, and the database it replaced comes back.
    TestShop shop(mode == 1 ? newer : QString());
    if (mode == 0) {
        Db::closeAll();
        // Snapshot of the installed database. After the refusal, the safety copy must have been
        // put back with exactly this content.
        const QString installed = DatabaseContent(shop.databasePath());
        restoreBackup(shop, newer);
        UpgradeDatabase(0);
        Db::closeAll();
        QCOMPARE(DatabaseContent(shop.databasePath()), installed);
    } else {
        UpgradeDatabase(1);
        Db::closeAll();
        // At start-up the refused file is left byte-for-byte as built.
        QCOMPARE(DatabaseContent(shop.databasePath()), DatabaseContent(newer));
    }
    QCOMPARE(shop.messages().texts(), QStringList{RefusalText});
    QVERIFY(!QFileInfo::exists(safetyCopyPath(shop)));
    // No upgrade was logged, in either mode.
    QCOMPARE(RowCount(QStringLiteral("RiZhi")), 0);
    QCOMPARE(m_info.shown, QStringList());
    QCOMPARE(m_restarts, 0);
}

void tst_Upgrade::afterRestoreRestartsWithCurrentPermissionTree_data()
{
    QTest::addColumn<QString>("backupVersion");
    QTest::newRow("4.7 backup") << QStringLiteral("4.7");
    QTest::newRow("4.8 backup") << QStringLiteral("4.8");
}

void tst_Upgrade::afterRestoreRestartsWithCurrentPermissionTree()
{
    QFETCH(QString, backupVersion);
    const QString backup = m_files.filePath(QStringLiteral("backup.db"));
    if (backupVersion == QLatin1String("4.7"))
        build47(backup);
    else
        BuildDatabaseWithVersion(backup, backupVersion);
    TestShop shop;   // the installed release, logged in as user 1
    // A node only the installed release has. The upgraded backup must end up with the installed
    // tree, including node 99, not the backup's own tree.
    Exec(QStringLiteral("insert into QuanXian(ID, PID, QuanXian, Text) values(99, 0, 99, '新功能')"));
    const QStringList installedTree = permissionTree(Db::connection());

    restoreBackup(shop, backup);
    UpgradeDatabase(0);

    // A successful upgrade after a restore requests exactly one restart and shows no message.
    QCOMPARE(m_restarts, 1);
    QCOMPARE(shop.messages().texts(), QStringList());
    QCOMPARE(versionText(), QStringLiteral("4.9"));
    QCOMPARE(permissionTree(Db::connection()), installedTree);
    // Only the 4.7 backup was built with sales; its two old sales become completed tickets. The
    // 4.8 backup has none.
    QCOMPARE(RowCount(QStringLiteral("Sell"), QStringLiteral("SellState = 100")),
             backupVersion == QLatin1String("4.7") ? 2 : 0);
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu = :Text"),
                      {{QStringLiteral("Text"), QString(LogText + QStringLiteral("1"))}}),
             1);
    QVERIFY(!QFileInfo::exists(safetyCopyPath(shop)));
}

QTEST_GUILESS_MAIN(tst_Upgrade)
#include "tst_upgrade.moc"
