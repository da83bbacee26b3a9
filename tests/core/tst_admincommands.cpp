/*
 * Runs the built program as a child process with its command-line options and checks its exit
 * code, output, error text and the files it leaves in a temporary folder. Most tests first run
 * --init to create a shop and then open its database directly, through a named connection, to seed
 * or check rows. Each such connection is closed and removed by name once every handle to it is
 * gone. Other tests hold the folder's QLockFile themselves to act as another running instance.
 * Helpers run and waitForText collect what the program prints.
 */
#include "Database.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QDeadlineTimer>
#include <QLockFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <memory>
#include <vector>

// The operator's command line, run as the real program.
class tst_AdminCommands : public QObject
{
    Q_OBJECT

private slots:
    void version();
    void initCreatesAndKeeps();
    void initRefusesNewerDatabase();
    void initFailsClearly();
    void initLeavesForeignDatabaseAlone();
    void initNamesUnusableDataFolder();
    void initRefusesReadOnlyDatabase();
    void backupOntoTheDatabaseIsRefused_data();
    void backupOntoTheDatabaseIsRefused();
    void backupWhileAnotherInstanceWrites();
    void secondProgramOnTheFolderIsRefused();
    void initWaitsForTheFolder_data();
    void initWaitsForTheFolder();
    void staleLockOfADeadProcessIsTakenOver();
    void concurrentInitsOnANewFolder();
    void dataFolderOfTheLayout_data();
    void dataFolderOfTheLayout();

private:
    // Result of one finished run; the defaults remain when the program did not finish in time.
    struct Run
    {
        int exitCode = -1;
        QString out;
        QString err;
    };
    Run run(const QStringList &arguments);
};

// Waits up to 60 seconds. On a timeout it returns the default Run, whose exit code -1 fails every
// check for 0, and checks for a non-zero code read no expected text from its empty error.
tst_AdminCommands::Run tst_AdminCommands::run(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(CORVANE_PROGRAM), arguments);
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

void tst_AdminCommands::version()
{
    const Run result = run({QStringLiteral("--version")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out.trimmed(), QStringLiteral("CorvaneManager 4.9"));
}

void tst_AdminCommands::initCreatesAndKeeps()
{
    QTemporaryDir dir;
    const QString dataDir = dir.filePath(QStringLiteral("shop"));
    Run result = run({QStringLiteral("--data-dir"), dataDir, QStringLiteral("--init")});
    QCOMPARE(result.exitCode, 0);
    // --init reports the schema version it left the database at.
    QCOMPARE(result.out.trimmed(), QStringLiteral("schema version 4.9"));
    // The shop's database always sits at data/Corvane.db under the data folder.
    const QString db = dataDir + QStringLiteral("/data/Corvane.db");
    QVERIFY(QFile::exists(db));
    {
        QSqlDatabase conn = Db::open(db, QStringLiteral("check"));
        // A new database has the built-in user, the one row with NeiZhi = 1.
        QCOMPARE(ScalarValue(QStringLiteral("select Name from Users where NeiZhi = 1"), {}, conn).toString(),
                 QStringLiteral("管理员"));
        // A marker row: the second --init must not recreate the database over it.
        SqlQuery(conn).exec(QStringLiteral("insert into RiZhi(MiaoShu) values('kept')"));
        conn.close();
    }
    // Called after the block, once the last QSqlDatabase handle to "check" is destroyed.
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    // A second --init keeps what is there.
    result = run({QStringLiteral("--data-dir"), dataDir, QStringLiteral("--init")});
    QCOMPARE(result.exitCode, 0);
    {
        QSqlDatabase conn = Db::open(db, QStringLiteral("check"));
        // Exactly one marker row: the second run neither lost it nor copied it.
        QCOMPARE(ScalarValue(QStringLiteral("select count(*) from RiZhi where MiaoShu = 'kept'"), {}, conn).toInt(), 1);
        conn.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

void tst_AdminCommands::initRefusesNewerDatabase()
{
    QTemporaryDir dir;
    QCOMPARE(run({QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--init")}).exitCode, 0);
    {
        QSqlDatabase conn = Db::open(dir.filePath(QStringLiteral("data/Corvane.db")), QStringLiteral("newer"));
        // Marks the database as made by a later schema version than the 4.9 this program reports.
        SqlQuery(conn).exec(QStringLiteral("update Versions set Versions = '5.1'"));
        conn.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    const Run result = run({QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--init")});
    QVERIFY(result.exitCode != 0);
    // The refusal must say the database is newer, not fail for some other reason.
    QVERIFY2(result.err.contains(QStringLiteral("newer")), qPrintable(result.err));
}

void tst_AdminCommands::initFailsClearly()
{
    QTemporaryDir dir;
    // The database path is taken by a folder: nothing can be created there.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("data/Corvane.db")));
    const Run result = run({QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--init")});
    QVERIFY(result.exitCode != 0);
    QVERIFY2(result.err.contains(QStringLiteral("Corvane.db")), qPrintable(result.err));
}

// A SQLite file without this program's tables must be refused and left byte for byte as it was.
void tst_AdminCommands::initLeavesForeignDatabaseAlone()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("data")));
    const QString db = dir.filePath(QStringLiteral("data/Corvane.db"));
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        other.setDatabaseName(db);
        QVERIFY(other.open());
        SqlQuery(other).exec(QStringLiteral("create table Notes(Text TEXT)"));
        SqlQuery(other).exec(QStringLiteral("insert into Notes values('keep me')"));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    QFile file(db);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Byte snapshot taken before the program runs.
    const QByteArray before = file.readAll();
    file.close();

    const Run result = run({QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--init")});

    QVERIFY(result.exitCode != 0);
    QVERIFY2(result.err.contains(QStringLiteral("not a database of this program")), qPrintable(result.err));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);   // still in its own journal mode, nothing written
    // No WAL file beside it, so the program did not even switch the file's journal mode.
    QVERIFY(!QFile::exists(db + QStringLiteral("-wal")));
}

void tst_AdminCommands::initNamesUnusableDataFolder()
{
    QTemporaryDir dir;
    // "data" is taken by a file: the folder cannot be made.
    QFile blocker(dir.filePath(QStringLiteral("data")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Run result = run({QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--init")});
    QVERIFY(result.exitCode != 0);
    QVERIFY2(result.err.contains(QStringLiteral("data folder")), qPrintable(result.err));
    // The error must name the folder, not pass on SQLite's own open failure.
    QVERIFY2(!result.err.contains(QStringLiteral("unable to open database file")), qPrintable(result.err));
}

void tst_AdminCommands::initRefusesReadOnlyDatabase()
{
    QTemporaryDir dir;
    QCOMPARE(run({QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--init")}).exitCode, 0);
    const QString db = dir.filePath(QStringLiteral("data/Corvane.db"));
    // Read-only for everyone, so opening it for writing must be refused.
    QVERIFY(QFile::setPermissions(db, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QStringList arguments{QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--init")};
    Run result;
    if (::geteuid() == 0) {
        // root writes any file: the program runs as an ordinary user owning the shop.
        QCOMPARE(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), dir.path()}), 0);
        QProcess process;
        // setpriv runs the program as nobody with no extra groups; the run helper cannot change
        // the user.
        process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                                             QStringLiteral("--clear-groups"), QStringLiteral(CORVANE_PROGRAM)}
                                                     + arguments);
        QVERIFY(process.waitForFinished(60000));
        result = {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                  QString::fromUtf8(process.readAllStandardError())};
    } else {
        result = run(arguments);
    }
    QVERIFY(result.exitCode != 0);
    // Unlike the other init failures, this one must mention that the database is read-only.
    QVERIFY2(result.err.contains(QStringLiteral("readonly")), qPrintable(result.err));
}

// Paths under the temporary folder that lead to the live database; link.db is made as a hard link
// in the test itself.
void tst_AdminCommands::backupOntoTheDatabaseIsRefused_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("the database") << QStringLiteral("data/Corvane.db");
    QTest::newRow("its WAL") << QStringLiteral("data/Corvane.db-wal");
    QTest::newRow("a hard link") << QStringLiteral("link.db");
}

void tst_AdminCommands::backupOntoTheDatabaseIsRefused()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    QCOMPARE(run({QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--init")}).exitCode, 0);
    const QString db = dir.filePath(QStringLiteral("data/Corvane.db"));
    // The hard link is a second name for the same file, so only a check of the file itself, not
    // its path, can refuse it.
    QVERIFY(::link(QFile::encodeName(db).constData(), QFile::encodeName(dir.filePath(QStringLiteral("link.db"))).constData()) == 0);
    QSqlDatabase conn = Db::open(db, QStringLiteral("seller"));
    // With automatic checkpoints off, the insert stays in the WAL only, so overwriting the
    // database or its WAL would lose it or damage the file.
    SqlQuery(conn).exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    SqlQuery(conn).exec(QStringLiteral("insert into Sell(SellNum, SellState) values('1', 100)"));

    const Run result = run({QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--backup"), dir.filePath(target)});

    QVERIFY(result.exitCode != 0);
    QVERIFY2(result.err.contains(QStringLiteral("不能备份到")), qPrintable(result.err));
    // The sale written before the backup is still there and the database is intact: nothing was
    // written over it.
    QCOMPARE(ScalarValue(QStringLiteral("select count(*) from Sell"), {}, conn).toInt(), 1);
    QCOMPARE(ScalarValue(QStringLiteral("PRAGMA integrity_check"), {}, conn).toString(), QStringLiteral("ok"));
    conn.close();
    // Drops the last handle so removeDatabase does not find the connection still in use.
    conn = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("seller"));
}

// The backup must take the committed state while another connection holds an open write
// transaction.
void tst_AdminCommands::backupWhileAnotherInstanceWrites()
{
    QTemporaryDir dir;
    QCOMPARE(run({QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--init")}).exitCode, 0);
    const QString db = dir.filePath(QStringLiteral("data/Corvane.db"));
    const QString backup = dir.filePath(QStringLiteral("backup.db"));
    {
        // Another instance has committed sales in the WAL and is in the middle of another.
        QSqlDatabase conn = Db::open(db, QStringLiteral("writer"));
        // Keeps the 50 committed sales in the WAL, so a backup that copied only the database file
        // would miss them.
        SqlQuery(conn).exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        for (int i = 0; i < 50; ++i)
            SqlQuery(conn).exec(QStringLiteral("insert into Sell(SellNum, SellState) values('%1', 100)").arg(i));
        // Takes the write lock and leaves the transaction open while the backup runs.
        SqlQuery(conn).exec(QStringLiteral("BEGIN IMMEDIATE"));
        SqlQuery(conn).exec(QStringLiteral("insert into Sell(SellNum, SellState) values('open', 0)"));

        const Run result = run({QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--backup"), backup});
        // The backup finishes without waiting for the open transaction to end.
        QCOMPARE(result.exitCode, 0);
        SqlQuery(conn).exec(QStringLiteral("COMMIT"));
        conn.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    {
        QSqlDatabase copy = Db::open(backup, QStringLiteral("copy"));
        // All 50 committed sales are in the copy, and the uncommitted 'open' sale is not.
        QCOMPARE(ScalarValue(QStringLiteral("select count(*) from Sell where SellState = 100"), {}, copy).toInt(), 50);
        QCOMPARE(ScalarValue(QStringLiteral("select count(*) from Sell where SellNum = 'open'"), {}, copy).toInt(), 0);
        QCOMPARE(ScalarValue(QStringLiteral("PRAGMA integrity_check"), {}, copy).toString(), QStringLiteral("ok"));
        copy.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));
}

namespace {

// The lock another running program holds on the data folder.
QString lockPath(const QTemporaryDir &dir)
{
    // Sits in the data folder itself, not under data/.
    return dir.filePath(QStringLiteral("CorvaneManager.lock"));
}

// Reads the chosen channel into *seen until it holds text, polling every 200 ms. It returns false
// after 60 seconds or once the process is no longer running. *seen keeps everything read, so the
// caller can print it on failure.
bool waitForText(QProcess &process, QProcess::ProcessChannel channel, const QString &text, QString *seen)
{
    process.setReadChannel(channel);
    QDeadlineTimer deadline(60000);
    while (!seen->contains(text)) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(200);
        *seen += QString::fromUtf8(process.readAll());
    }
    return true;
}

} // namespace

void tst_AdminCommands::secondProgramOnTheFolderIsRefused()
{
    QTemporaryDir dir;
    QLockFile running(lockPath(dir));
    // A stale lock time of 0 stops QLockFile from treating the lock as stale by age; this process
    // is alive, so the lock cannot be taken over either.
    running.setStaleLockTime(0);
    QVERIFY(running.tryLock(0));

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without --init the program starts its window; offscreen lets it start with no display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(CORVANE_PROGRAM), {QStringLiteral("--data-dir"), dir.path()});
    QString err;
    const bool refused = waitForText(second, QProcess::StandardError, QStringLiteral("already running"), &err);
    second.kill();   // it waits for its message to be read
    second.waitForFinished(10000);

    QVERIFY2(refused, qPrintable(err));
    // The refusal names the holder's process ID, which is this test's, as recorded in the lock
    // file.
    QVERIFY2(err.contains(QString::number(QCoreApplication::applicationPid())), qPrintable(err));
    // Refused before it opened anything of the shop.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("data/Corvane.db"))));
}

void tst_AdminCommands::initWaitsForTheFolder_data()
{
    QTest::addColumn<bool>("released");
    QTest::newRow("the other one ends") << true;
    QTest::newRow("the other one keeps running") << false;
}

// --init waits while the folder is locked. If the lock is let go it goes on and creates the shop;
// otherwise it gives up within the 60 seconds with "already running" and creates nothing.
void tst_AdminCommands::initWaitsForTheFolder()
{
    QFETCH(bool, released);
    QTemporaryDir dir;
    QLockFile running(lockPath(dir));
    running.setStaleLockTime(0);
    QVERIFY(running.tryLock(0));

    QProcess init;
    init.start(QStringLiteral(CORVANE_PROGRAM), {QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--init")});
    QString err;
    QVERIFY2(waitForText(init, QProcess::StandardError, QStringLiteral("waiting"), &err), qPrintable(err));
    // Nothing is created while it is still waiting.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("data/Corvane.db"))));
    if (released)
        running.unlock();
    QVERIFY(init.waitForFinished(60000));
    // Adds the error text printed after "waiting" was seen.
    err += QString::fromUtf8(init.readAllStandardError());

    if (released) {
        QCOMPARE(init.exitCode(), 0);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("data/Corvane.db"))));
    } else {
        QVERIFY(init.exitCode() != 0);
        QVERIFY2(err.contains(QStringLiteral("already running")), qPrintable(err));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("data/Corvane.db"))));
    }
}

// A lock left by a killed program must be taken over at once, without waiting.
void tst_AdminCommands::staleLockOfADeadProcessIsTakenOver()
{
    QTemporaryDir dir;
    QCOMPARE(run({QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--init")}).exitCode, 0);
    // A program that was killed while it ran: its lock stays behind.
    QProcess killed;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    killed.setProcessEnvironment(environment);
    killed.start(QStringLiteral(CORVANE_PROGRAM), {QStringLiteral("--data-dir"), dir.path()});
    QVERIFY(killed.waitForStarted(10000));
    // Waits until the started program has taken its lock before killing it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lockPath(dir)), 30000);
    // kill ends it at once, so it cannot remove its lock file.
    killed.kill();
    QVERIFY(killed.waitForFinished(10000));
    QVERIFY(QFile::exists(lockPath(dir)));

    const Run result = run({QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--init")});
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(!result.err.contains(QStringLiteral("waiting")), qPrintable(result.err));
    // The lock file is removed once --init is done.
    QVERIFY(!QFile::exists(lockPath(dir)));   // let go when done
}

// Three --init runs start together on a folder that does not exist yet; each must finish cleanly
// and report the schema version.
void tst_AdminCommands::concurrentInitsOnANewFolder()
{
    QTemporaryDir dir;
    const QString dataDir = dir.filePath(QStringLiteral("shop"));
    std::vector<std::unique_ptr<QProcess>> inits;
    for (int i = 0; i < 3; ++i) {
        inits.push_back(std::make_unique<QProcess>());
        inits.back()->start(QStringLiteral(CORVANE_PROGRAM), {QStringLiteral("--data-dir"), dataDir, QStringLiteral("--init")});
    }
    for (const auto &init : inits) {
        QVERIFY(init->waitForFinished(60000));
        const QString err = QString::fromUtf8(init->readAllStandardError());
        QVERIFY2(init->exitStatus() == QProcess::NormalExit && init->exitCode() == 0, qPrintable(err));
        // Each one waited for the one before and found its database: nothing failed on the way.
        QVERIFY2(!err.contains(QStringLiteral("failed")) && !err.contains(QStringLiteral("失败")), qPrintable(err));
        QCOMPARE(QString::fromUtf8(init->readAllStandardOutput()).trimmed(), QStringLiteral("schema version 4.9"));
    }
    {
        QSqlDatabase conn = Db::open(dataDir + QStringLiteral("/data/Corvane.db"), QStringLiteral("created"));
        QCOMPARE(ScalarValue(QStringLiteral("PRAGMA integrity_check"), {}, conn).toString(), QStringLiteral("ok"));
        // One version row and one built-in user: the database was created once, not once per run.
        QCOMPARE(ScalarValue(QStringLiteral("select count(*) from Versions"), {}, conn).toInt(), 1);
        QCOMPARE(ScalarValue(QStringLiteral("select count(*) from Users where NeiZhi = 1"), {}, conn).toInt(), 1);
        conn.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("created"));
}

namespace {
// Copies the shipped files a build lays beside the program (Files/, report/) under target.
bool copyShippedFiles(const QString &target)
{
    // The shipped files sit beside the built program; each copy keeps its path relative to that
    // folder.
    const QDir source(QFileInfo(QStringLiteral(CORVANE_PROGRAM)).absolutePath());
    for (const QString &folder : {QStringLiteral("Files"), QStringLiteral("report")}) {
        QDirIterator it(source.filePath(folder), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString destination = target + QLatin1Char('/') + source.relativeFilePath(file);
            // Stops at the first folder or copy that fails; QFile::copy also fails when the
            // destination already exists.
            if (!QDir().mkpath(QFileInfo(destination).absolutePath()) || !QFile::copy(file, destination))
                return false;
        }
    }
    return true;
}
} // namespace

void tst_AdminCommands::dataFolderOfTheLayout_data()
{
    // Relative to the temporary root, which stands in for the file system's top.
    QTest::addColumn<QString>("shippedFiles"); // where the shipped files sit, under the root
    QTest::addColumn<QString>("dataFolder");   // where --init without --data-dir must put the shop
    // Unpacked into one writable folder: the data stay beside the program.
    QTest::newRow("portable") << QStringLiteral("usr/lib/corvane") << QStringLiteral("usr/lib/corvane");
    // Installed by the package: even where the program folder may be written (as root),
    // the data go to the user's data folder and the shipped files come from share/.
    QTest::newRow("installed") << QStringLiteral("usr/share/corvane")
                               << QStringLiteral("home/.local/share/CorvaneManager");
}

// Lays out the program and its shipped files as one layout, then runs --init without --data-dir
// and checks where the shop was put.
void tst_AdminCommands::dataFolderOfTheLayout()
{
    QFETCH(QString, shippedFiles);
    QFETCH(QString, dataFolder);
    QTemporaryDir root;
    const QDir top(root.path());
    QVERIFY(top.mkpath(QStringLiteral("usr/lib/corvane")));
    QVERIFY(top.mkpath(QStringLiteral("home")));
    const QString program = top.filePath(QStringLiteral("usr/lib/corvane/CorvaneManager"));
    // The program must really sit there (a symbolic link would resolve to the build).
    if (::link(CORVANE_PROGRAM, qPrintable(program)) != 0)
        QVERIFY(QFile::copy(QStringLiteral(CORVANE_PROGRAM), program));
    QVERIFY(copyShippedFiles(top.filePath(shippedFiles)));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With CORVANE_HOME removed and HOME and XDG_DATA_HOME pointing under the root, the user's
    // data folder resolves to home/.local/share/CorvaneManager inside it.
    environment.remove(QStringLiteral("CORVANE_HOME"));
    environment.insert(QStringLiteral("HOME"), top.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), top.filePath(QStringLiteral("home/.local/share")));
    process.setProcessEnvironment(environment);
    process.start(program, {QStringLiteral("--init")});
    QVERIFY(process.waitForFinished(60000));
    // On failure the program's error text is the message.
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());

    const QDir data(top.filePath(dataFolder));
    QVERIFY2(QFile::exists(data.filePath(QStringLiteral("data/Corvane.db"))), qPrintable(data.path()));
    // The data folder has the shipped files the first start needs.
    QVERIFY(QFile::exists(data.filePath(QStringLiteral("Files/wav/Ding.wav"))));
    QVERIFY(QFile::exists(data.filePath(QStringLiteral("report/TiaoMa.html"))));
    // When the data go elsewhere, nothing but the program itself may appear beside it.
    if (data.absolutePath() != QFileInfo(program).absolutePath()) {
        QCOMPARE(QDir(top.filePath(QStringLiteral("usr/lib/corvane"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("CorvaneManager")});
    }
}

QTEST_GUILESS_MAIN(tst_AdminCommands)
#include "tst_admincommands.moc"
