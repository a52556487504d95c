#pragma once

#include <QStringList>

/// The CREATE TABLE statements of each kind of exchange file, in the order they run (one file
/// transaction). SQLite reads the Access texts as they are: bracketed names, any type name;
/// the declared types are what the writer checks values against.
namespace ExchangeLayouts {

/// The sales exchange file: Sales, Expenses, Sales_1, InvoicePayments, Origin.
[[nodiscard]] QStringList SalesFile();
/// The item exchange file: Item, Family, Job, MainAccount, Account, Warehouse, Wh_Item, ItemBarcode.
[[nodiscard]] QStringList ItemFile();
/// The head office's master data file, read by the file refresh.
[[nodiscard]] QStringList MasterDataFile();
/// The reports exchange file.
[[nodiscard]] QStringList ReportsFile();

} // namespace ExchangeLayouts
