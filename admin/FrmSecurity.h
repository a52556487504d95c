#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// "Security manager": operators, their category (cashier or operator), default warehouse,
/// rights and the invoice types they may issue. Every click is one statement written at once;
/// there is nothing to save.
class FrmSecurity final : public QDialog {
    Q_OBJECT
public:
    explicit FrmSecurity(QWidget *parent = nullptr);
    FrmSecurity(const FrmSecurity &) = delete;
    FrmSecurity &operator=(const FrmSecurity &) = delete;

    /// Fills the screen (operator 1 only for itself), shows the first operator, runs modally.
    void Showdialog();
    /// Fills the screen without showing it (the modal run calls this first).
    void load();

    /// "Reset password" for the selected operator.
    void ResetPassword();
    /// Switches the selected operator between cashier and operator.
    void SetCase();
    /// The caption of the cashier/operator entry for the selected operator.
    [[nodiscard]] QString SetCaseCaption() const;

    /// The selected operator's ID; 0 for none.
    [[nodiscard]] qint32 SelectedUserID() const;

    /// Categories shown in the list.
    static constexpr const char *Caixera = "CAIXERA";
    static constexpr const char *Operador = "OPERADOR";

    QTreeWidget *LV = nullptr;
    QPushButton *CmdInsert = nullptr;
    QGroupBox *FraRules = nullptr; ///< "Security rules"
    QCheckBox *ChkAdmin = nullptr;
    QCheckBox *ChkAddNewItem = nullptr;
    QCheckBox *ChkCanMakePurchase = nullptr;
    QCheckBox *ChkChangeItemPrice = nullptr;
    QCheckBox *ChkAddNewAccount = nullptr;
    QCheckBox *ChkInvoice = nullptr;
    QCheckBox *ChkChangeInvoicePrice = nullptr;
    QCheckBox *ChkUnLimitedDiscount = nullptr;
    QCheckBox *ChkExpense = nullptr;
    QCheckBox *ChkConfirmInvoice = nullptr;
    QCheckBox *ChkConfig = nullptr;
    QCheckBox *ChkViewSalesFromDateToDate = nullptr;
    QTreeWidget *LvType = nullptr;
    QComboBox *CboDefWh = nullptr;
    QCheckBox *ChkMultiWh = nullptr;
    QPushButton *CmdClose = nullptr;

private:
    struct RightBox {
        QCheckBox *box;
        const char *columns; ///< the SQL of "set <columns> = value"
    };

    void createRules(QGroupBox *frame);
    void fillOperators();
    void fillWarehouses();
    void fillTypes();
    void showOperator(QTreeWidgetItem *item);
    void setAdminBox(bool checked);
    void enableTypes();
    void rightClicked(QCheckBox *box, bool checked);
    void warehouseChosen(int index);
    void typeChanged(QTreeWidgetItem *item);
    void operatorRenamed(QTreeWidgetItem *item, int column);
    void CmdInsert_Click();
    void popUpOptions(const QPoint &pos);
    /// Runs one statement in a transaction; the server's text in `err` on failure.
    bool execute(const class Sql &sql, QString &err);

    QList<RightBox> m_rights;
    QMenu *m_ownOptions = nullptr; ///< the options menu when no main window lends its own
    bool m_filling = false;        ///< the program is setting ticks and names: nothing is written
    bool m_broken = false;         ///< an operator's row could not be read and the screen closed
};
