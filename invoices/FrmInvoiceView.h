#pragma once

#include "Decimal.h"
#include "InvoiceSearch.h"
#include "MainCommands.h"

#include <QDate>
#include <QWidget>

class FrmInvoiceEdit;
class InvoiceListModel;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QTabWidget;

/// "Facturas": the invoices of the shop (office invoices and till sales) by date range and
/// search text, refreshed on every change of a filter; opens, writes and corrects them.
/// A child window of the main window.
class FrmInvoiceView final : public QWidget, public NewDocumentLauncher {
    Q_OBJECT
public:
    explicit FrmInvoiceView(QWidget *parent = nullptr);
    ~FrmInvoiceView() override;
    FrmInvoiceView(const FrmInvoiceView &) = delete;
    FrmInvoiceView &operator=(const FrmInvoiceView &) = delete;

    /// Refreshes the list, shows the window and brings it to the front.
    void Showdialog();
    /// The invoice editor for a new invoice.
    void LaunchNew() override;

    // Corrections of the selected invoice (the pop-up menu's entries).
    void RePrintInvoice();
    void ChangeClientName();
    void ChangeDate();
    void ChangeJob();
    void ChangeNav();
    void ReverseSale();
    /// A credit note for chosen lines and quantities of the selected sale ("rectificação").
    void CreditNote();

    /// Runs the list's query for the filters as they stand.
    void Refresh();
    /// The filters as they stand.
    [[nodiscard]] InvoiceFilter Filter() const;
    [[nodiscard]] InvoiceListModel *Model() const { return m_model; }
    /// The menu entry of the pop-up menu chosen by name ("MnuReprint", "mnuChangeDate", ...).
    void RunOption(const QString &entryName);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OpenSelected();
    void PopupMenu(const QPoint &pos);
    void ObjInvoice_SaveComplete(qint32 NewID, const QDate &InvDate, const QString &InvType, const QString &Account,
                                 const QString &Job, const QString &WH, const QString &Contact, const QString &Note,
                                 const Decimal &Total, const QString &UserName);
    /// The selected row; -1 when the list is empty or nothing is selected.
    [[nodiscard]] int SelectedRow() const;
    FrmInvoiceEdit *Editor();
    /// Whether the operator may issue credit notes (may write invoices and holds the return
    /// type); says "Noa tem privilige." when not.
    bool MayIssueCreditNotes();

    QPushButton *Cmd1 = nullptr;
    QCheckBox *ChkDe = nullptr;
    QDateEdit *Dt1 = nullptr;
    QCheckBox *ChkAte = nullptr;
    QDateEdit *Dt2 = nullptr;
    QLineEdit *TxtNote = nullptr;
    QTabWidget *TBS1 = nullptr;
    QTableView *LV = nullptr;
    QMenu *m_ownMenu = nullptr; ///< the pop-up menu when no main window lends its own

    InvoiceListModel *m_model = nullptr;
    FrmInvoiceEdit *ObjInvoice = nullptr;
    bool m_loaded = false;
};
