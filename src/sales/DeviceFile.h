#pragma once

#include <QByteArray>
#include <QString>

// Writing to a printer's device file (for example /dev/usb/lp0), or to a
// named pipe or file that stands in for one.
//
// The file must already exist: a missing device is an error, never a new file.
// A regular file gets the bytes appended. The device is opened without
// blocking, so a printer that is switched off, out of paper or not reading
// makes the write fail within timeoutMs instead of hanging the counter.
struct DeviceFileResult
{
    bool ok = false;
    QString error;   // the system's error text when !ok
};

DeviceFileResult WriteDeviceFile(const QString &path, const QByteArray &bytes, int timeoutMs = 2000);
