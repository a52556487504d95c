// Rules of the audit file that need no database: control sums, cancelled and unsigned
// documents, exemption codes, the period.
#include "SaftExport.h"
#include "SaftReader.h"
#include "SaftWriter.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// The dereference relies on the text parsing, which holds for the literals used in these tests.
Decimal d(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }

// One document with one line: quantity 1, code NOR, rate 14, and both unit price and net equal to
// net. Gross is net plus tax, so "100.10" and "14.01" give 114.11.
SaftDocument document(const char *number, bool creditNote, const char *net, const char *tax)
{
    SaftDocument doc;
    doc.number = QString::fromLatin1(number);
    doc.type = creditNote ? QStringLiteral("NC") : QStringLiteral("FT");
    doc.creditNote = creditNote;
    doc.date = QDate(2026, 3, 5);
    doc.entered = QDateTime(doc.date, QTime(9, 7, 5));
    doc.customerId = QStringLiteral("CF");
    SaftLine l;
    l.productCode = QStringLiteral("000001");
    l.quantity = 1;
    l.unitPrice = d(net);
    l.net = d(net);
    l.tax = d(tax);
    l.rate = 14;
    l.taxCode = QStringLiteral("NOR");
    doc.lines << l;
    doc.gross = l.net + l.tax;
    return doc;
}

TEST(SaftWriterTest, ACancelledDocumentCountsButAddsNothingAndAnUnsignedOneCarriesHashZero)
{
    SaftAudit a;
    a.from = QDate(2026, 3, 1);
    a.to = QDate(2026, 3, 31);
    a.created = a.to;
    a.documents << document("FT 2026/1", false, "100.10", "14.01") << document("FT 2026/2", false, "0.05", "0.01")
                << document("NC 2026/1", true, "50.00", "7.00");
    // The second document is marked A. Only the first gets a hash, so the other two are expected
    // to be written with Hash 0.
    a.documents[1].status = QStringLiteral("A");
    a.documents[0].hash = QStringLiteral("abc=");
    a.documents[0].hashControl = QStringLiteral("1");

    // All three documents count as entries. Credit takes the sales invoices' net, 100.10, and the
    // cancelled 0.05 adds nothing. Debit takes the credit note's net, 50.00, without its tax.
    const SaftTotals t = SaftWriter::totals(a.documents);
    EXPECT_EQ(t.entries, 3);
    EXPECT_EQ(t.credit.toFixed(2), QStringLiteral("100.10"));
    EXPECT_EQ(t.debit.toFixed(2), QStringLiteral("50.00"));

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    SaftWriter::write(a, out);
    const QString xml = QString::fromUtf8(out.data());
    EXPECT_TRUE(xml.contains(QStringLiteral("<TotalCredit>100.10</TotalCredit>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<InvoiceStatus>A</InvoiceStatus>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Hash>abc=</Hash>\n")) && xml.contains(QStringLiteral("<HashControl>1</HashControl>")));
    EXPECT_EQ(xml.count(QStringLiteral("<Hash>0</Hash>")), 2);
    EXPECT_TRUE(xml.contains(QStringLiteral("<GrossTotal>114.11</GrossTotal>")));
    // SystemEntryDate is the entered date-time in ISO form, with no time zone and no fractions.
    EXPECT_TRUE(xml.contains(QStringLiteral("<SystemEntryDate>2026-03-05T09:07:05</SystemEntryDate>")));
}

TEST(SaftWriterTest, TextsFitTheSchemaAndCarryNoControlCharacters)
{
    SaftAudit a;
    a.from = a.to = a.created = QDate(2026, 3, 5);
    // Three zero-rated lines with M10: a short reason, an empty one and one longer than the schema
    // allows. The first two are expected as Desconhecido; the third is cut to 60 characters.
    const char *reasons[] = {"IVA 0", "", "Isento nos termos da alinea a) do n.o 1 do artigo 12.o do CIVA"};
    for (const char *reason : reasons) {
        SaftDocument doc = document("FT 2026/1", false, "10.00", "0.00");
        // Each document takes the next number from the count added so far.
        doc.number = QStringLiteral("FT 2026/%1").arg(a.documents.size() + 1);
        doc.lines[0].rate = 0;
        doc.lines[0].taxCode = QStringLiteral("ISE");
        doc.lines[0].exemptionReason = QString::fromLatin1(reason);
        doc.lines[0].exemptionCode = QStringLiteral("M10");
        a.documents << doc;
    }
    // A name with control characters (imported) is written without them rather than failing the file.
    a.documents[0].lines[0].description = QStringLiteral("Bolo\x01 & <Cia>\x0b");
    // A client known by a taxpayer number but no name.
    a.company.name = QStringLiteral("Loja");
    // A name of only spaces counts as none and is written as Desconhecido. The company is given a
    // name so that count stays at one.
    a.customers << SaftCustomer{QStringLiteral("11"), QStringLiteral("5401234567"), QStringLiteral("  ")};
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    SaftWriter::write(a, out);
    const QString xml = QString::fromUtf8(out.data());
    EXPECT_EQ(xml.count(QStringLiteral("<TaxExemptionReason>Desconhecido</TaxExemptionReason>")), 2);
    // Control characters are dropped, and &, < and > are escaped.
    EXPECT_TRUE(xml.contains(QStringLiteral("<ProductDescription>Bolo &amp; &lt;Cia&gt;</ProductDescription>")));
    EXPECT_EQ(xml.count(QStringLiteral("<CompanyName>Desconhecido</CompanyName>")), 1);
    EXPECT_TRUE(xml.contains(QStringLiteral("<TaxExemptionReason>Isento nos termos da alinea a) do n.o 1 do artigo 12.o do CI</TaxExemptionReason>")));
}

TEST(SaftWriterTest, ExemptionCodes)
{
    const struct {
        const char *entry, *reason;
        bool applied;
        const char *code;
    } cases[] = {
        {"m11", "Isento nos termos da alinea a) do n.o 1 do artigo 12.o do CIVA", true, "M11"},
        {"", "Isento nos termos da alinea a) do n.o 1 do artigo 12.o do CIVA", true, "M10"},
        {"", "Isento nos termos da alínea f) do n.º 1 do artigo 12.º do CIVA", true, "M15"},
        {"", "IVA nao aplicado", false, "M04"},
        {"", "Isento", true, "M00"},
    };
    // An entered code wins, upper-cased. Without one, the code follows from the reason text,
    // whether or not it is accented. The case with tax not applied gives M04, and an unrecognised
    // reason gives M00.
    for (const auto &c : cases)
        EXPECT_EQ(SaftReader::exemptionCode(QString::fromLatin1(c.entry), QString::fromUtf8(c.reason), c.applied),
                  QString::fromLatin1(c.code))
            << c.reason;
}

TEST(SaftWriterTest, TheValidationNumberIsTheWholeCertificateNumberOrZero)
{
    const struct {
        const char *certificate, *number;
    } cases[] = {{"123/AGT/2026", "123/AGT/2026"}, {" 45/AGT/2019 ", "45/AGT/2019"}, {"000/AGT/DEMO", "0"}, {"", "0"},
                 {"AGT/DEMO", "0"}, {"77", "0"}, {"123/AGT/26", "0"}};
    // After trimming, only digits/AGT/four digits is kept whole. Any other text, the empty one
    // included, gives 0.
    for (const auto &c : cases)
        EXPECT_EQ(SaftExport::validationNumber(QString::fromLatin1(c.certificate)), QString::fromLatin1(c.number)) << c.certificate;
}

TEST(SaftWriterTest, TheCompanysTaxpayerNumberWithoutSpacesSeparatorsOrCountryPrefix)
{
    const struct {
        const char *configured, *number;
    } cases[] = {{"5417123456", "5417123456"}, {" 541 712-3456 ", "5417123456"}, {"AO5417123456", "5417123456"},
                 {"000123456la034", "000123456LA034"}, {"", ""}, {"541712345", ""}, {"5417123456789012", ""}};
    // Spaces, hyphens and the AO prefix are removed and letters upper-cased. These cases accept
    // ten and fourteen characters and reject nine and sixteen, leaving empty.
    for (const auto &c : cases)
        EXPECT_EQ(SaftExport::taxRegistrationNumber(QString::fromLatin1(c.configured)), QString::fromLatin1(c.number))
            << c.configured;
}

TEST(SaftWriterTest, APeriodIsTwoDatesInOrderWithinOneYear)
{
    // A one-day period is allowed. An end before the start, a span across two years and a null
    // date each give their own message.
    EXPECT_EQ(SaftExport::periodProblem(QDate(2026, 3, 1), QDate(2026, 3, 31)), QString());
    EXPECT_EQ(SaftExport::periodProblem(QDate(2026, 3, 1), QDate(2026, 3, 1)), QString());
    EXPECT_EQ(SaftExport::periodProblem(QDate(2026, 4, 1), QDate(2026, 3, 31)),
              QStringLiteral("A data inicial é posterior à data final."));
    EXPECT_EQ(SaftExport::periodProblem(QDate(2025, 12, 1), QDate(2026, 1, 31)),
              QStringLiteral("O período tem de ficar dentro de um só ano fiscal."));
    EXPECT_EQ(SaftExport::periodProblem(QDate(), QDate(2026, 1, 31)), QStringLiteral("Indique a data inicial e a data final."));
}

} // namespace
