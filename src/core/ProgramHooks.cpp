/*
 * Keeps the process-wide hooks the program calls for its information window, for blocking work on
 * a worker thread and for a restart. The information window goes to whichever sink is installed,
 * falling back to a sink that logs the text. A restart runs a replaceable handler; its default
 * starts a detached copy of the executable and leaves the event loops. RunInWorkerThread spins a
 * local event loop until the worker thread finishes, then throws again any exception the work
 * threw.
 */
#include "ProgramHooks.h"

#include "DataFolderLock.h"
#include "Logging.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QThread>

#include <exception>

namespace {

class ConsoleInfoSink final : public InfoWindowSink
{
public:
    void show(const QString &text) override { qCInfo(lcCore).noquote() << text; }
    void close() override {}
};

ConsoleInfoSink consoleInfoSink;
// Never null: SetInfoWindowSink puts the console sink back for nullptr, so ShowInfoWindow and
// CloseInfoWindow call through it without a check.
InfoWindowSink *currentInfoSink = &consoleInfoSink;

void defaultRestart()
{
    QProcess next;
    next.setProgram(QCoreApplication::applicationFilePath());
    next.setArguments(QCoreApplication::arguments().mid(1));
    // The new program waits for this one to let go of the data folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(RestartedFromVariable), QString::number(QCoreApplication::applicationPid()));
    next.setProcessEnvironment(environment);
    if (!next.startDetached())
        qCCritical(lcCore) << "the program could not be started again";
    // Ends every running event loop, modal windows included, without closing the
    // windows first: quit() would run the main window's closing questions and leave
    // this instance running beside the new one.
    QCoreApplication::exit(0);
}

std::function<void()> &restartHandler()
{
    // A function-local static, so the default is in place at first use whatever order static
    // objects are initialised in.
    static std::function<void()> handler = defaultRestart;
    return handler;
}

} // namespace

void SetInfoWindowSink(InfoWindowSink *sink)
{
    currentInfoSink = sink ? sink : &consoleInfoSink;
}

InfoWindowSink *CurrentInfoWindowSink()
{
    return currentInfoSink;
}

void ShowInfoWindow(const QString &text)
{
    currentInfoSink->show(text);
}

void CloseInfoWindow()
{
    currentInfoSink->close();
}

void RefreshInfoWindow()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void RunInWorkerThread(const std::function<void()> &work)
{
    // Without an application object there is no event loop to keep going, so the work runs on the
    // calling thread.
    if (!QCoreApplication::instance()) {
        work();
        return;
    }
    std::exception_ptr failure;
    QEventLoop wait;
    QThread *worker = QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // Queued to this thread, so a finished emitted before wait.exec starts is still delivered once
    // the loop runs, and the loop does not wait forever.
    QObject::connect(worker, &QThread::finished, &wait, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    // finished can arrive before the thread has fully returned; waiting here keeps the thread
    // object from being deleted while it still runs.
    worker->wait();
    delete worker;
    if (failure)
        std::rethrow_exception(failure);
}

void SetRestartHandler(std::function<void()> handler)
{
    restartHandler() = handler ? std::move(handler) : std::function<void()>(defaultRestart);
}

void RequestProgramRestart()
{
    restartHandler()();
}
