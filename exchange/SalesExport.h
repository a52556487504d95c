#pragma once

#include "Decimal.h"

#include <QDate>
#include <QString>

class Adapter;
class ExchangeJob;

/// What an export or an import of a sales file carried.
struct SalesFileCounts {
    qint64 documents = 0;
    qint64 lines = 0;
    Decimal total;        ///< the documents' totals
    qint64 expenses = 0;
    Decimal expenseTotal;
    qint64 known = 0;     ///< an import: documents and expenses of the file imported before

    /// "12 documentos, 57 linhas, total 12,345.00 Kz; 2 gastos, 3,000.00 Kz"
    [[nodiscard]] QString text() const;
};

/// The day's sales, expenses and invoice payments written into a sales exchange file.
namespace SalesExport {

/// A day may be exported up to the business date, never later.
[[nodiscard]] bool DayAllowed(const QDate &day, const QDate &businessDate);

/// Writes the day's file at `path`: under a temporary name, renamed to `path` only when
/// complete. Creates the file's tables, marks what the day's export carries (see
/// ClaimDocumentsForExport) and copies sale lines into Sales, sale lines with headers into
/// Sales_1, expenses into Expenses, payments into InvoicePayments, and this shop into Origin.
/// @throw ExchangeError, DbError, ExchangeCancelled
SalesFileCounts Write(const QString &path, const QString &key, const QString &templatePath, Adapter &adapter,
                      const QDate &day, ExchangeJob *job = nullptr);

} // namespace SalesExport
