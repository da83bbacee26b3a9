#pragma once

#include <QColor>
#include <QtGlobal>

// Colour settings are stored as Windows colour values: 0x00BBGGRR for a plain
// colour, or 0xFF000000 + a system colour index (a negative number when read as
// a signed integer) for a colour of the desktop scheme. The special values
// "none" (0x1FFFFFFF) and "default" (0x20000000) give an invalid QColor.
QColor ColorFromWinColor(qint64 value);
qint64 WinColorFromColor(const QColor &color);
