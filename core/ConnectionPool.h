#pragma once

#include "PgConnection.h"

#include <QMutex>
#include <deque>
#include <memory>

/// A few idle server sessions kept for reuse.
///
/// A new PostgreSQL connection costs tens of milliseconds, an indexed lookup a fraction of one,
/// so screens that query on every keystroke or scan would spend their time connecting. Every
/// checkout still hands out a clean session: nothing (temporary tables, settings, prepared
/// statements, locks, an open transaction) leaks from one call to the next, and a session that
/// broke while idle is replaced before the caller runs anything on it. Only the plans the server
/// procedures made on the session stay, so that a posting is not planned anew each time.
class ConnectionPool {
public:
    explicit ConnectionPool(int maxIdle = 4) : m_maxIdle(maxIdle) {}
    ConnectionPool(const ConnectionPool &) = delete;
    ConnectionPool &operator=(const ConnectionPool &) = delete;

    /// A session to `params`, reused when one is idle. @throw DbError when connecting fails.
    std::unique_ptr<PgConnection> acquire(const ConnectionParams &params);
    /// Gives a session back; broken sessions and those beyond the idle limit are closed.
    void release(std::unique_ptr<PgConnection> conn);
    /// Closes every idle session (tests drop their databases after this).
    void clear();
    [[nodiscard]] int idleCount() const;
    /// How many idle sessions are kept (a process that posts from several threads at once keeps
    /// one per thread).
    void setMaxIdle(int maxIdle);

private:
    int m_maxIdle;
    mutable QMutex m_mutex;
    std::deque<std::unique_ptr<PgConnection>> m_idle;
};

/// Borrows a session from a pool for one scope and gives it back at the end.
class PooledConnection {
public:
    PooledConnection(ConnectionPool &pool, const ConnectionParams &params)
        : m_pool(pool), m_conn(pool.acquire(params)) {}
    ~PooledConnection() { m_pool.release(std::move(m_conn)); }
    PooledConnection(const PooledConnection &) = delete;
    PooledConnection &operator=(const PooledConnection &) = delete;

    PgConnection *operator->() const { return m_conn.get(); }
    PgConnection &operator*() const { return *m_conn; }

private:
    ConnectionPool &m_pool;
    std::unique_ptr<PgConnection> m_conn;
};
