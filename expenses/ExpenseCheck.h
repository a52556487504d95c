#pragma once

#include "Decimal.h"
#include "Ui.h"

#include <QDate>
#include <QString>
#include <optional>

/// What the expense editor holds when "Gravar" is pressed.
struct ExpenseDraft {
    bool dayClosed = false;  ///< the business day is closed
    QDate date;              ///< the expense's own date (today's for a new one)
    QDate businessDate;
    bool hasTransType = false;
    bool hasWarehouse = false;
    bool hasAccount = false;
    Decimal value;           ///< an empty amount box is 0
    QString note;            ///< the description as typed
};

/// The box a refused expense sends the user back to.
enum class ExpenseField { None, TransType, Warehouse, Account, Value, Note };

struct ExpenseProblem {
    QString message;
    Ui::Icon icon = Ui::Icon::Information;
    ExpenseField field = ExpenseField::None;
};

/// The save checks of an expense, first failing one only: a closed day, another day's expense,
/// then the movement type, warehouse, account, amount and description must be there.
[[nodiscard]] std::optional<ExpenseProblem> CheckExpense(const ExpenseDraft &draft);
