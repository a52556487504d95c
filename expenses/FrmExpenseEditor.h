#pragma once

#include "Decimal.h"
#include "PostingKey.h"

#include <QDate>
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

/// "Gastos": one expense paid out of the till, new or a correction of one of today's. A new
/// expense is posted in one server transaction; a correction is one statement. After saving it
/// shows the voucher ("A006"), tells its opener and closes.
class FrmExpenseEditor final : public QDialog {
    Q_OBJECT
public:
    explicit FrmExpenseEditor(QWidget *parent = nullptr);
    ~FrmExpenseEditor() override;
    FrmExpenseEditor(const FrmExpenseEditor &) = delete;
    FrmExpenseEditor &operator=(const FrmExpenseEditor &) = delete;

    [[nodiscard]] bool IsNew() const { return m_isNew; }
    void setIsNew(bool value) { m_isNew = value; }
    [[nodiscard]] qint32 ExpenseID() const { return m_expenseId; }
    void setExpenseID(qint32 value) { m_expenseId = value; }

    /// Fills the lists, loads a stored expense and shows the form modally.
    void Showdialog();

signals:
    void SaveComplete(qint32 NewID, const QDate &ExpenseDate, const Decimal &ExpenseValue, const QString &ExpenseName,
                      const QString &Note, bool IsNewRecord, const QString &StrWhName);

private:
    void fillLists();
    void fillAccountsAndTypes();
    void loadExpense();
    void clearForm();
    void CmdSave_Click();
    void CmdAddNewAccount_Click();
    void lockSaved();
    void showVoucher(qint32 id);

    QLineEdit *TxtDate = nullptr;
    QComboBox *CboTransType = nullptr;
    QComboBox *CboWh = nullptr;
    QComboBox *CboType = nullptr;
    QPushButton *CmdAddNewAccount = nullptr;
    QLineEdit *TxtValue = nullptr;
    QLineEdit *TxtNote = nullptr;
    QPushButton *CmdCancel = nullptr;
    QPushButton *CmdSave = nullptr;

    bool m_isNew = false;
    qint32 m_expenseId = 0;
    PendingPosting m_pending{PostingKeys::Kind::Expense}; ///< a new expense whose commit went unanswered
    QDate m_date; ///< the date TxtDate shows
};
