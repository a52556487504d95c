#pragma once

#include "ExchangeScreen.h"
#include "SalesExport.h"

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
    /// "Comencar": imports the file off the GUI thread (see SalesImport) and says what it
    /// brought, or why nothing was imported.
    void Start();
    /// "Ja esta..." with what an import brought.
    [[nodiscard]] static QString DoneText(const SalesFileCounts &counts);

private:
    QRadioButton *OptFile = nullptr;
};
