/*
 * Wraps SalePosting for the till screen and keeps the key of a sale whose commit went unanswered
 * until the server says whether it was stored. settle asks SalePosting::lookUp about that key and
 * clears it once the answer is Stored or Refused. post records a new pending key on Unknown and
 * shows the cashier any message that an unstored posting carries.
 */
#include "TillPosting.h"

#include "Ui.h"

QString TillPosting::previousStoredMessage(qint32 invoiceId)
{
    return QStringLiteral("A venda anterior ficou registada (factura %1).").arg(invoiceId);
}

TillPosting::Settled TillPosting::settle(PostingResult &found)
{
    if (!m_pending)
        return Settled::Clear;
    // The result is passed back through found, so the caller also gets the invoice id and the
    // stored total.
    found = SalePosting::lookUp(*m_pending);
    switch (found.outcome) {
    case PostingResult::Outcome::Stored:
        m_pending.reset();
        Ui::get().message(previousStoredMessage(found.invoiceId), Ui::Icon::Information);
        return Settled::Stored;
    case PostingResult::Outcome::Refused:
        m_pending.reset(); // not stored: the cart can be tendered now
        return Settled::Clear;
    case PostingResult::Outcome::Unknown:
        break;
    }
    // On Unknown the key stays pending, and the lookup's own message is shown as a warning.
    Ui::get().message(found.message, Ui::Icon::Warning);
    return Settled::Unknown;
}

PostingResult TillPosting::post(const Sale &sale)
{
    // Each sale gets its own SalePosting.
    SalePosting posting;
    const PostingResult result = posting.post(sale);
    if (result.outcome == PostingResult::Outcome::Unknown)
        m_pending = sale.key;
    // A Stored result shows nothing here, and neither does a Refused one with an empty message.
    if (result.outcome != PostingResult::Outcome::Stored && !result.message.isEmpty())
        Ui::get().message(result.message, result.warning ? Ui::Icon::Warning : Ui::Icon::Error);
    return result;
}
