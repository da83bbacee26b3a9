/*
 * Runs fn on a worker thread with its own connection and rethrows its failure here.
 */
#include "RunOnWorker.h"

#include <QThread>

#include <exception>
#include <memory>

void RunOnWorker(const std::function<void()> &fn, const Db::ConnectionSpec &spec)
{
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&failure, &fn, spec] {
        try {
            Db::ThreadConnection connection(spec);
            fn();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    thread->start();
    // failure and fn are captured by reference, so the thread must finish before this call
    // returns.
    thread->wait();
    thread.reset();
    if (failure)
        std::rethrow_exception(failure);
}
