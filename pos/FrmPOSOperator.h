#pragma once

#include "Sql.h"

#include "Decimal.h"
#include "Receipt.h"
#include "ReceiptPort.h"
#include "SaleClock.h"
#include "TillPosting.h"
#include "SalePosting.h"
#include "TenderCheck.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class FrmDiscountManager;
class FrmSelectItem;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

/// The cashier's till: items scanned, typed or picked into the cart, the running total and
/// change, tendering and posting of the sale as an invoice, and the receipt.
///
/// Every screen is independent ("N" opens another): its own cart, clock, amounts and posting.
/// The screen deletes itself when it closes.
class FrmPOSOperator final : public QWidget {
    Q_OBJECT

public:
    explicit FrmPOSOperator(QWidget *parent = nullptr);
    ~FrmPOSOperator() override;
    FrmPOSOperator(const FrmPOSOperator &) = delete;
    FrmPOSOperator &operator=(const FrmPOSOperator &) = delete;

    /// The lookup of a scanned or typed code: the warehouse's offered item with that code or
    /// barcode.
    [[nodiscard]] static Sql ScanStatement(qint32 whId, const QString &itemCode);

    /// Prepares the screen and shows it maximized (not modal). False when it could not open: the
    /// user has been told why and the screen has closed itself.
    bool Showdialog();

    /// Cart columns, in order.
    enum Column { ColCode, ColName, ColQty, ColInitialPrice, ColFinalPrice, ColIVA, ColTotal };

    /// True from the moment a sale is handed to posting until the posting ends.
    [[nodiscard]] bool isBusy() const { return m_busy; }
    /// A tendered sale whose commit went unanswered: the next tender asks the server about it.
    [[nodiscard]] bool hasPendingSale() const { return m_till.hasPending(); }
    /// The key of that sale (null when none): what the server is asked about.
    [[nodiscard]] QUuid pendingSaleKey() const { return m_till.pendingKey(); }
    /// The invoice of the last receipt the screen printed (or tried to); 0 before the first sale.
    [[nodiscard]] qint32 lastInvoice() const { return m_lastReceipt.invoiceId; }

    /// The key that prints the last receipt again.
    static constexpr int ReprintKey = Qt::Key_F9;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildScreen();
    void showUserName(const QString &name);
    void loadScaleSettings();
    void onClockTick();

    // Cart.
    [[nodiscard]] bool warehouseSelected() const;
    [[nodiscard]] qint32 selectedWarehouse() const;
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
    /// Sets a line's quantity and amount; false (nothing changed) when the amount or the sale's
    /// total would not fit the money columns.
    bool SetLineQty(QTreeWidgetItem *row, const Decimal &qty);
    void RecomputeTotals();
    void RecomputeChange();
    void ClearForNextSale();
    void resizeCartColumns();

    // Tendering and posting.
    void Tender();
    /// The day as the server has it now (Config.PreventTransactions); false when it cannot say.
    [[nodiscard]] bool DayClosed() const;
    void showStatus(const QString &text, bool problem);
    /// Settles a sale whose commit went unanswered; true when the till may tender again.
    bool SettlePendingSale();
    [[nodiscard]] Sale SaleFromCart() const;
    /// The sale is stored: receipt, then the screen clears for the next one.
    void FinishSale(qint32 invoiceId, ReceiptData receipt);
    [[nodiscard]] Decimal totalAmount() const;
    [[nodiscard]] Decimal cashAmount() const;
    [[nodiscard]] Decimal multicaixaAmount() const;

    // Receipt.
    /// The receipt data for the cart as it stands; nullopt on failure (the failure has been shown).
    std::optional<ReceiptData> BuildReceipt(const TenderAmounts &amounts);
    bool OpenReceiptPort();
    /// Writes the receipt to the port or prints it on the installed printer; false (and the
    /// cashier told) when it did not come out. A reprint (F9) is always marked "2.ª via".
    bool PrintReceipt(bool reprint);
    void ReprintLastReceipt();

    // Leaving.
    void NewSaleScreen();
    void Leave();

    QFrame *PicHeader = nullptr;
    QLabel *LblCompany = nullptr;
    QLabel *LblContribuinte = nullptr;
    QLabel *LblTel = nullptr;
    QLabel *LblFax = nullptr;
    QFrame *PicDateTime = nullptr;
    QLabel *LblDate = nullptr;
    QLabel *LblTime = nullptr;
    QWidget *m_userRow = nullptr;
    QList<QLabel *> LblUser;
    QPushButton *CmdNew = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *CmdExit = nullptr;
    QFrame *PicWh = nullptr;
    QComboBox *CboWh = nullptr;
    QLineEdit *TxtBarCode = nullptr;
    QLabel *LblStatus = nullptr; ///< an unknown code, the last sale's change
    QTreeWidget *LV = nullptr;
    QPushButton *CmdInsert = nullptr;
    QPushButton *CmdDelete = nullptr;
    QLineEdit *TxtClient = nullptr;
    QLineEdit *TxtNIF = nullptr;
    QLabel *LblTotal = nullptr;
    QLineEdit *TxtTotal = nullptr;
    QLabel *LblEntregue = nullptr;
    QLineEdit *TxtReciptValueCash = nullptr;
    QLineEdit *TxtReciptValueMulticaixa = nullptr;
    QLabel *LblTroco = nullptr;
    QLineEdit *TxtTroco = nullptr;
    QPushButton *CmdPrint = nullptr;
    QMenu *MnuOption = nullptr;
    QAction *mnuQty = nullptr;
    QAction *MnuChangePrice = nullptr;
    QTimer *TmrClock = nullptr;

    SaleClock m_clock;
    bool m_busy = false;
    ReceiptPort m_port;
    std::unique_ptr<FrmSelectItem> ObjItem;
    std::unique_ptr<FrmDiscountManager> ObjDiscountManager;

    /// The postings of this till; a sale whose commit went unanswered waits there, and its
    /// receipt here, to be printed if it turns out stored.
    TillPosting m_till;
    std::optional<ReceiptData> m_pendingReceipt;

    /// What the last stored sale printed, so that one key prints it again.
    struct LastReceipt {
        qint32 invoiceId = 0;
        ReceiptData receipt;
        Decimal received;
        Decimal change;
    } m_lastReceipt;
};
