/*
 * Builds the payments frame: a payment type list and an active bank account list, each filled by
 * its own query, an amount box, an add button and a grid of payments. Pressing add asks the editor
 * for its state through a callback and runs the payment check. It then either shows the check's
 * message or adds a grid row and emits PaymentsChanged. The grid is where the payments are kept:
 * Amounts and Payments read it back, and Load refills it from a stored invoice. Type and bank ids
 * are kept as text in the grid and parsed back to integers.
 */
#include "InvoicePaymentsPanel.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "InvoiceRules.h"
#include "Recordset.h"
#include "TypingRules.h"
#include "Ui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {
// These are the grid's column indexes, in the order of its header labels.
enum Column { ColTypeID, ColTypeName, ColBankID, ColBankName, ColAmount };

void fillCombo(QComboBox *combo, const Sql &sql, const std::function<QString(const Recordset &)> &text)
{
    combo->clear();
    std::unique_ptr<Recordset> rs;
    QString error;
    if (!AppContext.Adapter || !AppContext.Adapter->OpenData(rs, sql, error))
        return; // the adapter has said why; the list stays empty
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        combo->addItem(text(*rs), rs->value(QStringLiteral("ID")));
    // Nothing is selected after filling, so the operator must choose an entry.
    combo->setCurrentIndex(-1);
}
} // namespace

InvoicePaymentsPanel::InvoicePaymentsPanel(QWidget *parent) : QGroupBox(QStringLiteral("Pagamentos"), parent)
{
    setObjectName(QStringLiteral("FraPagamentos"));
    CboPaymentType = new QComboBox(this);
    CboPaymentType->setObjectName(QStringLiteral("CboPaymentType"));
    CboBankAccountNumber = new QComboBox(this);
    CboBankAccountNumber->setObjectName(QStringLiteral("CboBankAccountNumber"));
    // The bank list stays disabled until a type other than the first is chosen.
    CboBankAccountNumber->setEnabled(false);
    TxtPaymentAmount = new QLineEdit(this);
    TxtPaymentAmount->setObjectName(QStringLiteral("TxtPaymentAmount"));
    // A number or nothing; an amount is stored to the cent, a few more places are taken and
    // rounded. A negative one is typeable: the balance check at saving refuses what it does.
    DecimalBox(TxtPaymentAmount, 18, 4, true);
    // Not auto-default, so inside a dialog pressing Enter does not trigger it.
    CmdAppendPayment = new QPushButton(QStringLiteral(">>>"), this);
    CmdAppendPayment->setObjectName(QStringLiteral("CmdAppendPayment"));
    CmdAppendPayment->setAutoDefault(false);

    LvPayments = new QTreeWidget(this);
    LvPayments->setObjectName(QStringLiteral("LvPayments"));
    LvPayments->setRootIsDecorated(false);
    LvPayments->setAllColumnsShowFocus(true);
    LvPayments->setSelectionMode(QAbstractItemView::SingleSelection);
    LvPayments->setHeaderLabels({QStringLiteral("TypeID"), QStringLiteral("TypeName"), QStringLiteral("BankID"),
                                 QStringLiteral("BanName"), QStringLiteral("Valor")});
    LvPayments->header()->resizeSection(ColTypeID, 50);
    LvPayments->header()->resizeSection(ColBankID, 50);

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Tipo"), this), 0, 0);
    grid->addWidget(CboPaymentType, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Conta"), this), 1, 0);
    grid->addWidget(CboBankAccountNumber, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Valor"), this), 2, 0);
    grid->addWidget(TxtPaymentAmount, 2, 1);
    grid->addWidget(CmdAppendPayment, 2, 2);
    // The payments beside the entry, not below it: the invoice form fits a 1366 x 768 screen.
    grid->addWidget(LvPayments, 0, 3, 4, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(3, 1);

    // activated fires only on the operator's choice, so ResetEntry's setCurrentIndex(-1) does not
    // run the handler.
    connect(CboPaymentType, &QComboBox::activated, this, &InvoicePaymentsPanel::CboPaymentType_Click);
    connect(CmdAppendPayment, &QPushButton::clicked, this, &InvoicePaymentsPanel::CmdAppendPayment_Click);
}

void InvoicePaymentsPanel::FillLists()
{
    fillCombo(CboPaymentType, "select * from PaymentType order by ID",
              [](const Recordset &rs) { return rs.text(QStringLiteral("Name")); });
    fillCombo(CboBankAccountNumber, "select * from BankAccounts where Active is not null order by BankName",
              [](const Recordset &rs) {
                  return rs.text(QStringLiteral("BankName")) + QStringLiteral("  ") + rs.text(QStringLiteral("AccountNumber"));
              });
}

void InvoicePaymentsPanel::CboPaymentType_Click()
{
    CboBankAccountNumber->setCurrentIndex(-1);
    // The first type, at index 0, takes no bank, while any later type enables the bank list. The
    // bank list starts unselected each time the type changes.
    CboBankAccountNumber->setEnabled(CboPaymentType->currentIndex() > 0);
}

void InvoicePaymentsPanel::CmdAppendPayment_Click()
{
    // Without a state source the default state has isNew false, so nothing is added. Only a new
    // invoice takes payments here.
    const EditorState editor = m_state ? m_state() : EditorState{};
    if (!editor.isNew)
        return;
    PaymentEntryState entry;
    entry.lineCount = editor.lineCount;
    entry.total = editor.total;
    entry.hasType = CboPaymentType->currentIndex() >= 0;
    entry.firstType = CboPaymentType->currentIndex() == 0;
    entry.hasBank = CboBankAccountNumber->currentIndex() >= 0;
    entry.amount = PaymentAmount(TxtPaymentAmount->text());
    entry.hasWarehouse = editor.hasWarehouse;
    const PaymentStep step = CheckPayment(entry);
    if (step != PaymentStep::Add) {
        // A missing warehouse is a warning, and any other refusal is informational.
        Ui::get().message(PaymentMessage(step),
                          step == PaymentStep::NoWarehouse ? Ui::Icon::Warning : Ui::Icon::Information);
        return;
    }
    // A bank row is made only when a bank is chosen and the type is not the first. Otherwise the
    // row gets bank id "0" and the warehouse's name, the same way Load lists a cash payment.
    if (entry.hasBank && !entry.firstType)
        AddRow(CboPaymentType->currentData().toString(), CboPaymentType->currentText(),
               CboBankAccountNumber->currentData().toString(), CboBankAccountNumber->currentText(), entry.amount);
    else
        AddRow(CboPaymentType->currentData().toString(), CboPaymentType->currentText(), QStringLiteral("0"),
               editor.warehouseName, entry.amount);
    emit PaymentsChanged();
    // The entry is reset only after a row was added, so a refused entry keeps what was typed.
    ResetEntry();
}

void InvoicePaymentsPanel::ResetEntry()
{
    CboPaymentType->setCurrentIndex(-1);
    CboBankAccountNumber->setCurrentIndex(-1);
    CboBankAccountNumber->setEnabled(false);
    TxtPaymentAmount->clear();
}

void InvoicePaymentsPanel::Clear()
{
    LvPayments->clear();
    ResetEntry();
}

void InvoicePaymentsPanel::AddRow(const QString &typeId, const QString &typeName, const QString &bankId,
                                  const QString &bankName, const Decimal &amount)
{
    // Giving the tree as parent appends the item as a top-level row owned by the tree.
    auto *row = new QTreeWidgetItem(LvPayments);
    row->setText(ColTypeID, typeId);
    row->setText(ColTypeName, typeName);
    row->setText(ColBankID, bankId);
    row->setText(ColBankName, bankName);
    row->setText(ColAmount, amount.toString());
}

void InvoicePaymentsPanel::Load(qint32 invoiceId, const QString &warehouseName)
{
    LvPayments->clear();
    Sql q;
    q << "select * from VwInvoicePayments where InvoiceID = " << invoiceId << " order by ID";
    std::unique_ptr<Recordset> rs;
    QString error;
    if (!AppContext.Adapter || !AppContext.Adapter->OpenData(rs, q, error))
        return;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        // A null DebitorID marks a cash payment, listed with bank id 0 and the warehouse's name.
        const bool cash = rs->isNull(QStringLiteral("DebitorID"));
        AddRow(rs->text(QStringLiteral("PaymentTypeID")), rs->text(QStringLiteral("PaymentType")),
               cash ? QStringLiteral("0") : rs->text(QStringLiteral("DebitorID")),
               cash ? warehouseName
                    : rs->text(QStringLiteral("BankName")) + QLatin1Char(' ') + rs->text(QStringLiteral("AccountNumber")),
               rs->decimal(QStringLiteral("Amount")));
    }
}

void InvoicePaymentsPanel::RemoveSelected()
{
    QTreeWidgetItem *row = LvPayments->currentItem();
    // A row is removed only when there is a current row that is also selected; a current but
    // deselected row is left alone.
    if (LvPayments->topLevelItemCount() == 0 || !row || !row->isSelected())
        return;
    if (!Ui::get().ask(QStringLiteral("Apagar este pagamento ?"), Ui::Icon::Question))
        return;
    delete row;
    emit PaymentsChanged();
}

QList<Decimal> InvoicePaymentsPanel::Amounts() const
{
    QList<Decimal> out;
    for (int i = 0; i < LvPayments->topLevelItemCount(); ++i)
        out << Decimal::readLeading(LvPayments->topLevelItem(i)->text(ColAmount));
    return out;
}

QList<InvoiceDraft::Payment> InvoicePaymentsPanel::Payments() const
{
    QList<InvoiceDraft::Payment> out;
    for (int i = 0; i < LvPayments->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = LvPayments->topLevelItem(i);
        InvoiceDraft::Payment p;
        // The ids were stored as text, and toInt gives 0 for text that is not a number. A cash
        // row's "0" therefore becomes bankId 0, which means no bank.
        p.typeId = row->text(ColTypeID).toInt();
        p.bankId = row->text(ColBankID).toInt();
        p.amount = Decimal::readLeading(row->text(ColAmount));
        out << p;
    }
    return out;
}
