#pragma once

#include "SalesExport.h"

#include <QString>

class Adapter;
class ExchangeJob;

/// Another installation's sales and expenses, read from its sales exchange file and turned into
/// this shop's documents (see db/090_exchange.sql): each document and expense is known by the
/// installation that wrote the file and its own number there, so that nothing is imported
/// twice and nothing is lost for looking like something else.
namespace SalesImport {

/// Imports the file at `path` in one transaction, one import at a time: the file's Origin,
/// Sales_1 (each sale line with its document and line) and Expenses are staged, checked,
/// posted in the origin's own series, signed, and their stock moved. Cancel before the end
/// leaves the shop as it was. Returns what was imported.
/// @throw ExchangeError, DbError, SigningError, ExchangeCancelled
SalesFileCounts Import(Adapter &adapter, const QString &path, const QString &key, qint32 userId, ExchangeJob &job);

} // namespace SalesImport
