/*
 * Checks how InvoiceFilterCondition builds the search condition from the two date boxes and the
 * typed text, and how IsNumericSearch decides when the text is a number. Each case gives the
 * expected statement and the values bound to its placeholders, in order. Numeric text is matched
 * on the ID, and other text on three text columns, with placeholders numbered after those of the
 * dates.
 */
#include "InvoiceSearch.h"

#include <gtest/gtest.h>

TEST(InvoiceSearch, EightStatementShapesByTheTwoDateBoxesAndANumericText)
{
    const QDate from(2024, 3, 1), to(2024, 3, 31);
    // The text is bound once per column it is looked for in.
    const auto text = [](int n) {
        return QStringLiteral("(CodigoSystema ilike '%' || $%1::text || '%' or ContactName ilike '%' || $%2::text"
                              " || '%' or Note ilike '%' || $%3::text || '%')")
            .arg(n)
            .arg(n + 1)
            .arg(n + 2);
    };
    const struct {
        bool de, ate;
        const char *typed;
        QString statement;
        QList<QVariant> values;
    } cases[] = {
        {true, true, "joao", QStringLiteral("Date between $1 and $2 and ") + text(3), {from, to, "joao", "joao", "joao"}},
        {true, true, "12", QStringLiteral("Date between $1 and $2 and ID::text like '%' || $3::text || '%'"), {from, to, "12"}},
        {true, false, "12", QStringLiteral("Date >= $1 and ID::text like '%' || $2::text || '%'"), {from, "12"}},
        {true, false, "o'neil", QStringLiteral("Date >= $1 and ") + text(2), {from, "o'neil", "o'neil", "o'neil"}},
        {false, true, "125", QStringLiteral("ID = $1"), {}},
        {false, true, "", text(1) + QStringLiteral(" and Date <= $4"), {"", "", "", to}},
        {false, false, "125", QStringLiteral("ID = $1"), {}},
        {false, false, "12a", text(1), {"12a", "12a", "12a"}},
        // one or two characters: the index of short grams is asked first
        {true, true, "jo", QStringLiteral("Date between $1 and $2 and ") + text(3)
                               + QStringLiteral(" and dbo.ShortGrams(coalesce(CodigoSystema, '') || ' ' || "
                                                "coalesce(ContactName, ''), Note) @> array[lower($6::text)] collate \"C\""),
         {from, to, "jo", "jo", "jo", "jo"}},
        {true, true, "%", QStringLiteral("Date between $1 and $2 and ") + text(3), {from, to, "%", "%", "%"}},
    };
    // An empty expected list marks the exact-ID cases. For these only the count of one bound value
    // is checked. A numeric text with no "from" date becomes ID = $1 and ignores the "to" date;
    // with a "from" date it is matched as text inside the ID instead.
    for (const auto &c : cases) {
        InvoiceFilter f{c.de, from, c.ate, to, QString::fromUtf8(c.typed)};
        const Sql q = InvoiceFilterCondition(f);
        EXPECT_EQ(q.statement(), c.statement) << c.typed;
        if (!c.values.isEmpty())
            EXPECT_EQ(q.values(), c.values) << c.typed;
        else
            EXPECT_EQ(q.values().size(), 1);
    }
    // A sign and a decimal point still count as numeric; empty text, a letter or a space do not.
    EXPECT_TRUE(IsNumericSearch(QStringLiteral("125")));
    EXPECT_TRUE(IsNumericSearch(QStringLiteral("-1.5")));
    EXPECT_FALSE(IsNumericSearch(QString()));
    EXPECT_FALSE(IsNumericSearch(QStringLiteral("12a")));
    EXPECT_FALSE(IsNumericSearch(QStringLiteral("FT 2024")));
}
