#pragma once

#include "ExchangeScreen.h"

class QDateEdit;

/// Export of a day's sales, expenses and invoice payments into a sales exchange file for the
/// head office.
class FrmExport final : public ExchangeScreen {
    Q_OBJECT
public:
    explicit FrmExport(QWidget *parent = nullptr);
    FrmExport(const FrmExport &) = delete;
    FrmExport &operator=(const FrmExport &) = delete;

    /// Sets the day to the business date and shows the screen.
    void Showdialog();
    /// "...": the save dialog.
    void SelectFile();
    /// "Comencar": writes the file. A failure after the file was prepared ends the program.
    void Start();

private:
    QDateEdit *DtDate = nullptr;
};
