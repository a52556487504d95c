/*
 * Turns a posting's key into a statement, a lookup and a verdict, and keeps a screen's unsettled
 * key between saves. A save is meant to run settle(), then begin() for a fresh key, then the
 * posting with Record() in its transaction, then ended() with the outcome. AfterFailure() decides
 * that outcome when the transaction fails. It asks the server through LookUp() only when the
 * commit's answer was lost or the key was refused as already stored. ended() keeps the key only
 * for an Unknown outcome, and settle() looks that kept key up before anything else is saved.
 */
#include "PostingKey.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "Recordset.h"
#include "Transaction.h"
#include "Ui.h"

namespace PostingKeys {

const char *const LostMessage =
    "A ligacao ao servidor caiu a meio da gravacao. O documento nao foi gravado: pode gravar de novo.";
const char *const BusyMessage =
    "Outro posto esta a gravar e o servidor nao respondeu a tempo. O documento nao foi gravado: tente de novo.";
const char *const UnknownMessage =
    "A ligacao ao servidor caiu ao gravar e nao foi possivel saber se o documento ficou gravado. "
    "Grave de novo quando o servidor responder: o programa verifica primeiro se ja esta gravado.";

namespace {

const char *kindText(Kind kind)
{
    switch (kind) {
    case Kind::Invoice: return "invoice";
    case Kind::Expense: return "expense";
    case Kind::Proforma: return "proforma";
    case Kind::Transfer: return "transfer";
    }
    // Reached only for a value outside the four enumerators, and the server then gets an empty
    // kind.
    return "";
}

QString keyText(const QUuid &key) { return key.toString(QUuid::WithoutBraces); }

/// The key is already stored (the header or RecordPostingKey refused it).
constexpr const char *KeyStoredState = "TB001";

} // namespace

QString StoredMessage(qint32 documentId)
{
    return QStringLiteral("O documento anterior ficou gravado (numero %1).").arg(documentId);
}

Sql Record(const QUuid &key, Kind kind, qint32 documentId)
{
    Sql q;
    // keyText and kindText yield QString, so both go through bind(), as does documentId: the text
    // becomes "call RecordPostingKey($1::uuid, $2, $3)" with three bound values.
    q << "call RecordPostingKey(" << keyText(key) << "::uuid, " << QString::fromLatin1(kindText(kind)) << ", "
      << documentId << ")";
    return q;
}

PostingOutcome LookUp(const QUuid &key, Kind kind)
{
    PostingOutcome r;
    try {
        // Both functions wait for a posting of the key still in flight, so that "none" is final.
        Sql q;
        // Invoices keep their key in the header, so they are asked through a separate function.
        if (kind == Kind::Invoice)
            q << "select SaleKeyInvoice(" << keyText(key) << "::uuid) as ID";
        else
            q << "select PostingKeyDocument(" << keyText(key) << "::uuid) as ID";
        Recordset rs = AppContext.Adapter->query(q);
        rs.moveFirst();
        // A null ID is the "not stored" answer: r still holds its defaults, which are Refused with
        // no message and document 0.
        if (rs.isNull(QStringLiteral("ID")))
            return r; // not stored
        r.state = PostingOutcome::State::Stored;
        r.documentId = toInt32(rs.number(QStringLiteral("ID")));
    } catch (const std::exception &) {
        r.state = PostingOutcome::State::Unknown;
        r.message = QString::fromUtf8(UnknownMessage);
    }
    return r;
}

PostingOutcome AfterFailure(const Transaction &t, const QUuid &key, Kind kind)
{
    const bool lost = t.ConnectionLost();
    const QString state = t.ErrorState();
    // TB001 also goes to the server, because a stored key means an earlier attempt committed, and
    // LookUp then reports its number.
    if (t.OutcomeUnknown() || state == QLatin1String(KeyStoredState)) {
        PostingOutcome r = LookUp(key, kind);
        // Refused here means the lost answer was in fact a rollback, and a lost connection decides
        // which message is shown.
        if (r.state == PostingOutcome::State::Refused)
            r.message = lost ? QString::fromUtf8(LostMessage) : t.ErrorDescription();
        return r;
    }
    PostingOutcome r;
    // Failures that reach this point store nothing. 55P03 and 40P01 are lost lock waits and are
    // told as busy, while 40001 falls through to the server's own text.
    if (lost)
        r.message = QString::fromUtf8(LostMessage);
    else if (state == QLatin1String("55P03") || state == QLatin1String("40P01"))
        r.message = QString::fromUtf8(BusyMessage);
    else
        r.message = t.ErrorDescription();
    return r;
}

} // namespace PostingKeys

PendingPosting::Settled PendingPosting::settle(qint32 &documentId)
{
    if (!m_pending)
        return Settled::Clear;
    const PostingOutcome found = PostingKeys::LookUp(*m_pending, m_kind);
    // Stored and Refused both clear the pending key, and only Unknown keeps it, so the next save
    // asks again.
    switch (found.state) {
    case PostingOutcome::State::Stored:
        m_pending.reset();
        documentId = found.documentId;
        Ui::get().message(PostingKeys::StoredMessage(found.documentId), Ui::Icon::Information);
        return Settled::Stored;
    case PostingOutcome::State::Refused:
        m_pending.reset(); // not stored: the document can be saved now
        return Settled::Clear;
    case PostingOutcome::State::Unknown:
        break;
    }
    Ui::get().message(found.message, Ui::Icon::Warning);
    return Settled::Unknown;
}

QUuid PendingPosting::begin()
{
    // Overwritten on every begin(), so ended() must follow the begin() of the same attempt.
    m_current = QUuid::createUuid();
    return m_current;
}

void PendingPosting::ended(const PostingOutcome &outcome)
{
    if (outcome.state == PostingOutcome::State::Unknown)
        m_pending = m_current;
    else
        m_pending.reset();
}
