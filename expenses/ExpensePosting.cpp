#include "ExpensePosting.h"

#include "Adapter.h"
#include "AppContext.h"
#include "Sql.h"
#include "Transaction.h"

qint32 ExpensePosting::PostNew(const ExpenseEntry &entry, QString &error)
{
    Sql post;
    post << "call POST_EXPENSES(" << entry.accountId << "," << entry.value << "," << entry.note << ","
         << entry.userId << "," << entry.whId << "," << entry.transTypeId << ")";
    Transaction batch;
    if (batch.Connect())
        batch.ExecQuery(post, false);
    if (!batch.InError())
        batch.CommitAll();
    if (batch.InError()) {
        error = batch.ErrorDescription();
        batch.RollBackAll();
        return 0;
    }
    if (batch.ReturnID() == 0) {
        // The procedure always announces the number; without it the expense cannot be shown.
        error = QStringLiteral("O servidor noa devolveu o numero do gasto.");
        return 0;
    }
    return batch.ReturnID();
}

bool ExpensePosting::Correct(qint32 expenseId, const ExpenseEntry &entry, const QDateTime &stamp, QString &error)
{
    Sql update;
    update << "update Expenses set AccountID = " << entry.accountId << ", Value = " << entry.value
           << ", Note = " << entry.note << ", UserID = " << entry.userId << ", WhID = " << entry.whId
           << ", TransTypeID = " << entry.transTypeId << ", Inv_Date_Time = " << stamp << " where ID = " << expenseId;
    qint32 affected = 0;
    return AppContext.Adapter->Exec(update, error, affected, false, 30);
}
