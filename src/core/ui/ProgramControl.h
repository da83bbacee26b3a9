#pragma once

#include "ProgramHooks.h"   // RequestProgramRestart, SetRestartHandler

#include <functional>

// Ends the whole program (every event loop, modal windows included) through a
// replaceable handler, so windows can be tested without ending the test run.
// Default: QCoreApplication::exit(0).
void RequestProgramExit();
void SetProgramExitHandler(std::function<void()> handler);   // empty restores the default
