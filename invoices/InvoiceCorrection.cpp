#include "InvoiceCorrection.h"

#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "DocumentSigner.h"
#include "Recordset.h"
#include "Transaction.h"

#include <optional>

bool SendInvoiceCorrection(const Sql &update, QString &error)
{
    if (!AppContext.Adapter) {
        error = QStringLiteral("No DB connection were found.");
        return false;
    }
    Sql who;
    who << "select set_config('tillbook.user_id', " << QString::number(AppContext.UserID) << "::text, true)";
    qint32 affected = 0;
    return AppContext.Adapter->Exec(QList<Sql>{who, update}, error, affected, true, 30);
}

qint32 PostReversal(qint32 invoiceId, qint32 userId, QString &error)
{
    std::optional<DocumentSigner> signer;
    try {
        signer = DocumentSigner::fromSettings();
    } catch (const SigningError &e) {
        error = e.message();
        return 0;
    }
    Transaction t;
    if (!t.Connect()) {
        error = t.ErrorDescription();
        return 0;
    }
    qint32 id = 0;
    try {
        Recordset rs = t.Query(Sql() << "select * from Reverse_Sale(" << invoiceId << ", " << userId << ")");
        rs.moveFirst();
        id = rs.value(QStringLiteral("SaleReturnID")).toInt();
        if (signer->signDocument(t, DocumentSigner::Kind::Invoice, id))
            t.CommitAll();
    } catch (const DbError &) {
        // rolled back; the description follows
    } catch (const SigningError &e) {
        t.RollBackAll();
        error = e.message();
        return 0;
    }
    if (t.InError()) {
        error = t.ErrorDescription();
        t.RollBackAll();
        return 0;
    }
    return id;
}
