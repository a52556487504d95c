#pragma once

#include "Decimal.h"
#include "InvoiceRules.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <memory>

class FrmSelectItem_B;
class InvoiceDesk;
class InvoicePaymentsPanel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// "Factura": writes an office invoice for a client account (lines through the back-office
/// picker, payments that must pay it exactly) and posts it in one transaction; or shows a stored
/// invoice read-only. The browser configures it through IsNew and InvoiceID, then Showdialog.
class FrmInvoiceEdit final : public QDialog {
    Q_OBJECT
public:
    explicit FrmInvoiceEdit(QWidget *parent = nullptr);
    ~FrmInvoiceEdit() override;
    FrmInvoiceEdit(const FrmInvoiceEdit &) = delete;
    FrmInvoiceEdit &operator=(const FrmInvoiceEdit &) = delete;

    [[nodiscard]] bool IsNew() const { return m_isNew; }
    /// Prepares the whole form: an empty new invoice, or the locked form of a stored one.
    void setIsNew(bool value);
    [[nodiscard]] qint32 InvoiceID() const { return m_invoiceId; }
    void setInvoiceID(qint32 value) { m_invoiceId = value; }

    /// Loads the stored invoice when IsNew is false, then shows the form modally.
    void Showdialog();

    /// Prepares a new invoice from stored proforma `proformaId` ("Facturar"): its client (the
    /// account of that name, else the default one, with the name as the reference), its notes and
    /// its lines as they are stored. The invoice records the proforma it came from. False (and
    /// the reason shown) when the proforma cannot be read or the operator chose not to invoice
    /// it again.
    [[nodiscard]] bool FromProforma(qint32 proformaId);

    /// The totals as last recalculated.
    [[nodiscard]] const InvoiceTotals &Totals() const { return m_totals; }

signals:
    /// A new invoice was stored. `Total` is the invoice total with IVA as the screen shows it
    /// (the sum of the stored line amounts).
    void SaveComplete(qint32 NewID, const QDate &InvDate, const QString &InvType, const QString &Account,
                      const QString &Job, const QString &WH, const QString &Contact, const QString &Note,
                      const Decimal &Total, const QString &UserName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillLists();
    void FillClients();
    /// A new client (0), or the correction of client `accountId`'s taxpayer number; the
    /// client saved becomes the invoice's.
    void EditClient(qint32 accountId);
    [[nodiscard]] bool LoadInvoice();
    void Recalculate();
    void AddLine();
    void EditLine();
    void DeleteKey();
    void OpenPicker(const QString &code, const Decimal &qty, const Decimal &price);
    void ObjItem_SelectComplete(qint32 ItemID, const QString &ItemCode, const QString &ItemName,
                                const Decimal &ItemPrice, const Decimal &SellingPrice, const Decimal &Qty,
                                bool IsNewLine, const Decimal &RestQty, const Decimal &IVAPercent);
    void ReleasePicker();
    void StepQuantity(int delta);
    void CmdSave_Click();
    void Posting_Posted(qint32 invoiceId);
    void SetLineTotal(QTreeWidgetItem *row);
    [[nodiscard]] bool HasWarehouse() const;
    [[nodiscard]] QList<InvoiceLineValues> LineValues() const;

    QLineEdit *TxtID = nullptr;
    QLineEdit *TxtDate = nullptr;
    QLineEdit *TxtCambio = nullptr;
    QPushButton *CmdType = nullptr;
    QComboBox *CboClient = nullptr;
    QLineEdit *TxtContact = nullptr;
    QComboBox *CboJob = nullptr;
    QComboBox *CboWH = nullptr;
    QLineEdit *TxtNote = nullptr;
    QLineEdit *TxtNIF = nullptr;
    QPushButton *CmdNewClient = nullptr;
    QPushButton *CmdClient = nullptr;
    QLineEdit *TxtNote1 = nullptr;
    QLineEdit *TxtNote2 = nullptr;
    QLineEdit *TxtNote3 = nullptr;
    QTreeWidget *LV = nullptr;
    QLineEdit *TxtBasicTotal = nullptr;
    QLineEdit *TxtIVA = nullptr;
    QLineEdit *TxtFinalTotal = nullptr;
    QLineEdit *TxtFicou = nullptr;
    InvoicePaymentsPanel *Payments = nullptr;
    QLabel *LblInsert = nullptr;
    QLabel *LblDelete = nullptr;
    QLabel *LblDblClick = nullptr;
    QPushButton *CmdInsert = nullptr;
    QPushButton *CmdSave = nullptr;

    FrmSelectItem_B *ObjItem = nullptr; ///< the picker of the line being added or redone
    std::unique_ptr<InvoiceDesk> m_desk; ///< posts, and settles a save whose commit went unanswered
    qint32 m_proformaId = 0;             ///< the proforma this invoice is made from, 0 for none
    bool m_isNew = false;
    bool m_listsFilled = false;
    bool m_taxIdTyped = false; ///< the taxpayer number box holds a number typed for this invoice
    qint32 m_invoiceId = 0;
    InvoiceTotals m_totals;
};
