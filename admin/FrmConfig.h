#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;

/// "POS Configuration": which client accounts, warehouses and bank accounts are enabled and the
/// defaults among them, the exchange rate, the logo and company details, the head-office
/// database and the scale-label settings. Ticks, the Multicaixa default, the company details
/// and the logo are written at once; the other fields of Config by "OK".
class FrmConfig final : public QDialog {
    Q_OBJECT
public:
    explicit FrmConfig(QWidget *parent = nullptr);
    FrmConfig(const FrmConfig &) = delete;
    FrmConfig &operator=(const FrmConfig &) = delete;

    /// Fills the screen and runs it modally; returns when it closes.
    void Showdialog();
    /// Fills the screen without showing it (Showdialog calls this first).
    void load();

    /// "Novo Armazem".
    void CmdAddWh_Click();
    /// Double-click on the logo: choose a picture file and store it.
    void ImgLogo_DblClick();
    void CmdOK_Click();

    /// The company details in the order the grid shows them: column of Config, caption, length.
    struct Detail {
        const char *column;
        const char *caption;
        int maxLength; // the column's
    };
    static const Detail Details[11];

    QTabWidget *SSTab1 = nullptr;
    QTreeWidget *LvAccount = nullptr;
    QComboBox *CboAccount = nullptr;
    QTreeWidget *LvWH = nullptr;
    QPushButton *CmdAddWh = nullptr;
    QComboBox *CboWH = nullptr;
    QTableWidget *DG = nullptr;
    QLabel *ImgLogo = nullptr;
    QLineEdit *TxtHeadOfficeDBName = nullptr;
    QLineEdit *TxtElectronicBalanceStartCode = nullptr;
    QLineEdit *TxtElectronicBalanceLength = nullptr;
    QCheckBox *ChkShowComplexInvoiceOption = nullptr;
    QTreeWidget *LvBankAccounts = nullptr;
    QComboBox *CboDefMulticaixaBankAccount = nullptr;
    QLineEdit *TxtCambio = nullptr;
    QPushButton *CmdOK = nullptr;

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillDetails();
    void fillAccounts();
    void fillBankAccounts();
    void fillWarehouses();
    void fillOther();
    void showLogo(const QByteArray &bytes);
    void ticked(QTreeWidgetItem *item, QComboBox *combo, const char *table);
    void multicaixaChosen(int index);
    void detailEdited(QTableWidgetItem *cell);

    bool m_filling = false; ///< the program is filling: nothing is written
    qint32 m_multicaixaStoredId = 0; ///< the Multicaixa default as stored (0: none)
};
