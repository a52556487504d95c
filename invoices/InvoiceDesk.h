#pragma once

#include "InvoicePosting.h"
#include "PostingKey.h"

/// The invoice editor's side of posting, without a window: each save gets a key of its own, and
/// a save whose commit went unanswered stays pending under its key and is settled with the
/// server before the next one, so that a retry never stores a second signed invoice. Every
/// failure is told to the operator once, through the dialog service.
class InvoiceDesk final {
public:
    /// The message when the server takes the header without announcing a number.
    static const char *const NoNumberMessage;

    /// Settles a pending save, then posts `draft` under a fresh key. Stored with the invoice's
    /// number (also when the pending save turns out stored: the operator has been told, and
    /// `draft` is not posted), Refused when nothing was stored, Unknown when nobody can say yet.
    PostingOutcome save(InvoiceDraft draft);

    [[nodiscard]] bool hasPending() const { return m_pending.hasPending(); }
    [[nodiscard]] QUuid pendingKey() const { return m_pending.pendingKey(); }
    /// The key of the last save that was posted.
    [[nodiscard]] QUuid currentKey() const { return m_pending.currentKey(); }

private:
    PendingPosting m_pending{PostingKeys::Kind::Invoice};
};
