/*
 * Runs the save checks in a fixed order and returns the first failure with its message, icon and
 * the box to focus, or no value when the draft may be saved; the two day checks warn and name no
 * box, the others inform and name one.
 */
#include "ExpenseCheck.h"

#include "BasMain.h"

std::optional<ExpenseProblem> CheckExpense(const ExpenseDraft &draft)
{
    using Icon = Ui::Icon;
    if (draft.dayClosed)
        return ExpenseProblem{QStringLiteral("Diaria fechada."), Icon::Warning, ExpenseField::None};
    // Expenses belong to their business day: once the day has moved on they are history.
    if (draft.date != draft.businessDate)
        return ExpenseProblem{QStringLiteral("Esta transicaoe nao pode ser alterada."), Icon::Warning, ExpenseField::None};
    if (!draft.hasTransType)
        return ExpenseProblem{QStringLiteral("Verifica tipo de movemento."), Icon::Information, ExpenseField::TransType};
    if (!draft.hasWarehouse)
        return ExpenseProblem{QStringLiteral("Verifica armazem."), Icon::Information, ExpenseField::Warehouse};
    if (!draft.hasAccount)
        return ExpenseProblem{QStringLiteral("Verifica tipo da gastos."), Icon::Information, ExpenseField::Account};
    // Only a zero amount is refused here; a negative amount passes this check.
    if (draft.value.isZero())
        return ExpenseProblem{QStringLiteral("O valor e obrigatorio."), Icon::Information, ExpenseField::Value};
    if (StripQuotes(draft.note).isEmpty())
        return ExpenseProblem{QStringLiteral("Escreve o descrecao de gastos."), Icon::Information, ExpenseField::Note};
    return std::nullopt;
}
