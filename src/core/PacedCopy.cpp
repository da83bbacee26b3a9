/*
 * Wraps SQLite's default VFS in one that forwards every call to it, adding one thing: a flush of
 * the main database file each time 64 KB of writes have built up since its last flush. SQLite sees
 * each open file as a PacedFile whose first member is the file it knows. SQLite's own file sits at
 * realFileOffset inside the same allocation. vfsName registers the wrapper once. setPacing
 * switches the extra flushes on or off for all such files at once, and flushes counts them.
 */
#include "PacedCopy.h"

#include <sqlite3.h>

#include <atomic>

namespace {

// 64 << 10 is 65,536 bytes; with 4,096-byte pages, every sixteenth page write brings a flush.
constexpr sqlite3_int64 FlushAfterBytes = 64 << 10;
constexpr const char *PacedVfsName = "corvane-paced-copy";

// These two are shared by every paced file on every connection and thread, hence atomic.
std::atomic<int> pacedFlushes{0};
std::atomic<bool> pacing{true};

// base must stay the first member: SQLite passes a pointer to it, and every method casts that
// pointer back to PacedFile.
struct PacedFile
{
    sqlite3_file base;           // what SQLite sees (its methods are the ones below)
    sqlite3_file *real;          // SQLite's own file, allocated right after this
    bool mainDatabase;
    // Bytes written to the main database file since its last flush, whether paced or asked for by
    // SQLite.
    sqlite3_int64 unflushed;
};

sqlite3_vfs *realVfs()
{
    // Looked up on the first call and kept. The wrapper is registered without becoming the
    // default, so this stays SQLite's own VFS.
    static sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    return vfs;
}

sqlite3_file *real(sqlite3_file *file)
{
    return reinterpret_cast<PacedFile *>(file)->real;
}

int pacedClose(sqlite3_file *file)
{
    return real(file)->pMethods->xClose(real(file));
}
int pacedRead(sqlite3_file *file, void *data, int amount, sqlite3_int64 offset)
{
    return real(file)->pMethods->xRead(real(file), data, amount, offset);
}
int pacedWrite(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
{
    auto *paced = reinterpret_cast<PacedFile *>(file);
    int rc = paced->real->pMethods->xWrite(paced->real, data, amount, offset);
    // Only the main database file is paced; journals, the log, temporary files and failed writes
    // pass straight through.
    if (rc != SQLITE_OK || !paced->mainDatabase)
        return rc;
    paced->unflushed += amount;
    // Example: 4,096-byte writes reach 65,536 on the sixteenth, which brings one sync and restarts
    // the count. With pacing off, the count restarts without a sync.
    if (paced->unflushed >= FlushAfterBytes) {
        paced->unflushed = 0;
        if (pacing.load(std::memory_order_relaxed)) {
            // A failing sync's code replaces the write's success, so SQLite sees the write as
            // failed.
            rc = paced->real->pMethods->xSync(paced->real, SQLITE_SYNC_NORMAL);
            ++pacedFlushes;
        }
    }
    return rc;
}
int pacedTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    return real(file)->pMethods->xTruncate(real(file), size);
}
int pacedSync(sqlite3_file *file, int flags)
{
    // A sync SQLite asks for also restarts the count, so the next paced flush comes 64 KB after
    // it.
    reinterpret_cast<PacedFile *>(file)->unflushed = 0;
    return real(file)->pMethods->xSync(real(file), flags);
}
int pacedFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    return real(file)->pMethods->xFileSize(real(file), size);
}
int pacedLock(sqlite3_file *file, int lock)
{
    return real(file)->pMethods->xLock(real(file), lock);
}
int pacedUnlock(sqlite3_file *file, int lock)
{
    return real(file)->pMethods->xUnlock(real(file), lock);
}
int pacedCheckReservedLock(sqlite3_file *file, int *result)
{
    return real(file)->pMethods->xCheckReservedLock(real(file), result);
}
int pacedFileControl(sqlite3_file *file, int op, void *arg)
{
    return real(file)->pMethods->xFileControl(real(file), op, arg);
}
int pacedSectorSize(sqlite3_file *file)
{
    return real(file)->pMethods->xSectorSize(real(file));
}
int pacedDeviceCharacteristics(sqlite3_file *file)
{
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}
int pacedShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **mapped)
{
    // Shared-memory methods exist only from version 2 of the io methods; a real file older than
    // that gets a mapping error instead of a call through an absent member.
    if (real(file)->pMethods->iVersion < 2)
        return SQLITE_IOERR_SHMMAP;
    return real(file)->pMethods->xShmMap(real(file), region, size, extend, mapped);
}
int pacedShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
}
void pacedShmBarrier(sqlite3_file *file)
{
    real(file)->pMethods->xShmBarrier(real(file));
}
int pacedShmUnmap(sqlite3_file *file, int deleteFlag)
{
    return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}
int pacedFetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **page)
{
    // Fetch and unfetch exist only from version 3. A null page tells SQLite to read the page
    // through xRead instead.
    if (real(file)->pMethods->iVersion < 3) {
        *page = nullptr;
        return SQLITE_OK;
    }
    return real(file)->pMethods->xFetch(real(file), offset, amount, page);
}
int pacedUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *page)
{
    if (real(file)->pMethods->iVersion < 3)
        return SQLITE_OK;
    return real(file)->pMethods->xUnfetch(real(file), offset, page);
}

// Declared as version 3 so that SQLite uses every method. The methods above check the real file's
// own version before calling its optional members.
const sqlite3_io_methods pacedMethods = {
    3,
    pacedClose,
    pacedRead,
    pacedWrite,
    pacedTruncate,
    pacedSync,
    pacedFileSize,
    pacedLock,
    pacedUnlock,
    pacedCheckReservedLock,
    pacedFileControl,
    pacedSectorSize,
    pacedDeviceCharacteristics,
    pacedShmMap,
    pacedShmLock,
    pacedShmBarrier,
    pacedShmUnmap,
    pacedFetch,
    pacedUnfetch,
};

// PacedFile's size rounded up to a multiple of 16, so SQLite's own file starts on an aligned
// address; for example, 40 becomes 48 and 32 stays 32.
constexpr int realFileOffset = int((sizeof(PacedFile) + 15) & ~size_t(15));

int pacedOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *paced = reinterpret_cast<PacedFile *>(file);
    // The real file lives in the block SQLite allocated for this one; szOsFile in vfsName sizes
    // that block as realFileOffset plus the real VFS's own file size.
    paced->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + realFileOffset);
    paced->mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    paced->unflushed = 0;
    paced->base.pMethods = nullptr;
    const int rc = realVfs()->xOpen(realVfs(), name, paced->real, flags, outFlags);
    // SQLite's own file gives its methods only when it opened; without them the
    // file is not closed again.
    if (paced->real->pMethods)
        paced->base.pMethods = &pacedMethods;
    return rc;
}

// Everything but opening a file is SQLite's own.
int pacedDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return realVfs()->xDelete(realVfs(), name, syncDir);
}
int pacedAccess(sqlite3_vfs *, const char *name, int flags, int *result)
{
    return realVfs()->xAccess(realVfs(), name, flags, result);
}
int pacedFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return realVfs()->xFullPathname(realVfs(), name, size, out);
}
void *pacedDlOpen(sqlite3_vfs *, const char *name)
{
    return realVfs()->xDlOpen(realVfs(), name);
}
void pacedDlError(sqlite3_vfs *, int size, char *message)
{
    realVfs()->xDlError(realVfs(), size, message);
}
void (*pacedDlSym(sqlite3_vfs *, void *library, const char *symbol))(void)
{
    return realVfs()->xDlSym(realVfs(), library, symbol);
}
void pacedDlClose(sqlite3_vfs *, void *library)
{
    realVfs()->xDlClose(realVfs(), library);
}
int pacedRandomness(sqlite3_vfs *, int size, char *out)
{
    return realVfs()->xRandomness(realVfs(), size, out);
}
int pacedSleep(sqlite3_vfs *, int microseconds)
{
    return realVfs()->xSleep(realVfs(), microseconds);
}
int pacedCurrentTime(sqlite3_vfs *, double *now)
{
    return realVfs()->xCurrentTime(realVfs(), now);
}
int pacedGetLastError(sqlite3_vfs *, int size, char *out)
{
    return realVfs()->xGetLastError(realVfs(), size, out);
}
int pacedCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *now)
{
    return realVfs()->xCurrentTimeInt64(realVfs(), now);
}

} // namespace

// Registered once, never as the default.
const char *PacedCopy::vfsName()
{
    static const bool registered = [] {
        static sqlite3_vfs vfs{};
        sqlite3_vfs *base = realVfs();
        // Version 2 provides xCurrentTimeInt64; the system-call members of version 3 are left
        // unset.
        vfs.iVersion = 2;
        vfs.szOsFile = realFileOffset + base->szOsFile;
        vfs.mxPathname = base->mxPathname;
        vfs.zName = PacedVfsName;
        vfs.xOpen = pacedOpen;
        vfs.xDelete = pacedDelete;
        vfs.xAccess = pacedAccess;
        vfs.xFullPathname = pacedFullPathname;
        vfs.xDlOpen = pacedDlOpen;
        vfs.xDlError = pacedDlError;
        vfs.xDlSym = pacedDlSym;
        vfs.xDlClose = pacedDlClose;
        vfs.xRandomness = pacedRandomness;
        vfs.xSleep = pacedSleep;
        vfs.xCurrentTime = pacedCurrentTime;
        vfs.xGetLastError = pacedGetLastError;
        vfs.xCurrentTimeInt64 = pacedCurrentTimeInt64;
        // Passing 0 leaves SQLite's default VFS unchanged, so only connections opened under this
        // name go through the wrapper.
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    }();
    // The static initializer runs once per process; after a failed registration, every call
    // returns nullptr.
    return registered ? PacedVfsName : nullptr;
}

void PacedCopy::setPacing(bool on)
{
    // The switch reaches every paced file at once and takes effect the next time one of them
    // crosses the 64 KB mark.
    pacing.store(on, std::memory_order_relaxed);
}

int PacedCopy::flushes()
{
    return pacedFlushes.load();
}

void PacedCopy::resetFlushes()
{
    pacedFlushes = 0;
}
