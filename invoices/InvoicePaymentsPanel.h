#pragma once

#include "Decimal.h"
#include "InvoicePosting.h"

#include <QGroupBox>
#include <QList>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

/// The frame "Pagamentos" of the invoice editor: payment type, bank account, amount, ">>>" and
/// the grid of the payments entered or stored. The editor supplies what the checks need.
class InvoicePaymentsPanel final : public QGroupBox {
    Q_OBJECT
public:
    /// What the editor knows when ">>>" is pressed.
    struct EditorState {
        bool isNew = false;
        int lineCount = 0;
        Decimal total;
        bool hasWarehouse = false;
        QString warehouseName;
    };

    explicit InvoicePaymentsPanel(QWidget *parent = nullptr);

    /// Fills the payment type and bank lists (each from its own query).
    void FillLists();
    /// The editor's state for the checks of ">>>".
    void SetStateSource(std::function<EditorState()> source) { m_state = std::move(source); }

    /// Back to an empty entry and an empty grid.
    void Clear();
    /// Shows the payments of a stored invoice; `warehouseName` names the cash payments' place.
    void Load(qint32 invoiceId, const QString &warehouseName);
    /// "Apagar este pagamento ?" and, on Yes, the selected payment goes.
    void RemoveSelected();

    [[nodiscard]] QList<Decimal> Amounts() const;
    [[nodiscard]] QList<InvoiceDraft::Payment> Payments() const;

    QComboBox *CboPaymentType = nullptr;
    QComboBox *CboBankAccountNumber = nullptr;
    QLineEdit *TxtPaymentAmount = nullptr;
    QPushButton *CmdAppendPayment = nullptr;
    QTreeWidget *LvPayments = nullptr;

signals:
    /// A payment was added or removed: the totals must be recalculated.
    void PaymentsChanged();

private:
    void CboPaymentType_Click();
    void CmdAppendPayment_Click();
    void ResetEntry();
    void AddRow(const QString &typeId, const QString &typeName, const QString &bankId, const QString &bankName,
                const Decimal &amount);

    std::function<EditorState()> m_state;
};
