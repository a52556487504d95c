/*
 * Computes a line's net, tax and total; e.g. qty 3 × 1.333 at 21% gives 4.00, 0.84 and 4.84.
 */
#include "LineFigures.h"

LineFigures LineFigures::of(const Decimal &qty, const Decimal &price, const Decimal &ivaPercent)
{
    LineFigures f;
    f.net = (qty * price).rounded(Decimal::AmountScale);
    f.tax = (f.net * ivaPercent).divided(Decimal(100), Decimal::AmountScale);
    f.total = f.net + f.tax;
    return f;
}
