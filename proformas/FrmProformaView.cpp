/*
 * Lists stored proformas in a date-range browser and sends the user's actions on to the proforma
 * editor, the printer and the invoice editor. A single window is kept in TheBrowser and reused by
 * Open. Calendar clicks, Enter in the search box and SaveComplete from an editor all end in
 * Search, which rebuilds the list from the server. A double-click edits the selected proforma and
 * LaunchNew opens an empty one. The popup menu and the Facturar button lead to PrintProforma and
 * Facturar, which act only when a row is selected.
 */
#include "FrmProformaView.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "BasReport.h"
#include "DocumentPrint.h"
#include "FrmInvoiceDisplayoption.h"
#include "FrmInvoiceEdit.h"
#include "FrmProformaEdit.h"
#include "MainWindowHost.h"
#include "Recordset.h"
#include "Ui.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QTreeWidget>

namespace {
// A guarded pointer: it reads null once the window is destroyed, rather than dangling.
QPointer<FrmProformaView> TheBrowser;
} // namespace

// Search fills columns 2 to 4 (client, note, total); the widths set below are for the two text
// columns.
FrmProformaView::FrmProformaView(QWidget *parent)
    : DateRangeBrowser({"FrmProformaView", "DtFromDate", "DtToDate", "LV"}, QStringLiteral("Proforma"),
                       {QStringLiteral("NUM"), QStringLiteral("DAET"), QStringLiteral("CLIENTE"), QStringLiteral("NOTE"),
                        QStringLiteral("Total")},
                       true, parent)
{
    LV->header()->resizeSection(2, 260);
    LV->header()->resizeSection(3, 300);
    // Stretch 1 gives the search box the top row's spare width.
    TxtSearch = new QLineEdit;
    TxtSearch->setObjectName(QStringLiteral("TxtSearch"));
    TopRow->addSpacing(12);
    TopRow->addWidget(TxtSearch, 1);
    CmdFacturar = new QPushButton(QStringLiteral("Facturar"));
    CmdFacturar->setObjectName(QStringLiteral("CmdFacturar"));
    CmdFacturar->setToolTip(QStringLiteral("Fazer a factura desta proforma"));
    TopRow->addWidget(CmdFacturar);
    resize(1000, 600);

    // A date chosen from the drop-down calendar searches; a date typed into the box does not.
    for (QDateEdit *picker : {DtFrom, DtTo})
        connect(picker->calendarWidget(), &QCalendarWidget::clicked, this, [this, picker](QDate date) {
            // The click sets the date itself before searching, because Search reads the range from
            // DtFrom and DtTo.
            picker->setDate(date);
            Search();
        });
    connect(TxtSearch, &QLineEdit::returnPressed, this, &FrmProformaView::Search);
    // edit(0) means a new proforma, so a row whose selectedId is 0 must not reach it.
    connect(LV, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (const qint32 id = selectedId())
            edit(id);
    });
    connect(CmdFacturar, &QPushButton::clicked, this, &FrmProformaView::Facturar);
    usePopupMenu();
}

FrmProformaView::~FrmProformaView() = default;

FrmProformaView *FrmProformaView::Open()
{
    // No control box: the user does not close this window.
    FrmProformaView *browser = openOnce(TheBrowser, false);
    // Run happens on every call, not just the first, so reopening the browser resets the dates and
    // searches again.
    browser->Run();
    return browser;
}

void FrmProformaView::Run() { showBusinessDay(); }

void FrmProformaView::Search()
{
    const QString text = StripQuotes(TxtSearch->text());
    Sql sql;
    // Fn_Proforma_Total works out each total on the server, so the list shows the stored figure.
    // The text search matches anywhere in the client name or the note (ilike): "ana" finds
    // "Mariana".
    sql << "select *, dbo.Fn_Proforma_Total(ID) as Total from Proforma";
    if (!text.isEmpty()) // the dates do not matter then
        sql << " where ClientName ilike '%' || " << text << " || '%' or Note ilike '%' || " << text << " || '%'";
    else
        sql << " where Date between " << DtFrom->date() << " and " << DtTo->date();
    // Rows come in number order under either filter.
    sql << " order by ID";
    std::unique_ptr<Recordset> rs;
    QString error;
    // The list is cleared before the query, so a failed query leaves it empty instead of showing
    // the previous results.
    LV->clear();
    if (!AppContext.Adapter->OpenData(rs, sql, error)) // shown by the adapter; the list stays empty
        return;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        QTreeWidgetItem *row = addDocumentRow(*rs);
        row->setText(2, rs->text(QStringLiteral("ClientName")));
        row->setText(3, rs->text(QStringLiteral("Note")));
        row->setText(4, rs->decimal(QStringLiteral("Total")).toAmountText());
        row->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    }
    StripeList(LV);
}

void FrmProformaView::LaunchNew() { edit(0); }

// The editor is a local object shown modally. SaveComplete refreshes the list while the editor
// still exists, and the editor is destroyed when edit returns.
void FrmProformaView::edit(qint32 proformaId)
{
    FrmProformaEdit ObjEditor(this);
    ObjEditor.setProformaID(proformaId);
    connect(&ObjEditor, &FrmProformaEdit::SaveComplete, this, &FrmProformaView::Search);
    ObjEditor.Showdialog();
}

void FrmProformaView::PrintProforma()
{
    const qint32 id = selectedId();
    if (!id)
        return;
    try {
        // With the option on, the user picks the layout in FrmInvoiceDisplayoption. Otherwise
        // DocumentPrint::count is called, and then the PROFORMA report runs on the VwProforma rows
        // in LineID order.
        if (AppContext.ShowComplexInvoiceOption) {
            FrmInvoiceDisplayoption choice(this);
            choice.Run(id, false, true);
        } else {
            DocumentPrint::count(DocumentPrint::Kind::Proforma, id);
            Sql sql;
            sql << "select * from VwProforma where ID = " << id << " order by LineID";
            ShowReport(QStringLiteral("PROFORMA"), sql);
        }
    } catch (const std::exception &) {
        // The report runner has said what went wrong.
    }
}

void FrmProformaView::Facturar()
{
    const qint32 id = selectedId();
    if (!id) {
        Ui::get().message(QStringLiteral("Seleciona um proforma."), Ui::Icon::Information);
        return;
    }
    // An invoice made of a proforma is an invoice: its right, and the right to confirm one.
    if (!AppContext.IsAdmin && !(AppContext.CanMakeInvoice && AppContext.CanConfirmOfficeInvoice)) {
        Ui::get().message(QStringLiteral("Permission denied"), Ui::Icon::Error);
        return;
    }
    // The editor is shown only when FromProforma succeeds.
    FrmInvoiceEdit editor(this);
    if (editor.FromProforma(id))
        editor.Showdialog();
}

void FrmProformaView::popupMenu()
{
    if (!selectedId())
        return;
    MainWindowHost *main = MainWindowHost::Instance();
    QMenu local;
    QMenu *menu = &local;
    QAction *print = nullptr;
    QAction *invoice = nullptr;
    // When the main window has a shared proforma menu, it is used and its actions are compared by
    // identity. Otherwise a two-entry local menu stands in; it is destroyed when the method
    // returns.
    if (main && main->MnuProformaOption) {
        menu = main->MnuProformaOption;
        print = main->MnuPrintProforma;
        invoice = main->MnuFacturarProforma;
    } else {
        print = local.addAction(QStringLiteral("Print Proforma"));
        invoice = local.addAction(QStringLiteral("Facturar"));
    }
    QAction *chosen = menu->exec(QCursor::pos());
    // chosen is null when the menu is dismissed. It is tested first, because print or invoice may
    // be null and would otherwise match.
    if (chosen && chosen == print)
        PrintProforma();
    else if (chosen && chosen == invoice)
        Facturar();
}
