/*
 * Copies what the stored, signed invoice holds into its receipt after the commit. One query reads
 * the header together with the configuration, then two more read the IVA summary and the payments.
 * The taxes and payments replace any the receipt held, and fields these queries do not cover stay
 * as the caller set them.
 */
#include "ReceiptDocument.h"

#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "Recordset.h"
#include "Sql.h"

void LoadReceiptDocument(qint32 invoiceId, ReceiptData &receipt)
{
    // Without a connection the caller gets a DbError rather than an empty receipt.
    if (!AppContext.Adapter)
        throw DbError(QStringLiteral("No DB connection were found."));
    Adapter &db = *AppContext.Adapter;
    // The buyer as the document was issued to him.
    Recordset h = db.query(Sql() << "select h.CodigoSystema, CertificateLine(h.Hash) as CertificateLine, "
                                    "coalesce(h.CustomerTaxID, 'Consumidor final') as CustomerTaxID, "
                                    "c.ReceiptFooter, AgtQrText(h.CodigoSystema) as QrText "
                                    "from Header h cross join Config c where h.ID = " << invoiceId);
    // With no header row, the receipt is returned exactly as it came, its invoice number included.
    if (h.recordCount() == 0)
        return;
    h.moveFirst();
    receipt.invoiceNumber = invoiceId;
    receipt.documentNo = h.text(QStringLiteral("CodigoSystema"));
    receipt.customerTaxId = h.text(QStringLiteral("CustomerTaxID"));
    receipt.certificateLine = h.text(QStringLiteral("CertificateLine"));
    receipt.qrText = h.text(QStringLiteral("QrText"));
    const QString footer = h.text(QStringLiteral("ReceiptFooter"));
    // The footer is stored as one text and split at each newline, so "OBRIGADO\nVOLTE" gives two
    // closing lines. An empty footer gives the defaults.
    receipt.closingLines = footer.isEmpty() ? DefaultClosingLines() : footer.split(QLatin1Char('\n'));

    // Cleared so that loading the same receipt twice does not print each rate twice.
    receipt.taxes.clear();
    Recordset t = db.query(Sql() << "select TaxPercentage, Base, Tax, Motivo from VwInvoiceTaxSummary where InvoiceID = "
                                 << invoiceId << " order by TaxPercentage desc");
    for (t.moveFirst(); !t.eof(); t.moveNext())
        receipt.taxes << ReceiptTax{t.decimal(QStringLiteral("TaxPercentage")), t.decimal(QStringLiteral("Base")),
                                    t.decimal(QStringLiteral("Tax")), t.text(QStringLiteral("Motivo"))};
    receipt.payments.clear();
    Recordset p = db.query(Sql() << "select pt.Name, p.Amount from InvoicePayments p join PaymentType pt on pt.ID = p.PaymentTypeID "
                                    "where p.InvoiceID = " << invoiceId << " order by p.ID");
    for (p.moveFirst(); !p.eof(); p.moveNext())
        receipt.payments << ReceiptPayment{p.text(QStringLiteral("Name")), p.decimal(QStringLiteral("Amount"))};
}
