#pragma once

#include "ExchangeCopy.h"

#include <QDate>

class Adapter;
class ExchangeFile;

/// The day's sales, expenses and invoice payments written into a sales exchange file.
namespace SalesExport {

/// A day may be exported up to the business date, never later.
[[nodiscard]] bool DayAllowed(const QDate &day, const QDate &businessDate);

/// Creates the file's four tables, marks what the day's export carries (see ClaimDocumentsForExport)
/// and copies sale lines into Sales, sale lines with headers into Sales_1, expenses into
/// Expenses and payments into InvoicePayments. @throw ExchangeError, DbError
void Write(ExchangeFile &file, Adapter &adapter, const QDate &day, const CopyProgress &progress = {});

} // namespace SalesExport
