#include "SalePosting.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "DbError.h"
#include "Recordset.h"
#include "Transaction.h"

#include <memory>

namespace {

/// Another posting held a row this one needed (lock time-out, deadlock): nothing is stored.
bool isBusyState(const QString &state)
{
    return state == QLatin1String("55P03") || state == QLatin1String("40P01");
}

/// The header refused a key that is already stored.
constexpr const char *KeyStoredState = "TB001";

QString keyText(const QUuid &key) { return key.toString(QUuid::WithoutBraces); }

} // namespace

const char *const SalePosting::BusyMessage =
    "Outra caixa esta a registar uma venda e o servidor nao respondeu a tempo. A venda nao foi registada: "
    "tente de novo.";
const char *const SalePosting::UnknownMessage =
    "A ligacao ao servidor caiu ao registar a venda e nao foi possivel saber se ficou registada. "
    "A venda fica no ecra: volte a finalizar quando o servidor responder, e o programa verifica "
    "primeiro se ja esta registada.";

const char *const SalePosting::LostMessage =
    "A ligacao ao servidor caiu a meio da venda. A venda nao foi registada: pode finalizar de novo.";

SalePosting::SalePosting(QObject *parent) : QObject(parent) {}

SalePosting::~SalePosting() = default;

PostingResult SalePosting::post(const Sale &sale)
{
    m_sale = &sale;
    m_result = {};
    m_finished = false;

    // The signing key and the Multicaixa account are read before the posting opens: nothing
    // waits inside it, and a sale that could not be signed is never stored.
    try {
        m_signer = DocumentSigner::fromSettings();
    } catch (const SigningError &e) {
        refuse(e.message(), false);
        return m_result;
    }
    if (!sale.multicaixa.isZero()) {
        try {
            Recordset rs = AppContext.Adapter->query(
                "select ID from bankaccounts where MulticaixaDefault = 1 order by ID");
            if (rs.recordCount() == 0) {
                refuse(QStringLiteral("Tem que difinir a conta bancaria de multicaixa."), true);
                return m_result;
            }
            rs.moveFirst();
            m_bankAccount = toInt32(rs.number(QStringLiteral("ID")));
        } catch (const std::exception &) {
            refuse(QStringLiteral("Noa pode definir conta bancaria de multicaixa."), true);
            return m_result;
        }
    }

    // The posting's own object: the handlers release T, this keeps it alive until the header's
    // ExecQuery, inside which the whole posting runs, has returned.
    auto owned = std::make_unique<Transaction>();
    Transaction *t = owned.get();
    T = t;
    connect(t, &Transaction::ReturnIDReceived, this, &SalePosting::onReturnIDReceived);
    connect(t, &Transaction::Succeed, this, &SalePosting::onSucceed);
    connect(t, &Transaction::Faileur, this, &SalePosting::onFaileur);
    try {
        Sql header;
        header << "call POST_INVOICE_HEADER(" << sale.accountId << ", " << sale.client << ", "
               << sale.userId << ", " << sale.reference << ", 1, " << sale.warehouseId << ", 1, "
               << keyText(sale.key) << "::uuid)";
        if (!t->Connect()) {
            // Connect has shown why; nothing was sent.
            m_result.message.clear();
            return m_result;
        }
        t->ExecQuery(header, false);
        if (!m_finished) {
            // The server took the header without announcing an invoice number: the lines cannot
            // follow, so nothing of the sale may stay.
            T = nullptr;
            t->RollBackAll();
            refuse(QStringLiteral("O factura nao esta sair...!"), true);
        }
    } catch (const std::exception &e) {
        T = nullptr;
        t->RollBackAll();
        refuse(ErrorText(e), false);
    }
    return m_result;
}

void SalePosting::onReturnIDReceived(qint32 LngReturnID)
{
    Transaction *t = T;
    if (!t)
        return;
    const Sale &sale = *m_sale;
    if (!sale.customerTaxId.isEmpty()) {
        // The buyer who gave his taxpayer number is the invoice's client, by the name typed.
        t->ExecQuery(Sql() << "call SetInvoiceCustomer(" << LngReturnID << ", " << sale.customerTaxId << ", " << sale.client
                           << ")",
                     false);
        if (T != t)
            return;
    }
    for (const SaleLine &line : sale.lines) {
        Sql q;
        q << "call APPEND_INVOICE_LINE(" << LngReturnID << ", " << line.itemId << ", " << line.qty << ", "
          << line.price << ")";
        t->ExecQuery(q, false);
        if (T != t)
            return;
    }
    t->ExecQuery(Sql() << "call Set_Inv_Total(" << LngReturnID << ")", false);
    if (T != t)
        return;

    // The payments follow the total the server stored, which must be the total the cashier
    // showed the customer: one figure, or no sale.
    Recordset rs = t->Query(Sql() << "select Total from Header where ID = " << LngReturnID);
    rs.moveFirst();
    const Decimal stored = rs.decimal(QStringLiteral("Total"));
    if (stored != sale.total) {
        T = nullptr;
        t->RollBackAll();
        refuse(QStringLiteral("O total calculado pelo servidor (%1 Kz) nao e o total do ecra (%2 Kz). "
                              "A venda nao foi registada.")
                   .arg(stored.toAmountText(), sale.total.toAmountText()),
               true);
        return;
    }
    m_result.storedTotal = stored;

    QList<Sql> payments;
    if (sale.multicaixa.isZero()) {
        payments << (Sql() << "call Append_Invoice_Payment(" << LngReturnID << ", 1, 0, 1, " << stored << ")");
    } else {
        if (sale.multicaixa < stored)
            payments << (Sql() << "call Append_Invoice_Payment(" << LngReturnID << ", 1, 0, 1, "
                               << (stored - sale.multicaixa) << ")");
        payments << (Sql() << "call Append_Invoice_Payment(" << LngReturnID << ", 2, " << m_bankAccount << ", 1, "
                           << sale.multicaixa << ")");
    }
    for (const Sql &p : payments) {
        t->ExecQuery(p, false);
        if (T != t)
            return;
    }
    if (!m_signer->signDocument(*t, DocumentSigner::Kind::Invoice, LngReturnID) || T != t)
        return;
    t->CommitAll();
}

void SalePosting::onSucceed()
{
    if (!T)
        return;
    m_result.outcome = PostingResult::Outcome::Stored;
    m_result.invoiceId = T->ReturnID();
    m_result.message.clear();
    T = nullptr;
    m_finished = true;
}

void SalePosting::onFaileur(const QString &StrErrDescripion)
{
    Transaction *t = T;
    T = nullptr;
    m_finished = true;
    const bool unknown = t && t->OutcomeUnknown();
    const bool lost = t && t->ConnectionLost();
    const QString state = t ? t->ErrorState() : QString();
    if (unknown || state == QLatin1String(KeyStoredState)) {
        // Only the server knows whether the sale is there: ask it under the sale's key.
        m_result = lookUp(m_sale->key);
        if (m_result.outcome == PostingResult::Outcome::Refused)
            m_result.message = lost ? QString::fromUtf8(LostMessage)
                                    : StrErrDescripion + QStringLiteral("\r\nA venda nao foi registada: pode finalizar de novo.");
        return;
    }
    m_result.outcome = PostingResult::Outcome::Refused;
    m_result.warning = false;
    // The server's own text when it refused the sale; a broken link's text is libpq's, in English.
    if (lost)
        m_result.message = QString::fromUtf8(LostMessage);
    else
        m_result.message = isBusyState(state) ? QString::fromUtf8(BusyMessage) : StrErrDescripion;
}

void SalePosting::refuse(const QString &message, bool warning)
{
    m_result.outcome = PostingResult::Outcome::Refused;
    m_result.message = message;
    m_result.warning = warning;
    m_finished = true;
}

PostingResult SalePosting::lookUp(const QUuid &key)
{
    PostingResult r;
    try {
        // SaleKeyInvoice may wait for a posting of the key still in flight; the total is read
        // in a statement of its own, whose snapshot sees that posting once it has committed.
        Recordset rs = AppContext.Adapter->query(Sql() << "select SaleKeyInvoice(" << keyText(key) << "::uuid) as ID");
        rs.moveFirst();
        if (rs.isNull(QStringLiteral("ID"))) {
            r.outcome = PostingResult::Outcome::Refused;
            return r;
        }
        r.invoiceId = toInt32(rs.number(QStringLiteral("ID")));
        Recordset total = AppContext.Adapter->query(Sql() << "select Total from Header where ID = " << r.invoiceId);
        total.moveFirst();
        r.storedTotal = total.decimal(QStringLiteral("Total"));
        r.outcome = PostingResult::Outcome::Stored;
    } catch (const std::exception &) {
        r.outcome = PostingResult::Outcome::Unknown;
        r.message = QString::fromUtf8(UnknownMessage);
    }
    return r;
}
