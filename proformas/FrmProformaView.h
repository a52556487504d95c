#pragma once

#include "MainCommands.h"

#include <QWidget>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QTreeWidget;

/// "Proforma": the proformas of a date range, or those whose client or description holds a
/// text, with their totals; writes, opens and prints them. One window for the program's life.
class FrmProformaView final : public QWidget, public NewDocumentLauncher {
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
    void Search();
    /// "Facturar": the invoice editor on a new invoice made of the selected proforma's client and
    /// lines. Needs the rights to make and to confirm office invoices.
    void Facturar();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] qint32 selectedProforma() const; ///< 0 when none is selected
    void edit(qint32 proformaId);
    void popupMenu();

    QDateEdit *DtFromDate = nullptr;
    QDateEdit *DtToDate = nullptr;
    QLineEdit *TxtSearch = nullptr;
    QTreeWidget *LV = nullptr;
    QPushButton *CmdFacturar = nullptr;
};
