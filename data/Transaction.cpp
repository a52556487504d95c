#include "Transaction.h"

#include "Adapter.h"
#include "AppContext.h"
#include "NumberText.h"
#include "ConnectionPool.h"
#include "Ui.h"

const char *const Transaction::NoServerMessage =
    "Sem ligacao ao servidor da loja. Nada foi registado: tente de novo dentro de momentos.";

Transaction::Transaction(QObject *parent) : QObject(parent) {}

bool Transaction::IsConnectionLoss(const DbError &error)
{
    // Class 08: connection exceptions; 57P01-57P03: the server is shutting down, crashed or
    // is still starting.
    const QString &state = error.sqlState();
    return error.connectionLost() || state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P"));
}

Transaction::~Transaction()
{
    // Never leave a half posting behind: an open transaction is rolled back.
    RollBackAll();
}

qint32 Transaction::ParseReturnID(const QString &message)
{
    const qsizetype underscore = message.indexOf(QLatin1Char('_'));
    const QString head = underscore >= 0 ? message.left(underscore) : message;
    try {
        return toInt32(ReadNumber(head));
    } catch (const OverflowError &) {
        return 0;
    }
}

bool Transaction::Connect()
{
    closeConnection();
    try {
        const Adapter *adapter = AppContext.Adapter.get();
        if (!adapter || adapter->ConnectionString().isEmpty())
            throw DbError(QStringLiteral("No DB connection were found."));
        m_pool = adapter->pool();
        m_cn = m_pool->acquire(adapter->lastParams());
        m_connected = true;
        m_cn->setCollectNotices(true);
        // The session's limits and the transaction's start go out with the first statement, in
        // the same round trip (see send()).
        m_prologuePending = true;
        m_inTransaction = true;
        return true;
    } catch (const std::exception &e) {
        // libpq's own text about an unreachable server means nothing to a cashier.
        const auto *db = dynamic_cast<const DbError *>(&e);
        m_connectionLost = db && IsConnectionLoss(*db);
        m_errorDescription = m_connectionLost ? QString::fromUtf8(NoServerMessage) : ErrorText(e);
        Ui::get().message(m_errorDescription);
        closeConnection();
        emit Faileur(m_errorDescription);
        m_inError = true;
        return false;
    }
}

void Transaction::ExecQuery(const Sql &StrSQL, bool ShowError)
{
    if (!m_connected || !m_cn) {
        closeConnection();
        m_errorDescription = QStringLiteral("No DB connection were found.");
        m_inError = true;
        emit Faileur(QStringLiteral("Connection Lost"));
        return;
    }
    if (!m_inTransaction) {
        closeConnection();
        emit Faileur(QStringLiteral("No Transaction Found"));
        return;
    }

    QStringList notices;
    try {
        m_cn->takeNotices();
        send(StrSQL);
        notices = m_cn->takeNotices();
    } catch (const DbError &e) {
        failStatement(e, ShowError);
        return;
    }

    // The messages are handled in the order the server sent them; a handler may run further
    // statements here, or commit or roll back, after which this call touches nothing more.
    const quint64 generation = m_generation;
    for (const QString &message : notices) {
        m_returnId = ParseReturnID(message);
        if (m_returnId == 0)
            continue;
        try {
            emit ReturnIDReceived(m_returnId);
        } catch (const std::exception &e) {
            // A handler that breaks off mid-posting must not leave the header stored.
            if (m_generation == generation)
                failStatement(DbError(ErrorText(e)), ShowError);
            return;
        }
        if (m_generation != generation || !m_cn)
            return;
    }
}

Recordset Transaction::Query(const Sql &sql)
{
    if (!m_cn || !m_inTransaction)
        throw DbError(QStringLiteral("No Transaction Found"));
    try {
        return Recordset(send(sql));
    } catch (const DbError &e) {
        failStatement(e, false);
        throw;
    }
}

Recordset Transaction::QueryAhead(const Sql &sql, const Sql &ahead)
{
    if (!m_cn || !m_inTransaction)
        throw DbError(QStringLiteral("No Transaction Found"));
    try {
        return Recordset(m_cn->execAhead(takePrologue() << sql, {ahead}));
    } catch (const DbError &e) {
        failStatement(e, false);
        throw;
    }
}

void Transaction::failStatement(const DbError &error, bool showError)
{
    m_errorDescription = error.message();
    m_errorState = error.sqlState();
    m_connectionLost = IsConnectionLoss(error);
    m_inError = true;
    RollBackAll();
    emit Faileur(m_errorDescription);
    if (showError)
        Ui::get().message(m_errorDescription, Ui::Icon::Warning);
}

QList<Sql> Transaction::takePrologue()
{
    if (!m_prologuePending)
        return {};
    m_prologuePending = false;
    return {Sql::text(QStringLiteral("select set_config('statement_timeout', '%1', false), "
                                     "set_config('lock_timeout', '%2', false), "
                                     "set_config('idle_in_transaction_session_timeout', '%3', false)")
                          .arg(StatementTimeoutMs)
                          .arg(m_lockTimeoutMs)
                          .arg(IdleTimeoutMs)),
            Sql("begin isolation level read committed")};
}

PgResult Transaction::send(const Sql &sql)
{
    QList<Sql> batch = takePrologue();
    if (batch.isEmpty())
        return m_cn->exec(sql);
    if (sql.values().isEmpty()) {
        // A text without values may be a script of several statements, which only goes alone.
        m_cn->execPipeline(batch);
        return m_cn->exec(sql);
    }
    std::vector<PgResult> results = m_cn->execPipeline(batch << sql);
    return std::move(results.back());
}

void Transaction::CommitAll() { CommitWith(Sql()); }

void Transaction::CommitWith(const Sql &last)
{
    try {
        if (!m_cn)
            throw DbError(QStringLiteral("No DB connection were found."));
        QList<Sql> batch = takePrologue();
        if (!last.isEmpty())
            batch << last;
        if (m_cn->pipelineOpen())
            m_cn->finishPipeline(batch << Sql("commit")); // behind what QueryAhead left running
        else if (batch.isEmpty())
            m_cn->exec("commit");
        else
            m_cn->execPipeline(batch << Sql("commit"));
        m_inTransaction = false;
        closeConnection();
    } catch (const DbError &e) {
        // Sent but unanswered: the server may have committed before the line broke.
        m_outcomeUnknown = IsConnectionLoss(e);
        failStatement(e, false);
        return;
    }
    try {
        emit Succeed();
    } catch (const std::exception &e) {
        // The commit stands; the owner's own failure is only reported.
        m_errorDescription = ErrorText(e);
        Ui::get().message(m_errorDescription);
    }
}

void Transaction::RollBackAll()
{
    if (m_prologuePending) {
        m_prologuePending = false; // nothing was sent: nothing to roll back
        m_inTransaction = false;
    }
    if (m_cn && m_inTransaction) {
        try {
            m_cn->abandonPipeline();
            m_cn->exec("rollback");
        } catch (const DbError &) {
            // A broken session has nothing left to roll back on the server.
        }
    }
    closeConnection();
}

void Transaction::closeConnection()
{
    if (m_cn) {
        ++m_generation;
        m_cn->setCollectNotices(false);
        m_cn->takeNotices();
        if (m_pool)
            m_pool->release(std::move(m_cn));
        m_cn.reset();
    }
    m_connected = false;
    m_inTransaction = false;
}
