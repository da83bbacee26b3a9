/*
 * Crash and file-safety tests for operations that replace the whole shop database: compaction,
 * backup, restore, upgrade and first creation. killedAtEveryStep and killedDuringFirstCreation
 * start the FILE_OPERATOR helper with an environment variable that names a step, expect it to die
 * by SIGKILL there, then reopen the shop through TestShop and check that it holds either the old
 * data or the intended new data. The other tests set up leftovers, empty files, bad backups, links
 * to the live file and a second open connection, then check that each operation refuses without
 * changing the database. init sets umask 022, so 0600 and 0700 results cannot come from a stricter
 * inherited mask.
 */
#include "AppGlobals.h"
#include "Backup.h"
#include "Database.h"
#include "DatabaseFiles.h"
#include "MyDataModule.h"
#include "ProgramHooks.h"
#include "Schema.h"
#include "TestFixture.h"
#include "WholeDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Joins the text of the 'old' and 'new' marker rows, so one query shows whether the database holds
// the shop's data, a backup's data, or both ("old,new").
const QString Marker = QStringLiteral("select group_concat(MiaoShu) from RiZhi where MiaoShu in ('old', 'new')");

// Runs the helper; true when it was stopped at the crash step (SIGKILL), false
// when it ran to its end.
bool runOperator(const QStringList &arguments, const QString &crashAt, QString *output = nullptr)
{
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With an empty step no variable is set, and the helper is expected to run to its end.
    if (!crashAt.isEmpty())
        env.insert(QStringLiteral("CORVANE_CRASH_AT"), crashAt);
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(FILE_OPERATOR), arguments);
    // A helper still running after 60 seconds counts as not stopped, and output is left unset.
    if (!helper.waitForFinished(60000))
        return false;
    if (output)
        *output = QString::fromUtf8(helper.readAllStandardOutput() + helper.readAllStandardError());
    // Any normal exit returns false, whatever its exit code.
    return helper.exitStatus() == QProcess::CrashExit;
}

// Returns only the permission bits, for example 0600, or 0 when stat fails, so a missing file
// fails every mode comparison.
mode_t fileMode(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

// A backup of a shop at version, holding the marker row 'new' (and filler rows,
// so that copying it takes several steps).
void buildBackup(const QString &path, const QString &version, int fillerRows = 0)
{
    // printf('%.300c', 'y') makes one 300-character text per row that the recursive CTE produces,
    // up to :Rows.
    BuildDatabaseWithVersion(path, version);
    DatabaseFile file(path);
    file.exec(QStringLiteral("insert into RiZhi(MiaoShu, CreateDt, Flag) values('new', '2026-01-01 00:00:00', 0)"));
    file.exec(QStringLiteral("insert into RiZhi(MiaoShu, Flag) select printf('%.300c', 'y'), 0 "
                             "from (with recursive n(i) as (select 1 union all select i + 1 from n where i < :Rows) "
                             "select i from n)"),
              {{QStringLiteral("Rows"), fillerRows}});
}

} // namespace

// Whole-database operations stopped at each of their steps never lose the shop,
// and the file-level checks that keep a shop from being lost or exposed.
class tst_WholeDatabase : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void killedAtEveryStep_data();
    void killedAtEveryStep();
    void killedDuringFirstCreation_data();
    void killedDuringFirstCreation();

    void leftoverBesideMissingDatabaseIsNotReplaced_data();
    void leftoverBesideMissingDatabaseIsNotReplaced();
    void databaseWithoutTablesIsCreatedAnew_data();
    void databaseWithoutTablesIsCreatedAnew();

    void backupTargetRefused_data();
    void backupTargetRefused();
    void filesArePrivate();
    void staleTempFilesAreRemovedAtStart();

    void restoreChecksTheChosenFile_data();
    void restoreChecksTheChosenFile();
    void restoreRefusedWhileAnotherProgramHasTheDatabase();
    void restoreOfANewerBackupKeepsTheShop();
    void windowsKeepPaintingDuringTheWork();
};

void tst_WholeDatabase::init()
{
    ::umask(022);
}

void tst_WholeDatabase::killedAtEveryStep_data()
{
    // operation, step; after the crash the shop holds the old data or the new.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("step");
    // Each step name is a point where a kill could leave files half-replaced; the helper is
    // expected to end by SIGKILL at that point.
    for (const char *step : {"compact-created", "compact-written", "compact-renamed"})
        QTest::addRow("compact %s", step) << QStringLiteral("compact") << QString::fromLatin1(step);
    for (const char *step : {"backup-written", "backup-renamed"})
        QTest::addRow("backup %s", step) << QStringLiteral("backup") << QString::fromLatin1(step);
    // Restore is also stopped after its upgrade, because the chosen backup is version 4.8 while
    // the shop must end at 4.9.
    for (const char *step : {"restore-safety-written", "restore-safety-renamed", "restore-copying", "restore-copied",
                             "upgrade-finished"})
        QTest::addRow("restore %s", step) << QStringLiteral("restore") << QString::fromLatin1(step);
    // Here the shop itself starts as a 4.8 file, so opening it needs a safety copy and then an
    // upgrade.
    for (const char *step : {"safety-copy-written", "upgrade-finished"})
        QTest::addRow("upgrade %s", step) << QStringLiteral("upgrade") << QString::fromLatin1(step);
}

void tst_WholeDatabase::killedAtEveryStep()
{
    QFETCH(QString, operation);
    QFETCH(QString, step);
    QTemporaryDir files;
    const QString backup = files.filePath(QStringLiteral("backup.db"));
    // For upgrade the shop is opened from a 4.8 backup holding 'new'; the other operations start
    // from a fresh shop with an 'old' row.
    const bool fromBackup = operation == QLatin1String("upgrade");
    if (fromBackup)
        buildBackup(backup, QStringLiteral("4.8"));
    TestShop shop(fromBackup ? backup : QString());
    if (!fromBackup) {
        // All 2001 log rows go in under one write guard and become visible only at commit.
        WriteGuard write;
        shop.dm().WriteLog(QStringLiteral("old"));
        // Enough rows that the copies take several steps.
        for (int i = 0; i < 2000; ++i)
            shop.dm().WriteLog(QString(300, QLatin1Char('x')));
        // Deleting every third row leaves free pages, so compaction has real work to do.
        Exec(QStringLiteral("delete from RiZhi where ID % 3 = 0"));
        write.commit();
    }
    if (operation == QLatin1String("restore"))
        buildBackup(backup, QStringLiteral("4.8"), 3000);
    if (operation == QLatin1String("backup"))
        buildBackup(backup, QStringLiteral("4.9"));   // an older backup the new one replaces
    // Closed before the content snapshot and before the helper runs, because a restore refuses
    // while another connection holds the database (see
    // restoreRefusedWhileAnotherProgramHasTheDatabase).
    Db::closeAll();
    const QString before = DatabaseContent(shop.databasePath());
    const QString backupBefore = DatabaseContent(backup);

    QStringList arguments{operation, shop.appDir()};
    if (operation == QLatin1String("backup") || operation == QLatin1String("restore"))
        arguments << backup;
    QString output;
    // Fails when the helper exited normally or timed out, meaning it never reached the step.
    QVERIFY2(runOperator(arguments, step, &output), qPrintable(QStringLiteral("not stopped at the step: ") + output));

    // The next start works and finds the shop as it was or as it was meant to become.
    shop.reopen();
    // An empty refusal means the reopened database was accepted.
    QCOMPARE(shop.dm().DatabaseRefusal(), QString());
    shop.dm().CheckSchemaVersion();
    QCOMPARE(ScalarValue(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // Every case must end at 4.9: a killed restore or upgrade from 4.8 is either completed or left
    // as the original 4.9 shop.
    QCOMPARE(ScalarValue(QStringLiteral("select Versions from Versions")).toString(), QStringLiteral("4.9"));
    const QString marker = ScalarValue(Marker).toString();
    if (operation == QLatin1String("restore")) {
        // Restore may end either way, depending on the step; 'old' also requires the same
        // DatabaseContent as before the run.
        QVERIFY2(marker == QLatin1String("old") || marker == QLatin1String("new"), qPrintable(marker));
        // Restored data holds a chain's upload until the user has decided.
        QCOMPARE(UploadHeldAfterRestore(Db::connection()), marker == QLatin1String("new"));
        if (marker == QLatin1String("old")) {
            Db::closeAll();
            QCOMPARE(DatabaseContent(shop.databasePath()), before);
        }
    } else if (operation == QLatin1String("upgrade")) {
        // Upgrade has no other outcome: the reopened shop must be the 4.8 data, upgraded.
        QCOMPARE(marker, QStringLiteral("new"));
    } else {
        Db::closeAll();
        QCOMPARE(DatabaseContent(shop.databasePath()), before);
    }
    if (operation == QLatin1String("backup")) {
        const QString after = DatabaseContent(backup);
        // The backup file is either the older backup untouched or a full copy of the shop, never
        // something in between.
        QVERIFY(after == backupBefore || after == before);
    }
    // The operation runs to its end on the next try.
    Db::closeAll();
    if (operation != QLatin1String("upgrade")) {
        // A clean rerun must exit normally and print "done", so nothing left by the killed run may
        // block it.
        QVERIFY(!runOperator(arguments, QString(), &output));
        QVERIFY2(output.contains(QStringLiteral("done")), qPrintable(output));
    }
}

void tst_WholeDatabase::killedDuringFirstCreation_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("built") << QStringLiteral("create-built");
    QTest::newRow("placed") << QStringLiteral("create-placed");
}

void tst_WholeDatabase::killedDuringFirstCreation()
{
    QFETCH(QString, step);
    TestShop shop;
    Db::closeAll();
    // Removing the whole data folder makes the helper build the shop from nothing.
    QVERIFY(QDir(shop.appDir() + QStringLiteral("data")).removeRecursively());

    QVERIFY(runOperator({QStringLiteral("create"), shop.appDir()}, step));
    // After the kill the database path either does not exist or is non-empty; a zero-length file
    // must not be left at the final name.
    QVERIFY(!QFileInfo::exists(shop.databasePath()) || QFileInfo(shop.databasePath()).size() > 0);

    shop.reopen();
    QCOMPARE(shop.dm().DatabaseRefusal(), QString());
    QCOMPARE(ScalarValue(QStringLiteral("select Versions from Versions")).toString(), QStringLiteral("4.9"));
    // Reopening must give a complete 4.9 shop with exactly one user row.
    QCOMPARE(RowCount(QStringLiteral("Users")), 1);
}

void tst_WholeDatabase::leftoverBesideMissingDatabaseIsNotReplaced_data()
{
    QTest::addColumn<QString>("leftover");
    QTest::addColumn<bool>("emptyFile");
    // Each row moves the database to a name that a replacement step uses, optionally with an empty
    // file left at the database path.
    QTest::newRow("compaction file, no database") << QStringLiteral("tmpDB.db") << false;
    QTest::newRow("safety copy, empty database") << QStringLiteral("Corvane_Bak.db") << true;
}

void tst_WholeDatabase::leftoverBesideMissingDatabaseIsNotReplaced()
{
    QFETCH(QString, leftover);
    QFETCH(bool, emptyFile);
    TestShop shop;
    shop.dm().WriteLog(QStringLiteral("old"));
    Db::closeAll();
    // What a crash between deleting the database and renaming its replacement left.
    const QString kept = shop.appDir() + QStringLiteral("data/") + leftover;
    QVERIFY(QFile::rename(shop.databasePath(), kept));
    if (emptyFile) {
        QFile empty(shop.databasePath());
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    // Snapshot of the leftover, to prove below that nothing rewrites it.
    const QString content = DatabaseContent(kept);

    shop.messages().clear();
    shop.reopen();

    // Opening is refused rather than building a fresh empty shop while the only copy of the data
    // sits elsewhere.
    QVERIFY(!shop.dm().DatabaseRefusal().isEmpty());
    // The message names the leftover's full path, so the user can find the data.
    QVERIFY2(shop.messages().lastText().contains(kept), qPrintable(shop.messages().lastText()));
    QCOMPARE(shop.messages().shown().last().picture, 2);
    // No new shop was built at the database path.
    QVERIFY(!QFileInfo::exists(shop.databasePath()) || QFileInfo(shop.databasePath()).size() == 0);
    // Compaction is refused as well, and the leftover keeps the shop's data.
    QVERIFY(shop.dm().CompactAndRepair(shop.databasePath()) != 1);
    QCOMPARE(DatabaseContent(kept), content);
}

void tst_WholeDatabase::databaseWithoutTablesIsCreatedAnew_data()
{
    QTest::addColumn<bool>("withHeader");
    QTest::newRow("empty file") << false;
    QTest::newRow("header without tables") << true;
}

void tst_WholeDatabase::databaseWithoutTablesIsCreatedAnew()
{
    QFETCH(bool, withHeader);
    TestShop shop;
    Db::closeAll();
    QVERIFY(QFile::remove(shop.databasePath()));
    if (withHeader) {
        // A creation stopped after the journal mode was set and before any table.
        DatabaseFile file(shop.databasePath());
        // Leaves a file that has an SQLite header but no tables.
        file.exec(QStringLiteral("PRAGMA user_version=0"));
    } else {
        QFile empty(shop.databasePath());
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }

    shop.reopen();

    // Unlike a leftover beside a missing database, a file with no tables holds no shop data, so it
    // is replaced by a new shop instead of refused.
    QCOMPARE(shop.dm().DatabaseRefusal(), QString());
    QCOMPARE(ScalarValue(QStringLiteral("select Versions from Versions")).toString(), QStringLiteral("4.9"));
    QCOMPARE(RowCount(QStringLiteral("Users")), 1);
}

void tst_WholeDatabase::backupTargetRefused_data()
{
    QTest::addColumn<QString>("target");
    // Each target is the live database or one of its side files, reached directly, through an
    // unnormalised path, by a hard or symbolic link, or as a new file inside the data folder.
    QTest::newRow("the database") << QStringLiteral("data/Corvane.db");
    QTest::newRow("its WAL") << QStringLiteral("data/Corvane.db-wal");
    QTest::newRow("its shared memory") << QStringLiteral("data/Corvane.db-shm");
    QTest::newRow("its journal") << QStringLiteral("data/Corvane.db-journal");
    QTest::newRow("the database by another path") << QStringLiteral("data/../data/./Corvane.db");
    QTest::newRow("a hard link outside") << QStringLiteral("link.db");
    QTest::newRow("a symbolic link outside") << QStringLiteral("symlink.db");
    QTest::newRow("a new file in the data folder") << QStringLiteral("data/backup.db");
}

void tst_WholeDatabase::backupTargetRefused()
{
    QFETCH(QString, target);
    TestShop shop;
    shop.dm().WriteLog(QStringLiteral("old"));
    // A hard link is a second name for the same inode, which a comparison of path text cannot
    // detect.
    QVERIFY(::link(QFile::encodeName(shop.databasePath()).constData(),
                   QFile::encodeName(shop.appDir() + QStringLiteral("link.db")).constData()) == 0);
    QVERIFY(QFile::link(shop.databasePath(), shop.appDir() + QStringLiteral("symlink.db")));
    // A sale is in the WAL, as in a running shop.
    SqlQuery(Db::connection()).exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    shop.dm().WriteLog(QStringLiteral("new"));

    const QString refusal = shop.dm().CopyDatabaseTo(shop.appDir() + target);

    QVERIFY2(refusal.contains(QStringLiteral("不能备份到")), qPrintable(refusal));
    // The live connection still sees both rows after the refusal.
    QCOMPARE(ScalarValue(Marker).toString(), QStringLiteral("old,new"));
    Db::closeAll();
    // The refused attempt left no file behind in the data folder.
    QVERIFY(!QFileInfo::exists(shop.appDir() + QStringLiteral("data/backup.db")));
    shop.reopen();
    // Reopening from disk shows that the WAL content survived, not only the open connection's
    // view.
    QCOMPARE(ScalarValue(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(ScalarValue(Marker).toString(), QStringLiteral("old,new"));
}

void tst_WholeDatabase::filesArePrivate()
{
    TestShop shop;
    // Owner-only modes, although umask 022 would allow group and others to read.
    QCOMPARE(fileMode(shop.appDir() + QStringLiteral("data")), mode_t(0700));
    QCOMPARE(fileMode(shop.databasePath()), mode_t(0600));
    const QString backup = shop.appDir() + QStringLiteral("backup.db");
    QCOMPARE(shop.dm().CopyDatabaseTo(backup), QString());
    QCOMPARE(fileMode(backup), mode_t(0600));
    // Only the backup itself was written beside it.
    QCOMPARE(QDir(shop.appDir()).entryList({QStringLiteral("*backup*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("backup.db")});
    // Compaction writes a new file in place of the old one, and that file must keep 0600.
    QCOMPARE(shop.dm().CompactAndRepair(shop.databasePath()), 1);
    QCOMPARE(fileMode(shop.databasePath()), mode_t(0600));
}

void tst_WholeDatabase::staleTempFilesAreRemovedAtStart()
{
    TestShop shop;
    Db::closeAll();
    const QString data = QFileInfo(shop.databasePath()).absolutePath() + QLatin1Char('/');
    // Writes one byte and sets the modification time ageSeconds in the past.
    const auto place = [&](const QString &name, qint64 ageSeconds) {
        QFile file(data + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    };
    place(QStringLiteral(".Corvane-new-a1b2c3.tmp"), 7200);          // a creation killed part-way
    place(QStringLiteral(".Corvane-new-a1b2c3.tmp-journal"), 7200);
    place(QStringLiteral(".Corvane_Bak-d4e5f6.tmp"), 7200);          // a safety copy killed part-way
    place(QStringLiteral(".Corvane-new-g7h8i9.tmp"), 10);            // another program writing right now
    place(QStringLiteral(".Corvane-new-notes.txt"), 7200);           // not one of ours

    shop.reopen();
    QCOMPARE(shop.dm().DatabaseRefusal(), QString());
    // The two-hour-old temp files matching the program's own patterns, including a temp database's
    // journal, are removed; the 10-second-old one and the .txt remain.
    QStringList left = QDir(data).entryList({QStringLiteral(".Corvane*")}, QDir::Files | QDir::Hidden);
    left.sort();
    QCOMPARE(left, (QStringList{QStringLiteral(".Corvane-new-g7h8i9.tmp"), QStringLiteral(".Corvane-new-notes.txt")}));
}

void tst_WholeDatabase::restoreChecksTheChosenFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("not a database") << QStringLiteral("text");
    QTest::newRow("damaged") << QStringLiteral("damaged");
    QTest::newRow("no version row") << QStringLiteral("noversion");
    QTest::newRow("missing") << QStringLiteral("missing");
}

void tst_WholeDatabase::restoreChecksTheChosenFile()
{
    QFETCH(QString, kind);
    QTemporaryDir files;
    const QString chosen = files.filePath(QStringLiteral("chosen.db"));
    if (kind == QLatin1String("text")) {
        QFile text(chosen);
        QVERIFY(text.open(QIODevice::WriteOnly));
        // 8 KiB of 'x' with no SQLite header.
        text.write(QByteArray(8192, 'x'));
    } else if (kind != QLatin1String("missing")) {
        buildBackup(chosen, QStringLiteral("4.9"));
        if (kind == QLatin1String("noversion")) {
            DatabaseFile file(chosen);
            file.exec(QStringLiteral("delete from Versions"));
        } else {
            QFile damaged(chosen);
            QVERIFY(damaged.open(QIODevice::ReadWrite));
            // With 4096-byte pages this overwrites a page's worth of bytes from inside the fourth
            // page, so the file still opens but fails checking.
            QVERIFY(damaged.seek(4096 * 3 + 100));
            damaged.write(QByteArray(4096, '\xff'));
        }
    }
    TestShop shop;
    shop.dm().WriteLog(QStringLiteral("old"));
    Db::closeAll();
    const QString before = DatabaseContent(shop.databasePath());

    // Called directly on the pair of files, without the helper or the data module.
    const QString refusal = RestoreDatabaseFile(chosen, shop.databasePath());

    QVERIFY2(refusal.contains(QStringLiteral("不是有效的数据备份")), qPrintable(refusal));
    QCOMPARE(DatabaseContent(shop.databasePath()), before);
    // No safety copy is left when the chosen file is refused.
    QVERIFY(!QFileInfo::exists(SafetyCopyPath(shop.databasePath())));
}

void tst_WholeDatabase::restoreRefusedWhileAnotherProgramHasTheDatabase()
{
    QTemporaryDir files;
    const QString chosen = files.filePath(QStringLiteral("chosen.db"));
    buildBackup(chosen, QStringLiteral("4.9"));
    TestShop shop;
    shop.dm().WriteLog(QStringLiteral("old"));
    Db::closeAll();
    // Another instance has the database open and idle (nothing in its WAL).
    QSqlDatabase other = Db::open(shop.databasePath(), QStringLiteral("OtherInstance"));
    // Reading through it makes sure the connection is really open before the restore is tried.
    QCOMPARE(ScalarValue(Marker, {}, other).toString(), QStringLiteral("old"));

    const QString refusal = RestoreDatabaseFile(chosen, shop.databasePath());

    QVERIFY2(refusal.contains(QStringLiteral("其他程序")), qPrintable(refusal));
    // That instance's next sale is kept.
    Exec(QStringLiteral("insert into RiZhi(MiaoShu, CreateDt, Flag) values('old', '2026-01-01 00:00:00', 0)"), {}, other);
    other.close();
    // The last handle is dropped before removeDatabase, because Qt warns when a connection is
    // removed while still in use.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("OtherInstance"));
    QCOMPARE(ScalarValue(Marker).toString(), QStringLiteral("old,old"));
}

void tst_WholeDatabase::restoreOfANewerBackupKeepsTheShop()
{
    QTemporaryDir files;
    const QString newer = files.filePath(QStringLiteral("newer.db"));
    buildBackup(newer, QStringLiteral("5.0"));
    TestShop shop;
    shop.dm().WriteLog(QStringLiteral("old"));
    int restarts = 0;
    // Counts restart requests; it must stay at zero below.
    SetRestartHandler([&] { ++restarts; });

    // An empty return here is not success: the refusal reaches the user as a message instead.
    QCOMPARE(RestoreDatabaseFrom(newer), QString());

    SetRestartHandler({});
    QCOMPARE(shop.messages().lastText(), QStringLiteral("数据库的版本较新，软件的版本较老，不能通用！请安装新版本的软件！"));
    QCOMPARE(restarts, 0);
    QCOMPARE(ScalarValue(Marker).toString(), QStringLiteral("old"));
    QCOMPARE(ScalarValue(QStringLiteral("select Versions from Versions")).toString(), QStringLiteral("4.9"));
    // Neither the data nor the version changed, and no safety copy was left behind.
    QVERIFY(!QFileInfo::exists(SafetyCopyPath(shop.databasePath())));
}

void tst_WholeDatabase::windowsKeepPaintingDuringTheWork()
{
    TestShop shop;
    {
        WriteGuard write;
        // 3000 rows of 300 characters make the copy and the compaction long enough to span many
        // passes of the event loop.
        for (int i = 0; i < 3000; ++i)
            shop.dm().WriteLog(QString(300, QLatin1Char('x')));
        write.commit();
    }
    // Events of this thread (paints, timers) go on while the file work runs.
    int ticks = 0;
    QTimer timer;
    // A zero-interval timer fires only when the event loop runs, so ticks rise only if
    // CopyDatabaseTo and CompactAndRepair let events through while working.
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
    timer.start();
    QCOMPARE(shop.dm().CopyDatabaseTo(shop.appDir() + QStringLiteral("backup.db")), QString());
    const int duringBackup = ticks;
    QCOMPARE(shop.dm().CompactAndRepair(shop.databasePath()), 1);
    timer.stop();
    QVERIFY(duringBackup > 0);
    // Checked separately, so each of the two operations must process events on its own.
    QVERIFY(ticks > duringBackup);
}

QTEST_GUILESS_MAIN(tst_WholeDatabase)
#include "tst_wholedatabase.moc"
