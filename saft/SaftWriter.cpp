/*
 * Turns a SaftAudit into SAF-T XML on a device. SaftWriter::write builds a fresh Writer around the
 * device, and its write() emits the header, the master files and the source documents in that
 * fixed order through one shared QXmlStreamWriter. Every text element passes through text(), which
 * drops characters XML cannot hold. Each call applies its own length limit and placeholder with
 * fit and orUnknown. SaftWriter::totals supplies the control sums for both the sales block and the
 * working documents block, and a device failure surfaces once, at the end, as an exception.
 */
#include "SaftWriter.h"

#include <QIODevice>
#include <QSet>
#include <QXmlStreamWriter>
#include <stdexcept>

namespace {

// Written wherever the schema needs a text that the data leaves blank.
const QString Unknown = QStringLiteral("Desconhecido");

// Every amount is fixed at Decimal::AmountScale decimals, so all amounts in the file carry the
// same number of places.
QString amount(const Decimal &d) { return d.toFixed(Decimal::AmountScale); }
/// Quantities, unit prices and rates as stored, without padding ("1.25", "14").
QString exact(const Decimal &d) { return d.toString(); }
QString date(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
// Seconds precision with no time zone or milliseconds.
QString dateTime(const QDateTime &d) { return d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }
// A value of blanks only becomes the placeholder, and a real value is written trimmed.
QString orUnknown(const QString &s) { return s.trimmed().isEmpty() ? Unknown : s.trimmed(); }
/// Texts the schema limits in length.
QString fit(const QString &s, int length) { return s.trimmed().left(length); }
/// A name may hold control characters (typed or imported) that XML cannot carry at all; the
/// writer would refuse the whole file for them, so they are left out.
QString xmlText(const QString &s)
{
    QString r;
    r.reserve(s.size());
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        // Keeps code units from U+0020 up, except the noncharacters U+FFFE and U+FFFF, plus tab,
        // newline and carriage return; "A\x01B" becomes "AB".
        if ((u >= 0x20 && u != 0xFFFE && u != 0xFFFF) || u == u'\t' || u == u'\n' || u == u'\r')
            r += c;
    }
    return r;
}

/// The schema takes 6 to 60 characters: a shorter reason ("IVA 0") says too little to stand
/// in the file, and the placeholder for a missing one takes its place.
QString exemptionReason(const QString &reason)
{
    // Trimming and cutting come first, so "  IVA 0  " counts as 5 characters and is replaced by
    // the placeholder.
    const QString r = fit(reason, 60);
    return r.size() < 6 ? Unknown : r;
}

class Writer {
public:
    // Auto formatting only adds indentation between elements; it never changes element text.
    explicit Writer(QIODevice &out) : x(&out) { x.setAutoFormatting(true); }

    void write(const SaftAudit &a)
    {
        x.writeStartDocument();
        // Declared before the root element starts, so AuditFile and every element inside it fall
        // in the namespace without a prefix.
        x.writeDefaultNamespace(QString::fromLatin1(SaftWriter::Namespace));
        x.writeStartElement(QStringLiteral("AuditFile"));
        header(a);
        masterFiles(a);
        sourceDocuments(a);
        x.writeEndElement();
        x.writeEndDocument();
        // The stream writer keeps going after a device error and only sets hasError, so this one
        // check catches a failure anywhere in the file.
        if (x.hasError())
            throw std::runtime_error("Nao foi possivel escrever o ficheiro.");
    }

private:
    void text(const char *name, const QString &value) { x.writeTextElement(QString::fromLatin1(name), xmlText(value)); }
    void optional(const char *name, const QString &value)
    {
        // A value that is blank after trimming leaves the element out entirely instead of writing
        // it empty.
        if (!value.trimmed().isEmpty())
            text(name, value);
    }
    void start(const char *name) { x.writeStartElement(QString::fromLatin1(name)); }
    void end() { x.writeEndElement(); }

    void address(const char *name, const QString &detail, const QString &city)
    {
        start(name);
        // orUnknown runs before fit, so a blank value becomes the placeholder, and fit then cuts a
        // long value to the schema's length.
        text("AddressDetail", fit(orUnknown(detail), 210));
        text("City", fit(orUnknown(city), 50));
        text("Country", QStringLiteral("AO"));
        end();
    }

    void header(const SaftAudit &a)
    {
        const SaftCompany &c = a.company;
        start("Header");
        text("AuditFileVersion", QString::fromLatin1(SaftWriter::Version));
        text("CompanyID", fit(orUnknown(c.taxId), 50));
        // The same tax number as CompanyID, under the schema's shorter limit of 15 characters.
        text("TaxRegistrationNumber", fit(orUnknown(c.taxId), 15));
        text("TaxAccountingBasis", QStringLiteral("F")); // invoicing only
        text("CompanyName", fit(orUnknown(c.name), 100));
        address("CompanyAddress", c.address, c.city);
        // The year comes from the start date only, so a period that crosses a year end reports its
        // first year.
        text("FiscalYear", QString::number(a.from.year()));
        text("StartDate", date(a.from));
        text("EndDate", date(a.to));
        text("CurrencyCode", QStringLiteral("AOA"));
        // SaftReader::read fills neither `created` nor `software`; the caller must set them first,
        // or this writes an empty date.
        text("DateCreated", date(a.created));
        text("TaxEntity", QStringLiteral("Global"));
        text("ProductCompanyTaxID", fit(orUnknown(a.software.producerTaxId), 20));
        // Written as given, with no trimming, length limit or placeholder.
        text("SoftwareValidationNumber", a.software.validationNumber);
        text("ProductID", fit(a.software.productId, 255));
        text("ProductVersion", fit(a.software.productVersion, 30));
        optional("Telephone", fit(c.telephone, 20));
        optional("Fax", fit(c.fax, 20));
        end();
    }

    void masterFiles(const SaftAudit &a)
    {
        start("MasterFiles");
        for (const SaftCustomer &c : a.customers) {
            start("Customer");
            text("CustomerID", fit(c.id, 30));
            text("AccountID", Unknown);
            text("CustomerTaxID", fit(c.taxId, 30));
            text("CompanyName", fit(orUnknown(c.name), 100));
            // Customers carry no city, so City always gets the placeholder.
            address("BillingAddress", c.address, {});
            text("SelfBillingIndicator", QStringLiteral("0"));
            end();
        }
        for (const SaftProduct &p : a.products) {
            start("Product");
            text("ProductType", QStringLiteral("P"));
            text("ProductCode", fit(p.code, 60));
            optional("ProductGroup", fit(p.group, 50));
            text("ProductDescription", fit(orUnknown(p.description), 200));
            // Falls back to the product code when no number code is stored.
            text("ProductNumberCode", fit(p.numberCode.isEmpty() ? p.code : p.numberCode, 60));
            end();
        }
        // With no taxes, the whole TaxTable element is left out.
        if (!a.taxes.isEmpty()) {
            start("TaxTable");
            for (const SaftTaxEntry &t : a.taxes) {
                start("TaxTableEntry");
                text("TaxType", t.type);
                text("TaxCountryRegion", t.region);
                text("TaxCode", t.code);
                text("Description", fit(orUnknown(t.description), 255));
                if (t.expiration.isValid())
                    text("TaxExpirationDate", date(t.expiration));
                // An entry with a percentage writes its rate; one without writes a fixed amount
                // instead, never both.
                if (t.percentage)
                    text("TaxPercentage", exact(*t.percentage));
                else
                    text("TaxAmount", amount(t.amount));
                end();
            }
            end();
        }
        end();
    }

    void sourceDocuments(const SaftAudit &a)
    {
        // The sums come from the same list that is written below, so the count and the sums match
        // the Invoice elements.
        const SaftTotals totals = SaftWriter::totals(a.documents);
        start("SourceDocuments");
        start("SalesInvoices");
        text("NumberOfEntries", QString::number(totals.entries));
        text("TotalDebit", amount(totals.debit));
        text("TotalCredit", amount(totals.credit));
        for (const SaftDocument &d : a.documents)
            invoice(d);
        end();
        // An empty list of working documents writes no WorkingDocuments block at all.
        if (!a.workDocuments.isEmpty()) {
            const SaftTotals work = SaftWriter::totals(a.workDocuments);
            start("WorkingDocuments");
            text("NumberOfEntries", QString::number(work.entries));
            text("TotalDebit", amount(work.debit));
            text("TotalCredit", amount(work.credit));
            for (const SaftDocument &d : a.workDocuments)
                workDocument(d);
            end();
        }
        end();
    }

    /// The document's status, signature and who made it, as both kinds of document carry them.
    void signature(const SaftDocument &d)
    {
        // An unsigned document carries "0", as the schema's rules ask for documents without one.
        text("Hash", d.hash.isEmpty() ? QStringLiteral("0") : d.hash);
        text("HashControl", d.hashControl.isEmpty() ? QStringLiteral("0") : d.hashControl);
        // Month number of the document date, 1 to 12.
        text("Period", QString::number(d.date.month()));
    }

    /// Sums the lines and writes the document's totals: net, tax, and the stored gross total,
    /// which the line rule makes their sum.
    void totals(const SaftDocument &d)
    {
        // Net and tax are summed from the lines, while gross is the stored value, so the three
        // agree only when the stored lines and gross do.
        Decimal tax, net;
        for (const SaftLine &l : d.lines) {
            tax += l.tax;
            net += l.net;
        }
        text("TaxPayable", amount(tax));
        text("NetTotal", amount(net));
        text("GrossTotal", amount(d.gross));
    }

    void workDocument(const SaftDocument &d)
    {
        start("WorkDocument");
        text("DocumentNumber", d.number);
        start("DocumentStatus");
        text("WorkStatus", d.status);
        text("WorkStatusDate", dateTime(d.entered));
        // The same source ID appears again at document level below, as the schema's element order
        // requires.
        text("SourceID", fit(orUnknown(d.sourceId), 30));
        text("SourceBilling", QStringLiteral("P"));
        end();
        signature(d);
        text("WorkDate", date(d.date));
        text("WorkType", d.type);
        text("SourceID", fit(orUnknown(d.sourceId), 30));
        text("SystemEntryDate", dateTime(d.entered));
        text("CustomerID", fit(d.customerId, 30));
        // Lines are numbered from 1 in list order, restarting for each document.
        int number = 0;
        for (const SaftLine &l : d.lines)
            line(d, l, ++number);
        start("DocumentTotals");
        totals(d);
        end();
        end();
    }

    void invoice(const SaftDocument &d)
    {
        start("Invoice");
        text("InvoiceNo", d.number);
        start("DocumentStatus");
        text("InvoiceStatus", d.status);
        text("InvoiceStatusDate", dateTime(d.entered));
        text("SourceID", fit(orUnknown(d.sourceId), 30));
        text("SourceBilling", QStringLiteral("P")); // made by this program
        end();
        signature(d);
        text("InvoiceDate", date(d.date));
        text("InvoiceType", d.type);
        start("SpecialRegimes");
        text("SelfBillingIndicator", QStringLiteral("0"));
        text("CashVATSchemeIndicator", QStringLiteral("0"));
        text("ThirdPartiesBillingIndicator", QStringLiteral("0"));
        end();
        text("SourceID", fit(orUnknown(d.sourceId), 30));
        text("SystemEntryDate", dateTime(d.entered));
        text("CustomerID", fit(d.customerId, 30));
        int number = 0;
        for (const SaftLine &l : d.lines)
            line(d, l, ++number);
        start("DocumentTotals");
        totals(d);
        // Each payment becomes one Payment element, dated with the document date rather than its
        // own.
        for (const SaftPayment &p : d.payments) {
            start("Payment");
            text("PaymentMechanism", p.mechanism);
            text("PaymentAmount", amount(p.amount));
            text("PaymentDate", date(d.date));
            end();
        }
        end();
        end();
    }

    void line(const SaftDocument &d, const SaftLine &l, int number)
    {
        start("Line");
        text("LineNumber", QString::number(number));
        text("ProductCode", fit(l.productCode, 60));
        text("ProductDescription", fit(orUnknown(l.description), 200));
        text("Quantity", exact(l.quantity));
        // A blank unit is written as "UN".
        text("UnitOfMeasure", fit(l.unit.trimmed().isEmpty() ? QStringLiteral("UN") : l.unit, 20));
        text("UnitPrice", exact(l.unitPrice));
        text("TaxPointDate", date(d.date));
        // References are written only for a credit note that names the document it corrects; the
        // reason defaults to "Devolução" and is cut to 50 characters.
        if (d.creditNote && !d.corrects.isEmpty()) {
            start("References");
            text("Reference", d.corrects);
            text("Reason", fit(d.reason.isEmpty() ? QStringLiteral("Devolução") : d.reason, 50));
            end();
        }
        text("Description", fit(orUnknown(l.description), 200));
        // Credit notes put the line's net on the debit side and invoices on the credit side,
        // matching how totals() sums them.
        text(d.creditNote ? "DebitAmount" : "CreditAmount", amount(l.net));
        start("Tax");
        text("TaxType", l.taxType);
        text("TaxCountryRegion", QStringLiteral("AO"));
        text("TaxCode", l.taxCode);
        text("TaxPercentage", exact(l.rate));
        end();
        // Exemption reason and code appear only on zero-rate lines; a reason under 6 characters is
        // replaced by the placeholder.
        if (l.rate.isZero()) {
            text("TaxExemptionReason", exemptionReason(l.exemptionReason));
            text("TaxExemptionCode", l.exemptionCode);
        }
        end();
    }

    QXmlStreamWriter x;
};

} // namespace

// A new Writer for each call, so no writer state carries from one file to the next.
void SaftWriter::write(const SaftAudit &audit, QIODevice &out)
{
    Writer(out).write(audit);
}

SaftTotals SaftWriter::totals(const QList<SaftDocument> &documents)
{
    SaftTotals t;
    for (const SaftDocument &d : documents) {
        ++t.entries;
        // A cancelled document (status "A") is counted but adds nothing: an invoice of net 100
        // that is cancelled, plus one of 50, gives 2 entries and a credit of 50.
        if (d.status == u"A")
            continue;
        // Only net amounts are summed; tax stays out of the control sums.
        for (const SaftLine &l : d.lines)
            (d.creditNote ? t.debit : t.credit) += l.net;
    }
    return t;
}
