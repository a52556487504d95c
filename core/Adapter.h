#pragma once

#include "ConnectionPool.h"
#include "Recordset.h"
#include "Sql.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <memory>

/// The one way screens read and write the shop database with single statements.
///
/// Each call connects to the server and database that AppContext names at that moment (so a
/// change of server entry takes effect on the next call) with the login of the settings
/// Database/User and the adapter's Password. Sessions come from a small pool: a call never sees
/// anything a previous call left behind.
class Adapter {
public:
    Adapter();
    ~Adapter();
    Adapter(const Adapter &) = delete;
    Adapter &operator=(const Adapter &) = delete;

    /// Opens a client-side result for a query. On failure shows the server's text in an error
    /// box (the only member that shows anything), leaves ObjRs empty and returns false.
    bool OpenData(std::unique_ptr<Recordset> &ObjRs, const Sql &SQL, QString &ErrReturn);

    /// Runs one statement (or a script without values). Shows nothing; a failure comes back in
    /// ErrReturn, and so does a statement that leaves a transaction open (its work is rolled back). SupportTrans wraps it in a transaction. Every statement may run 30 seconds
    /// whatever CommandTimeOut asks; LngRecordsEffected is never written.
    bool Exec(const Sql &SQL, QString &ErrReturn, qint32 &LngRecordsEffected, bool SupportTrans, qint16 CommandTimeOut);
    /// Runs several statements in order on one session; with SupportTrans all or none stay.
    bool Exec(const QList<Sql> &batch, QString &ErrReturn, qint32 &LngRecordsEffected, bool SupportTrans,
              qint16 CommandTimeOut);

    /// Always true: the program does not probe the network before a call.
    bool IsOnline(QString &IPAddress);

    [[nodiscard]] QString Password() const { return m_password; }
    void SetPassword(const QString &password) { m_password = password; }
    /// Logs in as `user` instead of the setting Database/User ("" = the setting); tools use it.
    void SetUser(const QString &user) { m_user = user; }
    /// Where the last successful call connected ("host=... port=... dbname=... user=..."; no
    /// password); "" before the first success.
    [[nodiscard]] QString ConnectionString() const;

    // For code that prefers exceptions to out-parameters (report engine, tools).
    /// The connection the next call would make.
    [[nodiscard]] ConnectionParams connectionParams() const;
    /// The same server and database under the login report templates run as (settings
    /// Database/ReportUser and Database/ReportPassword, else this adapter's password): a login
    /// that may only read what reports read.
    [[nodiscard]] ConnectionParams reportConnectionParams() const;
    /// @throw DbError
    [[nodiscard]] Recordset query(const Sql &sql);
    /// @throw DbError
    void execute(const Sql &sql);
    [[nodiscard]] const std::shared_ptr<ConnectionPool> &pool() const { return m_pool; }
    /// The parameters of the last successful call; Transaction connects with them.
    [[nodiscard]] ConnectionParams lastParams() const;

    /// Statement limit of every session, in milliseconds (30 s).
    static constexpr int StatementTimeoutMs = 30000;

private:
    /// Notes where a call succeeded. Several tills' threads may share one adapter (the fault
    /// driver runs them so), hence the lock.
    void remember(const ConnectionParams &params);

    mutable QMutex m_mutex;
    QString m_password;
    QString m_user;
    QString m_connectionString;
    ConnectionParams m_lastParams;
    std::shared_ptr<ConnectionPool> m_pool;
};
