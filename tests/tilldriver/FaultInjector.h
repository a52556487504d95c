#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

class FaultCluster;

/// Breaks the server under the tills at planned moments of a run: it ends the sessions that
/// serve them (pg_terminate_backend) and restarts the server with an immediate stop. Some
/// terminations wait for a session that is committing and end that one.
class FaultInjector {
public:
    /// `faults` faults of which `restarts` are restarts, spread at random over `totalSales`
    /// sales of progress.
    FaultInjector(FaultCluster &cluster, QString database, int totalSales, int faults, int restarts, unsigned seed);
    ~FaultInjector();
    FaultInjector(const FaultInjector &) = delete;
    FaultInjector &operator=(const FaultInjector &) = delete;

    /// Starts injecting; `progress` tells how many sales are done so far (called from the
    /// injector's thread).
    void start(std::function<int()> progress);
    /// Stops and waits for the injector's thread; the server is running afterwards.
    void stop();

    /// Every planned fault has been injected (or the injector has stopped).
    [[nodiscard]] bool finished() const { return m_finished; }

    [[nodiscard]] int terminations() const { return m_terminations; }
    [[nodiscard]] int restarts() const { return m_restarts; }
    [[nodiscard]] int sessionsEnded() const { return m_sessionsEnded; }
    [[nodiscard]] int commitsCut() const { return m_commitsCut; }
    [[nodiscard]] int faults() const { return m_terminations + m_restarts; }
    /// Why an injection failed, "" when none did.
    [[nodiscard]] QString error() const { return m_error; }

private:
    struct Planned {
        int atSales;
        bool restart;
        bool huntCommit;
    };
    void run(const std::function<int()> &progress);
    void terminate(bool huntCommit);
    void restart(unsigned pause);

    FaultCluster &m_cluster;
    QString m_database;
    std::vector<Planned> m_plan;
    std::vector<unsigned> m_pauses;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    int m_terminations = 0;
    int m_restarts = 0;
    int m_sessionsEnded = 0;
    int m_commitsCut = 0;
    QString m_error;
};
