/*
 * Takes a cart that has passed the tender checks through to a stored sale and a printed receipt.
 * post builds the receipt figures and the Sale, opens the receipt port when the default printer
 * name is the port marker, and hands the sale to TillPosting. When the sale is stored, finish
 * completes the receipt, keeps it as the last one and prints it. m_busy is raised for the whole of
 * post, settlePending and reprint. A commit with an unknown outcome keeps its receipt in
 * m_pendingReceipt until settlePending learns whether it was stored, and the port is closed after
 * every attempt and in the destructor.
 */
#include "TillTender.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "BasReport.h"
#include "DbError.h"
#include "DocumentPrint.h"
#include "ReceiptDocument.h"
#include "Recordset.h"
#include "SaleClock.h"
#include "SaleReference.h"
#include "TaxNumber.h"
#include "TillCart.h"
#include "Ui.h"

#include <algorithm>

namespace {
/// The printer name that means the receipt port.
const QString ParallelPort = QStringLiteral("_");
} // namespace

// Closes the port in case a posting or a print left it open.
TillTender::~TillTender() { m_port.close(); }

bool TillTender::onPort() { return AppContext.DefaultPrinterName == ParallelPort; }

Decimal TillTender::change(const TillCart &cart, const Decimal &cash, const Decimal &multicaixa)
{
    // For example, cash 5000 plus Multicaixa 2000 on a 6500 total gives 500; the figure is
    // negative while the cashier has taken too little.
    return cash + multicaixa - cart.total();
}

TenderState TillTender::state(const TillCart &cart, const TenderInput &input) const
{
    // The figures the checks need, with the change worked out by the same change() the screen
    // uses.
    TenderState s;
    s.busy = m_busy;
    s.cartEmpty = cart.isEmpty();
    s.focusInCash = input.focusInCash;
    s.focusInClient = input.focusInClient;
    s.client = input.client;
    s.taxId = input.taxId;
    s.cash = input.cash;
    s.multicaixa = input.multicaixa;
    s.total = cart.total();
    s.change = change(cart, input.cash, input.multicaixa);
    return s;
}

bool TillTender::dayClosed()
{
    try {
        Recordset rs = AppContext.Adapter->query("select coalesce(PreventTransactions, 0) as PreventTransactions"
                                                 " from Config where ID = 1");
        // With no Config row 1 the day counts as open.
        if (rs.recordCount() == 0)
            return false;
        rs.moveFirst();
        // The cached flag is refreshed as well, so other code sees the server's current answer.
        AppContext.PreventTransactions = rs.number(QStringLiteral("PreventTransactions")) != 0;
        return AppContext.PreventTransactions;
    } catch (const std::exception &) {
        return false; // the posting will say what the server says
    }
}

TillTender::Settled TillTender::settlePending()
{
    m_busy = true;
    PostingResult found;
    const TillPosting::Settled settled = m_till.settle(found);
    switch (settled) {
    case TillPosting::Settled::Stored: {
        // It was stored after all: finish it as it was tendered.
        ReceiptData receipt = m_pendingReceipt.value_or(ReceiptData());
        m_pendingReceipt.reset();
        // The total printed is the one the server stored, not the cart's.
        receipt.total = found.storedTotal;
        if (onPort())
            openPort(); // a failure is told; the sale is stored and the screen clears
        finish(found.invoiceId, receipt);
        m_busy = false;
        return Settled::Stored;
    }
    case TillPosting::Settled::Clear:
        m_pendingReceipt.reset();
        m_busy = false;
        return Settled::Clear;
    case TillPosting::Settled::Unknown:
        break;
    }
    // Unknown keeps m_pendingReceipt for the next settle.
    m_busy = false;
    return Settled::Unknown;
}

bool TillTender::post(const TillCart &cart, const TenderInput &input)
{
    m_busy = true;
    std::optional<ReceiptData> receipt;
    try {
        receipt = receiptOf(cart, input, ReceivedAndChange(input.cash, input.multicaixa, cart.total()));
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Error);
    }
    // The optional is empty only when receiptOf threw, so the cashier sees the error and then this
    // general warning.
    if (!receipt) {
        Ui::get().message(QStringLiteral("O factura nao esta sair...!"), Ui::Icon::Warning);
        m_busy = false;
        return false;
    }
    Sale sale;
    try {
        sale = saleOf(cart, input);
    } catch (const std::exception &e) {
        m_busy = false;
        Ui::get().message(ErrorText(e), Ui::Icon::Error);
        return false;
    }
    // A port that cannot be opened stops the sale before anything is stored.
    if (onPort() && !openPort()) {
        m_busy = false;
        return false;
    }

    // On a refusal or an unknown outcome, TillPosting has already told the cashier.
    const PostingResult result = m_till.post(sale);
    if (result.outcome == PostingResult::Outcome::Stored) {
        receipt->total = result.storedTotal;
        finish(result.invoiceId, *receipt);
        m_busy = false;
        return true;
    }
    if (result.outcome == PostingResult::Outcome::Unknown)
        m_pendingReceipt = *receipt;
    // Nothing stored, or not known yet (the cashier has been told): the cart, the client and
    // the amounts stay.
    m_port.close();
    m_busy = false;
    return false;
}

Sale TillTender::saleOf(const TillCart &cart, const TenderInput &input) const
{
    Sale sale;
    // A fresh key for each call, so each tender attempt is a separate sale to the server.
    sale.key = QUuid::createUuid();
    sale.accountId = AppContext.DefAccountID;
    // The client and reference are sent with quotes stripped; the receipt shows the client as
    // typed and the reference unstripped.
    sale.client = StripQuotes(input.client);
    sale.customerTaxId = TaxNumber::normalized(input.taxId);
    sale.userId = AppContext.UserID;
    sale.reference = StripQuotes(SaleReference(AppContext.DefWHID, AppContext.LocalIP, AppContext.BusinessDate, m_clock));
    sale.warehouseId = input.warehouseId;
    for (const TillLine &line : cart.lines())
        sale.lines.append({line.itemId, line.qty, line.finalPrice, line.amount});
    sale.total = cart.total();
    sale.multicaixa = input.multicaixa;
    return sale;
}

ReceiptData TillTender::receiptOf(const TillCart &cart, const TenderInput &input, const TenderAmounts &amounts) const
{
    ReceiptData d;
    d.companyName = AppContext.CompanyName;
    d.contribuinte = AppContext.Contribuinte;
    d.address = AppContext.Address;
    d.warehouseName = input.warehouseName;
    d.tel = AppContext.Tel;
    d.fax = AppContext.Fax;
    d.businessDate = AppContext.BusinessDate;
    d.clockText = m_clock.text();
    // Built from the same inputs as the sale's reference in saleOf, without StripQuotes.
    d.reference = SaleReference(AppContext.DefWHID, AppContext.LocalIP, AppContext.BusinessDate, m_clock);
    d.client = input.client;
    // Each line as the cart shows it.
    for (const TillLine &line : cart.lines())
        d.lines.append({line.name, line.finalPrice.toString(), line.qty.toString(), line.amountText()});
    d.total = cart.total();
    d.received = amounts.received;
    d.change = amounts.change;
    d.userName = AppContext.UserName;
    return d;
}

void TillTender::finish(qint32 invoiceId, ReceiptData receipt)
{
    // The receipt is a copy, so the invoice number and what LoadReceiptDocument adds reach only
    // m_last.
    receipt.invoiceNumber = invoiceId;
    try {
        LoadReceiptDocument(invoiceId, receipt);
    } catch (const std::exception &e) {
        // The sale is stored: the receipt still prints, with what the till knows.
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
    }
    // Set before printing, because print reads everything from m_last.
    m_last = {invoiceId, receipt};
    print(false);
    m_port.close();
}

bool TillTender::openPort()
{
    QString description;
    int number = 0;
    if (m_port.open(description, number))
        return true;
    // The port's own description and error number come first; AlreadyOpen then skips the hint to
    // check the printer cable.
    Ui::get().message(description + QLatin1Char('/') + QString::number(number));
    if (number != ReceiptPort::AlreadyOpen)
        Ui::get().message(QStringLiteral("Por favor confirme ligacao da impressora!"), Ui::Icon::Warning);
    return false;
}

bool TillTender::print(bool reprint)
{
    const qint32 invoice = m_last.invoiceId;
    // Every print is counted: the first is the original, every later one (F9) a "2.ª via".
    const int prints = DocumentPrint::count(DocumentPrint::Kind::Invoice, invoice);
    if (!onPort()) {
        // The installed-printer path prints the report from VwFullInvoice, with the received and
        // change figures added as columns; the reprint flag plays no part here.
        Sql receipt;
        receipt << "select " << m_last.receipt.received << "::numeric as Paid_Amount, " << m_last.receipt.change
                << "::numeric as Amount_To_Return, * from VwFullInvoice where id = " << invoice << " order by code";
        try {
            PrintReport(QStringLiteral("POS_INV"), receipt, AppContext.DefaultPrinterName);
            return true;
        } catch (const std::exception &e) {
            Ui::get().message(ErrorText(e), Ui::Icon::Error);
            return false;
        }
    }
    try {
        ReceiptData receipt = m_last.receipt;
        // A reprint is marked as at least the second print, even if the count says this is the
        // first.
        receipt.printMark = DocumentPrint::mark(reprint ? std::max(prints, 2) : prints);
        m_port.write(ReceiptPortBytes(ReceiptText(receipt), receipt.qrText));
        return true;
    } catch (const std::exception &e) {
        // The sale is stored whatever the printer does: say so, and how to print it again.
        m_port.close();
        Ui::get().message(QStringLiteral("A venda foi registada (factura %1), mas o recibo nao saiu:\r\n%2\r\n"
                                         "Prima F9 para imprimir o recibo de novo.")
                              .arg(invoice)
                              .arg(ErrorText(e)),
                          Ui::Icon::Warning);
        return false;
    }
}

void TillTender::reprint()
{
    // Ignored while a sale is posting or printing.
    if (m_busy)
        return;
    if (m_last.invoiceId == 0) {
        Ui::get().message(QStringLiteral("Ainda nao ha recibo para imprimir."), Ui::Icon::Information);
        return;
    }
    m_busy = true;
    // The installed printer needs no port; on the port the receipt prints only if the port opens.
    if (!onPort() || openPort()) {
        print(true);
        m_port.close();
    }
    m_busy = false;
}
