#pragma once

#include "Decimal.h"
#include "PostingKey.h"

#include <QString>
#include <QUuid>

/// One expense as the editor sends it: the description already cleaned of apostrophes.
struct ExpenseEntry {
    qint32 accountId = 0;
    Decimal value;
    QString note;
    qint32 userId = 0;
    qint32 whId = 0;
    qint32 transTypeId = 0;
};

/// Writing expenses: a new one through POST_EXPENSES in one server transaction (the server
/// dates it and announces its number), under a key that makes it stored once; a stored one
/// corrected through CorrectExpense, which refuses a closed day and an earlier day's expense.
class ExpensePosting {
public:
    /// Posts a new expense on the business date under `key`: Stored with its number, Refused
    /// (nothing stored; the message is empty when the connection has already said why), or
    /// Unknown when the commit went unanswered and the server could not be asked.
    [[nodiscard]] static PostingOutcome PostNew(const ExpenseEntry &entry, const QUuid &key);
    /// Rewrites a stored expense of the business day; its date stays, its time stamp becomes
    /// the moment of the correction. False with `error` set when the server refused it.
    [[nodiscard]] static bool Correct(qint32 expenseId, const ExpenseEntry &entry, QString &error);
};
