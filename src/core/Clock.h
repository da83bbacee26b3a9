#pragma once

#include <QDateTime>

// The one source of "now" in the program. Tests pin it to a fixed instant.
class Clock
{
public:
    static QDateTime now();
    static QDate today();

    static void set(const QDateTime &fixed);
    static void advance(qint64 seconds);
    static void reset();
    static bool isFixed();
};
