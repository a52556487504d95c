/*
 * Edits a transfer order: its destination warehouse, a required note and a list of item lines.
 * Showdialog fills the warehouses and, for a stored order, loads it through loadOrder and addLine
 * before running modally. Each line keeps the item id in column 0 and the exact Decimal quantity
 * in column 2 under custom roles; save reads those roles, not the text. CmdSave_Click settles any
 * unanswered earlier save of a new order, then runs ConfirmIBTOrder in a Transaction that
 * PostingRetry may repeat. The transaction's ReturnIDReceived signal drives sendLines, which
 * appends the lines, records the posting key and commits, and its Succeed signal supplies the
 * order number.
 */
#include "FrmIBTOrderEditor.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "DbError.h"
#include "FrmSelectItem_B.h"
#include "Recordset.h"
#include "PostingKey.h"
#include "PostingRetry.h"
#include "Transaction.h"
#include "Ui.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// A role of its own for the quantity, so the Decimal never shares the slot that holds the item id.
constexpr int QtyRole = Qt::UserRole + 1;

/// The picker reports its figures as it carries them; a line keeps them exact.
[[maybe_unused]] Decimal exact(const Decimal &value) { return value; }
// Which overload runs follows the quantity type SelectComplete carries, deduced through the
// lambda's auto parameter; a double goes through Decimal::fromVariant.
Decimal exact(double value) { return Decimal::fromVariant(value); }
} // namespace

FrmIBTOrderEditor::FrmIBTOrderEditor(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmIBTOrderEditor"));
    setWindowTitle(QStringLiteral("Ordem de pedido"));

    CboTo = new QComboBox;
    CboTo->setObjectName(QStringLiteral("CboTo"));
    CboTo->setMinimumWidth(260);
    TxtNote = new QLineEdit;
    TxtNote->setObjectName(QStringLiteral("TxtNote"));
    TxtNote->setMaxLength(255);
    LvItems = new QTreeWidget;
    LvItems->setObjectName(QStringLiteral("LvItems"));
    LvItems->setRootIsDecorated(false);
    LvItems->setSelectionMode(QAbstractItemView::SingleSelection);
    LvItems->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Descr"), QStringLiteral("Qty")});
    LvItems->header()->resizeSection(0, 110);
    LvItems->header()->resizeSection(1, 320);
    CmdLine = new QPushButton(QStringLiteral("Novo Iten"));
    CmdLine->setObjectName(QStringLiteral("CmdLine"));
    CmdLine->setAutoDefault(false);
    CmdSave = new QPushButton(QStringLiteral("Gravar"));
    CmdSave->setObjectName(QStringLiteral("CmdSave"));
    CmdSave->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Para"), CboTo);
    form->addRow(QStringLiteral("Nota"), TxtNote);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CmdLine);
    buttons->addStretch(1);
    buttons->addWidget(CmdSave);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(LvItems, 1);
    layout->addLayout(buttons);
    resize(620, 460);

    connect(CmdLine, &QPushButton::clicked, this, &FrmIBTOrderEditor::CmdLine_Click);
    connect(CmdSave, &QPushButton::clicked, this, &FrmIBTOrderEditor::CmdSave_Click);
    // The filter lets Delete remove the current line.
    LvItems->installEventFilter(this);
}

FrmIBTOrderEditor::~FrmIBTOrderEditor() = default;

void FrmIBTOrderEditor::Showdialog()
{
    CboTo->clear();
    std::unique_ptr<Recordset> rs;
    QString error;
    // If the warehouses cannot be read, the combo stays empty; the dialog still opens, and saving
    // then refuses for want of a warehouse.
    if (AppContext.Adapter->OpenData(rs, "select * from WH where Active = 1 order by ID", error))
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            CboTo->addItem(rs->text(QStringLiteral("Name")), rs->value(QStringLiteral("ID")));
    // No warehouse is preselected for a new order; loadOrder sets the stored one.
    CboTo->setCurrentIndex(-1);
    // The order is loaded after the combo is filled, so its ToWHID can be found among the items.
    if (m_recordId != 0 && !loadOrder())
        return; // said why; the editor does not open on an order it could not read
    // A save always disables the button on entry and leaves it off when it succeeds, so it is
    // turned on again each time the dialog opens.
    CmdSave->setEnabled(true);
    Ui::get().runModal(*this);
}

bool FrmIBTOrderEditor::loadOrder()
{
    try {
        Sql sql;
        sql << "select * from VwFullIBTOrder where ID = " << m_recordId << " order by LineID";
        Recordset rs = AppContext.Adapter->query(sql);
        // An empty result throws, and the catch below shows the message and returns false.
        if (rs.recordCount() == 0)
            throw DbError(QStringLiteral("O pedido %1 noa existe.").arg(m_recordId));
        rs.moveFirst();
        // The header fields are read from the first row only; every row of the view carries one
        // line.
        CboTo->setCurrentIndex(FindComboIndex(CboTo, rs.value(QStringLiteral("ToWHID"))));
        TxtNote->setText(rs.text(QStringLiteral("Note")));
        for (; !rs.eof(); rs.moveNext())
            if (!rs.isNull(QStringLiteral("ItemID"))) // an order without lines still has its row
                addLine(rs.value(QStringLiteral("ItemID")).toInt(), rs.text(QStringLiteral("ItemCode")),
                        rs.text(QStringLiteral("ItemName")), rs.decimal(QStringLiteral("Qty")));
        return true;
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
        return false;
    }
}

void FrmIBTOrderEditor::addLine(qint32 itemId, const QString &code, const QString &name, const Decimal &qty)
{
    // Giving the list as parent appends the item and hands its ownership to the tree.
    auto *line = new QTreeWidgetItem(LvItems);
    line->setText(0, code);
    line->setData(0, Qt::UserRole, itemId);
    line->setText(1, name);
    line->setText(2, qty.toString());
    line->setData(2, QtyRole, QVariant::fromValue(qty));
    line->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
}

void FrmIBTOrderEditor::CmdLine_Click()
{
    // The picker lives on the stack for the length of this call.
    FrmSelectItem_B ObjLine(this);
    connect(&ObjLine, &FrmSelectItem_B::SelectComplete, this,
            [this, &ObjLine](qint32 ItemID, const QString &ItemCode, const QString &ItemName, const QString &,
                             auto, auto, auto Qty, auto...) {
                addLine(ItemID, ItemCode, ItemName, exact(Qty).rounded(Decimal::QtyScale));
                // Cutting every connection from the picker to this dialog after the first
                // selection means one pick adds at most one line.
                ObjLine.disconnect(this);
            });
    ObjLine.Showdialog(QString(), 0, 0);
}

bool FrmIBTOrderEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LvItems && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        // Delete is consumed even when nothing is selected or the operator declines, so the list
        // never sees the key.
        if (LvItems->topLevelItemCount() > 0 && LvItems->currentItem()
            && Ui::get().ask(QStringLiteral("Apagar este linha ?"), Ui::Icon::Question))
            delete LvItems->currentItem();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Every refusal re-enables save, because CmdSave_Click disables it on entry.
void FrmIBTOrderEditor::refuse(const QString &text)
{
    Ui::get().message(text, Ui::Icon::Warning);
    CmdSave->setEnabled(true);
}

void FrmIBTOrderEditor::CmdSave_Click()
{
    // Off while this runs, so a second click cannot start a second save; every exit except a
    // successful one turns it back on.
    CmdSave->setEnabled(false);
    if (CboTo->currentIndex() < 0)
        return refuse(QStringLiteral("Seleciona armazem."));
    // Emptiness is judged on the text after StripQuotes.
    const QString note = StripQuotes(TxtNote->text());
    if (note.isEmpty())
        return refuse(QStringLiteral("Nota obrigatorio."));

    // A new order whose commit went unanswered is asked about first, so that saving again never
    // stores a second order.
    const bool isNew = m_recordId == 0;
    if (isNew) {
        qint32 found = 0;
        // Stored means an earlier commit went through, so its number is adopted and nothing is
        // sent again. Unknown keeps the dialog open because it still cannot be told. Clear lets a
        // fresh key be taken.
        switch (m_pending.settle(found)) {
        case PendingPosting::Settled::Stored:
            m_recordId = found;
            accept();
            emit SaveComplete(m_recordId);
            return;
        case PendingPosting::Settled::Unknown:
            CmdSave->setEnabled(true);
            return;
        case PendingPosting::Settled::Clear:
            break;
        }
        // sendLines records this key in the same transaction as the order, which lets a later
        // settle find it.
        m_key = m_pending.begin();
    } else {
        // A null key makes sendLines skip recording one.
        m_key = QUuid(); // a rewrite of a stored order is the same however often it is sent
    }

    try {
        // An attempt that lost a race for another workstation's row was rolled back whole: it
        // runs again, under the same key, before the operator hears of it.
        PostingRetry retry;
        bool connected = false;
        do {
            // A fresh Transaction per attempt; assigning it destroys the one before, and the
            // connections are made anew on the new object.
            T = std::make_unique<Transaction>();
            retry.prepare(*T);
            // Reset for every attempt, so only the attempt whose commit succeeded counts.
            m_saved = false;
            connect(T.get(), &Transaction::ReturnIDReceived, this, &FrmIBTOrderEditor::sendLines);
            connect(T.get(), &Transaction::Succeed, this, [this] {
                m_recordId = T->ReturnID();
                m_saved = true;
            });
            Sql header;
            // m_recordId is 0 for a new order and the order's number for a rewrite.
            header << "call ConfirmIBTOrder(" << m_recordId << "," << CboTo->currentData().toInt() << "," << note << ")";
            connected = T->Connect(); // when it fails, it has said why
            if (connected)
                T->ExecQuery(header, false);
        } while (connected && T->InError() && retry.again(*T));
        if (T->InError() || !m_saved) {
            // The header, a line or the commit failed: nothing of the order changed, unless a
            // commit whose answer was lost went through, which only the server can say.
            PostingOutcome outcome;
            // A failed Connect has already shown its reason, so the message is cleared to avoid a
            // second one.
            if (!connected)
                outcome.message.clear();
            else if (!T->InError())
                outcome.message = QStringLiteral("O servidor noa devolveu o numero do pedido.");
            else if (isNew)
                outcome = PostingKeys::AfterFailure(*T, m_key, PostingKeys::Kind::Transfer);
            else
                outcome.message = T->ErrorDescription();
            T->RollBackAll();
            T.reset();
            // Recording the outcome lets the next save's settle know whether to ask the server
            // first.
            if (isNew)
                m_pending.ended(outcome);
            // An order found stored counts as saved and falls through to the success path.
            if (outcome.state == PostingOutcome::State::Stored) {
                m_recordId = outcome.documentId;
            } else {
                if (!outcome.message.isEmpty())
                    Ui::get().message(outcome.message, Ui::Icon::Warning);
                CmdSave->setEnabled(true);
                return;
            }
        }
        // Marks the pending save as stored, so a later save of this dialog does not settle it
        // again.
        if (isNew)
            m_pending.ended({PostingOutcome::State::Stored, m_recordId, {}});
        T.reset();
        Ui::get().message(QStringLiteral("Pedido gravado."), Ui::Icon::Information);
        accept();
        emit SaveComplete(m_recordId);
    } catch (const std::exception &e) {
        // The transaction is rolled back before it is dropped; refuse then re-enables save.
        if (T)
            T->RollBackAll();
        T.reset();
        refuse(ErrorText(e));
    }
}

void FrmIBTOrderEditor::sendLines(qint32 orderId)
{
    // Every line now in the list, loaded ones included: the server has just emptied the order.
    for (int i = 0; i < LvItems->topLevelItemCount() && !T->InError(); ++i) {
        const QTreeWidgetItem *line = LvItems->topLevelItem(i);
        Sql sql;
        sql << "call AppendIBTOrderLine(" << orderId << "," << line->data(0, Qt::UserRole).toInt() << ","
            << line->data(2, QtyRole).value<Decimal>() << ")";
        T->ExecQuery(sql, false);
    }
    // The key goes in the same transaction as the order, so it is stored only if the order is.
    if (!m_key.isNull() && !T->InError())
        T->ExecQuery(PostingKeys::Record(m_key, PostingKeys::Kind::Transfer, orderId), false);
    // Commits only when the header, every line and the key all went through.
    if (!T->InError())
        T->CommitAll();
}
