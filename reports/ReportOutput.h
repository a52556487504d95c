#pragma once

#include "RenderedDocument.h"

#include <QPageLayout>
#include <QString>

class QPagedPaintDevice;

/// The paper of a laid-out report: its size, landscape when wider than tall, no margins (the
/// report places everything from the paper's edge).
[[nodiscard]] QPageLayout ReportPageLayout(const RenderedDocument &doc);

/// Paints every page on a paged device that already has the report's page layout.
/// False when the device cannot be painted on.
bool PaintReport(QPagedPaintDevice &device, const RenderedDocument &doc);

/// Writes the report as a PDF file. False when the file cannot be written.
bool WriteReportPdf(const RenderedDocument &doc, const QString &path);

/// Prints on the named printer without asking anything. False when there is no such printer
/// or printing fails.
bool PrintReportDocument(const RenderedDocument &doc, const QString &printerName);

/// Shows the report in a print-preview window (through the Ui service), with printing and an
/// "Exportar PDF" action; returns when the window is closed.
void PreviewReportDocument(const RenderedDocument &doc);
