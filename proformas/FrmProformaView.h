#pragma once

#include "DateRangeBrowser.h"
#include "MainCommands.h"

class QLineEdit;
class QPushButton;

/// "Proforma": the proformas of a date range, or those whose client or description holds a
/// text, with their totals; writes, opens and prints them. One window for the program's life.
class FrmProformaView final : public DateRangeBrowser, public NewDocumentLauncher {
    Q_OBJECT
public:
    explicit FrmProformaView(QWidget *parent = nullptr);
    ~FrmProformaView() override;
    FrmProformaView(const FrmProformaView &) = delete;
    FrmProformaView &operator=(const FrmProformaView &) = delete;

    /// The browser (a maximised child of the main window without a close box when there is
    /// one), made on the first call and reused; Run has run on it.
    static FrmProformaView *Open();

    /// Both dates to the business date, searches, shows the window in front.
    void Run();
    /// The editor for a new proforma.
    void LaunchNew() override;
    /// "Print Proforma": the selected proforma, in the layout the user picks when the shop
    /// offers the choice.
    void PrintProforma();
    /// Lists by the search text when there is one, else by the date range.
    void Search() override;
    /// "Facturar": the invoice editor on a new invoice made of the selected proforma's client and
    /// lines. Needs the rights to make and to confirm office invoices.
    void Facturar();

private:
    void edit(qint32 proformaId);
    void popupMenu() override;

    QLineEdit *TxtSearch = nullptr;
    QPushButton *CmdFacturar = nullptr;
};
