/*
 * Lists stored invoices in a read-only table whose model reloads from the date and text filters,
 * and sends the selected row to the invoice editor, to reprinting, to field corrections or to
 * credit notes. Showdialog seeds both dates and wires the date and text signals once, so every
 * later filter change calls Refresh, which clears and reloads the model. The editor is created on
 * first use and reused, and its SaveComplete appends the new invoice to the model instead of
 * reloading. Pop-up menu entries are dispatched by object name through RunOption. Each correction
 * updates only the affected cell of its row when it succeeds.
 */
#include "FrmInvoiceView.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "BasReport.h"
#include "DocumentPrint.h"
#include "FrmChangeInvoiceField.h"
#include "FrmCreditNote.h"
#include "FrmInvoiceDisplayoption.h"
#include "FrmInvoiceEdit.h"
#include "MainWindowHost.h"
#include "FrmSelectDate.h"
#include "InvoiceCorrection.h"
#include "InvoiceListModel.h"
#include "Recordset.h"
#include "Ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {
using Col = InvoiceListModel::Column;

// Builds the report query for one invoice from the full-invoice view, keyed by its ID.
Sql invoiceReport(qint32 id)
{
    Sql q;
    q << "select * from VwFullInvoice where ID = " << id;
    return q;
}

/// Prints a stored document; the print is counted first, so that it says whether it is the
/// original or a copy ("2.ª via").
void printInvoice(const char *report, qint32 id)
{
    DocumentPrint::count(DocumentPrint::Kind::Invoice, id);
    // Callers pass "A002" for a reprinted invoice and "A003" for a credit note just issued.
    ShowReport(QString::fromLatin1(report), invoiceReport(id));
}

// A date editor with a calendar pop-up in day/month/year form; the caller sets its date.
QDateEdit *datePicker(QWidget *parent, const char *name)
{
    auto *dt = new QDateEdit(parent);
    dt->setObjectName(QLatin1String(name));
    dt->setCalendarPopup(true);
    dt->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return dt;
}
} // namespace

FrmInvoiceView::FrmInvoiceView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmInvoiceView"));
    setWindowTitle(QStringLiteral("Facturas"));

    // A disabled button only 8 pixels high at the top of the layout; nothing is connected to it.
    Cmd1 = new QPushButton(this);
    Cmd1->setObjectName(QStringLiteral("Cmd1"));
    Cmd1->setEnabled(false);
    Cmd1->setFixedHeight(8);
    ChkDe = new QCheckBox(QStringLiteral("De data"), this);
    ChkDe->setObjectName(QStringLiteral("ChkDe"));
    // Both date filters start checked, so the first load is bounded by both dates.
    ChkDe->setChecked(true);
    Dt1 = datePicker(this, "Dt1");
    ChkAte = new QCheckBox(QStringLiteral("Ate data"), this);
    ChkAte->setObjectName(QStringLiteral("ChkAte"));
    ChkAte->setChecked(true);
    Dt2 = datePicker(this, "Dt2");
    TxtNote = new QLineEdit(this);
    TxtNote->setObjectName(QStringLiteral("TxtNote"));

    // The model is parented to the window and lives as long as the view.
    m_model = new InvoiceListModel(this);
    TBS1 = new QTabWidget(this);
    TBS1->setObjectName(QStringLiteral("TBS1"));
    // Created without a parent; adding it as a tab below reparents it to the tab widget.
    LV = new QTableView;
    LV->setObjectName(QStringLiteral("LV"));
    LV->setModel(m_model);
    LV->setSelectionBehavior(QAbstractItemView::SelectRows);
    LV->setSelectionMode(QAbstractItemView::SingleSelection);
    LV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LV->verticalHeader()->hide();
    LV->verticalHeader()->setDefaultSectionSize(20);
    LV->setShowGrid(false);
    LV->setWordWrap(false);
    // Right-clicks emit customContextMenuRequested, which PopupMenu handles, instead of showing a
    // default menu.
    LV->setContextMenuPolicy(Qt::CustomContextMenu);
    // The column is sized after setModel, because the header has sections only once the model's
    // columns exist.
    LV->horizontalHeader()->resizeSection(Col::ColNota, 220);
    LV->horizontalHeader()->setStretchLastSection(true);
    // The only tab has an empty title.
    TBS1->addTab(LV, QString());

    auto *filters = new QHBoxLayout;
    filters->addWidget(ChkDe);
    filters->addWidget(Dt1);
    filters->addWidget(ChkAte);
    filters->addWidget(Dt2);
    filters->addWidget(TxtNote, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Cmd1);
    layout->addLayout(filters);
    layout->addWidget(TBS1, 1);

    // Ticking a box toggles its date editor and reloads at once. These are wired in the
    // constructor, while date and text changes are wired only on the first Showdialog.
    connect(ChkDe, &QCheckBox::clicked, this, [this] {
        Dt1->setEnabled(ChkDe->isChecked());
        Refresh();
    });
    connect(ChkAte, &QCheckBox::clicked, this, [this] {
        Dt2->setEnabled(ChkAte->isChecked());
        Refresh();
    });
    connect(LV, &QTableView::doubleClicked, this, &FrmInvoiceView::OpenSelected);
    connect(LV, &QWidget::customContextMenuRequested, this, &FrmInvoiceView::PopupMenu);
}

FrmInvoiceView::~FrmInvoiceView() = default;

void FrmInvoiceView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus goes to the list each time the window shows, so arrow keys move through the rows
    // straight away.
    LV->setFocus();
}

void FrmInvoiceView::Showdialog()
{
    // On the first call both dates are set before dateChanged is connected, so seeding them causes
    // no reload of its own, and the single Refresh below loads once.
    if (!m_loaded) {
        // Both pickers start at the business date; from here on every change refreshes.
        Dt1->setDate(AppContext.BusinessDate);
        Dt2->setDate(AppContext.BusinessDate);
        connect(Dt1, &QDateEdit::dateChanged, this, &FrmInvoiceView::Refresh);
        connect(Dt2, &QDateEdit::dateChanged, this, &FrmInvoiceView::Refresh);
        connect(TxtNote, &QLineEdit::textChanged, this, &FrmInvoiceView::Refresh);
        m_loaded = true;
    }
    // Every later call reloads as well, so reopening the window shows current data.
    Refresh();
    show();
    raise();
}

InvoiceFilter FrmInvoiceView::Filter() const
{
    InvoiceFilter f;
    f.fromChecked = ChkDe->isChecked();
    f.from = Dt1->date();
    f.toChecked = ChkAte->isChecked();
    f.to = Dt2->date();
    f.text = TxtNote->text();
    return f;
}

void FrmInvoiceView::Refresh()
{
    // The model is emptied and pending non-input events processed before the query, so the emptied
    // list is drawn while the load runs, and no click reaches rows that are being replaced.
    m_model->Clear();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QString error;
    // On failure the error text is shown; striping runs either way.
    if (!m_model->Load(InvoiceFilterCondition(Filter()), error))
        Ui::get().message(error);
    StripeList(LV);
}

int FrmInvoiceView::SelectedRow() const
{
    // An empty list answers -1 without consulting the selection model.
    if (m_model->rowCount() == 0)
        return -1;
    const QModelIndexList rows = LV->selectionModel()->selectedRows();
    // Single selection is in force, so the first selected row is the only one.
    return rows.isEmpty() ? -1 : rows.first().row();
}

FrmInvoiceEdit *FrmInvoiceView::Editor()
{
    // Made once, parented to the view and reused for every later invoice; connecting here wires
    // SaveComplete exactly once.
    if (!ObjInvoice) {
        ObjInvoice = new FrmInvoiceEdit(this);
        connect(ObjInvoice, &FrmInvoiceEdit::SaveComplete, this, &FrmInvoiceView::ObjInvoice_SaveComplete);
    }
    return ObjInvoice;
}

void FrmInvoiceView::OpenSelected()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    FrmInvoiceEdit *editor = Editor();
    // The ID must be set before Showdialog, which loads the stored invoice for it when IsNew is
    // false.
    editor->setIsNew(false);
    editor->setInvoiceID(m_model->InvoiceID(row));
    editor->Showdialog();
}

void FrmInvoiceView::LaunchNew()
{
    FrmInvoiceEdit *editor = Editor();
    // No ID is set for a new invoice; setIsNew(true) prepares an empty form.
    editor->setIsNew(true);
    editor->Showdialog();
}

void FrmInvoiceView::ObjInvoice_SaveComplete(qint32 NewID, const QDate &InvDate, const QString &InvType,
                                             const QString &Account, const QString &Job, const QString &WH,
                                             const QString &Contact, const QString &Note, const Decimal &Total,
                                             const QString &UserName)
{
    // The system code is the server's ("FT 2026/57"): read it, so that the new row shows what a
    // refresh would.
    QString code;
    try {
        Recordset rs = AppContext.Adapter->query(Sql() << "select CodigoSystema from Header where ID = " << NewID);
        if (rs.recordCount() > 0) {
            rs.moveFirst();
            code = rs.text(QStringLiteral("CodigoSystema"));
        }
    } catch (const std::exception &) {
        // the row shows without it until the next refresh
    }
    // Values go in the order AppendRow takes them, with the total as amount text; an empty code is
    // shown when the lookup failed or found no row.
    m_model->AppendRow(NewID, {QString::number(NewID), DateText(InvDate), InvType, code, Account, Job, WH, Contact,
                               Note, Total.toAmountText(), UserName});
    // Striping runs after the new row is added, as it does after a Refresh.
    StripeList(LV);
}

void FrmInvoiceView::PopupMenu(const QPoint &pos)
{
    if (SelectedRow() < 0)
        return;
    // The main window's menu is used when a host exists and lends one; otherwise the view builds
    // its own.
    QMenu *menu = MainWindowHost::Instance() ? MainWindowHost::Instance()->MnuInvoiceViewOption : nullptr;
    if (!menu) {
        // The fallback menu is built once and kept for later pop-ups.
        if (!m_ownMenu) {
            m_ownMenu = new QMenu(this);
            // An action's object name is the key RunOption dispatches on; the caption is only what
            // the operator sees.
            const auto entry = [this](const char *name, const char *caption) {
                m_ownMenu->addAction(QString::fromUtf8(caption))->setObjectName(QLatin1String(name));
            };
            entry("MnuChangeClientName", "Correct client name");
            entry("MnuReprint", "Re-Imprimir o factura");
            m_ownMenu->addSeparator();
            entry("mnuChangeDate", "Alterar data");
            entry("MnuAlterJob", "Alterar job");
            entry("MnuChangeNav", "Alterar o nav");
            m_ownMenu->addSeparator();
            entry("MnuReverseInv", "Fazer Devolucao");
            entry("MnuCreditNote", "Nota de crédito (rectificação)");
        }
        menu = m_ownMenu;
    }
    // exec blocks until the menu closes, and dismissing it returns null so nothing runs; the
    // position is mapped from viewport coordinates, where a table view reports it.
    if (QAction *chosen = menu->exec(LV->viewport()->mapToGlobal(pos)))
        RunOption(chosen->objectName());
}

void FrmInvoiceView::RunOption(const QString &entryName)
{
    // Unknown names do nothing; an exception from any action becomes a warning with its text, so
    // one failing correction leaves the window usable.
    try {
        if (entryName == QLatin1String("MnuChangeClientName"))
            ChangeClientName();
        else if (entryName == QLatin1String("MnuReprint"))
            RePrintInvoice();
        else if (entryName == QLatin1String("mnuChangeDate"))
            ChangeDate();
        else if (entryName == QLatin1String("MnuAlterJob"))
            ChangeJob();
        else if (entryName == QLatin1String("MnuChangeNav"))
            ChangeNav();
        else if (entryName == QLatin1String("MnuReverseInv"))
            ReverseSale();
        else if (entryName == QLatin1String("MnuCreditNote"))
            CreditNote();
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
    }
}

void FrmInvoiceView::RePrintInvoice()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const qint32 id = m_model->InvoiceID(row);
    // With the complex option set, FrmInvoiceDisplayoption takes over the print choice; otherwise
    // the A002 report is counted and printed directly.
    if (AppContext.ShowComplexInvoiceOption) {
        FrmInvoiceDisplayoption choice(this);
        choice.Run(id, false, false);
    } else {
        printInvoice("A002", id);
    }
}

void FrmInvoiceView::ChangeClientName()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // Quotes are stripped from both the current and the typed name, so a name differing only by
    // quotes counts as unchanged; an empty answer does nothing.
    const QString current = StripQuotes(m_model->Text(row, Col::ColContacto));
    const QString name = StripQuotes(Ui::get().input(QStringLiteral("Type new client name:"), current));
    if (name.isEmpty() || name == current)
        return;
    Sql update;
    // On success only the row's contact cell changes; the list is not reloaded.
    update << "update Header set ContactName = " << name << " where ID = " << m_model->InvoiceID(row);
    QString error;
    if (SendInvoiceCorrection(update, error))
        m_model->SetText(row, Col::ColContacto, name);
    else
        Ui::get().message(QStringLiteral("Update Client Failed."), Ui::Icon::Warning);
}

void FrmInvoiceView::ChangeDate()
{
    // The admin check comes before the selection, so others see the refusal even with no row
    // selected.
    if (!AppContext.IsAdmin) {
        Ui::get().message(QStringLiteral("Permission denied."), Ui::Icon::Warning);
        return;
    }
    const int row = SelectedRow();
    if (row < 0)
        return;
    const qint32 id = m_model->InvoiceID(row);
    FrmSelectDate ObjDate(this);
    // Runs when the dialog emits SelectComplete during its Showdialog, while ObjDate still exists;
    // row and ID are captured now, so the update targets the invoice selected when the menu
    // opened.
    connect(&ObjDate, &FrmSelectDate::SelectComplete, this, [this, row, id](const QDate &date) {
        Sql update;
        update << "update Header set Date = " << date << " where ID = " << id;
        QString error;
        if (SendInvoiceCorrection(update, error))
            m_model->SetText(row, Col::ColData, DateText(date));
        else
            Ui::get().message(error, Ui::Icon::Warning);
    });
    ObjDate.Showdialog();
}

void FrmInvoiceView::ChangeJob()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    FrmChangeJob ObjJob(this);
    // The view only copies the reported job into the row's job cell; the dialog gets the invoice
    // ID.
    connect(&ObjJob, &FrmChangeJob::JobChanged, this,
            [this, row](const QString &job) { m_model->SetText(row, Col::ColJob, job); });
    ObjJob.Showdialog(m_model->InvoiceID(row));
}

void FrmInvoiceView::ChangeNav()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    FrmChangeNav ObjNav(this);
    // Likewise the reported warehouse goes into the row's warehouse cell.
    connect(&ObjNav, &FrmChangeNav::NavChanged, this,
            [this, row](const QString &wh) { m_model->SetText(row, Col::ColArmazem, wh); });
    ObjNav.Showdialog(m_model->InvoiceID(row));
}

bool FrmInvoiceView::MayIssueCreditNotes()
{
    // Both refusals show the same text.
    const QString refused = QStringLiteral("Noa tem privilige.");
    if (!AppContext.CanMakeInvoice) {
        Ui::get().message(refused, Ui::Icon::Warning);
        return false;
    }
    std::unique_ptr<Recordset> rs;
    QString error;
    Sql rights;
    // Asks whether invoice type 2 is among this user's invoice types; a failed query counts as no
    // right.
    rights << "select * from InvoiceType where ID = 2 and ID in (select InvoiceTypeID from User_InvoiceType where UserID = "
           << AppContext.UserID << ")";
    if (!AppContext.Adapter->OpenData(rs, rights, error) || rs->recordCount() == 0) {
        Ui::get().message(refused, Ui::Icon::Warning);
        return false;
    }
    return true;
}

void FrmInvoiceView::ReverseSale()
{
    if (!MayIssueCreditNotes())
        return;
    const int row = SelectedRow();
    if (row < 0)
        return;
    // Nothing is posted unless the operator confirms.
    if (!Ui::get().ask(QStringLiteral("Fazer dev. de este factura?"), Ui::Icon::Question))
        return;
    QString error;
    const qint32 returnId = PostReversal(m_model->InvoiceID(row), AppContext.UserID, error);
    // PostReversal gives 0 on any failure, with the reason in error.
    if (returnId == 0) {
        Ui::get().message(error, Ui::Icon::Warning);
        return;
    }
    // The credit note has just been issued: its first print is its original.
    printInvoice("A003", returnId);
}

void FrmInvoiceView::CreditNote()
{
    if (!MayIssueCreditNotes())
        return;
    const int row = SelectedRow();
    if (row < 0)
        return;
    FrmCreditNote dialog(this);
    // The system code goes with the ID; 0 means no credit note was issued, so nothing prints.
    const qint32 creditId = dialog.Showdialog(m_model->InvoiceID(row), m_model->Text(row, Col::ColCodigoSystema));
    if (creditId != 0)
        printInvoice("A003", creditId);
}
