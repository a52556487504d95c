#include "SalesImport.h"

#include "Adapter.h"
#include "DbError.h"
#include "DocumentSigner.h"
#include "ExchangeFile.h"
#include "Recordset.h"
#include "PostingRetry.h"
#include "Transaction.h"

#include <memory>
#include <optional>

void SalesImport::Stage(ExchangeFile &file, Adapter &adapter, const CopyProgress &progress)
{
    adapter.execute("Truncate table _Tmp_SaleFromAccess");
    CopyFromFile(file, QStringLiteral("Sales"), adapter, QStringLiteral("_Tmp_SaleFromAccess"),
                 {{"Date", "Date"},
                  {"AccountID", "AccountID"},
                  {"User", "Operator"},
                  {"JobID", "JobID"},
                  {"WHID", "WHID"},
                  {"InvoiceTypeID", "InvoiceTypeID"},
                  {"ItemID", "ItemID"},
                  {"Qty", "Qty"},
                  {"SellingPrice", "SellingPrice"}},
                 progress);

    adapter.execute("Truncate table _Tmp_ExpensesFromAccess");
    CopyFromFile(file, QStringLiteral("Expenses"), adapter, QStringLiteral("_Tmp_ExpensesFromAccess"),
                 {{"Date", "Date"},
                  {"AccountID", "AccountID"},
                  {"Value", "Value"},
                  {"Notes", "Note"},
                  {"User", "\"user\""},
                  {"WhID", "WhID"},
                  {"TransTypeID", "TransTypeID"}},
                 progress);
}

bool SalesImport::Process(Adapter &adapter, qint32 userId, QString &error)
{
    Q_UNUSED(adapter); // the posting opens its own session where the adapter last connected
    // The imported sales become documents of this shop's series, signed in their chains like
    // every other; without the key nothing is imported.
    std::optional<DocumentSigner> signer;
    try {
        signer = DocumentSigner::fromSettings();
    } catch (const SigningError &e) {
        error = e.message();
        return false;
    }
    // An import that lost a race for a row a till held (deadlock, lock time-out) was rolled back
    // whole: it runs again before the operator hears of it.
    PostingRetry retry;
    std::unique_ptr<Transaction> attempt;
    do {
        attempt = std::make_unique<Transaction>();
        Transaction &t = *attempt;
        retry.prepare(t);
        if (!t.Connect()) {
            error = t.ErrorDescription();
            return false;
        }
        try {
            // A large day posts tens of thousands of lines: longer than an ordinary statement may run.
            t.ExecQuery(Sql("set local statement_timeout = '10min'"), false);
            Recordset before = t.Query(Sql("select coalesce(max(ID), 0) as Last from Header"));
            before.moveFirst();
            // Imported sales carry the other installation's days: they are recorded even when this
            // shop's day is closed (PROCESS_Imported_Transactions does not go through the till's check).
            t.ExecQuery(Sql() << "call PROCESS_Imported_Transactions(" << userId << ")", false);
            if (!t.InError()) {
                Recordset made = t.Query(Sql() << "select ID from Header where ID > " << before.value(QStringLiteral("Last")).toInt()
                                               << " and CodigoSystema is not null and Hash is null order by SysYear, SysNumber, ID");
                for (made.moveFirst(); !made.eof() && !t.InError(); made.moveNext())
                    signer->signDocument(t, DocumentSigner::Kind::Invoice, made.value(QStringLiteral("ID")).toInt());
            }
            if (!t.InError())
                t.CommitAll();
        } catch (const DbError &) {
            // rolled back; the description follows
        } catch (const SigningError &e) {
            t.RollBackAll();
            error = e.message();
            return false;
        }
    } while (attempt->InError() && retry.again(*attempt));
    Transaction &t = *attempt;
    if (t.InError()) {
        error = t.ErrorDescription();
        t.RollBackAll();
        return false;
    }
    return true;
}
