#include "ScaleLabel.h"

#include "BasMain.h"

ScannedCode SplitScaleLabel(const QString &code, const QString &prefix, int weightLength)
{
    const int n = std::max(weightLength, 0);
    if (prefix.isEmpty() || !code.startsWith(prefix) || code.size() < prefix.size() + n)
        return {code, 1};
    ScannedCode s;
    s.itemCode = code.mid(prefix.size(), code.size() - prefix.size() - n);
    s.qty = n > 0 ? ReadNumber(code.right(n)) / 10000 : 0;
    return s;
}
