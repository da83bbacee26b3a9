#pragma once

#include "DeviceResult.h"

#include <QString>

// The pole display on a serial port: one number and one lit indicator word.
// The port is the per-user setting SystemSettings::DisplayPort
// ("COM1" by default; "COMn" names the platform's numbered ports, a device
// path is used as it is). Each output opens the port at 2400 baud 8N1 with
// CTS output handshake and DTR/RTS raised, writes, waits until the bytes have
// left (at most a couple of seconds) and closes the port again.

// Indicator codes.
inline constexpr int DisplayTotal = 50;    // "2": the basket total
inline constexpr int DisplayChange = 52;   // "4": the change after a sale

QString CustomerDisplayErrorText();   // "客显发生错误，请确认端口！"

DeviceResult ShowOnCustomerDisplay(int Code, const QString &Text);

// The same on an explicit port (a setting text as above).
DeviceResult ShowOnCustomerDisplayAt(const QString &port, int Code, const QString &Text);
