/*
 * Saves an invoice draft at most once. An earlier save whose commit went unanswered is settled
 * first, and only when that is clear does the draft get a fresh key and go to the posting. Each
 * signal of the posting writes its part of one outcome and shows its message. That outcome is then
 * handed back to the pending record.
 */
#include "InvoiceDesk.h"

#include "DbError.h"
#include "Ui.h"

const char *const InvoiceDesk::NoNumberMessage = "O servidor noa devolveu o numero da factura. A factura nao foi gravada.";

PostingOutcome InvoiceDesk::save(InvoiceDraft draft)
{
    PostingOutcome outcome;
    qint32 found = 0;
    // Stored or Unknown returns before anything is posted, so a retry cannot store a second
    // invoice.
    switch (m_pending.settle(found)) {
    case PendingPosting::Settled::Stored:
        outcome.state = PostingOutcome::State::Stored;
        outcome.documentId = found;
        return outcome;
    case PendingPosting::Settled::Unknown:
        outcome.state = PostingOutcome::State::Unknown;
        return outcome;
    case PendingPosting::Settled::Clear:
        break;
    }

    draft.key = m_pending.begin();
    InvoicePosting posting;
    QObject::connect(&posting, &InvoicePosting::Posted, [&outcome](qint32 id) {
        outcome.state = PostingOutcome::State::Stored;
        outcome.documentId = id;
    });
    QObject::connect(&posting, &InvoicePosting::Failed, [&outcome](const QString &description) {
        outcome.message = description; // empty when the connection itself has said why
        if (!description.isEmpty())
            Ui::get().message(description, Ui::Icon::Error);
    });
    QObject::connect(&posting, &InvoicePosting::Refused, [&outcome](const QString &message) {
        outcome.message = message;
        Ui::get().message(message, Ui::Icon::Warning);
    });
    QObject::connect(&posting, &InvoicePosting::NoNumber, [&outcome] {
        outcome.message = QString::fromUtf8(NoNumberMessage);
        Ui::get().message(outcome.message, Ui::Icon::Warning);
    });
    QObject::connect(&posting, &InvoicePosting::Unknown, [&outcome](const QString &message) {
        outcome.state = PostingOutcome::State::Unknown;
        outcome.message = message;
        Ui::get().message(message, Ui::Icon::Warning);
    });
    try {
        posting.Post(draft);
    } catch (const std::exception &e) {
        // Drops whatever a signal wrote before the throw and keeps only the error's text.
        outcome = {};
        outcome.message = ErrorText(e);
        Ui::get().message(outcome.message, Ui::Icon::Error);
    }
    // Tells the pending record how the key taken from begin() ended, on every path that posted.
    m_pending.ended(outcome);
    return outcome;
}
