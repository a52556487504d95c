/*
 * Tests the exact Decimal type: strict parsing and leading-number reading, and rounding half away
 * from zero. It also covers exact arithmetic, division with one rounding, the line amount rule,
 * formatting, column fit, QVariant round trips and overflow. D unwraps parse without checking, so
 * it must only be given literals that parse.
 */
#include "DbError.h"
#include "Decimal.h"

#include <QVariant>
#include <gtest/gtest.h>

namespace {
Decimal D(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }
} // namespace

TEST(Decimal, ParsesOnlyWholeNumbers)
{
    const struct { const char *in; const char *out; } good[] = {
        {"12", "12"}, {"-1.5", "-1.5"}, {" 3 ", "3"}, {".5", "0.5"}, {"850.720", "850.72"},
        {"+7", "7"}, {"0.0001", "0.0001"}, {"999999999999999999.99", "999999999999999999.99"},
    };
    for (const auto &c : good) {
        const auto d = Decimal::parse(QString::fromLatin1(c.in));
        ASSERT_TRUE(d.has_value()) << c.in;
        EXPECT_EQ(d->toString(), QString::fromLatin1(c.out)) << c.in;
    }
    for (const char *bad : {"", " ", "-", ".", "abc", "12abc", "1,5", "1,500.00", "1.2.3", "1e5", "- 3",
                            "1234567890123456789012345678901234567"})
        EXPECT_FALSE(Decimal::parse(QString::fromLatin1(bad)).has_value()) << bad;
}

// Unlike parse, readLeading takes the longest leading number and gives 0 when there is none.
TEST(Decimal, ReadsTheLeadingNumberAsTheShopTypesIt)
{
    EXPECT_EQ(Decimal::readLeading(u"1,500.00"), Decimal(1));
    EXPECT_EQ(Decimal::readLeading(u"12abc"), Decimal(12));
    EXPECT_EQ(Decimal::readLeading(u"abc"), Decimal(0));
    EXPECT_EQ(Decimal::readLeading(u""), Decimal(0));
    EXPECT_EQ(Decimal::readLeading(u"-0.40 Kz"), D("-0.4"));
}

// The halfway digit moves both signs away from zero: 283.575 gives 283.58 and -283.575 gives
// -283.58. Rounding 1.25 to 4 places changes nothing.
TEST(Decimal, RoundsHalfAwayFromZeroAsTheServerDoes)
{
    const struct { const char *in; int scale; const char *out; } cases[] = {
        {"283.575", 2, "283.58"}, {"-283.575", 2, "-283.58"}, {"283.574999", 2, "283.57"},
        {"0.005", 2, "0.01"},     {"0.004", 2, "0"},          {"2.5", 0, "3"},
        {"-2.5", 0, "-3"},        {"1.25", 4, "1.25"},        {"149.5", 0, "150"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(D(c.in).rounded(c.scale).toString(), QString::fromLatin1(c.out)) << c.in;
}

TEST(Decimal, AddsAndMultipliesExactly)
{
    EXPECT_EQ(D("0.1") + D("0.2"), D("0.3"));
    EXPECT_EQ((D("1.25") * D("199")).toString(), QStringLiteral("248.75"));
    EXPECT_EQ(D("850.72") - D("850.72"), Decimal(0));
    EXPECT_LT(D("283.57"), D("283.575"));
    EXPECT_GT(D("-0.001"), D("-0.01"));
    // Equality compares values, not scales.
    EXPECT_EQ(D("1.50"), D("1.5"));
}

// The quotient is rounded once at the asked scale: -2/3 at 2 gives -0.67. Dividing by zero throws
// std::domain_error, not OverflowError.
TEST(Decimal, DividesWithOneRounding)
{
    EXPECT_EQ(D("100").divided(D("3"), 2).toString(), QStringLiteral("33.33"));
    EXPECT_EQ(D("2").divided(D("3"), 2).toString(), QStringLiteral("0.67"));
    EXPECT_EQ(D("-2").divided(D("3"), 2).toString(), QStringLiteral("-0.67"));
    EXPECT_EQ(D("850").divided(D("1000"), 4).toString(), QStringLiteral("0.85"));
    EXPECT_THROW((void)D("1").divided(Decimal(0), 2), std::domain_error);
}

TEST(Decimal, LineAmountIsTheLineRulesTotal)
{
    // Scale label 1.25 kg at 199 Kz with IVA 14 %: net 248.75, tax 34.825 -> 34.83, 283.58.
    EXPECT_EQ(LineAmount(D("1.25"), D("199"), D("14")), D("283.58"));
    // 999 less 15 % is 849.15; its tax 118.881 -> 118.88, 968.03.
    EXPECT_EQ(LineAmount(D("1"), D("849.15"), D("14")), D("968.03"));
    EXPECT_EQ(LineAmount(D("3"), D("149.5"), D("0")), D("448.5"));
    // A net that rounds to 0 leaves tax and total at 0.
    EXPECT_EQ(LineAmount(D("0.0001"), D("0.01"), D("14")), D("0"));
}

TEST(Decimal, FormatsAmountsAsTheShopPrintsThem)
{
    const struct { const char *in; const char *out; } cases[] = {
        {"1500", "1,500.00"}, {"0", ".00"},         {"0.5", ".50"},     {"-1500", "-1,500.00"},
        {"850.725", "850.73"}, {"1234567.891", "1,234,567.89"}, {"-0.004", ".00"}, {"999", "999.00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(D(c.in).toAmountText(), QString::fromLatin1(c.out)) << c.in;
    // toFixed pads to the asked places and keeps the sign when the value rounds away from zero, so
    // -0.005 gives -0.01.
    EXPECT_EQ(D("850.7").toFixed(2), QStringLiteral("850.70"));
    EXPECT_EQ(D("-0.005").toFixed(2), QStringLiteral("-0.01"));
}

// fits(precision, scale) allows at most precision - scale digits before the point and nothing
// nonzero past scale. 16 nines fit (18,2), 17 do not, and 1.005 fails at 2 places.
TEST(Decimal, TellsWhetherAValueFitsAColumn)
{
    EXPECT_TRUE(D("9999999999999999.99").fits(18, 2));
    EXPECT_FALSE(D("99999999999999999").fits(18, 2));
    EXPECT_FALSE(D("1.005").fits(18, 2));
    EXPECT_TRUE(D("1.0050").fits(18, 3));
    EXPECT_TRUE(D("12345678901234.1234").fits(18, 4));
}

// fromVariant accepts a Decimal's own variant, a double (0.1 becomes exactly 0.1), an int or a
// string. An invalid variant gives 0.
TEST(Decimal, TravelsThroughQVariant)
{
    const QVariant v = D("12.50").toVariant();
    EXPECT_EQ(Decimal::fromVariant(v), D("12.5"));
    EXPECT_EQ(v.toString(), QStringLiteral("12.5"));
    EXPECT_DOUBLE_EQ(v.toDouble(), 12.5);
    EXPECT_EQ(Decimal::fromVariant(QVariant(0.1)), D("0.1"));
    EXPECT_EQ(Decimal::fromVariant(QVariant(42)), Decimal(42));
    EXPECT_EQ(Decimal::fromVariant(QVariant()), Decimal(0));
    EXPECT_EQ(Decimal::fromVariant(QVariant(QStringLiteral("7.25"))), D("7.25"));
}

TEST(Decimal, RefusesOverflowInsteadOfWrapping)
{
    const Decimal big = D("99999999999999999999999999999999999");
    // Squaring a 35-digit value throws instead of wrapping.
    EXPECT_THROW((void)(big * big), OverflowError);
    // a quotient at 30 places by a divisor of 30 places needs 10^60 on the way
    EXPECT_THROW((void)big.divided(D("0.000000000000000000000000000001"), Decimal::MaxScale), OverflowError);
}

TEST(Decimal, ComparesValuesWhosePlacesCannotBeAligned)
{
    // 36 digits and 30 places: no common scale fits int128, yet the order is plain
    const Decimal big = D("999999999999999999999999999999999999");
    const Decimal tiny = D("0.000000000000000000000000000001");
    EXPECT_LT(tiny, big);
    EXPECT_GT(big, tiny);
    EXPECT_LT(-big, -tiny);
    EXPECT_GT(-tiny, -big);
    EXPECT_NE(big, tiny);
}
