/*
 * Keeps the sale screen's time by counting: start copies the hour, minute and second, tick adds
 * one second with carries, and text formats the three fields. stop only clears the running flag.
 */
#include "SaleClock.h"

void SaleClock::start(const QTime &time)
{
    m_hour = qint16(time.hour());
    m_minute = qint16(time.minute());
    m_second = qint16(time.second());
    m_started = true;
    m_running = true;
}

void SaleClock::tick()
{
    // For example, 23:59:59 ticks to 00:00:00, and the date does not change.
    if (++m_second < 60)
        return;
    m_second = 0;
    if (++m_minute < 60)
        return;
    m_minute = 0;
    if (++m_hour < 24)
        return;
    m_hour = 0;
}

QString SaleClock::text() const
{
    if (!m_started)
        return {};
    return QStringLiteral("%1:%2:%3")
        .arg(m_hour, 2, 10, QLatin1Char('0'))
        .arg(m_minute, 2, 10, QLatin1Char('0'))
        .arg(m_second, 2, 10, QLatin1Char('0'));
}
