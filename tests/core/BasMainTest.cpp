/*
 * Tests the free helpers of BasMain: quote stripping, SQL date text and finding a combo entry by
 * data. It also covers list striping, leading-number reading, amount formatting, checked 16- and
 * 32-bit conversion, plain decimal text and date text. Most tests are tables of input and expected
 * output checked in a loop.
 */
#include "BasMain.h"
#include "DbError.h"
#include "QtPrinters.h"

#include <QComboBox>
#include <QTreeWidget>
#include <gtest/gtest.h>

// Trims first, then removes apostrophes, so spaces freed by a removed quote stay. " ' x ' " trims
// to "' x '" and becomes " x ".
TEST(StripQuotes, TrimsAndDropsEveryApostrophe)
{
    const struct { QString in, out; } cases[] = {
        {QStringLiteral("  O'Neil  "), QStringLiteral("ONeil")},
        {QStringLiteral("'"), QString()},
        {QStringLiteral("a'b'c"), QStringLiteral("abc")},
        {QStringLiteral(" ' x ' "), QStringLiteral(" x ")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StripQuotes(c.in), c.out) << c.in.toStdString();
}

// The date comes out quoted for SQL with month and day unpadded: 5 March 2024 gives '2024-3-5'.
TEST(SQLDate, WritesYearMonthDayWithoutLeadingZeros)
{
    EXPECT_EQ(SQLDate(QDate(2023, 12, 31)), QStringLiteral("'2023-12-31'"));
    EXPECT_EQ(SQLDate(QDate(2024, 1, 1)), QStringLiteral("'2024-1-1'"));
    EXPECT_EQ(SQLDate(QDate(2024, 3, 5)), QStringLiteral("'2024-3-5'"));
}

// Matches item data, not text, and the first match wins, so index 1 is found, not 2. Blank text
// never matches data 0, while "0" does.
TEST(FindComboIndex, FindsTheEntryByItsNumericData)
{
    QComboBox combo;
    EXPECT_EQ(FindComboIndex(&combo, QStringLiteral("7")), -1) << "empty combo";
    combo.addItem(QStringLiteral("zero"), 0);
    combo.addItem(QStringLiteral("seven"), 7);
    combo.addItem(QStringLiteral("seven again"), 7);
    EXPECT_EQ(FindComboIndex(&combo, QStringLiteral("7")), 1);
    EXPECT_EQ(FindComboIndex(&combo, 7), 1);
    EXPECT_EQ(FindComboIndex(&combo, QStringLiteral("")), -1) << "blank text never matches data 0";
    EXPECT_EQ(FindComboIndex(&combo, QStringLiteral("  ")), -1);
    EXPECT_EQ(FindComboIndex(&combo, QVariant()), -1);
    EXPECT_EQ(FindComboIndex(&combo, QStringLiteral("8")), -1);
    EXPECT_EQ(FindComboIndex(&combo, QStringLiteral("0")), 0);
}

TEST(StripeList, StripesAFilledListAndClearsAnEmptyOne)
{
    QTreeWidget list;
    new QTreeWidgetItem(&list, QStringList{QStringLiteral("a")});
    new QTreeWidgetItem(&list, QStringList{QStringLiteral("b")});
    StripeList(&list);
    EXPECT_TRUE(list.alternatingRowColors());
    EXPECT_EQ(list.palette().color(QPalette::Base), QColor(243, 243, 243));
    EXPECT_EQ(list.palette().color(QPalette::AlternateBase), QColor(255, 254, 244));
    list.clear();
    StripeList(&list);
    EXPECT_FALSE(list.alternatingRowColors());
}

// Grouping commas stop the read ("1,500.00" gives 1). Exponents are not read ("2.5e2kg" gives
// 2.5). A lone sign or point gives 0.
TEST(ReadNumber, ReadsTheLongestLeadingDecimalNumber)
{
    const struct { const char *in; double out; } cases[] = {
        {"1500", 1500}, {"1,500.00", 1}, {"12.5kg", 12.5}, {"abc", 0}, {"", 0}, {"  42", 42},
        {"-3.25", -3.25}, {".5", 0.5}, {"7.", 7}, {"1e6", 1}, {"1E-3", 1}, {"2.5e2kg", 2.5}, {"2e", 2}, {"0012", 12}, {"-", 0}, {".", 0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(ReadNumber(QString::fromLatin1(c.in)), c.out) << c.in;
}

// Values under 1 have no zero before the point. 999.995 rounds up to 1,000.00, and -0.001 rounds
// to .00 without a sign.
TEST(FormatAmount, UsesGroupingAndTwoDecimals)
{
    const struct { double in; const char *out; } cases[] = {
        {0, ".00"}, {0.5, ".50"}, {1500, "1,500.00"}, {-1500, "-1,500.00"}, {1234567.891, "1,234,567.89"},
        {999.995, "1,000.00"}, {12.3, "12.30"}, {100, "100.00"}, {-0.001, ".00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatAmount(c.in), QString::fromLatin1(c.out)) << c.in;
}

// 2.5 gives 2 and 3.5 gives 4. Anything outside -32768..32767 throws OverflowError, as toInt32
// does past 2147483647.
TEST(ToInt16, RoundsHalvesToEvenAndOverflowsOutsideTheRange)
{
    EXPECT_EQ(toInt16(32767), 32767);
    EXPECT_EQ(toInt16(-32768), -32768);
    EXPECT_EQ(toInt16(2.5), 2);
    EXPECT_EQ(toInt16(3.5), 4);
    EXPECT_THROW((void)toInt16(32768), OverflowError);
    EXPECT_THROW((void)toInt16(-32769), OverflowError);
    EXPECT_THROW((void)toInt32(2147483648.0), OverflowError);
    EXPECT_STREQ(OverflowError().what(), "Overflow");
}

// 0.1 + 0.2 prints as 0.3, 1e-7 as 0, and 1e20 in full without an exponent.
TEST(PlainNumber, WritesPlainDecimalTextWithAPoint)
{
    const struct { double in; const char *out; } cases[] = {
        {1500, "1500"}, {1.25, "1.25"}, {0.1 + 0.2, "0.3"}, {-3.5, "-3.5"}, {0, "0"}, {1026 * 3.0, "3078"},
        {1e-7, "0"}, {123456789012.5, "123456789012.5"}, {1e20, "100000000000000000000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlainNumber(c.in), QString::fromLatin1(c.out)) << c.in;
    EXPECT_EQ(DateText(QDate(2024, 3, 5)), QStringLiteral("05/03/2024"));
}
