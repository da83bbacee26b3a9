#pragma once

#include <QString>

// The folder the program keeps its data in (AppDir): the given folder, else
// $CORVANE_HOME, else the program's own folder when it is writable and holds
// the shipped files (a portable install), else the user's data folder
// (~/.local/share/CorvaneManager). The folder is created when missing.
QString ResolveAppDir(const QString &requested);

// The folder of the shipped files (Files/, report/): beside the program in a
// portable install or a build, else the installed share folder
// (<prefix>/share/corvane for a program in <prefix>/lib/corvane).
QString ShippedFilesDir();

// Copies the shipped files (sounds, pictures, templates) into appDir where
// they are missing; never overwrites.
void EnsureShippedFiles(const QString &appDir);
