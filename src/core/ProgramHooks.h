#pragma once

#include <QString>

#include <functional>

// The non-modal information window of long operations (for example
// "软件升级中，请稍等。。。"). The window layer installs TForm_ShowInfo; without
// a window layer the text goes to stderr. Tests install a recording sink.
class InfoWindowSink
{
public:
    virtual ~InfoWindowSink() = default;
    // Shows the window with text (or changes its text) and paints it at once.
    virtual void show(const QString &text) = 0;
    // Closes the window; nothing happens when none is shown.
    virtual void close() = 0;
};

void SetInfoWindowSink(InfoWindowSink *sink);   // nullptr restores the console sink
InfoWindowSink *CurrentInfoWindowSink();

void ShowInfoWindow(const QString &text);
void CloseInfoWindow();
// Lets a shown information window repaint between the steps of a long operation
// (pending events are processed, user input excepted).
void RefreshInfoWindow();

// The information window of one long operation, closed in every case when the
// operation's scope ends.
class InfoWindow
{
public:
    InfoWindow() = default;
    InfoWindow(const InfoWindow &) = delete;
    InfoWindow &operator=(const InfoWindow &) = delete;
    ~InfoWindow() { close(); }
    void show(const QString &text)
    {
        ShowInfoWindow(text);
        m_shown = true;
        RefreshInfoWindow();
    }
    void close()
    {
        if (!m_shown)
            return;
        m_shown = false;
        CloseInfoWindow();
    }

private:
    bool m_shown = false;
};

// Runs work on a worker thread and waits for it while this thread's events go on
// (user input excepted), so that the windows keep painting during long file work.
// work must not use this thread's database connection.
void RunInWorkerThread(const std::function<void()> &work);

template <typename Work>
auto RunBlocking(Work work) -> decltype(work())
{
    decltype(work()) result{};
    RunInWorkerThread([&] { result = work(); });
    return result;
}

// Starts the program anew and ends this instance (after a data restore). The
// default handler starts the executable detached with the same arguments and
// quits the event loop; tests replace it to observe the restart.
void SetRestartHandler(std::function<void()> handler);   // empty restores the default
void RequestProgramRestart();
