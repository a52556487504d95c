#include "ScaleLabel.h"

#include "BasMain.h"

ScannedCode SplitScaleLabel(const QString &code, const QString &prefix, int weightLength)
{
    const int n = std::max(weightLength, 0);
    if (prefix.isEmpty() || !code.startsWith(prefix) || code.size() < prefix.size() + n)
        return {code, 1};
    // A weight field of anything but digits ("-0125", " 125") is no scale's: an ordinary code.
    for (QChar c : code.right(n)) {
        if (c < u'0' || c > u'9')
            return {code, 1};
    }
    ScannedCode s;
    s.itemCode = code.mid(prefix.size(), code.size() - prefix.size() - n);
    // The weight field counts ten-thousandths: exact, as the quantity column keeps four places.
    s.qty = n > 0 ? Decimal::readLeading(code.right(n)) * Decimal::fromUnits(1, 4) : Decimal(0);
    return s;
}
