#include "WorkerProgress.h"

#include "RunAndWait.h"

#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

bool WorkerProgress::report(int doneNow, int totalNow)
{
    total = totalNow;
    done = doneNow;
    if (const auto &reporter = workerProgressReporter())
        reporter(*this);
    return !stopRequested;
}

std::function<void(QProgressDialog *, WorkerProgress &)> &workerProgressWatcher()
{
    static std::function<void(QProgressDialog *, WorkerProgress &)> watcher;
    return watcher;
}

std::function<void(WorkerProgress &)> &workerProgressReporter()
{
    static std::function<void(WorkerProgress &)> reporter;
    return reporter;
}

void RunWithProgress(QWidget *owner, const QString &title, const QString &label, WorkerProgress &progress,
                     const std::function<void()> &work)
{
    // On the heap: the owner deletes it should the owner go away meanwhile.
    QPointer<QProgressDialog> dialog = new QProgressDialog(label, QStringLiteral("取消"), 0, 0, owner);
    // Items done of all, not a percentage.
    auto *bar = new QProgressBar(dialog);
    bar->setFormat(QStringLiteral("%v / %m"));
    dialog->setBar(bar);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->show();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        if (!dialog) {
            progress.stopRequested = true;
            return;
        }
        const int total = progress.total;
        if (dialog->maximum() != total)
            dialog->setMaximum(total);
        // Neither closed nor reset at the total: the dialog stays up until the worker has returned.
        if (total > 0)
            dialog->setValue(std::min<int>(progress.done, total));
        if (const auto &watcher = workerProgressWatcher())
            watcher(dialog, progress);
        if (dialog && dialog->wasCanceled() && !progress.stopRequested) {
            // "取消" hides the dialog: it comes back, without the button, until
            // the worker has stopped, so that nothing else starts meanwhile.
            progress.stopRequested = true;
            dialog->setCancelButton(nullptr);
            dialog->setLabelText(QStringLiteral("正在取消……"));
            dialog->show();
        }
    });
    tick.start(100);
    // The dialog goes when the work has returned, also when it failed.
    const auto closeDialog = qScopeGuard([&] {
        tick.stop();
        delete dialog.data();
    });
    RunAndWait(work);
}
