#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

/// "Facturação electrónica (AGT)": how this workstation reaches the tax authority's service (the
/// address, the shop's login, the taxpayer's and the producer's keys as PEM files, the
/// establishment), kept in the workstation's settings; and the shop's series, asked for the
/// business year with "Pedir séries".
class FrmEInvoiceSetup final : public QDialog {
    Q_OBJECT
public:
    explicit FrmEInvoiceSetup(QWidget *parent = nullptr);
    FrmEInvoiceSetup(const FrmEInvoiceSetup &) = delete;
    FrmEInvoiceSetup &operator=(const FrmEInvoiceSetup &) = delete;

    /// Fills the screen and shows it modally.
    void Showdialog();
    /// Reads the shop's series.
    void loadSeries();

    /// "Guardar": checks the address and the keys, keeps the settings, restarts the sender.
    bool CmdSave_Click();
    /// "Testar ligação": asks the service for the shop's series.
    void CmdTest_Click();
    /// "Pedir séries": the business year's series of every type the shop issues.
    void CmdSeries_Click();

    QLineEdit *TxtUrl = nullptr;
    QLineEdit *TxtUser = nullptr;
    QLineEdit *TxtPassword = nullptr;
    QLineEdit *TxtTaxpayerKey = nullptr;
    QLineEdit *TxtSoftwareKey = nullptr;
    QLineEdit *TxtCaFile = nullptr;
    QLineEdit *TxtEstablishment = nullptr;
    QLabel *LblTaxpayer = nullptr;
    QTreeWidget *LvSeries = nullptr;
    QPushButton *CmdSave = nullptr;
    QPushButton *CmdTest = nullptr;
    QPushButton *CmdSeries = nullptr;
    QPushButton *CmdClose = nullptr;
};
