#pragma once

#include <QMutex>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <stdexcept>

struct pg_conn;
struct pg_cancel;

/// The job was stopped by Cancel.
class ExchangeCancelled : public std::runtime_error {
public:
    ExchangeCancelled() : std::runtime_error("cancelled") {}
};

/// A long exchange job's steps, progress and Cancel, shared between the thread that does the
/// work and the window (or command line) that shows it. Every member may be called from any
/// thread.
class ExchangeJob {
public:
    /// What the window shows: the step's text and how far it got (total 0: no count).
    struct Snapshot {
        QString step;
        qint64 done = 0;
        qint64 total = 0;
    };

    ExchangeJob() = default;
    ~ExchangeJob();
    ExchangeJob(const ExchangeJob &) = delete;
    ExchangeJob &operator=(const ExchangeJob &) = delete;

    /// Starts a step. @throw ExchangeCancelled when Cancel was asked for
    void step(const QString &text, qint64 total = 0);
    /// How much of the step is done. @throw ExchangeCancelled when Cancel was asked for
    void advance(qint64 done);
    /// @throw ExchangeCancelled when Cancel was asked for
    void checkCancel() const;

    /// Asks the job to stop at its next check, and stops the server statement it is waiting for.
    void cancel();
    [[nodiscard]] bool cancelled() const { return m_cancelled.load(); }
    /// What an exchange file's reader polls to stop a runaway statement.
    [[nodiscard]] const std::atomic_bool &cancelFlag() const { return m_cancelled; }

    /// The session whose running statement Cancel stops (nullptr: none); a job that works in
    /// two sessions at once watches the second in slot 1.
    void watchSession(pg_conn *conn, int slot = 0);

    [[nodiscard]] Snapshot snapshot() const;
    /// Called on each new step (the command line prints it); in the job's thread.
    void onStep(std::function<void(const QString &)> listener) { m_listener = std::move(listener); }

private:
    std::atomic_bool m_cancelled{false};
    mutable QMutex m_mutex;
    Snapshot m_now;
    std::array<pg_cancel *, 2> m_serverCancel{};
    std::function<void(const QString &)> m_listener;
};

/// Watches a session for the scope of one statement or more (see ExchangeJob::watchSession).
class WatchedSession {
public:
    WatchedSession(ExchangeJob *job, pg_conn *conn, int slot = 0) : m_job(job), m_slot(slot)
    {
        if (m_job)
            m_job->watchSession(conn, m_slot);
    }
    ~WatchedSession()
    {
        if (m_job)
            m_job->watchSession(nullptr, m_slot);
    }
    WatchedSession(const WatchedSession &) = delete;
    WatchedSession &operator=(const WatchedSession &) = delete;

private:
    ExchangeJob *m_job;
    int m_slot;
};
