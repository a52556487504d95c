#pragma once

#include "Decimal.h"
#include "LineFigures.h"

#include <QList>
#include <QString>
#include <optional>

/// One line of an office invoice as the editor holds it.
struct InvoiceLineValues {
    Decimal qty;
    Decimal price;      ///< final unit price before IVA
    Decimal ivaPercent;
    /// A stored invoice's line keeps the figures it was stored with.
    std::optional<LineFigures> stored;

    /// The stored figures, or the line rule's for a new line.
    [[nodiscard]] LineFigures figures() const { return stored ? *stored : LineFigures::of(qty, price, ivaPercent); }
};

/// The editor's totals, sums of the lines' figures (LineFigures): the basic total of their nets,
/// the IVA of their taxes, the total of their amounts with IVA; basic + IVA = total exactly.
struct InvoiceTotals {
    Decimal basic;
    Decimal iva;
    Decimal total;
    Decimal paid;
    Decimal balance; ///< total - paid

    [[nodiscard]] static InvoiceTotals of(const QList<InvoiceLineValues> &lines, const QList<Decimal> &payments);
};

/// One more (delta +1) or one less (-1) of a new invoice's line of `qty` with `stock` at hand.
enum class QtyStep {
    Unchanged, ///< one less of a quantity under 2: the line keeps it
    Stepped,   ///< `qty` is the new quantity
    NoStock,   ///< "Qty not exists.": one more than the stock figure
};
[[nodiscard]] QtyStep StepLineQty(Decimal &qty, int delta, const Decimal &stock);

/// The buyer an invoice names apart from its client's record.
struct InvoiceBuyer {
    QString taxId; ///< normalized; "" for a final consumer
    QString name;
};
/// A taxpayer number typed for this invoice (`typed`) other than the chosen client's names the
/// invoice's buyer, whose name is the reference; a number typed away makes the buyer a final
/// consumer under the client's name. None when nothing was typed or it is the client's own.
[[nodiscard]] std::optional<InvoiceBuyer> TypedBuyer(bool typed, const QString &typedTaxId, const QString &clientTaxId,
                                                     const QString &clientName, const QString &reference);

/// Balance checks at saving: less than half a cent either way counts as paid.
enum class BalanceState { Settled, CreditSale, OverPaid };
[[nodiscard]] BalanceState CheckBalance(const Decimal &balance);

/// What the save checks look at, in the order they run.
struct InvoiceSaveState {
    bool hasAccount = false;
    QString reference;
    bool hasJob = false;
    bool hasWarehouse = false;
    QString note;
    int lineCount = 0;
    Decimal balance;
};

enum class SaveStep {
    NoAccount,   ///< "Seleciona a conta."
    NoReference, ///< "Escrev o referencia."
    NoJob,       ///< "Seleciona job."
    NoWarehouse, ///< "Seleciona armazem."
    NoNote,      ///< "Nota e obrigatorio."
    NoLines,     ///< "O factura vazia nao pode ser processada."
    CreditSale,  ///< "Credit sale is not permitted."
    OverPaid,    ///< "O valor recibido deve estar equal a valor da factura."
    Post,
};
[[nodiscard]] SaveStep CheckSave(const InvoiceSaveState &state);
[[nodiscard]] QString SaveMessage(SaveStep step);

/// What ">>>" looks at when a payment is added.
struct PaymentEntryState {
    int lineCount = 0;
    Decimal total;
    bool hasType = false;
    bool firstType = false; ///< the first payment type (cash) needs no bank account
    bool hasBank = false;
    Decimal amount;
    bool hasWarehouse = false;
};

enum class PaymentStep {
    EmptyInvoice, ///< "A factura esta vasia."
    NothingToPay, ///< "No valor para pagar."
    NoType,       ///< "Seleciona tipo ."
    NoBank,       ///< "Seleciona banco destino."
    NoAmount,     ///< "Escreve o valor."
    NoWarehouse,  ///< "Selecioa armazem."
    Add,
};
[[nodiscard]] PaymentStep CheckPayment(const PaymentEntryState &state);
[[nodiscard]] QString PaymentMessage(PaymentStep step);

/// A payment amount as the invoice stores it: to the cent, half away from zero.
[[nodiscard]] Decimal PaymentAmount(const QString &typed);
