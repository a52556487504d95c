#pragma once

#include "Decimal.h"

#include <QDateTime>
#include <QString>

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
/// dates it and announces its number), a stored one corrected by one statement.
class ExpensePosting {
public:
    /// Posts a new expense on the business date; its number, or 0 with `error` set (nothing of
    /// the expense is stored then).
    [[nodiscard]] static qint32 PostNew(const ExpenseEntry &entry, QString &error);
    /// Rewrites a stored expense; its date stays, its time stamp becomes `stamp`. False with
    /// `error` set when the server refused it.
    [[nodiscard]] static bool Correct(qint32 expenseId, const ExpenseEntry &entry, const QDateTime &stamp, QString &error);
};
