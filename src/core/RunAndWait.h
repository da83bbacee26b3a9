#pragma once

#include <functional>

// Runs work on a worker thread and returns when work has returned. Meanwhile the
// calling thread's event loop goes on (windows repaint, timers fire, input is
// delivered), so a computation that is slow on purpose, such as a password hash,
// does not freeze the window: the window keeps its controls from starting the same
// thing twice. Off the application's main thread work simply runs on the calling
// thread. For work without database access (the worker has no connection); the
// caller holds no write meanwhile. An exception of work is thrown again here.
void RunAndWait(const std::function<void()> &work);
