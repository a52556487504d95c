/*
 * Turns a laid-out RenderedDocument into paper output. ReportPageLayout derives a margin-free page
 * layout from the document's size, and PaintReport draws the pages one by one through
 * PaintReportPage. The PDF, printer and preview paths each set that layout on their device before
 * painting. Coordinates are millimetres from the paper's corner, so every device is put in
 * full-page mode or given zero margins.
 */
#include "ReportOutput.h"

#include "ReportPainter.h"
#include "Ui.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>

QPageLayout ReportPageLayout(const RenderedDocument &doc)
{
    // An invalid page size falls back to 210 by 297 mm.
    const QSizeF size = doc.pageSize.isValid() ? doc.pageSize : QSizeF(210, 297);
    const bool landscape = size.width() > size.height();
    // QPageSize gets the portrait dimensions and the orientation is carried separately: a 297 by
    // 210 mm document becomes a 210 by 297 page in landscape. FuzzyMatch lets a size close to a
    // standard one be taken as that standard size.
    const QSizeF portrait = landscape ? size.transposed() : size;
    const QPageSize pageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(pageSize, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

bool PaintReport(QPagedPaintDevice &device, const RenderedDocument &doc)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (size_t i = 0; i < doc.pages.size(); ++i) {
        // The device already holds the first page after begin, so a new page is requested only
        // before the second and later ones.
        if (i > 0 && !device.newPage())
            return false;
        PaintReportPage(painter, doc.pages[i]);
    }
    return painter.end();
}

bool WriteReportPdf(const RenderedDocument &doc, const QString &path)
{
    QPdfWriter writer(path);
    // 1200 dpi matches the resolution texts are measured at in ReportPainter.cpp, so line breaks
    // on paper match those of the layout.
    writer.setResolution(1200);
    writer.setTitle(doc.title);
    writer.setCreator(QStringLiteral("Tillbook"));
    if (!writer.setPageLayout(ReportPageLayout(doc)))
        return false;
    return PaintReport(writer, doc);
}

bool PrintReportDocument(const RenderedDocument &doc, const QString &printerName)
{
    // A blank name returns false before the print system is asked, and an unknown name yields a
    // null QPrinterInfo.
    if (printerName.trimmed().isEmpty())
        return false;
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (info.isNull())
        return false;
    QPrinter printer(info, QPrinter::HighResolution);
    if (!printer.isValid())
        return false;
    printer.setDocName(doc.title);
    printer.setFullPage(true);
    printer.setPageLayout(ReportPageLayout(doc));
    return PaintReport(printer, doc);
}

void PreviewReportDocument(const RenderedDocument &doc)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(doc.title);
    printer.setFullPage(true);
    printer.setPageLayout(ReportPageLayout(doc));

    QPrintPreviewDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(doc.title.isEmpty() ? QStringLiteral("Report") : doc.title);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The window takes four fifths of the screen's usable width and nine tenths of its height.
        dialog.resize(area.width() * 4 / 5, area.height() * 9 / 10);
    }
    // The lambda holds doc by reference; doc stays alive because runModal returns only when the
    // window closes.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&doc](QPrinter *target) {
        target->setFullPage(true);
        PaintReport(*target, doc);
    });
    auto *exportPdf = new QAction(QStringLiteral("Exportar PDF"), &dialog);
    exportPdf->setObjectName(QStringLiteral("ExportPdfAction"));
    exportPdf->setToolTip(QStringLiteral("Exportar para PDF"));
    QObject::connect(exportPdf, &QAction::triggered, &dialog, [&doc]() {
        const QString suggested = (doc.title.isEmpty() ? QStringLiteral("report") : doc.title) + QStringLiteral(".pdf");
        const QString path = Ui::get().saveFile(QStringLiteral("Exportar PDF"), suggested, QStringLiteral("PDF (*.pdf)"));
        // An empty path from the save dialog writes nothing.
        if (path.isEmpty())
            return;
        if (!WriteReportPdf(doc, path))
            Ui::get().message(QStringLiteral("Nao pode gravar o ficheiro:\r\n") + path, Ui::Icon::Error);
    });
    // The export action joins the preview's own tool bar when one is found among the dialog's
    // children; otherwise it is only added to the dialog's actions.
    if (auto *toolbar = dialog.findChild<QToolBar *>()) {
        toolbar->addSeparator();
        toolbar->addAction(exportPdf);
    } else {
        dialog.addAction(exportPdf);
    }
    Ui::get().runModal(dialog);
}
