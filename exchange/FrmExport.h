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
    /// "Comencar": writes the file (asking for one when none is chosen), off the GUI thread;
    /// says what it holds, or why no file was written.
    void Start();

private:
    QDateEdit *DtDate = nullptr;
};
