#pragma once

#include "PgConnection.h"
#include "Recordset.h"
#include "Sql.h"

#include <QObject>
#include <QString>
#include <memory>

class ConnectionPool;

/// A posting of several statements in one server transaction on one session.
///
/// The owner connects, sends the header statement, and learns the new document's number from
/// the server's informational message (RAISE NOTICE '57_1') through ReturnIDReceived, raised
/// before ExecQuery returns; inside that handler it sends the dependent statements and commits.
/// Any failure rolls everything back and raises Faileur. InError never clears: use a new object
/// for every posting.
class Transaction final : public QObject {
    Q_OBJECT
public:
    explicit Transaction(QObject *parent = nullptr);
    ~Transaction() override;
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    /// Opens a session where the adapter last connected and begins a transaction.
    bool Connect();
    /// How long this posting waits for a row another posting holds (before Connect).
    void setLockTimeoutMs(int ms) { m_lockTimeoutMs = ms; }
    /// Runs a statement inside the open transaction.
    void ExecQuery(const Sql &StrSQL, bool ShowError = false);
    /// Reads rows inside the open transaction (what the posting itself wrote).
    /// @throw DbError; the transaction is then rolled back and Faileur raised.
    [[nodiscard]] Recordset Query(const Sql &sql);
    /// As Query, and sends `ahead` right behind `sql`: the server runs it while the caller
    /// works on the rows. Its outcome is known at CommitWith, which fails if `ahead` failed.
    /// @throw DbError; the transaction is then rolled back and Faileur raised.
    [[nodiscard]] Recordset QueryAhead(const Sql &sql, const Sql &ahead);
    /// Commits, closes and raises Succeed.
    void CommitAll();
    /// Runs `last` and commits in one round trip (the commit only when `last` succeeded), closes
    /// and raises Succeed; a failure of either rolls back and raises Faileur.
    void CommitWith(const Sql &last);
    /// Rolls back and closes; raises nothing.
    void RollBackAll();

    [[nodiscard]] qint32 ReturnID() const { return m_returnId; }
    [[nodiscard]] bool InError() const { return m_inError; }
    [[nodiscard]] QString ErrorDescription() const { return m_errorDescription; }
    /// SQLSTATE of the failure, "" when it did not come from the server.
    [[nodiscard]] QString ErrorState() const { return m_errorState; }
    /// The commit was sent but its answer never came (the connection broke): the server may or
    /// may not have stored the posting. Only asking the server tells.
    [[nodiscard]] bool OutcomeUnknown() const { return m_outcomeUnknown; }
    /// The failure was the server going away (restarted, session ended, network down) rather
    /// than something the posting did.
    [[nodiscard]] bool ConnectionLost() const { return m_connectionLost; }

    /// What a user is told when the server cannot be reached at all.
    static const char *const NoServerMessage;
    /// Whether a failure means the link to the server is gone.
    [[nodiscard]] static bool IsConnectionLoss(const DbError &error);

    /// The number an informational message carries: "57_1" gives 57, "0_5" or "abc" give 0.
    [[nodiscard]] static qint32 ParseReturnID(const QString &message);

    /// Statement limit inside a posting, in milliseconds.
    static constexpr int StatementTimeoutMs = 15000;
    /// Longest wait for a row another posting holds (a document series, an item's stock): the
    /// attempt then fails instead of keeping its till waiting, and PostingRetry may try again.
    static constexpr int LockTimeoutMs = 2000;
    /// A posting whose workstation went silent mid-way is rolled back by the server after this
    /// long, so that its locks never keep the other tills waiting.
    static constexpr int IdleTimeoutMs = 30000;

signals:
    void Succeed();
    void Faileur(const QString &StrErrDescripion);
    void ReturnIDReceived(qint32 LngReturnID);

private:
    void closeConnection();
    /// Runs a statement; the first one of the transaction carries the session's limits and the
    /// begin with it. @throw DbError
    PgResult send(const Sql &sql);
    /// The session's limits and the begin, once: empty when they went out already.
    [[nodiscard]] QList<Sql> takePrologue();
    void failStatement(const DbError &error, bool showError);

    std::shared_ptr<ConnectionPool> m_pool;
    std::unique_ptr<PgConnection> m_cn;
    int m_lockTimeoutMs = LockTimeoutMs;
    bool m_connected = false;
    bool m_inTransaction = false;
    bool m_prologuePending = false; ///< limits and begin not sent yet
    quint64 m_generation = 0; ///< bumped whenever the session is closed
    qint32 m_returnId = 0;
    bool m_inError = false;
    QString m_errorDescription;
    QString m_errorState;
    bool m_outcomeUnknown = false;
    bool m_connectionLost = false;
};
