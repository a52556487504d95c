/*
 * Opens a libpq session from ConnectionParams and runs statements on it, either as plain query
 * text or through the extended protocol with QVariant values turned into text or binary
 * parameters. Each PGresult is owned by a PgResult, and a failed status becomes a DbError whose
 * last flag marks a lost connection. Pipeline mode sends several statements before reading their
 * answers: execPipeline does it in one go, while execAhead opens a pipeline that a later
 * finishPipeline or abandonPipeline must close. m_pending counts the answers still unread and is
 * -1 whenever no pipeline is open. Server notices are stored through a libpq callback only while
 * collecting is switched on.
 */
#include "PgConnection.h"

#include "Decimal.h"

#include <libpq-fe.h>

#include <QRegularExpression>
#include <charconv>
#include <vector>

namespace {

// Binary parameters are declared with this type so the server takes their raw bytes; text
// parameters get type 0 and the server infers their type.
constexpr Oid ByteaOid = 17;

QString cleanLibpqMessage(const char *raw)
{
    QString text = QString::fromUtf8(raw).trimmed();
    // libpq prefixes server messages with their severity ("ERROR:  ", "FATAL:  ").
    static const QRegularExpression severity(QStringLiteral("^(ERROR|FATAL|PANIC):\\s+"));
    // Only a severity prefix at the very start is removed: "FATAL:  password authentication
    // failed" becomes "password authentication failed".
    text.remove(severity);
    return text;
}

std::string doubleText(double v)
{
    char buf[64];
    // to_chars writes the shortest text that reads back as the same double (0.1 gives "0.1");
    // std::to_string, with six decimals, is used only if it fails.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::to_string(v);
}

/// Text form of a bound value; server infers the type as it would for a quoted literal.
struct Param {
    // The bytes sent to the server; they stay empty for NULL.
    std::string data;
    // A NULL parameter is passed to libpq as a null value pointer.
    bool null = false;
    // Selects libpq's binary format (1) and the bytea type for this parameter.
    bool binary = false;
};

Param toParam(const QVariant &v)
{
    Param p;
    // Both an invalid QVariant and a null one are sent as SQL NULL.
    if (!v.isValid() || v.isNull()) {
        p.null = true;
        return p;
    }
    // Decimal is a user type and is checked before the switch, so its exact digits go out as text
    // and not through a double.
    if (v.metaType() == QMetaType::fromType<Decimal>()) {
        p.data = v.value<Decimal>().toString().toStdString();
        return p;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        // The text "1"/"0" is accepted by a boolean column.
        p.data = v.toBool() ? "1" : "0";
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        p.data = doubleText(v.toDouble());
        break;
    case QMetaType::QDate:
        p.data = v.toDate().toString(Qt::ISODate).toStdString();
        break;
    case QMetaType::QDateTime:
        // Millisecond precision and no time zone: the server reads this as a local timestamp.
        p.data = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // The byte count is given explicitly, so embedded zero bytes stay in the binary value.
        p.data.assign(b.constData(), size_t(b.size()));
        p.binary = true;
        break;
    }
    default: {
        // A PostgreSQL text holds no NUL, and libpq would end the value at the first one,
        // storing only what came before it: the character goes, the rest of the text stays.
        QString text = v.toString();
        text.remove(QChar(0));
        p.data = text.toStdString();
    }
    }
    return p;
}

/// A statement's bound values as libpq's parallel arrays (they point into `params`).
struct BoundParams {
    // params is filled completely before any pointer is taken from it, because growing the vector
    // moves its strings and would leave earlier data() pointers dangling.
    std::vector<Param> params;
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;

    explicit BoundParams(const Sql &sql)
    {
        params.reserve(size_t(sql.values().size()));
        for (const QVariant &v : sql.values())
            params.push_back(toParam(v));
        for (const Param &p : params) {
            values.push_back(p.null ? nullptr : p.data.data());
            // libpq reads lengths only for binary parameters; text ones end at their terminating
            // zero.
            lengths.push_back(int(p.data.size()));
            formats.push_back(p.binary ? 1 : 0);
            types.push_back(p.binary ? ByteaOid : 0);
        }
    }
    // Copies are forbidden because a copy's pointer arrays would still point into the original's
    // strings.
    BoundParams(const BoundParams &) = delete;
    BoundParams &operator=(const BoundParams &) = delete;
    int count() const { return int(params.size()); }
};

} // namespace

QString ConnectionParams::describe() const
{
    QString s = QStringLiteral("host=%1").arg(host);
    // Port 0 is left out, so libpq uses its default.
    if (port)
        s += QStringLiteral(" port=%1").arg(port);
    s += QStringLiteral(" dbname=%1 user=%2").arg(database, user);
    return s;
}

void ConnectionParams::splitDataSource(const QString &dataSource, QString &host, int &port)
{
    // A host with no colon followed by digits: "db1:5433" gives db1 and 5433, while "db1" or "::1"
    // does not match and the whole text becomes the host with port 0.
    static const QRegularExpression withPort(QStringLiteral("^([^:]*):(\\d+)$"));
    const auto m = withPort.match(dataSource.trimmed());
    if (m.hasMatch()) {
        host = m.captured(1);
        port = m.captured(2).toInt();
    } else {
        host = dataSource.trimmed();
        port = 0;
    }
}

PgResult::~PgResult()
{
    if (m_res)
        PQclear(m_res);
}

PgResult &PgResult::operator=(PgResult &&other) noexcept
{
    // The self-assignment check keeps an object from clearing the result it would then go on
    // holding.
    if (this != &other) {
        if (m_res)
            PQclear(m_res);
        m_res = other.m_res;
        other.m_res = nullptr;
    }
    return *this;
}

int PgResult::rows() const { return m_res ? PQntuples(m_res) : 0; }
int PgResult::columns() const { return m_res ? PQnfields(m_res) : 0; }
bool PgResult::isNull(int row, int col) const { return PQgetisnull(m_res, row, col); }
QString PgResult::text(int row, int col) const
{
    // The explicit length is passed, and the text is decoded as UTF-8 to match the client_encoding
    // requested at connect.
    return QString::fromUtf8(PQgetvalue(m_res, row, col), PQgetlength(m_res, row, col));
}
qint64 PgResult::affectedRows() const
{
    const char *n = m_res ? PQcmdTuples(m_res) : "";
    // PQcmdTuples gives an empty string for commands that report no count, such as SET; these give
    // 0.
    return *n ? QByteArray(n).toLongLong() : 0;
}

QString PgResult::commandTag() const { return m_res ? QString::fromLatin1(PQcmdStatus(m_res)) : QString(); }

PgConnection::PgConnection(const ConnectionParams &params) : m_params(params)
{
    // These byte arrays must outlive PQconnectdbParams, because the values array points into them.
    const QByteArray host = params.host.toUtf8();
    const QByteArray port = params.port ? QByteArray::number(params.port) : QByteArray();
    const QByteArray db = params.database.toUtf8();
    const QByteArray user = params.user.toUtf8();
    const QByteArray password = params.password.toUtf8();
    const QByteArray timeout = QByteArray::number(params.connectTimeoutS);
    // A startup option that sets statement_timeout as the session default, so every statement is
    // bounded without a separate SET.
    const QByteArray options = "-c statement_timeout=" + QByteArray::number(params.statementTimeoutMs);

    std::vector<const char *> keys{"host", "dbname", "user", "password", "connect_timeout", "options",
                                   "application_name", "client_encoding"};
    std::vector<const char *> values{host.constData(), db.constData(), user.constData(), password.constData(),
                                     timeout.constData(), options.constData(), "Tillbook", "UTF8"};
    if (!port.isEmpty()) {
        keys.push_back("port");
        values.push_back(port.constData());
    }
    // The null entries end both keyword lists; with expand_dbname 0, dbname is taken literally and
    // never parsed as a connection string.
    keys.push_back(nullptr);
    values.push_back(nullptr);

    m_conn = PQconnectdbParams(keys.data(), values.data(), 0);
    // A null connection object means libpq could not allocate one; this is reported as a lost
    // (retryable) failure.
    if (!m_conn)
        throw DbError(QStringLiteral("Out of memory while connecting to the server."), {}, true);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString message = cleanLibpqMessage(PQerrorMessage(m_conn));
        // A failed connection object must still be finished; m_conn is reset so the destructor
        // does not finish it a second time.
        PQfinish(m_conn);
        m_conn = nullptr;
        // A server that answered the login with a refusal (password, rights, too many
        // connections) is there and has said why; one that is down, unreachable, starting or
        // stopping is away, and the caller may try again shortly.
        const bool refused = message.contains(QLatin1String("FATAL:"))
                             && !message.contains(QLatin1String("the database system is"));
        throw DbError(message, {}, !refused);
    }
    // `this` becomes the callback's argument, so the receiver is installed only once the
    // connection works, and the object must stay at this address.
    PQsetNoticeReceiver(m_conn, &PgConnection::noticeReceiver, this);
}

PgConnection::~PgConnection()
{
    if (m_conn)
        PQfinish(m_conn);
}

void PgConnection::noticeReceiver(void *self, const pg_result *res)
{
    // Only store: running SQL from inside libpq's callback would re-enter it.
    auto *conn = static_cast<PgConnection *>(self);
    // With collecting off, notices are simply dropped.
    if (!conn->m_collectNotices)
        return;
    const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    conn->m_notices.append(QString::fromUtf8(primary ? primary : ""));
}

QStringList PgConnection::takeNotices()
{
    QStringList out;
    // Swapping hands over the stored notices and leaves the list empty for the next batch.
    out.swap(m_notices);
    return out;
}

bool PgConnection::isBroken() const { return !m_conn || PQstatus(m_conn) != CONNECTION_OK; }

bool PgConnection::inTransaction() const
{
    // Inside a block, in a failed block, or with a command still active all count as in a
    // transaction; only idle does not.
    return m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

void PgConnection::throwError(const pg_result *res) const
{
    // A server error on a live connection has lost = false; only a broken link marks the error as
    // retryable.
    const bool lost = PQstatus(m_conn) != CONNECTION_OK;
    QString message;
    QString state;
    if (res) {
        if (const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY))
            message = QString::fromUtf8(primary);
        if (const char *s = PQresultErrorField(res, PG_DIAG_SQLSTATE))
            state = QString::fromLatin1(s);
    }
    // The message comes from the result's primary field, then from the connection's last error,
    // and finally from a fixed text.
    if (message.isEmpty())
        message = cleanLibpqMessage(PQerrorMessage(m_conn));
    if (message.isEmpty())
        message = QStringLiteral("The connection to the server was lost.");
    throw DbError(message, state, lost);
}

// Without values PQexec is used, which accepts several statements separated by semicolons; with
// values the single-statement extended protocol is used.
PgResult PgConnection::exec(const Sql &sql) { return run(sql, !sql.values().isEmpty()); }

PgResult PgConnection::execSingle(const Sql &sql) { return run(sql, true); }

PgResult PgConnection::run(const Sql &sql, bool single)
{
    const QByteArray text = sql.statement().toUtf8();
    PGresult *raw = nullptr;
    if (!single) {
        raw = PQexec(m_conn, text.constData());
    } else {
        const BoundParams bound(sql);
        raw = PQexecParams(m_conn, text.constData(), bound.count(), bound.types.data(), bound.values.data(),
                           bound.lengths.data(), bound.formats.data(), 0);
    }
    // The result is wrapped at once, so it is freed on every throw path below.
    PgResult result(raw);
    // A null result (no memory, or the link gone) is treated as a fatal error.
    const auto status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status == PGRES_COPY_OUT || status == PGRES_COPY_IN || status == PGRES_COPY_BOTH) {
        // No caller streams data in or out of the server; a COPY that reached it (a stored text,
        // a report template) is ended before anything else runs on the session.
        endCopy(status);
        throw DbError(QStringLiteral("COPY cannot run here."));
    }
    // An empty query string is accepted and gives an empty result.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
        throwError(raw);
    return result;
}

void PgConnection::endCopy(int status)
{
    // COPY IN is ended with an error message, so the server aborts it; COPY OUT rows are read and
    // thrown away.
    if (status == PGRES_COPY_IN || status == PGRES_COPY_BOTH)
        PQputCopyEnd(m_conn, "refused");
    if (status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
        char *row = nullptr;
        // In blocking mode PQgetCopyData returns a positive length per row and -1 at the end, so
        // the loop stops at the end or on an error.
        while (PQgetCopyData(m_conn, &row, 0) > 0)
            PQfreemem(row);
    }
    // The remaining results are read until none is left, which returns the connection to idle.
    while (PGresult *rest = PQgetResult(m_conn))
        PQclear(rest);
}

void PgConnection::execAll(const QList<Sql> &batch)
{
    // exec throws on the first failure, so later statements never run; no transaction is opened
    // here.
    for (const Sql &sql : batch)
        exec(sql);
}

std::vector<PgResult> PgConnection::execPipeline(const QList<Sql> &batch)
{
    // The statements go out together and their answers come back together: one round trip. A
    // statement that fails makes the server skip the rest (they come back "aborted").
    if (PQenterPipelineMode(m_conn) != 1)
        throwError(nullptr);
    // Zero pending answers marks the pipeline as open.
    m_pending = 0;
    if (!sendQueued(batch) || PQpipelineSync(m_conn) != 1)
        throwSendError();
    std::vector<PgResult> results;
    PgResult failure;
    // results keeps one entry per statement in order: empty for the one that failed, and the
    // aborted result for those the server skipped.
    readAnswers(batch.size(), &results, failure);
    // The sync was already sent, so closing only drains what is left.
    closePipeline(true);
    // The error is thrown only after the pipeline is closed, so the connection can be used again.
    if (failure.get() || PQstatus(m_conn) != CONNECTION_OK)
        throwError(failure.get());
    return results;
}

PgResult PgConnection::execAhead(const QList<Sql> &now, const QList<Sql> &ahead)
{
    if (PQenterPipelineMode(m_conn) != 1)
        throwError(nullptr);
    m_pending = 0;
    // The flush request makes the server send the answers of `now` at once instead of holding
    // them until the sync.
    if (!sendQueued(now) || PQsendFlushRequest(m_conn) != 1 || !sendQueued(ahead) || PQflush(m_conn) != 0)
        throwSendError();
    std::vector<PgResult> results;
    PgResult failure;
    // Only the answers of `now` are read; those of `ahead` stay pending and the pipeline stays
    // open.
    readAnswers(now.size(), &results, failure);
    if (failure.get() || PQstatus(m_conn) != CONNECTION_OK) {
        // With no sync sent yet, closing sends one and drains the skipped `ahead` answers.
        closePipeline(false);
        throwError(failure.get());
    }
    // The answer of the last statement of `now`, so `now` must hold at least one statement.
    return std::move(results.back());
}

std::vector<PgResult> PgConnection::finishPipeline(const QList<Sql> &rest)
{
    if (!pipelineOpen())
        throw DbError(QStringLiteral("No pipeline is open."));
    if (!sendQueued(rest) || PQpipelineSync(m_conn) != 1)
        throwSendError();
    PgResult failure;
    // The answers still pending for `ahead` come first: they are read and dropped, but a failure
    // among them is kept.
    readAnswers(m_pending - rest.size(), nullptr, failure);
    std::vector<PgResult> results;
    readAnswers(rest.size(), &results, failure);
    closePipeline(true);
    if (failure.get() || PQstatus(m_conn) != CONNECTION_OK)
        throwError(failure.get());
    return results;
}

void PgConnection::abandonPipeline()
{
    if (pipelineOpen())
        closePipeline(false);
}

bool PgConnection::sendQueued(const QList<Sql> &batch)
{
    for (const Sql &sql : batch) {
        const QByteArray text = sql.statement().toUtf8();
        // Each statement uses the extended protocol even without values, so each text must hold
        // exactly one statement.
        const BoundParams bound(sql);
        if (PQsendQueryParams(m_conn, text.constData(), bound.count(), bound.types.data(), bound.values.data(),
                              bound.lengths.data(), bound.formats.data(), 0)
            != 1)
            return false;
        // Only statements actually sent are counted as pending.
        ++m_pending;
    }
    return true;
}

void PgConnection::readAnswers(qsizetype count, std::vector<PgResult> *results, PgResult &failure)
{
    for (qsizetype i = 0; i < count && m_pending > 0; ++i) {
        PgResult result;
        // One statement's answer is a series of results ending in a null; the last result that is
        // not the kept failure becomes its answer.
        while (PGresult *raw = PQgetResult(m_conn)) {
            const auto status = PQresultStatus(raw);
            // Only the first failure is kept; aborted answers of skipped statements are ordinary
            // results.
            if (!failure.get() && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY
                && status != PGRES_PIPELINE_ABORTED)
                failure = PgResult(raw);
            else
                result = PgResult(raw);
        }
        --m_pending;
        // On a lost link nothing more can be read: pending drops to 0 and results stays shorter
        // than requested.
        if (PQstatus(m_conn) != CONNECTION_OK) {
            m_pending = 0;
            return;
        }
        if (results)
            results->push_back(std::move(result));
    }
}

void PgConnection::closePipeline(bool syncSent)
{
    if (PQstatus(m_conn) == CONNECTION_OK) {
        // When no sync was sent yet it is sent now; if sending fails, reading is skipped and
        // pipeline mode is left directly.
        if (syncSent || PQpipelineSync(m_conn) == 1) {
            PgResult ignored;
            readAnswers(m_pending, nullptr, ignored);
            // The sync's own answer ends the pipeline (two empty answers in a row: nothing is
            // queued any more).
            int empty = 0;
            // The loop stops at the sync's answer, after two null answers in a row, or when the
            // link breaks.
            while (PQstatus(m_conn) == CONNECTION_OK && empty < 2) {
                PGresult *raw = PQgetResult(m_conn);
                if (!raw) {
                    ++empty;
                    continue;
                }
                empty = 0;
                const bool sync = PQresultStatus(raw) == PGRES_PIPELINE_SYNC;
                PQclear(raw);
                if (sync)
                    break;
            }
        }
    }
    // Pipeline mode is left on every path, and -1 marks the pipeline as closed.
    PQexitPipelineMode(m_conn);
    m_pending = -1;
}

void PgConnection::throwSendError()
{
    // The link broke while sending: nothing more can be read back.
    const QString message = cleanLibpqMessage(PQerrorMessage(m_conn));
    // Pipeline mode is left and the pending count reset before throwing, so pipelineOpen() reports
    // false.
    PQexitPipelineMode(m_conn);
    m_pending = -1;
    throw DbError(message.isEmpty() ? QStringLiteral("The connection to the server was lost.") : message, {}, true);
}
