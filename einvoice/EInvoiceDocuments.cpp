/*
 * Reads queued documents and their lines from two database views and turns them into AgtDocument
 * values, without computing any figure again. read makes two queries, both filtered by one integer
 * array from idArray. The header query comes first and is keyed by HeaderID. The line query
 * follows, ordered by HeaderID and LineNumber; its lines are grouped per header and attached at
 * the end. A header's correction reference and reason are copied onto each of its lines.
 */
#include "EInvoiceDocuments.h"

#include "PgConnection.h"
#include "Recordset.h"
#include "Sql.h"

#include <QStringList>

namespace EInvoiceDocuments {

// Builds a PostgreSQL array literal; an empty list gives "{}". E.g. [3, 17, 42] gives "{3,17,42}",
// which the queries cast with ::integer[].
QString idArray(const QList<qint32> &ids)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (qint32 id : ids)
        parts << QString::number(id);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

QHash<qint32, AgtDocument> read(PgConnection &db, const QList<qint32> &headerIds)
{
    QHash<qint32, AgtDocument> documents;
    // An empty list returns an empty hash without touching the database.
    if (headerIds.isEmpty())
        return documents;
    const QString ids = idArray(headerIds);
    QHash<qint32, std::pair<QString, QString>> references;
    Recordset h(db.execSingle(Sql() << "select * from VwEInvoiceDocument where HeaderID = any(" << ids
                                    << "::integer[])"));
    for (h.moveFirst(); !h.eof(); h.moveNext()) {
        AgtDocument d;
        d.documentNo = h.text(QStringLiteral("DocumentNo"));
        d.documentType = h.text(QStringLiteral("DocumentType"));
        d.documentDate = h.value(QStringLiteral("DocumentDate")).toDate();
        d.systemEntryDate = h.value(QStringLiteral("SystemEntryDate")).toDateTime();
        d.customerTaxID = h.text(QStringLiteral("CustomerTaxID"));
        d.companyName = h.text(QStringLiteral("CompanyName"));
        d.netTotal = h.decimal(QStringLiteral("NetTotal"));
        d.taxPayable = h.decimal(QStringLiteral("TaxPayable"));
        d.grossTotal = h.decimal(QStringLiteral("GrossTotal"));
        const qint32 id = h.value(QStringLiteral("HeaderID")).toInt();
        // A credit note's lines name the document it corrects, and why.
        references.insert(id, {h.text(QStringLiteral("CorrectedDocumentNo")), h.text(QStringLiteral("CorrectionReason"))});
        documents.insert(id, d);
    }
    Recordset l(db.execSingle(Sql() << "select * from VwEInvoiceLine where HeaderID = any(" << ids
                                    << "::integer[]) order by HeaderID, LineNumber"));
    QHash<qint32, QList<AgtLine>> lines;
    for (l.moveFirst(); !l.eof(); l.moveNext()) {
        const qint32 id = l.value(QStringLiteral("HeaderID")).toInt();
        // Both queries match the same IDs, but a line whose header row did not come back is
        // skipped, so lines never create a document.
        auto doc = documents.find(id);
        if (doc == documents.end())
            continue;
        AgtLine line;
        line.number = l.value(QStringLiteral("LineNumber")).toInt();
        line.productCode = l.text(QStringLiteral("ProductCode"));
        line.description = l.text(QStringLiteral("ProductDescription"));
        line.quantity = l.decimal(QStringLiteral("Qty"));
        line.unitPrice = l.decimal(QStringLiteral("UnitPrice"));
        line.amount = l.decimal(QStringLiteral("LineNet"));
        // Set from the document type: every line of an "NC" document is a credit, and lines of any
        // other type are not.
        line.credit = doc->documentType == QLatin1String("NC");
        // Each view row gives one line carrying exactly one tax.
        AgtTax tax;
        tax.type = l.text(QStringLiteral("TaxType"));
        tax.code = l.text(QStringLiteral("TaxCode"));
        tax.percentage = l.decimal(QStringLiteral("TaxPercentage"));
        tax.amount = l.decimal(QStringLiteral("TaxAmount"));
        tax.exemptionCode = l.text(QStringLiteral("TaxExemptionCode"));
        tax.exemptionReason = l.text(QStringLiteral("TaxExemptionReason"));
        line.taxes << tax;
        // Copied from the header row read above. The entry always exists here, because references
        // gets an entry for every document inserted.
        std::tie(line.reference, line.referenceReason) = references.value(id);
        lines[id] << line;
    }
    // A document without line rows ends with an empty list. Lines keep LineNumber order because
    // they are appended in the order the rows arrive.
    for (auto it = documents.begin(); it != documents.end(); ++it)
        it->lines = lines.value(it.key());
    return documents;
}

} // namespace EInvoiceDocuments
