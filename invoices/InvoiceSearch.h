#pragma once

#include "Sql.h"

#include <QDate>
#include <QString>

/// The invoice browser's filters: a date range whose ends can each be switched off, and a
/// search text.
struct InvoiceFilter {
    bool fromChecked = true;
    QDate from;
    bool toChecked = true;
    QDate to;
    QString text; ///< exactly as typed
};

/// Whether the search text is a number: then it searches invoice numbers (as a substring within
/// a date bound, exactly without one) instead of system code, client name and description.
[[nodiscard]] bool IsNumericSearch(const QString &text);

/// The condition on VwHeader that the filters select (no WHERE), every value bound.
[[nodiscard]] Sql InvoiceFilterCondition(const InvoiceFilter &filter);
