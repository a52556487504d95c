/*
 * Writes corrections to stored invoices and issues credit notes against them. A correction is sent
 * as a statement naming the operator followed by the caller's update, both in one Exec call. Whole
 * reversals and partial credit notes both go through postSignedCredit, which loads the signer
 * before opening a transaction, runs the server function, signs the returned document in that
 * transaction and commits. Partial credit notes are checked by problem before anything is sent.
 */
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
    // With true as its third argument set_config is local to the transaction, so the user ID
    // reaches only the update sent with it.
    who << "select set_config('tillbook.user_id', " << QString::number(AppContext.UserID) << "::text, true)";
    qint32 affected = 0;
    // Both statements go in one call so the setting and the update share one transaction.
    return AppContext.Adapter->Exec(QList<Sql>{who, update}, error, affected, true, 30);
}

namespace {

/// Runs a statement that writes a credit note and returns its number in SaleReturnID, signs the
/// credit note in the same transaction and commits. Its number, or 0 with `error` set.
qint32 postSignedCredit(const Sql &statement, QString &error)
{
    // The signer is built before the transaction opens, so a settings problem returns 0 without
    // touching the database.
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
        // The first row of the server function's result carries the new credit note's number.
        Recordset rs = t.Query(statement);
        rs.moveFirst();
        id = rs.value(QStringLiteral("SaleReturnID")).toInt();
        // The commit happens only when signing reports success.
        if (signer->signDocument(t, DocumentSigner::Kind::Invoice, id))
            t.CommitAll();
    } catch (const DbError &) {
        // rolled back; the description follows
    } catch (const SigningError &e) {
        t.RollBackAll();
        error = e.message();
        return 0;
    }
    // A database error caught above leaves the transaction in error; its description is read
    // before the rollback.
    if (t.InError()) {
        error = t.ErrorDescription();
        t.RollBackAll();
        return 0;
    }
    return id;
}

} // namespace

qint32 PostReversal(qint32 invoiceId, qint32 userId, QString &error)
{
    return postSignedCredit(Sql() << "select * from Reverse_Sale(" << invoiceId << ", " << userId << ")", error);
}

QList<CreditLine> CreditNotes::load(qint32 invoiceId)
{
    if (!AppContext.Adapter)
        throw DbError(QStringLiteral("No DB connection were found."));
    // The already-credited quantity of each line comes from CreditedQty; lines are in ID order.
    Recordset rs = AppContext.Adapter->query(
        Sql() << "select l.ID, i.Code, i.Name, l.Qty, CreditedQty(l.ID) as Credited, l.SellingPrice, l.TaxPercentage "
                 "from InvoiceLine l join Item i on i.ID = l.ItemID where l.InvoiceID = " << invoiceId << " order by l.ID");
    QList<CreditLine> lines;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        CreditLine l;
        l.lineId = rs.value(QStringLiteral("ID")).toInt();
        l.code = rs.text(QStringLiteral("Code"));
        l.name = rs.text(QStringLiteral("Name"));
        l.invoiced = rs.decimal(QStringLiteral("Qty"));
        l.credited = rs.decimal(QStringLiteral("Credited"));
        l.price = rs.decimal(QStringLiteral("SellingPrice"));
        l.rate = rs.decimal(QStringLiteral("TaxPercentage"));
        lines << l;
    }
    return lines;
}

QString CreditNotes::problem(const QList<CreditLine> &lines, const QString &reason)
{
    bool any = false;
    for (const CreditLine &l : lines) {
        // Lines are checked in order and the first failing line's message is returned; for example
        // invoiced 5 and credited 2 leave 3, so a quantity of 4 fails with "so restam 3".
        if (l.qty.isNegative())
            return QStringLiteral("A quantidade a creditar do produto %1 nao pode ser negativa.").arg(l.code);
        if (l.qty > l.remaining())
            return QStringLiteral("Do produto %1 so restam %2 por creditar.").arg(l.code, l.remaining().toString());
        // Zero lines are allowed, but at least one must be nonzero; the reason is checked last.
        any = any || !l.qty.isZero();
    }
    if (!any)
        return QStringLiteral("Indique a quantidade a creditar de pelo menos uma linha.");
    if (reason.trimmed().isEmpty())
        return QStringLiteral("Indique o motivo da nota de credito.");
    return {};
}

qint32 CreditNotes::post(qint32 invoiceId, qint32 userId, const QString &reason, const QList<CreditLine> &lines,
                         QString &error)
{
    // problem runs again here, so post refuses whatever the dialog would.
    if (error = problem(lines, reason); !error.isEmpty())
        return 0;
    QStringList ids, qtys;
    for (const CreditLine &l : lines) {
        // Zero lines are skipped, keeping ids and qtys paired index by index.
        if (l.qty.isZero())
            continue;
        ids << QString::number(l.lineId);
        qtys << l.qty.toString();
    }
    // The chosen lines travel as two bound arrays, in the server's array syntax.
    const QString idArray = QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}');
    const QString qtyArray = QLatin1Char('{') + qtys.join(QLatin1Char(',')) + QLatin1Char('}');
    return postSignedCredit(Sql() << "select * from Credit_Sale(" << invoiceId << ", " << userId << ", " << reason.trimmed()
                                  << ", " << idArray << "::integer[], " << qtyArray << "::numeric[])",
                            error);
}
