// Documents longer than a page: page totals and carried-forward totals, groups kept with their
// rows, bands split across pages, and the shared company block.
#include "Decimal.h"
#include "PdfText.h"
#include "Report.h"
#include "ReportError.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Parses decimal text into the Decimal-backed variant used as an amount column. The text must be a
// valid number.
QVariant money(const char *text) { return Decimal::parse(QString::fromLatin1(text))->toVariant(); }

// Works like the engine test's helper, but also registers each included block's template under its
// name before prepare lays the report out.
RenderedDocument render(const QByteArray &xml, const QHash<QString, ReportDataset> &data,
                        const QHash<QString, QByteArray> &pieces = {})
{
    Report report;
    report.loadFromData(xml);
    for (auto it = data.begin(); it != data.end(); ++it)
        report.setData(it.key(), it.value());
    for (auto it = pieces.begin(); it != pieces.end(); ++it)
        report.setIncludeData(it.key(), it.value());
    report.prepare();
    return report.document();
}

// The page index is zero-based, while pageOf below answers 1-based.
QStringList pageTexts(const RenderedDocument &doc, size_t page)
{
    QStringList out;
    for (const RenderedItem &i : doc.pages.at(page).items)
        out << i.text;
    return out;
}

int pageOf(const RenderedDocument &doc, const QString &text)
{
    for (size_t p = 0; p < doc.pages.size(); ++p)
        if (pageTexts(doc, p).contains(text))
            return int(p) + 1;
    return 0;
}

/// pdftotext of one page.
QString pdfPage(const QString &pdf, int page)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                          QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(ReportPaging, PageTotalsAndCarriedForwardTotalsOnEveryPageOfASalesReport)
{
    // 60 sales of 1.01 .. 60.60 Kz; 25 rows of 10 mm on a page (297 - 20 margins - 2 x 10 bands).
    ReportDataset rows({QStringLiteral("N"), QStringLiteral("Amount")});
    for (int i = 1; i <= 60; ++i)
        rows.addRow({i, money(QStringLiteral("%1.%2").arg(i).arg(i, 2, 10, QLatin1Char('0')).toLatin1().constData())});
    const QByteArray xml = R"(<report title="Vendas">
      <query name="SQL">select 1</query>
      <page size="A4" margins="10"/>
      <pageHeader height="10"><text x="0" y="0" width="190" height="8">Transportado [carried(Amount):#,##0.00] pagina [Page]</text></pageHeader>
      <pageFooter height="10"><text x="0" y="0" width="190" height="8">Pagina [sum(Amount):#,##0.00] linhas [count()] a transportar [running(Amount):#,##0.00]</text></pageFooter>
      <data>
        <detail height="10"><text x="0" y="0" width="50" height="8">Venda [N]</text></detail>
        <footer height="10"><text x="0" y="0" width="190" height="8">Total [sum(Amount):#,##0.00]</text></footer>
      </data>
    </report>)";
    // exportPdf both lays out and writes the file, so document() can be read afterwards without
    // calling prepare.
    Report report;
    report.loadFromData(xml);
    report.setData(QStringLiteral("SQL"), rows);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("vendas.pdf"));
    report.exportPdf(pdf);
    const RenderedDocument &doc = report.document();
    ASSERT_EQ(doc.pages.size(), 3u);
    // Page 1: sales 1-25, page 2: 26-50, page 3: 51-60 and the total.
    const struct {
        int page;
        const char *header, *footer;
    } pages[] = {
        {1, "Transportado 0.00 pagina 1", "Pagina 328.25 linhas 25 a transportar 328.25"},
        {2, "Transportado 328.25 pagina 2", "Pagina 959.50 linhas 25 a transportar 1,287.75"},
        {3, "Transportado 1,287.75 pagina 3", "Pagina 560.55 linhas 10 a transportar 1,848.30"},
    };
    // Each page's figures are checked both in the PDF text and in the rendered document's page
    // placement.
    for (const auto &p : pages) {
        const QString text = pdfPage(pdf, p.page);
        EXPECT_TRUE(text.contains(QString::fromUtf8(p.header))) << p.page << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(p.footer))) << p.page << "\n" << text.toStdString();
        EXPECT_EQ(pageOf(doc, QString::fromUtf8(p.header)), p.page);
    }
    EXPECT_TRUE(pdfPage(pdf, 3).contains(QStringLiteral("Total 1,848.30")));
    EXPECT_EQ(pageOf(doc, QStringLiteral("Venda 25")), 1);
    EXPECT_EQ(pageOf(doc, QStringLiteral("Venda 26")), 2);
    // Index 1 is the second page. Its page header must be its first item, ahead of the rows.
    EXPECT_EQ(pageTexts(doc, 1).first(), QStringLiteral("Transportado 328.25 pagina 2")) << "the header stands first";
}

TEST(ReportPaging, AGroupThatWouldStartAtTheFootOfAPageMovesWhole)
{
    // 100 mm pages: group A's header and 8 rows take 88 mm; B's header (8) would fit the 12 mm
    // left, its first row (10) would not.
    ReportDataset rows({QStringLiteral("Wh"), QStringLiteral("Code")});
    for (int i = 1; i <= 8; ++i)
        rows.addRow({QStringLiteral("A"), QStringLiteral("A%1").arg(i)});
    for (int i = 1; i <= 3; ++i)
        rows.addRow({QStringLiteral("B"), QStringLiteral("B%1").arg(i)});
    const QByteArray xml = R"(<report>
      <query name="SQL">select 1</query>
      <page width="100" height="100" margins="0"/>
      <data>
        <group by="Wh"><header height="8"><text width="50" height="8">GRUPO [Wh]</text></header></group>
        <detail height="10"><text width="50" height="10">[Code]</text></detail>
      </data>
    </report>)";
    const RenderedDocument doc = render(xml, {{QStringLiteral("SQL"), rows}});
    // Group A's header and rows take 8 + 80 = 88 mm. B's header plus B1 would need 18 mm of the 12
    // left, so both move to page 2.
    ASSERT_EQ(doc.pages.size(), 2u);
    EXPECT_EQ(pageOf(doc, QStringLiteral("A8")), 1);
    EXPECT_EQ(pageOf(doc, QStringLiteral("GRUPO B")), 2);
    EXPECT_EQ(pageOf(doc, QStringLiteral("B1")), 2);
}

TEST(ReportPaging, ABandTallerThanAPageIsSplitAcrossPages)
{
    // A note of 120 lines in a band on 100 mm pages, then a fixed band of 250 mm with a box and
    // texts at its top, middle and foot.
    QStringList lines;
    for (int i = 1; i <= 120; ++i)
        lines << QStringLiteral("linha%1").arg(i);
    ReportDataset data({QStringLiteral("Note")});
    data.addRow({lines.join(QLatin1Char('\n'))});
    const QByteArray xml = R"(<report>
      <query name="SQL">select 1</query>
      <page width="100" height="100" margins="5"/>
      <pageFooter height="5"><text width="90" height="5">rodape [Page]</text></pageFooter>
      <band height="10"><text width="90" height="10" grow="true">[Note]</text></band>
      <band height="250">
        <box x="0" y="0" width="90" height="250"/>
        <text x="2" y="2" width="50" height="6">TOPO</text>
        <text x="2" y="120" width="50" height="6">MEIO</text>
        <text x="2" y="240" width="50" height="6">PE</text>
      </band>
    </report>)";
    const RenderedDocument doc = render(xml, {{QStringLiteral("SQL"), data}});
    ASSERT_GE(doc.pages.size(), 5u);
    // Every line of the note printed once, in order, none past a page's body.
    QStringList printed;
    for (size_t p = 0; p < doc.pages.size(); ++p)
        for (const RenderedItem &i : doc.pages[p].items) {
            // Lines of the note may be split across several text items on several pages. Joining
            // the pieces back must give every line exactly once, in order.
            if (i.kind == RenderedItem::Kind::Text && i.text.startsWith(QLatin1String("linha")))
                printed << i.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // With 5 mm margins on a 100 mm page, nothing may extend below 95 mm.
            EXPECT_LE(i.rect.bottom(), 95 + 0.001) << i.text.toStdString();
        }
    EXPECT_EQ(printed, lines);
    const int top = pageOf(doc, QStringLiteral("TOPO")), middle = pageOf(doc, QStringLiteral("MEIO")),
              foot = pageOf(doc, QStringLiteral("PE"));
    EXPECT_LT(top, middle);
    EXPECT_LT(middle, foot);
    // The 250 mm band is split over pages: its top, middle and foot texts fall on later and later
    // pages, and the foot falls on the last one.
    EXPECT_EQ(foot, int(doc.pages.size()));
    // The page footer on the last page shows that page's number.
    EXPECT_EQ(pageOf(doc, QStringLiteral("rodape %1").arg(doc.pages.size())), int(doc.pages.size()));
}

TEST(ReportPaging, TheSharedBlockIsPlacedWhereTheIncludeStandsWithItsOwnQuery)
{
    const QByteArray block = R"(<report title="Empresa">
      <query name="Company">select CompanyName from Config</query>
      <band height="20"><text x="0" y="0" width="80" height="6">[Company.CompanyName]</text>
        <text x="0" y="6" width="80" height="6">BLOCO</text></band>
    </report>)";
    const QByteArray xml = R"(<report>
      <query name="SQL">select 1</query>
      <query name="Company">select 'ignored'</query>
      <page width="100" height="100" margins="5"/>
      <band height="10">
        <include report="EMPRESA" x="10" y="4"/>
        <text x="0" y="0" width="10" height="4">DOC</text>
      </band>
      <band height="5"><text width="50" height="5">DEPOIS</text></band>
    </report>)";
    ReportDataset company({QStringLiteral("CompanyName")});
    company.addRow({QStringLiteral("LOJA DO BAIRRO")});
    // The Company dataset set here supplies the block's field, even though both templates declare
    // a Company query. The block is registered as "Empresa" and found for "EMPRESA".
    const RenderedDocument doc = render(xml, {{QStringLiteral("SQL"), ReportDataset({QStringLiteral("x")})},
                                              {QStringLiteral("Company"), company}},
                                        {{QStringLiteral("Empresa"), block}});
    const QString listing = doc.toText();
    // The include sits at the 5 mm margin plus its x 10 and y 4, so the block's first text lands
    // at 15,9 and its second 6 mm lower, at 15,15.
    EXPECT_TRUE(listing.contains(QStringLiteral("text 15.0,9.0 80.0x6.0: LOJA DO BAIRRO"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("text 15.0,15.0 80.0x6.0: BLOCO"))) << listing.toStdString();
    // The host band grew to hold the block (4 + 20 mm).
    EXPECT_TRUE(listing.contains(QStringLiteral("text 5.0,29.0 50.0x5.0: DEPOIS"))) << listing.toStdString();

    Report missing;
    missing.loadFromData(xml);
    missing.setData(QStringLiteral("SQL"), ReportDataset({QStringLiteral("x")}));
    missing.setData(QStringLiteral("Company"), company);
    // With no block registered, prepare throws, naming the block as the include spells it.
    try {
        missing.prepare();
        ADD_FAILURE() << "a missing block must stop the report";
    } catch (const ReportError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"EMPRESA\" is not stored"))) << e.message().toStdString();
    }
}
