#pragma once

#include <QString>

// The program's start-up sequence: data module, schema check, compaction offer,
// login window, then the main window's message loop. Returns the exit code.
int RunStartUp(const QString &appDir);
