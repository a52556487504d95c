#pragma once

#include "DbError.h"
#include "Sql.h"

#include <QString>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;

/// Where and as whom to connect. The password never appears in describe().
struct ConnectionParams {
    QString host;          ///< host name, address or socket directory
    int port = 0;          ///< 0: libpq's default
    QString database;
    QString user;
    QString password;
    int statementTimeoutMs = 30000; ///< session default for every statement
    int connectTimeoutS = 30;

    /// "host=... port=... dbname=... user=..." — everything but the password.
    [[nodiscard]] QString describe() const;
    /// Splits a data source "host" or "host:port" into host and port.
    static void splitDataSource(const QString &dataSource, QString &host, int &port);

    bool operator==(const ConnectionParams &) const = default;
};

/// Owns one PGresult.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result *res) : m_res(res) {}
    ~PgResult();
    PgResult(PgResult &&other) noexcept : m_res(other.m_res) { other.m_res = nullptr; }
    PgResult &operator=(PgResult &&other) noexcept;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;

    [[nodiscard]] pg_result *get() const { return m_res; }
    [[nodiscard]] int rows() const;
    [[nodiscard]] int columns() const;
    [[nodiscard]] bool isNull(int row, int col) const;
    [[nodiscard]] QString text(int row, int col) const;
    /// Number of rows an INSERT/UPDATE/DELETE touched.
    [[nodiscard]] qint64 affectedRows() const;
    /// The server's tag of the statement that made this result ("SELECT 3", "UPDATE 1", "SET").
    [[nodiscard]] QString commandTag() const;

private:
    pg_result *m_res = nullptr;
};

/// One libpq connection (RAII). Throws DbError on every failure.
class PgConnection {
public:
    /// Opens the connection. @throw DbError when the server refuses or cannot be reached.
    explicit PgConnection(const ConnectionParams &params);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    /// Runs one statement; without bound values the text may hold several statements.
    /// @throw DbError with the server's message.
    PgResult exec(const Sql &sql);
    /// Runs exactly one statement, never a script, even without bound values (the extended
    /// protocol refuses "select 1; update ..."). @throw DbError with the server's message.
    PgResult execSingle(const Sql &sql);
    /// Runs several statements in order on this connection; stops at the first failure.
    void execAll(const QList<Sql> &batch);
    /// Sends several statements at once and reads their answers (one round trip); the server
    /// skips the statements after one that fails. Their results, in order.
    /// @throw DbError with the first failure's message
    std::vector<PgResult> execPipeline(const QList<Sql> &batch);
    /// Sends `now`, then `ahead`, and answers with the result of the last of `now` as soon as
    /// the server has it: the server goes on with `ahead` while the caller works on the answer.
    /// The pipeline stays open until finishPipeline or abandonPipeline; a failure of `now`
    /// closes it. @throw DbError with the first failure's message
    PgResult execAhead(const QList<Sql> &now, const QList<Sql> &ahead);
    /// Sends `rest` behind what execAhead left running and closes the pipeline: the results of
    /// `rest`, in order. @throw DbError with the first failure's message (of `ahead` or `rest`)
    std::vector<PgResult> finishPipeline(const QList<Sql> &rest);
    /// Closes an open pipeline and drops what it still had to answer (the caller rolls back).
    void abandonPipeline();
    [[nodiscard]] bool pipelineOpen() const { return m_pending >= 0; }

    [[nodiscard]] bool isBroken() const;
    [[nodiscard]] bool inTransaction() const;
    [[nodiscard]] const ConnectionParams &params() const { return m_params; }
    [[nodiscard]] pg_conn *raw() const { return m_conn; }

    /// Informational messages (RAISE NOTICE/INFO/WARNING) received since the last take.
    QStringList takeNotices();
    /// Whether notices are kept at all; the pool's connections keep none.
    void setCollectNotices(bool on) { m_collectNotices = on; }

private:
    static void noticeReceiver(void *self, const pg_result *res);
    PgResult run(const Sql &sql, bool single);
    /// Ends a COPY the server started, so that the session is usable again.
    void endCopy(int status);
    [[noreturn]] void throwError(const pg_result *res) const;
    /// Pipeline mode: queues the statements. False when the link broke while sending.
    bool sendQueued(const QList<Sql> &batch);
    /// Reads the answers of `count` queued statements; the first failure goes to `failure`.
    void readAnswers(qsizetype count, std::vector<PgResult> *results, PgResult &failure);
    /// Sends the sync (unless sent), reads what is still queued and leaves pipeline mode.
    void closePipeline(bool syncSent);
    [[noreturn]] void throwSendError();

    ConnectionParams m_params;
    /// Statements sent in an open pipeline whose answers were not read yet; -1: no pipeline.
    qsizetype m_pending = -1;
    pg_conn *m_conn = nullptr;
    QStringList m_notices;
    bool m_collectNotices = false;
};
