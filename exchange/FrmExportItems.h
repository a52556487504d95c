#pragma once

#include "ExchangeScreen.h"

/// Export of the shop's items, prices and reference data into an item exchange file.
class FrmExportItems final : public ExchangeScreen {
    Q_OBJECT
public:
    explicit FrmExportItems(QWidget *parent = nullptr);
    FrmExportItems(const FrmExportItems &) = delete;
    FrmExportItems &operator=(const FrmExportItems &) = delete;

    void Showdialog() { showModeless(); }
    /// "...": the save dialog.
    void SelectFile();
    /// "Comencar": writes the file; any failure ends the program.
    void Start();
};
