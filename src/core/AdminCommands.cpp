#include "AdminCommands.h"

#include "AppGlobals.h"
#include "DataFolderLock.h"
#include "Database.h"
#include "Installation.h"
#include "Logging.h"
#include "MyDataModule.h"
#include "Schema.h"
#include "WholeDatabase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryFile>
#include <QFileInfo>

#include <cstdio>

namespace {

void out(const QString &text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

// A command's refusal: on stderr (no log file is opened for a command) and to the
// log of a program that has one.
void err(const QString &text)
{
    qCCritical(lcAdmin).noquote() << text;
}

struct Options
{
    bool version = false;
    bool init = false;
    QString backup;
    QString dataDir;
    QString error;
};

Options parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption init(QStringLiteral("init"));
    const QCommandLineOption backup(QStringLiteral("backup"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QString(), QStringLiteral("DIR"));
    parser.addOptions({version, init, backup, dataDir});
    Options options;
    if (!parser.parse(arguments)) {
        options.error = parser.errorText();
        return options;
    }
    options.version = parser.isSet(version);
    options.init = parser.isSet(init);
    options.backup = parser.value(backup);
    options.dataDir = parser.value(dataDir);
    return options;
}

QString storedVersion()
{
    return ScalarValue(QStringLiteral("Select Versions from Versions")).toString();
}

// The data folder must take new files (the database, its journal, backups).
QString dataFolderProblem(const QString &folder)
{
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return QStringLiteral("the data folder %1 cannot be created").arg(folder);
    QTemporaryFile probe(folder + QStringLiteral("/.write-test-XXXXXX"));
    if (!probe.open())
        return QStringLiteral("the data folder %1 is not writable: %2").arg(folder, probe.errorString());
    return {};
}

// How long --init waits for another instance on the same data folder (another
// --init creating the database, say) before it gives up.
constexpr std::chrono::seconds InitLockWait{15};

int runInit()
{
    // One writer per data folder: a second --init waits for the first and then
    // finds its database; a running program keeps the folder to itself.
    DataFolderLock folderLock(App().AppDir);
    DataFolderLock::Result locked = folderLock.lock();
    if (locked == DataFolderLock::Result::InUse) {
        err(QStringLiteral("waiting for the program running on the data folder %1 (process %2)")
                .arg(folderLock.folder())
                .arg(folderLock.holder()));
        locked = folderLock.lock(InitLockWait);
    }
    if (locked == DataFolderLock::Result::InUse) {
        err(QStringLiteral("the program is already running on the data folder %1 (process %2); "
                           "close it first")
                .arg(folderLock.folder())
                .arg(folderLock.holder()));
        return 4;
    }
    if (locked == DataFolderLock::Result::Unavailable) {
        err(QStringLiteral("the data folder %1 is not writable: %2 cannot be created")
                .arg(folderLock.folder(), folderLock.lockFilePath()));
        return 1;
    }
    const QString database = App().DatabasePath;
    const QString problem = dataFolderProblem(QFileInfo(database).absolutePath());
    if (!problem.isEmpty()) {
        err(problem);
        return 1;
    }
    QString detail;
    const DatabaseFileState state = InspectDatabaseFile(database, &detail);
    if (state == DatabaseFileState::Foreign || state == DatabaseFileState::Unreadable) {
        // Refused before the program's connection would switch its journal mode.
        err(QStringLiteral("%1 is not a database of this program (%2); it was left unchanged").arg(database, detail));
        return 1;
    }
    const bool existed = state == DatabaseFileState::Shop;
    // The folder is made ready as the first start would: the sounds, pictures and
    // report templates beside the data.
    EnsureShippedFiles(App().AppDir);
    TMyDataModule module(App().AppDir);
    if (!module.DatabaseRefusal().isEmpty())
        return 1;
    try {
        Db::connection();
        if (existed)
            module.CheckSchemaVersion();
        const QString version = storedVersion();
        out(QStringLiteral("schema version %1").arg(version));
        const double value = version.toDouble();
        if (value > SchemaVersion + 1e-9) {
            err(QStringLiteral("the database at %1 is newer than this program (%2)")
                    .arg(database, QLatin1String(SchemaVersionText)));
            return 3;
        }
        if (value < SchemaVersion - 1e-9) {
            err(QStringLiteral("the database at %1 could not be brought to version %2")
                    .arg(database, QLatin1String(SchemaVersionText)));
            return 1;
        }
        // The program writes with every sale: a database it cannot write is no shop.
        WriteGuard probe;
        Exec(QStringLiteral("Update Versions set Versions = Versions"));
        probe.rollback();
        return 0;
    } catch (const DbError &error) {
        err(QStringLiteral("cannot use the database %1: %2").arg(database, error.text()));
        return 1;
    }
}

int runBackup(const QString &file)
{
    const QString database = App().DatabasePath;
    if (InspectDatabaseFile(database) != DatabaseFileState::Shop) {
        err(QStringLiteral("no database at %1").arg(database));
        return 1;
    }
    const QString target = QFileInfo(file).absoluteFilePath();
    QString failure = BackupTargetRefusal(database, target);
    if (failure.isEmpty())
        failure = WriteDatabaseCopy(database, target);
    if (!failure.isEmpty()) {
        err(QStringLiteral("backup failed: %1").arg(failure));
        return 1;
    }
    out(target);
    return 0;
}

} // namespace

QString DataDirArgument(const QStringList &arguments)
{
    return parse(arguments).dataDir;
}

int RunAdminCommand(const QStringList &arguments)
{
    const Options options = parse(arguments);
    if (!options.error.isEmpty()) {
        err(options.error);
        return 2;
    }
    if (options.version) {
        out(QStringLiteral("CorvaneManager %1").arg(QLatin1String(SchemaVersionText)));
        return 0;
    }
    if (!options.init && options.backup.isEmpty())
        return -1;

    App().AppDir = ResolveAppDir(options.dataDir);
    App().DatabasePath = App().AppDir + QStringLiteral("/data/Corvane.db");
    if (options.init)
        return runInit();
    return runBackup(options.backup);
}
