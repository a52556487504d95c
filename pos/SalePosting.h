#pragma once

#include "Decimal.h"
#include "DocumentSigner.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

class Transaction;

/// One cart line as it is posted.
struct SaleLine {
    qint32 itemId = 0;
    Decimal qty;
    Decimal price;  ///< the final unit price before IVA
    Decimal amount; ///< LineAmount(qty, price, IVA): what the server will store for the line
};

/// A tendered sale, everything the posting sends.
struct Sale {
    QUuid key; ///< made when the cashier tenders; stored with the header, unique
    qint32 accountId = 0;
    QString client;
    QString customerTaxId; ///< the buyer's taxpayer number, normalized; "" for a final consumer
    qint32 userId = 0;
    QString reference;
    qint32 warehouseId = 0;
    QList<SaleLine> lines;
    Decimal total; ///< the total the screen shows: the sum of the line amounts
    Decimal multicaixa;
};

/// How a posting ended.
struct PostingResult {
    enum class Outcome {
        Stored,  ///< committed (or found stored under its key)
        Refused, ///< nothing stored; the cart can be tendered again
        Unknown, ///< the commit went unanswered and the server could not be asked
    };
    Outcome outcome = Outcome::Refused;
    qint32 invoiceId = 0;
    Decimal storedTotal;
    QString message; ///< for Refused and Unknown: what the cashier is told
    bool warning = false; ///< Refused by a rule of the till (warning icon) rather than a failure (critical)
};

/// Posts a sale as an invoice in one server transaction: one call (PostSale) stores the header
/// (with the sale's key), the lines, the total and number, the stock and the payments of the
/// stored total, and answers with what the signature covers; the signature and the commit
/// follow. No device is written and no person is waited for while the transaction is open. An
/// attempt that lost a race for another till's row (deadlock, lock time-out) runs again under
/// the same key (PostingRetry) before the cashier is told.
///
/// A sale is stored once or not at all: the header refuses a key that is already stored, and a
/// commit that goes unanswered is settled by asking the server for the key (SaleKeyInvoice),
/// which waits for any posting of that key still in flight.
class SalePosting final : public QObject {
    Q_OBJECT
public:
    explicit SalePosting(QObject *parent = nullptr);
    ~SalePosting() override;
    SalePosting(const SalePosting &) = delete;
    SalePosting &operator=(const SalePosting &) = delete;

    [[nodiscard]] PostingResult post(const Sale &sale);

    /// Whether the sale with this key is stored: Stored with its invoice and total, Refused
    /// (message empty) when it is not, Unknown when the server cannot be asked.
    [[nodiscard]] static PostingResult lookUp(const QUuid &key);

    /// The message for a posting that hit another till's lock.
    static const char *const BusyMessage;
    /// The message for a posting cut off by the server going away, known not stored.
    static const char *const LostMessage;
    /// The message for a commit whose outcome is not known yet.
    static const char *const UnknownMessage;

private:
    void attempt(Transaction &t);
    void onSucceed();
    void onFaileur(const QString &StrErrDescripion);
    void refuse(const QString &message, bool warning);

    const Sale *m_sale = nullptr;
    qint32 m_bankAccount = 0;
    std::optional<DocumentSigner> m_signer;
    Transaction *T = nullptr;
    PostingResult m_result;
    bool m_finished = false;
    QString m_retryState; ///< the last attempt lost a race for a row (its SQLSTATE): try again
};
