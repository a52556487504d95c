/*
 * Tests the parsers behind the workstation files. ParseRouteLine splits one Route.rt line into
 * display name, data source and catalog. ParseRouteFile applies it line by line and reports the
 * first bad line by number. ParseOfficeServer cleans the text of the office address file. Failures
 * arrive as RouteFileError exceptions, whose what() text is compared word for word.
 */
#include "QtPrinters.h"
#include "RouteFile.h"

#include <gtest/gtest.h>

TEST(RouteFile, SplitsNameDataSourceAndCatalog)
{
    const struct {
        const char *line;
        RouteEntry entry;
    } cases[] = {
        {R"(Loja 1:SRV01\SQLEXPRESS\BaseLoja)", {"Loja 1", R"(SRV01\SQLEXPRESS)", "BaseLoja"}},
        {R"(Loja Demo:127.0.0.1:5432\Tillbk)", {"Loja Demo", "127.0.0.1:5432", "Tillbk"}},
        {R"(Sede:srv-loja-02\Tillbk)", {"Sede", "srv-loja-02", "Tillbk"}},
        {R"(:host\db)", {"", "host", "db"}},
        {R"(Loja:\db)", {"Loja", "", "db"}},
        {R"(Loja:host\)", {"Loja", "host", ""}},
        {R"( Loja 3 : host \ db )", {" Loja 3 ", " host ", " db "}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseRouteLine(QString::fromUtf8(c.line)), c.entry) << c.line;
}

TEST(RouteFile, RefusesLinesItCannotUse)
{
    // A line needs a ':' and then a '\'. "SRV01\Loja:Base" fails because its only backslash comes
    // before the colon, leaving none after it.
    for (const char *line : {"", " ", "Loja 1 SRV01 BaseLoja", "Loja 1:SRV01 BaseLoja", R"(SRV01\Loja:Base)"})
        EXPECT_THROW((void)ParseRouteLine(QString::fromUtf8(line)), RouteFileError) << '"' << line << '"';
}

TEST(RouteFile, ReadsEveryLineInOrder)
{
    const QList<RouteEntry> expected{{"A", "h1", "d1"}, {"B", "h2:5433", "d2"}};
    EXPECT_EQ(ParseRouteFile(QStringLiteral("A:h1\\d1\nB:h2:5433\\d2")), expected);
    EXPECT_EQ(ParseRouteFile(QStringLiteral("A:h1\\d1\nB:h2:5433\\d2\n")), expected) << "final line break";
    EXPECT_EQ(ParseRouteFile(QStringLiteral("A:h1\\d1\r\nB:h2:5433\\d2\r\n")), expected) << "CR LF";
    EXPECT_TRUE(ParseRouteFile(QString()).isEmpty()) << "a file without lines lists nothing";
}

TEST(RouteFile, NamesTheBadLine)
{
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"\n", "Route.rt, line 1: the line is empty."},
        {"\r\n", "Route.rt, line 1: the line is empty."},
        {"A:h\\d\n\nB:h\\d\n", "Route.rt, line 2: the line is empty."},
        {"A:h\\d\nB h d", "Route.rt, line 2: no \":\" after the display name."},
        {"A:h d\n", "Route.rt, line 1: no \"\\\" between the data source and the catalog."},
    };
    for (const auto &c : cases) {
        try {
            (void)ParseRouteFile(QString::fromUtf8(c.text));
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const RouteFileError &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(OfficeIP, TrimsBlanksAndKeepsTheLineBreak)
{
    const struct {
        const char *text;
        const char *office;
    } cases[] = {
        {"10.0.0.5", "10.0.0.5"},
        {"  10.0.0.5  ", "10.0.0.5"},
        {"10.0.0.5\r\n", "10.0.0.5\r\n"},
        {"office.example:5432\n", "office.example:5432\n"},
        {"", ""},
        {"   ", ""},
        {"\r\n", ""},
        {" \n ", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseOfficeServer(QString::fromUtf8(c.text)), QString::fromUtf8(c.office)) << c.text;
}
