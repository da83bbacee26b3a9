#pragma once

#include <QString>

#include <atomic>
#include <functional>

class QProgressDialog;
class QWidget;

// What a worker thread shares with the progress dialog that waits for it: how
// many items are done of how many (0 while the total is not known yet: the
// dialog then shows that it is busy) and whether the user asked it to stop.
struct WorkerProgress
{
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    std::atomic<bool> stopRequested{false};

    // For the worker: records how far it got; false when it is to stop (at the
    // next point where stopping is safe).
    bool report(int doneNow, int totalNow);
};

// Runs work on a worker thread behind an application-modal progress dialog
// (title, label, a bar showing "done / total", "取消"; shown at once, so nothing else of the program takes
// input meanwhile) and returns when work has returned. The window keeps
// painting; "取消", or the owner going away, sets stopRequested. An exception
// that work throws is thrown again here, on the calling thread.
void RunWithProgress(QWidget *owner, const QString &title, const QString &label, WorkerProgress &progress,
                     const std::function<void()> &work);

// Test hooks. watcher: called on the calling thread at every refresh of the
// dialog. reporter: called on the worker thread by every report() before it answers.
std::function<void(QProgressDialog *dialog, WorkerProgress &progress)> &workerProgressWatcher();
std::function<void(WorkerProgress &progress)> &workerProgressReporter();
