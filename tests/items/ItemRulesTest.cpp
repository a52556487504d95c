// The window-free rules of the catalogue and the item editor.
#include "CatalogueQuery.h"
#include "ItemSaveCheck.h"

#include <gtest/gtest.h>

// Each case pairs a search text with whether it searches codes. Digits, with or without a decimal
// point, count as a number. Letters, or digits with a letter on either side, go to the name
// search.
TEST(ItemRules, ANumberInTheSearchBoxSearchesCodesAnythingElseNames)
{
    const struct {
        const char *text;
        bool codes;
    } cases[] = {{"1203", true}, {"12.5", true}, {"", false}, {"AGUA", false}, {"12A", false}, {"A12", false}};
    for (const auto &c : cases)
        EXPECT_EQ(SearchesCodes(QString::fromLatin1(c.text)), c.codes) << c.text;
}

// The table fixes the order of the checks. A missing family is asked about before the price is
// read, since the first case's invalid price never shows. Next, an unreadable, negative, over-long
// or three-decimal price is refused. Only then do the managed rule (a price below the old one is
// refused only when managed) and the zero rule apply. Zero against an old price of 5 while managed
// is refused as below the old price, and zero against 0 still asks.
TEST(ItemRules, SavingChecksFamilyPriceManagedShopAndZeroInThatOrder)
{
    using S = ItemSaveCheck;
    const struct {
        bool family;
        const char *price;
        int old;
        bool managed;
        S::Step step;
    } cases[] = {
        {false, "-1", 1000, true, S::ConfirmFamily},
        {true, "", 1000, false, S::InvalidPrice},
        {true, "abc", 1000, false, S::InvalidPrice},
        {true, "-1", 0, false, S::InvalidPrice},
        {true, "12345678901234567", 0, false, S::InvalidPrice}, // beyond numeric(18,2)
        {true, "10.555", 0, false, S::InvalidPrice},
        {true, "900", 1000, true, S::PriceBelowOld},
        {true, "1100", 1000, true, S::Save},
        {true, "1000", 1000, true, S::Save},
        {true, "900", 1000, false, S::Save},
        {true, "0", 1000, false, S::AskZeroPrice},
        {true, "0", 0, true, S::AskZeroPrice},
        {true, "0", 5, true, S::PriceBelowOld},
    };
    for (const auto &c : cases) {
        // This call passes no cost text. The end of the test shows that this leaves `cost` empty.
        const S check = S::of(c.family, QString::fromLatin1(c.price), Decimal(c.old), c.managed);
        EXPECT_EQ(check.step, c.step) << c.price << " old " << c.old << " managed " << c.managed;
    }
    // The parsed price is kept as a Decimal whose text drops the trailing zero: "1100.50" reads
    // back as "1100.5".
    EXPECT_EQ(S::of(true, QStringLiteral("1100.50"), Decimal(1000), true).price.toString(), QStringLiteral("1100.5"));

    // the shop's own cost: checked after the price, before the managed and zero rules
    const struct {
        const char *price;
        const char *cost;
        S::Step step;
    } costs[] = {{"abc", "", S::InvalidPrice}, {"100", "", S::InvalidCost}, {"100", "1,5", S::InvalidCost},
                 {"100", "-1", S::InvalidCost}, {"0", "5", S::AskZeroPrice}, {"100", "62.75", S::Save}};
    // Every row passes managed false and an old price of 0, so only the price and cost rules
    // decide. "abc" as price wins over the empty cost, so the price is checked first. A comma
    // decimal and a negative cost are refused like an empty one. A price of 0 with a valid cost of
    // 5 still reaches the zero question.
    for (const auto &c : costs)
        EXPECT_EQ(S::of(true, QString::fromLatin1(c.price), Decimal(0), false, QString::fromLatin1(c.cost)).step, c.step)
            << c.price << " / " << c.cost;
    // `cost` is optional and holds the parsed value when the cost text is valid.
    EXPECT_EQ(S::of(true, QStringLiteral("100"), Decimal(0), false, QStringLiteral("62.75")).cost->toString(),
              QStringLiteral("62.75"));
    EXPECT_FALSE(S::of(true, QStringLiteral("100"), Decimal(0), true).cost) << "no cost box, no cost";
}

TEST(ItemRules, ThePriceBoxTakesOnlyWhatCanStartAPrice)
{
    // The accepted texts are beginnings of a valid price: a trailing or leading point, up to two
    // decimals, and up to sixteen integer digits. The refused ones have a sign, a comma, three
    // decimals, two points, a letter, a leading blank, or seventeen integer digits.
    for (const char *ok : {"", "1", "12.", "12.5", "12.50", ".5", "1234567890123456.99"})
        EXPECT_TRUE(IsPriceBeingTyped(QString::fromLatin1(ok))) << ok;
    for (const char *bad : {"-1", "1,5", "12.555", "1.2.3", "12a", " 1", "12345678901234567"})
        EXPECT_FALSE(IsPriceBeingTyped(QString::fromLatin1(bad))) << bad;
}

TEST(ItemRules, LabelsNameTheItemsAsAListAndBindTheWarehouse)
{
    // The item IDs are written into the statement as a literal IN list, while warehouse 2 is bound
    // as the only value, $1.
    const Sql labels = LabelStatement({12, 15, 20}, 2);
    EXPECT_TRUE(labels.statement().contains(QStringLiteral("where Wh_Item.ItemID IN(12,15,20) and Wh_Item.WhID = $1")))
        << labels.statement().toStdString();
    EXPECT_EQ(labels.values(), (QList<QVariant>{2}));
}

TEST(ItemRules, APageContinuesAfterTheLastRowInTheColumnsOrder)
{
    CatalogueQuery q;
    q.whId = 1;
    const CatalogueRow last{7, QStringLiteral("000007"), QStringLiteral("LEITE"), Decimal(250), QStringLiteral("LOJA")};
    // A default query with no last row filters on Enabled = 1 and binds the limit as $2. After a
    // row, the default Code order adds the continuation filter Code > $2 and the limit moves to
    // $3.
    EXPECT_TRUE(q.page(nullptr, 50).statement().endsWith(QStringLiteral(" and Enabled = 1 order by Code limit $2")));
    EXPECT_TRUE(q.page(&last, 50).statement().endsWith(QStringLiteral(" and Code > $2 order by Code limit $3")));
    q.sortColumn = ColName;
    q.descending = true;
    q.hideDisabled = false;
    // Ordering by name descending compares the tuple (Name, ID) with the last row's, so rows
    // sharing a name still page by ID. The bound values are warehouse 1, the last name "LEITE",
    // its ID 7 and the limit 50.
    const Sql byName = q.page(&last, 50);
    EXPECT_TRUE(byName.statement().endsWith(QStringLiteral(" and (Name, ID) < ($2, $3) order by Name desc, ID desc limit $4")))
        << byName.statement().toStdString();
    EXPECT_EQ(byName.values(), (QList<QVariant>{1, QStringLiteral("LEITE"), 7, 50}));
}
