#include "ConnectionPool.h"

#include <libpq-fe.h>

namespace {
/// What DISCARD ALL does, without DISCARD PLANS; the last statement's rows say it all ran.
constexpr const char *ResetSession = "CLOSE ALL; SET SESSION AUTHORIZATION DEFAULT; RESET ALL; DEALLOCATE ALL; "
                                     "UNLISTEN *; DISCARD TEMP; DISCARD SEQUENCES; SELECT pg_advisory_unlock_all()";
} // namespace

std::unique_ptr<PgConnection> ConnectionPool::acquire(const ConnectionParams &params)
{
    for (;;) {
        std::unique_ptr<PgConnection> conn;
        {
            QMutexLocker lock(&m_mutex);
            for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
                if ((*it)->params() == params) {
                    conn = std::move(*it);
                    m_idle.erase(it);
                    break;
                }
            }
        }
        if (!conn)
            return std::make_unique<PgConnection>(params);
        // The reset both cleans the session and proves it is still alive; a session that died
        // while idle fails here, before any statement of the caller has run. It is DISCARD ALL
        // but for the plans: the server procedures keep the plans they made on this session
        // (planning a posting's statements anew each time would cost more than running them).
        PGresult *res = PQexec(conn->raw(), ResetSession);
        const bool ok = res && PQresultStatus(res) == PGRES_TUPLES_OK;
        PQclear(res);
        if (ok) {
            conn->takeNotices();
            conn->setCollectNotices(false);
            return conn;
        }
        // Broken: drop it and try the next idle one (or connect anew).
    }
}

void ConnectionPool::release(std::unique_ptr<PgConnection> conn)
{
    if (!conn || conn->isBroken())
        return;
    conn->abandonPipeline();
    if (conn->inTransaction()) {
        // A transaction left open would hold its locks while the session sits idle.
        PGresult *res = PQexec(conn->raw(), "ROLLBACK");
        PQclear(res);
        if (conn->isBroken() || conn->inTransaction())
            return;
    }
    QMutexLocker lock(&m_mutex);
    if (int(m_idle.size()) >= m_maxIdle)
        return;
    m_idle.push_back(std::move(conn));
}

void ConnectionPool::clear()
{
    std::deque<std::unique_ptr<PgConnection>> idle;
    {
        QMutexLocker lock(&m_mutex);
        idle.swap(m_idle);
    }
}

int ConnectionPool::idleCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_idle.size());
}

void ConnectionPool::setMaxIdle(int maxIdle)
{
    QMutexLocker lock(&m_mutex);
    m_maxIdle = maxIdle;
}
