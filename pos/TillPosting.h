#pragma once

#include "SalePosting.h"

#include <QUuid>
#include <optional>

/// The till's side of posting, one sale at a time and without a window.
///
/// A sale whose commit went unanswered stays pending under its key and is settled with the
/// server before anything else is sold. Every failure is told to the cashier once, in a message
/// box of the dialog service, and the cart can be tendered again afterwards.
class TillPosting final {
public:
    /// What became of the sale left pending.
    enum class Settled {
        Clear,  ///< none was pending, or it was not stored: the cart may be tendered
        Stored, ///< it was stored after all; the cashier has been told
        Unknown ///< the server still cannot say; the cashier has been told, nothing may be sold
    };

    [[nodiscard]] bool hasPending() const { return m_pending.has_value(); }
    [[nodiscard]] QUuid pendingKey() const { return m_pending.value_or(QUuid()); }

    /// Asks the server about the pending sale; `found` gets its invoice and stored total when
    /// it was stored.
    Settled settle(PostingResult &found);

    /// Posts a tendered sale and tells the cashier why when it is not stored. A commit whose
    /// outcome is unknown leaves the sale pending.
    PostingResult post(const Sale &sale);

    /// What the cashier is told when the pending sale turns out stored.
    [[nodiscard]] static QString previousStoredMessage(qint32 invoiceId);

private:
    std::optional<QUuid> m_pending;
};
