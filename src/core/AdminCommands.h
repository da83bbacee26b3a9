#pragma once

#include <QStringList>

// The operator's command line of the program (no windows):
//   --version            print the program version
//   --data-dir DIR       the data folder to use (AppDir)
//   --init               create the database or bring it to the current schema version
//                        (waits a little for another instance on the same data folder,
//                        exit code 4 when the program stays running there)
//   --backup FILE        write a consistent copy of the database to FILE
// Returns the process exit code, or -1 when the arguments ask for the normal program.
int RunAdminCommand(const QStringList &arguments);

// The --data-dir value of the arguments (empty when not given).
QString DataDirArgument(const QStringList &arguments);
