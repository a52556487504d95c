/*
 * Keeps a single replaceable clock in a function-local static. WorkstationNow calls that clock
 * when one is set, and otherwise returns the system's current local time.
 */
#include "WorkstationClock.h"

namespace {
std::function<QDateTime()> &workstationClock()
{
    static std::function<QDateTime()> c;
    return c;
}
} // namespace

QDateTime WorkstationNow() { return workstationClock() ? workstationClock()() : QDateTime::currentDateTime(); }

void SetWorkstationClock(std::function<QDateTime()> c) { workstationClock() = std::move(c); }
