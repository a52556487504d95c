/*
 * A modal dialog that builds a credit note against one invoice. Showdialog loads the invoice's
 * lines into a table in which only the "A creditar" quantity can be edited. Each edit updates that
 * line's quantity and recalculates every line total and the grand total. Issue checks the lines
 * and the reason, asks for confirmation and posts the note. Showdialog returns the new note's ID,
 * or 0 when nothing was issued.
 */
#include "FrmCreditNote.h"

#include "AppContext.h"
#include "DbError.h"
#include "Ui.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Cells are read-only unless asked otherwise, so the table's edit triggers reach only the quantity
// cells.
QTableWidgetItem *cellItem(const QString &text, bool editable = false)
{
    auto *item = new QTableWidgetItem(text);
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}
} // namespace

FrmCreditNote::FrmCreditNote(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmCreditNote"));
    LvLines = new QTableWidget(this);
    LvLines->setObjectName(QStringLiteral("LvLines"));
    // ColTotal is the last column index, so adding one gives the column count, which is eight for
    // the eight headers below.
    LvLines->setColumnCount(ColTotal + 1);
    LvLines->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Descrição"), QStringLiteral("Facturado"),
                                        QStringLiteral("Já creditado"), QStringLiteral("A creditar"), QStringLiteral("Preço"),
                                        QStringLiteral("IVA %"), QStringLiteral("Total")});
    LvLines->verticalHeader()->hide();
    LvLines->horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    LvLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Any trigger starts an edit, but only the items created as editable accept one.
    LvLines->setEditTriggers(QAbstractItemView::AllEditTriggers);
    TxtReason = new QLineEdit(this);
    TxtReason->setObjectName(QStringLiteral("TxtReason"));
    TxtReason->setMaxLength(50);
    TxtReason->setText(QStringLiteral("Devolução de mercadoria"));
    TxtTotal = new QLineEdit(this);
    TxtTotal->setObjectName(QStringLiteral("TxtTotal"));
    TxtTotal->setReadOnly(true);
    TxtTotal->setAlignment(Qt::AlignRight);
    CmdIssue = new QPushButton(QStringLiteral("Emitir nota de crédito"), this);
    CmdIssue->setObjectName(QStringLiteral("CmdIssue"));
    // With autoDefault off, pressing Enter while editing a cell or the reason does not issue the
    // note.
    CmdIssue->setAutoDefault(false);
    CmdCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    CmdCancel->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Motivo"), TxtReason);
    form->addRow(QStringLiteral("Total da nota de crédito"), TxtTotal);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdIssue);
    buttons->addWidget(CmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Quantidades a devolver (as mercadorias voltam ao armazém):"), this));
    layout->addWidget(LvLines, 1);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(860, 420);

    connect(LvLines, &QTableWidget::cellChanged, this, &FrmCreditNote::QtyEdited);
    connect(CmdIssue, &QPushButton::clicked, this, &FrmCreditNote::CmdIssue_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

qint32 FrmCreditNote::Showdialog(qint32 invoiceId, const QString &invoiceNo)
{
    m_invoiceId = invoiceId;
    // The result is reset so a cancel returns 0 even after an earlier issue.
    m_issued = 0;
    setWindowTitle(QStringLiteral("Nota de crédito da factura %1").arg(invoiceNo));
    try {
        m_lines = CreditNotes::load(invoiceId);
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
        // A failed load returns before the dialog is shown.
        return 0;
    }
    // setItem fires cellChanged. The flag keeps QtyEdited from reading half-built rows while the
    // table fills.
    m_filling = true;
    LvLines->setRowCount(int(m_lines.size()));
    for (int r = 0; r < m_lines.size(); ++r) {
        const CreditLine &l = m_lines.at(r);
        LvLines->setItem(r, ColCode, cellItem(l.code));
        LvLines->setItem(r, ColName, cellItem(l.name));
        LvLines->setItem(r, ColInvoiced, cellItem(l.invoiced.toString()));
        LvLines->setItem(r, ColCredited, cellItem(l.credited.toString()));
        // A line with nothing left to credit gets a locked quantity cell.
        LvLines->setItem(r, ColQty, cellItem(QStringLiteral("0"), !l.remaining().isZero()));
        LvLines->setItem(r, ColPrice, cellItem(l.price.toString()));
        LvLines->setItem(r, ColIVA, cellItem(l.rate.toString()));
        // This is a placeholder that Recalculate overwrites straight away.
        LvLines->setItem(r, ColTotal, cellItem(QStringLiteral(".00")));
    }
    m_filling = false;
    Recalculate();
    Ui::get().runModal(*this);
    return m_issued;
}

void FrmCreditNote::QtyEdited(int row, int column)
{
    if (m_filling || column != ColQty || row < 0 || row >= m_lines.size())
        return;
    // Only the leading number of the text is taken and then rounded to QtyScale. For example, "2,5
    // cx" keeps only its numeric prefix.
    m_lines[row].qty = Decimal::readLeading(LvLines->item(row, ColQty)->text()).rounded(Decimal::QtyScale);
    Recalculate();
}

// Every line total is recomputed from m_lines, and the LineFigures are added up for the grand
// total.
void FrmCreditNote::Recalculate()
{
    // Writing a total cell fires cellChanged, and the flag keeps that from re-entering QtyEdited.
    m_filling = true;
    LineFigures sum;
    for (int r = 0; r < m_lines.size(); ++r) {
        const LineFigures f = m_lines.at(r).figures();
        LvLines->item(r, ColTotal)->setText(f.total.toAmountText());
        sum += f;
    }
    m_filling = false;
    TxtTotal->setText(sum.total.toAmountText());
}

void FrmCreditNote::CmdIssue_Click()
{
    // The lines and the reason are checked before the confirmation is shown, so an invalid note is
    // never offered.
    if (const QString problem = CreditNotes::problem(m_lines, TxtReason->text()); !problem.isEmpty()) {
        Ui::get().message(problem, Ui::Icon::Warning);
        return;
    }
    if (!Ui::get().ask(QStringLiteral("Emitir a nota de crédito de %1 Kz?").arg(TxtTotal->text()), Ui::Icon::Question))
        return;
    QString error;
    // The note is posted with the current user's ID. A result of 0 means failure, with the reason
    // in `error`.
    const qint32 id = CreditNotes::post(m_invoiceId, AppContext.UserID, TxtReason->text(), m_lines, error);
    if (id == 0) {
        Ui::get().message(error, Ui::Icon::Warning);
        return;
    }
    m_issued = id;
    accept();
}
