#include "TenderCheck.h"

#include <cmath>

TenderStep CheckTender(const TenderState &s)
{
    if (s.busy)
        return TenderStep::Busy;
    if (s.cartEmpty)
        return TenderStep::EmptyCart;
    if (s.focusInCash)
        return TenderStep::CashToClient;
    if (!s.focusInClient && s.change < 0)
        return TenderStep::AskCash;
    if (s.client.trimmed().isEmpty())
        return TenderStep::FillClient;
    if (s.multicaixa < 0)
        return TenderStep::NegativeMulticaixa;
    if (s.total < s.multicaixa)
        return TenderStep::MulticaixaAboveTotal;
    // Cash is rounded to whole kwanza (halves to even): a few cents typed by mistake pass.
    if (s.multicaixa == s.total && std::nearbyint(s.cash) != 0)
        return TenderStep::CashWithFullMulticaixa;
    const double received = s.cash + s.multicaixa;
    if (received < s.total && received != 0)
        return TenderStep::NotEnough;
    return TenderStep::Post;
}

QString TenderMessage(TenderStep step)
{
    switch (step) {
    case TenderStep::Busy: return QStringLiteral("Estamos a processar ... aguarde.");
    case TenderStep::EmptyCart: return QStringLiteral("Factura esta vasia.");
    case TenderStep::NegativeMulticaixa: return QStringLiteral("Confirma valor de multicaixa.");
    case TenderStep::MulticaixaAboveTotal:
        return QStringLiteral("O valor recibido no multicaixa nao pode ser maior ao total.");
    case TenderStep::CashWithFullMulticaixa:
        return QStringLiteral("Voce noa pode reveber cash quando o cliente paga o valor total no multicaixa.");
    case TenderStep::NotEnough: return QStringLiteral("O valor recibido noa chega o valor da factura.");
    case TenderStep::CashToClient:
    case TenderStep::AskCash:
    case TenderStep::FillClient:
    case TenderStep::Post: break;
    }
    return {};
}
