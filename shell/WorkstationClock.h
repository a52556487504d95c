#pragma once

#include <QDateTime>
#include <functional>

/// The workstation's own date and time (the morning reopen of the day reads it).
[[nodiscard]] QDateTime WorkstationNow();
/// Replaces the clock (tests); an empty function restores the system clock.
void SetWorkstationClock(std::function<QDateTime()> clock);
