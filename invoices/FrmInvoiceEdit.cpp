// One window, kept whole: the office invoice's header, lines and payments boxes and their set-up,
// a stored invoice read into them, and the keys. Its rules (totals, the save and payment checks, a
// line's quantity step, the buyer a typed NIF names) are InvoiceRules', posting is InvoiceDesk's.
#include "FrmInvoiceEdit.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "BasReport.h"
#include "DbError.h"
#include "DocumentPrint.h"
#include "FrmClient.h"
#include "FrmInvoiceDisplayoption.h"
#include "FrmSelectItem_B.h"
#include "InvoiceDesk.h"
#include "InvoicePaymentsPanel.h"
#include "Recordset.h"
#include "Settings.h"
#include "TaxNumber.h"
#include "Ui.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// LV's column order, used as the index for every setText and data role below. ColCode's
// Qt::UserRole holds the item ID on rows built from the picker or a proforma, and the stored
// LineID on rows read back by LoadInvoice.
enum Column { ColCode, ColName, ColQty, ColItemPrice, ColFinalPrice, ColIVA, ColTotal };
// Shown on CmdType for a loaded invoice whose InvoiceTypeID is 1, and sent as the document type in
// SaveComplete.
const QString SaleType = QStringLiteral("FACTURA DE VENDA");
/// A client's taxpayer number, beside its ID in the client list.
constexpr int TaxIdRole = Qt::UserRole + 1;
/// A stored line's figures (net, tax, total), as it was stored.
constexpr int StoredNetRole = Qt::UserRole + 2;
// Both stored roles sit on the ColTotal cell. Only LoadInvoice sets them, so LineValues uses
// stored figures for read-back rows and computed ones for rows built from the picker or a
// proforma.
constexpr int StoredTaxRole = Qt::UserRole + 3;

// For boxes the code fills and the user must not type into: the form's number, date, exchange rate
// and totals.
QLineEdit *lockedBox(QWidget *parent, const char *name)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    return box;
}

// The link's target is never used. Clicking emits linkActivated, which the constructor wires to
// the insert, delete and edit actions.
QLabel *tipLink(QWidget *parent, const char *name, const char *text)
{
    auto *label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(QLatin1String(text)), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// Each record becomes an item with Name as its text and ID as its Qt::UserRole data, which
// currentData() and FindComboIndex later read.
void fillCombo(QComboBox *combo, const Sql &sql)
{
    combo->clear();
    std::unique_ptr<Recordset> rs;
    QString error;
    // On failure the combo has already been cleared, so it is left empty rather than showing an
    // earlier list.
    if (!AppContext.Adapter || !AppContext.Adapter->OpenData(rs, sql, error))
        return; // the adapter has said why; the list stays empty
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        combo->addItem(rs->text(QStringLiteral("Name")), rs->value(QStringLiteral("ID")));
    // No item is left chosen, so currentIndex() is -1 until a caller picks one; the save checks
    // test for exactly that.
    combo->setCurrentIndex(-1);
}

// Reads a figure back from the text the row displays, so the shown text is the only store of a
// line's quantity, price and IVA.
Decimal cell(const QTreeWidgetItem *row, int column) { return Decimal::readLeading(row->text(column)); }

/// The workstation's warehouse (POS/WHID); 0 when it is missing, empty, zero or not a number.
qint32 workstationWarehouse()
{
    bool ok = false;
    const qint32 id = Settings::GetSetting(QString::fromLatin1(Settings::Pos), QString::fromLatin1(Settings::WhId))
                          .trimmed()
                          .toInt(&ok);
    // toInt fails on an empty or non-numeric setting and yields ok false; a setting of "0" parses,
    // but still yields 0.
    return ok ? id : 0;
}
} // namespace

FrmInvoiceEdit::FrmInvoiceEdit(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmInvoiceEdit"));
    setWindowTitle(QStringLiteral("Factura"));

    // Read-only: a new invoice gets its date and rate from AppContext, and its number only once it
    // is posted.
    TxtID = lockedBox(this, "TxtID");
    TxtDate = lockedBox(this, "TxtDate");
    TxtCambio = lockedBox(this, "TxtCambio");
    // Disabled, so it acts only as a banner naming the document type; setIsNew and LoadInvoice
    // rewrite its text.
    CmdType = new QPushButton(QStringLiteral("F A C T U R A   D E   V E N D A"), this);
    CmdType->setObjectName(QStringLiteral("CmdType"));
    CmdType->setEnabled(false);
    CboClient = new QComboBox(this);
    CboClient->setObjectName(QStringLiteral("CboClient"));
    TxtContact = new QLineEdit(this);
    TxtContact->setObjectName(QStringLiteral("TxtContact"));
    TxtContact->setMaxLength(50);
    CboJob = new QComboBox(this);
    CboJob->setObjectName(QStringLiteral("CboJob"));
    CboWH = new QComboBox(this);
    CboWH->setObjectName(QStringLiteral("CboWH"));
    TxtNote = new QLineEdit(this);
    TxtNote->setObjectName(QStringLiteral("TxtNote"));
    TxtNote->setMaxLength(100);
    TxtNIF = new QLineEdit(this);
    TxtNIF->setObjectName(QStringLiteral("TxtNIF"));
    TxtNIF->setMaxLength(20);
    TxtNIF->setToolTip(QStringLiteral("NIF do cliente nesta factura: vazio para consumidor final"));
    CmdNewClient = new QPushButton(QStringLiteral("Novo cliente..."), this);
    CmdNewClient->setObjectName(QStringLiteral("CmdNewClient"));
    // Push buttons in a QDialog are auto-default by default, so Enter could click them. Turning
    // that off leaves Enter to the key filter, which edits the current line.
    CmdNewClient->setAutoDefault(false);
    CmdClient = new QPushButton(QStringLiteral("Corrigir NIF..."), this);
    CmdClient->setObjectName(QStringLiteral("CmdClient"));
    CmdClient->setAutoDefault(false);

    // Six columns. CmdType spans a whole row, and the client and job combos span three columns
    // each.
    auto *header = new QGridLayout;
    header->addWidget(new QLabel(QStringLiteral("Numero...."), this), 0, 0);
    header->addWidget(TxtID, 0, 1);
    header->addWidget(new QLabel(QStringLiteral("Data:"), this), 0, 2);
    header->addWidget(TxtDate, 0, 3);
    header->addWidget(new QLabel(QStringLiteral("Cambio:"), this), 0, 4);
    header->addWidget(TxtCambio, 0, 5);
    header->addWidget(CmdType, 1, 0, 1, 6);
    header->addWidget(new QLabel(QStringLiteral("Cliente"), this), 2, 0);
    header->addWidget(CboClient, 2, 1, 1, 3);
    header->addWidget(new QLabel(QStringLiteral("Referencia"), this), 2, 4);
    header->addWidget(TxtContact, 2, 5);
    header->addWidget(new QLabel(QStringLiteral("NIF"), this), 3, 0);
    header->addWidget(TxtNIF, 3, 1);
    header->addWidget(CmdNewClient, 3, 2);
    header->addWidget(CmdClient, 3, 3);
    header->addWidget(new QLabel(QStringLiteral("Job"), this), 4, 0);
    header->addWidget(CboJob, 4, 1, 1, 3);
    header->addWidget(new QLabel(QStringLiteral("Armazem"), this), 4, 4);
    header->addWidget(CboWH, 4, 5);
    header->addWidget(new QLabel(QStringLiteral("Descricao"), this), 5, 0);
    header->addWidget(TxtNote, 5, 1, 1, 5);

    // The three notes side by side: the form fits a 1366 x 768 screen.
    auto *notes = new QGroupBox(QStringLiteral("Notes"), this);
    auto *notesForm = new QHBoxLayout(notes);
    TxtNote1 = new QLineEdit(notes);
    TxtNote2 = new QLineEdit(notes);
    TxtNote3 = new QLineEdit(notes);
    // Counts from 1 to 3, giving TxtNote1..TxtNote3 their object names and "Note n" labels.
    // Stretch factor 1 makes the three boxes share the row's width equally.
    int n = 0;
    for (QLineEdit *box : {TxtNote1, TxtNote2, TxtNote3}) {
        ++n;
        box->setObjectName(QStringLiteral("TxtNote%1").arg(n));
        box->setMaxLength(100);
        notesForm->addWidget(new QLabel(QStringLiteral("Note %1").arg(n), notes));
        notesForm->addWidget(box, 1);
    }

    // A flat, single-selection list. Editing, stepping and deleting all act on the current item
    // and require it to be selected.
    LV = new QTreeWidget(this);
    LV->setObjectName(QStringLiteral("LV"));
    LV->setRootIsDecorated(false);
    LV->setAllColumnsShowFocus(true);
    LV->setSelectionMode(QAbstractItemView::SingleSelection);
    LV->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Descreçao"), QStringLiteral("Qtd"),
                         QStringLiteral("Preço inicial"), QStringLiteral("Preço Final"), QStringLiteral("IVA %"),
                         QStringLiteral("Total")});
    LV->header()->resizeSection(ColName, 260);
    LV->setMinimumHeight(120);

    // Totals and the Ficou balance sit on the left; the payments panel takes the remaining width
    // because its stretch factor is 1.
    auto *financia = new QGroupBox(QStringLiteral("Financia"), this);
    TxtBasicTotal = lockedBox(financia, "TxtBasicTotal");
    TxtIVA = lockedBox(financia, "TxtIVA");
    TxtFinalTotal = lockedBox(financia, "TxtFinalTotal");
    TxtFicou = lockedBox(financia, "TxtFicou");
    Payments = new InvoicePaymentsPanel(financia);
    auto *totals = new QFormLayout;
    totals->addRow(QStringLiteral("Total basico"), TxtBasicTotal);
    totals->addRow(QStringLiteral("IVA"), TxtIVA);
    totals->addRow(QStringLiteral("Total final"), TxtFinalTotal);
    auto *ficou = new QGroupBox(QStringLiteral("Ficou"), financia);
    (new QVBoxLayout(ficou))->addWidget(TxtFicou);
    auto *totalsColumn = new QVBoxLayout;
    totalsColumn->addLayout(totals);
    totalsColumn->addWidget(ficou);
    totalsColumn->addStretch();
    auto *financiaLayout = new QHBoxLayout(financia);
    financiaLayout->addLayout(totalsColumn);
    financiaLayout->addWidget(Payments, 1);

    LblInsert = tipLink(this, "LblInsert", "Insert");
    LblDelete = tipLink(this, "LblDelete", "Delete");
    LblDblClick = tipLink(this, "LblDblClick", "Dbl Click");
    CmdInsert = new QPushButton(QStringLiteral("..."), this);
    CmdInsert->setObjectName(QStringLiteral("CmdInsert"));
    CmdInsert->setAutoDefault(false);
    auto *tips = new QHBoxLayout;
    tips->addWidget(new QLabel(QStringLiteral("Novo produto:"), this));
    tips->addWidget(LblInsert);
    tips->addWidget(CmdInsert);
    tips->addWidget(new QLabel(QStringLiteral("Apagar linha:"), this));
    tips->addWidget(LblDelete);
    tips->addWidget(new QLabel(QStringLiteral("Editar linha:"), this));
    tips->addWidget(LblDblClick);
    tips->addStretch();
    tips->addWidget(new QLabel(QStringLiteral("O factura gravada nao pode ser alterada"), this));

    CmdSave = new QPushButton(QStringLiteral("S A L V A R    F A C T U R A"), this);
    CmdSave->setObjectName(QStringLiteral("CmdSave"));
    CmdSave->setAutoDefault(false);

    // LV alone gets stretch 1, so extra window height goes to the lines.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(notes);
    layout->addWidget(LV, 1);
    layout->addLayout(tips);
    layout->addWidget(financia);
    layout->addWidget(CmdSave);
    resize(1000, 680);

    // Owned by the form and used only by CmdSave_Click to post the draft.
    m_desk = std::make_unique<InvoiceDesk>();
    connect(CmdSave, &QPushButton::clicked, this, &FrmInvoiceEdit::CmdSave_Click);
    // The taxpayer number box shows the chosen client's; a number typed over it names this
    // invoice's buyer.
    connect(CboClient, &QComboBox::currentIndexChanged, this, [this] {
        // Any change of client, including one made in code, reloads the box with that client's
        // stored number and treats it as not typed. A typed number is therefore lost whenever the
        // client changes.
        TxtNIF->setText(CboClient->currentData(TaxIdRole).toString());
        m_taxIdTyped = false;
    });
    // textEdited fires only on user edits, not on setText, so the flag marks numbers the user
    // actually typed.
    connect(TxtNIF, &QLineEdit::textEdited, this, [this] { m_taxIdTyped = true; });
    // Passing ID 0 opens the client dialog on a new client.
    connect(CmdNewClient, &QPushButton::clicked, this, [this] { EditClient(0); });
    connect(CmdClient, &QPushButton::clicked, this, [this] {
        // Acts only when a client is chosen, so the dialog opens on an existing account.
        if (CboClient->currentIndex() >= 0)
            EditClient(CboClient->currentData().toInt());
    });
    connect(CmdInsert, &QPushButton::clicked, this, &FrmInvoiceEdit::AddLine);
    connect(LblInsert, &QLabel::linkActivated, this, &FrmInvoiceEdit::AddLine);
    connect(LblDelete, &QLabel::linkActivated, this, [this] {
        LV->setFocus();
        DeleteKey();
    });
    connect(LblDblClick, &QLabel::linkActivated, this, &FrmInvoiceEdit::EditLine);
    connect(LV, &QTreeWidget::itemDoubleClicked, this, &FrmInvoiceEdit::EditLine);
    // Any payment change refreshes totals and balance, which the payments panel's state source
    // reads back through m_totals.
    connect(Payments, &InvoicePaymentsPanel::PaymentsChanged, this, &FrmInvoiceEdit::Recalculate);
    // The panel calls this whenever it needs the form's state, so each field is read at call time.
    // The total is the one computed by the most recent Recalculate.
    Payments->SetStateSource([this] {
        InvoicePaymentsPanel::EditorState s;
        s.isNew = m_isNew;
        s.lineCount = LV->topLevelItemCount();
        s.total = m_totals.total;
        s.hasWarehouse = HasWarehouse();
        s.warehouseName = CboWH->currentText();
        return s;
    });

    // The form sees every key first.
    installEventFilter(this);
    // findChildren is recursive, so widgets inside the payments panel are filtered too; DeleteKey
    // relies on this to act on Payments->LvPayments. Only widgets existing now get the filter; the
    // picker, created later in OpenPicker, is not filtered.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

FrmInvoiceEdit::~FrmInvoiceEdit() = default;

// Called once, from the first setIsNew. The lists must exist before FindComboIndex can select the
// default client, job or warehouse.
void FrmInvoiceEdit::FillLists()
{
    FillClients();
    fillCombo(CboJob, "select * from Job where ID in (1, 4) order by ID");
    fillCombo(CboWH, "select * from WH where abs(Active) = 1 order by ID");
    Payments->FillLists();
    m_listsFilled = true;
}

// Separate from fillCombo because each client also carries its taxpayer number under TaxIdRole.
// clear() emits currentIndexChanged, so a refill also empties TxtNIF and resets m_taxIdTyped.
void FrmInvoiceEdit::FillClients()
{
    CboClient->clear();
    std::unique_ptr<Recordset> rs;
    QString error;
    if (!AppContext.Adapter
        || !AppContext.Adapter->OpenData(rs, "select * from Account where abs(Active) = 1 and AccounTypeID = 4 order by Name", error))
        return; // the adapter has said why; the list stays empty
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        CboClient->addItem(rs->text(QStringLiteral("Name")), rs->value(QStringLiteral("ID")));
        CboClient->setItemData(CboClient->count() - 1, rs->text(QStringLiteral("Contribuinte")), TaxIdRole);
    }
    CboClient->setCurrentIndex(-1);
}

void FrmInvoiceEdit::EditClient(qint32 accountId)
{
    FrmClient dialog(this);
    // A returned ID of 0 means no client was saved, and the form is left as it was.
    const qint32 id = dialog.Showdialog(accountId);
    if (id == 0)
        return;
    // The list is refilled so a new client, or a corrected taxpayer number, appears in it before
    // being selected.
    FillClients();
    CboClient->setCurrentIndex(FindComboIndex(CboClient, id));
    // Set explicitly as well: if the ID is not found, the index stays at -1 and the change signal
    // does not fire.
    TxtNIF->setText(CboClient->currentData(TaxIdRole).toString());
    m_taxIdTyped = false;
}

// true resets the form to a blank new invoice; false locks every input for viewing a stored one.
// Both clear lines, payments and notes first.
void FrmInvoiceEdit::setIsNew(bool value)
{
    if (!m_listsFilled)
        FillLists();
    m_isNew = value;
    // Cleared so a new invoice is never posted as billing a proforma shown earlier; only a
    // successful FromProforma sets it again.
    m_proformaId = 0;
    // A form reused for the next invoice starts from nothing: no line, payment or note of the
    // invoice it showed before may be carried into a new one.
    LV->clear();
    Payments->Clear();
    for (QLineEdit *box : {TxtNote1, TxtNote2, TxtNote3})
        box->clear();
    // Lines, payments, client and notes are all editable only on a new invoice. The lists are
    // re-enabled here because Posting_Posted disables the same set.
    for (QWidget *w : std::initializer_list<QWidget *>{CboClient, TxtContact, TxtNIF, CmdNewClient, CmdClient, CboJob, CboWH, TxtNote,
                                                       TxtNote1, TxtNote2, TxtNote3, LblInsert, LblDelete, LblDblClick,
                                                       CmdInsert, Payments})
        w->setEnabled(value);
    if (value) {
        TxtID->clear();
        TxtContact->clear();
        TxtNote->clear();
        CmdType->setText(QStringLiteral("F A C T U R A   D E   V E N D A"));
        // The default account is chosen through the combo, so the change signal also fills TxtNIF.
        // It is set again on the next line in case the index did not change.
        CboClient->setCurrentIndex(FindComboIndex(CboClient, AppContext.DefAccountID));
        TxtNIF->setText(CboClient->currentData(TaxIdRole).toString());
        m_taxIdTyped = false;
        // The first job in the list, or none when the list is empty.
        CboJob->setCurrentIndex(CboJob->count() > 0 ? 0 : -1);
        TxtDate->setText(DateText(AppContext.BusinessDate));
        TxtCambio->setText(PlainNumber(AppContext.ExchangeRate));
        CmdSave->setEnabled(true);
        Recalculate();
        TxtFinalTotal->setText(QStringLiteral("0.00"));
        TxtFicou->setText(QStringLiteral("0.00"));
        setWindowTitle(QStringLiteral("Nova factura"));
        const qint32 wh = workstationWarehouse();
        // With no workstation warehouse nothing is selected. HasWarehouse then stays false, so
        // OpenPicker and the save checks refuse until a warehouse is picked by hand.
        CboWH->setCurrentIndex(wh == 0 ? -1 : FindComboIndex(CboWH, wh));
        if (wh == 0)
            Ui::get().message(QStringLiteral("Default warehouse not set.\r\nPlease call your system administrator."));
    } else {
        CmdSave->setEnabled(false);
        setWindowTitle(QStringLiteral("Facturas detalhas"));
    }
}

// For a stored invoice, LoadInvoice reads m_invoiceId, so that field must hold the invoice's ID
// before this call. A new invoice opens straight away.
void FrmInvoiceEdit::Showdialog()
{
    if (!m_isNew) {
        // An invoice that cannot be loaded is said so, and the form does not open on nothing
        // (nor on the invoice it showed before).
        try {
            if (!LoadInvoice())
                return;
        } catch (const std::exception &e) {
            Ui::get().message(ErrorText(e), Ui::Icon::Error);
            return;
        }
    }
    // Modal: control returns only once the form closes.
    Ui::get().runModal(*this);
}

// Starts a new invoice and fills it from a proforma. Returns false, with a message shown, when the
// user declines to bill it again, the proforma has no lines, or the query throws.
bool FrmInvoiceEdit::FromProforma(qint32 proformaId)
{
    setIsNew(true);
    try {
        Sql invoiced;
        // min(ID) is null when no invoice carries this ProformaID; otherwise it gives the earliest
        // invoice that billed the proforma.
        invoiced << "select min(ID) as ID from Header where ProformaID = " << proformaId;
        Recordset before = AppContext.Adapter->query(invoiced);
        before.moveFirst();
        if (!before.isNull(QStringLiteral("ID"))
            && !Ui::get().ask(QStringLiteral("Esta proforma ja foi facturada (factura %1).\r\nFacturar de novo?")
                                  .arg(before.text(QStringLiteral("ID"))),
                              Ui::Icon::Question))
            return false;

        // The warehouse chosen by setIsNew, or 0 when none is chosen. Item price and IVA are
        // looked up in this warehouse only.
        const qint32 wh = CboWH->currentIndex() >= 0 ? CboWH->currentData().toInt() : 0;
        Sql q;
        // The left join keeps proforma lines whose item has no row in the warehouse. The subquery
        // finds the lowest-ID active type-4 account whose Name equals the trimmed ClientName.
        q << "select p.*, w.Price as ItemPrice, coalesce(w.IVAPercent, 0) as IVAPercent,"
             " (select a.ID from Account a where a.AccounTypeID = 4 and abs(a.Active) = 1"
             "   and a.Name = btrim(p.ClientName) order by a.ID limit 1) as AccountID"
             " from VwProforma p left join VwWhItem w on w.ID = p.ItemID and w.WhID = " << wh
          << " where p.ID = " << proformaId << " order by p.LineID";
        Recordset rs = AppContext.Adapter->query(q);
        if (rs.recordCount() == 0) {
            Ui::get().message(QStringLiteral("O proforma %1 noa existe.").arg(proformaId), Ui::Icon::Warning);
            return false;
        }
        rs.moveFirst();
        // With no matching account the client stays the default picked by setIsNew.
        if (!rs.isNull(QStringLiteral("AccountID")))
            CboClient->setCurrentIndex(FindComboIndex(CboClient, rs.value(QStringLiteral("AccountID"))));
        // The header fields come from the first row; every row repeats them, one row per proforma
        // line.
        TxtContact->setText(rs.text(QStringLiteral("ClientName")).left(TxtContact->maxLength()));
        TxtNote->setText(rs.text(QStringLiteral("Note")).left(TxtNote->maxLength()));
        TxtNote1->setText(rs.text(QStringLiteral("Note1")).left(TxtNote1->maxLength()));
        TxtNote2->setText(rs.text(QStringLiteral("Note2")).left(TxtNote2->maxLength()));
        TxtNote3->setText(rs.text(QStringLiteral("Note3")).left(TxtNote3->maxLength()));
        // The cursor is still on the first row, so that row also yields a line.
        for (; !rs.eof(); rs.moveNext()) {
            // The proforma's quantity and price as stored; the IVA the item carries today.
            auto *row = new QTreeWidgetItem(LV);
            row->setData(ColCode, Qt::UserRole, rs.value(QStringLiteral("ItemID")));
            row->setText(ColCode, rs.text(QStringLiteral("Code")));
            row->setText(ColName, rs.text(QStringLiteral("Name")));
            row->setText(ColQty, rs.decimal(QStringLiteral("Qty")).toString());
            // When the item is missing from the warehouse, the initial price falls back to the
            // proforma's own price.
            row->setText(ColItemPrice, rs.isNull(QStringLiteral("ItemPrice")) ? rs.decimal(QStringLiteral("Price")).toString()
                                                                            : rs.decimal(QStringLiteral("ItemPrice")).toString());
            row->setText(ColFinalPrice, rs.decimal(QStringLiteral("Price")).toString());
            // IVA is carried only when ApplyIVA is 1; otherwise each line gets 0% and adds no tax.
            row->setText(ColIVA, AppContext.ApplyIVA == 1 ? rs.decimal(QStringLiteral("IVAPercent")).toString()
                                                          : QStringLiteral("0"));
            // No stored roles are set, so this computed total is the one that counts toward the
            // invoice.
            SetLineTotal(row);
            // StepQuantity reads ColCode's tip as the row's stock. Proforma rows get a fixed
            // figure here, since no stock figure comes from the picker.
            for (int c = ColCode; c <= ColTotal; ++c)
                row->setToolTip(c, QStringLiteral("1000000000"));
        }
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
        // The form returns to a blank new invoice, so no half-filled lines from the proforma
        // remain.
        setIsNew(true);
        return false;
    }
    // Set only after success. CmdSave_Click passes it in the draft so the posted invoice records
    // the proforma.
    m_proformaId = proformaId;
    setWindowTitle(QStringLiteral("Nova factura (proforma %1)").arg(proformaId));
    StripeList(LV);
    Recalculate();
    return true;
}

// Shows stored invoice m_invoiceId from VwFullInvoice, one row per line ordered by LineID, with
// the header taken from the first row. Returns false, with a message shown, when the view cannot
// be opened or has no rows; the form is then left empty.
bool FrmInvoiceEdit::LoadInvoice()
{
    LV->clear();
    Payments->Clear();
    // A form reused for another invoice shows nothing of the one before, whatever the load gives.
    TxtID->clear();
    TxtContact->clear();
    TxtNote->clear();
    for (QLineEdit *box : {TxtNote1, TxtNote2, TxtNote3})
        box->clear();
    for (QComboBox *list : {CboClient, CboJob, CboWH})
        list->setCurrentIndex(-1);
    CmdSave->setEnabled(false);
    // Totals are refreshed after clearing, so a failed load shows an empty invoice rather than the
    // last one's figures.
    Recalculate();
    Sql q;
    q << "select * from VwFullInvoice where ID = " << m_invoiceId << " order by LineID";
    std::unique_ptr<Recordset> rs;
    QString error;
    if (!AppContext.Adapter->OpenData(rs, q, error)) {
        Ui::get().message(error, Ui::Icon::Warning);
        return false;
    }
    if (rs->recordCount() == 0) {
        Ui::get().message(QStringLiteral("A factura %1 noa existe.").arg(m_invoiceId), Ui::Icon::Warning);
        return false;
    }
    {
        rs->moveFirst();
        TxtID->setText(rs->text(QStringLiteral("ID")));
        TxtDate->setText(DateText(rs->value(QStringLiteral("Date")).toDate()));
        // Type 1 shows as a sale; any other type shows as a sales return.
        CmdType->setText(rs->number(QStringLiteral("InvoiceTypeID")) == 1 ? SaleType : QStringLiteral("DEV. DE VENDA"));
        // Selecting the client fires the change signal, which puts the client's current number in
        // TxtNIF. The stored CustomerTaxID must therefore be written after this, as it is below.
        CboClient->setCurrentIndex(FindComboIndex(CboClient, rs->value(QStringLiteral("AccountID"))));
        CboJob->setCurrentIndex(FindComboIndex(CboJob, rs->value(QStringLiteral("JobID"))));
        CboWH->setCurrentIndex(FindComboIndex(CboWH, rs->value(QStringLiteral("WhID"))));
        TxtContact->setText(rs->text(QStringLiteral("ContactName")));
        TxtNote->setText(rs->text(QStringLiteral("Note")));
        TxtCambio->setText(rs->decimal(QStringLiteral("Cambio")).toString());
        TxtNote1->setText(rs->text(QStringLiteral("Note1")));
        TxtNote2->setText(rs->text(QStringLiteral("Note2")));
        TxtNote3->setText(rs->text(QStringLiteral("Note3")));
        TxtNIF->setText(rs->text(QStringLiteral("CustomerTaxID")));
        for (; !rs->eof(); rs->moveNext()) {
            auto *row = new QTreeWidgetItem(LV);
            // Here the key is the stored LineID, not the item ID.
            row->setData(ColCode, Qt::UserRole, rs->value(QStringLiteral("LineID")));
            row->setText(ColCode, rs->text(QStringLiteral("Code")));
            row->setText(ColName, rs->text(QStringLiteral("Name")));
            row->setText(ColQty, rs->decimal(QStringLiteral("Qty")).toString());
            row->setText(ColItemPrice, rs->decimal(QStringLiteral("OfficePrice")).toString());
            row->setText(ColFinalPrice, rs->decimal(QStringLiteral("SellingPrice")).toString());
            row->setText(ColIVA, rs->decimal(QStringLiteral("TaxPercentage")).toString());
            // A stored invoice shows the figures it was stored with.
            row->setData(ColTotal, StoredNetRole, rs->decimal(QStringLiteral("LineNet")).toString());
            row->setData(ColTotal, StoredTaxRole, rs->decimal(QStringLiteral("TaxAmount")).toString());
            row->setText(ColTotal, rs->decimal(QStringLiteral("LineTotal")).toString());
        }
        // Loads the invoice's payments; the warehouse name is passed as the combo currently shows
        // it.
        Payments->Load(m_invoiceId, CboWH->currentText());
    }
    CmdSave->setEnabled(false);
    StripeList(LV);
    Recalculate(); // the total shown is the sum of the lines
    return true;
}

// One entry per row, in list order: quantity, final price and IVA read from the cells, plus the
// stored figures when the row has them.
QList<InvoiceLineValues> FrmInvoiceEdit::LineValues() const
{
    QList<InvoiceLineValues> out;
    for (int i = 0; i < LV->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = LV->topLevelItem(i);
        InvoiceLineValues line{cell(row, ColQty), cell(row, ColFinalPrice), cell(row, ColIVA), std::nullopt};
        if (row->data(ColTotal, StoredNetRole).isValid())
            line.stored = LineFigures{Decimal::readLeading(row->data(ColTotal, StoredNetRole).toString()),
                                      Decimal::readLeading(row->data(ColTotal, StoredTaxRole).toString()), cell(row, ColTotal)};
        out << line;
    }
    return out;
}

// Totals, tax and the paying balance come from InvoiceTotals::of. A negative balance is shown in
// red, a zero or positive one in blue.
void FrmInvoiceEdit::Recalculate()
{
    m_totals = InvoiceTotals::of(LineValues(), Payments->Amounts());
    TxtFinalTotal->setText(m_totals.total.toAmountText());
    TxtFicou->setText(m_totals.balance.toAmountText());
    TxtFicou->setStyleSheet(m_totals.balance.isNegative() ? QStringLiteral("color: red;")
                                                          : QStringLiteral("color: blue;"));
    TxtIVA->setText(m_totals.iva.toAmountText());
    TxtBasicTotal->setText(m_totals.basic.toAmountText());
}

void FrmInvoiceEdit::SetLineTotal(QTreeWidgetItem *row)
{
    // Only the displayed total is written; stored roles, where present, are left as they were.
    row->setText(ColTotal, LineFigures::of(cell(row, ColQty), cell(row, ColFinalPrice), cell(row, ColIVA)).total.toString());
}

// A selected entry with non-empty text; an index alone is not taken as enough.
bool FrmInvoiceEdit::HasWarehouse() const { return CboWH->currentIndex() >= 0 && !CboWH->currentText().isEmpty(); }

void FrmInvoiceEdit::AddLine()
{
    // Lines can be added only while the invoice is new, the same rule the key filter's Insert
    // follows.
    if (!m_isNew)
        return;
    OpenPicker(QString(), Decimal(), Decimal());
}

void FrmInvoiceEdit::EditLine()
{
    QTreeWidgetItem *row = LV->currentItem();
    // The current item must also be selected, so a row that only has keyboard focus is not
    // reopened.
    if (!m_isNew || !row || !row->isSelected())
        return;
    // The picker opens prefilled with the row's code, quantity and final price; its result
    // replaces this row.
    OpenPicker(row->text(ColCode), cell(row, ColQty), cell(row, ColFinalPrice));
}

void FrmInvoiceEdit::OpenPicker(const QString &code, const Decimal &qty, const Decimal &price)
{
    // Items and prices are per warehouse, so no picker opens without one.
    if (!HasWarehouse()) {
        Ui::get().message(QStringLiteral("Seleciona armazem primeiro."), Ui::Icon::Warning);
        return;
    }
    // Created on first use and reused until ReleasePicker drops it. Signals are connected only
    // here, so a reused picker never carries duplicate connections.
    if (!ObjItem) {
        ObjItem = new FrmSelectItem_B(this);
        connect(ObjItem, &FrmSelectItem_B::SelectComplete, this,
                [this](qint32 id, const QString &code, const QString &name, const QString &, const Decimal &itemPrice,
                       const Decimal &sellingPrice, const Decimal &qty, bool isNewLine, const Decimal &,
                       const Decimal &restQty, const Decimal &iva) {
                    ObjItem_SelectComplete(id, code, name, itemPrice, sellingPrice, qty, isNewLine, restQty, iva);
                });
        // Cancelling drops the picker, as a completed pick does.
        connect(ObjItem, &FrmSelectItem_B::Cancelar, this, &FrmInvoiceEdit::ReleasePicker);
    }
    ObjItem->setWhID(CboWH->currentData().toDouble());
    ObjItem->Showdialog(code, qty, price);
}

void FrmInvoiceEdit::ReleasePicker()
{
    if (ObjItem) {
        ObjItem->deleteLater(); // it is still closing itself
        // Cleared at once so the next OpenPicker builds a fresh picker with fresh connections.
        ObjItem = nullptr;
    }
}

// Places the picker's result in the list: a new row, or the current row when editing. It then
// refreshes totals and striping.
void FrmInvoiceEdit::ObjItem_SelectComplete(qint32 ItemID, const QString &ItemCode, const QString &ItemName,
                                            const Decimal &ItemPrice, const Decimal &SellingPrice, const Decimal &Qty,
                                            bool IsNewLine, const Decimal &RestQty, const Decimal &IVAPercent)
{
    for (int i = 0; i < LV->topLevelItemCount(); ++i) {
        // Any row already holding this ID stops the pick, the row being edited included.
        if (LV->topLevelItem(i)->data(ColCode, Qt::UserRole).toInt() == ItemID) {
            Ui::get().message(QStringLiteral("Item already exists."), Ui::Icon::Warning);
            return;
        }
    }
    // When editing with no current item nothing is written.
    QTreeWidgetItem *row = IsNewLine ? new QTreeWidgetItem(LV) : LV->currentItem();
    if (!row)
        return;
    // The picker's numbers, as the invoice line will store them.
    row->setData(ColCode, Qt::UserRole, ItemID);
    row->setText(ColCode, ItemCode);
    row->setText(ColName, ItemName);
    // Quantity, price and IVA are rounded to Decimal's scales, so the shown text is what
    // LineValues and the draft will read back.
    row->setText(ColQty, Qty.rounded(Decimal::QtyScale).toString());
    row->setText(ColItemPrice, ItemPrice.toString());
    row->setText(ColFinalPrice, SellingPrice.rounded(Decimal::PriceScale).toString());
    row->setText(ColIVA, IVAPercent.rounded(Decimal::RateScale).toString());
    SetLineTotal(row);
    // The picker's remaining stock goes on every cell; StepQuantity reads the one on ColCode.
    for (int c = ColCode; c <= ColTotal; ++c)
        row->setToolTip(c, RestQty.toString());
    LV->setCurrentItem(row);
    // Released before Recalculate, since the picker is finished once its result is placed.
    ReleasePicker();
    Recalculate();
    StripeList(LV);
}

// Right arrow adds delta 1 and left arrow subtracts it. StepLineQty changes qty in place and
// reports one of three outcomes.
void FrmInvoiceEdit::StepQuantity(int delta)
{
    QTreeWidgetItem *row = LV->currentItem();
    // A stored invoice's figures are what the server stored: only a new one changes.
    if (!m_isNew || !row || !row->isSelected())
        return;
    // The row's tip is the stock figure the picker gave.
    Decimal qty = cell(row, ColQty);
    switch (StepLineQty(qty, delta, Decimal::readLeading(row->toolTip(ColCode)))) {
    case QtyStep::Unchanged:
        return;
    case QtyStep::NoStock:
        Ui::get().message(QStringLiteral("Qty not exists."), Ui::Icon::Warning);
        return;
    case QtyStep::Stepped:
        break;
    }
    // Only a Stepped quantity reaches here: it is written back, the line total recomputed, then
    // the invoice totals.
    row->setText(ColQty, qty.toString());
    SetLineTotal(row);
    Recalculate();
}

// Deletes from whichever list has focus: an invoice line from LV, or the selected payment from the
// payments panel. The Delete link focuses LV first, so the link always removes a line.
void FrmInvoiceEdit::DeleteKey()
{
    if (!m_isNew)
        return;
    if (focusWidget() == LV) {
        QTreeWidgetItem *row = LV->currentItem();
        if (LV->topLevelItemCount() == 0 || !row || !row->isSelected())
            return;
        // Deleting a QTreeWidgetItem removes it from its tree, so the row count and totals drop at
        // once.
        delete row;
        Recalculate();
        StripeList(LV);
    } else if (focusWidget() == Payments->LvPayments) {
        Payments->RemoveSelected();
    }
}

// Filters key presses for the form and all its children. A handled key returns true, so the
// watched widget never receives it.
bool FrmInvoiceEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    try {
        switch (key->key()) {
        case Qt::Key_Escape:
            // Escape closes the form without saving, from any widget.
            reject();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter from any widget opens the current line for editing rather than reaching the
            // focused widget.
            EditLine();
            return true;
        case Qt::Key_Delete:
            DeleteKey();
            return true;
        case Qt::Key_Insert:
            AddLine();
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right:
            // Arrows step the quantity only in the line list; elsewhere they pass through, so text
            // cursors still move.
            if (watched == LV && focusWidget() == LV) {
                StepQuantity(key->key() == Qt::Key_Right ? 1 : -1);
                return true;
            }
            break;
        default:
            break;
        }
    } catch (const std::exception &e) {
        // Any exception thrown while handling a key is shown, and the program ends.
        Ui::get().message(ErrorText(e));
        Ui::get().endProgram();
    }
    return QDialog::eventFilter(watched, event);
}

// Checks the form with CheckSave, stopping at the first failing rule, and focuses the widget it
// names. If the form would otherwise post, it also checks the taxpayer number. It then builds an
// InvoiceDraft and posts it through InvoiceDesk. CmdSave is re-enabled on every path that does not
// end in a stored invoice.
void FrmInvoiceEdit::CmdSave_Click()
{
    // Disabled first so a second click cannot post the same invoice twice while this one runs.
    CmdSave->setEnabled(false);
    // The balance in the save state must reflect the current lines and payments.
    Recalculate();
    InvoiceSaveState state;
    state.hasAccount = CboClient->currentIndex() >= 0;
    state.reference = TxtContact->text();
    state.hasJob = CboJob->currentIndex() >= 0;
    state.hasWarehouse = HasWarehouse();
    state.note = TxtNote->text();
    state.lineCount = LV->topLevelItemCount();
    state.balance = m_totals.balance;
    const SaveStep step = CheckSave(state);
    if (step == SaveStep::Post) {
        // The taxpayer number is checked only once every other rule passes, so the earlier steps'
        // messages come first.
        if (const QString problem = TaxNumber::problem(TxtNIF->text()); !problem.isEmpty()) {
            Ui::get().message(problem, Ui::Icon::Warning);
            TxtNIF->setFocus();
            CmdSave->setEnabled(true);
            return;
        }
    }
    if (step != SaveStep::Post) {
        QWidget *focus = nullptr;
        switch (step) {
        case SaveStep::NoAccount: focus = CboClient; break;
        case SaveStep::NoReference: focus = TxtContact; break;
        case SaveStep::NoJob: focus = CboJob; break;
        case SaveStep::NoWarehouse: focus = CboWH; break;
        case SaveStep::NoNote: focus = TxtNote; break;
        default: break;
        }
        // Missing reference, no lines, credit sale and overpayment show a warning icon; the other
        // steps show an information icon.
        const bool warning = step == SaveStep::NoReference || step == SaveStep::NoLines
                             || step == SaveStep::CreditSale || step == SaveStep::OverPaid;
        Ui::get().message(SaveMessage(step), warning ? Ui::Icon::Warning : Ui::Icon::Information);
        if (focus)
            focus->setFocus();
        CmdSave->setEnabled(true);
        return;
    }

    InvoiceDraft draft;
    draft.accountId = CboClient->currentData().toInt();
    draft.reference = TxtContact->text();
    draft.userId = AppContext.UserID;
    draft.note = TxtNote->text();
    draft.jobId = CboJob->currentData().toInt();
    draft.whId = CboWH->currentData().toInt();
    draft.note1 = TxtNote1->text();
    draft.note2 = TxtNote2->text();
    draft.note3 = TxtNote3->text();
    // Buyer fields go into the draft only when TypedBuyer returns one, from the typed flag, the
    // box's number, the client's stored number, the client's name and the reference.
    if (const std::optional<InvoiceBuyer> buyer = TypedBuyer(m_taxIdTyped, TxtNIF->text(), CboClient->currentData(TaxIdRole).toString(),
                                                             CboClient->currentText(), TxtContact->text())) {
        draft.customerTaxId = buyer->taxId;
        draft.customerName = buyer->name;
    }
    for (int i = 0; i < LV->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = LV->topLevelItem(i);
        // Each line sends its item ID, quantity and final price; the draft carries no IVA or
        // totals.
        draft.lines << InvoiceDraft::Line{row->data(ColCode, Qt::UserRole).toInt(), cell(row, ColQty),
                                          cell(row, ColFinalPrice)};
    }
    draft.payments = Payments->Payments();
    draft.proformaId = m_proformaId;
    const PostingOutcome outcome = m_desk->save(draft);
    // Only a Stored outcome locks the form as posted.
    if (outcome.state == PostingOutcome::State::Stored)
        Posting_Posted(outcome.documentId);
    else
        CmdSave->setEnabled(true); // the reason was shown; saving again first asks about a lost commit
}

// Locks the form on the posted invoice and reports it through SaveComplete. It then prints:
// through the display-option dialog when ShowComplexInvoiceOption is set, otherwise by counting
// the print and showing report A003.
void FrmInvoiceEdit::Posting_Posted(qint32 invoiceId)
{
    CmdSave->setEnabled(false);
    Recalculate();
    // Copied before locking, so the emitted total matches what was posted.
    const InvoiceTotals totals = m_totals;
    const QString account = CboClient->currentText(), job = CboJob->currentText(), wh = CboWH->currentText();
    const QString contact = TxtContact->text(), note = TxtNote->text();
    // Locked as a stored invoice, still showing what was saved.
    m_isNew = false;
    for (QWidget *w : std::initializer_list<QWidget *>{CboClient, TxtContact, TxtNIF, CmdNewClient, CmdClient, CboJob, CboWH, TxtNote,
                                                       TxtNote1, TxtNote2, TxtNote3, LblInsert, LblDelete, LblDblClick,
                                                       CmdInsert, Payments})
        w->setEnabled(false);
    setWindowTitle(QStringLiteral("Facturas detalhas"));
    TxtID->setText(QString::number(invoiceId));
    // The form now refers to the stored invoice, as LoadInvoice would.
    m_invoiceId = invoiceId;

    emit SaveComplete(invoiceId, AppContext.BusinessDate, SaleType, account, job, wh, contact, note, totals.total,
                      AppContext.UserName);

    if (AppContext.ShowComplexInvoiceOption) {
        FrmInvoiceDisplayoption choice(this);
        choice.Run(invoiceId, true, false);
    } else {
        // The print is counted before the report is shown.
        DocumentPrint::count(DocumentPrint::Kind::Invoice, invoiceId);
        Sql q;
        q << "select * from VwFullInvoice where ID = " << invoiceId;
        ShowReport(QStringLiteral("A003"), q);
    }
}
