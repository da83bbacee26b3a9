/*
 * Gives the current time, or a fixed instant set by tests. The atomic flag lets now() skip the
 * mutex while the clock is not fixed.
 */
#include "Clock.h"

#include <atomic>
#include <mutex>

namespace {
std::mutex clockMutex;
QDateTime fixedNow;
std::atomic_bool fixedSet{false};
}

QDateTime Clock::now()
{
    if (!fixedSet.load())
        return QDateTime::currentDateTime();
    std::lock_guard lock(clockMutex);
    return fixedNow;
}

QDate Clock::today()
{
    return now().date();
}

void Clock::set(const QDateTime &fixed)
{
    std::lock_guard lock(clockMutex);
    fixedNow = fixed;
    fixedSet = true;
}

void Clock::advance(qint64 seconds)
{
    std::lock_guard lock(clockMutex);
    // Advancing a clock that is not fixed first pins it to the real time, so advance(60) gives one
    // minute from now.
    if (!fixedSet)
        fixedNow = QDateTime::currentDateTime();
    fixedNow = fixedNow.addSecs(seconds);
    fixedSet = true;
}

void Clock::reset()
{
    std::lock_guard lock(clockMutex);
    fixedSet = false;
    fixedNow = {};
}

bool Clock::isFixed()
{
    return fixedSet.load();
}
