#include "ItemSaveCheck.h"

#include <QRegularExpression>

ItemSaveCheck ItemSaveCheck::of(bool familySelected, const QString &priceText, const Decimal &oldPrice, bool managed)
{
    if (!familySelected)
        return {ConfirmFamily, {}};
    const std::optional<Decimal> price = Decimal::parse(priceText);
    if (!price || price->isNegative() || !price->fits(18, Decimal::AmountScale))
        return {InvalidPrice, {}};
    if (managed && *price < oldPrice)
        return {PriceBelowOld, *price};
    if (price->isZero())
        return {AskZeroPrice, *price};
    return {Save, *price};
}

bool IsPriceBeingTyped(const QString &text)
{
    static const QRegularExpression rule(QStringLiteral("^\\d{0,16}(\\.\\d{0,2})?$"));
    return rule.match(text).hasMatch();
}
