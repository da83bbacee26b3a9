#pragma once

#include <QString>

// Outcome of one output to a device (receipt printer, cash drawer, customer
// display). A failure carries the text to show the user: the operation's own
// message followed, on a second line, by the system's error text.
struct DeviceResult
{
    bool ok = true;
    QString message;       // empty on success
    QString systemError;   // the system's own words (errno text, CUPS status text)

    explicit operator bool() const { return ok; }

    static DeviceResult success() { return {}; }
    static DeviceResult failure(const QString &text, const QString &systemText)
    {
        DeviceResult result;
        result.ok = false;
        result.systemError = systemText;
        result.message = systemText.isEmpty() ? text : text + QLatin1Char('\n') + systemText;
        return result;
    }
};
