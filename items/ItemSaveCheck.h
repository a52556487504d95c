#pragma once

#include "Decimal.h"

#include <QString>

#include <optional>

/// What saving the item editor does first, by the checks in order: a family must be chosen,
/// the price box must hold a price (a number of at most 16 whole digits and 2 decimals, not
/// below 0), so must the cost box where the shop keeps its own costs, a shop managed by the
/// head office may not lower a price, and a price of 0 needs the user's word.
struct ItemSaveCheck {
    enum Step { ConfirmFamily, InvalidPrice, InvalidCost, PriceBelowOld, AskZeroPrice, Save };
    Step step = Save;
    Decimal price;              ///< the price to save (AskZeroPrice and Save)
    std::optional<Decimal> cost; ///< the cost to save; none when the cost is the office's

    /// `costText` is the cost box's text, or none when the cost may not be edited here.
    [[nodiscard]] static ItemSaveCheck of(bool familySelected, const QString &priceText, const Decimal &oldPrice,
                                          bool managed, const std::optional<QString> &costText = std::nullopt);
};

/// The price box's rule: digits with at most one "." and 2 decimals, at most 16 whole digits,
/// as the prices' numeric(18,2) column holds them. `text` may be a part typed so far ("", "12.").
[[nodiscard]] bool IsPriceBeingTyped(const QString &text);
