#pragma once

#include "Decimal.h"

#include <QDialog>
#include <QString>

class ItemPicker;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// The back-office item picker (invoices, proformas, transfer orders): an item with a quantity
/// and a selling price, for a new line or to redo an existing one. WhID 0 offers the whole
/// catalogue, enabled or not, whatever its price.
///
/// Each instance serves one choice. SelectComplete and Cancelar are raised before the dialog
/// closes, while the caller is still inside Showdialog; a failed search closes it without an
/// event.
class FrmSelectItem_B final : public QDialog {
    Q_OBJECT
    Q_PROPERTY(qint32 WhID READ WhID)

public:
    explicit FrmSelectItem_B(QWidget *parent = nullptr);
    ~FrmSelectItem_B() override;
    FrmSelectItem_B(const FrmSelectItem_B &) = delete;
    FrmSelectItem_B &operator=(const FrmSelectItem_B &) = delete;

    [[nodiscard]] qint32 WhID() const { return m_whId; }
    /// @throw OverflowError outside the 32-bit range.
    void setWhID(double value);

    /// An empty item code opens the picker for a new line and lists every offered item; a code
    /// opens it for the line holding that item, with its quantity and price in the boxes and
    /// the list empty until the user searches. Returns when the dialog has closed.
    void Showdialog(const QString &itemCode, const Decimal &qty, const Decimal &price);

signals:
    /// Every amount exact: the row's own price, the price and quantity typed (kept to the
    /// columns' six and four places), its cost, stock and IVA rate.
    void SelectComplete(qint32 ItemID, const QString &ItemCode, const QString &ItemName, const QString &ItemPack,
                        const Decimal &ItemPrice, const Decimal &SellingPrice, const Decimal &Qty, bool IsNewLine,
                        const Decimal &ItemCost, const Decimal &RestQty, const Decimal &IVAPercent);
    void Cancelar();

public slots:
    /// Esc and "Cancel": Cancelar, then the dialog closes.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool Search();
    void Choose();
    void TakeRow(QTreeWidgetItem *row);

    QLineEdit *TxtItem = nullptr;
    QTreeWidget *LV = nullptr;
    QLineEdit *TxtQty = nullptr;
    QLineEdit *TxtPrice = nullptr;
    QPushButton *CmdOK = nullptr;
    QPushButton *CmdCancel = nullptr;
    ItemPicker *m_picker = nullptr;
    qint32 m_whId = 0;
    bool m_isNewLine = false;
};
