#pragma once

#include <QFont>

// The program's window font: 宋体 at 13 px (the system's CJK font stands in where it is missing).
QFont ProgramFont();
