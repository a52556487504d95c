/*
 * The failure count and the time of the last failure are loaded from the settings when the object
 * is built and written back after each change. secondsToWait combines delayAfter with the time
 * since that failure.
 */
#include "LoginThrottle.h"

#include "Settings.h"

#include <algorithm>

namespace {
QString section() { return QString::fromLatin1(Settings::Security); }
} // namespace

LoginThrottle::LoginThrottle()
{
    // A negative or unreadable stored count becomes 0; an unparsable date leaves m_last invalid,
    // which makes secondsToWait return 0.
    m_failures = std::max(0, Settings::GetSetting(section(), QString::fromLatin1(Settings::FailedLogins)).toInt());
    m_last = QDateTime::fromString(Settings::GetSetting(section(), QString::fromLatin1(Settings::LastFailedLogin)),
                                   Qt::ISODate);
}

int LoginThrottle::delayAfter(int failures)
{
    if (failures < 3)
        return 0;
    // Also keeps the shift small. Examples: 3 failures give 1 s, 5 give 4 s, 11 give 256 s, and 12
    // or more give 300 s.
    if (failures >= 3 + 9) // 2^9 = 512 s is past the cap already
        return MaxDelay;
    return std::min(MaxDelay, 1 << (failures - 3));
}

int LoginThrottle::secondsToWait(const QDateTime &now) const
{
    const int delay = delayAfter(m_failures);
    if (delay == 0 || !m_last.isValid())
        return 0;
    // Example: an 8 s delay with the last failure 3 s ago leaves 5 s to wait.
    const qint64 elapsed = std::max<qint64>(0, m_last.secsTo(now));
    return int(std::max<qint64>(0, delay - elapsed));
}

void LoginThrottle::recordFailure(const QDateTime &now)
{
    ++m_failures;
    m_last = now;
    save();
}

void LoginThrottle::recordSuccess()
{
    // Skips writing the settings when there is nothing to clear.
    if (m_failures == 0)
        return;
    m_failures = 0;
    m_last = {};
    save();
}

void LoginThrottle::save() const
{
    Settings::SaveSetting(section(), QString::fromLatin1(Settings::FailedLogins), m_failures);
    Settings::SaveSetting(section(), QString::fromLatin1(Settings::LastFailedLogin),
                          m_last.isValid() ? m_last.toString(Qt::ISODate) : QString());
}
