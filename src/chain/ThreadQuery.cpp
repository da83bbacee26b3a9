/*
 * Runs the upload to head office on its own QThread and gives the GUI thread the controls for it.
 * SyncState holds the status text behind a mutex and two request flags. TThreadQuery::run opens
 * the connections, builds an Uploader with hooks back into the thread, and loops over cycle()
 * until it is stopped or fails, backing off with RetryDelay while head office is lost. m_mutex and
 * m_changed coordinate stop, suspend and rest between the GUI thread and the worker. Synchroniser
 * keeps one thread in a QPointer and will not start it outside the chain edition or while a
 * restore holds the upload.
 */
#include "ThreadQuery.h"

#include "AppEvents.h"
#include "AppGlobals.h"
#include "HeadOfficeLink.h"
#include "Logging.h"
#include "SyncHealth.h"
#include "SystemSettings.h"
#include "WholeDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>

namespace SyncState {

// Set by the GUI thread, cleared by the upload thread only after the step has succeeded, so a
// failed step is tried again by a later cycle.
std::atomic<bool> ReUploadRequested{false};
std::atomic<bool> PeiHuoRequested{false};

namespace {
QMutex &textLock()
{
    static QMutex mutex;
    return mutex;
}
QString &text()
{
    static QString value;
    return value;
}
} // namespace

QString StatusText()
{
    QMutexLocker locker(&textLock());
    return text();
}

void SetStatusText(const QString &value)
{
    {
        QMutexLocker locker(&textLock());
        // The text is stored before the signal, so StatusText already returns the new value when
        // the signal is handled.
        text() = value;
    }
    // AppEvents lives on the GUI thread: from the upload thread the signal is queued
    // and carries its own copy of the text.
    emit AppEvents::instance()->syncStatus(value);
}

} // namespace SyncState

namespace {
// Each thread gets its own head-office connection name from this counter, so a new thread never
// reuses the name of an earlier one.
std::atomic<int> threadSerial{0};
}

// firstMs becomes at least 1 and mostMs at least firstMs; for example (0, -5) gives 1 and 1.
RetryDelay::RetryDelay(int firstMs, int mostMs) : m_firstMs(std::max(1, firstMs)), m_mostMs(std::max(m_firstMs, mostMs))
{
}

int RetryDelay::next()
{
    // With 1000 and 60000 the nominal waits run 1000, 2000, 4000 … 32000, then 60000 every time;
    // the qint64 keeps the doubling from overflowing.
    m_nominalMs = m_nominalMs == 0 ? m_firstMs : std::min<qint64>(m_nominalMs * 2, m_mostMs);
    // The factor lies in [0.8, 1.2): a nominal 4000 ms becomes 3200 to just under 4800 ms; the max
    // keeps the result at least 1.
    const double spread = 0.8 + 0.4 * QRandomGenerator::global()->generateDouble();
    return std::max(1, int(double(m_nominalMs) * spread));
}

TThreadQuery::TThreadQuery(Settings settings, QObject *parent) : QThread(parent), m_settings(std::move(settings))
{
}

TThreadQuery::~TThreadQuery()
{
    // The object is never destroyed while run() is still executing.
    requestStop();
    wait();
}

void TThreadQuery::requestStop()
{
    QMutexLocker locker(&m_mutex);
    m_stop = true;
    // Wakes waitFor and checkpoint at once instead of letting them sleep out their deadlines.
    m_changed.wakeAll();
}

bool TThreadQuery::suspend(int timeoutMs)
{
    QMutexLocker locker(&m_mutex);
    m_suspendRequested = true;
    QDeadlineTimer deadline(timeoutMs);
    // Waits in slices of at most 100 ms so that isRunning() is checked again, since nothing wakes
    // m_changed when run() ends. On timeout the request stays set, so the thread still rests at
    // its next checkpoint.
    while (!m_resting && isRunning()) {
        if (!m_changed.wait(&m_mutex, QDeadlineTimer(std::min<qint64>(deadline.remainingTime(), 100))) && deadline.hasExpired())
            return false;
    }
    return true;
}

void TThreadQuery::resume()
{
    QMutexLocker locker(&m_mutex);
    m_suspendRequested = false;
    // Wakes a thread resting in checkpoint.
    m_changed.wakeAll();
}

bool TThreadQuery::isSuspended() const
{
    QMutexLocker locker(&m_mutex);
    return m_suspendRequested;
}

// Runs on the upload thread only; m_resting tells suspend() that the thread has reached a safe
// point, and a stop request ends the rest as well.
void TThreadQuery::checkpoint()
{
    QMutexLocker locker(&m_mutex);
    if (!m_suspendRequested)
        return;
    m_resting = true;
    m_changed.wakeAll();
    while (m_suspendRequested && !m_stop)
        m_changed.wait(&m_mutex);
    m_resting = false;
}

void TThreadQuery::waitFor(int ms, bool countDown)
{
    QMutexLocker locker(&m_mutex);
    QDeadlineTimer deadline(ms);
    qint64 shown = -1;
    while (!m_stop && !deadline.hasExpired()) {
        if (m_suspendRequested) {
            // checkpoint takes m_mutex itself, so it must be released first; the deadline keeps
            // running during the rest.
            locker.unlock();
            checkpoint();
            locker.relock();
            continue;
        }
        if (!countDown) {
            m_changed.wait(&m_mutex, deadline);
            continue;
        }
        const qint64 left = deadline.remainingTime();
        // Rounded up: 2500 ms left shows 3 s; the next wake comes after 2500 − 2000 = 500 ms, when
        // 2 s are left.
        const qint64 seconds = (left + 999) / 1000;
        if (seconds != shown) {
            shown = seconds;
            // The lock is not held while SetStatusText takes its own lock and emits the signal.
            locker.unlock();
            SyncState::SetStatusText(SyncHealth::RetryText(seconds));
            locker.relock();
        }
        // Woken at the next whole second left (to show it), at the end, or when told.
        const qint64 toNextSecond = left - (seconds - 1) * 1000;
        m_changed.wait(&m_mutex, QDeadlineTimer(std::clamp<qint64>(std::min(toNextSecond, left), 1, 1000)));
    }
}

TThreadQuery::Cycle TThreadQuery::cycle(Uploader &uploader, const QSqlDatabase &local, bool poll)
{
    // A connection error from the uploader turns any failure into a retry; only a real failure
    // leaves its text on the status line.
    const auto failed = [&uploader](const QString &text) {
        if (!uploader.connectionError().isEmpty())
            return Cycle::HeadOfficeLost;
        if (!text.isEmpty())
            SyncState::SetStatusText(text);
        return Cycle::Failed;
    };
    // A re-upload is taken from the flag or from the record in the shop database, so a request
    // stored before a restart is still carried out; the flag is cleared only after ReUploadReset
    // succeeds.
    if (SyncState::ReUploadRequested || Uploader::ReUploadPending(local)) {
        SyncState::SetStatusText(QStringLiteral("正在处理重新上传 "));
        if (!uploader.ReUploadReset())
            return failed({});
        SyncState::ReUploadRequested = false;
        if (!uploader.FullUpload())
            return failed({});
    }
    if (m_stop)
        return Cycle::Stopped;
    if (SyncState::PeiHuoRequested) {
        SyncState::SetStatusText(QStringLiteral("正在处理配货申请 "));
        if (!uploader.UploadPeiHuo())
            return failed({});
        SyncState::PeiHuoRequested = false;
    }
    if (m_stop)
        return Cycle::Stopped;
    // The poll wait is skipped right after a retry, and a stop or suspend request cuts it short.
    if (poll)
        waitFor(m_settings.pollMs, false);
    if (m_stop)
        return Cycle::Stopped;
    if (uploader.AnythingPending() && !m_stop) {
        if (!uploader.FullUpload())
            return failed(QStringLiteral("同步过程中出现问题，已经停止同步~"));
    }
    if (m_stop)
        return Cycle::Stopped;
    // Cleared only when something is shown, so a normal cycle does not emit a signal every time.
    if (!SyncState::StatusText().isEmpty())
        SyncState::SetStatusText(QString());
    return Cycle::Done;
}

void TThreadQuery::run()
{
    const QString stoppedText = QStringLiteral("同步过程中出现问题，已经停止同步~");
    // Without a store number the thread ends at once as failed and asks the shop to apply first.
    if (m_settings.storeNumber.trimmed().isEmpty()) {
        SyncState::SetStatusText(QStringLiteral("如果需要提交数据到总部请先提交申请~ "));
        m_failed = true;
        return;
    }
    const QString headName = QStringLiteral("HeadOfficeUpload_%1").arg(++threadSerial);
    try {
        Db::ThreadConnection local(m_settings.local);
        {
            auto openHead = [this, &headName]() {
                // Closes an earlier connection under the same name, so the Uploader can call this
                // again after the connection was lost.
                if (QSqlDatabase::contains(headName))
                    QSqlDatabase::database(headName, false).close();
                return Db::open(m_settings.headOffice, headName);
            };
            Uploader::Hooks hooks;
            hooks.status = [](const QString &text) { SyncState::SetStatusText(text); };
            hooks.stopRequested = [this] { return m_stop.load(); };
            hooks.checkpoint = [this] { checkpoint(); };
            hooks.restRequested = [this] { return isSuspended(); };
            // Through these hooks the Uploader reports status, notices a stop and rests at safe
            // points inside a long upload.
            Uploader uploader(local.database(), openHead, m_settings.storeNumber, hooks);
            uploader.setMode(m_settings.mode);
            RetryDelay retry(m_settings.retryFirstMs, m_settings.retryMostMs);
            bool retrying = false;
            while (!m_stop) {
                checkpoint();
                // Right after a wait for head office, what is pending goes at once.
                const Cycle outcome = cycle(uploader, local.database(), !retrying);
                if (outcome == Cycle::Stopped)
                    break;
                if (outcome == Cycle::Failed) {
                    m_failed = true;
                    break;
                }
                if (outcome == Cycle::HeadOfficeLost) {
                    retrying = true;
                    SyncHealth::RecordRetry(uploader.connectionError());
                    // The counted-down wait; retrying makes the next cycle skip the poll wait.
                    waitFor(retry.next(), true);
                    continue;
                }
                // The first successful cycle after a loss resets the delay to its first value and
                // clears the retry error.
                if (retrying) {
                    retrying = false;
                    retry.reset();
                    SyncHealth::ClearRetry();
                }
            }
        }
    } catch (const std::exception &error) {
        qCWarning(lcChain).noquote() << "upload thread:" << QString::fromUtf8(error.what());
        SyncState::SetStatusText(stoppedText);
        m_failed = true;
    }
    // Runs after every ending, including an exception: the retry error is cleared and the named
    // head-office connection is closed and removed.
    SyncHealth::ClearRetry();
    if (QSqlDatabase::contains(headName)) {
        QSqlDatabase::database(headName, false).close();
        QSqlDatabase::removeDatabase(headName);
    }
}

// ---- the one running synchroniser ------------------------------------------------

namespace Synchroniser {

namespace {
QPointer<TThreadQuery> &running()
{
    // A QPointer becomes null once the thread object is deleted (deleteLater below), so Running()
    // never returns a dangling pointer.
    static QPointer<TThreadQuery> thread;
    return thread;
}
std::function<TThreadQuery::Settings()> &provider()
{
    static std::function<TThreadQuery::Settings()> function;
    return function;
}
} // namespace

void SetSettingsProvider(std::function<TThreadQuery::Settings()> function)
{
    provider() = std::move(function);
}

TThreadQuery *Running()
{
    return running().data();
}

bool HeldAfterRestore()
{
    try {
        return UploadHeldAfterRestore(Db::connection());
    } catch (const DbError &error) {
        qCWarning(lcChain).noquote() << "upload held after a restore:" << error.text();
        // If the hold cannot be read, the database counts as held and the upload does not start.
        return true;
    }
}

bool DecideAfterRestore(bool reUpload)
{
    if (!SystemSettings::ChainEdition())
        return false;
    try {
        const QSqlDatabase db = Db::connection();
        // The re-upload request and the release of the hold go into one write, committed only when
        // both have succeeded.
        WriteGuard write(db);
        if (reUpload)
            Uploader::RequestReUpload(db);
        ReleaseUploadAfterRestore(db);
        write.commit();
    } catch (const DbError &error) {
        qCWarning(lcChain).noquote() << "upload held after a restore:" << error.text();
        SyncState::SetStatusText(QStringLiteral("数据同步过程中发生错误~"));
        return false;
    }
    if (reUpload)
        SyncState::ReUploadRequested = true;
    return StartOrResume();
}

bool StartOrResume()
{
    if (!SystemSettings::ChainEdition())
        return false;
    if (HeldAfterRestore()) {
        SyncState::SetStatusText(QString::fromUtf8(UploadHeldText));
        return false;
    }
    // A thread that exists but has finished is replaced by a new one.
    if (TThreadQuery *thread = running().data()) {
        if (thread->isRunning()) {
            thread->resume();
            return true;
        }
    }
    TThreadQuery::Settings settings;
    if (provider()) {
        settings = provider()();
    } else {
        settings.local = Db::localDatabaseSpec();
        settings.headOffice = HeadOfficeLink::ConnectionSpec(HeadOfficeLink::Load());
        settings.storeNumber = App().StoreNumber;
    }
    SyncState::SetStatusText(QString());
    auto *thread = new TThreadQuery(std::move(settings));
    running() = thread;
    // The lambda's context is the thread object, which lives on the GUI thread, so the handler
    // runs there; the check against running() keeps a newer thread registered.
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        // A synchroniser that stopped on a failure leaves its text in the status
        // line, so the shop sees that its data is no longer sent.
        if (!thread->failed())
            SyncState::SetStatusText(QString());
        if (running() == thread)
            running() = nullptr;
        thread->deleteLater();
    });
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // On quit the running thread is asked to stop and is waited for.
        QObject::connect(app, &QCoreApplication::aboutToQuit, thread, [] { Stop(); });
    }
    thread->start();
    return true;
}

bool RequestReUpload()
{
    if (!SystemSettings::ChainEdition())
        return false;
    // After a restore, asking for a re-upload is the decision the upload waits for.
    if (HeldAfterRestore())
        return DecideAfterRestore(true);
    // Stored first, so that a synchroniser ending before it (or a restart) still does it.
    try {
        Uploader::RequestReUpload(Db::connection());
    } catch (const DbError &error) {
        qCWarning(lcChain).noquote() << "re-upload:" << error.text();
        SyncState::SetStatusText(QStringLiteral("数据同步过程中发生错误~"));
        return false;
    }
    SyncState::ReUploadRequested = true;
    return StartOrResume();
}

void RequestPeiHuo()
{
    // No edition check and no start: the flag is taken by the next cycle of a running thread or of
    // one started later.
    SyncState::PeiHuoRequested = true;
}

void Suspend()
{
    if (TThreadQuery *thread = running().data())
        thread->suspend();
}

void Resume()
{
    if (TThreadQuery *thread = running().data())
        thread->resume();
}

void Stop()
{
    if (TThreadQuery *thread = running().data()) {
        thread->requestStop();
        // Blocks the caller until run() returns, which happens after the row or batch in hand.
        thread->wait();
    }
}

} // namespace Synchroniser
