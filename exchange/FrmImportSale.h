#pragma once

#include "ExchangeScreen.h"

class QRadioButton;

/// "Import Sales": another installation's sales and expenses from its sales exchange file.
class FrmImportSale final : public ExchangeScreen {
    Q_OBJECT
public:
    explicit FrmImportSale(QWidget *parent = nullptr);
    FrmImportSale(const FrmImportSale &) = delete;
    FrmImportSale &operator=(const FrmImportSale &) = delete;

    void Showdialog() { showModeless(); }
    /// "File": enables the file box and its button.
    void OptFile_Click();
    /// "...": the open dialog.
    void SelectFile();
    /// "Comencar": stages the file's sales and expenses and has the server post them.
    void Start();

private:
    QRadioButton *OptFile = nullptr;
};
