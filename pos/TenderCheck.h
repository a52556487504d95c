#pragma once

#include "Decimal.h"

#include <QString>

/// What the sale screen knows when the cashier ends a sale.
struct TenderState {
    bool busy = false;          ///< a posting of this screen is still running
    bool cartEmpty = true;
    bool focusInCash = false;   ///< the focus is in the cash box
    bool focusInClient = false; ///< the focus is in the client box
    Decimal change;             ///< cash + Multicaixa - total
    QString client;             ///< the client box
    QString taxId;              ///< the buyer's taxpayer number (NIF box); "" for a final consumer
    Decimal cash;
    Decimal multicaixa;
    Decimal total;
};

/// The outcome of a tender: the first check that applies, or Post.
enum class TenderStep {
    Busy,                   ///< "Estamos a processar ... aguarde."
    EmptyCart,              ///< "Factura esta vasia."
    CashToClient,           ///< focus from the cash box to the client box
    AskCash,                ///< "0.00" into the cash box, selected, focus there
    FillClient,             ///< "CLIENTE DE CAIXA" into the client box, selected, focus there
    BadTaxNumber,           ///< the NIF's form is wrong (TaxNumber::problem), focus to the NIF box
    NameForTaxNumber,       ///< "Escreva o nome do cliente do NIF.", client box selected, focus there
    NegativeCash,           ///< "O valor recebido em cash nao pode ser negativo."
    NegativeMulticaixa,     ///< "Confirma valor de multicaixa."
    MulticaixaAboveTotal,   ///< "O valor recibido no multicaixa nao pode ser maior ao total."
    CashWithFullMulticaixa, ///< refused, focus to the cash box
    NotEnough,              ///< "O valor recibido noa chega o valor da factura."
    Post,                   ///< every check passed
};

/// The checks, in order; the first that applies ends the tender. Nothing typed in either box is
/// payment of exactly the total in cash. Amounts compare exactly, to the cent.
[[nodiscard]] TenderStep CheckTender(const TenderState &state);

/// The warning a step shows; "" for the steps that only move the focus, and for Post.
[[nodiscard]] QString TenderMessage(TenderStep step);

/// What the customer handed over and gets back, as the receipt prints them: nothing typed
/// means exactly the total, in cash, and no change.
struct TenderAmounts {
    Decimal received;
    Decimal change;
};
[[nodiscard]] TenderAmounts ReceivedAndChange(const Decimal &cash, const Decimal &multicaixa, const Decimal &total);

/// The client name the till uses when the cashier names none.
inline constexpr const char *CashClient = "CLIENTE DE CAIXA";
