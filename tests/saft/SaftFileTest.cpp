// The SAF-T (AO) audit file: read from a demo shop, written, read back as an accountant would.
#include "Decimal.h"
#include "FrmSaftExport.h"
#include "InvoiceCorrection.h"
#include "InvoicePosting.h"
#include "SaftExport.h"
#include "SaftReader.h"
#include "SaftXml.h"
#include "TestDatabase.h"

#include <QBuffer>
#include <QDateEdit>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QXmlStreamReader>
#include <map>
#include <memory>

namespace {

/// The order of the elements this program writes, as the tax authority's schema (SAF-T AO
/// 1.01_01) sequences them, and which of them the schema requires ('*'). Elements the
/// program never writes are left out; a child outside its parent's list fails.
const std::map<QString, QStringList> &schemaOrder()
{
    // The table is a function-local static, so it is built once, on the first call. Every later
    // call returns the same map by reference. A leading '*' marks a required child. The position
    // of a name in its list is its position in the schema.
    static const std::map<QString, QStringList> order{
        {"AuditFile", {"*Header", "*MasterFiles", "GeneralLedgerEntries", "SourceDocuments"}},
        {"Header",
         {"*AuditFileVersion", "*CompanyID", "*TaxRegistrationNumber", "*TaxAccountingBasis", "*CompanyName",
          "BusinessName", "*CompanyAddress", "*FiscalYear", "*StartDate", "*EndDate", "*CurrencyCode", "*DateCreated",
          "*TaxEntity", "*ProductCompanyTaxID", "*SoftwareValidationNumber", "*ProductID", "*ProductVersion",
          "HeaderComment", "Telephone", "Fax", "Email", "Website"}},
        {"CompanyAddress",
         {"BuildingNumber", "StreetName", "*AddressDetail", "*City", "PostalCode", "Province", "*Country"}},
        {"BillingAddress",
         {"BuildingNumber", "StreetName", "*AddressDetail", "*City", "PostalCode", "Province", "*Country"}},
        {"MasterFiles", {"GeneralLedgerAccounts", "Customer", "Supplier", "Product", "TaxTable"}},
        {"Customer",
         {"*CustomerID", "*AccountID", "*CustomerTaxID", "*CompanyName", "Contact", "*BillingAddress", "ShipToAddress",
          "Telephone", "Fax", "Email", "Website", "*SelfBillingIndicator"}},
        {"Product",
         {"*ProductType", "*ProductCode", "ProductGroup", "*ProductDescription", "*ProductNumberCode", "CustomsDetails"}},
        {"TaxTable", {"*TaxTableEntry"}},
        {"TaxTableEntry",
         {"*TaxType", "*TaxCountryRegion", "*TaxCode", "*Description", "TaxExpirationDate", "TaxPercentage", "TaxAmount"}},
        {"SourceDocuments", {"SalesInvoices", "MovementOfGoods", "WorkingDocuments", "Payments"}},
        {"WorkingDocuments", {"*NumberOfEntries", "*TotalDebit", "*TotalCredit", "WorkDocument"}},
        {"WorkDocument",
         {"*DocumentNumber", "*DocumentStatus", "*Hash", "*HashControl", "Period", "*WorkDate", "*WorkType", "*SourceID",
          "EACCode", "*SystemEntryDate", "TransactionID", "*CustomerID", "*Line", "*DocumentTotals"}},
        {"WorkDocument/DocumentStatus", {"*WorkStatus", "*WorkStatusDate", "Reason", "*SourceID", "*SourceBilling"}},
        {"SalesInvoices", {"*NumberOfEntries", "*TotalDebit", "*TotalCredit", "Invoice"}},
        {"Invoice",
         {"*InvoiceNo", "*DocumentStatus", "*Hash", "*HashControl", "Period", "*InvoiceDate", "*InvoiceType",
          "*SpecialRegimes", "*SourceID", "EACCode", "*SystemEntryDate", "TransactionID", "*CustomerID", "ShipTo",
          "ShipFrom", "MovementEndTime", "MovementStartTime", "*Line", "*DocumentTotals", "WithholdingTax"}},
        {"DocumentStatus", {"*InvoiceStatus", "*InvoiceStatusDate", "Reason", "*SourceID", "*SourceBilling"}},
        {"SpecialRegimes", {"*SelfBillingIndicator", "*CashVATSchemeIndicator", "*ThirdPartiesBillingIndicator"}},
        {"Line",
         {"*LineNumber", "OrderReferences", "*ProductCode", "*ProductDescription", "*Quantity", "*UnitOfMeasure",
          "*UnitPrice", "TaxBase", "*TaxPointDate", "References", "*Description", "ProductSerialNumber", "DebitAmount",
          "CreditAmount", "*Tax", "TaxExemptionReason", "TaxExemptionCode", "SettlementAmount", "CustomsInformation"}},
        {"References", {"Reference", "Reason"}},
        {"Tax", {"*TaxType", "*TaxCountryRegion", "*TaxCode", "TaxPercentage", "TaxAmount"}},
        {"DocumentTotals", {"*TaxPayable", "*NetTotal", "*GrossTotal", "Currency", "Settlement", "Payment"}},
        {"Payment", {"*PaymentMechanism", "*PaymentAmount", "*PaymentDate"}},
    };
    return order;
}

/// Every element in its parent's order, every required child present. An element whose
/// children depend on its parent is listed as "Parent/Name".
void expectSchemaOrder(const Node &n, int &checked, const QString &parent = {})
{
    // The key qualified by the parent is tried first, so DocumentStatus under WorkDocument is
    // checked against WorkStatus rather than InvoiceStatus. Only when no such key exists does the
    // bare name apply. At the root the parent is empty, so the key is "/AuditFile". That key is
    // not in the map, so the bare name is used.
    auto it = schemaOrder().find(parent + QLatin1Char('/') + n.name);
    if (it == schemaOrder().end())
        it = schemaOrder().find(n.name);
    // An element with no entry, such as a leaf value or GeneralLedgerAccounts, is neither counted
    // nor checked. Its children are still visited by the recursion below.
    if (it != schemaOrder().end()) {
        ++checked;
        // The '*' markers are removed so that children can be looked up by their plain name.
        QStringList names;
        for (const QString &s : it->second)
            names << (s.startsWith(QLatin1Char('*')) ? s.mid(1) : s);
        // last is the furthest position reached so far. A child may repeat that position, as
        // several Invoice or Line elements do, but may not fall behind it. In Line, LineNumber
        // (0), ProductCode (2) and Quantity (4) pass. Tax (14) followed by Description (10) fails
        // the second check.
        int last = -1;
        for (const auto &c : n.children) {
            const int at = int(names.indexOf(c->name));
            EXPECT_GE(at, 0) << c->name.toStdString() << " is not a child of " << n.name.toStdString();
            EXPECT_GE(at, last) << c->name.toStdString() << " out of order in " << n.name.toStdString();
            // An unknown child gets -1. Taking the maximum keeps it from resetting last, so the
            // children after it are still checked against the furthest valid position.
            last = std::max(last, at);
        }
        // Required children are checked by presence only. Node::child returns the first match, so
        // repeats are not counted.
        for (const QString &s : it->second) {
            if (s.startsWith(QLatin1Char('*'))) {
                EXPECT_TRUE(n.child(s.mid(1))) << n.name.toStdString() << " lacks " << s.mid(1).toStdString();
            }
        }
    }
    // Only this element's bare name is passed down as the parent, so a key never spans more than
    // one level of nesting.
    for (const auto &c : n.children)
        expectSchemaOrder(*c, checked, n.name);
}

// Each test works on the DemoDbTest database. It exports through SaftExport, reads the bytes back
// with parse, and compares the tree with the database through scalar and query.
class SaftFileTest : public DemoDbTest {
protected:
    /// The demo's days of business, within one year.
    void SetUp() override
    {
        // The base set-up runs first; the queries below go through its scalar.
        DemoDbTest::SetUp();
        to = scalar("select max(Date) from Header").toDate();
        // from is clamped to January 1 of to's year, because a period crossing two years is
        // refused by periodProblem. If the headers run from a December into the following
        // February, the period starts on January 1 of the later year.
        from = std::max(scalar("select min(Date) from Header").toDate(), QDate(to.year(), 1, 1));
    }
    // Writes the period to saft.xml in the program folder, replacing the file on every call, then
    // reads the whole file back. A file that cannot be opened fails the test.
    QByteArray exportPeriod()
    {
        const QString path = programFolder.filePath(QStringLiteral("saft.xml"));
        SaftExport::run(adapter().connectionParams(), from, to, path);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Formats a single database value with two decimals, the form the file's amounts take, so the
    // two can be compared as text. Callers wrap their sums in coalesce(..., 0) so that a document
    // without lines yields zero rather than null.
    QString amount(const Sql &sql) { return Decimal::fromVariant(scalar(sql)).toFixed(2); }

    // The exported period. SetUp sets it, the validation test overwrites it for each period, and
    // exportPeriod reads it.
    QDate from, to;
};

// Every document of the period must appear once, and the file's totals must match the database's
// to the cent.
TEST_F(SaftFileTest, EveryDocumentOfThePeriodOnceWithTheDatabasesTotalsToTheCent)
{
    const auto file = parse(exportPeriod());
    ASSERT_TRUE(file);
    const Node *sales = file->child("SourceDocuments")->child("SalesInvoices");
    ASSERT_TRUE(sales);

    Sql period;
    // A document belongs to the period by IssueDate when that is set and by Date otherwise. It
    // counts only if it has a CodigoSystema, the number the file writes as InvoiceNo.
    period << " from Header where coalesce(IssueDate, Date) between " << from << " and " << to << " and CodigoSystema is not null";
    Recordset expected = query(Sql("select CodigoSystema, Total, ID") << period << " order by ID");
    // Keyed by document number, so the set comparison at the end can check the numbers themselves.
    QHash<QString, QString> totals;
    for (expected.moveFirst(); !expected.eof(); expected.moveNext())
        totals.insert(expected.text(QStringLiteral("CodigoSystema")), expected.decimal(QStringLiteral("Total")).toFixed(2));
    // More than ten documents are required so the checks cannot pass on an empty or nearly empty
    // period.
    ASSERT_GT(totals.size(), 10);

    // The identifiers declared in MasterFiles. Each invoice's CustomerID and each line's
    // ProductCode must resolve to one of them.
    QSet<QString> seen;
    QSet<QString> customers, products;
    for (const Node *c : file->child("MasterFiles")->all("Customer"))
        customers << c->value("CustomerID");
    for (const Node *p : file->child("MasterFiles")->all("Product"))
        products << p->value("ProductCode");
    Decimal debit, credit;
    for (const Node *inv : sales->all("Invoice")) {
        const QString no = inv->value("InvoiceNo");
        EXPECT_FALSE(seen.contains(no)) << "twice: " << no.toStdString();
        seen << no;
        const Node *t = inv->child("DocumentTotals");
        EXPECT_EQ(t->value("GrossTotal"), totals.value(no)) << no.toStdString();
        Sql id;
        id << "select ID from Header where CodigoSystema = " << no;
        // The header ID is looked up by the invoice number so that the line sums can be taken from
        // InvoiceLine.
        const int header = scalar(id).toInt();
        // TaxPayable is the lines' tax, and NetTotal is their totals less that tax. Lines
        // totalling 114.00 and 28.50 with tax 14.00 and 3.50 give TaxPayable 17.50 and NetTotal
        // 125.00.
        EXPECT_EQ(t->value("TaxPayable"), amount(Sql("select coalesce(sum(TaxAmount), 0) from InvoiceLine where InvoiceID = ") << header));
        EXPECT_EQ(t->value("NetTotal"),
                  amount(Sql("select coalesce(sum(LineTotal - TaxAmount), 0) from InvoiceLine where InvoiceID = ") << header));
        EXPECT_EQ(inv->all("Line").size(), scalar(Sql("select count(*) from InvoiceLine where InvoiceID = ") << header).toInt());
        EXPECT_TRUE(customers.contains(inv->value("CustomerID"))) << no.toStdString();
        for (const Node *l : inv->all("Line")) {
            EXPECT_TRUE(products.contains(l->value("ProductCode")));
            // A line writes only one of the two amounts. The missing one reads as an empty value,
            // and value_or makes any text that does not parse count as zero.
            debit += Decimal::parse(l->value("DebitAmount")).value_or(0);
            credit += Decimal::parse(l->value("CreditAmount")).value_or(0);
            // A zero rate must be explained: the line needs a reason that is not empty, and in the
            // demo the code M10.
            if (l->child("Tax")->value("TaxPercentage") == u"0") {
                EXPECT_FALSE(l->value("TaxExemptionReason").isEmpty());
                EXPECT_EQ(l->value("TaxExemptionCode"), QStringLiteral("M10"));
            }
        }
        // The demo's documents are signed when provisioned: the file carries each signature as stored.
        EXPECT_EQ(inv->value("Hash"), scalar(Sql("select Hash from Header where ID = ") << header).toString()) << no.toStdString();
        // Each stored signature is expected to be 172 characters long, with HashControl 1.
        EXPECT_EQ(inv->value("Hash").size(), 172) << no.toStdString();
        EXPECT_EQ(inv->value("HashControl"), QStringLiteral("1"));
    }
    // Set equality shows the file holds each document of the period and no other. Together with
    // the duplicate check above, each document appears exactly once.
    EXPECT_EQ(seen, QSet<QString>(totals.keyBegin(), totals.keyEnd()));
    // The section's control sums: the entry count is the number of documents, and the debit and
    // credit totals are the sums collected over all lines.
    EXPECT_EQ(sales->value("NumberOfEntries").toInt(), totals.size());
    EXPECT_EQ(sales->value("TotalDebit"), debit.toFixed(2));
    EXPECT_EQ(sales->value("TotalCredit"), credit.toFixed(2));
    Sql side;
    // The same sums are computed again from the database, by invoice type. The SQL is left ending
    // in '=', so each use copies side and appends its own type.
    side << "select coalesce(sum(l.LineTotal - l.TaxAmount), 0) from InvoiceLine l join Header h on h.ID = l.InvoiceID "
            "where coalesce(h.IssueDate, h.Date) between " << from << " and " << to << " and h.InvoiceTypeID = ";
    EXPECT_EQ(sales->value("TotalCredit"), amount(Sql(side) << 1));
    EXPECT_EQ(sales->value("TotalDebit"), amount(Sql(side) << 2));
}

TEST_F(SaftFileTest, ElementsFollowTheSchemasOrderAndCarryWhatItRequires)
{
    // A well-formed certificate number is set so the first export's SoftwareValidationNumber can
    // be compared with it exactly.
    exec("update Config set CertificateNumber = '123/AGT/2026'");
    const auto file = parse(exportPeriod());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name, QStringLiteral("AuditFile"));
    int checked = 0;
    expectSchemaOrder(*file, checked);
    // checked counts only elements that have an entry in schemaOrder. A small count would mean the
    // walk never reached the invoices, lines and taxes.
    EXPECT_GT(checked, 100);
    const Node *header = file->child("Header");
    EXPECT_EQ(header->value("AuditFileVersion"), QStringLiteral("1.01_01"));
    EXPECT_EQ(header->value("CurrencyCode"), QStringLiteral("AOA"));
    EXPECT_EQ(header->value("TaxRegistrationNumber"), scalar("select Contribuinte from Config").toString());
    EXPECT_EQ(header->value("StartDate"), from.toString(Qt::ISODate));
    EXPECT_EQ(header->value("EndDate"), to.toString(Qt::ISODate));
    // The certificate's whole number, in the schema's form NNN/AGT/AAAA; "0" for any other.
    static const QRegularExpression validationNumber(QStringLiteral("^(\\d+/AGT/\\d{4}|0)$"));
    EXPECT_EQ(header->value("SoftwareValidationNumber"), QStringLiteral("123/AGT/2026"));
    // The year part here is not four digits, so the number is not in the schema's form and the
    // second export must write 0.
    exec("update Config set CertificateNumber = '000/AGT/DEMO'");
    const auto demo = parse(exportPeriod());
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->child("Header")->value("SoftwareValidationNumber"), QStringLiteral("0"));
    // Both the kept number and the fallback must match the schema's pattern.
    for (const Node *h : {header, demo->child("Header")})
        EXPECT_TRUE(validationNumber.match(h->value("SoftwareValidationNumber")).hasMatch());
    // The demo's proformas are working documents of type PF.
    const Node *work = file->child("SourceDocuments")->child("WorkingDocuments");
    ASSERT_TRUE(work);
    // NumberOfEntries must agree with the WorkDocument elements written, and their count with the
    // proformas whose Date lies in the period.
    EXPECT_EQ(work->value("NumberOfEntries").toInt(), work->all("WorkDocument").size());
    EXPECT_EQ(work->all("WorkDocument").size(),
              scalar(Sql() << "select count(*) from Proforma where Date between " << from << " and " << to).toInt());
    for (const Node *d : work->all("WorkDocument")) {
        EXPECT_EQ(d->value("WorkType"), QStringLiteral("PF"));
        EXPECT_EQ(d->value("Hash").size(), 172);
        // Each document's GrossTotal must equal the Total of the Proforma row whose CodigoSystema
        // matches its DocumentNumber.
        EXPECT_EQ(d->child("DocumentTotals")->value("GrossTotal"),
                  amount(Sql() << "select Total from Proforma where CodigoSystema = " << d->value("DocumentNumber")));
    }
}

TEST_F(SaftFileTest, WithoutTheCompanysTaxpayerNumberNothingIsWritten)
{
    // With an empty Contribuinte the export must throw SaftError and leave no file at the path.
    exec("update Config set Contribuinte = ''");
    const QString path = programFolder.filePath(QStringLiteral("saft.xml"));
    EXPECT_THROW(SaftExport::run(adapter().connectionParams(), from, to, path), SaftError);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(SaftFileTest, ADocumentStaysInThePeriodOfTheDateItWasIssuedWith)
{
    // "Alterar data" moves the business date; the signed issue date stays
    const QString moved = scalar("select min(CodigoSystema) from Header where InvoiceTypeID = 1").toString();
    Sql fix;
    // IssueDate takes the old Date, and Date moves 400 days later. from and to were fixed in SetUp
    // before this update, so the period does not widen to follow the new Date.
    fix << "update Header set IssueDate = Date, Date = Date + 400 where CodigoSystema = " << moved;
    exec(fix);
    const QString issued = scalar(Sql("select IssueDate from Header where CodigoSystema = ") << moved).toDate().toString(Qt::ISODate);
    const auto file = parse(exportPeriod());
    ASSERT_TRUE(file);
    // Matches are counted so that both a missing document and a doubled one fail.
    int found = 0;
    for (const Node *inv : file->child("SourceDocuments")->child("SalesInvoices")->all("Invoice")) {
        if (inv->value("InvoiceNo") == moved) {
            ++found;
            EXPECT_EQ(inv->value("InvoiceDate"), issued);
        }
    }
    EXPECT_EQ(found, 1);
}

TEST_F(SaftFileTest, ClientsByTaxpayerNumberOrAsFinalConsumerAndACreditNoteNamesItsInvoice)
{
    const auto file = parse(exportPeriod());
    ASSERT_TRUE(file);
    // Customers are keyed by CustomerID, so a CustomerID that appeared twice would keep only its
    // last element.
    QHash<QString, const Node *> customers;
    for (const Node *c : file->child("MasterFiles")->all("Customer"))
        customers.insert(c->value("CustomerID"), c);
    ASSERT_TRUE(customers.contains("CF"));
    EXPECT_EQ(customers["CF"]->value("CustomerTaxID"), QStringLiteral("999999999"));
    EXPECT_EQ(customers["CF"]->value("CompanyName"), QStringLiteral("Consumidor final"));
    // A client with a taxpayer number is filed under it.
    ASSERT_TRUE(customers.contains("5401234567"));
    EXPECT_EQ(customers["5401234567"]->value("CustomerTaxID"), QStringLiteral("5401234567"));
    EXPECT_EQ(customers["5401234567"]->value("CompanyName"), QStringLiteral("EMPRESA ALFA, LDA"));
    EXPECT_EQ(customers.size(), 2) << "clients without a taxpayer number are all the final consumer";

    const Node *sales = file->child("SourceDocuments")->child("SalesInvoices");
    int creditNotes = 0;
    for (const Node *inv : sales->all("Invoice")) {
        // Invoices of account 11 are expected under the client's taxpayer number. All other
        // invoices go to the final consumer.
        const bool office = scalar(Sql("select AccountID from Header where CodigoSystema = ") << inv->value("InvoiceNo")).toInt() == 11;
        EXPECT_EQ(inv->value("CustomerID"), office ? QStringLiteral("5401234567") : QStringLiteral("CF"));
        // Anything other than NC must be FT, and its lines carry only CreditAmount. A credit
        // note's lines carry only DebitAmount.
        if (inv->value("InvoiceType") != u"NC") {
            EXPECT_EQ(inv->value("InvoiceType"), QStringLiteral("FT"));
            for (const Node *l : inv->all("Line"))
                EXPECT_TRUE(l->child("CreditAmount") && !l->child("DebitAmount"));
            continue;
        }
        ++creditNotes;
        // The corrected invoice is found through the credit note's ReversesID. Each of the note's
        // lines must name it in References/Reference.
        const QString corrected =
            scalar(Sql("select r.CodigoSystema from Header h join Header r on r.ID = h.ReversesID where h.CodigoSystema = ")
                   << inv->value("InvoiceNo")).toString();
        for (const Node *l : inv->all("Line")) {
            EXPECT_TRUE(l->child("DebitAmount") && !l->child("CreditAmount"));
            EXPECT_EQ(l->child("References")->value("Reference"), corrected);
        }
    }
    EXPECT_EQ(creditNotes, 1);
}

TEST_F(SaftFileTest, TheScreenRefusesABadPeriodAndWritesTheChosenFile)
{
    FrmSaftExport screen;
    const QString path = programFolder.filePath(QStringLiteral("menu.xml"));
    // The queued path is what the screen receives when CmdSelectFile is clicked; TxtFile must show
    // it afterwards.
    ui->files.push_back(path);
    ui->modalScripts.push_back([&](QDialog &) {
        // The first Start runs with from after to and must only report the ordering error. The
        // second runs after a file is chosen, with a valid period.
        screen.DtFrom->setDate(to);
        screen.DtTo->setDate(from.addDays(-1));
        screen.Start();
        screen.CmdSelectFile->click();
        screen.DtFrom->setDate(from);
        screen.DtTo->setDate(to);
        screen.Start();
    });
    screen.Showdialog();
    // The message must carry the number of documents with a CodigoSystema and a Date in the
    // period. The two messages must be the only texts shown, in this order.
    const int documents = scalar(Sql("select count(*) from Header where CodigoSystema is not null and Date between ")
                                 << from << " and " << to).toInt();
    EXPECT_EQ(ui->texts(), (QStringList{QStringLiteral("A data inicial é posterior à data final."),
                                        QStringLiteral("Ficheiro SAF-T (AO) gravado com %1 documentos.").arg(documents)}));
    EXPECT_EQ(screen.TxtFile->text(), path);
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(SaftFileTest, TheDemoMonthAndYearWithProformasAndCreditNotesValidateAgainstTheTaxAuthoritysSchema)
{
    const QString xsd = qEnvironmentVariable("TILLBOOK_SAFT_XSD");
    // Without the published XSD the file cannot be validated, so the test is skipped rather than
    // failed.
    if (xsd.isEmpty() || !QFile::exists(xsd))
        GTEST_SKIP() << "TILLBOOK_SAFT_XSD does not name the AGT's schema (SAFTAO1.01_01.xsd): the file cannot be checked";

    // Besides the demo's sales, proformas and whole return: an invoice to a buyer who gave his
    // taxpayer number, and a credit note for part of it.
    exec("call SetDate()");
    AppContext.UserID = 1;
    InvoiceDraft d;
    d.accountId = 10;
    d.reference = QStringLiteral("Hotel Baia");
    d.userId = 1;
    d.note = QStringLiteral("Bebidas");
    d.jobId = 1;
    d.whId = 1;
    d.customerTaxId = QStringLiteral("5417000001");
    d.customerName = QStringLiteral("HOTEL BAIA, LDA");
    d.lines = {{1, Decimal::fromInt(10), Decimal::fromInt(155)}, {51, Decimal::fromInt(2), Decimal::fromInt(330)}};
    d.payments = {{1, 0, *Decimal::parse(u"2427.00")}};
    InvoicePosting posting;
    qint32 invoice = 0;
    // Posted reports the new invoice's ID. invoice stays 0 if posting fails, and the assertion
    // then prints what the screen showed.
    QObject::connect(&posting, &InvoicePosting::Posted, [&](qint32 n) { invoice = n; });
    posting.Post(d);
    ASSERT_GT(invoice, 0) << ui->texts().join(QLatin1Char('|')).toStdString();
    QList<CreditLine> lines = CreditNotes::load(invoice);
    ASSERT_EQ(lines.size(), 2);
    // Only the first loaded line is reduced, to 3, so the credit note returns part of the invoice.
    lines[0].qty = Decimal::fromInt(3);
    QString error;
    ASSERT_GT(CreditNotes::post(invoice, 1, QStringLiteral("Garrafas partidas"), lines, error), 0) << error.toStdString();

    // to becomes the business date, so both periods below contain the documents just posted. The
    // month ends on the day before the first of the next month, the 29th for February of a leap
    // year.
    to = scalar("select BusinessDate()").toDate();
    const struct {
        const char *name;
        QDate from, to;
    } periods[] = {{"month", QDate(to.year(), to.month(), 1), QDate(to.year(), to.month(), 1).addMonths(1).addDays(-1)},
                   {"year", QDate(to.year(), 1, 1), QDate(to.year(), 12, 31)}};
    for (const auto &p : periods) {
        // Each failure is labelled with its period. The fixture's from and to are overwritten
        // because they carry the period.
        SCOPED_TRACE(p.name);
        from = p.from;
        to = p.to;
        const QString path = programFolder.filePath(QStringLiteral("%1.xml").arg(QLatin1String(p.name)));
        SaftExport::run(adapter().connectionParams(), from, to, path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray xml = f.readAll();
        // These text checks confirm that a proforma, a credit note with its reason and a client's
        // taxpayer number are present, so the schema check covers them.
        EXPECT_TRUE(xml.contains("<WorkType>PF</WorkType>"));
        EXPECT_TRUE(xml.contains("<InvoiceType>NC</InvoiceType>"));
        EXPECT_TRUE(xml.contains("<Reason>Garrafas partidas</Reason>"));
        EXPECT_TRUE(xml.contains("<CustomerTaxID>5417000001</CustomerTaxID>"));
        // The tax authority's tool, on the schema as it publishes it.
        QProcess xmllint;
        // Channels are merged so that xmllint's errors print with a failing exit code. The run may
        // take up to two minutes; a non-zero exit code means the file did not validate.
        xmllint.setProcessChannelMode(QProcess::MergedChannels);
        xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), xsd, path});
        ASSERT_TRUE(xmllint.waitForFinished(120000));
        EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAll().toStdString();
    }
}

} // namespace
