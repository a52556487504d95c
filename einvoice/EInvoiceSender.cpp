/*
 * Drives the queue of documents to the tax authority from a single-shot timer, with one sender per
 * database holding a session advisory lock. Each tick checks the lock and an administrator's
 * send-now request, and enters contingency when the service has been out long enough. It then
 * takes at most one network step: poll a sent request's status, send a batch of pending rows, or
 * probe the service after a failure. m_busy stays set while a reply is awaited, and m_generation
 * lets stop() make replies still in flight do nothing. Queue rows go from 'P' to 'S' when a
 * request is accepted, then to 'V' or 'I' from the status answer, or back to 'P' to go again.
 */
#include "EInvoiceSender.h"

#include "DbError.h"
#include "EInvoiceDocuments.h"
#include "Recordset.h"

#include <QTimer>

namespace {

/// The session lock that makes one sender per shop ("TillAGT1").
constexpr qint64 LeaderLockKey = 0x54696C6C41475431LL;
/// How long a sender that is not the shop's waits before asking again.
constexpr int StandByMs = 5000;

/// The service's errors about a whole request that say the shop's set-up is wrong, not the
/// request: every request would be refused the same way until an administrator acts.
bool setUpRefusal(const AgtReply &reply)
{
    // True when any error carries one of these codes, or the HTTP status is 401 or 403. onStatus
    // uses it to tell a set-up refusal from a request the service does not know.
    static const QStringList codes = {QStringLiteral("E01"), QStringLiteral("E04"), QStringLiteral("E05"),
                                      QStringLiteral("E06"), QStringLiteral("E30")};
    for (const AgtError &e : reply.errors)
        if (codes.contains(e.code))
            return true;
    return reply.httpStatus == 401 || reply.httpStatus == 403;
}

// One line per error, "code text", or the text alone when the code is empty; entries with neither
// are skipped. E.g. [{"idError":"A1","descriptionError":"texto"},{}] gives "A1 texto". When no
// line results, a fixed message is returned instead of an empty text.
QString errorLines(const AgtJson &errorList)
{
    QStringList lines;
    for (qsizetype i = 0; i < errorList.size(); ++i) {
        const AgtJson &e = errorList.at(i);
        const QString code = e["idError"].string();
        const QString text = e["descriptionError"].string();
        if (!code.isEmpty() || !text.isEmpty())
            lines << (code.isEmpty() ? text : code + QLatin1Char(' ') + text);
    }
    return lines.isEmpty() ? QStringLiteral("O servico da AGT nao indicou o erro.") : lines.join(QLatin1Char('\n'));
}

} // namespace

// The timer is single-shot, so each path through tick and each reply callback must call schedule
// again, or sending stops.
EInvoiceSender::EInvoiceSender(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_client(new AgtClient(m_options.endpoint, this)),
      m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &EInvoiceSender::tick);
}

// stop() also drops the database session, which releases the lock.
EInvoiceSender::~EInvoiceSender() { stop(); }

// The first tick runs from the event loop once the zero-length timer fires, not inside start.
void EInvoiceSender::start()
{
    m_running = true;
    schedule(0);
}

// Incrementing m_generation makes any reply callback already in flight return without touching
// state. m_busy is cleared here because those callbacks will no longer clear it.
void EInvoiceSender::stop()
{
    m_running = false;
    ++m_generation;
    m_busy = false;
    if (m_timer)
        m_timer->stop();
    dropDatabase();
}

// Lifts a failure pause and ticks at once unless a reply is awaited; that reply's callback
// schedules the next tick anyway.
void EInvoiceSender::wake()
{
    m_pausedUntil = QDateTime();
    if (m_running && !m_busy)
        schedule(0);
}

// Does nothing once stopped, so callbacks that outlive stop() cannot restart the timer; a negative
// wait becomes 0.
void EInvoiceSender::schedule(int ms)
{
    if (m_running)
        m_timer->start(std::max(0, ms));
}

// Keeps a connection that is still healthy; otherwise it opens a new one and tries the advisory
// lock without waiting. PostgreSQL returns the boolean as the text "t". A sender that did not get
// the lock drops its connection and returns false, and tick tries again after StandByMs, so
// another sender can take over once the lock holder's session ends.
bool EInvoiceSender::ensureDatabase()
{
    if (m_db && !m_db->isBroken())
        return true;
    dropDatabase();
    try {
        m_db = std::make_unique<PgConnection>(m_options.database);
        const PgResult r = m_db->execSingle(Sql() << "select pg_try_advisory_lock(" << LeaderLockKey << ")");
        m_leader = r.text(0, 0) == QLatin1String("t");
    } catch (const DbError &) {
        m_leader = false;
    }
    if (!m_leader)
        dropDatabase();
    return m_leader;
}

void EInvoiceSender::dropDatabase()
{
    m_db.reset(); // ends the session, and with it the sender's lock
    m_leader = false;
}

// Sends begin, the statements and commit as one batch. On a DbError it rolls back if the
// connection is usable and still inside a transaction, then rethrows so the caller's own handling
// runs.
void EInvoiceSender::transaction(const QList<Sql> &statements)
{
    QList<Sql> batch;
    batch << Sql("begin") << statements << Sql("commit");
    try {
        m_db->execAll(batch);
    } catch (const DbError &) {
        if (m_db && !m_db->isBroken() && m_db->inTransaction())
            m_db->exec(Sql("rollback"));
        throw;
    }
}

void EInvoiceSender::tick()
{
    // While a reply is awaited, its callback schedules the next tick.
    if (!m_running || m_busy)
        return;
    if (!ensureDatabase()) {
        schedule(StandByMs);
        return;
    }
    try {
        // An administrator's "Enviar agora" ends a pause.
        Recordset state(m_db->execSingle(
            "select SendNowAt is not null and SendNowAt > coalesce(SendNowSeen, '-infinity') as Asked from EInvoiceState"));
        state.moveFirst();
        if (state.recordCount() > 0 && state.flag(QStringLiteral("Asked"))) {
            // Asked is true only when SendNowAt is newer than SendNowSeen; copying it across makes
            // each request to send now count once.
            m_db->execSingle("update EInvoiceState set SendNowSeen = SendNowAt where ID = 1");
            m_pausedUntil = QDateTime();
        }
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Checked before the pause, so contingency starts on time even while the sender is paused.
        enterContingencyIfDue(now);
        if (m_pausedUntil.isValid() && now < m_pausedUntil) {
            // Waits until the pause ends, but at most idleMs and, during an outage, no later than
            // the moment contingency is due. E.g. with contingencyAfterMs 60000 and an outage that
            // is 45000 ms old, the wait is capped at 15000.
            int wait = int(std::min<qint64>(now.msecsTo(m_pausedUntil), m_options.idleMs));
            if (m_outageSince)
                wait = int(std::min<qint64>(wait, std::max<qint64>(0, m_options.contingencyAfterMs - m_outageSince->msecsTo(now))));
            schedule(wait);
            return;
        }
        // Taken before any work is posted. If nothing is due, a sender that is still in doubt
        // probes the service to learn whether it answers again.
        const bool inDoubt = m_outageSince.has_value() || m_pausedUntil.isValid();
        // At most one request is posted per tick, and a due status poll comes before new sends.
        if (pollDue() || sendDue())
            return;
        if (inDoubt) {
            probe();
            return;
        }
        // The next tick comes when the earliest pending or sent row is due, in milliseconds and
        // not below 0, capped at idleMs. min over no rows is null, which gives idleMs.
        Recordset next(m_db->execSingle(
            "select greatest(0, extract(epoch from min(NextAttemptAt) - localtimestamp) * 1000)::integer as Ms "
            "from EInvoiceQueue where Status in ('P', 'S')"));
        next.moveFirst();
        const int ms = next.isNull(QStringLiteral("Ms")) ? m_options.idleMs
                                                           : std::min(m_options.idleMs, next.value(QStringLiteral("Ms")).toInt());
        schedule(ms);
    } catch (const DbError &) {
        // The database went away or refused: nothing was lost, the queue is still there.
        if (!m_db || m_db->isBroken())
            dropDatabase();
        schedule(StandByMs);
    } catch (const EInvoiceError &e) {
        // E.g. signing with a public key fails here the same way on each attempt: the message is
        // stored and sending pauses for maxPauseMs.
        setLastError(e.message());
        m_pausedUntil = QDateTime::currentDateTimeUtc().addMSecs(m_options.maxPauseMs);
        schedule(m_options.idleMs);
    }
}

// Picks the request whose earliest row is due first, builds its obterEstado and posts it. A
// DbError while applying the answer drops the connection, so the next tick reconnects.
bool EInvoiceSender::pollDue()
{
    Recordset due(m_db->execSingle("select RequestID from EInvoiceQueue where Status = 'S' and NextAttemptAt <= localtimestamp "
                                   "group by RequestID order by min(NextAttemptAt) limit 1"));
    if (due.recordCount() == 0)
        return false;
    due.moveFirst();
    const QString requestId = due.text(QStringLiteral("RequestID"));
    const AgtJson request = m_options.builder->getStatus(requestId);
    m_busy = true;
    const int generation = m_generation;
    m_client->post(QString::fromLatin1(AgtService::GetStatus), request, [this, generation, requestId](const AgtReply &r) {
        if (generation != m_generation)
            return;
        m_busy = false;
        try {
            onStatus(requestId, r);
        } catch (const DbError &) {
            dropDatabase();
        }
        schedule(0);
    });
    return true;
}

// Takes up to batchSize due 'P' rows, oldest queued first. A row whose Document parses to a JSON
// object is sent as stored. The other rows are built from the views, and their JSON is written
// back in one transaction, only where Document is still null, before anything is posted.
bool EInvoiceSender::sendDue()
{
    Recordset due(m_db->execSingle(Sql() << "select HeaderID, Document from EInvoiceQueue where Status = 'P' "
                                            "and NextAttemptAt <= localtimestamp order by QueuedAt, HeaderID limit "
                                         << m_options.batchSize));
    if (due.recordCount() == 0)
        return false;
    QList<qint32> ids;
    QList<qint32> toBuild;
    QHash<qint32, AgtJson> documents;
    for (due.moveFirst(); !due.eof(); due.moveNext()) {
        const qint32 id = due.value(QStringLiteral("HeaderID")).toInt();
        ids << id;
        const std::optional<AgtJson> stored = AgtJson::parse(due.text(QStringLiteral("Document")).toUtf8());
        if (stored && stored->isObject())
            documents.insert(id, *stored);
        else
            toBuild << id;
    }
    if (!toBuild.isEmpty()) {
        // First sending: the document as stored, kept so that every later attempt sends the same.
        const QHash<qint32, AgtDocument> built = EInvoiceDocuments::read(*m_db, toBuild);
        QList<Sql> keep;
        for (auto it = built.begin(); it != built.end(); ++it) {
            const AgtJson json = it->toJson();
            documents.insert(it.key(), json);
            keep << (Sql() << "update EInvoiceQueue set Document = " << QString::fromUtf8(json.toCompact())
                           << " where HeaderID = " << it.key() << " and Document is null");
        }
        transaction(keep);
    }
    QList<AgtJson> batch;
    QList<qint32> sent;
    // Walks ids to keep the queue's order; an ID the views did not return stays pending and is not
    // sent.
    for (qint32 id : ids) {
        if (documents.contains(id)) {
            batch << documents.value(id);
            sent << id;
        }
    }
    // With nothing to post, returning false lets tick go on as if no row were due.
    if (batch.isEmpty())
        return false;
    const AgtJson request = m_options.builder->registerInvoices(batch);
    m_busy = true;
    const int generation = m_generation;
    m_client->post(QString::fromLatin1(AgtService::RegisterInvoice), request, [this, generation, sent](const AgtReply &r) {
        if (generation != m_generation)
            return;
        m_busy = false;
        try {
            onSent(sent, r);
        } catch (const DbError &) {
            // The service has the documents but the database did not hear it: they are still
            // "por enviar" and go again under the same numbers, which the service registers once.
            dropDatabase();
        }
        schedule(0);
    });
    return true;
}

// Posts listarSeries for the current year only to learn whether the service answers: an ok reply
// calls reached, and any other reply calls failed, which lengthens the pause.
void EInvoiceSender::probe()
{
    m_busy = true;
    const int generation = m_generation;
    m_client->post(QString::fromLatin1(AgtService::ListSeries), m_options.builder->listSeries(QDate::currentDate().year()),
                   [this, generation](const AgtReply &r) {
                       if (generation != m_generation)
                           return;
                       m_busy = false;
                       try {
                           if (r.ok())
                               reached();
                           else
                               failed(r);
                       } catch (const DbError &) {
                           dropDatabase();
                       }
                       schedule(0);
                   });
}

// A send counts only when the reply is ok and names a requestID: rows still 'P' become 'S' under
// it, with their first poll firstPollMs later. An ok reply without a requestID is treated as
// Garbage. Then every row gains an attempt and keeps its status, and failed() pauses the sender.
void EInvoiceSender::onSent(const QList<qint32> &ids, const AgtReply &reply)
{
    const QString ids_ = EInvoiceDocuments::idArray(ids);
    const QString requestId = reply.body["requestID"].string().trimmed();
    if (reply.ok() && !requestId.isEmpty()) {
        transaction({Sql() << "update EInvoiceQueue set Status = 'S', RequestID = " << requestId
                           << ", SentAt = localtimestamp, Attempts = Attempts + 1, LastError = null, "
                              "NextAttemptAt = localtimestamp + " << m_options.firstPollMs
                           << " * interval '1 ms' where HeaderID = any(" << ids_ << "::integer[]) and Status = 'P'"});
        reached();
        emit changed();
        return;
    }
    AgtReply r = reply;
    if (r.ok()) {
        r.outcome = AgtReply::Outcome::Garbage;
        r.message = QStringLiteral("O servico da AGT nao devolveu o numero do pedido.");
    }
    transaction({Sql() << "update EInvoiceQueue set Attempts = Attempts + 1, LastError = left(" << r.message
                       << ", 1000) where HeaderID = any(" << ids_ << "::integer[])"});
    failed(r);
    emit changed();
}

void EInvoiceSender::onStatus(const QString &requestId, const AgtReply &reply)
{
    // Any other refusal, including a set-up refusal, goes on to the checks below.
    if (reply.outcome == AgtReply::Outcome::Refused && !setUpRefusal(reply)) {
        // The service does not know the request (lost on its side): send its documents again.
        transaction({Sql() << "update EInvoiceQueue set Status = 'P', RequestID = null, NextAttemptAt = localtimestamp, "
                              "LastError = left(" << reply.message << ", 1000) where RequestID = " << requestId
                           << " and Status = 'S'"});
        reached();
        emit changed();
        return;
    }
    const AgtJson &result = reply.body["statusResult"];
    if (!reply.ok() || !result.isObject()) {
        AgtReply r = reply;
        if (r.ok()) {
            r.outcome = AgtReply::Outcome::Garbage;
            r.message = QStringLiteral("O servico da AGT respondeu sem o estado do pedido.");
        }
        failed(r);
        return;
    }
    const AgtJson &list = result["documentStatusList"];
    // The next poll comes after a quarter of the time since SentAt, kept between 300 ms and 10 s.
    // E.g. 2 s after sending it waits 500 ms, and a minute after sending it waits 10 s.
    if (result["resultCode"].integer() == 8 || !list.isArray() || list.size() == 0) {
        // Still being checked: ask again, less often as the wait grows.
        transaction({Sql() << "update EInvoiceQueue set NextAttemptAt = localtimestamp + least(greatest((localtimestamp - SentAt) / 4, "
                              "interval '300 ms'), interval '10 s') where RequestID = " << requestId << " and Status = 'S'"});
        reached();
        return;
    }
    QList<Sql> updates;
    // Each 'V' or 'I' entry updates its row, matched by DocumentNo within this request. An entry
    // with any other status leaves the row 'S', so the last statement in the same transaction
    // sends it again.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const AgtJson &entry = list.at(i);
        const QString documentNo = entry["documentNo"].string();
        if (entry["documentStatus"].string() == QLatin1String("V"))
            updates << (Sql() << "update EInvoiceQueue set Status = 'V', DoneAt = localtimestamp, Errors = null, LastError = null "
                                 "where RequestID = " << requestId << " and DocumentNo = " << documentNo
                              << " and Status = 'S'");
        else if (entry["documentStatus"].string() == QLatin1String("I"))
            updates << (Sql() << "update EInvoiceQueue set Status = 'I', DoneAt = localtimestamp, Errors = left("
                              << errorLines(entry["errorList"]) << ", 4000), LastError = null where RequestID = "
                              << requestId << " and DocumentNo = " << documentNo << " and Status = 'S'");
    }
    // Any document the answer did not name goes again.
    updates << (Sql() << "update EInvoiceQueue set Status = 'P', RequestID = null, NextAttemptAt = localtimestamp "
                         "where RequestID = " << requestId << " and Status = 'S'");
    transaction(updates);
    reached();
    emit changed();
}

// Clears the failure count, the outage and the pause. After a time in doubt it also ends
// contingency and clears LastError. Otherwise it only writes LastContact, and the where clause
// skips the write when LastContact already holds this second and neither Contingency nor LastError
// is set.
void EInvoiceSender::reached()
{
    const bool wasInDoubt = m_outageSince.has_value() || m_failures > 0;
    m_failures = 0;
    m_outageSince.reset();
    m_pausedUntil = QDateTime();
    if (wasInDoubt)
        m_db->execSingle("update EInvoiceState set Contingency = false, ContingencySince = null, LastError = null, "
                         "LastContact = localtimestamp(0) where ID = 1");
    else
        m_db->execSingle("update EInvoiceState set LastContact = localtimestamp(0) where ID = 1 "
                         "and (LastContact is null or LastContact < localtimestamp(0) or Contingency or LastError is not null)");
}

// The pause doubles with each failure in a row, from 1 s up to maxPauseMs: failures 1, 2 and 3
// give 1 s, 2 s and 4 s, and the shift stops growing at 16. Only a reply counted as unavailable
// starts the outage clock, which contingency is measured from.
void EInvoiceSender::failed(const AgtReply &reply)
{
    ++m_failures;
    const qint64 pause = std::min<qint64>(m_options.maxPauseMs, 1000LL << std::min(m_failures - 1, 16));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_pausedUntil = now.addMSecs(pause);
    setLastError(reply.message);
    if (reply.unavailable()) {
        if (!m_outageSince)
            m_outageSince = now;
        enterContingencyIfDue(now);
    }
    emit changed();
}

// Acts only once an outage has lasted contingencyAfterMs. "not Contingency" keeps the update from
// running again, and coalesce keeps a ContingencySince already stored.
void EInvoiceSender::enterContingencyIfDue(const QDateTime &now)
{
    if (!m_outageSince)
        return;
    const qint64 age = m_outageSince->msecsTo(now);
    if (age < m_options.contingencyAfterMs)
        return;
    // From the moment the service was first missed, not the moment the sender gave up on it.
    m_db->execSingle(Sql() << "update EInvoiceState set Contingency = true, ContingencySince = coalesce(ContingencySince, "
                              "localtimestamp(0) - " << age << " * interval '1 ms') where ID = 1 and not Contingency");
}

// Skipped when there is no usable connection, so an error met while the database is down is not
// stored.
void EInvoiceSender::setLastError(const QString &text)
{
    if (m_db && !m_db->isBroken())
        m_db->execSingle(Sql() << "update EInvoiceState set LastError = left(" << text << ", 1000) where ID = 1");
}
