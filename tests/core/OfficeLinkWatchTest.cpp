/*
 * Checks the two pure helpers of OfficeLinkWatch against tables of cases. warning() turns a list
 * of office-link slots into no text, the over-limit text or the lost-link text. sizeText() renders
 * byte counts the way those texts show them. Each row carries its own name, so a failed comparison
 * says which case broke.
 */
#include "OfficeLinkWatch.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 MB = 1024 * 1024;

// A reading office never warns. An away office warns only once its held bytes pass the limit, so
// 1024 MB against a 1024 MB limit stays silent. An unreserved slot warns even at 10 MB. The first
// offending slot is the one reported, and a lost slot wins over any size.
TEST(OfficeLinkWatchTest, WarnsWhenASlotHoldsMoreThanItsLimitOrIsLost)
{
    const QString over = QStringLiteral("O escritorio nao recebe as vendas: o servidor ja guarda %1 para ele (limite %2). "
                                        "Verifique a ligacao antes que o disco encha.");
    const QString lost = QStringLiteral("Ligacao ao escritorio perdida: o escritorio tem de ligar esta loja de novo "
                                        "(office-link --link-shop --relink).");
    const struct {
        const char *what;
        QList<OfficeLinkSlot> links;
        QString warning;
    } cases[] = {
        {"no link", {}, {}},
        {"the office reading", {{"shop_a", true, 3 * MB, 1024 * MB, "reserved"}}, {}},
        {"office away, within the limit", {{"shop_a", false, 1024 * MB, 1024 * MB, "reserved"}}, {}},
        {"office away, over the limit", {{"shop_a", false, 1536 * MB, 1024 * MB, "extended"}},
         over.arg(QStringLiteral("1.5 GB"), QStringLiteral("1.0 GB"))},
        {"the server about to drop the WAL", {{"shop_a", false, 10 * MB, 1024 * MB, "unreserved"}},
         over.arg(QStringLiteral("10 MB"), QStringLiteral("1.0 GB"))},
        {"one of two links over", {{"shop_a", true, 0, 100 * MB, "reserved"}, {"shop_b", false, 300 * MB, 100 * MB, "reserved"}},
         over.arg(QStringLiteral("300 MB"), QStringLiteral("100 MB"))},
        {"lost says so before any size", {{"shop_a", false, 5000 * MB, 100 * MB, "extended"}, {"shop_b", false, 0, 100 * MB, "lost"}},
         lost},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OfficeLinkWatch::warning(c.links), c.warning) << c.what;
}

// Below 1024 MB sizes round to whole megabytes, half up, so MB/2 gives "1 MB". From 1024 MB they
// are gigabytes to one decimal: 1075 MB is 1.0498 GB, shown as "1.0 GB", and 1076 MB is 1.0508 GB,
// shown as "1.1 GB".
TEST(OfficeLinkWatchTest, SizesAreWholeMegabytesOrTenthsOfAGigabyte)
{
    const struct {
        qint64 bytes;
        const char *text;
    } cases[] = {{0, "0 MB"}, {MB / 2, "1 MB"}, {1023 * MB, "1023 MB"}, {1024 * MB, "1.0 GB"},
                 {1075 * MB, "1.0 GB"}, {1076 * MB, "1.1 GB"}, {20 * 1024 * MB, "20.0 GB"}};
    for (const auto &c : cases)
        EXPECT_EQ(OfficeLinkWatch::sizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

} // namespace
