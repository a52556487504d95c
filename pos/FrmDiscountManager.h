#pragma once

#include <optional>

#include "Decimal.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

/// A new price for one line of the sale: a discount in percent or the final price, each
/// worked out from the other. OK reports the new price through PriceChanged.
class FrmDiscountManager final : public QDialog {
    Q_OBJECT
    Q_PROPERTY(qint32 ItemID READ ItemID)
    Q_PROPERTY(qint32 WhID READ WhID)
    Q_PROPERTY(Decimal CurrentFinalPrice READ CurrentFinalPrice WRITE setCurrentFinalPrice)

public:
    explicit FrmDiscountManager(QWidget *parent = nullptr);
    ~FrmDiscountManager() override;
    FrmDiscountManager(const FrmDiscountManager &) = delete;
    FrmDiscountManager &operator=(const FrmDiscountManager &) = delete;

    [[nodiscard]] qint32 ItemID() const { return m_itemId; }
    /// @throw OverflowError outside the 32-bit range.
    void setItemID(double value);
    [[nodiscard]] qint32 WhID() const { return m_whId; }
    /// @throw OverflowError outside the 32-bit range.
    void setWhID(double value);
    [[nodiscard]] Decimal CurrentFinalPrice() const { return m_currentFinalPrice; }
    void setCurrentFinalPrice(const Decimal &value) { m_currentFinalPrice = value; }

    /// Loads the item's price in the warehouse and shows the dialog modally; returns when it
    /// has closed. An item the warehouse does not offer gives "Produto invalido.".
    void Run();

signals:
    /// The final price keeps the unit price's six places; the discount its four.
    void PriceChanged(const Decimal &InitialPrice, const Decimal &Discount, const Decimal &FinalPrice);

private:
    void onDiscountEdited();
    void onFinalPriceEdited();
    void onOK();

    QLineEdit *TxtCode = nullptr;
    QLineEdit *TxtDescr = nullptr;
    QLineEdit *TxtInitialPrice = nullptr;
    QLineEdit *TxtDiscount = nullptr;
    QLineEdit *TxtFinalPrice = nullptr;
    QPushButton *CmdOK = nullptr;
    qint32 m_itemId = 0;
    qint32 m_whId = 0;
    Decimal m_currentFinalPrice;
    std::optional<Decimal> m_maxDiscount; ///< the warehouse's MaxDiscount; none: no ceiling
};

/// The unit price after a discount in percent, kept to the price column's six places.
[[nodiscard]] Decimal PriceAfterDiscount(const Decimal &initial, const Decimal &discount);
/// The discount in percent (four places) that turns `initial` into `finalPrice`; `initial` is not 0.
[[nodiscard]] Decimal DiscountOf(const Decimal &initial, const Decimal &finalPrice);
