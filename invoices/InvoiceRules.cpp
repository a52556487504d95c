/*
 * Pure rules for the invoice editor, each computed from values the caller passes in. It sums line
 * figures and payments into totals and a balance, steps a new line's quantity against stock, and
 * decides whether a typed taxpayer number names a buyer other than the client. The save and
 * payment checks run their conditions in a fixed order and return the first that fails.
 * SaveMessage and PaymentMessage turn that step into the text to show, and give an empty string
 * for Post or Add. PaymentAmount turns typed text into a stored amount.
 */
#include "InvoiceRules.h"

#include "BasMain.h"
#include "TaxNumber.h"

// Each line contributes figures() (its stored figures, or LineFigures::of for a new line), so
// stored invoices keep their stored sums; balance is what is left after payments, e.g. lines
// totalling 115.00 and payments of 100.00 give 15.00.
InvoiceTotals InvoiceTotals::of(const QList<InvoiceLineValues> &lines, const QList<Decimal> &payments)
{
    InvoiceTotals t;
    for (const InvoiceLineValues &line : lines) {
        const LineFigures f = line.figures();
        t.basic += f.net;
        t.iva += f.tax;
        t.total += f.total;
    }
    for (const Decimal &amount : payments)
        t.paid += amount;
    t.balance = t.total - t.paid;
    return t;
}

QtyStep StepLineQty(Decimal &qty, int delta, const Decimal &stock)
{
    // A quantity never drops below 1 by stepping: qty 1.5 with delta -1 is refused, while qty 2
    // becomes 1.
    if (delta < 0 && qty < Decimal(2))
        return QtyStep::Unchanged;
    // The stock test looks at the quantity after one more: qty 4 with stock 4 gives NoStock, and
    // qty 3 with stock 4 steps to 4.
    if (delta > 0 && qty + Decimal(1) > stock)
        return QtyStep::NoStock;
    qty += Decimal(delta);
    return QtyStep::Stepped;
}

std::optional<InvoiceBuyer> TypedBuyer(bool typed, const QString &typedTaxId, const QString &clientTaxId,
                                       const QString &clientName, const QString &reference)
{
    const QString taxId = TaxNumber::normalized(typedTaxId);
    // Both numbers are compared normalized, so a typed form of the client's own number names no
    // separate buyer.
    if (!typed || taxId == TaxNumber::normalized(clientTaxId))
        return std::nullopt;
    // An erased number normalizes to empty, which makes a final consumer under the client's name;
    // any other number takes the reference as the buyer's name.
    return InvoiceBuyer{taxId, taxId.isEmpty() ? clientName : reference};
}

BalanceState CheckBalance(const Decimal &balance)
{
    // With the half-cent bound of the header, a balance of 0.005 is a credit sale, -0.005 is
    // overpaid and 0.004 counts as settled.
    static const Decimal halfCent = Decimal::fromUnits(5, 3);
    if (balance >= halfCent)
        return BalanceState::CreditSale;
    if (balance <= -halfCent)
        return BalanceState::OverPaid;
    return BalanceState::Settled;
}

SaveStep CheckSave(const InvoiceSaveState &s)
{
    // The first failing check decides, so an invoice with no lines reports NoLines before its
    // balance is looked at.
    if (!s.hasAccount)
        return SaveStep::NoAccount;
    // Judged as it will be stored: apostrophes are dropped, so a text of them only is no text.
    if (StripQuotes(s.reference).trimmed().isEmpty())
        return SaveStep::NoReference;
    if (!s.hasJob)
        return SaveStep::NoJob;
    if (!s.hasWarehouse)
        return SaveStep::NoWarehouse;
    if (StripQuotes(s.note).trimmed().isEmpty())
        return SaveStep::NoNote;
    if (s.lineCount == 0)
        return SaveStep::NoLines;
    // The balance is judged last and only through CheckBalance's half-cent tolerance.
    switch (CheckBalance(s.balance)) {
    case BalanceState::CreditSale:
        return SaveStep::CreditSale;
    case BalanceState::OverPaid:
        return SaveStep::OverPaid;
    case BalanceState::Settled:
        break;
    }
    return SaveStep::Post;
}

QString SaveMessage(SaveStep step)
{
    switch (step) {
    case SaveStep::NoAccount: return QStringLiteral("Seleciona a conta.");
    case SaveStep::NoReference: return QStringLiteral("Escrev o referencia.");
    case SaveStep::NoJob: return QStringLiteral("Seleciona job.");
    case SaveStep::NoWarehouse: return QStringLiteral("Seleciona armazem.");
    case SaveStep::NoNote: return QStringLiteral("Nota e obrigatorio.");
    case SaveStep::NoLines: return QStringLiteral("O factura vazia nao pode ser processada.");
    case SaveStep::CreditSale: return QStringLiteral("Credit sale is not permitted.");
    case SaveStep::OverPaid: return QStringLiteral("O valor recibido deve estar equal a valor da factura.");
    case SaveStep::Post: break;
    }
    // Post carries no message, so the caller gets an empty string.
    return {};
}

PaymentStep CheckPayment(const PaymentEntryState &s)
{
    if (s.lineCount == 0)
        return PaymentStep::EmptyInvoice;
    // A zero total is refused before the payment type is asked for.
    if (s.total.isZero())
        return PaymentStep::NothingToPay;
    if (!s.hasType)
        return PaymentStep::NoType;
    // Only payment types other than the first need a destination bank.
    if (!s.firstType && !s.hasBank)
        return PaymentStep::NoBank;
    if (s.amount.isZero())
        return PaymentStep::NoAmount;
    if (!s.hasWarehouse)
        return PaymentStep::NoWarehouse;
    return PaymentStep::Add;
}

QString PaymentMessage(PaymentStep step)
{
    switch (step) {
    case PaymentStep::EmptyInvoice: return QStringLiteral("A factura esta vasia.");
    case PaymentStep::NothingToPay: return QStringLiteral("No valor para pagar.");
    case PaymentStep::NoType: return QStringLiteral("Seleciona tipo .");
    case PaymentStep::NoBank: return QStringLiteral("Seleciona banco destino.");
    case PaymentStep::NoAmount: return QStringLiteral("Escreve o valor.");
    case PaymentStep::NoWarehouse: return QStringLiteral("Selecioa armazem.");
    case PaymentStep::Add: break;
    }
    return {};
}

Decimal PaymentAmount(const QString &typed)
{
    // The leading number of the text is read and rounded to the stored amount scale, e.g. "12.345"
    // gives 12.35 when that scale is cents.
    return Decimal::readLeading(typed).rounded(Decimal::AmountScale);
}
