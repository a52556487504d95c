#pragma once

#include "ExchangeCopy.h"

class Adapter;
class ExchangeFile;

/// The shop's master data brought down from the head office: over the network through the
/// foreign server, or from a master data file staged table by table; RefreshMainData merges.
namespace MasterDataRefresh {

/// CreateRefreshTmpTables 1 and RefreshMainData in one transaction; false with the error text.
bool Network(Adapter &adapter, const QString &officeServer, QString &error);

/// Empties the staging tables for a file refresh (CreateRefreshTmpTables 0); false with the text.
bool PrepareFile(Adapter &adapter, QString &error);

/// Stages the file's tables in order. A table without rows is skipped (nothing emptied);
/// otherwise its emptying statement runs first (Wh_Item, the barcodes, organisation, bank
/// accounts and the tax table, which is loaded live). `itemProgress` follows the item table.
/// @throw ExchangeError (missing table or column), DbError (a value the shop refuses)
void StageFile(ExchangeFile &file, Adapter &adapter, const CopyProgress &itemProgress = {});

/// RefreshMainData; false with the error text.
bool Merge(Adapter &adapter, QString &error);

} // namespace MasterDataRefresh
