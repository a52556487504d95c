/*
 * Decides what ending a sale does with the screen's state, maps that step to the cashier's
 * warning, and works out the received and change figures the receipt prints. CheckTender returns
 * the first step whose condition holds, so each later check may assume every earlier one passed.
 * TenderMessage gives text only to steps that show a warning. ReceivedAndChange keeps
 * CheckTender's rule that nothing received means the total was paid in cash.
 */
#include "TenderCheck.h"

#include "TaxNumber.h"

TenderStep CheckTender(const TenderState &s)
{
    // Checked first so that a tender made while a posting runs does nothing else.
    if (s.busy)
        return TenderStep::Busy;
    if (s.cartEmpty)
        return TenderStep::EmptyCart;
    // The focus steps come before any validation: a tender from the cash box only moves the
    // cashier on, and negative change outside the client box asks for cash first.
    if (s.focusInCash)
        return TenderStep::CashToClient;
    if (!s.focusInClient && s.change < 0)
        return TenderStep::AskCash;
    if (s.client.trimmed().isEmpty())
        return TenderStep::FillClient;
    // A buyer who gives his taxpayer number is named on the invoice by his own name.
    if (!TaxNumber::problem(s.taxId).isEmpty())
        return TenderStep::BadTaxNumber;
    // The normalized number is compared, so a NIF that normalizes to empty counts as none; with a
    // real number, the default client name is refused in any letter case.
    if (!TaxNumber::normalized(s.taxId).isEmpty() && s.client.trimmed().compare(QLatin1String(CashClient), Qt::CaseInsensitive) == 0)
        return TenderStep::NameForTaxNumber;
    // Negative cash would pass for "nothing typed" beside a card payment and post money the
    // customer never handed over.
    if (s.cash < 0)
        return TenderStep::NegativeCash;
    if (s.multicaixa < 0)
        return TenderStep::NegativeMulticaixa;
    // Multicaixa is known to be non-negative here, so this only compares two valid amounts.
    if (s.total < s.multicaixa)
        return TenderStep::MulticaixaAboveTotal;
    // Cash is rounded to whole kwanza (halves to even): up to half a kwanza typed by mistake passes.
    if (s.multicaixa == s.total && s.cash > Decimal::fromUnits(5, 1))
        return TenderStep::CashWithFullMulticaixa;
    // Zero received (both boxes zero) passes as the total paid in cash; with total 1000, cash 400
    // and multicaixa 500 give 900 and end in NotEnough.
    const Decimal received = s.cash + s.multicaixa;
    if (received < s.total && !received.isZero())
        return TenderStep::NotEnough;
    return TenderStep::Post;
}

QString TenderMessage(TenderStep step)
{
    // Listing every enumerator without a default lets a switch-coverage warning catch a step added
    // later.
    switch (step) {
    case TenderStep::Busy: return QStringLiteral("Estamos a processar ... aguarde.");
    case TenderStep::EmptyCart: return QStringLiteral("Factura esta vasia.");
    case TenderStep::NegativeCash: return QStringLiteral("O valor recebido em cash nao pode ser negativo.");
    case TenderStep::NegativeMulticaixa: return QStringLiteral("Confirma valor de multicaixa.");
    case TenderStep::MulticaixaAboveTotal:
        return QStringLiteral("O valor recibido no multicaixa nao pode ser maior ao total.");
    case TenderStep::CashWithFullMulticaixa:
        return QStringLiteral("Voce noa pode reveber cash quando o cliente paga o valor total no multicaixa.");
    case TenderStep::NotEnough: return QStringLiteral("O valor recibido noa chega o valor da factura.");
    case TenderStep::BadTaxNumber:
        return QStringLiteral("O NIF nao e valido: o de uma empresa tem 10 algarismos; o bilhete de identidade, "
                              "9 algarismos, 2 letras e 3 algarismos.");
    case TenderStep::NameForTaxNumber: return QStringLiteral("Escreva o nome do cliente do NIF.");
    case TenderStep::CashToClient:
    case TenderStep::AskCash:
    case TenderStep::FillClient:
    case TenderStep::Post: break;
    }
    return {};
}

TenderAmounts ReceivedAndChange(const Decimal &cash, const Decimal &multicaixa, const Decimal &total)
{
    const Decimal received = cash + multicaixa;
    // With cash 1500, multicaixa 0 and total 1200 this gives received 1500 and change 300; zero
    // received gives the total and no change.
    if (received.isZero())
        return {total, Decimal()};
    return {received, received - total};
}
