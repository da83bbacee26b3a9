/*
 * Creates, copies, compacts, backs up and restores the shop's SQLite file so that each step either
 * finishes or leaves the old file as it was. New content is always written to a separate file in
 * the target's own folder, synced, then renamed or linked into place and the folder synced, so a
 * crash leaves either the old file or the whole new one. Connection wraps a private sqlite3
 * handle, NewFile owns the temporary file and its removal, and backupInto/copyIntoNewFile do
 * page-by-page copies. CrashPoint marks the named steps at which the process can be killed on
 * request, so recovery after each step can be exercised.
 */
#include "WholeDatabase.h"

#include "Database.h"
#include "Logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The shop-wide setting that marks a restored database (see UploadHeldAfterRestore).
constexpr const char *UploadHeldSetting = "UploadHeldAfterRestore";

// SQLite's side files of a database; every cleanup and every same-file check covers these three
// next to the main name.
const char *const Companions[] = {"-wal", "-shm", "-journal"};

// One private SQLite connection, closed when it goes out of scope.
class Connection
{
public:
    Connection() = default;
    ~Connection() { close(); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // flags: SQLITE_OPEN_READONLY or SQLITE_OPEN_READWRITE (never creates a file
    // unless SQLITE_OPEN_CREATE is given).
    bool open(const QString &path, int flags, int busyTimeoutMs)
    {
        // Reopening first releases any handle this object already holds.
        close();
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            // sqlite3_open_v2 can hand back a handle even when it fails; its message is more
            // precise than the bare code, and the handle is then closed.
            m_error = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
            close();
            return false;
        }
        sqlite3_busy_timeout(m_db, busyTimeoutMs);
        // Whole-file work (integrity check, copies) runs several times faster
        // with a larger page cache than the default 2 MB.
        sqlite3_exec(m_db, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
        return true;
    }

    void close()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }

    sqlite3 *handle() const { return m_db; }
    QString error() const { return m_error; }

    // Runs sql with an optional text parameter ?1; the first column of the first
    // row goes to firstValue. False (with error()) on failure.
    bool exec(const char *sql, QString *firstValue = nullptr, const QString &parameter = QString())
    {
        sqlite3_stmt *statement = nullptr;
        // m_error keeps the last failure's text and is not cleared on success, so error() is only
        // meaningful right after a call returned false.
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
            return false;
        }
        // Only a non-null parameter is bound: the default QString() binds nothing, while an empty
        // but non-null string binds an empty text to ?1.
        if (!parameter.isNull()) {
            const QByteArray bytes = parameter.toUtf8();
            sqlite3_bind_text(statement, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
        int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW && firstValue)
            *firstValue = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        // The remaining rows are stepped through so the statement runs to completion; only
        // SQLITE_DONE counts as success, so an error after the first row still returns false.
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(statement);
        if (rc != SQLITE_DONE)
            m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(statement);
        return rc == SQLITE_DONE;
    }

    // Takes the database for this connection alone: the journal leaves WAL mode
    // (which SQLite allows only to the one connection of the file) and the
    // exclusive lock is kept until close. False when another program has it open.
    bool takeExclusively(const QString &path)
    {
        // A busy timeout of 0 makes every lock attempt fail at once instead of waiting for another
        // program.
        if (!open(path, SQLITE_OPEN_READWRITE, 0))
            return false;
        QString mode;
        if (!exec("PRAGMA journal_mode=DELETE", &mode))
            return false;
        if (mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
            m_error = QStringLiteral("journal mode stays ") + mode;
            return false;
        }
        // In EXCLUSIVE locking mode the lock taken by BEGIN EXCLUSIVE is not released at COMMIT,
        // so this connection holds the file until close().
        return exec("PRAGMA locking_mode=EXCLUSIVE") && exec("PRAGMA synchronous=FULL")
               && exec("BEGIN EXCLUSIVE") && exec("COMMIT");
    }

private:
    sqlite3 *m_db = nullptr;
    QString m_error;
};

// errno is read here, so this must be called straight after the failing system call, before
// anything else can change it.
QString systemError(const QString &what, const QString &path)
{
    return what + QLatin1Char(' ') + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool syncPath(const QString &path, bool folder, QString *failure)
{
    // A folder is opened read-only as a directory so that its entries (a rename or link) can be
    // synced; a file is opened read-write for fsync.
    const int fd = ::open(QFile::encodeName(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) {
        *failure = systemError(QStringLiteral("cannot open"), path);
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    if (!ok)
        *failure = systemError(QStringLiteral("cannot sync"), path);
    ::close(fd);
    return ok;
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa {};
    struct stat sb {};
    // A path that does not exist never matches, so a target that is not there yet is never taken
    // for the database.
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    // Equal device and inode numbers mean the same file even through hard links, symlinks or other
    // spellings of the path.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QString canonicalFolder(const QString &path)
{
    // Symlinks in the folder are resolved; when the folder does not exist canonicalFilePath is
    // empty and the plain absolute folder is used.
    const QString canonical = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absolutePath() : canonical;
}

// An empty file created exclusively (0600) in folder, for SQLite to fill. The
// file is deleted when this goes out of scope unless it was put in place.
class NewFile
{
public:
    explicit NewFile(const QString &folder, const QString &prefix)
        : m_file(folder + QLatin1Char('/') + prefix + QStringLiteral("-XXXXXX.tmp"))
    {
        // QTemporaryFile opens with O_CREAT | O_EXCL and mode 0600.
        m_ok = m_file.open();
        if (m_ok) {
            m_path = m_file.fileName();
            m_file.close();
        } else {
            m_error = QStringLiteral("cannot create a file in ") + folder + QStringLiteral(": ") + m_file.errorString();
        }
    }
    ~NewFile()
    {
        // The temporary file itself is removed by QTemporaryFile unless auto-removal was switched
        // off; this only clears the side files SQLite may have made next to it.
        if (m_ok) {
            for (const char *suffix : Companions)
                QFile::remove(m_path + QLatin1String(suffix));
        }
    }

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString path() const { return m_path; }

    // Syncs the written file and renames it over target.
    QString putInPlace(const QString &target)
    {
        QString failure;
        // The data is flushed to disk before the rename, so the new name never points at a file
        // whose content is still only in memory.
        if (!syncPath(m_path, false, &failure))
            return failure;
        failure = ReplaceFile(m_path, target);
        if (failure.isEmpty()) {
            m_placed = true;
            // After the rename the file lives under target, so QTemporaryFile must not try to
            // remove its old name.
            m_file.setAutoRemove(false);
        }
        return failure;
    }

    // Syncs the written file and gives it the name target, which must not exist
    // (or may be replaced when replace is true).
    QString linkInPlace(const QString &target, bool replace)
    {
        if (replace)
            return putInPlace(target);
        QString failure;
        if (!syncPath(m_path, false, &failure))
            return failure;
        // link fails when target already exists, so a file that appeared meanwhile is never
        // overwritten; the temporary name then stays and is removed on destruction.
        if (::link(QFile::encodeName(m_path).constData(), QFile::encodeName(target).constData()) != 0)
            return systemError(QStringLiteral("cannot create"), target);
        // A failing folder sync is reported even though the new name already exists.
        syncPath(QFileInfo(target).absolutePath(), true, &failure);
        return failure;
    }

private:
    QTemporaryFile m_file;
    QString m_path;
    QString m_error;
    bool m_ok = false;
    bool m_placed = false;
};

// Copies the main database of source into the file at target through the
// online-backup API, in steps, so that a crash part-way leaves target as it was.
QString backupInto(sqlite3 *source, sqlite3 *target, const char *crashStep)
{
    // The backup takes a read transaction on source and a write transaction on target; the
    // target's journal is what lets an unfinished copy be rolled back.
    sqlite3_backup *backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup)
        return QString::fromUtf8(sqlite3_errmsg(target));
    int rc = SQLITE_OK;
    bool first = true;
    while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        // 256 pages per step; a 1000-page database gives three steps returning SQLITE_OK and a
        // fourth returning SQLITE_DONE.
        rc = sqlite3_backup_step(backup, 256);
        // The crash step fires after the first copied chunk, while the write transaction on target
        // is open and only partly written.
        if (first && rc == SQLITE_OK && crashStep)
            CrashPoint(crashStep);
        first = false;
        // A lock held elsewhere is waited out in 20 ms pauses; any other code ends the loop, and
        // only SQLITE_DONE is success.
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(20);
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        return QString::fromUtf8(sqlite3_errmsg(target));
    return {};
}

QString copyIntoNewFile(sqlite3 *source, const QString &target, const QString &prefix, const char *crashStep)
{
    // The new file sits in target's own folder so the final rename stays within one file system
    // and is atomic.
    NewFile file(QFileInfo(target).absolutePath(), prefix);
    if (!file.ok())
        return file.error();
    {
        // The inner scope closes the copy's connection before the file is renamed, so nothing
        // holds it open and no journal is left mid-write.
        Connection copy;
        if (!copy.open(file.path(), SQLITE_OPEN_READWRITE, 5000))
            return copy.error();
        const QString failure = backupInto(source, copy.handle(), nullptr);
        if (!failure.isEmpty())
            return failure;
        // The copy is a file on its own: no WAL beside it.
        if (!copy.exec("PRAGMA journal_mode=DELETE"))
            return copy.error();
    }
    // Here the complete copy exists only under its temporary name; target has not changed yet.
    CrashPoint(crashStep);
    return file.putInPlace(target);
}

} // namespace

void CrashPoint(const char *step)
{
    // The variable is read once per process; when it equals step, the process kills itself without
    // any cleanup, as a crash at that point would.
    static const QByteArray wanted = qgetenv("CORVANE_CRASH_AT");
    if (!wanted.isEmpty() && wanted == step)
        ::kill(::getpid(), SIGKILL);
}

DatabaseFileState InspectDatabaseFile(const QString &path, QString *detail)
{
    const QFileInfo info(path);
    if (!info.exists())
        return DatabaseFileState::Missing;
    // A zero-length file with a WAL beside it may still hold a database in that WAL, so it is not
    // called empty here.
    if (info.size() == 0 && !QFileInfo::exists(path + QStringLiteral("-wal")))
        return DatabaseFileState::Empty;
    Connection db;
    QString tables;
    QString versions;
    // Read-write, as the program will open it: a WAL left by a crash is taken in
    // first, so a database whose tables are still in its WAL counts as a shop.
    if (!db.open(path, SQLITE_OPEN_READWRITE, 5000) || !db.exec("select count(*) from sqlite_master", &tables)) {
        if (detail)
            *detail = db.error();
        return DatabaseFileState::Unreadable;
    }
    // A valid SQLite file with no schema entries is treated as empty, the same as a zero-length
    // one.
    if (tables.toInt() == 0)
        return DatabaseFileState::Empty;
    if (!db.exec("select count(*) from sqlite_master where type = 'table' and name = 'Versions'", &versions)
        || versions.toInt() == 0) {
        if (detail)
            *detail = QStringLiteral("no table Versions");
        return DatabaseFileState::Foreign;
    }
    return DatabaseFileState::Shop;
}

QString CreateDatabaseFile(const QString &path, const std::function<void(const QString &)> &build)
{
    const DatabaseFileState state = InspectDatabaseFile(path);
    // Refuses anything holding data or unreadable, so a shop, foreign or damaged file is never
    // replaced.
    if (state != DatabaseFileState::Missing && state != DatabaseFileState::Empty)
        return QStringLiteral("database already exists: ") + path;
    NewFile file(QFileInfo(path).absolutePath(), QStringLiteral(".Corvane-new"));
    if (!file.ok())
        return file.error();
    // build receives the temporary path and must leave the finished database there; it reports
    // nothing back, so whatever it left is placed.
    build(file.path());
    CrashPoint("create-built");
    // An existing empty file is renamed over; when none existed a hard link is used, which fails
    // instead of replacing a database created meanwhile.
    const QString failure = file.linkInPlace(path, state == DatabaseFileState::Empty);
    if (failure.isEmpty())
        CrashPoint("create-placed");
    return failure;
}

QString CompactionFilePath(const QString &databasePath)
{
    // Fixed names in the database's folder, so a later start can find what an unfinished
    // compaction or upgrade left.
    return QFileInfo(databasePath).absolutePath() + QStringLiteral("/tmpDB.db");
}

QString SafetyCopyPath(const QString &databasePath)
{
    return QFileInfo(databasePath).absolutePath() + QStringLiteral("/Corvane_Bak.db");
}

QString LeftoverRefusal(const QString &databasePath)
{
    const QFileInfo database(databasePath);
    // Leftovers matter only when the database is missing or empty; beside a real database they are
    // ignored here.
    const bool missingOrEmpty = !database.exists() || InspectDatabaseFile(databasePath) == DatabaseFileState::Empty;
    if (!missingOrEmpty)
        return {};
    for (const QString &leftover : {CompactionFilePath(databasePath), SafetyCopyPath(databasePath)}) {
        const QFileInfo info(leftover);
        // A zero-length leftover holds no data and does not block creating a new database.
        if (info.exists() && info.size() > 0) {
            return QStringLiteral("数据库文件 %1 不存在或是空的，\n但它旁边还有 %2\n"
                                  "（上次压缩或升级没有做完时留下的，里面可能是店里的全部数据）。\n"
                                  "为免覆盖数据，程序不新建数据库。\n"
                                  "请关闭程序，把 %2 改名为 %3 后再启动；\n如不能确定，请联系技术人员。")
                .arg(QDir::toNativeSeparators(database.absoluteFilePath()),
                     QDir::toNativeSeparators(info.absoluteFilePath()), database.fileName());
        }
    }
    return {};
}

QString BackupTargetRefusal(const QString &databasePath, const QString &target)
{
    const QFileInfo info(target);
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    const QString dataFolder = canonicalFolder(databasePath);
    const QString targetFolder = canonicalFolder(absolute);
    const QString refusal = QStringLiteral("不能备份到 %1：\n备份文件不能是数据库本身，也不能放在数据文件夹 %2 里。\n"
                                           "请选择其他位置（最好是另一块磁盘或U盘）。")
                                .arg(QDir::toNativeSeparators(absolute), QDir::toNativeSeparators(dataFolder));
    // The '/' keeps a sibling such as /shop/data2 from being taken for a subfolder of /shop/data;
    // the database's folder and all folders below it are refused.
    if (targetFolder == dataFolder || targetFolder.startsWith(dataFolder + QLatin1Char('/')))
        return refusal;
    const QString database = QDir::cleanPath(QFileInfo(databasePath).absoluteFilePath());
    QStringList files{database};
    for (const char *suffix : Companions)
        files << database + QLatin1String(suffix);
    for (const QString &file : std::as_const(files)) {
        // Compared both as cleaned paths and by inode, so a link to the database or one of its
        // side files is also refused.
        if (absolute == file || sameFile(absolute, file))
            return refusal;
    }
    if (!QFileInfo(info.absolutePath()).isDir())
        return QStringLiteral("不能备份到 %1：文件夹不存在。").arg(QDir::toNativeSeparators(absolute));
    return {};
}

QString WriteDatabaseCopy(const QString &databasePath, const QString &target)
{
    Connection source;
    // Opened read-write, as the program opens it, so a WAL left behind is part of what gets
    // copied.
    if (!source.open(databasePath, SQLITE_OPEN_READWRITE, 5000))
        return source.error();
    // VACUUM INTO only writes into a file that is missing or empty, which the freshly created
    // temporary file is.
    NewFile file(QFileInfo(target).absolutePath(), QStringLiteral(".Corvane-backup"));
    if (!file.ok())
        return file.error();
    // VACUUM INTO reads one snapshot: every sale committed before it started, none half.
    if (!source.exec("VACUUM INTO ?1", nullptr, file.path()))
        return source.error();
    // The source connection is closed before the rename, so the backup is complete on disk before
    // it gets its final name.
    source.close();
    CrashPoint("backup-written");
    const QString failure = file.putInPlace(target);
    if (failure.isEmpty())
        CrashPoint("backup-renamed");
    return failure;
}

QString CheckBackupFile(const QString &file)
{
    const QString refusal = QStringLiteral("%1\n不是有效的数据备份（%2），数据没有恢复。");
    const QString unreadable = QStringLiteral("打不开，或不是数据库文件");
    const QString name = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    if (!QFileInfo(file).isFile())
        return refusal.arg(name, QStringLiteral("文件不存在"));
    Connection db;
    QString check;
    QString rows;
    // Read-only, so checking a chosen file never changes it or creates side files in its folder.
    if (!db.open(file, SQLITE_OPEN_READONLY, 5000) || !db.exec("PRAGMA integrity_check", &check))
        return refusal.arg(name, unreadable);
    // integrity_check returns the single row "ok" for a sound file; otherwise its first row, the
    // first problem found, is shown.
    if (check != QLatin1String("ok"))
        return refusal.arg(name, QStringLiteral("文件已损坏：") + check);
    if (!db.exec("select count(*) from Versions", &rows))
        return refusal.arg(name, QStringLiteral("没有版本记录"));
    // A shop database keeps exactly one row in Versions; zero or several rows are refused the same
    // way as a missing table.
    if (rows.toInt() != 1)
        return refusal.arg(name, QStringLiteral("没有版本记录"));
    return {};
}

QString ExclusiveAccessRefusal(const QString &databasePath)
{
    Connection db;
    // Only a probe: the connection, and with it the exclusive lock, is released when this function
    // returns.
    if (!db.takeExclusively(databasePath))
        return QStringLiteral("数据库正在被其他程序使用，请先关闭其他程序（%1）。").arg(db.error());
    return {};
}

// Returns 0 when there is no file to compact, -1 when compaction is refused before anything is
// written, -2 when writing or placing the compacted copy failed (the database is untouched), and 1
// once the compacted file has replaced it.
int CompactDatabaseFile(const QString &path, QString *failure)
{
    QString ignored;
    QString &why = failure ? *failure : ignored;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return 0;
    // Only a shop database is compacted: beside an empty one, the compaction file
    // of an earlier run may be all that is left of the shop.
    QString detail;
    if (InspectDatabaseFile(path, &detail) != DatabaseFileState::Shop) {
        why = LeftoverRefusal(path);
        if (why.isEmpty())
            why = QStringLiteral("not a database of this program: ") + detail;
        return -1;
    }
    Connection db;
    // Holding the file exclusively both keeps the program's other connections out during VACUUM
    // INTO and moves the WAL back into the file.
    if (!db.takeExclusively(path)) {
        why = db.error();
        return -1;
    }
    for (const char *suffix : {"-wal"}) {
        if (QFileInfo::exists(path + QLatin1String(suffix))) {
            why = QStringLiteral("the write-ahead log is still there");
            return -1;
        }
    }
    // The compaction file has a fixed name, so that a start after a crash finds it;
    // the database is in good order here, so an old one is only a leftover.
    const QString temp = CompactionFilePath(path);
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(temp + QLatin1String(suffix));
    struct stat old {};
    // The compacted file gets the old file's permission bits, or 0600 when they cannot be read,
    // after being created empty with 0600.
    const mode_t mode = ::stat(QFile::encodeName(path).constData(), &old) == 0 ? (old.st_mode & 07777) : 0600;
    // O_EXCL together with the removal above means the file written to is the one just created,
    // and it is empty as VACUUM INTO needs.
    const int fd = ::open(QFile::encodeName(temp).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = systemError(QStringLiteral("cannot create"), temp);
        return -2;
    }
    ::fchmod(fd, mode);
    ::close(fd);
    CrashPoint("compact-created");
    if (!db.exec("VACUUM INTO ?1", nullptr, temp)) {
        why = db.error();
        QFile::remove(temp);
        return -2;
    }
    CrashPoint("compact-written");
    if (!syncPath(temp, false, &why)) {
        QFile::remove(temp);
        return -2;
    }
    why = ReplaceFile(temp, path);
    if (!why.isEmpty()) {
        QFile::remove(temp);
        return -2;
    }
    CrashPoint("compact-renamed");
    return 1;
}

QString WriteSafetyCopy(const QString &databasePath)
{
    Connection source;
    if (!source.open(databasePath, SQLITE_OPEN_READWRITE, 5000))
        return source.error();
    // The source is opened read-write, as the program opens it, so a WAL left behind is part of
    // the copy.
    return copyIntoNewFile(source.handle(), SafetyCopyPath(databasePath), QStringLiteral(".Corvane_Bak"),
                           "safety-copy-written");
}

QString RestoreDatabaseFile(const QString &backup, const QString &databasePath)
{
    // The backup is checked before anything is taken or written, so a bad file leaves everything
    // as it was.
    QString refusal = CheckBackupFile(backup);
    if (!refusal.isEmpty())
        return refusal;
    if (sameFile(backup, databasePath))
        return QStringLiteral("所选文件就是正在使用的数据库，数据没有恢复。");
    Connection database;
    // The exclusive hold is kept through the safety copy and the restore, so no other connection
    // writes between them.
    if (!database.takeExclusively(databasePath))
        return QStringLiteral("数据库正在被其他程序使用，请先关闭其他程序再恢复数据（%1）。").arg(database.error());
    // The database as it was, kept until the restored one has passed the upgrade.
    QString failure = copyIntoNewFile(database.handle(), SafetyCopyPath(databasePath), QStringLiteral(".Corvane_Bak"),
                                      "restore-safety-written");
    if (!failure.isEmpty())
        return failure;
    CrashPoint("restore-safety-renamed");
    Connection source;
    if (!source.open(backup, SQLITE_OPEN_READONLY, 5000))
        return source.error();
    // One write transaction on the database: its rollback journal undoes a copy
    // that did not finish.
    failure = backupInto(source.handle(), database.handle(), "restore-copying");
    if (!failure.isEmpty())
        return failure;
    // The restored data holds the chain's upload until the user has decided.
    const QString mark = QString::fromLatin1(UploadHeldSetting);
    // Inserted only when no such row exists, so restoring twice leaves one mark; a failure to mark
    // is logged but the restore still counts as done.
    if (!database.exec("INSERT INTO Config(CName, CValue, UID) SELECT ?1, '1', -1 "
                       "WHERE NOT EXISTS (SELECT 1 FROM Config WHERE CName = ?1 AND UID = -1)",
                       nullptr, mark))
        qCWarning(lcDb).noquote() << "marking the restored database:" << database.error();
    CrashPoint("restore-copied");
    return {};
}

bool UploadHeldAfterRestore(const QSqlDatabase &db)
{
    // Any row with that name and UID -1 counts, whatever its value.
    return ScalarValue(QStringLiteral("SELECT 1 FROM Config WHERE CName = :CName AND UID = -1 LIMIT 1"),
                       {{QStringLiteral("CName"), QString::fromLatin1(UploadHeldSetting)}}, db)
        .isValid();
}

void ReleaseUploadAfterRestore(const QSqlDatabase &db)
{
    // The deletion runs in a write transaction that is committed only when Exec returned.
    WriteGuard write(db);
    Exec(QStringLiteral("DELETE FROM Config WHERE CName = :CName AND UID = -1"),
         {{QStringLiteral("CName"), QString::fromLatin1(UploadHeldSetting)}}, db);
    write.commit();
}

QString PutBackSafetyCopy(const QString &databasePath)
{
    const QString copyPath = SafetyCopyPath(databasePath);
    {
        Connection copy;
        if (!copy.open(copyPath, SQLITE_OPEN_READONLY, 5000))
            return copy.error();
        Connection database;
        // SQLITE_OPEN_CREATE lets this also bring back a database file that has gone missing.
        if (!database.open(databasePath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 5000))
            return database.error();
        const QString failure = backupInto(copy.handle(), database.handle(), "putback-copying");
        if (!failure.isEmpty())
            return failure;
    }
    // The safety copy is removed only after the copy back succeeded and both connections were
    // closed by the scope above.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(copyPath + QLatin1String(suffix));
    return {};
}

QString ReplaceFile(const QString &temp, const QString &target)
{
    // rename replaces target atomically when both are on one file system: a reader sees either the
    // old file or the new one.
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0)
        return systemError(QStringLiteral("cannot rename ") + temp + QStringLiteral(" to"), target);
    QString failure;
    // The folder is synced so the new name survives a power loss; a sync failure is returned
    // although the rename has already happened.
    syncPath(QFileInfo(target).absolutePath(), true, &failure);
    return failure;
}

QString SyncAndReplaceFile(const QString &temp, const QString &target)
{
    QString failure;
    if (!syncPath(temp, false, &failure))
        return failure;
    return ReplaceFile(temp, target);
}

QString WriteFileReplacing(const QString &target, const QByteArray &bytes)
{
    // The temporary name is target's name with a leading dot and a random suffix in the same
    // folder, so the final rename is atomic.
    QTemporaryFile temp(QFileInfo(target).absolutePath() + QStringLiteral("/.") + QFileInfo(target).fileName() +
                        QStringLiteral("-XXXXXX"));   // created exclusively, 0600
    if (!temp.open())
        return temp.errorString();
    // The bytes are flushed from Qt's buffer and then fsynced before the rename, so target never
    // names a partly written file.
    if (temp.write(bytes) != bytes.size() || !temp.flush() || ::fsync(temp.handle()) != 0)
        return temp.errorString();
    temp.close();
    const QString failure = ReplaceFile(temp.fileName(), target);
    if (failure.isEmpty())
        temp.setAutoRemove(false);
    return failure;
}

void SecureDataFolder(const QString &folder)
{
    QDir().mkpath(folder);
    // Only the owner may list, read or write the folder.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

int RemoveStaleTempFiles(const QString &folder, qint64 minAgeSeconds)
{
    static const QStringList patterns = {
        QStringLiteral(".Corvane-new-*.tmp*"),
        QStringLiteral(".Corvane-backup-*.tmp*"),
        QStringLiteral(".Corvane_Bak-*.tmp*"),
    };
    return RemoveStaleTempFiles(folder, patterns, minAgeSeconds);
}

int RemoveStaleTempFiles(const QString &folder, const QStringList &patterns, qint64 minAgeSeconds)
{
    // Only files last changed before the cut-off are removed; with 3600 a temporary file written
    // ten minutes ago is kept, since a copy may still be writing it.
    const QDateTime cutOff = QDateTime::currentDateTimeUtc().addSecs(-minAgeSeconds);
    int removed = 0;
    // Hidden files are included because every temporary name starts with a dot; symlinks are never
    // followed or removed.
    const QFileInfoList files = QDir(folder).entryInfoList(patterns, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &file : files) {
        const QString name = file.fileName();
        // Only the temp file itself or one of its companions, nothing else that happens to match.
        bool ours = name.endsWith(QLatin1String(".tmp"));
        for (const char *suffix : Companions)
            ours = ours || name.endsWith(QLatin1String(".tmp") + QLatin1String(suffix));
        // A pattern like "*.tmp*" also matches names such as "x.tmpfoo"; only ".tmp" or ".tmp"
        // plus a side-file suffix is removed, and the count covers only files actually deleted.
        if (ours && file.lastModified().toUTC() < cutOff && QFile::remove(file.absoluteFilePath()))
            ++removed;
    }
    return removed;
}
