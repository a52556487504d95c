#include "InvoicePosting.h"

#include "BasMain.h"
#include "DbError.h"
#include "Transaction.h"

#include <memory>

InvoicePosting::InvoicePosting(QObject *parent) : QObject(parent) {}

InvoicePosting::~InvoicePosting() { abandon(); }

Sql InvoicePosting::HeaderStatement(const InvoiceDraft &d)
{
    Sql q;
    q << "call POST_INVOICE_HEADER(" << toInt16(d.accountId) << ", " << StripQuotes(d.reference) << ", "
      << toInt16(d.userId) << ", " << StripQuotes(d.note) << ", " << toInt16(d.jobId) << ", " << toInt16(d.whId)
      << ", 1, " << StripQuotes(d.note1) << ", " << StripQuotes(d.note2) << ", " << StripQuotes(d.note3) << ")";
    return q;
}

QList<Sql> InvoicePosting::FollowingStatements(const InvoiceDraft &d, qint32 invoiceId)
{
    QList<Sql> out;
    for (const InvoiceDraft::Line &line : d.lines) {
        Sql q;
        q << "call APPEND_INVOICE_LINE(" << invoiceId << ", " << toInt16(line.itemId) << ", " << line.qty << ", "
          << line.price << ")";
        out << q;
    }
    Sql total;
    total << "call Set_Inv_Total(" << invoiceId << ")";
    out << total;
    for (const InvoiceDraft::Payment &p : d.payments) {
        Sql q;
        q << "call Append_Invoice_Payment(" << invoiceId << ", " << toInt16(p.typeId) << ", " << toInt16(p.bankId)
          << ", " << toInt16(d.accountId) << ", " << p.amount << ")";
        out << q;
    }
    // The payments must pay what the server stored as the total, not only what the screen showed.
    Sql check;
    check << "call Check_Inv_Payments(" << invoiceId << ")";
    out << check;
    return out;
}

void InvoicePosting::Post(const InvoiceDraft &draft)
{
    const Sql header = HeaderStatement(draft);
    (void)FollowingStatements(draft, 0); // every identifier checked before anything is sent
    m_draft = draft;
    m_linesSent = false;

    // The handlers release T; this keeps the object alive until the header's ExecQuery, inside
    // which the whole posting runs, has returned.
    auto owned = std::make_unique<Transaction>();
    Transaction *t = owned.get();
    T = t;
    connect(t, &Transaction::ReturnIDReceived, this, &InvoicePosting::onReturnIDReceived);
    connect(t, &Transaction::Succeed, this, &InvoicePosting::onSucceed);
    connect(t, &Transaction::Faileur, this, &InvoicePosting::onFaileur);
    if (!t->Connect())
        return; // Faileur has ended it
    t->ExecQuery(header, false);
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
    const QList<Sql> statements = FollowingStatements(m_draft, invoiceId);
    for (const Sql &q : statements) {
        t->ExecQuery(q, false);
        if (T != t || t->InError())
            return;
    }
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
    abandon();
    emit Failed(description);
}

void InvoicePosting::abandon()
{
    if (Transaction *t = T) {
        T = nullptr;
        t->RollBackAll();
    }
}
