#pragma once

#include "Database.h"

#include <functional>

// Runs fn on a new QThread that opens its own Db::ThreadConnection from spec at the
// top of its run (the spec is a value taken here, on the calling thread; by default
// the shop database), waits for it, and rethrows on the calling thread whatever fn
// (or opening the connection) threw.
void RunOnWorker(const std::function<void()> &fn, const Db::ConnectionSpec &spec = Db::localDatabaseSpec());
