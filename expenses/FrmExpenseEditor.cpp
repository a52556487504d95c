/*
 * Runs the expense dialog: Showdialog resets the reused form, fills the lists and dates a new
 * expense or loads a stored one, and the save button checks a draft with CheckExpense before
 * posting a new expense or correcting a stored one. After a save it locks the form, reports
 * through SaveComplete, shows the voucher and closes. m_date carries the expense's date from
 * opening to the save check, and m_pending carries an unanswered post from one click of Gravar to
 * the next.
 */
#include "FrmExpenseEditor.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "DbError.h"
#include "ExpenseCheck.h"
#include "ExpensePosting.h"
#include "BasReport.h"
#include "Recordset.h"
#include "TypingRules.h"
#include "Ui.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTime>
#include <QVBoxLayout>

namespace {

// Every list of the form gets the same minimum width and an object name, so that it can be found
// by name.
QComboBox *dropDown(const char *name)
{
    auto *box = new QComboBox;
    box->setObjectName(QLatin1String(name));
    box->setMinimumWidth(260);
    return box;
}

/// Fills a drop-down list from a query: the entry text from `nameColumn`, the item data the ID.
bool fill(QComboBox *box, const Sql &sql, bool capitals)
{
    std::unique_ptr<Recordset> rs;
    QString error;
    // On failure the box stays as it was and the caller just carries on with it.
    if (!AppContext.Adapter->OpenData(rs, sql, error)) // the adapter has shown its message
        return false;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const QString name = rs->text(QStringLiteral("Name"));
        // The item data is the row's ID, which the save reads back through currentData; capitals
        // change only the shown text.
        box->addItem(capitals ? name.toUpper() : name, rs->value(QStringLiteral("ID")));
    }
    return true;
}

} // namespace

FrmExpenseEditor::FrmExpenseEditor(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmExpenseEditor"));
    setWindowTitle(QStringLiteral("Gastos"));

    // Showdialog overwrites this text, with the business date for a new expense or with the stored
    // date once loadExpense finds the row.
    TxtDate = new QLineEdit(QStringLiteral("22/02/2009"));
    TxtDate->setObjectName(QStringLiteral("TxtDate"));
    TxtDate->setReadOnly(true);
    TxtDate->setFrame(false);
    TxtDate->setFocusPolicy(Qt::NoFocus);
    CboTransType = dropDown("CboTransType");
    CboWh = dropDown("CboWh");
    CboType = dropDown("CboType");
    CmdAddNewAccount = new QPushButton(QStringLiteral("+"));
    CmdAddNewAccount->setObjectName(QStringLiteral("CmdAddNewAccount"));
    CmdAddNewAccount->setAutoDefault(false);
    CmdAddNewAccount->setFixedWidth(32);
    TxtValue = new QLineEdit;
    TxtValue->setObjectName(QStringLiteral("TxtValue"));
    DecimalBox(TxtValue, 18, Decimal::AmountScale, true); // Expenses.Value numeric(18,2)
    TxtNote = new QLineEdit;
    TxtNote->setObjectName(QStringLiteral("TxtNote"));
    TxtNote->setMaxLength(50);
    CmdCancel = new QPushButton(QStringLiteral("Cancelar"));
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    CmdCancel->setAutoDefault(false);
    CmdSave = new QPushButton(QStringLiteral("Gravar"));
    CmdSave->setObjectName(QStringLiteral("CmdSave"));
    // Enter presses Gravar; the other buttons are not auto-default, so focus on them does not take
    // Enter away from it.
    CmdSave->setDefault(true);

    auto *account = new QHBoxLayout;
    account->addWidget(CboType, 1);
    account->addWidget(CmdAddNewAccount);
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(QString(), TxtDate);
    form->addRow(QStringLiteral("T Y P O"), CboTransType);
    form->addRow(QStringLiteral("Armazem"), CboWh);
    form->addRow(QStringLiteral("Conta"), account);
    form->addRow(QStringLiteral("Valor"), TxtValue);
    form->addRow(QStringLiteral("Descrecao"), TxtNote);
    auto *tabs = new QTabWidget;
    tabs->addTab(page, QStringLiteral("Gastos"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CmdCancel);
    buttons->addWidget(CmdSave);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    // The dialog takes the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CmdSave, &QPushButton::clicked, this, &FrmExpenseEditor::CmdSave_Click);
    connect(CmdAddNewAccount, &QPushButton::clicked, this, &FrmExpenseEditor::CmdAddNewAccount_Click);
}

FrmExpenseEditor::~FrmExpenseEditor() = default;

void FrmExpenseEditor::Showdialog()
{
    clearForm();
    // The lists must be filled before loadExpense, which selects the stored account and warehouse
    // by their IDs in them.
    fillLists();
    if (m_expenseId == 0) {
        // A new expense takes the business date, the one date CheckExpense accepts at save.
        m_date = AppContext.BusinessDate;
        TxtDate->setText(DateText(m_date));
    } else {
        loadExpense();
    }
    Ui::get().runModal(*this);
}

void FrmExpenseEditor::clearForm()
{
    // The browser reuses one editor: every opening starts from a clean, editable form.
    for (QComboBox *box : {CboTransType, CboWh, CboType}) {
        box->clear();
        box->setEnabled(true);
    }
    TxtValue->clear();
    TxtNote->clear();
    TxtValue->setReadOnly(false);
    TxtNote->setReadOnly(false);
    // Undoes the grey face that lockSaved gives these boxes.
    TxtValue->setPalette(QPalette());
    TxtNote->setPalette(QPalette());
    CboType->setPalette(QPalette());
    CmdSave->setEnabled(true);
    // Left invalid until Showdialog sets it; an invalid date never equals the business date, so a
    // form that was never dated cannot be saved.
    m_date = QDate();
}

void FrmExpenseEditor::fillLists()
{
    fillAccountsAndTypes();
    CboWh->clear();
    // abs lets a warehouse whose Active is stored as -1 count as active as well as one stored as
    // 1.
    fill(CboWh, "select * from WH where abs(Active) = 1 order by ID", false);
    // No warehouse is preselected: the user must choose one, or CheckExpense refuses the save.
    CboWh->setCurrentIndex(-1);
}

void FrmExpenseEditor::fillAccountsAndTypes()
{
    // Also run after a new account is added; a failure here shows a message and leaves whatever
    // the lists held.
    try {
        CboTransType->clear();
        CboType->clear();
        fill(CboTransType, "select * from TransType order by ID", true);
        // Account 1 is the shop's own cash account: nothing is booked to it as an expense.
        fill(CboType, "select * from Account where Active = 1 and ID > 1 order by Name", false);
        // Nothing is preselected, so both choices are made by the user.
        CboTransType->setCurrentIndex(-1);
        CboType->setCurrentIndex(-1);
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
    }
}

void FrmExpenseEditor::loadExpense()
{
    std::unique_ptr<Recordset> rs;
    QString error;
    Sql sql;
    sql << "select * from VwExpense where ID = " << m_expenseId;
    if (!AppContext.Adapter->OpenData(rs, sql, error) || rs->recordCount() == 0)
        return;
    rs->moveFirst();
    CboType->setCurrentIndex(FindComboIndex(CboType, rs->value(QStringLiteral("AccountID"))));
    CboWh->setCurrentIndex(FindComboIndex(CboWh, rs->value(QStringLiteral("WhID"))));
    TxtNote->setText(rs->text(QStringLiteral("Note")));
    TxtValue->setText(rs->decimal(QStringLiteral("Value")).toString());
    // The stored date is kept for the save check: an expense from an earlier day gets as far as
    // the editor, but not through Gravar.
    m_date = rs->value(QStringLiteral("Date")).toDate();
    TxtDate->setText(DateText(m_date));
    // The movement type is chosen again on every correction.
}

void FrmExpenseEditor::CmdSave_Click()
{
    ExpenseDraft draft;
    draft.dayClosed = AppContext.PreventTransactions;
    draft.date = m_date;
    draft.businessDate = AppContext.BusinessDate;
    draft.hasTransType = CboTransType->currentIndex() >= 0;
    draft.hasWarehouse = CboWh->currentIndex() >= 0;
    draft.hasAccount = CboType->currentIndex() >= 0;
    // Text that does not parse becomes 0, so it is refused as a missing amount.
    draft.value = DecimalValidator::value(TxtValue->text()).value_or(Decimal());
    draft.note = TxtNote->text();
    if (const auto problem = CheckExpense(draft)) {
        Ui::get().message(problem->message, problem->icon);
        switch (problem->field) {
        case ExpenseField::TransType: CboTransType->setFocus(); break;
        case ExpenseField::Warehouse: CboWh->setFocus(); break;
        case ExpenseField::Account: CboType->setFocus(); break;
        case ExpenseField::Value: TxtValue->setFocus(); break;
        case ExpenseField::Note: TxtNote->setFocus(); break;
        case ExpenseField::None: break;
        }
        return;
    }

    try {
        ExpenseEntry entry;
        // The item data holds the ID taken from the list's query.
        entry.accountId = toInt32(CboType->currentData().toDouble());
        entry.value = draft.value;
        entry.note = StripQuotes(draft.note);
        entry.userId = AppContext.UserID;
        entry.whId = toInt32(CboWh->currentData().toDouble());
        entry.transTypeId = toInt32(CboTransType->currentData().toDouble());

        QString error;
        // A correction reports its own number; a new expense gets its number from the post or from
        // settle.
        qint32 id = m_expenseId;
        if (m_expenseId == 0) {
            // A save whose commit went unanswered is asked about first, so that saving again
            // never stores the expense twice.
            switch (m_pending.settle(id)) {
            // Whether the earlier post was stored is still unknown: nothing is sent, and the form
            // stays open.
            case PendingPosting::Settled::Unknown:
                return;
            case PendingPosting::Settled::Stored:
                break;
            case PendingPosting::Settled::Clear: {
                // begin gives the key of this post, and ended records its outcome, so that the
                // next click can settle a commit that went unanswered.
                const PostingOutcome outcome = ExpensePosting::PostNew(entry, m_pending.begin());
                m_pending.ended(outcome);
                if (outcome.state != PostingOutcome::State::Stored) {
                    // An empty message means the connection has already told the user why.
                    if (!outcome.message.isEmpty())
                        Ui::get().message(outcome.message, outcome.state == PostingOutcome::State::Unknown
                                                               ? Ui::Icon::Warning
                                                               : Ui::Icon::Error);
                    return;
                }
                id = outcome.documentId;
                break;
            }
            }
            // Locking before the signal and the voucher keeps a stored expense from being sent
            // again if anything after this throws and the dialog stays open.
            lockSaved();
        } else if (!ExpensePosting::Correct(m_expenseId, entry, error)) {
            Ui::get().message(error + QStringLiteral("\r\nReuqest failed."), Ui::Icon::Warning);
            return;
        }
        // The business date stands for the expense's date, since the check only lets through an
        // expense dated on it.
        emit SaveComplete(id, AppContext.BusinessDate, entry.value, CboType->currentText(), TxtNote->text(), m_isNew,
                          CboWh->currentText());
        showVoucher(id);
        accept();
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
    }
}

void FrmExpenseEditor::lockSaved()
{
    for (QComboBox *box : {CboType, CboWh})
        box->setEnabled(false);
    TxtValue->setReadOnly(true);
    TxtNote->setReadOnly(true);
    QPalette face;
    // The editable boxes take the colour of buttons, so they read as read-only.
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    for (QWidget *w : {static_cast<QWidget *>(CboType), static_cast<QWidget *>(TxtNote), static_cast<QWidget *>(TxtValue)})
        w->setPalette(face);
    CmdSave->setEnabled(false);
}

void FrmExpenseEditor::showVoucher(qint32 id)
{
    Sql voucher;
    voucher << "select * from VwExpense where ID = " << id;
    // The voucher is the A006 report over the saved expense's row in VwExpense.
    ShowReport(QStringLiteral("A006"), voucher);
}

void FrmExpenseEditor::CmdAddNewAccount_Click()
{
    // Only an administrator or a user allowed to add accounts may add one.
    if (!AppContext.IsAdmin && !AppContext.CanAddNewAccount) {
        Ui::get().message(QStringLiteral("Permission denied"), Ui::Icon::Error);
        return;
    }
    try {
        const QString name = WithoutNul(StripQuotes(Ui::get().input(QStringLiteral("Conta nova:"))));
        // An empty name, as from a cancelled input, returns without a message; a name longer than
        // 100 characters is refused by FitsColumn.
        if (name.isEmpty() || !FitsColumn(name, 100, QStringLiteral("O nome da conta")))
            return;
        Sql add;
        add << "call AddAccount(" << name << ")";
        QString error;
        qint32 affected = 0;
        if (!AppContext.Adapter->Exec(add, error, affected, false, 30)) {
            Ui::get().message(error, Ui::Icon::Warning);
            Ui::get().message(QStringLiteral("Adiciona familia falhou."), Ui::Icon::Warning);
            return;
        }
        // Refilling clears both lists and their choices, the movement type included, so the user
        // chooses the movement type again.
        fillAccountsAndTypes();
        // Account names are unique without regard to case; the new one is found by its name.
        for (int i = 0; i < CboType->count(); ++i) {
            if (CboType->itemText(i).compare(name, Qt::CaseInsensitive) == 0) {
                CboType->setCurrentIndex(i);
                break;
            }
        }
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
    }
}
