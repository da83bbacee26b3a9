/*
 * Runs a function on a temporary worker thread while the main thread's event loop keeps running,
 * input included, and throws again on the caller any exception the work threw; off the main thread
 * it just calls the function.
 */
#include "RunAndWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopedPointer>
#include <QThread>

#include <exception>

void RunAndWait(const std::function<void()> &work)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    QScopedPointer<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(worker.data(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    if (failure)
        std::rethrow_exception(failure);
}
