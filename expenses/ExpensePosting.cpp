/*
 * Writes expenses to the server: PostNew runs POST_EXPENSES and records the posting key in one
 * transaction, retrying lost races under the same key and letting PostingKeys judge any other
 * failure; Correct sends CorrectExpense as one statement through the shared adapter.
 */
#include "ExpensePosting.h"

#include "Adapter.h"
#include "AppContext.h"
#include "PostingRetry.h"
#include "Sql.h"
#include "Transaction.h"

PostingOutcome ExpensePosting::PostNew(const ExpenseEntry &entry, const QUuid &key)
{
    // Built once, outside the loop, so every retry sends exactly the same call.
    Sql post;
    post << "call POST_EXPENSES(" << entry.accountId << "," << entry.value << "," << entry.note << ","
         << entry.userId << "," << entry.whId << "," << entry.transTypeId << ")";
    PostingRetry retry;
    for (;;) {
        PostingOutcome outcome;
        // A fresh transaction for each attempt, so a retry carries nothing over from the failed
        // one.
        Transaction batch;
        retry.prepare(batch);
        if (!batch.Connect())
            return outcome; // it has said why; nothing was sent
        batch.ExecQuery(post, false);
        if (!batch.InError()) {
            if (batch.ReturnID() == 0) {
                // The procedure always announces the number; without it the expense cannot be shown.
                batch.RollBackAll();
                outcome.message = QStringLiteral("O servidor noa devolveu o numero do gasto.");
                return outcome;
            }
            // The key row goes into the same transaction as the expense, so both commit or neither
            // does; a later check by key can then tell whether the expense was stored.
            batch.ExecQuery(PostingKeys::Record(key, PostingKeys::Kind::Expense, batch.ReturnID()), false);
        }
        if (!batch.InError())
            batch.CommitAll();
        // A failed commit also ends up here, and is judged like a failed statement.
        if (batch.InError()) {
            if (retry.again(batch))
                continue; // lost a race for a row: again, under the same key
            outcome = PostingKeys::AfterFailure(batch, key, PostingKeys::Kind::Expense);
            batch.RollBackAll();
            return outcome;
        }
        outcome.state = PostingOutcome::State::Stored;
        outcome.documentId = batch.ReturnID();
        return outcome;
    }
}

bool ExpensePosting::Correct(qint32 expenseId, const ExpenseEntry &entry, QString &error)
{
    Sql correct;
    correct << "call CorrectExpense(" << expenseId << ", " << entry.accountId << ", " << entry.value << ", "
            << entry.note << ", " << entry.userId << ", " << entry.whId << ", " << entry.transTypeId << ")";
    qint32 affected = 0;
    return AppContext.Adapter->Exec(correct, error, affected, true, 30);
}
