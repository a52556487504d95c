/*
 * Turns an AgtDocument into the JSON object the service takes, and picks out of that JSON the
 * fields its signature covers. toJson writes lines, their taxes and the totals in a fixed key
 * order. signedFields reads its fields back from that same JSON, so both views come from one
 * conversion. Amounts go through AgtFormat::amount, while quantities, prices and percentages are
 * written from Decimal as they are.
 */
#include "AgtDocument.h"

#include <QTimeZone>

namespace AgtFormat {

// Built once on the first call and returned by reference, so every caller shares the same list.
const QStringList &documentTypes()
{
    // Invoices, invoice-receipts, credit and debit notes, receipts and the like.
    static const QStringList types = {QStringLiteral("FT"), QStringLiteral("FR"), QStringLiteral("FA"),
                                      QStringLiteral("NC"), QStringLiteral("ND"), QStringLiteral("AR"),
                                      QStringLiteral("RC"), QStringLiteral("RG")};
    return types;
}

QString date(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// No zone suffix and no conversion: the time goes out as the QDateTime holds it, unlike timestamp,
// which converts to UTC and appends Z.
QString dateTime(const QDateTime &dt) { return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

QString timestamp(const QDateTime &dt)
{
    return dt.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// The figure is fixed to Decimal::AmountScale places and kept as a number literal, so its exact
// digits reach the output; AgtJson::number gives null if the text is not a JSON number.
AgtJson amount(const Decimal &value) { return AgtJson::number(value.toFixed(Decimal::AmountScale)); }

// Reads from a document's JSON rather than from an AgtDocument. Keys absent from that JSON come
// out as null, because operator[] returns a null value for them. The issuer's tax number is not in
// the document and goes second, after documentNo.
AgtJson documentSignedFields(const AgtJson &document, const QString &issuerTaxID)
{
    AgtJson f = AgtJson::object();
    f.set(QStringLiteral("documentNo"), document["documentNo"]);
    f.set(QStringLiteral("taxRegistrationNumber"), issuerTaxID);
    for (const char *key : {"documentType", "documentDate", "customerTaxID", "customerCountry", "companyName",
                            "documentTotals"})
        f.set(QString::fromLatin1(key), document[key]);
    return f;
}

} // namespace AgtFormat

// Goes through toJson, so the signed fields are taken from exactly the JSON that is sent.
AgtJson AgtDocument::signedFields(const QString &issuerTaxID) const
{
    return AgtFormat::documentSignedFields(toJson(), issuerTaxID);
}

AgtJson AgtDocument::toJson() const
{
    AgtJson lineList = AgtJson::array();
    for (const AgtLine &l : lines) {
        AgtJson taxList = AgtJson::array();
        for (const AgtTax &t : l.taxes) {
            AgtJson tax = AgtJson::object();
            tax.set(QStringLiteral("taxType"), t.type)
                .set(QStringLiteral("taxCountryRegion"), t.region)
                .set(QStringLiteral("taxCode"), t.code)
                .set(QStringLiteral("taxPercentage"), t.percentage)
                .set(QStringLiteral("taxAmount"), AgtFormat::amount(t.amount));
            // Exemption code and reason are added only when a code is set; a tax with an empty
            // code carries neither key.
            if (!t.exemptionCode.isEmpty())
                tax.set(QStringLiteral("taxExemptionCode"), t.exemptionCode)
                    .set(QStringLiteral("taxExemptionReason"), t.exemptionReason);
            taxList.append(tax);
        }
        AgtJson line = AgtJson::object();
        // The amount goes under creditAmount when credit is set and under debitAmount otherwise,
        // so a credit note's line of 1000.00 has creditAmount 1000.00 and no debitAmount key.
        line.set(QStringLiteral("lineNumber"), l.number)
            .set(QStringLiteral("productCode"), l.productCode)
            .set(QStringLiteral("productDescription"), l.description)
            .set(QStringLiteral("quantity"), l.quantity)
            .set(QStringLiteral("unitOfMeasure"), l.unit)
            .set(QStringLiteral("unitPrice"), l.unitPrice)
            .set(l.credit ? QStringLiteral("creditAmount") : QStringLiteral("debitAmount"), AgtFormat::amount(l.amount))
            .set(QStringLiteral("taxes"), taxList);
        // referenceInfo appears only on lines that name a corrected document.
        if (!l.reference.isEmpty())
            line.set(QStringLiteral("referenceInfo"), AgtJson::object()
                                                           .set(QStringLiteral("reference"), l.reference)
                                                           .set(QStringLiteral("reason"), l.referenceReason));
        lineList.append(line);
    }
    AgtJson totals = AgtJson::object();
    totals.set(QStringLiteral("taxPayable"), AgtFormat::amount(taxPayable))
        .set(QStringLiteral("netTotal"), AgtFormat::amount(netTotal))
        .set(QStringLiteral("grossTotal"), AgtFormat::amount(grossTotal));

    AgtJson d = AgtJson::object();
    d.set(QStringLiteral("documentNo"), documentNo)
        .set(QStringLiteral("documentStatus"), status)
        .set(QStringLiteral("documentDate"), AgtFormat::date(documentDate))
        .set(QStringLiteral("documentType"), documentType)
        .set(QStringLiteral("systemEntryDate"), AgtFormat::dateTime(systemEntryDate))
        .set(QStringLiteral("customerTaxID"), customerTaxID)
        .set(QStringLiteral("customerCountry"), customerCountry)
        .set(QStringLiteral("companyName"), companyName)
        .set(QStringLiteral("lines"), lineList)
        .set(QStringLiteral("documentTotals"), totals);
    return d;
}
