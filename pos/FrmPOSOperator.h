#pragma once

#include "Decimal.h"
#include "SaleClock.h"
#include "TillCart.h"
#include "TillScreenWidgets.h"
#include "TillTender.h"

#include <QString>
#include <QWidget>
#include <memory>

class FrmDiscountManager;
class FrmSelectItem;
class QTimer;
class QTreeWidgetItem;

/// The cashier's till screen: lays out the header, the code box, the cart and the amounts, shows
/// the cart (TillCart, one row a line) and its total, and turns the cashier's keys into the
/// cart's and the tender's steps (TillTender posts the sale and prints its receipt).
///
/// Every screen is independent ("N" opens another): its own cart, clock, amounts and posting.
/// The screen deletes itself when it closes.
class FrmPOSOperator final : public QWidget, private TillScreenWidgets {
    Q_OBJECT

public:
    explicit FrmPOSOperator(QWidget *parent = nullptr);
    ~FrmPOSOperator() override;
    FrmPOSOperator(const FrmPOSOperator &) = delete;
    FrmPOSOperator &operator=(const FrmPOSOperator &) = delete;

    /// Prepares the screen and shows it maximized (not modal). False when it could not open: the
    /// user has been told why and the screen has closed itself.
    bool Showdialog();

    /// Cart columns, in order.
    enum Column { ColCode, ColName, ColQty, ColInitialPrice, ColFinalPrice, ColIVA, ColTotal };

    /// True from the moment a sale is handed to posting until the posting ends.
    [[nodiscard]] bool isBusy() const { return m_tender.busy(); }
    /// A tendered sale whose commit went unanswered: the next tender asks the server about it.
    [[nodiscard]] bool hasPendingSale() const { return m_tender.hasPendingSale(); }
    /// The key of that sale (null when none): what the server is asked about.
    [[nodiscard]] QUuid pendingSaleKey() const { return m_tender.pendingSaleKey(); }
    /// The invoice of the last receipt the screen printed (or tried to); 0 before the first sale.
    [[nodiscard]] qint32 lastInvoice() const { return m_tender.lastInvoice(); }

    /// The key that prints the last receipt again.
    static constexpr int ReprintKey = Qt::Key_F9;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    /// Gives the widgets their behaviour: buttons, the menu, the clock, the amounts and the keys.
    void connectScreen();
    void onClockTick();

    // Cart.
    [[nodiscard]] bool warehouseSelected() const;
    [[nodiscard]] qint32 selectedWarehouse() const;
    /// The index of the selected line, or -1.
    [[nodiscard]] int selectedLine() const;
    /// Shows cart line `i` in row `i`, adding the row for a line just added.
    QTreeWidgetItem *showLine(int i);
    void onBarCodeEnter();
    void OpenItemPicker();
    void onPickerSelect(qint32 ItemID, const QString &ItemCode, const QString &ItemName, const QString &ItemPack,
                        const Decimal &ItemPrice, const Decimal &ItemCost, const Decimal &IVAPercent);
    void ChangeQuantity();
    void StepQuantity(int delta);
    void DeleteLine();
    void PopUpCartMenu(const QPoint &globalPos);
    void ChangePrice();
    void onPriceChanged(const Decimal &InitialPrice, const Decimal &Discount, const Decimal &FinalPrice);
    void RecomputeTotals();
    void RecomputeChange();
    void ClearForNextSale();
    [[nodiscard]] Decimal cashAmount() const;
    [[nodiscard]] Decimal multicaixaAmount() const;

    // Tendering.
    [[nodiscard]] TenderInput tenderInput() const;
    void Tender();
    /// The sale is stored and its receipt printed: the screen clears for the next one.
    void SaleStored();
    void showStatus(const QString &text, bool problem);

    // Leaving.
    void NewSaleScreen();
    void Leave();

    QTimer *TmrClock = nullptr;

    SaleClock m_clock;
    TillCart m_cart;
    TillTender m_tender{m_clock};
    std::unique_ptr<FrmSelectItem> ObjItem;
    std::unique_ptr<FrmDiscountManager> ObjDiscountManager;
};
