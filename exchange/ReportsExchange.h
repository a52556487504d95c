#pragma once

#include <QString>

class Adapter;
class FrmReports;

/// The report library's exchange with other installations: every template written into a
/// reports exchange file, and the table Reports synchronised from such a file by name.
namespace ReportsExchange {

/// Writes every row of Reports into a new file at `path`. @throw ExchangeError, DbError
void ExportAll(Adapter &adapter, const QString &path);
/// For each file row, replaces the template of the same name (names compare without regard to
/// case, as the table keeps them unique) or adds it; templates missing from the file stay.
/// A template whose bytes are already the file's is not written. Returns the rows written.
/// @throw ExchangeError, DbError
int Synchronize(Adapter &adapter, const QString &path);

/// "Export All Reports" on the report library screen.
void ExportAllReports(FrmReports &screen);
/// "Synchronize Reports" on the report library screen.
void SynchronizeReports(FrmReports &screen);

} // namespace ReportsExchange
