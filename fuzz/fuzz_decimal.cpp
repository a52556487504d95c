// Amounts, prices and quantities typed by users and read from files and the server: reading,
// formatting and arithmetic either give an exact answer or refuse (nullopt, OverflowError,
// a division by zero), never undefined behaviour or a wrong figure.
#include "DbError.h"
#include "Decimal.h"
#include "FuzzInput.h"
#include "TypingRules.h"

#include <cstdlib>
#include <stdexcept>

namespace {

void roundTrips(const Decimal &d)
{
    // Reading takes up to 36 digits (the rest of int128 is headroom for aligning places);
    // arithmetic on values at that edge can give more, which reading rightly refuses.
    const QString text = d.toString();
    int digits = 0;
    for (QChar c : text)
        digits += c.isDigit() ? 1 : 0;
    if (digits > 36)
        return;
    const std::optional<Decimal> back = Decimal::parse(text);
    if (!back || !(*back == d))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const int scale = in.byte() % (Decimal::MaxScale + 8); // some scales out of range on purpose
    const int precision = in.byte() % 40;
    const QString left = in.text();
    const QString right = in.rest();

    const std::optional<Decimal> a = Decimal::parse(left);
    const std::optional<Decimal> b = Decimal::parse(right);
    (void)Decimal::readLeading(left);
    (void)TypedDecimal(left, precision, std::min(scale, precision));
    DecimalValidator validator(18, 2, true);
    QString typed = left;
    int pos = int(typed.size());
    (void)validator.validate(typed, pos);

    for (const std::optional<Decimal> &x : {a, b}) {
        if (!x)
            continue;
        roundTrips(*x);
        try {
            (void)x->toFixed(scale);
            (void)x->toAmountText();
            (void)x->rounded(scale);
            (void)x->fits(precision, std::min(scale, precision));
            roundTrips(-*x);
        } catch (const OverflowError &) {
        } catch (const std::invalid_argument &) {
        }
    }
    if (!a || !b)
        return 0;
    try {
        const Decimal sum = *a + *b;
        if (!(sum - *b == *a))
            std::abort();
        roundTrips(sum);
    } catch (const OverflowError &) {
    }
    try {
        const Decimal product = *a * *b;
        roundTrips(product);
        if (!b->isZero()) {
            // Exact division back when enough places are asked for.
            (void)product.divided(*b, scale);
        }
    } catch (const OverflowError &) {
    } catch (const std::invalid_argument &) {
    } catch (const std::domain_error &) {
    }
    try {
        (void)a->divided(*b, scale);
    } catch (const OverflowError &) {
    } catch (const std::domain_error &) {
    } catch (const std::invalid_argument &) {
    }
    try {
        (void)LineAmount(*a, *b, Decimal(14));
    } catch (const OverflowError &) {
    }
    (void)(*a < *b);
    (void)(*a == *b);
    return 0;
}
