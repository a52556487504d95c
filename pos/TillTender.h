#pragma once

#include "Decimal.h"
#include "Receipt.h"
#include "ReceiptPort.h"
#include "SalePosting.h"
#include "TenderCheck.h"
#include "TillPosting.h"

#include <QString>
#include <optional>

class SaleClock;
class TillCart;

/// What the till's boxes hold when the cashier ends a sale.
struct TenderInput {
    QString client; ///< the client box as typed
    QString taxId;  ///< the NIF box as typed
    Decimal cash;
    Decimal multicaixa;
    bool focusInCash = false;
    bool focusInClient = false;
    qint32 warehouseId = 0;
    QString warehouseName;
};

/// The till's tender flow, without a window: from a cart the checks (TenderCheck) have passed to
/// a stored sale, its receipt on the port (which opens the cash drawer) or the installed
/// printer, and the figures the screen shows afterwards. One sale at a time: while a sale posts
/// or prints the till is busy. A sale whose commit went unanswered is settled with the server
/// before anything else is sold, and printed then if it turns out stored. Every failure is told
/// through the dialog service.
class TillTender final {
public:
    /// The server's own word for a closed business day (CheckDayOpen).
    static constexpr const char *DayClosedMessage = "Diaria fechada.";

    explicit TillTender(const SaleClock &clock) : m_clock(clock) {}
    ~TillTender();
    TillTender(const TillTender &) = delete;
    TillTender &operator=(const TillTender &) = delete;

    /// True from the moment a sale is handed to posting until the posting and its receipt end.
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool hasPendingSale() const { return m_till.hasPending(); }
    [[nodiscard]] QUuid pendingSaleKey() const { return m_till.pendingKey(); }
    /// The invoice of the last receipt printed (or tried); 0 before the first sale.
    [[nodiscard]] qint32 lastInvoice() const { return m_last.invoiceId; }
    /// The change of the last stored sale: the screen keeps it in sight until the next scan.
    [[nodiscard]] const Decimal &lastChange() const { return m_last.receipt.change; }

    /// What the customer gets back as the boxes stand: cash + Multicaixa - total.
    [[nodiscard]] static Decimal change(const TillCart &cart, const Decimal &cash, const Decimal &multicaixa);
    /// What the checks look at.
    [[nodiscard]] TenderState state(const TillCart &cart, const TenderInput &input) const;

    /// The day as the server has it now (Config.PreventTransactions); false when it cannot say.
    [[nodiscard]] static bool dayClosed();

    /// What became of a sale left pending.
    enum class Settled {
        Clear,  ///< none was pending, or it was not stored: the cart may be tendered
        Stored, ///< it was stored after all and its receipt printed: the screen clears
        Unknown ///< the server still cannot say; the cashier has been told, nothing may be sold
    };
    Settled settlePending();

    /// Posts the cart the checks have passed and prints its receipt. True when it is stored
    /// (the screen clears); otherwise nothing was stored or it is pending, the cashier has been
    /// told, and the cart stays.
    bool post(const TillCart &cart, const TenderInput &input);

    /// Prints the last receipt again, marked "2.ª via" (F9).
    void reprint();

    /// The sale the cart and the boxes make, as SalePosting sends it, under a new key.
    [[nodiscard]] Sale saleOf(const TillCart &cart, const TenderInput &input) const;
    /// The receipt of the cart as it stands, before the server adds what the stored document
    /// carries. @throw std::runtime_error before the clock has started
    [[nodiscard]] ReceiptData receiptOf(const TillCart &cart, const TenderInput &input, const TenderAmounts &amounts) const;

private:
    bool openPort();
    /// Writes the last receipt to the port or prints it on the installed printer; false (and
    /// the cashier told) when it did not come out.
    bool print(bool reprint);
    /// The sale is stored: the last receipt becomes its receipt, and it prints.
    void finish(qint32 invoiceId, ReceiptData receipt);
    [[nodiscard]] static bool onPort();

    const SaleClock &m_clock;
    bool m_busy = false;
    ReceiptPort m_port;
    /// The postings of this till; a sale whose commit went unanswered waits there, and its
    /// receipt here, to be printed if it turns out stored.
    TillPosting m_till;
    std::optional<ReceiptData> m_pendingReceipt;
    /// What the last stored sale printed, so that one key prints it again.
    struct Last {
        qint32 invoiceId = 0;
        ReceiptData receipt;
    } m_last;
};
