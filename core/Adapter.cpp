/*
 * Builds connection parameters from AppContext afresh on every call, borrows a session from the
 * shared pool for that one call, and records the parameters of the last success under a mutex.
 * OpenData and Exec report failure through a bool and ErrReturn, while query and execute let
 * DbError propagate. Each call follows the same order: parameters, empty check, IsOnline, pooled
 * session, statements, and remember only on success.
 */
#include "Adapter.h"

#include "AppContext.h"
#include "Settings.h"
#include "Ui.h"

Adapter::Adapter() : m_pool(std::make_shared<ConnectionPool>()) {}

Adapter::~Adapter() = default;

ConnectionParams Adapter::connectionParams() const
{
    ConnectionParams p;
    ConnectionParams::splitDataSource(AppContext.ServerName, p.host, p.port);
    p.database = AppContext.DatabaseName;
    // An empty m_user falls back to the Database/User setting, so SetUser("") restores that login.
    p.user = m_user.isEmpty() ? Settings::databaseUser() : m_user;
    p.password = m_password;
    p.statementTimeoutMs = StatementTimeoutMs;
    p.connectTimeoutS = 30;
    return p;
}

ConnectionParams Adapter::reportConnectionParams() const
{
    ConnectionParams p = connectionParams();
    p.user = Settings::reportUser();
    p.password = Settings::reportPassword(m_password);
    return p;
}

void Adapter::remember(const ConnectionParams &params)
{
    QMutexLocker lock(&m_mutex);
    // The emptiness test makes the first success always build the text, even when the parameters
    // equal the default-constructed m_lastParams.
    if (m_lastParams == params && !m_connectionString.isEmpty())
        return;
    m_connectionString = params.describe();
    m_lastParams = params;
}

QString Adapter::ConnectionString() const
{
    QMutexLocker lock(&m_mutex);
    return m_connectionString;
}

ConnectionParams Adapter::lastParams() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastParams;
}

bool Adapter::IsOnline(QString &IPAddress)
{
    Q_UNUSED(IPAddress);
    return true;
}

bool Adapter::OpenData(std::unique_ptr<Recordset> &ObjRs, const Sql &SQL, QString &ErrReturn)
{
    // Cleared first so that every early return leaves ObjRs empty.
    ObjRs.reset();
    const ConnectionParams params = connectionParams();
    if (SQL.isEmpty()) {
        ErrReturn = QStringLiteral("Command not set.");
        return false;
    }
    QString ip;
    if (!IsOnline(ip)) {
        ErrReturn = QStringLiteral("The specified server is not available.(1)");
        return false;
    }
    try {
        PooledConnection conn(*m_pool, params);
        PgResult result = conn->exec(SQL);
        ObjRs = std::make_unique<Recordset>(result, m_pool, params);
    } catch (const DbError &e) {
        ErrReturn = e.message();
        ObjRs.reset();
        // This is the only place in the class that shows anything; Exec reports its failures
        // silently.
        Ui::get().message(ErrReturn, Ui::Icon::Error);
        return false;
    }
    remember(params);
    ErrReturn.clear();
    return true;
}

bool Adapter::Exec(const Sql &SQL, QString &ErrReturn, qint32 &LngRecordsEffected, bool SupportTrans,
                   qint16 CommandTimeOut)
{
    // Wraps the statement as a one-element batch, so both overloads share the same checks.
    return Exec(QList<Sql>{SQL}, ErrReturn, LngRecordsEffected, SupportTrans, CommandTimeOut);
}

bool Adapter::Exec(const QList<Sql> &batch, QString &ErrReturn, qint32 &LngRecordsEffected, bool SupportTrans,
                   qint16 CommandTimeOut)
{
    Q_UNUSED(LngRecordsEffected);
    Q_UNUSED(CommandTimeOut); // every statement gets the session's 30 seconds
    const ConnectionParams params = connectionParams();
    // A batch of only empty statements, or an empty list, fails with "Command not set."
    bool empty = true;
    for (const Sql &s : batch)
        empty = empty && s.isEmpty();
    if (empty) {
        ErrReturn = QStringLiteral("Command not set.");
        return false;
    }
    QString ip;
    if (!IsOnline(ip)) {
        ErrReturn = QStringLiteral("The specified server is not available.(2)");
        return false;
    }
    try {
        PooledConnection conn(*m_pool, params);
        // Without SupportTrans each statement commits on its own, so a later failure leaves the
        // earlier statements stored.
        if (SupportTrans)
            conn->exec("begin");
        try {
            for (const Sql &s : batch)
                if (!s.isEmpty())
                    conn->exec(s);
            if (SupportTrans)
                conn->exec("commit");
            // A statement that began a transaction and left it open has stored nothing: the
            // pool would roll it back unseen, so the call must not report success.
            if (conn->inTransaction())
                throw DbError(QStringLiteral("The command left a transaction open; nothing it did was kept."));
        } catch (const DbError &) {
            // A rollback that itself fails is ignored; the rethrow below still carries the
            // original statement's message into ErrReturn.
            if (conn->inTransaction()) {
                try {
                    conn->exec("rollback");
                } catch (const DbError &) {
                    // The session is dropped by the pool; the server rolls back on its own.
                }
            }
            throw;
        }
    } catch (const DbError &e) {
        ErrReturn = e.message();
        return false;
    }
    remember(params);
    ErrReturn.clear();
    return true;
}

// Unlike OpenData, this shows nothing and lets a DbError reach the caller; remember runs only
// after exec has returned.
Recordset Adapter::query(const Sql &sql)
{
    const ConnectionParams params = connectionParams();
    PooledConnection conn(*m_pool, params);
    PgResult result = conn->exec(sql);
    remember(params);
    return Recordset(result, m_pool, params);
}

void Adapter::execute(const Sql &sql)
{
    const ConnectionParams params = connectionParams();
    PooledConnection conn(*m_pool, params);
    conn->exec(sql);
    remember(params);
}
