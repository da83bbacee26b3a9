#include "ProgramHooks.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>

#include <cstdio>

namespace {

class ConsoleInfoSink final : public InfoWindowSink
{
public:
    void show(const QString &text) override { std::fprintf(stderr, "corvane: %s\n", qPrintable(text)); }
    void close() override {}
};

ConsoleInfoSink consoleInfoSink;
InfoWindowSink *currentInfoSink = &consoleInfoSink;

void defaultRestart()
{
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments))
        std::fprintf(stderr, "corvane: the program could not be started again\n");
    // Ends every running event loop, modal windows included, without closing the
    // windows first: quit() would run the main window's closing questions and leave
    // this instance running beside the new one.
    QCoreApplication::exit(0);
}

std::function<void()> &restartHandler()
{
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

void SetRestartHandler(std::function<void()> handler)
{
    restartHandler() = handler ? std::move(handler) : std::function<void()>(defaultRestart);
}

void RequestProgramRestart()
{
    restartHandler()();
}
