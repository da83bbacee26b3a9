#pragma once

#include "Database.h"
#include "Uploader.h"

#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

// State shared by the upload thread and the main window (process-wide).
namespace SyncState {

// The status line's text; every change is also sent as AppEvents::syncStatus
// (a queued signal, so the main window never reads a text being written).
QString StatusText();
void SetStatusText(const QString &text);

// Requests of the main thread, taken by the upload thread between polling cycles
// (a re-upload is also kept in the shop database until it is done).
extern std::atomic<bool> ReUploadRequested;
extern std::atomic<bool> PeiHuoRequested;

} // namespace SyncState

// The wait before the next attempt to reach head office: first, then twice the one
// before up to most; each is spread by up to 20 % either way, so that stores cut off
// together do not all come back at the same moment.
class RetryDelay
{
public:
    RetryDelay(int firstMs, int mostMs);
    int next();
    void reset() { m_nominalMs = 0; }

private:
    int m_firstMs;
    int m_mostMs;
    qint64 m_nominalMs = 0;
};

// The upload thread: polls the shop database once a second and sends what is
// pending to head office over its own two connections, the head-office one kept
// from one upload to the next. When head office cannot be reached or the connection
// breaks, it tries again after a RetryDelay (the status line counts down the seconds,
// sync health keeps the error) and goes on where it was; it never ends for that. It
// ends when head office refuses the store or answers a step with an error, or when
// it is told to stop; suspended around a backup.
class TThreadQuery : public QThread
{
    Q_OBJECT

public:
    struct Settings
    {
        Db::ConnectionSpec local;
        Db::ConnectionSpec headOffice;
        QString storeNumber;
        int pollMs = 1000;
        Uploader::Mode mode = Uploader::Mode::Auto;
        int retryFirstMs = 1000;     // the first wait after head office could not be reached
        int retryMostMs = 60000;     // the longest
    };

    explicit TThreadQuery(Settings settings, QObject *parent = nullptr);
    ~TThreadQuery() override;

    // Cooperative: the thread ends after the row or batch in hand.
    void requestStop();
    bool stopRequested() const { return m_stop.load(); }
    // Waits (up to timeoutMs, so a head office that hangs never freezes the window)
    // until the thread rests at a safe point, outside any write; true when it does
    // (or has ended). It rests at its next safe point in any case; resume() lets it go on.
    bool suspend(int timeoutMs = 3000);
    void resume();
    bool isSuspended() const;

    // How the thread ended: true when it failed (its last status text stays).
    bool failed() const { return m_failed.load(); }

protected:
    void run() override;

private:
    enum class Cycle { Done, Stopped, HeadOfficeLost, Failed };
    Cycle cycle(Uploader &uploader, const QSqlDatabase &local, bool poll);
    void checkpoint();
    // Waits ms (less when told to stop), resting when suspended; counting down shows the
    // seconds left before the next try on the status line.
    void waitFor(int ms, bool countDown);

    Settings m_settings;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    bool m_suspendRequested = false;
    bool m_resting = false;
};

// The status line while a restored database holds the upload.
inline constexpr auto UploadHeldText = "数据已从备份恢复，同步已暂停，请选择是否重新上传~";
// What the user is asked when the program starts on a restored database.
inline constexpr auto AskAfterRestoreText =
    "数据已从备份恢复，同步已暂停。恢复的数据中的编号和上传标记是备份时的，可能与总部的数据不一致。\n"
    "是：重新上传全部数据（总部本店的数据先清除）\n否：只上传尚未上传的数据\n取消：暂不同步";

// The one running synchroniser of the program, driven from the GUI thread.
namespace Synchroniser {

// Creates and starts one when none runs (clearing the status text, pending requests
// stay), or resumes a suspended one. Refuses (returns false) outside the chain edition,
// and on a restored database until the user has decided (UploadHeldText in the
// status line).
bool StartOrResume();
// Whether the shop database was restored and the user has not yet decided whether
// everything is uploaded again (see UploadHeldAfterRestore).
bool HeldAfterRestore();
// The user's decision after a restore: with reUpload the re-upload is stored, in the
// write that takes the hold away; then StartOrResume().
bool DecideAfterRestore(bool reUpload);
// "重新上传": stores the request in the shop database, then StartOrResume() (after a
// restore: DecideAfterRestore(true)).
bool RequestReUpload();
// "配货申请": sets the request (the running synchroniser takes it).
void RequestPeiHuo();
void Suspend();
void Resume();
// Asks the running one to end and waits for it.
void Stop();
TThreadQuery *Running();

// Where the settings of a new synchroniser come from (replaceable for tests).
void SetSettingsProvider(std::function<TThreadQuery::Settings()> provider);

} // namespace Synchroniser
