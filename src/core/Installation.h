#pragma once

#include <QString>

// The folder the program keeps its data in (AppDir): the given folder, else
// $CORVANE_HOME, else the program's own folder when it is writable (portable
// install), else the user's data folder. The folder is created when missing.
QString ResolveAppDir(const QString &requested);

// Copies the shipped files (sounds, pictures, templates) that sit beside the
// program into appDir where they are missing; never overwrites.
void EnsureShippedFiles(const QString &appDir);
