#include "SalePosting.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "DbError.h"
#include "PostingRetry.h"
#include "Recordset.h"
#include "Transaction.h"

#include <memory>

namespace {

/// The header refused a key that is already stored.
constexpr const char *KeyStoredState = "TB001";
/// The header stored no invoice under the sale's key: nothing of the sale may stay.
constexpr const char *NoNumberState = "TB008";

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

    // A posting that lost a race for a row another till held was rolled back whole: it runs
    // again under the same key before the cashier hears of it.
    PostingRetry retry;
    for (;;) {
        m_retryState.clear();
        m_result = {};
        m_finished = false;
        auto owned = std::make_unique<Transaction>();
        Transaction *t = owned.get();
        T = t;
        retry.prepare(*t);
        connect(t, &Transaction::Succeed, this, &SalePosting::onSucceed);
        connect(t, &Transaction::Faileur, this, &SalePosting::onFaileur);
        if (!t->Connect()) {
            // Connect has shown why; nothing was sent.
            m_result.message.clear();
            return m_result;
        }
        attempt(*t);
        if (m_retryState.isEmpty() || !retry.again(m_retryState))
            break;
    }
    return m_result;
}

void SalePosting::attempt(Transaction &t)
{
    const Sale &sale = *m_sale;
    QList<qint32> items;
    QList<Decimal> qtys;
    QList<Decimal> prices;
    for (const SaleLine &line : sale.lines) {
        items << line.itemId;
        qtys << line.qty;
        prices << line.price;
    }
    try {
        // The whole cart in one call: header, lines, payments, total and number; it answers
        // with what the signature covers. The stock and the seal go right behind it, so that
        // the server does them while the till signs.
        Sql post;
        post << "select * from PostSale(" << sale.accountId << ", " << sale.client << ", " << sale.userId << ", "
             << sale.reference << ", 1, " << sale.warehouseId << ", 1, " << keyText(sale.key) << "::uuid, "
             << sale.customerTaxId << ", " << SqlArray(items) << "::integer[], " << SqlArray(qtys) << "::numeric[], "
             << SqlArray(prices) << "::numeric[], " << sale.multicaixa << ", " << m_bankAccount << ", true)";
        Recordset rs = t.QueryAhead(post, Sql() << "call FinishSale(" << keyText(sale.key) << "::uuid)");
        rs.moveFirst();
        const qint32 invoiceId = toInt32(rs.number(QStringLiteral("ID")));

        // The payments followed the total the server stored, which must be the total the
        // cashier showed the customer: one figure, or no sale.
        const Decimal stored = rs.decimal(QStringLiteral("Total"));
        if (stored != sale.total) {
            T = nullptr;
            t.RollBackAll();
            refuse(QStringLiteral("O total calculado pelo servidor (%1 Kz) nao e o total do ecra (%2 Kz). "
                                  "A venda nao foi registada.")
                       .arg(stored.toAmountText(), sale.total.toAmountText()),
                   true);
            return;
        }
        m_result.storedTotal = stored;
        m_result.invoiceId = invoiceId;
        // The signature and the commit in one round trip: the series stays taken the shortest time.
        t.CommitWith(m_signer->signatureStatement(DocumentSigner::Kind::Invoice, invoiceId, rs));
    } catch (const DbError &) {
        // The transaction has rolled back and reported it through Faileur.
    } catch (const std::exception &e) {
        if (T == &t) {
            T = nullptr;
            t.RollBackAll();
            refuse(ErrorText(e), false);
        }
    }
}

void SalePosting::onSucceed()
{
    if (!T)
        return;
    m_result.outcome = PostingResult::Outcome::Stored;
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
    m_result.invoiceId = 0;
    if (state == QLatin1String(NoNumberState)) {
        m_result.message = StrErrDescripion;
        m_result.warning = true;
        return;
    }
    if (!lost && PostingRetry::IsRetryable(state))
        m_retryState = state; // told only when no attempt within the budget gets through
    // The server's own text when it refused the sale; a broken link's text is libpq's, in English.
    if (lost)
        m_result.message = QString::fromUtf8(LostMessage);
    else
        m_result.message = PostingRetry::IsRetryable(state) ? QString::fromUtf8(BusyMessage) : StrErrDescripion;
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
