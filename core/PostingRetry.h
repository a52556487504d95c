#pragma once

#include <QElapsedTimer>
#include <QString>
#include <atomic>

class Transaction;

/// Runs a posting again, under the same key, when it lost a race for a row another posting held:
/// a deadlock (40P01), a serialization failure (40001) or a lock time-out (55P03). Such a posting
/// was rolled back whole, so trying again stores it once or not at all; the person at the screen
/// hears of it only when the attempts within the budget have all met the same.
///
///     PostingRetry retry;
///     do {
///         Transaction t;
///         retry.prepare(t);
///         ... the posting ...
///     } while (t.InError() && retry.again(t));
class PostingRetry {
public:
    /// The longest a posting keeps trying, from its first attempt (ms).
    static constexpr int BudgetMs = 5000;
    /// The most attempts, whatever the budget.
    static constexpr int MaxAttempts = 6;

    PostingRetry() { m_clock.start(); }

    /// Whether a failure with this SQLSTATE is a lost race that another attempt may win.
    [[nodiscard]] static bool IsRetryable(const QString &sqlState);

    /// Sets the attempt's lock wait within what is left of the budget; call before Connect.
    void prepare(Transaction &t) const;
    /// After a failed attempt: true (after a short pause) when it lost a race and another attempt
    /// fits in the budget; false when the failure must be told.
    [[nodiscard]] bool again(const Transaction &failed);
    /// The same, from the failure's SQLSTATE and whether the link to the server broke.
    [[nodiscard]] bool again(const QString &sqlState, bool connectionLost = false);

    [[nodiscard]] int attempts() const { return m_attempts; }

    /// What every posting of this process met so far (the benchmarks print them).
    struct Counters {
        std::atomic<int> deadlocks{0};
        std::atomic<int> serializationFailures{0};
        std::atomic<int> lockTimeouts{0};
        std::atomic<int> retries{0};
        void reset();
    };
    static Counters &counters();

private:
    QElapsedTimer m_clock;
    int m_attempts = 1;
};
