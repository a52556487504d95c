#include "InvoicePosting.h"

#include "BasMain.h"
#include "DbError.h"
#include "InvoiceRules.h"
#include "PostingKey.h"
#include "PostingRetry.h"
#include "Recordset.h"
#include "Transaction.h"

#include <memory>

InvoicePosting::InvoicePosting(QObject *parent) : QObject(parent) {}

InvoicePosting::~InvoicePosting() { abandon(); }

Sql InvoicePosting::HeaderStatement(const InvoiceDraft &d)
{
    Sql q;
    q << "call POST_INVOICE_HEADER(" << d.accountId << ", " << StripQuotes(d.reference) << ", "
      << d.userId << ", " << StripQuotes(d.note) << ", " << d.jobId << ", " << d.whId
      << ", 1, " << StripQuotes(d.note1) << ", " << StripQuotes(d.note2) << ", " << StripQuotes(d.note3) << ", "
      << (d.key.isNull() ? QVariant() : QVariant(d.key.toString(QUuid::WithoutBraces))) << "::uuid)";
    return q;
}

QList<Sql> InvoicePosting::LineStatements(const InvoiceDraft &d, qint32 invoiceId)
{
    QList<Sql> out;
    if (d.customerTaxId) {
        Sql customer;
        customer << "call SetInvoiceCustomer(" << invoiceId << ", " << *d.customerTaxId << ", " << StripQuotes(d.customerName)
                 << ")";
        out << customer;
    }
    for (const InvoiceDraft::Line &line : d.lines) {
        Sql q;
        q << "call APPEND_INVOICE_LINE(" << invoiceId << ", " << line.itemId << ", " << line.qty << ", "
          << line.price << ")";
        out << q;
    }
    Sql total;
    total << "call Set_Inv_Total(" << invoiceId << ")";
    out << total;
    if (d.proformaId != 0) {
        Sql link;
        link << "call LinkInvoiceToProforma(" << invoiceId << ", " << d.proformaId << ")";
        out << link;
    }
    return out;
}

QList<Sql> InvoicePosting::PaymentStatements(const InvoiceDraft &d, qint32 invoiceId)
{
    QList<Sql> out;
    for (const InvoiceDraft::Payment &p : d.payments) {
        Sql q;
        q << "call Append_Invoice_Payment(" << invoiceId << ", " << p.typeId << ", " << p.bankId
          << ", " << d.accountId << ", " << p.amount << ")";
        out << q;
    }
    return out;
}

void InvoicePosting::Post(const InvoiceDraft &draft)
{
    (void)HeaderStatement(draft);
    // Every identifier is checked before anything is sent.
    (void)LineStatements(draft, 0);
    (void)PaymentStatements(draft, 0);
    m_draft = draft;
    // An invoice that could not be signed is never stored: the key is checked before anything is sent.
    try {
        m_signer = DocumentSigner::fromSettings();
    } catch (const SigningError &e) {
        emit Failed(e.message());
        return;
    }

    // An attempt that lost a race for another workstation's row was rolled back whole: it runs
    // again under the same key before the operator hears of it.
    PostingRetry retry;
    for (;;) {
        m_retryState.clear();
        attempt(retry);
        if (m_retryState.isEmpty())
            return;
        if (!retry.again(m_retryState)) {
            emit Failed(QString::fromUtf8(PostingKeys::BusyMessage));
            return;
        }
    }
}

void InvoicePosting::attempt(const PostingRetry &retry)
{
    m_linesSent = false;
    // The handlers release T; this keeps the object alive until the header's ExecQuery, inside
    // which the whole posting runs, has returned.
    auto owned = std::make_unique<Transaction>();
    Transaction *t = owned.get();
    T = t;
    retry.prepare(*t);
    connect(t, &Transaction::ReturnIDReceived, this, &InvoicePosting::onReturnIDReceived);
    connect(t, &Transaction::Succeed, this, &InvoicePosting::onSucceed);
    connect(t, &Transaction::Faileur, this, &InvoicePosting::onFaileur);
    m_connecting = true;
    const bool connected = t->Connect();
    m_connecting = false;
    if (!connected)
        return; // Faileur has ended it
    t->ExecQuery(HeaderStatement(m_draft), false);
    if (T != t)
        return; // committed or failed on the way
    abandon();
    emit NoNumber();
}

void InvoicePosting::onReturnIDReceived(qint32 invoiceId)
{
    Transaction *t = T;
    if (!t || m_linesSent)
        return;
    m_linesSent = true;
    for (const Sql &q : LineStatements(m_draft, invoiceId)) {
        t->ExecQuery(q, false);
        if (T != t || t->InError())
            return;
    }
    // The payments must pay what the server stored as the total, not only what the screen showed.
    Decimal stored;
    try {
        Sql q;
        q << "select Total from Header where ID = " << invoiceId;
        Recordset rs = t->Query(q);
        rs.moveFirst();
        stored = rs.decimal(QStringLiteral("Total"));
    } catch (const DbError &) {
        return; // the batch has rolled back and reported it
    }
    Decimal paid;
    for (const InvoiceDraft::Payment &p : m_draft.payments)
        paid += p.amount;
    const BalanceState balance = CheckBalance(stored - paid);
    if (balance != BalanceState::Settled) {
        abandon();
        emit Refused(SaveMessage(balance == BalanceState::CreditSale ? SaveStep::CreditSale : SaveStep::OverPaid));
        return;
    }
    for (const Sql &q : PaymentStatements(m_draft, invoiceId)) {
        t->ExecQuery(q, false);
        if (T != t || t->InError())
            return;
    }
    if (!m_signer->signDocument(*t, DocumentSigner::Kind::Invoice, invoiceId) || T != t)
        return;
    t->CommitAll();
}

void InvoicePosting::onSucceed()
{
    Transaction *t = T;
    if (!t)
        return;
    const qint32 id = t->ReturnID();
    T = nullptr;
    emit Posted(id);
}

void InvoicePosting::onFaileur(const QString &description)
{
    Transaction *t = T;
    if (!t)
        return;
    if (m_connecting) {
        // Nothing was sent; the connection has told the operator why.
        abandon();
        emit Failed(QString());
        return;
    }
    if (!t->ConnectionLost() && PostingRetry::IsRetryable(t->ErrorState())) {
        // Lost a race for a row (deadlock, lock time-out): Post tries again.
        m_retryState = t->ErrorState();
        abandon();
        return;
    }
    // Only the server knows whether a commit whose answer was lost went through: ask it under
    // the invoice's key before telling the operator anything.
    const PostingOutcome outcome = PostingKeys::AfterFailure(*t, m_draft.key, PostingKeys::Kind::Invoice);
    abandon();
    switch (outcome.state) {
    case PostingOutcome::State::Stored:
        emit Posted(outcome.documentId);
        break;
    case PostingOutcome::State::Unknown:
        emit Unknown(outcome.message);
        break;
    case PostingOutcome::State::Refused:
        emit Failed(outcome.message.isEmpty() ? description : outcome.message);
        break;
    }
}

void InvoicePosting::abandon()
{
    if (Transaction *t = T) {
        T = nullptr;
        t->RollBackAll();
    }
}
