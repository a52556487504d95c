#pragma once

#include "ExchangeCopy.h"

class Adapter;
class ExchangeFile;

/// The head office's side of the file refresh: the master data file written from an office
/// database, for shops without a network link to the office.
namespace MasterDataFile {

/// Creates the file's tables and fills them from the office database the adapter reaches.
/// @throw ExchangeError, DbError
void Write(ExchangeFile &file, Adapter &office, const CopyProgress &itemProgress = {});

} // namespace MasterDataFile
