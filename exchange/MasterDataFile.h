#pragma once

#include <QString>

class Adapter;
class ExchangeJob;

/// The head office's side of the file refresh: the master data file written from an office
/// database, for shops without a network link to the office.
namespace MasterDataFile {

/// Writes the file at `path` (under a temporary name, renamed when complete) from the office
/// database the adapter reaches. @throw ExchangeError, DbError
void Write(const QString &path, const QString &key, const QString &templatePath, Adapter &office,
           ExchangeJob *job = nullptr);

} // namespace MasterDataFile
