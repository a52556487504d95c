#pragma once

#include "Decimal.h"

#include <QString>

/// What saving the item editor does first, by the checks in order: a family must be chosen,
/// the price box must hold a price (a number of at most 16 whole digits and 2 decimals, not
/// below 0), a shop managed by the head office may not lower a price, and a price of 0 needs
/// the user's word.
struct ItemSaveCheck {
    enum Step { ConfirmFamily, InvalidPrice, PriceBelowOld, AskZeroPrice, Save };
    Step step = Save;
    Decimal price; ///< the price to save (AskZeroPrice and Save)

    [[nodiscard]] static ItemSaveCheck of(bool familySelected, const QString &priceText, const Decimal &oldPrice,
                                          bool managed);
};

/// The price box's rule: digits with at most one "." and 2 decimals, at most 16 whole digits,
/// as the prices' numeric(18,2) column holds them. `text` may be a part typed so far ("", "12.").
[[nodiscard]] bool IsPriceBeingTyped(const QString &text);
