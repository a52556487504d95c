#pragma once

#include "Sql.h"

#include <QString>

// The report runner: every printed document except the parallel-port receipt goes through
// these operations. A report is found by name in the table Reports, written as <name>.bin to
// the program's temporary folder, loaded, bound to the database the program is connected to
// and fed the caller's query, whose values are always bound (an Sql, never a text put
// together). Its queries run in a read-only transaction. Failures show
// "Errro line : <step>" and the reason.

/// Shows the report in the preview window; returns when the window is closed. An empty `sql`
/// keeps the template's own query. The template file is deleted afterwards.
void ShowReport(const QString &name, const Sql &sql = {});

/// Prints the report on the named printer without preview; true when it printed. An empty
/// `sql` leaves the template's components as stored. The template file stays in the temporary
/// folder until the program ends.
bool PrintReport(const QString &name, const Sql &sql, const QString &printerName);

/// Writes the report to a PDF file, with the same steps as ShowReport (the export takes the
/// preview's place); true when the file was written.
bool ExportReport(const QString &name, const Sql &sql, const QString &pdfPath);

/// The template file of a report in the program's temporary folder (never the program folder,
/// which an installation keeps read-only); "" when the name cannot be a file name there (it
/// holds a folder separator or is empty) or no temporary folder can be made.
[[nodiscard]] QString ReportTemplatePath(const QString &name);
