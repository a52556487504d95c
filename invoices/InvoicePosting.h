#pragma once

#include "Decimal.h"
#include "DocumentSigner.h"
#include "Sql.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

class PostingRetry;
class Transaction;

/// An office invoice ready to post: header, lines and payments as the editor gathered them.
struct InvoiceDraft {
    QUuid key; ///< made when the operator saves; stored with the header, unique
    qint32 accountId = 0;
    QString reference;
    qint32 userId = 0;
    QString note;
    qint32 jobId = 0;
    qint32 whId = 0;
    QString note1, note2, note3;
    /// The buyer this invoice names when it is not the account as it stands: a taxpayer number
    /// ("" for a final consumer) and a name. Unset: the account's name and number.
    std::optional<QString> customerTaxId;
    QString customerName;
    struct Line {
        qint32 itemId = 0;
        Decimal qty;
        Decimal price;
    };
    struct Payment {
        qint32 typeId = 0;
        qint32 bankId = 0; ///< 0: none (cash)
        Decimal amount;
    };
    QList<Line> lines;
    QList<Payment> payments;
    qint32 proformaId = 0; ///< the proforma the invoice is made from ("Facturar"); 0 for none
};

/// Posts an office invoice in one server transaction: the header (the server announces the
/// invoice number), then the lines and the total; the total the server stored is read back and
/// the payments must pay it (less than half a cent either way counts as paid); then the payments
/// and the commit. Nothing of the invoice stays unless all of it does; and it is stored once:
/// the header refuses a key already stored, and a commit whose answer was lost is settled by
/// asking the server for the key. An attempt that met a deadlock or a lock time-out runs again
/// under the same key (PostingRetry) before the operator is told.
///
/// Post() returns when the posting has ended, having emitted exactly one of the signals.
class InvoicePosting final : public QObject {
    Q_OBJECT
public:
    explicit InvoicePosting(QObject *parent = nullptr);
    ~InvoicePosting() override;
    InvoicePosting(const InvoicePosting &) = delete;
    InvoicePosting &operator=(const InvoicePosting &) = delete;

    void Post(const InvoiceDraft &draft);

    /// The buyer (when the draft names one), the lines and the total of invoice `invoiceId`, in order.
    [[nodiscard]] static QList<Sql> LineStatements(const InvoiceDraft &draft, qint32 invoiceId);
    /// One statement per payment.
    [[nodiscard]] static QList<Sql> PaymentStatements(const InvoiceDraft &draft, qint32 invoiceId);
    [[nodiscard]] static Sql HeaderStatement(const InvoiceDraft &draft);

signals:
    /// Committed (or found stored under its key): the new invoice's number.
    void Posted(qint32 invoiceId);
    /// The server or the connection refused the posting (its text); everything was rolled back.
    void Failed(const QString &description);
    /// The commit went unanswered and the server could not be asked: the key stays pending.
    void Unknown(const QString &message);
    /// The server took the header without announcing a number; nothing was stored.
    void NoNumber();
    /// The payments do not pay the total the server stored (the balance check's message);
    /// everything was rolled back.
    void Refused(const QString &message);

private:
    void attempt(const PostingRetry &retry);
    void onReturnIDReceived(qint32 invoiceId);
    void onSucceed();
    void onFaileur(const QString &description);
    void abandon();

    Transaction *T = nullptr; ///< the posting under way
    InvoiceDraft m_draft;
    bool m_linesSent = false;
    bool m_connecting = false;
    QString m_retryState; ///< the attempt lost a race for a row (its SQLSTATE): try again
    std::optional<DocumentSigner> m_signer;
};
