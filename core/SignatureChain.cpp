/*
 * Checks, from stored rows alone, that each document series forms an unbroken signed and sealed
 * chain, and signs documents that carry no signature yet. verify() loads every invoice and
 * proforma line once, then walks the signed documents in series and number order. It carries along
 * the previous document's number, signature and seal and the latest dates seen. The first check
 * that fails on a document names its fault, only the first fault of each series is kept, and
 * afterwards each series counter is compared with the highest number seen. signUnsigned() signs in
 * the same order inside one transaction and throws at the first failure.
 */
#include "SignatureChain.h"

#include "Adapter.h"
#include "DbError.h"
#include "DocumentSeal.h"
#include "DocumentSigner.h"
#include "Recordset.h"
#include "Sql.h"
#include "Transaction.h"

#include <QHash>

namespace {

QString dateText(const QDateTime &d) { return d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")); }

/// The lines of every numbered document, in order, keyed by "H12" / "P3".
QHash<QString, QList<SealedLine>> documentLines(Adapter &adapter)
{
    // The key prefixes the document ID with 'H' or 'P' so invoice and proforma IDs cannot collide.
    // Ordering by line ID keeps each document's lines in the order the lines digest is computed
    // over.
    Recordset rs = adapter.query(
        "select 'H' || InvoiceID as Doc, ID, ItemID, Qty, SellingPrice as Price, TaxPercentage, LineNet, TaxAmount, LineTotal "
        "from InvoiceLine "
        "union all select 'P' || ProformaID, ID, ItemID, Qty, Price, TaxPercentage, LineNet, TaxAmount, LineTotal "
        "from ProformaDetail order by 1, 2");
    QHash<QString, QList<SealedLine>> lines;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        lines[rs.text(QStringLiteral("Doc"))].append(
            {rs.value(QStringLiteral("ItemID")).toInt(), rs.decimal(QStringLiteral("Qty")), rs.decimal(QStringLiteral("Price")),
             rs.decimal(QStringLiteral("TaxPercentage")), rs.decimal(QStringLiteral("LineNet")),
             rs.decimal(QStringLiteral("TaxAmount")), rs.decimal(QStringLiteral("LineTotal"))});
    return lines;
}

} // namespace

QString ChainFault::text() const
{
    // Only MissingLast faults have id 0, giving for example "S/7: falta o ultimo ..." with no kind
    // or number in brackets.
    if (id == 0)
        return QStringLiteral("%1: %2").arg(invoiceNo, reason);
    return QStringLiteral("%1 (%2 %3): %4")
        .arg(invoiceNo, kind == QLatin1String("P") ? QStringLiteral("proforma") : QStringLiteral("documento"),
             QString::number(id), reason);
}

QList<ChainFault> SignatureChain::verify(Adapter &adapter, const DocumentSigner &key)
{
    const QHash<QString, QList<SealedLine>> lines = documentLines(adapter);
    Recordset rs = adapter.query(
        "select Kind, ID, Series, Number, InvoiceNo, InvoiceDate, SystemEntryDate, GrossTotal, Hash, Seal, SealClient, "
        "SealLines, AccountID, CustomerTaxID, CustomerName from VwSignedDocument order by Series, Number");
    QList<ChainFault> faults;
    QHash<QString, qint64> lastOfSeries;
    QString series;
    QString previousHash, previousSeal;
    QDate previousDate;
    QDateTime previousEntry;
    qint64 previousNumber = 0;
    bool broken = false;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        const QString s = rs.text(QStringLiteral("Series"));
        // Rows come sorted by series, so each series is contiguous and its chain state starts
        // fresh. The first document must therefore be number 1, and it is checked against an empty
        // previous signature and seal.
        if (s != series) {
            series = s;
            previousHash.clear();
            previousSeal.clear();
            previousDate = {};
            previousEntry = {};
            previousNumber = 0;
            broken = false;
        }
        const QString kind = rs.text(QStringLiteral("Kind"));
        const qint32 id = rs.value(QStringLiteral("ID")).toInt();
        const qint64 number = rs.value(QStringLiteral("Number")).toLongLong();
        const QString invoiceNo = rs.text(QStringLiteral("InvoiceNo"));
        const QString hash = rs.text(QStringLiteral("Hash"));
        const QString seal = rs.text(QStringLiteral("Seal"));
        const QDate date = rs.value(QStringLiteral("InvoiceDate")).toDate();
        const QDateTime entry = rs.value(QStringLiteral("SystemEntryDate")).toDateTime();
        const Decimal gross = rs.decimal(QStringLiteral("GrossTotal"));
        // A document with no lines gets an empty list, whose sum is zero.
        const QList<SealedLine> docLines = lines.value(kind + QString::number(id));
        // Rows arrive in number order, so this ends as the highest number of the series.
        lastOfSeries[series] = number;

        Decimal sum;
        for (const SealedLine &l : docLines)
            sum += l.total;
        const QString clientDigest = DocumentSeal::clientDigest(rs.value(QStringLiteral("AccountID")).toInt(),
                                                                rs.text(QStringLiteral("CustomerTaxID")),
                                                                rs.text(QStringLiteral("CustomerName")));
        const QString linesDigest = DocumentSeal::linesDigest(docLines);

        ChainFault::Problem problem = ChainFault::Problem::Signature;
        QString reason;
        // Example: with numbers 1, 2, 4, previousNumber is 2 when 4 is read, so the fault names
        // number 3 as missing.
        if (number != previousNumber + 1) {
            problem = ChainFault::Problem::MissingNumber;
            reason = QStringLiteral("falta o documento n.º %1 da serie").arg(previousNumber + 1);
        } else if (hash.isEmpty()) {
            problem = ChainFault::Problem::Unsigned;
            reason = QStringLiteral("o documento nao esta assinado");
        } else if ((previousDate.isValid() && date < previousDate) || (previousEntry.isValid() && entry < previousEntry)) {
            problem = ChainFault::Problem::DateOrder;
            reason = QStringLiteral("datas fora de ordem: emitido a %1 (%2), antes do documento anterior da serie (%3, %4)")
                         .arg(date.toString(QStringLiteral("dd/MM/yyyy")), dateText(entry),
                              previousDate.toString(QStringLiteral("dd/MM/yyyy")), dateText(previousEntry));
        } else if (sum != gross) {
            problem = ChainFault::Problem::Total;
            reason = QStringLiteral("o total (%1) nao e a soma das linhas (%2)").arg(gross.toFixed(2), sum.toFixed(2));
        } else if (linesDigest != rs.text(QStringLiteral("SealLines"))) {
            problem = ChainFault::Problem::Lines;
            reason = QStringLiteral("as linhas foram alteradas depois de emitido");
        } else if (clientDigest != rs.text(QStringLiteral("SealClient"))) {
            problem = ChainFault::Problem::Client;
            reason = QStringLiteral("o cliente foi alterado depois de emitido");
        } else if (!key.verify(DocumentSigner::message(date, entry, invoiceNo, gross, previousHash), hash)) {
            problem = ChainFault::Problem::Signature;
            reason = QStringLiteral("a assinatura nao confere");
        } else if (seal != DocumentSeal::seal(id, invoiceNo, entry, gross, clientDigest, linesDigest, previousSeal)) {
            problem = ChainFault::Problem::Seal;
            reason = QStringLiteral("o selo do documento nao confere");
        }
        // After its first fault a series is marked broken and stays so until the next series,
        // since every later link depends on the broken one.
        if (!reason.isEmpty() && !broken) {
            faults << ChainFault{invoiceNo, kind, id, problem, reason};
            broken = true;
        }
        // The state advances from the stored values even after a fault, so later documents are
        // checked against what is actually there.
        previousHash = hash;
        previousSeal = seal;
        previousNumber = number;
        // Dates only move forward, so a single backdated document does not make the documents
        // after it look out of order.
        if (date.isValid() && (!previousDate.isValid() || date > previousDate))
            previousDate = date;
        if (entry.isValid() && (!previousEntry.isValid() || entry > previousEntry))
            previousEntry = entry;
    }

    // A series whose counter went further than its last document lost that document.
    Recordset counters = adapter.query("select Series, LastNumber from VwSeriesCounter order by Series");
    for (counters.moveFirst(); !counters.eof(); counters.moveNext()) {
        const QString s = counters.text(QStringLiteral("Series"));
        const qint64 last = counters.value(QStringLiteral("LastNumber")).toLongLong();
        // A counter for a series with no documents is compared with 0.
        const qint64 present = lastOfSeries.value(s, 0);
        // Reported once as "series/counter" even when several trailing numbers are gone, and
        // series starting "PP " are taken as proforma. Example: counter 7 with last document 5
        // gives one fault, for number 7.
        if (last > present)
            faults << ChainFault{QStringLiteral("%1/%2").arg(s).arg(last), s.startsWith(QLatin1String("PP ")) ? QStringLiteral("P") : QStringLiteral("H"),
                                 0, ChainFault::Problem::MissingLast,
                                 QStringLiteral("falta o ultimo documento da serie (o contador vai no n.º %1, o ultimo documento e o n.º %2)")
                                     .arg(last)
                                     .arg(present)};
    }
    return faults;
}

int SignatureChain::signUnsigned(Adapter &adapter, const DocumentSigner &signer)
{
    Recordset rs = adapter.query("select Kind, ID from VwSignedDocument where Hash is null order by Series, Number");
    // When there is nothing to sign, no transaction is opened.
    if (rs.recordCount() == 0)
        return 0;
    Transaction t;
    if (!t.Connect())
        throw DbError(t.ErrorDescription());
    int signedCount = 0;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        // Any kind other than "P" is signed as an invoice.
        const auto kind = rs.text(QStringLiteral("Kind")) == QLatin1String("P") ? DocumentSigner::Kind::Proforma
                                                                                 : DocumentSigner::Kind::Invoice;
        // A throw here means CommitAll is never reached for this run.
        if (!signer.signDocument(t, kind, rs.value(QStringLiteral("ID")).toInt()))
            throw DbError(t.ErrorDescription());
        ++signedCount;
    }
    t.CommitAll();
    // The commit can fail too, and the count is returned only when it did not.
    if (t.InError())
        throw DbError(t.ErrorDescription());
    return signedCount;
}
