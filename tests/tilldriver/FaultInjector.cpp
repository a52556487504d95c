/*
 * Breaks the server at planned points in the run. The constructor fixes the plan from a seed.
 * start() runs it on a thread that polls the sales count, and stop() joins that thread. The
 * counters are meant to be read once stop() has returned.
 */
#include "FaultInjector.h"

#include "FaultCluster.h"
#include "PgConnection.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace {
using namespace std::chrono_literals;
} // namespace

FaultInjector::FaultInjector(FaultCluster &cluster, QString database, int totalSales, int faults, int restarts,
                             unsigned seed)
    : m_cluster(cluster), m_database(std::move(database))
{
    std::mt19937 rng(seed);
    // Faults fall between 3 % and 90 % of the run, so the tills sell after the last one too.
    std::uniform_int_distribution<int> at(totalSales * 3 / 100, totalSales * 90 / 100);
    for (int i = 0; i < faults; ++i)
        m_plan.push_back({at(rng), i < restarts, i % 2 == 1});
    // The shuffle comes before the sort, so restarts and commit hunts land in random order along
    // the run, not at the first fault times.
    std::shuffle(m_plan.begin(), m_plan.end(), rng);
    std::sort(m_plan.begin(), m_plan.end(), [](const Planned &a, const Planned &b) { return a.atSales < b.atSales; });
    // Each fault has a 0–800 ms pause, used only by restarts as the downtime. Pauses are indexed
    // by position after sorting.
    std::uniform_int_distribution<unsigned> pause(0, 800);
    for (int i = 0; i < faults; ++i)
        m_pauses.push_back(pause(rng));
}

FaultInjector::~FaultInjector() { stop(); }

void FaultInjector::start(std::function<int()> progress)
{
    m_stop = false;
    m_finished = false;
    m_thread = std::thread([this, progress = std::move(progress)] { run(progress); });
}

void FaultInjector::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void FaultInjector::run(const std::function<int()> &progress)
{
    struct Finish {
        std::atomic<bool> &flag;
        ~Finish() { flag = true; }
    } finish{m_finished};
    size_t next = 0;
    while (!m_stop && next < m_plan.size()) {
        // The thread checks progress every 2 ms until the next fault is due.
        if (progress() < m_plan[next].atSales) {
            std::this_thread::sleep_for(2ms);
            continue;
        }
        const Planned &p = m_plan[next];
        try {
            if (p.restart)
                restart(m_pauses[next]);
            else
                terminate(p.huntCommit);
        } catch (const std::exception &e) {
            m_error = QString::fromUtf8(e.what());
            // A server left down would stop every till: bring it back whatever happened.
            try {
                // After an error the remaining faults are left out. The run then reports fewer
                // faults than were planned.
                m_cluster.start();
            } catch (const std::exception &) {
            }
            return;
        }
        ++next;
    }
}

void FaultInjector::terminate(bool huntCommit)
{
    auto su = m_cluster.superConnect(m_database);
    // Only client backends on this database count, and the injector's own session is left alone.
    const char *others = " from pg_stat_activity where datname = current_database() and pid <> pg_backend_pid()"
                         " and backend_type = 'client backend'";
    if (huntCommit) {
        // Commits are short: look for one for a while, and end the sessions that are in one.
        const auto until = std::chrono::steady_clock::now() + 1000ms;
        // The loop polls for up to a second for a session running COMMIT. If none is found, it
        // ends all sessions instead.
        while (std::chrono::steady_clock::now() < until) {
            PgResult r = su->exec(Sql() << "select count(pg_terminate_backend(pid))" << others
                                        << " and state = 'active' and query ilike 'commit%'");
            const int n = r.text(0, 0).toInt();
            if (n > 0) {
                m_sessionsEnded += n;
                m_commitsCut += n;
                ++m_terminations;
                return;
            }
        }
    }
    // Every session serving a till, wherever its posting is.
    PgResult r = su->exec(Sql() << "select count(pg_terminate_backend(pid))" << others);
    m_sessionsEnded += r.text(0, 0).toInt();
    ++m_terminations;
}

void FaultInjector::restart(unsigned pause)
{
    // The restart is counted as soon as the stop returns, even if the start then fails.
    m_cluster.stopImmediately();
    ++m_restarts;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    m_cluster.start();
}
