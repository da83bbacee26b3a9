#pragma once

#include <QString>

// The platform's name for a serial port setting: "COM1".."COMn" map to the
// platform's numbered ports (COM1 is /dev/ttyS0 on Linux); a full device path
// is used as it is.
QString PlatformSerialPortName(const QString &setting);
