/*
 * Decides, after a failed posting attempt, whether to pause and run it again within a 5000 ms
 * budget and six attempts. It also keeps process-wide counts of the races met. prepare() shortens
 * each attempt's lock wait as the budget runs down.
 */
#include "PostingRetry.h"

#include "Transaction.h"

#include <QRandomGenerator>
#include <QThread>
#include <algorithm>

namespace {
constexpr const char *Deadlock = "40P01";
constexpr const char *SerializationFailure = "40001";
constexpr const char *LockNotAvailable = "55P03";
/// Shortest lock wait an attempt is given; below it the budget is spent.
constexpr int MinLockWaitMs = 200;
} // namespace

bool PostingRetry::IsRetryable(const QString &sqlState)
{
    return sqlState == QLatin1String(Deadlock) || sqlState == QLatin1String(SerializationFailure)
           || sqlState == QLatin1String(LockNotAvailable);
}

void PostingRetry::prepare(Transaction &t) const
{
    // Example: 4900 ms spent leaves 100, which is raised to the 200 ms floor; at the start, 5000
    // is cut to Transaction::LockTimeoutMs if that is lower.
    const int left = BudgetMs - int(m_clock.elapsed());
    t.setLockTimeoutMs(std::clamp(left, MinLockWaitMs, Transaction::LockTimeoutMs));
}

bool PostingRetry::again(const Transaction &failed)
{
    return again(failed.ErrorState(), failed.ConnectionLost() || failed.OutcomeUnknown());
}

bool PostingRetry::again(const QString &sqlState, bool connectionLost)
{
    if (connectionLost || !IsRetryable(sqlState))
        return false;
    // Counted before the budget test, so a race that is not retried still shows in the counters,
    // while retries counts only those actually retried.
    Counters &c = counters();
    if (sqlState == QLatin1String(Deadlock))
        ++c.deadlocks;
    else if (sqlState == QLatin1String(SerializationFailure))
        ++c.serializationFailures;
    else
        ++c.lockTimeouts;
    // A short pause, longer each time and jittered, so that the postings that met do not meet again.
    const int pause = int(QRandomGenerator::global()->bounded(10, 40)) * m_attempts;
    // m_attempts starts at 1, so there are at most five retries, six attempts in all.
    if (m_attempts >= MaxAttempts || m_clock.elapsed() + pause + MinLockWaitMs > BudgetMs)
        return false;
    QThread::msleep(pause);
    ++m_attempts;
    ++c.retries;
    return true;
}

void PostingRetry::Counters::reset()
{
    deadlocks = 0;
    serializationFailures = 0;
    lockTimeouts = 0;
    retries = 0;
}

PostingRetry::Counters &PostingRetry::counters()
{
    // One set per process, shared by every PostingRetry; the atomics let postings on different
    // threads count together.
    static Counters c;
    return c;
}
