#pragma once

#include <QDateTime>

/// Failed logins on a workstation slow the next ones down: the first two cost nothing (a slip of
/// the finger), then the wait doubles from one second up to five minutes, so that guessing
/// passwords at the start-up screen takes months. The count survives a restart of the program
/// (it is kept in the workstation's settings) and a successful login clears it.
class LoginThrottle {
public:
    /// Failures counted and the moment of the last one, as the settings hold them.
    LoginThrottle();

    /// Seconds to wait after `failures` failed logins in a row.
    [[nodiscard]] static int delayAfter(int failures);
    /// Longest wait, in seconds.
    static constexpr int MaxDelay = 300;

    /// Seconds still to wait at `now` before the next login may be tried (0: now). A clock put
    /// back never makes the wait longer than the whole delay.
    [[nodiscard]] int secondsToWait(const QDateTime &now) const;
    [[nodiscard]] int failures() const { return m_failures; }

    /// Counts a failed login at `now`, and keeps it in the settings.
    void recordFailure(const QDateTime &now);
    /// Clears the count (a successful login).
    void recordSuccess();

private:
    void save() const;

    int m_failures = 0;
    QDateTime m_last;
};
