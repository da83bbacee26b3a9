// Schema upgrade of a shop database to the current version (4.9).
//
// The upgrade works on a database no other program has open: a copy of it
// (data/Corvane_Bak.db) is the recovery. Every failure copies that back, so the
// database holds exactly what it held before the upgrade started.

#include "Schema.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "ProgramHooks.h"
#include "SystemSettings.h"
#include "Utils.h"
#include "WholeDatabase.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace {

// Versions are compared as currency values (four decimals), in ten-thousandths.
constexpr qint64 CurrentVersionUnits = 49000;
constexpr qint64 FullMigrationBelowUnits = 48000;

const QString PermissionTreeFileName = QStringLiteral("Corvane_QuanXian.db");
const QString AttachedSourceName = QStringLiteral("QuanXianSource");

// Text parameters the migration sets to an empty text ('' rather than NULL).
const QString EmptyText = QStringLiteral("");

void logError(const char *what, const QString &text)
{
    qCWarning(lcDb).noquote().nospace() << what << ": " << text;
}

void removeDatabaseFiles(const QString &path)
{
    Db::removeDatabaseFiles(path);
}

// Closes every connection of this program, so that SQLite checkpoints the WAL
// into the file, and makes sure no other program has the database open: its
// connection would go on writing into a database the upgrade is about to replace.
void closeDatabase(const QString &path)
{
    Db::closeAll();
    const QString refusal = ExclusiveAccessRefusal(path);
    if (!refusal.isEmpty())
        throw DbError(QStringLiteral("the database is open in another program: ") + path + QStringLiteral(" (")
                      + refusal + QLatin1Char(')'));
}

void makeSafetyCopy(const QString &database)
{
    const QString failure = WriteSafetyCopy(database);
    if (!failure.isEmpty())
        throw DbError(QStringLiteral("cannot copy the database to ") + SafetyCopyPath(database) + QStringLiteral(": ")
                      + failure);
}

// Copies the safety copy back into the database (through SQLite, so that nothing
// is ever without a complete database) and then deletes it. Errors are logged,
// never raised; the copy stays when it could not be put back.
void putBack(const QString &database)
{
    Db::closeAll();
    const QString failure = PutBackSafetyCopy(database);
    if (!failure.isEmpty())
        logError("putting the safety copy back", failure + QStringLiteral("; the copy stays at ") + SafetyCopyPath(database));
}

void reconnect()
{
    Db::closeAll();
    Db::connection();
}

// The text of the single Versions row; nothing when the table does not hold exactly one row.
std::optional<QString> readVersion(const QSqlDatabase &db)
{
    SqlQuery query(db);
    query.exec(QStringLiteral("Select * from Versions"));
    QStringList versions;
    while (query.next())
        versions << query.value(QStringLiteral("Versions")).toString();
    if (versions.size() != 1)
        return std::nullopt;
    return versions.first();
}

qint64 versionUnits(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        throw DbError(QStringLiteral("'%1' is not a valid version").arg(text));
    return qRound64(value * 10000);
}

// ---- migration from releases before 4.8 ---------------------------------------

void run(const QSqlDatabase &db, const QString &sql, const QVariantMap &params = {})
{
    Exec(sql, params, db);
}

// An old sale number as fourteen digits with leading zeros (123 -> 00000000000123);
// a text that is not a plain number stays as it is.
const QString SaleNumber14 = QStringLiteral(
    "CASE WHEN trim(SellNum) <> '' AND trim(SellNum) NOT GLOB '*[^0-9]*' AND length(trim(SellNum)) <= 18 "
    "THEN printf('%014d', CAST(trim(SellNum) AS INTEGER)) ELSE SellNum END");

// SQLite cannot drop a constraint: the table is built anew under a work name,
// the rows copied, the old table dropped and the new one renamed. The
// AUTOINCREMENT counter is carried over, so IDs of deleted rows stay unused.
void rebuildTable(const QSqlDatabase &db, const QString &table, const QString &createWorkTable,
                  const QString &columns)
{
    const QString work = table + QStringLiteral("_New");
    run(db, createWorkTable);
    run(db, QStringLiteral("INSERT INTO ") + work + QStringLiteral("(") + columns + QStringLiteral(") SELECT ")
                + columns + QStringLiteral(" FROM ") + table + QStringLiteral(" ORDER BY ID"));
    const QVariant oldCounter = ScalarValue(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = :Name"),
                                            {{QStringLiteral("Name"), table}}, db);
    if (oldCounter.isValid() && !oldCounter.isNull()) {
        run(db, QStringLiteral("DELETE FROM sqlite_sequence WHERE name = :Name AND seq < :Seq"),
            {{QStringLiteral("Name"), work}, {QStringLiteral("Seq"), oldCounter}});
        run(db, QStringLiteral("INSERT INTO sqlite_sequence(name, seq) SELECT :Name, :Seq "
                               "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = :Work)"),
            {{QStringLiteral("Name"), work}, {QStringLiteral("Seq"), oldCounter}, {QStringLiteral("Work"), work}});
    }
    run(db, QStringLiteral("DROP TABLE ") + table);
    run(db, QStringLiteral("ALTER TABLE ") + work + QStringLiteral(" RENAME TO ") + table);
}

// The schema changes of release 4.8, in their fixed order. Any failing statement
// fails the whole upgrade (and the safety copy is put back). They run in one
// transaction as well, so a program killed half-way leaves the old schema intact
// instead of a half-migrated file that the next start would copy over the good one.
void migrateFromBefore48(const QSqlDatabase &db)
{
    const QString hostId = HostID();

    // 1, 2
    run(db, QStringLiteral("CREATE TABLE MyFiles(ID INTEGER PRIMARY KEY AUTOINCREMENT, CName VARCHAR(50), CValue BLOB)"));
    run(db, QStringLiteral("CREATE TABLE JiFenDuiHuanRecord(ID INTEGER PRIMARY KEY AUTOINCREMENT, CID VARCHAR(50), "
                           "YuanShiJiFen REAL, DuiHuanJiFen REAL, ShengYuJiFen REAL, CaoZuoRen VARCHAR(50), "
                           "CreateDt DATETIME, BeiZhu VARCHAR(50), Flag INTEGER)"));
    // 3, 4: member card state
    run(db, QStringLiteral("ALTER TABLE HuiYuan ADD COLUMN State INTEGER DEFAULT 0"));
    run(db, QStringLiteral("UPDATE HuiYuan SET State = :State"), {{QStringLiteral("State"), 0}});
    // 5, 6: every existing setting becomes shop-wide
    run(db, QStringLiteral("ALTER TABLE Config ADD COLUMN UID INTEGER DEFAULT 0"));
    run(db, QStringLiteral("UPDATE Config SET UID = :UID"), {{QStringLiteral("UID"), -1}});
    RefreshInfoWindow();

    // 7, 8: sold lines become lines of completed sales
    for (const char *column : {"ChengBenJia REAL", "SellState INTEGER DEFAULT 0", "PeiSongNum VARCHAR(50)",
                               "PeiSongStateID INTEGER DEFAULT 0", "PeiSongState VARCHAR(20)", "ChiCun VARCHAR(20)",
                               "KouWei VARCHAR(20)"})
        run(db, QStringLiteral("ALTER TABLE SellRecord ADD COLUMN ") + QLatin1String(column));
    run(db, QStringLiteral("UPDATE SellRecord SET ChengBenJia = 0, SellNum = ") + SaleNumber14
                + QStringLiteral(", SellState = :SellState, PeiSongNum = :PeiSongNum, PeiSongStateID = :PeiSongStateID, "
                                 "PeiSongState = :PeiSongState, ChiCun = :ChiCun, KouWei = :KouWei"),
        {{QStringLiteral("SellState"), 100},
         {QStringLiteral("PeiSongNum"), EmptyText},
         {QStringLiteral("PeiSongStateID"), -1},
         {QStringLiteral("PeiSongState"), EmptyText},
         {QStringLiteral("ChiCun"), EmptyText},
         {QStringLiteral("KouWei"), EmptyText}});

    // 9, 10, 11: one completed ticket per old sale, rebuilt from its lines
    run(db, QStringLiteral("CREATE TABLE Sell(ID INTEGER PRIMARY KEY AUTOINCREMENT, SellNum VARCHAR(50), "
                           "PeiSongNum VARCHAR(50), ChengBenJinE REAL, ZongJinE REAL, ShiShouJinE REAL, KeHuFuKuan REAL, "
                           "ZhaoLing REAL, YuanShiJiFen REAL, JiFen REAL, LeiJiJiFen REAL, DaiJinQuan REAL, ChuZhiKa REAL, "
                           "QiTaJinE REAL, ZhiFuShouDuan VARCHAR(20), HuiYuanKaHao VARCHAR(20), FaPiao REAL, "
                           "SellerID INTEGER, Seller VARCHAR(50), HostID VARCHAR(50), CreateDt DATETIME, "
                           "Flag INTEGER DEFAULT 0, SellState INTEGER DEFAULT 0)"));
    run(db, QStringLiteral("INSERT INTO Sell(SellNum, ZongJinE, ZhiFuShouDuan, HuiYuanKaHao, Seller, CreateDt) SELECT ")
                + SaleNumber14
                + QStringLiteral(", Sum(JinE) AS ZongJinE, ZhiFuShouDuan, HuiYuanKaHao, Seller, CreateDt FROM SellRecord "
                                 "GROUP BY SellNum, ZhiFuShouDuan, HuiYuanKaHao, Seller, CreateDt ORDER BY Min(ID)"));
    run(db, QStringLiteral("UPDATE Sell SET ChengBenJinE = 0, ShiShouJinE = ZongJinE, QiTaJinE = ZongJinE, "
                           "KeHuFuKuan = ZongJinE, ZhaoLing = 0, SellState = 100, FaPiao = 0, YuanShiJiFen = 0, JiFen = 0, "
                           "LeiJiJiFen = 0, HostID = :HostID, SellerID = 0, DaiJinQuan = 0, ChuZhiKa = 0, Flag = 0, "
                           "PeiSongNum = :PeiSongNum"),
        {{QStringLiteral("HostID"), hostId}, {QStringLiteral("PeiSongNum"), EmptyText}});
    // 12: the line columns that moved to the ticket or went away
    for (const char *column : {"DingZuo", "TiHuoDt", "ZhiFuShouDuan", "HuiYuanKaHao"})
        run(db, QStringLiteral("ALTER TABLE SellRecord DROP COLUMN ") + QLatin1String(column));
    RefreshInfoWindow();

    // 13 - 19: new tables
    run(db, QStringLiteral("CREATE TABLE PeiSong(ID INTEGER PRIMARY KEY AUTOINCREMENT, PeiSongNum VARCHAR(50), "
                           "SellNum VARCHAR(50), HuiYuanKaHao VARCHAR(50), FangShi VARCHAR(20), DingJinZongJinE REAL, "
                           "YuKuan REAL, LianXiRen VARCHAR(50), Phone VARCHAR(50), Addr VARCHAR(200), "
                           "PeiSongRen VARCHAR(50), PeiSongRenID INTEGER, TiHuoDt DATETIME, PeiSongDt DATETIME, "
                           "WanChengDt DATETIME, CreateDt DATETIME, PeiSongState VARCHAR(20), PeiSongStateID INTEGER, "
                           "SellerID INTEGER, HostID VARCHAR(50), Flag INTEGER DEFAULT 0)"));
    run(db, QStringLiteral("CREATE TABLE HuiYuanAddr(ID INTEGER PRIMARY KEY AUTOINCREMENT, HuiYuanID INTEGER, "
                           "CID VARCHAR(50), Phone VARCHAR(50), LianXiRen VARCHAR(20), Addr VARCHAR(200), "
                           "CreateDt DATETIME, Flag INTEGER DEFAULT 0)"));
    run(db, QStringLiteral("CREATE TABLE DaiJinQuan(ID INTEGER PRIMARY KEY AUTOINCREMENT, PiHao VARCHAR(50), "
                           "BianHao VARCHAR(50), JinE REAL, CreateDt DATETIME, XiaoFeiDt DATETIME, GuoQiDt DATETIME, "
                           "StateID INTEGER, State VARCHAR(20), Flag INTEGER, CreateUID VARCHAR(50), "
                           "CreateUname VARCHAR(50), SellNum VARCHAR(50), XiaoFeiUID INTEGER, XiaoFeiUName VARCHAR(50), "
                           "ShiYongDianPuBianHao VARCHAR(50), ShiYongDianPuName VARCHAR(50), HostID VARCHAR(50))"));
    run(db, QStringLiteral("CREATE TABLE GuaZhang(ID INTEGER PRIMARY KEY AUTOINCREMENT, HuiYuanKaHao VARCHAR(50), "
                           "HuiYuanName VARCHAR(50), JinE REAL, CreateDt DATETIME, CreateUID INTEGER, "
                           "CreateUName VARCHAR(50), JieSuanDt DATETIME, JieSuanUID INTEGER, JieSuanUName VARCHAR(50), "
                           "SellNum VARCHAR(50), StateID INTEGER, State VARCHAR(20), Flag INTEGER)"));
    run(db, QStringLiteral("CREATE TABLE JiaoBan(ID INTEGER PRIMARY KEY AUTOINCREMENT, JiaoBanNum VARCHAR(50), "
                           "UserName VARCHAR(50), UserID INTEGER, HostID VARCHAR(50), YuanShiBeiYongJin REAL, "
                           "ShiJiBeiYongJin REAL, TiZou REAL, BeiZhu VARCHAR(255), BeiYongJin REAL, LoginDt DATETIME, "
                           "JiaoBanDt DATETIME, State INTEGER, LiuYan VARCHAR(255), Flag INTEGER)"));
    run(db, QStringLiteral("CREATE TABLE JiaoBanDetail(ID INTEGER PRIMARY KEY AUTOINCREMENT, JiaoBanNum VARCHAR(50), "
                           "Name VARCHAR(50), CValue VARCHAR(50), Flag INTEGER)"));
    run(db, QStringLiteral("CREATE TABLE TeShuYaoQiu(ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(50), "
                           "GroupName VARCHAR(50), Flag INTEGER DEFAULT 0)"));
    RefreshInfoWindow();

    // 20 - 24: returns get the operator's ID and name and the workstation; the old
    // operator column UName carries the constraint UID, so the table is rebuilt without it
    for (const char *column : {"HostID VARCHAR(50)", "UserID INTEGER", "UserName VARCHAR(50)"})
        run(db, QStringLiteral("ALTER TABLE ShangPinTuiHuo ADD COLUMN ") + QLatin1String(column));
    run(db, QStringLiteral("UPDATE ShangPinTuiHuo SET HostID = :HostID, UserID = 0"), {{QStringLiteral("HostID"), hostId}});
    run(db, QStringLiteral("UPDATE ShangPinTuiHuo SET UserName = UName"));
    rebuildTable(db, QStringLiteral("ShangPinTuiHuo"),
                 QStringLiteral("CREATE TABLE ShangPinTuiHuo_New(ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(100), "
                                "BianHao VARCHAR(50), ShuLiang REAL, JinE REAL, YuanShuLiang REAL, YuanJinE REAL, "
                                "SellDt DATETIME, BeiZhu VARCHAR(255), UserID INTEGER, UserName VARCHAR(50), "
                                "HostID VARCHAR(50), "
                                "CreateDt DATETIME DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')), "
                                "Flag INTEGER DEFAULT 0)"),
                 QStringLiteral("ID, Name, BianHao, ShuLiang, JinE, YuanShuLiang, YuanJinE, SellDt, BeiZhu, UserID, "
                                "UserName, HostID, CreateDt, Flag"));

    // 25: every member card gets the default card password
    run(db, QStringLiteral("UPDATE HuiYuan SET Pwd = :Pwd"), {{QStringLiteral("Pwd"), PasswordHash(SystemSettings::StandardCardPassword())}});

    // 26, 27: goods get a cost price and a size
    run(db, QStringLiteral("ALTER TABLE ShangPin ADD COLUMN ChengBenJia REAL DEFAULT 0"));
    run(db, QStringLiteral("ALTER TABLE ShangPin ADD COLUMN ChiCun VARCHAR(20)"));
    run(db, QStringLiteral("UPDATE ShangPin SET ChengBenJia = 0, ChiCun = :ChiCun"), {{QStringLiteral("ChiCun"), EmptyText}});

    // 28 - 31: top-ups get the operator's ID and name and the workstation
    for (const char *column : {"HostID VARCHAR(50)", "UserID INTEGER", "UserName VARCHAR(50)"})
        run(db, QStringLiteral("ALTER TABLE ChongZhiRecord ADD COLUMN ") + QLatin1String(column));
    run(db, QStringLiteral("UPDATE ChongZhiRecord SET HostID = :HostID, UserID = 0"), {{QStringLiteral("HostID"), hostId}});
    run(db, QStringLiteral("UPDATE ChongZhiRecord SET UserName = UName"));
    run(db, QStringLiteral("ALTER TABLE ChongZhiRecord DROP COLUMN UName"));
    RefreshInfoWindow();

    // 32 - 35: label queue and cake bases
    run(db, QStringLiteral("CREATE TABLE TiaoMaTab(ID INTEGER PRIMARY KEY AUTOINCREMENT, UID VARCHAR(20), "
                           "BTop VARCHAR(100), BBottom VARCHAR(100), BCode VARCHAR(50), Flag INTEGER DEFAULT 0)"));
    run(db, QStringLiteral("CREATE TABLE DanGaoPei(ID INTEGER PRIMARY KEY AUTOINCREMENT, ChiCun VARCHAR(50), "
                           "KouWei VARCHAR(50), KuCun INTEGER, CreateDt DATETIME, UserID VARCHAR(50), UserName VARCHAR(50), "
                           "HostID VARCHAR(50), Flag INTEGER DEFAULT 0)"));
    run(db, QStringLiteral("CREATE TABLE DanGaoPeiShiYong(ID INTEGER PRIMARY KEY AUTOINCREMENT, DanGaoPeiID INTEGER, "
                           "ChiCun VARCHAR(50), KouWei VARCHAR(50), ShuLiang INTEGER, YongTu VARCHAR(50), "
                           "BeiZhu VARCHAR(200), CreateDt DATETIME, UserID VARCHAR(50), UserName VARCHAR(50), "
                           "HostID VARCHAR(50), Flag INTEGER DEFAULT 0)"));
    run(db, QStringLiteral("CREATE TABLE DanGaoPeiJinHuo(ID INTEGER PRIMARY KEY AUTOINCREMENT, JinHuoNum VARCHAR(50), "
                           "DanGaoPeiID INTEGER, ChiCun VARCHAR(50), KouWei VARCHAR(50), ShuLiang INTEGER, "
                           "CreateDt DATETIME, UserID VARCHAR(50), UserName VARCHAR(50), HostID VARCHAR(50), "
                           "Flag INTEGER DEFAULT 0)"));

    // 36: tables of the old release that are no longer used
    for (const char *table : {"Sell_GuaQi", "SellNum", "LoginRecord"})
        run(db, QStringLiteral("DROP TABLE ") + QLatin1String(table));
    RefreshInfoWindow();
}

// ---- version steps ----------------------------------------------------------------

// Replaces the permission tree with the one in another database file. A failure
// rolls the tree back and the upgrade goes on.
void copyPermissionTree(const QSqlDatabase &db, const QString &sourceFile)
{
    try {
        SqlQuery(db)
            .prepare(QStringLiteral("ATTACH DATABASE :File AS ") + AttachedSourceName)
            .bind(QStringLiteral(":File"), sourceFile)
            .exec();
    } catch (const DbError &error) {
        logError("reading the permission tree", error.text());
        return;
    }
    try {
        WriteGuard tx(db);
        SqlQuery(db).exec(QStringLiteral("Delete From main.QuanXian"));
        SqlQuery(db).exec(QStringLiteral("Insert Into main.QuanXian(ID, PID, QuanXian, Text) Select ID, PID, QuanXian, Text "
                                         "from ")
                          + AttachedSourceName + QStringLiteral(".QuanXian"));
        tx.commit();
    } catch (const DbError &error) {
        logError("copying the permission tree", error.text());
    }
    try {
        SqlQuery(db).exec(QStringLiteral("DETACH DATABASE ") + AttachedSourceName);
    } catch (const DbError &error) {
        logError("detaching the permission tree", error.text());
    }
}

void writeUpgradeLog()
{
    const QString text = QStringLiteral("数据库已经升级成功，当前版本：") + QLatin1String(SchemaVersionText)
                         + QStringLiteral(" 操作人：") + App().CurrentUser.UserID;
    if (TMyDataModule *dm = MyDataModule()) {
        dm->WriteLog(text);
        return;
    }
    // No data module (command-line use): the same log row, written directly.
    Exec(QStringLiteral("Insert Into RiZhi (MiaoShu, CreateDt, Flag)values(:MiaoShu, :CreateDt, 0)"),
         {{QStringLiteral("MiaoShu"), text}, {QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now())}});
}

// The version steps on the open database: schema changes when the database
// comes from a release before 4.8, then the permission tree, the user files and
// the version text. False when the database is newer than this program (nothing changed).
bool upgradeOpenDatabase(bool afterRestore, const QString &copy, InfoWindow &info)
{
    const QSqlDatabase db = Db::connection();
    const std::optional<QString> version = readVersion(db);
    if (!version)
        return true;
    const qint64 units = versionUnits(*version);
    if (units > CurrentVersionUnits)
        return false;

    info.show(QStringLiteral("软件升级中，请稍等。。。"));
    if (units < FullMigrationBelowUnits) {
        WriteGuard migration(db);
        migrateFromBefore48(db);
        CrashPoint("upgrade-migrating");
        migration.commit();
    }
    ApplyIndexes(db);
    RefreshInfoWindow();

    // The permission tree of this release: from the file shipped with it, or
    // after a restore from the database the restore replaced.
    if (afterRestore) {
        if (QFileInfo::exists(copy))
            copyPermissionTree(db, copy);
    } else {
        const QString treeFile = App().AppDir + PermissionTreeFileName;
        if (QFileInfo::exists(treeFile)) {
            copyPermissionTree(db, treeFile);
            removeDatabaseFiles(treeFile);
        }
    }
    RefreshInfoWindow();

    RestoreAllUserFiles();
    RestoreUserFile(App().AppDir + QStringLiteral("report/TiaoMa.fr3"), QStringLiteral("TiaoMa.fr3"));
    RestoreUserFile(App().AppDir + QStringLiteral("report/BianHao.fr3"), QStringLiteral("BianHao.fr3"));

    Exec(QStringLiteral("Update Versions set Versions = :Versions"),
         {{QStringLiteral("Versions"), QLatin1String(SchemaVersionText)}}, db);
    info.close();
    return true;
}

} // namespace

void UpgradeDatabase(int mode)
{
    const bool afterRestore = mode == 0;
    const QString database = App().DatabasePath;
    const QString copy = SafetyCopyPath(database);
    bool haveCopy = false;
    InfoWindow info;
    try {
        closeDatabase(database);
        if (afterRestore) {
            // The restore copied the database it replaced; that copy is the recovery.
            haveCopy = QFileInfo::exists(copy);
        } else {
            makeSafetyCopy(database);
            haveCopy = true;
        }

        if (!upgradeOpenDatabase(afterRestore, copy, info)) {
            if (haveCopy)
                putBack(database);
            ShowMsg(QStringLiteral("数据库的版本较新，软件的版本较老，不能通用！请安装新版本的软件！"));
            reconnect();
            return;
        }

        reconnect();
        CrashPoint("upgrade-finished");
        removeDatabaseFiles(copy);
        haveCopy = false;
        writeUpgradeLog();
        if (afterRestore)
            RequestProgramRestart();
    } catch (const std::exception &error) {
        logError("database upgrade failed", QString::fromUtf8(error.what()));
        info.close();
        if (haveCopy && QFileInfo::exists(copy))
            putBack(database);
        ShowMsgIcon(QStringLiteral("数据库升级失败，请联系技术人员~"), 2);
        try {
            reconnect();
        } catch (const DbError &reopenError) {
            logError("reopening the database", reopenError.text());
        }
    }
}
