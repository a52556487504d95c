/*
 * Tests the report engine from end to end. It formats values with template patterns, evaluates
 * bracketed expressions against datasets, refuses broken XML templates, lays out bands across
 * pages, label columns and receipt rolls, encodes barcodes and exports PDF. The helpers in the
 * anonymous namespace build in-memory ReportDataset tables, run a template through the
 * loadFromData, setData and prepare sequence, and find placed items by their exact text. Layout
 * tests expect positions in millimetres worked out from page size, margins and band heights, so
 * any change to a template's numbers means working the expected values out again. The PDF test
 * runs the pdftotext and pdfinfo programs.
 */
#include "Barcode.h"
#include "QtPrinters.h"
#include "Report.h"
#include "ReportError.h"
#include "ReportExpression.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a dataset with the columns named in order. Each row's list is copied into the QVector
// that addRow takes, so values line up with columns by position.
ReportDataset table(const QStringList &columns, const QList<QVariantList> &rows)
{
    ReportDataset d(columns);
    for (const QVariantList &r : rows)
        d.addRow(QVector<QVariant>(r.begin(), r.end()));
    return d;
}

/// A sales list: three warehouses' lines, for groups and totals.
ReportDataset sales()
{
    // The rows are already ordered by Armazem, and the group test's expected sequence follows that
    // order. Qty times Price sums to 200 + 1500.5 + 30 + 0 = 1730.5, the total several tests
    // expect.
    return table({QStringLiteral("Armazem"), QStringLiteral("Code"), QStringLiteral("Qty"), QStringLiteral("Price")},
                 {{QStringLiteral("LOJA 1"), QStringLiteral("A1"), 2, 100.0},
                  {QStringLiteral("LOJA 1"), QStringLiteral("A2"), 1, 1500.5},
                  {QStringLiteral("LOJA 2"), QStringLiteral("B1"), 3, 10.0},
                  {QStringLiteral("LOJA 3"), QStringLiteral("C1"), 1, 0.0}});
}

// Loads the template, binds each dataset under its key, then lays the report out with prepare. The
// rendered document is read only after prepare.
RenderedDocument render(const QByteArray &xml, const QHash<QString, ReportDataset> &data)
{
    Report report;
    report.loadFromData(xml);
    for (auto it = data.begin(); it != data.end(); ++it)
        report.setData(it.key(), it.value());
    report.prepare();
    return report.document();
}

// Returns the 1-based page of the first item whose text matches exactly, or 0 when no item
// matches.
int pageOf(const RenderedDocument &doc, const QString &text)
{
    for (size_t p = 0; p < doc.pages.size(); ++p)
        for (const RenderedItem &i : doc.pages[p].items)
            if (i.text == text)
                return int(p) + 1;
    return 0;
}

// The pointer points into doc's pages, so it is valid only while doc lives. It is nullptr when no
// item has that exact text.
const RenderedItem *findText(const RenderedDocument &doc, const QString &text)
{
    for (const RenderedPage &p : doc.pages)
        for (const RenderedItem &i : p.items)
            if (i.text == text)
                return &i;
    return nullptr;
}

} // namespace

// With "#", digits print only where the value has them: zero under "#,###.00" gives ".00", and
// -0.001 rounds to zero and loses its sign. 999.995 rounds up and carries into a new thousands
// group. An empty pattern gives the plain default. Text that is not a number and a null value pass
// through as they are.
TEST(ReportFormat, WritesNumbersAndDatesWithTheTemplatesPatterns)
{
    const struct {
        QVariant value;
        const char *format;
        const char *out;
    } cases[] = {
        {1500.0, "#,###.00", "1,500.00"},
        {0.0, "#,###.00", ".00"}, // amounts: no digit before the point for zero
        {-1500.0, "#,###.00", "-1,500.00"},
        {-0.001, "#,###.00", ".00"},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {0.5, "#,##0.00", "0.50"},
        {999.995, "#,###.00", "1,000.00"},
        {12.0, "#,##0.00 Kz", "12.00 Kz"},
        {3.0, "0", "3"},
        {2.5, "#,##0.##", "2.5"},
        {7.0, "0.0#", "7.0"},
        {QStringLiteral("42.5"), "#,###.00", "42.50"}, // numeric text from the server
        {QStringLiteral("abc"), "#,###.00", "abc"},
        {QVariant(), "#,###.00", ""},
        {QDate(2024, 3, 5), "dd/MM/yyyy", "05/03/2024"},
        {QDateTime(QDate(2024, 3, 5), QTime(14, 7)), "dd/MM/yyyy HH:mm", "05/03/2024 14:07"},
        {QDate(2024, 3, 5), "", "05/03/2024"},
        {2.0, "", "2"},
        {0.125, "", "0.125"},
    };
    // Each failure prints the value and the pattern, so the failing row can be found.
    for (const auto &c : cases)
        EXPECT_EQ(FormatReportValue(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.out))
            << c.value.toString().toStdString() << " with " << c.format;
}

TEST(ReportExpression, EvaluatesFieldsArithmeticFunctionsAndAggregates)
{
    // The keys are lower case, yet the expressions use "Company." and "qty"/"price". Dataset and
    // field names are therefore matched without regard to case.
    QHash<QString, ReportDataset> data{{QStringLiteral("sql"), sales()},
                                       {QStringLiteral("company"),
                                        table({QStringLiteral("CompanyName")}, {{QStringLiteral("Loja Central")}})}};
    ReportScope scope;
    scope.datasets = &data;
    scope.dataset = QStringLiteral("sql");
    // Row 1 is the current row, A2 with Qty 1 and Price 1500.5. Aggregates cover firstRow to
    // lastRow inclusive, so count() is 4 and avg(Qty) = (2+1+3+1)/4 = 1.75.
    scope.row = 1;
    scope.firstRow = 0;
    scope.lastRow = 3;
    // 14/100 must give 0.14, not an integer 0: 1500.5 * 1.14 = 1710.57. Division by zero gives
    // empty text rather than an error. "[[" prints a literal bracket. A boolean prints as True.
    const struct {
        const char *text;
        const char *out;
    } cases[] = {
        {"[Code] x [Qty]", "A2 x 1"},
        {"[qty * price * (1 + 14/100):#,##0.00]", "1,710.57"},
        {"[sum(Qty * Price):#,###.00]", "1,730.50"},
        {"[count()]", "4"},
        {"[max(Price)]", "1500.5"},
        {"[min(Code)]", "A1"},
        {"[avg(Qty)]", "1.75"},
        {"[Company.CompanyName]", "Loja Central"},
        {"[iif(Qty = 1, 'um', 'varios')]", "um"},
        {"[upper('ab') & left('xyz', 2)]", "ABxy"},
        {"[isnull(null, 'nada')]", "nada"},
        {"[1 / 0]", ""},
        {"[[sem campo]", "[sem campo]"},
        {"[Qty > 0 and not (Code = 'A1')]", "True"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReportText::parse(QString::fromUtf8(c.text)).evaluate(scope), QString::fromUtf8(c.out)) << c.text;

    // A field or function that does not exist is reported when the expression is evaluated. A
    // malformed expression, or an unclosed bracket, is refused at parse time.
    EXPECT_THROW((void)ReportText::parse(QStringLiteral("[Nothing]")).evaluate(scope), ReportError);
    EXPECT_THROW((void)ReportText::parse(QStringLiteral("[Company.Nothing]")).evaluate(scope), ReportError);
    EXPECT_THROW((void)ReportText::parse(QStringLiteral("[frobnicate(1)]")).evaluate(scope), ReportError);
    EXPECT_THROW((void)ReportText::parse(QStringLiteral("[Qty +]")), ReportError);
    EXPECT_THROW((void)ReportText::parse(QStringLiteral("open [Qty")), ReportError);
    // a hostile expression is refused before its depth can exhaust the stack
    EXPECT_THROW((void)ReportText::parse(QLatin1Char('[') + QString(5000, u'(') + QLatin1Char('1')
                                         + QString(5000, u')') + QLatin1Char(']')),
                 ReportError);
    EXPECT_THROW((void)ReportText::parse(QLatin1Char('[') + QString(5000, u'-') + QStringLiteral("1]")), ReportError);
    // A flat chain of 5000 additions is refused as well, not only deep parentheses. Eight levels
    // of nesting on the next check are still accepted.
    QString sum = QStringLiteral("[1");
    for (int i = 0; i < 5000; ++i)
        sum += QStringLiteral("+1");
    EXPECT_THROW((void)ReportText::parse(sum + QLatin1Char(']')), ReportError);
    EXPECT_EQ(ReportText::parse(QStringLiteral("[((((((((1 + 2))))))))]")).evaluate(scope), QStringLiteral("3"));
    // a result past what an amount holds stops the report with a report error, like a bad field
    EXPECT_THROW((void)ReportText::parse(QStringLiteral("[444444444444444444444444444444444444 - "
                                                        "0.444444444444444444444444444444]"))
                     .evaluate(scope),
                 ReportError);
}

TEST(ReportTemplate, RefusesBrokenTemplatesWithTheLineAndTheReason)
{
    const struct {
        const char *xml;
        const char *reason;
    } cases[] = {
        {"not xml", "not valid XML"},
        {"<other/>", "no <report>"},
        {"<report><band height='5'><text x='0' y='0' width='0' height='5'>a</text></band></report>", "above zero"},
        {"<report><band><text width='5' height='5'>a</text></band></report>", "height is missing"},
        {"<report><band height='5'><circle/></band></report>", "unknown element"},
        {"<report><band height='5'><text width='5' height='5'>[Qty +]</text></band></report>", "line 1"},
        {"<report><page size='B7'/></report>", "not a known paper"},
        {"<report><page margins='200'/></report>", "no room"},
        {"<report><query name='SQL'/><query name='sql'/></report>", "exists already"},
        {"<report><connection name='DB' password='x'/></report>", "only a name and a description"},
        {"<report><data><header height='5'/></data></report>", "<detail> is missing"},
        {"<report><band height='5'><barcode type='pdf417' width='5' height='5' value='1'/></band></report>", "ean13, code128, qr"},
    };
    // Every case must throw a ReportError whose message contains the given reason. A template that
    // is accepted is reported as a failure instead.
    for (const auto &c : cases) {
        try {
            (void)ReportTemplate::fromXml(QByteArray(c.xml));
            ADD_FAILURE() << "accepted: " << c.xml;
        } catch (const ReportError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.message().toStdString();
        }
    }
}

TEST(ReportLayout, RepeatsPageBandsAndColumnHeadersAndNumbersThePages)
{
    // Rows N = 1..60, so the footer's sum is 60 * 61 / 2 = 1830.
    ReportDataset rows({QStringLiteral("N")});
    for (int i = 1; i <= 60; ++i)
        rows.addRow({i});
    const QByteArray xml = R"(<report title="Lista">
      <query name="SQL">select 1</query>
      <page size="A4" margins="10"/>
      <pageHeader height="10"><text x="0" y="0" width="100" height="8">Cabecalho</text></pageHeader>
      <pageFooter height="8"><text x="0" y="0" width="190" height="6" align="right">Página [Page] de [Pages]</text></pageFooter>
      <band height="20"><text x="0" y="0" width="100" height="8">Titulo</text></band>
      <data>
        <header height="6" repeat="true"><text x="0" y="0" width="50" height="6">Numero</text></header>
        <detail height="10"><text x="0" y="0" width="50" height="8">Linha [N]</text></detail>
        <footer height="8"><text x="0" y="0" width="50" height="8">Soma [sum(N)]</text></footer>
      </data>
    </report>)";
    const RenderedDocument doc = render(xml, {{QStringLiteral("SQL"), rows}});
    // 297 - 20 margins - 10 header - 8 footer = 259 mm of body: 20 + 6 + 23 rows on page 1.
    ASSERT_EQ(doc.pages.size(), 3u);
    EXPECT_EQ(doc.texts().count(QStringLiteral("Cabecalho")), 3);
    EXPECT_EQ(doc.texts().count(QStringLiteral("Numero")), 3) << "the column header repeats after each break";
    EXPECT_EQ(doc.texts().count(QStringLiteral("Titulo")), 1);
    EXPECT_EQ(pageOf(doc, QStringLiteral("Página 1 de 3")), 1);
    EXPECT_EQ(pageOf(doc, QStringLiteral("Página 3 de 3")), 3);
    EXPECT_EQ(pageOf(doc, QStringLiteral("Linha 23")), 1);
    EXPECT_EQ(pageOf(doc, QStringLiteral("Linha 24")), 2);
    EXPECT_EQ(pageOf(doc, QStringLiteral("Soma 1830")), 3);
    // Every page footer sits at the bottom margin.
    const RenderedItem *footer = findText(doc, QStringLiteral("Página 2 de 3"));
    ASSERT_NE(footer, nullptr);
    // The footer's y is the page height minus the 10 mm bottom margin minus its 8 mm height: 297 -
    // 10 - 8 = 279.
    EXPECT_DOUBLE_EQ(footer->rect.y(), 297 - 10 - 8);
    // No item may extend below 287 mm. The 0.001 allows for floating-point error.
    for (const RenderedPage &page : doc.pages)
        for (const RenderedItem &item : page.items)
            EXPECT_LE(item.rect.bottom(), 297 - 10 + 0.001) << item.text.toStdString();
}

TEST(ReportLayout, GroupsRowsWithHeadersAndSubtotals)
{
    const QByteArray xml = R"(<report>
      <query name="SQL">select 1</query>
      <data>
        <group by="Armazem">
          <header height="6"><text x="0" y="0" width="80" height="6">Armazem [Armazem] ([count()] linhas)</text></header>
          <footer height="6"><text x="0" y="0" width="80" height="6">Subtotal [Armazem]: [sum(Qty * Price):#,##0.00]</text></footer>
        </group>
        <detail height="5"><text x="5" y="0" width="80" height="5">[Code] [Qty]</text></detail>
        <footer height="6"><text x="0" y="0" width="80" height="6">Total geral: [sum(Qty * Price):#,##0.00]</text></footer>
      </data>
    </report>)";
    const RenderedDocument doc = render(xml, {{QStringLiteral("SQL"), sales()}});
    // count() in a group header already counts only that group's rows, before they print.
    // Subtotals restart for each group: LOJA 1 is 200 + 1500.5 = 1,700.50, and the grand total
    // keeps all 1,730.50.
    EXPECT_EQ(doc.texts(), (QStringList{
                               QStringLiteral("Armazem LOJA 1 (2 linhas)"), QStringLiteral("A1 2"), QStringLiteral("A2 1"),
                               QStringLiteral("Subtotal LOJA 1: 1,700.50"),
                               QStringLiteral("Armazem LOJA 2 (1 linhas)"), QStringLiteral("B1 3"),
                               QStringLiteral("Subtotal LOJA 2: 30.00"),
                               QStringLiteral("Armazem LOJA 3 (1 linhas)"), QStringLiteral("C1 1"),
                               QStringLiteral("Subtotal LOJA 3: 0.00"),
                               QStringLiteral("Total geral: 1,730.50"),
                           }));
}

TEST(ReportLayout, PutsLabelsSideBySideAndStartsANewSheetWhenOneIsFull)
{
    ReportDataset items({QStringLiteral("Code")});
    for (int i = 1; i <= 25; ++i)
        items.addRow({QStringLiteral("C%1").arg(i)});
    // 3 columns x 8 rows of 34 mm on 277 mm of body = 24 labels per sheet.
    const QByteArray xml = R"(<report>
      <query name="SQL">select 1</query>
      <page size="A4" margins="10 10"/>
      <data columns="3" column-gap="5">
        <detail height="34"><text x="0" y="0" width="50" height="6">[Code]</text></detail>
      </data>
    </report>)";
    const RenderedDocument doc = render(xml, {{QStringLiteral("SQL"), items}});
    ASSERT_EQ(doc.pages.size(), 2u);
    // Each label has a single text item, so a full sheet holds 24 items. 277 / 34 gives 8 whole
    // rows.
    EXPECT_EQ(doc.pages[0].items.size(), 24u);
    // 190 mm is the 210 mm A4 width minus both margins. With two 5 mm gaps, each of the three
    // columns is 60 mm.
    const double cell = (190 - 2 * 5) / 3.0;
    const RenderedItem *c2 = findText(doc, QStringLiteral("C2"));
    const RenderedItem *c4 = findText(doc, QStringLiteral("C4"));
    ASSERT_TRUE(c2 && c4);
    // Labels fill across before down. C2 is in the second column at 10 + 60 + 5 = 75, and C4
    // starts the second row at the left margin, one 34 mm row lower.
    EXPECT_DOUBLE_EQ(c2->rect.x(), 10 + cell + 5);
    EXPECT_DOUBLE_EQ(c4->rect.x(), 10);
    EXPECT_DOUBLE_EQ(c4->rect.y(), 10 + 34);
    EXPECT_EQ(pageOf(doc, QStringLiteral("C25")), 2);
}

TEST(ReportLayout, AReceiptRollIsOnePageAsLongAsItsContent)
{
    ReportDataset lines({QStringLiteral("Name")});
    for (int i = 0; i < 40; ++i)
        lines.addRow({QStringLiteral("Artigo %1").arg(i)});
    const QByteArray xml = R"(<report>
      <query name="SQL">select 1</query>
      <page width="80" height="auto" margins="3"/>
      <band height="20"><text x="0" y="0" width="74" height="6">LOJA</text></band>
      <data><detail height="4"><text x="0" y="0" width="74" height="4">[Name]</text></detail></data>
      <pageFooter height="10"><text x="0" y="0" width="74" height="6">OBRIGADO</text></pageFooter>
    </report>)";
    const RenderedDocument doc = render(xml, {{QStringLiteral("SQL"), lines}});
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_DOUBLE_EQ(doc.pageSize.width(), 80);
    // With height "auto" the page is exactly as tall as its content: 3 + 20 + 160 + 10 + 3 = 196
    // mm.
    EXPECT_DOUBLE_EQ(doc.pageSize.height(), 3 + 20 + 40 * 4 + 10 + 3);
    // The page footer follows the last row directly at 183 mm, because the page has no fixed foot
    // to pin it to.
    EXPECT_DOUBLE_EQ(findText(doc, QStringLiteral("OBRIGADO"))->rect.y(), 3 + 20 + 160);
}

TEST(ReportLayout, GrowsARowForALongWrappedTextAndStretchesItsCells)
{
    const QString longName = QStringLiteral("Gerador diesel trifasico de quarenta kVA com quadro de transferencia "
                                            "automatica e cabine insonorizada");
    const QByteArray xml = R"(<report>
      <query name="SQL">select 1</query>
      <data>
        <detail height="5">
          <text x="0" y="0" width="40" height="5" grow="true">[Name]</text>
          <box x="0" y="0" width="40" height="5" stretch="true"/>
        </detail>
      </data>
      <band height="5"><text x="0" y="0" width="40" height="5">depois</text></band>
    </report>)";
    const RenderedDocument doc = render(xml, {{QStringLiteral("SQL"), table({QStringLiteral("Name")}, {{longName}})}});
    const RenderedItem *name = findText(doc, longName);
    ASSERT_NE(name, nullptr);
    EXPECT_GT(name->rect.height(), 12) << "several lines of 9 pt";
    // This relies on the page listing items in the order the detail declares them: the text first,
    // then the box.
    const RenderedItem &box = doc.pages[0].items[1];
    EXPECT_NEAR(box.rect.height(), name->rect.height(), 0.01) << "the cell's box follows the row";
    // The band after the data starts below the grown row, not at the detail's nominal 5 mm.
    EXPECT_GE(findText(doc, QStringLiteral("depois"))->rect.y(), name->rect.bottom() - 0.01);
}

TEST(ReportLayout, ShowsOrHidesElementsAndBandsByCondition)
{
    const QByteArray xml = R"(<report>
      <query name="SQL">select 1</query>
      <band height="5" visible="count() = 0"><text width="40" height="5">sem linhas</text></band>
      <data><detail height="5">
        <text width="40" height="5">[Code]</text>
        <text x="50" width="40" height="5" visible="Price = 0">oferta</text>
      </detail></data>
    </report>)";
    const RenderedDocument doc = render(xml, {{QStringLiteral("SQL"), sales()}});
    // The "sem linhas" band is hidden because count() is 4. "oferta" shows only for C1, the one
    // row whose Price is 0.
    EXPECT_EQ(doc.texts(), (QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1"),
                                        QStringLiteral("C1"), QStringLiteral("oferta")}));
}

TEST(ReportLayout, AFieldTheDataDoesNotHoldStopsTheReport)
{
    const QByteArray xml = R"(<report><query name="SQL">select 1</query>
      <data><detail height="5"><text width="40" height="5">[Descricao]</text></detail></data></report>)";
    try {
        (void)render(xml, {{QStringLiteral("SQL"), sales()}});
        ADD_FAILURE() << "rendered";
    } catch (const ReportError &e) {
        // The message must match exactly, including the field name in quotes.
        EXPECT_EQ(e.message(), QStringLiteral("Unknown field \"Descricao\"."));
    }
}

TEST(Barcode, EncodesEan13AndCode128AsSharpBarsAndRefusesABadCheckDigit)
{
    // EAN-13 weights the twelve digits 1, 3, 1, 3 and so on: 25 + 3 * 31 = 118, and 10 - 8 = 2.
    EXPECT_EQ(Ean13CheckDigit(QStringLiteral("560123456789")), 2);
    const QRectF target(10, 10, 40, 15);
    RenderedItem ean;
    EncodeBarcode(ean, QStringLiteral("auto"), QStringLiteral("5601234567892"), target, true);
    EXPECT_EQ(ean.barcodeType, QStringLiteral("ean13"));
    EXPECT_TRUE(ean.barcodeError.isEmpty()) << ean.barcodeError.toStdString();
    // EAN-13 has 30 bars (3 guard patterns of 2 + 1 bars, 12 digits of 2 bars).
    EXPECT_EQ(ean.bars.size(), 30);
    QString digits;
    for (const auto &c : ean.captions)
        digits += c.text;
    EXPECT_EQ(digits, QStringLiteral("5601234567892"));
    // Every bar must lie within the target box, give or take 0.01 mm.
    for (const QRectF &bar : ean.bars)
        EXPECT_TRUE(target.adjusted(-0.01, -0.01, 0.01, 0.01).contains(bar)) << "bars stay in their box";

    RenderedItem code;
    EncodeBarcode(code, QStringLiteral("auto"), QStringLiteral("ART-0042"), target, false);
    EXPECT_EQ(code.barcodeType, QStringLiteral("code128"));
    EXPECT_GT(code.bars.size(), 10);
    // With the last argument false, the code128 item gets no captions.
    EXPECT_TRUE(code.captions.isEmpty());

    RenderedItem bad;
    // A type asked for explicitly with a wrong check digit gives an error and no bars. Under
    // "auto" the same digits fall back to code128.
    EncodeBarcode(bad, QStringLiteral("ean13"), QStringLiteral("5601234567890"), target, true);
    EXPECT_FALSE(bad.barcodeError.isEmpty());
    EXPECT_TRUE(bad.bars.isEmpty());
    RenderedItem wrongCheckAuto;
    EncodeBarcode(wrongCheckAuto, QStringLiteral("auto"), QStringLiteral("5601234567890"), target, true);
    EXPECT_EQ(wrongCheckAuto.barcodeType, QStringLiteral("code128")) << "a number that is no EAN-13 still scans";
}

TEST(ReportPdf, WritesAPdfWhoseTextReadsBack)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    const QByteArray xml = R"(<report title="Teste">
      <query name="SQL">select 1</query>
      <page size="A4" orientation="landscape"/>
      <band height="20">
        <text x="0" y="0" width="150" height="10" font-size="14" bold="true">Relatório de vendas</text>
        <barcode x="0" y="10" width="40" height="10" value="5601234567892"/>
      </band>
      <data><detail height="6"><text width="60" height="6">[Code]: [Qty * Price:#,###.00] Kz</text></detail></data>
    </report>)";
    Report report;
    report.loadFromData(xml);
    report.setData(QStringLiteral("SQL"), sales());
    // exportPdf lays the report out itself; prepare is never called before document() is read.
    report.exportPdf(pdf);
    // The engine's own listing of what it placed.
    const QString listing = report.document().toText();
    // Landscape swaps A4 to 297 x 210. An item at x 0 is placed at 10.0, and the barcode at band y
    // 10 lands at 20.0.
    EXPECT_TRUE(listing.startsWith(QStringLiteral("=== page 1 of 1 (297.0x210.0 mm)\n"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("text 10.0,10.0 150.0x10.0: Relatório de vendas\n")));
    EXPECT_TRUE(listing.contains(QStringLiteral("barcode 10.0,20.0 40.0x10.0 ean13: 5601234567892\n")));
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Relatório de vendas"))) << text.toStdString();
    // A2 is 1 * 1500.5, formatted with "#,###.00" and followed by the literal " Kz".
    EXPECT_TRUE(text.contains(QStringLiteral("A2: 1,500.50 Kz"))) << text.toStdString();
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString meta = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(meta.contains(QStringLiteral("842 x 595"))) << meta.toStdString(); // A4 landscape in points
    // A path whose folder does not exist makes the export throw a ReportError.
    EXPECT_THROW(report.exportPdf(dir.filePath(QStringLiteral("no/such/folder/x.pdf"))), ReportError);
}
