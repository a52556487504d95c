#pragma once

#include "ExchangeCopy.h"

class Adapter;
class ExchangeFile;

/// Another installation's sales and expenses, read from its sales exchange file into the
/// staging tables and turned into this shop's documents by PROCESS_Imported_Transactions.
namespace SalesImport {

/// Empties each staging table and fills it from the file's Sales and Expenses (Sales_1 and
/// InvoicePayments are not read). `progress` restarts for each table. @throw ExchangeError, DbError
void Stage(ExchangeFile &file, Adapter &adapter, const CopyProgress &progress = {});

/// Turns the staged rows into documents, in one transaction; false with the server's text.
bool Process(Adapter &adapter, qint32 userId, QString &error);

} // namespace SalesImport
