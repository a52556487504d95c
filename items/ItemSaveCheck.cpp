/*
 * Turns the item editor's box contents into the first step at which saving must stop, parsing the
 * price and the cost by the same rule.
 */
#include "ItemSaveCheck.h"

#include <QRegularExpression>

namespace {

std::optional<Decimal> AmountOf(const QString &text)
{
    const std::optional<Decimal> value = Decimal::parse(text);
    // Only a parsed, non-negative value that fits 18 digits at the amount scale passes; "-1" or
    // "abc" gives none.
    if (!value || value->isNegative() || !value->fits(18, Decimal::AmountScale))
        return std::nullopt;
    return value;
}

} // namespace

ItemSaveCheck ItemSaveCheck::of(bool familySelected, const QString &priceText, const Decimal &oldPrice, bool managed,
                                const std::optional<QString> &costText)
{
    if (!familySelected)
        return {ConfirmFamily, {}, {}};
    const std::optional<Decimal> price = AmountOf(priceText);
    if (!price)
        return {InvalidPrice, {}, {}};
    std::optional<Decimal> cost;
    if (costText) {
        cost = AmountOf(*costText);
        if (!cost)
            return {InvalidCost, *price, {}};
    }
    // A bad cost is reported before this check, even when the price was also lowered.
    if (managed && *price < oldPrice)
        return {PriceBelowOld, *price, cost};
    if (price->isZero())
        return {AskZeroPrice, *price, cost};
    return {Save, *price, cost};
}

bool IsPriceBeingTyped(const QString &text)
{
    // The whole text must match, and every part is optional: "", "12." and ".5" pass, "1.234" does
    // not.
    static const QRegularExpression rule(QStringLiteral("^\\d{0,16}(\\.\\d{0,2})?$"));
    return rule.match(text).hasMatch();
}
