/*
 * Keeps the cashier's cart as a list of lines whose amounts come from LineFigures and must fit the
 * 18-digit money column at AmountScale, both alone and summed. A scan goes through lineWithCode,
 * then SplitScaleLabel, then the caller's lookup, then add. Typed quantities, steps and price
 * changes all go through setQty or setPrice, which ask amountIfFits before touching a line. A
 * change that would overflow returns -1 or false and leaves the cart as it was. Stock figures,
 * where present, limit typed quantities, and a scan is refused when its item has less than one.
 */
#include "TillCart.h"

#include "BasMain.h"
#include "ScaleLabel.h"
#include "TypingRules.h"

const Decimal TillCart::MaxLineQty = 99999;

bool TillCart::acceptableQty(const Decimal &qty)
{
    // 0.00005 fails for having more places than QtyScale; 100000 fails for being above MaxLineQty.
    return qty > 0 && qty <= MaxLineQty && qty.fits(18, Decimal::QtyScale);
}

TillCart::Scan TillCart::scan(const QString &typed, const QString &scalePrefix, int weightLength, const Lookup &lookup)
{
    Scan result;
    result.code = StripQuotes(typed);
    // The same plain code again finds its line instead of adding another.
    if (const int same = lineWithCode(typed); same >= 0) {
        result.outcome = Scan::Outcome::SameCode;
        result.line = same;
        return result;
    }
    const ScannedCode scanned = SplitScaleLabel(result.code, scalePrefix, weightLength);
    const std::optional<QList<TillItem>> found = lookup(scanned.itemCode);
    // The lookup has already told the cashier why, so no message is produced here.
    if (!found) {
        result.outcome = Scan::Outcome::LookupFailed;
        return result;
    }
    if (found->size() != 1) {
        result.outcome = found->isEmpty() ? Scan::Outcome::Unknown : Scan::Outcome::Ambiguous;
        return result;
    }
    const TillItem &item = found->first();
    // A missing stock figure counts as 0, so it is refused just like any stock below one.
    if (item.stock.value_or(Decimal()) < 1) {
        result.outcome = Scan::Outcome::NoStock;
        return result;
    }
    // A scale weight of 0 (weight field 00000) and an amount that would overflow both end in
    // BadQuantity, with line -1.
    result.line = acceptableQty(scanned.qty) ? add(item, scanned.qty) : -1;
    result.outcome = result.line < 0 ? Scan::Outcome::BadQuantity : Scan::Outcome::Added;
    return result;
}

int TillCart::add(const TillItem &item, const Decimal &qty)
{
    // Index -1 matches no line, so every existing line counts toward the total that is checked.
    const std::optional<Decimal> amount = amountIfFits(-1, qty, item.price, item.ivaPercent);
    if (!amount)
        return -1;
    TillLine line;
    line.itemId = item.id;
    line.code = item.code;
    line.name = item.name;
    line.qty = qty;
    line.initialPrice = item.price;
    line.finalPrice = item.price;
    line.ivaPercent = item.ivaPercent;
    line.amount = *amount;
    line.stock = item.stock;
    m_lines.append(line);
    return count() - 1;
}

int TillCart::addPicked(const TillItem &item)
{
    TillItem picked = item;
    picked.stock.reset(); // the picker's list is no stock figure to check a quantity against
    const int i = add(picked, 1);
    // The picked flag is set only when the line was actually added.
    if (i >= 0)
        m_lines[i].picked = true;
    return i;
}

TillCart::TypedQty TillCart::typeQty(int i, const QString &typed)
{
    // Only a number within the quantity column and the till's limit: a quantity below zero would
    // sell backwards, and a code scanned into the box is no quantity.
    const std::optional<Decimal> qty = TypedDecimal(typed, 18, Decimal::QtyScale);
    if (!qty || !acceptableQty(*qty))
        return TypedQty::NotAQuantity;
    // A line with no stock figure (picked or repriced) counts as 0 and refuses any typed quantity;
    // with stock 10, typing 12 also gives NoStock.
    if (m_lines.at(i).stock.value_or(Decimal()) < *qty)
        return TypedQty::NoStock;
    // Here false can only mean an overflow, which is reported as NotAQuantity.
    return setQty(i, *qty) ? TypedQty::Changed : TypedQty::NotAQuantity;
}

bool TillCart::stepQty(int i, int delta)
{
    const Decimal qty = m_lines.at(i).qty;
    // A quantity at or below 1 is never stepped down.
    if (delta < 0 && qty <= 1)
        return false;
    const Decimal next = qty + delta;
    return acceptableQty(next) && setQty(i, next);
}

bool TillCart::setQty(int i, const Decimal &qty)
{
    TillLine &line = m_lines[i];
    // Passing i leaves this line's old amount out of the sum, so it is not counted twice.
    const std::optional<Decimal> amount = amountIfFits(i, qty, line.finalPrice, line.ivaPercent);
    if (!amount)
        return false;
    line.qty = qty;
    line.amount = *amount;
    return true;
}

bool TillCart::setPrice(int i, const Decimal &finalPrice, const Decimal &discount)
{
    TillLine &line = m_lines[i];
    const std::optional<Decimal> amount = amountIfFits(i, line.qty, finalPrice, line.ivaPercent);
    if (!amount)
        return false;
    line.finalPrice = finalPrice;
    line.amount = *amount;
    line.discount = discount;
    // Dropping the stock figure means typeQty now refuses every typed quantity on this line, and
    // only stepQty changes it.
    line.stock.reset();
    return true;
}

void TillCart::remove(int i) { m_lines.removeAt(i); }

int TillCart::lineWithCode(const QString &code) const
{
    for (int i = 0; i < count(); ++i) {
        if (m_lines.at(i).code.compare(code, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

Decimal TillCart::total() const
{
    Decimal total;
    for (const TillLine &line : m_lines)
        total += line.amount;
    return total;
}

LineFigures TillCart::figures() const
{
    LineFigures sum;
    for (const TillLine &line : m_lines)
        sum += line.figures();
    return sum;
}

std::optional<Decimal> TillCart::amountIfFits(int i, const Decimal &qty, const Decimal &price,
                                              const Decimal &ivaPercent) const
{
    const Decimal amount = LineFigures::of(qty, price, ivaPercent).total;
    // With lines of 300 and 200, i = 1 and a new amount of 250, the check is on 300 + 250 = 550.
    Decimal others;
    for (int j = 0; j < count(); ++j) {
        if (j != i)
            others += m_lines.at(j).amount;
    }
    // The line alone and the cart total with it must both fit 18 digits at AmountScale.
    if (!amount.fits(18, Decimal::AmountScale) || !(others + amount).fits(18, Decimal::AmountScale))
        return std::nullopt;
    return amount;
}
