// Window-free rules of the fiscal documents: a line's figures and a buyer's taxpayer number.
#include "LineFigures.h"
#include "TaxNumber.h"

#include <gtest/gtest.h>

namespace {

Decimal D(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }

// Each line rounds twice: the net to cents, then the tax on that rounded net. For 1.5 x 0.99 at 14
// %, 1.485 gives 1.49, and its tax 0.2086 gives 0.21, total 1.70. The loop also checks that net +
// tax equals total and that LineAmount gives the same total.
TEST(LineFigures, TheNetIsRoundedFirstAndTheTaxFollowsFromIt)
{
    const struct {
        const char *qty, *price, *rate, *net, *tax, *total;
    } cases[] = {
        {"1.5", "0.99", "14", "1.49", "0.21", "1.70"},      // 1.485 -> 1.49; 0.2086 -> 0.21 (not 1.69 of one rounding)
        {"1.2345", "5200", "14", "6419.40", "898.72", "7318.12"}, // a scale weight
        {"3", "330", "0", "990.00", "0.00", "990.00"},      // exempt
        {"7", "12.345", "14", "86.42", "12.10", "98.52"},   // a discounted price: 86.415 -> 86.42
        {"0.5", "10.01", "0", "5.01", "0.00", "5.01"},      // half a cent goes up
        {"1", "0.035", "14", "0.04", "0.01", "0.05"},       // 0.0056 -> 0.01 on the rounded net
        {"0.0001", "0.01", "14", "0.00", "0.00", "0.00"},
    };
    for (const auto &c : cases) {
        const LineFigures f = LineFigures::of(D(c.qty), D(c.price), D(c.rate));
        EXPECT_EQ(f.net, D(c.net)) << c.qty << " x " << c.price;
        EXPECT_EQ(f.tax, D(c.tax)) << c.qty << " x " << c.price;
        EXPECT_EQ(f.total, D(c.total)) << c.qty << " x " << c.price;
        EXPECT_EQ(f.net + f.tax, f.total);
        EXPECT_EQ(LineAmount(D(c.qty), D(c.price), D(c.rate)), f.total);
    }
}

// Normalizing drops spaces and hyphens and upper-cases letters. Ten digits, or the longer form of
// 004512345LA042, are valid. One character short, a country prefix or letters alone are not.
TEST(TaxNumber, ACompanysTenDigitsOrAPersonsIdentityCardNumber)
{
    const struct {
        const char *typed, *normal;
        bool valid;
    } cases[] = {
        {"5417123456", "5417123456", true},      {" 541 712-3456 ", "5417123456", true},
        {"004512345la042", "004512345LA042", true}, {"004512345LA04", "004512345LA04", false},
        {"541712345", "541712345", false},        {"54171234567", "54171234567", false},
        {"ABCDEFGHIJ", "ABCDEFGHIJ", false},      {"AO5417123456", "AO5417123456", false},
        {"", "", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TaxNumber::normalized(QString::fromLatin1(c.typed)), QString::fromLatin1(c.normal)) << c.typed;
        EXPECT_EQ(TaxNumber::isValid(QString::fromLatin1(c.typed)), c.valid) << c.typed;
        // Empty is a final consumer, not a mistake.
        EXPECT_EQ(TaxNumber::problem(QString::fromLatin1(c.typed)).isEmpty(), c.valid || !*c.typed) << c.typed;
    }
}

} // namespace
