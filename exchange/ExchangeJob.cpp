#include "ExchangeJob.h"

#include <libpq-fe.h>

ExchangeJob::~ExchangeJob()
{
    if (m_serverCancel)
        PQfreeCancel(m_serverCancel);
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
    m_cancelled.store(true);
    QMutexLocker lock(&m_mutex);
    if (m_serverCancel) {
        char why[256];
        PQcancel(m_serverCancel, why, int(sizeof why));
    }
}

void ExchangeJob::watchSession(pg_conn *conn)
{
    QMutexLocker lock(&m_mutex);
    if (m_serverCancel) {
        PQfreeCancel(m_serverCancel);
        m_serverCancel = nullptr;
    }
    if (conn)
        m_serverCancel = PQgetCancel(conn);
}

ExchangeJob::Snapshot ExchangeJob::snapshot() const
{
    QMutexLocker lock(&m_mutex);
    return m_now;
}
