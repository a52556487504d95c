#pragma once

#include "ExchangeCopy.h"

class Adapter;
class ExchangeFile;

/// The shop's reference data (items, families, jobs, account types, accounts, warehouses,
/// prices and stock per warehouse, barcodes) written into an item exchange file.
namespace ItemExport {

/// Creates the file's eight tables and fills them in order; `itemProgress` follows the item
/// table only. @throw ExchangeError, DbError
void Write(ExchangeFile &file, Adapter &adapter, const CopyProgress &itemProgress = {});

} // namespace ItemExport
