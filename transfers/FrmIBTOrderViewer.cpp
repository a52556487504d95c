/*
 * Lists the transfer orders dated within the chosen range, one row per order, and acts on the
 * selected row. Changing either date reruns Search, which refills the tree from VwFullIBTOrder. A
 * double-click opens the order in FrmIBTOrderEditor, and the context menu prints or exports it. A
 * save in the editor relists the orders and shows that order's "IBT_ORDER" report.
 */
#include "FrmIBTOrderViewer.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "BasReport.h"
#include "FrmIBTOrderEditor.h"
#include "IBTOrderExport.h"
#include "Recordset.h"
#include "Ui.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>

namespace {

// Guarded pointer to the shared browser; Qt nulls it when that window is deleted.
QPointer<FrmIBTOrderViewer> TheViewer;

// Every line row of one order, sorted by line; it is the report source both for printing and for
// the report shown after a save.
Sql reportQuery(qint32 orderId)
{
    Sql sql;
    sql << "select * from VwFullIBTOrder where ID = " << orderId << " order by LineID";
    return sql;
}

} // namespace

FrmIBTOrderViewer::FrmIBTOrderViewer(QWidget *parent)
    : DateRangeBrowser({"FrmIBTOrderViewer", "DtFrom", "DtTo", "Lv"}, QStringLiteral("Pedidos dos transferancias"),
                       {QStringLiteral("ID"), QStringLiteral("Data"), QStringLiteral("Para"), QStringLiteral("Nota")}, true,
                       parent)
{
    LV->header()->resizeSection(2, 220);
    TopRow->addStretch(1);
    resize(900, 560);

    for (QDateEdit *picker : {DtFrom, DtTo})
        connect(picker, &QDateEdit::dateChanged, this, &FrmIBTOrderViewer::Search);
    connect(LV, &QTreeWidget::itemDoubleClicked, this, &FrmIBTOrderViewer::openSelected);
    usePopupMenu();
}

FrmIBTOrderViewer::~FrmIBTOrderViewer() = default;

FrmIBTOrderViewer *FrmIBTOrderViewer::Open()
{
    FrmIBTOrderViewer *viewer = openOnce(TheViewer);
    viewer->Showdialog();
    return viewer;
}

void FrmIBTOrderViewer::Showdialog() { showBusinessDay(); }

void FrmIBTOrderViewer::Search()
{
    LV->clear();
    Sql sql;
    // Distinct over the head columns alone collapses the view's per-line rows into one list row
    // per order.
    sql << "select distinct ID, Date, ToWhName, Note from VwFullIBTOrder where Date between " << DtFrom->date()
        << " and " << DtTo->date() << " order by ID";
    std::unique_ptr<Recordset> rs;
    QString error;
    if (AppContext.Adapter->OpenData(rs, sql, error)) {
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            QTreeWidgetItem *row = addDocumentRow(*rs);
            row->setText(2, rs->text(QStringLiteral("ToWhName")));
            row->setText(3, rs->text(QStringLiteral("Note")));
        }
    }
    StripeList(LV);
}

void FrmIBTOrderViewer::PrintSelected()
{
    if (const qint32 id = selectedId())
        ShowReport(QStringLiteral("IBT_ORDER"), reportQuery(id));
}

void FrmIBTOrderViewer::ExportSelected()
{
    const qint32 id = selectedId();
    if (!id)
        return;
    // The suggested file name carries the id, so order 42 gives "Pedido_42.xml".
    const QString path = Ui::get().saveFile(QStringLiteral("Exportar"), QStringLiteral("Pedido_%1.xml").arg(id),
                                            QStringLiteral("XML (*.xml);;*.*"));
    if (path.isEmpty())
        return; // cancelled
    QString error;
    // Each result gets its own message; on Failed the text that Write put in error is shown.
    switch (IBTOrderExport::Write(id, path, error)) {
    case IBTOrderExport::Result::Written: Ui::get().message(QStringLiteral("Ja esta."), Ui::Icon::Information); break;
    case IBTOrderExport::Result::NoOrder:
        Ui::get().message(QStringLiteral("Noa pode verificar o pedido selecionado."), Ui::Icon::Warning);
        break;
    case IBTOrderExport::Result::Failed: Ui::get().message(error, Ui::Icon::Warning); break;
    }
}

// Record id 0 opens the editor on a new order, the same 0 that the selection checks treat as
// nothing selected.
void FrmIBTOrderViewer::LaunchNew() { edit(0); }

void FrmIBTOrderViewer::openSelected()
{
    if (const qint32 id = selectedId())
        edit(id);
}

void FrmIBTOrderViewer::edit(qint32 recordId)
{
    // The editor is local, so its SaveComplete connection ends with it when edit returns.
    FrmIBTOrderEditor editor(this);
    editor.setRecordID(recordId);
    connect(&editor, &FrmIBTOrderEditor::SaveComplete, this, &FrmIBTOrderViewer::onSaveComplete);
    editor.Showdialog();
}

void FrmIBTOrderViewer::onSaveComplete(qint32 recordId)
{
    // Every saved order is put in front of the user for printing at once.
    Search();
    // Uses the id the editor reports rather than the selection, so a new order, opened as id 0,
    // still gets its report.
    ShowReport(QStringLiteral("IBT_ORDER"), reportQuery(recordId));
}

void FrmIBTOrderViewer::popupMenu()
{
    if (!selectedId())
        return;
    QMenu MnuOptions(QStringLiteral("Option"));
    QAction *MnuExportIBT = MnuOptions.addAction(QStringLiteral("Exportar"));
    QAction *MnuPrintIBTOrder = MnuOptions.addAction(QStringLiteral("Imprimir"));
    // exec returns the chosen action, or null when the menu is dismissed, which matches neither
    // branch.
    const QAction *chosen = MnuOptions.exec(QCursor::pos());
    if (chosen == MnuExportIBT)
        ExportSelected();
    else if (chosen == MnuPrintIBTOrder)
        PrintSelected();
}
