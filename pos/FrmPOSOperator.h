#pragma once

#include "ReceiptPort.h"
#include "SaleClock.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <memory>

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
class Transaction;
struct ReceiptData;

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

    /// Prepares the screen and shows it maximized (not modal). False when it could not open: the
    /// user has been told why and the screen has closed itself.
    bool Showdialog();

    /// Cart columns, in order.
    enum Column { ColCode, ColName, ColQty, ColInitialPrice, ColFinalPrice, ColIVA, ColTotal };

    /// True from the moment a sale is handed to posting until the posting ends.
    [[nodiscard]] bool isBusy() const { return m_busy; }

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
    [[nodiscard]] qint16 selectedWarehouse() const;
    void onBarCodeEnter();
    void OpenItemPicker();
    void onPickerSelect(qint32 ItemID, const QString &ItemCode, const QString &ItemName, const QString &ItemPack,
                        double ItemPrice, double ItemCost, double IVAPercent);
    void ChangeQuantity();
    void StepQuantity(int delta);
    void DeleteLine();
    void PopUpCartMenu(const QPoint &globalPos);
    void ChangePrice();
    void onPriceChanged(double InitialPrice, double Discount, double FinalPrice);
    void RecomputeLine(QTreeWidgetItem *row);
    void RecomputeTotals();
    void RecomputeChange();
    void ClearForNextSale();
    void resizeCartColumns();

    // Tendering and posting.
    void Tender();
    void Post();
    void onReturnIDReceived(qint32 LngReturnID);
    void onSucceed();
    void onFaileur(const QString &StrErrDescripion);
    void AbandonPosting();
    [[nodiscard]] double totalAmount() const;
    [[nodiscard]] double cashAmount() const;
    [[nodiscard]] double multicaixaAmount() const;

    // Receipt.
    /// The receipt for the cart as it stands; "" on failure (the failure has been shown).
    QString BuildReceiptText(qint32 invoiceNumber);
    void OpenReceiptPort();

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
    QTreeWidget *LV = nullptr;
    QPushButton *CmdInsert = nullptr;
    QPushButton *CmdDelete = nullptr;
    QLineEdit *TxtClient = nullptr;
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
    double m_receivedAmount = 0;
    double m_changeAmount = 0;
    ReceiptPort m_port;
    std::unique_ptr<FrmSelectItem> ObjItem;
    std::unique_ptr<FrmDiscountManager> ObjDiscountManager;
    /// The posting batch; owned by Post() for the length of the posting, so that the handlers
    /// that release it never destroy the object they were called from.
    Transaction *T = nullptr;
};
