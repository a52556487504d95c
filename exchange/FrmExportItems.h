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
    /// "Comencar": writes the file (asking for one when none is chosen), off the GUI thread;
    /// says what it holds, or why no file was written.
    void Start();
};
