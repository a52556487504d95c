#pragma once

#include "Sql.h"

#include <QString>
#include <QUuid>
#include <optional>

class Transaction;

/// How a back-office posting ended.
struct PostingOutcome {
    enum class State {
        Stored,  ///< committed, or found stored under its key
        Refused, ///< nothing stored; the operator may save again
        Unknown, ///< the commit went unanswered and the server could not be asked
    };
    State state = State::Refused;
    qint32 documentId = 0;
    QString message; ///< for Refused and Unknown: what the operator is told
};

/// The keys that make a back-office posting (invoice, expense, proforma, transfer order) stored
/// once: a key is made when the operator saves and written in the posting's own transaction, and
/// a commit whose answer was lost is settled by asking the server for the key.
namespace PostingKeys {

enum class Kind { Invoice, Expense, Proforma, Transfer };

/// The statement that writes `key` for document `documentId` inside the posting's transaction
/// (invoices keep theirs in the header instead).
[[nodiscard]] Sql Record(const QUuid &key, Kind kind, qint32 documentId);

/// Whether a document was stored under `key`: Stored with its number, Refused (no message) when
/// it was not, Unknown when the server cannot be asked.
[[nodiscard]] PostingOutcome LookUp(const QUuid &key, Kind kind);

/// What became of a posting whose transaction failed: when the commit's answer was lost, or the
/// server says the key is already stored, only the server knows, and it is asked. Otherwise the
/// posting was refused with the server's text (or a Portuguese one when the link broke).
[[nodiscard]] PostingOutcome AfterFailure(const Transaction &t, const QUuid &key, Kind kind);

/// A posting cut off by the server going away, known not stored.
extern const char *const LostMessage;
/// A posting that waited too long for a row another workstation held.
extern const char *const BusyMessage;
/// A commit whose outcome is not known yet.
extern const char *const UnknownMessage;
/// What the operator is told when the posting left pending turns out stored.
[[nodiscard]] QString StoredMessage(qint32 documentId);

} // namespace PostingKeys

/// A screen's posting whose commit went unanswered, kept under its key until the server says
/// what became of it. Each save settles it first, so that a retry never stores a second document.
class PendingPosting final {
public:
    explicit PendingPosting(PostingKeys::Kind kind) : m_kind(kind) {}

    enum class Settled {
        Clear,  ///< none was pending, or it was not stored: save away
        Stored, ///< it was stored after all; the operator has been told its number
        Unknown ///< the server still cannot say; the operator has been told, nothing may be saved
    };

    /// Asks the server about the pending posting; `documentId` gets its number when stored.
    Settled settle(qint32 &documentId);
    /// A fresh key for the next attempt.
    [[nodiscard]] QUuid begin();
    /// Records what became of the attempt begun last: an unknown outcome stays pending.
    void ended(const PostingOutcome &outcome);

    [[nodiscard]] bool hasPending() const { return m_pending.has_value(); }
    [[nodiscard]] QUuid pendingKey() const { return m_pending.value_or(QUuid()); }
    [[nodiscard]] QUuid currentKey() const { return m_current; }

private:
    PostingKeys::Kind m_kind;
    QUuid m_current;
    std::optional<QUuid> m_pending;
};
