/*
 * Dialog that edits a proforma. It loads the header and lines when m_proformaId is set, adds lines
 * through the item picker, removes them with Delete, keeps the total box in step through
 * recalculate, and saves through ProformaStore. m_lines and the rows of LvLines run in parallel,
 * row i being line i, so every add and every removal changes both. Each save first settles
 * m_pending, so a save whose commit went unanswered is resolved before another is sent. A
 * successful save counts a print, shows the proforma report, accepts the dialog and then emits
 * SaveComplete with the id.
 */
#include "FrmProformaEdit.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasReport.h"
#include "DbError.h"
#include "DocumentPrint.h"
#include "FrmSelectItem_B.h"
#include "Recordset.h"
#include "Ui.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

/// The picker reports its figures as it carries them; a line keeps them exact.
[[maybe_unused]] Decimal exact(const Decimal &value) { return value; }
// Picker figures that arrive as double go through Decimal::fromVariant; Decimal ones pass through
// the other overload unchanged, and the lambda's auto parameters choose between the two.
Decimal exact(double value) { return Decimal::fromVariant(value); }

QLineEdit *textBox(const char *name)
{
    auto *box = new QLineEdit;
    box->setObjectName(QLatin1String(name));
    box->setMaxLength(255); // the columns of Proforma
    return box;
}

} // namespace

FrmProformaEdit::FrmProformaEdit(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmProformaEdit"));
    setWindowTitle(QStringLiteral("EDITAR PROFORMA"));

    TxtCliente = textBox("TxtCliente");
    TxtNote = textBox("TxtNote");
    LvLines = new QTreeWidget;
    LvLines->setObjectName(QStringLiteral("LvLines"));
    LvLines->setRootIsDecorated(false);
    LvLines->setSelectionMode(QAbstractItemView::SingleSelection);
    LvLines->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Descr"), QStringLiteral("Qtd"), QStringLiteral("Preco"),
                              QStringLiteral("IVA %"), QStringLiteral("Total")});
    LvLines->header()->resizeSection(0, 100);
    LvLines->header()->resizeSection(1, 250); // the total stays in view beside the IVA rate
    TxtNote1 = textBox("TxtNote1");
    TxtNote2 = textBox("TxtNote2");
    TxtNote3 = textBox("TxtNote3");
    TxtTotal = new QLineEdit(QStringLiteral("0.00"));
    TxtTotal->setObjectName(QStringLiteral("TxtTotal"));
    TxtTotal->setReadOnly(true);
    TxtTotal->setAlignment(Qt::AlignRight);
    CmdAddItem = new QPushButton(QStringLiteral("NOVO ITEN"));
    CmdAddItem->setObjectName(QStringLiteral("CmdAddItem"));
    CmdSaveAs = new QPushButton(QStringLiteral("Save As New Proforma"));
    CmdSaveAs->setObjectName(QStringLiteral("CmdSaveAs"));
    CmdSave = new QPushButton(QStringLiteral("Guardar"));
    CmdSave->setObjectName(QStringLiteral("CmdSave"));
    // With no auto-default button, Enter in a text box presses none of the three.
    for (QPushButton *b : {CmdAddItem, CmdSaveAs, CmdSave})
        b->setAutoDefault(false);

    auto *head = new QFormLayout;
    head->addRow(QStringLiteral("Cliente"), TxtCliente);
    head->addRow(QStringLiteral("Descrecao"), TxtNote);
    auto *notes = new QGroupBox(QStringLiteral("Notes"));
    auto *notesForm = new QFormLayout(notes);
    notesForm->addRow(QStringLiteral("Note 1"), TxtNote1);
    notesForm->addRow(QStringLiteral("Note 2"), TxtNote2);
    notesForm->addRow(QStringLiteral("Note 3"), TxtNote3);
    auto *total = new QGroupBox(QStringLiteral("Total"));
    auto *totalLayout = new QVBoxLayout(total);
    totalLayout->addWidget(TxtTotal);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(notes, 1);
    bottom->addWidget(total);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CmdAddItem);
    buttons->addStretch(1);
    buttons->addWidget(CmdSaveAs);
    buttons->addWidget(CmdSave);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(LvLines, 1);
    layout->addLayout(bottom);
    layout->addLayout(buttons);
    resize(780, 560);

    connect(CmdAddItem, &QPushButton::clicked, this, &FrmProformaEdit::CmdAddItem_Click);
    connect(CmdSave, &QPushButton::clicked, this, &FrmProformaEdit::CmdSave_Click);
    connect(CmdSaveAs, &QPushButton::clicked, this, &FrmProformaEdit::CmdSaveAs_Click);
    // The filter takes the Delete key on the lines list, see eventFilter.
    LvLines->installEventFilter(this);
}

FrmProformaEdit::~FrmProformaEdit() = default;

void FrmProformaEdit::Showdialog()
{
    // An id of 0 means a new proforma, with nothing to load.
    const bool stored = m_proformaId != 0;
    if (stored && !loadProforma())
        return; // said why; the editor does not open on a proforma it could not read
    // Save As is offered only for a proforma that already exists.
    CmdSaveAs->setVisible(stored);
    CmdSaveAs->setEnabled(stored);
    CmdSave->setVisible(true);
    CmdSave->setEnabled(true);
    Ui::get().runModal(*this);
}

bool FrmProformaEdit::loadProforma()
{
    try {
        // The header with its notes from the proforma itself, so that a save keeps them.
        Sql head;
        head << "select * from Proforma where ID = " << m_proformaId;
        Recordset p = AppContext.Adapter->query(head);
        // The DbError is caught below, shown to the user, and the editor stays closed.
        if (p.recordCount() == 0)
            throw DbError(QStringLiteral("O proforma %1 noa existe.").arg(m_proformaId));
        p.moveFirst();
        TxtCliente->setText(p.text(QStringLiteral("ClientName")));
        TxtNote->setText(p.text(QStringLiteral("Note")));
        TxtNote1->setText(p.text(QStringLiteral("Note1")));
        TxtNote2->setText(p.text(QStringLiteral("Note2")));
        TxtNote3->setText(p.text(QStringLiteral("Note3")));
        Sql body;
        body << "select * from VwProforma where ID = " << m_proformaId << " order by LineID";
        Recordset rs = AppContext.Adapter->query(body);
        // Rows are appended in LineID order, so row i matches line i of m_lines.
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            ProformaLine line;
            line.itemId = rs.value(QStringLiteral("ItemID")).toInt();
            line.code = rs.text(QStringLiteral("Code"));
            // Name and pack are joined with no separator, the same as for lines added from the
            // picker.
            line.descr = rs.text(QStringLiteral("Name")) + rs.text(QStringLiteral("Pack"));
            line.qty = rs.decimal(QStringLiteral("Qty"));
            line.price = rs.decimal(QStringLiteral("Price"));
            line.rate = rs.decimal(QStringLiteral("TaxPercentage"));
            addLine(line);
        }
        // The total is worked out once, after all the lines are in.
        recalculate();
        return true;
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
        return false;
    }
}

void FrmProformaEdit::addLine(const ProformaLine &line)
{
    auto *row = new QTreeWidgetItem(LvLines);
    row->setText(0, line.code);
    // The item id travels in the UserRole data of column 0.
    row->setData(0, Qt::UserRole, line.itemId);
    row->setText(1, line.descr);
    row->setText(2, line.qty.toString());
    row->setText(3, line.price.toString());
    row->setText(4, line.rate.toString());
    row->setText(5, line.total().toFixed(Decimal::AmountScale));
    for (int c = 2; c <= 5; ++c)
        row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    // Appended last, keeping the list index equal to the row's top-level index.
    m_lines << line;
}

void FrmProformaEdit::recalculate()
{
    // The total comes from the same document that saving checks and sends.
    const Decimal total = document().total();
    TxtTotal->setText(total.toAmountText());
    // The exact Decimal is stored under "tag" beside the formatted text.
    TxtTotal->setProperty("tag", QVariant::fromValue(total));
}

ProformaDocument FrmProformaEdit::document() const
{
    ProformaDocument doc;
    doc.clientName = TxtCliente->text();
    doc.note = TxtNote->text();
    doc.note1 = TxtNote1->text();
    doc.note2 = TxtNote2->text();
    doc.note3 = TxtNote3->text();
    doc.lines = m_lines;
    return doc;
}

void FrmProformaEdit::CmdAddItem_Click()
{
    // WhID stays 0: a proforma may offer anything in the catalogue.
    FrmSelectItem_B ObjLine(this);
    // The dialog is a local object, so this connection ends when it is destroyed.
    connect(&ObjLine, &FrmSelectItem_B::SelectComplete, this,
            [this](qint32 ItemID, const QString &ItemCode, const QString &ItemName, const QString &ItemPack, auto,
                   auto SellingPrice, auto Qty, auto...) {
                // Every choice is a new line, even for an item already on the proforma.
                ProformaLine line;
                line.itemId = ItemID;
                line.code = ItemCode;
                line.descr = ItemName + ItemPack;
                // The quantity and the price are rounded to their own scales before the line keeps
                // them.
                line.qty = exact(Qty).rounded(Decimal::QtyScale);
                line.price = exact(SellingPrice).rounded(Decimal::PriceScale);
                // The picker offers the catalogue without a warehouse, and so without IVA: the
                // proforma quotes the item's IVA as an invoice would charge it.
                try {
                    line.rate = ProformaStore::itemRate(ItemID);
                } catch (const std::exception &e) {
                    Ui::get().message(ErrorText(e), Ui::Icon::Warning);
                    // No line is added when the item's IVA rate cannot be read.
                    return;
                }
                addLine(line);
                recalculate();
            });
    ObjLine.Showdialog(QString(), 0, 0);
}

bool FrmProformaEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LvLines && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        QTreeWidgetItem *row = LvLines->currentItem();
        // Only a row that is both current and selected is removed.
        if (row && row->isSelected()) {
            // The row's index is its position in m_lines, by the parallel order the dialog keeps.
            m_lines.removeAt(LvLines->indexOfTopLevelItem(row));
            delete row;
            recalculate();
        }
        // Delete is consumed even when no row is removed, so the list never handles it itself.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FrmProformaEdit::keyPressEvent(QKeyEvent *event)
{
    // The form has no Esc: only its close box leaves it without saving.
    if (event->key() == Qt::Key_Escape) {
        // Accepting and returning keeps QDialog from rejecting the dialog on Esc.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FrmProformaEdit::CmdSave_Click()
{
    // check returns a message only when the document cannot be saved.
    if (const auto problem = document().check()) {
        Ui::get().message(*problem, Ui::Icon::Warning);
        return;
    }
    // A stored proforma is updated in place; a new one is inserted.
    const bool stored = m_proformaId != 0;
    if (Ui::get().ask(stored ? QStringLiteral("Save changes to this proforma ?") : QStringLiteral("Are you sure ?"),
                      Ui::Icon::Question))
        save(!stored);
}

void FrmProformaEdit::CmdSaveAs_Click()
{
    if (const auto problem = document().check()) {
        Ui::get().message(*problem, Ui::Icon::Warning);
        return;
    }
    if (Ui::get().ask(QStringLiteral("Are you sure that you want to save this proforma as a new one?"), Ui::Icon::Question))
        save(true);
}

bool FrmProformaEdit::save(bool asNew)
{
    ProformaDocument doc = document();
    QString error;
    qint32 id = m_proformaId;
    // A save whose commit went unanswered is asked about first, so that saving again never
    // issues a second signed proforma.
    switch (m_pending.settle(id)) {
    // The earlier outcome is still unknown: nothing is sent and the dialog stays open.
    case PendingPosting::Settled::Unknown:
        return false;
    case PendingPosting::Settled::Stored:
        // The earlier save was stored after all: the proforma is printed with id as settle left
        // it, with no new insert or update.
        break;
    case PendingPosting::Settled::Clear: {
        // begin gives this attempt its key, and ended below records how the attempt went.
        doc.key = m_pending.begin();
        bool unknown = false;
        if (asNew)
            id = ProformaStore::Insert(doc, AppContext.BusinessDate, error, &unknown);
        else
            id = ProformaStore::Update(id, doc, AppContext.BusinessDate, error, &unknown);
        PostingOutcome outcome;
        // A non-zero id means stored; zero with the unknown flag set means the commit went
        // unanswered, otherwise refused.
        outcome.state = id != 0 ? PostingOutcome::State::Stored
                                : (unknown ? PostingOutcome::State::Unknown : PostingOutcome::State::Refused);
        m_pending.ended(outcome);
        if (id == 0) {
            // Nothing was written (or nobody can say yet): the form stays open for another try.
            Ui::get().message(error, Ui::Icon::Warning);
            return false;
        }
        break;
    }
    }
    // The print is counted before the report is shown; the count's result is not used.
    DocumentPrint::count(DocumentPrint::Kind::Proforma, id);
    Sql printed;
    printed << "select * from VwProforma where ID = " << id << " order by LineID";
    ShowReport(QStringLiteral("PROFORMA"), printed);
    // The dialog is accepted before SaveComplete is emitted with the stored id.
    accept();
    emit SaveComplete(id);
    return true;
}
