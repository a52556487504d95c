#include "SignatureChain.h"

#include "Adapter.h"
#include "DbError.h"
#include "DocumentSigner.h"
#include "Recordset.h"
#include "Sql.h"
#include "Transaction.h"

QString ChainFault::text() const
{
    return QStringLiteral("%1 (%2 %3): %4")
        .arg(invoiceNo, kind == QLatin1String("P") ? QStringLiteral("proforma") : QStringLiteral("documento"),
             QString::number(id), reason);
}

QList<ChainFault> SignatureChain::verify(Adapter &adapter, const DocumentSigner &key)
{
    Recordset rs = adapter.query(
        "select Kind, ID, Series, Number, InvoiceNo, InvoiceDate, SystemEntryDate, GrossTotal, Hash "
        "from VwSignedDocument order by Series, Number");
    QList<ChainFault> faults;
    QString series;
    QString previousHash;
    qint64 previousNumber = 0;
    bool broken = false;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        const QString s = rs.text(QStringLiteral("Series"));
        if (s != series) {
            series = s;
            previousHash.clear();
            previousNumber = 0;
            broken = false;
        }
        const qint64 number = rs.value(QStringLiteral("Number")).toLongLong();
        const QString hash = rs.text(QStringLiteral("Hash"));
        QString reason;
        if (number != previousNumber + 1)
            reason = QStringLiteral("falta o documento n.º %1 da serie").arg(previousNumber + 1);
        else if (hash.isEmpty())
            reason = QStringLiteral("o documento nao esta assinado");
        else if (!key.verify(DocumentSigner::message(rs.value(QStringLiteral("InvoiceDate")).toDate(),
                                                     rs.value(QStringLiteral("SystemEntryDate")).toDateTime(),
                                                     rs.text(QStringLiteral("InvoiceNo")),
                                                     rs.decimal(QStringLiteral("GrossTotal")), previousHash),
                             hash))
            reason = QStringLiteral("a assinatura nao confere");
        if (!reason.isEmpty() && !broken) {
            faults << ChainFault{rs.text(QStringLiteral("InvoiceNo")), rs.text(QStringLiteral("Kind")),
                                 rs.value(QStringLiteral("ID")).toInt(), reason};
            broken = true;
        }
        previousHash = hash;
        previousNumber = number;
    }
    return faults;
}

int SignatureChain::signUnsigned(Adapter &adapter, const DocumentSigner &signer)
{
    Recordset rs = adapter.query("select Kind, ID from VwSignedDocument where Hash is null order by Series, Number");
    if (rs.recordCount() == 0)
        return 0;
    Transaction t;
    if (!t.Connect())
        throw DbError(t.ErrorDescription());
    int signedCount = 0;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        const auto kind = rs.text(QStringLiteral("Kind")) == QLatin1String("P") ? DocumentSigner::Kind::Proforma
                                                                                 : DocumentSigner::Kind::Invoice;
        if (!signer.signDocument(t, kind, rs.value(QStringLiteral("ID")).toInt()))
            throw DbError(t.ErrorDescription());
        ++signedCount;
    }
    t.CommitAll();
    if (t.InError())
        throw DbError(t.ErrorDescription());
    return signedCount;
}
