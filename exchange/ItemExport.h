#pragma once

#include <QString>

class Adapter;
class ExchangeJob;

/// The shop's reference data (items, families, jobs, account types, accounts, warehouses,
/// prices and stock per warehouse, barcodes) written into an item exchange file.
namespace ItemExport {

/// What the file holds.
struct Counts {
    qint64 items = 0;
    qint64 prices = 0;
    qint64 barcodes = 0;
    /// "305 produtos, 915 precos, 310 codigos de barras"
    [[nodiscard]] QString text() const;
};

/// Writes the file at `path` (under a temporary name, renamed when complete): its eight tables,
/// filled in order. @throw ExchangeError, DbError, ExchangeCancelled
Counts Write(const QString &path, const QString &key, const QString &templatePath, Adapter &adapter,
             ExchangeJob *job = nullptr);

} // namespace ItemExport
