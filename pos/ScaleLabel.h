#pragma once

#include "Decimal.h"

#include <QString>

/// What a scanned or typed code stands for: an item code and the quantity sold.
struct ScannedCode {
    QString itemCode;
    Decimal qty = 1;
};

/// Splits the label of an electronic scale: prefix, item code, then a weight field of
/// `weightLength` digits in 1/10000. With prefix "21" and 5 digits, 2100042012500 is item 000420,
/// 1.25. A code without the prefix (or an empty prefix), or one too short to hold prefix and
/// weight, is an ordinary code sold once.
[[nodiscard]] ScannedCode SplitScaleLabel(const QString &code, const QString &prefix, int weightLength);
