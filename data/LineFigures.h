#pragma once

#include "Decimal.h"

/// The figures of one document line, by the one rule every screen, receipt, report, the server
/// and the audit file share:
///
///   net   = round(quantity × unit price, 2)       the line's amount without tax
///   tax   = round(net × IVA % / 100, 2)          the tax on that amount
///   total = net + tax                             the line's amount with tax
///
/// Rounding is half away from zero, as the server rounds. The audit file carries the net as the
/// line's amount and the tax as computed on it, so the tax is taken from the rounded net, never
/// from the unrounded product: a line then has one tax figure wherever it is shown, and a
/// document's net, tax and gross totals are sums of its lines that add up exactly
/// (gross = net + tax).
struct LineFigures {
    Decimal net;
    Decimal tax;
    Decimal total;

    [[nodiscard]] static LineFigures of(const Decimal &qty, const Decimal &price, const Decimal &ivaPercent);

    LineFigures &operator+=(const LineFigures &other)
    {
        net += other.net;
        tax += other.tax;
        total += other.total;
        return *this;
    }
    friend bool operator==(const LineFigures &a, const LineFigures &b)
    {
        return a.net == b.net && a.tax == b.tax && a.total == b.total;
    }
};
