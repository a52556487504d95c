#pragma once

#include <QString>
#include <QTime>

/// The sale screen's software clock: started once from the server's time, then advanced one
/// second per tick, never re-read. Sale references and receipts take their time from it.
class SaleClock {
public:
    /// Starts the clock at the hour, minute and second of `time`.
    void start(const QTime &time);
    void stop() { m_running = false; }
    /// One second later: seconds and minutes roll over at 60 and carry, hours at 24.
    void tick();

    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] qint16 hour() const { return m_hour; }
    [[nodiscard]] qint16 minute() const { return m_minute; }
    [[nodiscard]] qint16 second() const { return m_second; }
    /// "hh:mm:ss"; "" before the clock has started.
    [[nodiscard]] QString text() const;

private:
    qint16 m_hour = 0;
    qint16 m_minute = 0;
    qint16 m_second = 0;
    bool m_started = false;
    bool m_running = false;
};
