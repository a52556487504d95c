#include "AgtJson.h"

#include <gtest/gtest.h>

TEST(AgtJsonTest, CanonicalTextKeepsMemberOrderNumbersAsWrittenAndOnlyTheEscapesJsonRequires)
{
    const struct {
        const char *in;
        const char *canonical;
    } cases[] = {
        {R"({ "b" : 1, "a" : [ true, false, null ] })", R"({"b":1,"a":[true,false,null]})"},
        {R"({"amount": 1234.50, "rate": 14.0000, "neg": -0.5, "big": 12345678901234567.89, "e": 1E3})",
         R"({"amount":1234.50,"rate":14.0000,"neg":-0.5,"big":12345678901234567.89,"e":1E3})"},
        {R"(["a\/b", "tab\tnew\nline", "quote\" back\\", "\u00e1gua", "\ud83d\ude00", "\u0001"])",
         "[\"a/b\",\"tab\\tnew\\nline\",\"quote\\\" back\\\\\",\"\xc3\xa1gua\",\"\xf0\x9f\x98\x80\",\"\\u0001\"]"},
        {"\t{\r\n\"x\":{}}\n", R"({"x":{}})"},
    };
    for (const auto &c : cases) {
        const std::optional<AgtJson> v = AgtJson::parse(QByteArray(c.in));
        ASSERT_TRUE(v) << c.in;
        EXPECT_EQ(v->toCompact(), QByteArray(c.canonical)) << c.in;
        EXPECT_EQ(AgtJson::parse(v->toCompact()), v) << c.in;
    }
}

TEST(AgtJsonTest, HostileOrMalformedTextsAreRefusedWithAReason)
{
    const QByteArray deep = QByteArray(65, '[') + QByteArray(65, ']');
    const QByteArray cases[] = {
        "",
        "{\"a\":1,}",
        "[1,]",
        "{\"a\":1,\"a\":2}",       // duplicate member: which one would count?
        "01",
        "+1",
        "1.",
        ".5",
        "NaN",
        "\"open",
        "\"\x01\"",                 // raw control character
        "\"\\ud800\"",              // lone surrogate
        "\"\\udc00\\ud800\"",
        "\"\xff\xfe\"",             // not UTF-8
        "\"\\x41\"",
        "{} {}",
        "tru",
        deep,
    };
    for (const QByteArray &c : cases) {
        QString error;
        EXPECT_FALSE(AgtJson::parse(c, &error)) << c.constData();
        EXPECT_FALSE(error.isEmpty()) << c.constData();
    }
    EXPECT_TRUE(AgtJson::parse(QByteArray(64, '[') + QByteArray(64, ']')));
}

TEST(AgtJsonTest, AmountsBecomeExactDecimalsAndBuildingKeepsOrder)
{
    const std::optional<AgtJson> v = AgtJson::parse(R"({"a":12345678901234567.89,"b":-0.10,"c":1e2,"d":"1"})");
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["a"].decimal()->toString(), QStringLiteral("12345678901234567.89"));
    EXPECT_EQ((*v)["b"].decimal()->toFixed(2), QStringLiteral("-0.10"));
    EXPECT_FALSE((*v)["c"].decimal()) << "an exponent is not an amount";
    EXPECT_FALSE((*v)["d"].decimal()) << "a text is not a number";
    EXPECT_TRUE((*v)["missing"].isNull());

    AgtJson built = AgtJson::object();
    built.set(QStringLiteral("z"), *Decimal::parse(u"0.30")).set(QStringLiteral("a"), QStringLiteral("x"));
    built.set(QStringLiteral("z"), 7); // replaced in place
    EXPECT_EQ(built.toCompact(), QByteArray(R"({"z":7,"a":"x"})"));
    EXPECT_TRUE(AgtJson::number(QStringLiteral("1,5")).isNull());
}
