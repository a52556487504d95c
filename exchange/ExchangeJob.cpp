/*
 * Keeps a job's progress snapshot under a mutex and its Cancel request in an atomic flag, so the
 * worker's step and advance and the window's snapshot and cancel can run on different threads.
 * cancel also sends a server cancel through each handle that watchSession swaps into a slot under
 * that same mutex.
 */
#include "ExchangeJob.h"

#include <libpq-fe.h>

ExchangeJob::~ExchangeJob()
{
    for (pg_cancel *c : m_serverCancel)
        if (c)
            PQfreeCancel(c);
}

void ExchangeJob::step(const QString &text, qint64 total)
{
    checkCancel();
    {
        QMutexLocker lock(&m_mutex);
        m_now = Snapshot{text, 0, total};
    }
    if (m_listener)
        m_listener(text);
}

void ExchangeJob::advance(qint64 done)
{
    {
        QMutexLocker lock(&m_mutex);
        m_now.done = done;
    }
    checkCancel();
}

void ExchangeJob::checkCancel() const
{
    if (m_cancelled.load())
        throw ExchangeCancelled();
}

void ExchangeJob::cancel()
{
    // Set before the lock is taken, so the worker's next check throws even while the server
    // cancels are still being sent.
    m_cancelled.store(true);
    QMutexLocker lock(&m_mutex);
    for (pg_cancel *c : m_serverCancel) {
        if (c) {
            char why[256];
            PQcancel(c, why, int(sizeof why));
        }
    }
}

void ExchangeJob::watchSession(pg_conn *conn, int slot)
{
    QMutexLocker lock(&m_mutex);
    pg_cancel *&watched = m_serverCancel.at(std::size_t(slot));
    if (watched) {
        PQfreeCancel(watched);
        watched = nullptr;
    }
    if (conn)
        watched = PQgetCancel(conn);
}

ExchangeJob::Snapshot ExchangeJob::snapshot() const
{
    QMutexLocker lock(&m_mutex);
    return m_now;
}
