/*
 * Drives the point-of-sale operator screen through the PosTest fixture. Each test opens a screen,
 * scans items, types into the cash and Multicaixa boxes and presses keys or clicks buttons. It
 * then checks the Header, InvoiceLine and InvoicePayments rows, the bytes written to the receipt
 * port, the messages captured in ui, and the screen's widgets. The TenderTest helpers build a
 * one-item cart, enter a tender and read payments back in insertion order. Failure tests change
 * the schema, a setting or the header procedure before tendering, then expect nothing stored and
 * the cart still usable.
 */
#include "PosTest.h"

#include "Receipt.h"

#include <QLabel>
#include <QPushButton>

namespace {

/// Sales of 000420 (1500 Kz, no IVA) tendered the way a cashier does.
class TenderTest : public PosTest {
protected:
    /// A screen with one unit of 000420 in the cart: a total of 1500.
    FrmPOSOperator *saleOf1500()
    {
        FrmPOSOperator *s = openScreen();
        scan(s, QStringLiteral("000420"));
        return s;
    }

    /// Cash and Multicaixa typed, then Enter in the client box: the tender that posts.
    void tender(FrmPOSOperator *s, const QString &cash, const QString &multicaixa)
    {
        // Typing into the cash box first and then the Multicaixa box leaves both values in place
        // when the posting key arrives.
        type(box(s, "TxtReciptValueCash"), cash);
        type(box(s, "TxtReciptValueMulticaixa"), multicaixa);
        // Enter in the cash box only moves focus to TxtClient without posting, as the first test
        // shows, so the posting key goes to TxtClient itself.
        press(box(s, "TxtClient"), Qt::Key_Return);
    }

    // Mirrors one InvoicePayments row. bank stays a QVariant so that a NULL DebitorID compares
    // equal to QVariant(), as in every cash row below. The defaulted == compares field by field,
    // and amount is compared as an exact double.
    struct Payment {
        int type;
        QVariant bank;
        int payer;
        double amount;
        bool operator==(const Payment &) const = default;
    };
    // Returns the invoice's payments in ID order, so an expected list also fixes the order in
    // which the rows were inserted: cash before Multicaixa in the split case.
    QList<Payment> payments(int invoice)
    {
        QList<Payment> out;
        Recordset rs = query(Sql() << "select PaymentTypeID, DebitorID, CreditorID, Amount from InvoicePayments"
                                      " where InvoiceID = " << invoice << " order by ID");
        // DebitorID is read with value() rather than number() so that a NULL survives as an
        // invalid QVariant instead of becoming a number.
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            out.append({int(rs.number(QStringLiteral("PaymentTypeID"))), rs.value(QStringLiteral("DebitorID")),
                        int(rs.number(QStringLiteral("CreditorID"))), rs.number(QStringLiteral("Amount"))});
        return out;
    }

    /// After a posting that must not have stored anything.
    void expectNothingStoredAndCartKept(FrmPOSOperator *s, int rows)
    {
        EXPECT_EQ(newInvoices(), 0);
        // Counts lines from firstNewInvoice upward, so a line left behind by a rolled-back header
        // would still be caught.
        EXPECT_EQ(scalar(Sql() << "select count(*) from InvoiceLine where InvoiceID >= " << firstNewInvoice).toInt(), 0);
        EXPECT_EQ(cart(s)->topLevelItemCount(), rows);
        EXPECT_FALSE(s->isBusy());
        // "<< .00 >>" is what the total box shows after a successful post (see the first test), so
        // any other text means the screen was not reset.
        EXPECT_NE(box(s, "TxtTotal")->text(), QStringLiteral("<< .00 >>"));
    }
};

TEST_F(TenderTest, TheCashiersKeysLeadFromTheCodeBoxToAPostedSale)
{
    FrmPOSOperator *s = saleOf1500();
    QLineEdit *cash = box(s, "TxtReciptValueCash");
    // F12 in the code box moves focus to the cash box and selects its whole "0.00", so the typed
    // digits replace it instead of being appended.
    press(box(s, "TxtBarCode"), Qt::Key_F12);
    EXPECT_EQ(cash->text(), QStringLiteral("0.00"));
    EXPECT_EQ(cash->selectedText(), QStringLiteral("0.00"));
    EXPECT_EQ(s->focusWidget(), cash);
    QTest::keyClicks(cash, QStringLiteral("2000"));
    // The change box updates while typing: 2000 received minus the 1500 total gives 500.00.
    EXPECT_EQ(box(s, "TxtTroco")->text(), QStringLiteral("500.00"));
    QTest::keyClick(cash, Qt::Key_Return);
    EXPECT_EQ(s->focusWidget(), box(s, "TxtClient"));
    EXPECT_EQ(newInvoices(), 0);
    press(box(s, "TxtClient"), Qt::Key_Return);
    // ASSERT rather than EXPECT, so any message stops the test at this point and prints every
    // message text joined by '|'.
    ASSERT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();

    // Stored: header, line, total and one cash payment of the total (not of the cash handed over).
    ASSERT_EQ(newInvoices(), 1);
    Recordset h = query(Sql() << "select * from Header where ID = " << firstNewInvoice);
    h.moveFirst();
    EXPECT_EQ(h.number(QStringLiteral("AccountID")), 10);
    EXPECT_EQ(h.text(QStringLiteral("ContactName")), QStringLiteral("CLIENTE DE CAIXA"));
    EXPECT_EQ(h.number(QStringLiteral("UserID")), 2);
    EXPECT_EQ(h.number(QStringLiteral("JobID")), 1);
    EXPECT_EQ(h.number(QStringLiteral("WhID")), 1);
    EXPECT_EQ(h.number(QStringLiteral("InvoiceTypeID")), 1);
    EXPECT_EQ(h.number(QStringLiteral("Total")), 1500);
    EXPECT_TRUE(h.text(QStringLiteral("Note")).startsWith(QStringLiteral("1_68125_"))) << h.text(QStringLiteral("Note")).toStdString();
    Recordset l = query(Sql() << "select ItemID, Qty, SellingPrice from InvoiceLine where InvoiceID = " << firstNewInvoice);
    ASSERT_EQ(l.recordCount(), 1);
    l.moveFirst();
    EXPECT_EQ(l.number(QStringLiteral("ItemID")), 420);
    EXPECT_EQ(l.number(QStringLiteral("Qty")), 1);
    EXPECT_EQ(l.number(QStringLiteral("SellingPrice")), 1500);
    // A single row: type 1, NULL bank, payer 1, amount 1500. The extra 500 handed over appears
    // only on the receipt.
    EXPECT_EQ(payments(firstNewInvoice), (QList<Payment>{{1, QVariant(), 1, 1500}}));

    // The receipt went to the port with the cut and the drawer pulse.
    const QByteArray receipt = portBytes();
    // Legal content: the series number, the client's taxpayer number, the IVA summary with the
    // exemption of the 0 % item, the payment, and the signature's four characters before the
    // certificate line.
    const QString hash = h.text(QStringLiteral("Hash"));
    ASSERT_EQ(hash.size(), 172);
    // The mark is built from the Hash characters at indexes 0, 10, 20 and 30, in that order.
    const QString mark = QString(hash.at(0)) + hash.at(10) + hash.at(20) + hash.at(30);
    EXPECT_TRUE(receipt.contains("NUMERO: " + h.text(QStringLiteral("CodigoSystema")).toLatin1() + "\r\n"));
    EXPECT_TRUE(receipt.contains("NIF CLIENTE: Consumidor final\r\n"));
    EXPECT_TRUE(receipt.contains("RESUMO IVA  TAXA       BASE        IVA\r\n"));
    // The amounts print with thousands separators, and a zero amount prints as ".00" with no
    // leading zero, the same form as ".40" in the payment cases.
    EXPECT_TRUE(receipt.contains("              0%   1,500.00        .00\r\n")) << receipt.constData();
    EXPECT_TRUE(receipt.contains("IVA 0%: M10 - Isento nos termos")) << "the tax authority's code and reason";
    EXPECT_TRUE(receipt.contains("NUMERARIO: 1,500.00 Kz\r\n"));
    EXPECT_TRUE(receipt.contains((mark + QStringLiteral("-Processado por programa válido n.º 000/AGT/DEMO\r\n")).toLatin1()));
    EXPECT_TRUE(receipt.contains("          Recibido  : 2,000.00 Kz\r\n"));
    EXPECT_TRUE(receipt.contains("          A devolver: 500.00 Kz\r\n"));
    // The length 14 is given explicitly because the sequence contains a \x00 byte, which would end
    // a plain C string early.
    EXPECT_TRUE(receipt.endsWith(QByteArray(" \r\n\x1bm\r\n\x1bp\x00\x19\xfa\r\n", 14)));

    // The screen is ready for the next sale; the change to give back stays in sight until the
    // next scan.
    EXPECT_EQ(cart(s)->topLevelItemCount(), 0);
    EXPECT_EQ(box(s, "TxtTotal")->text(), QStringLiteral("<< .00 >>"));
    for (const char *name : {"TxtClient", "TxtBarCode", "TxtReciptValueCash", "TxtReciptValueMulticaixa"})
        EXPECT_EQ(box(s, name)->text(), QString()) << name;
    // Only the change box keeps its figure after the reset. The next test line shows it is
    // replaced once a new item is scanned.
    EXPECT_EQ(box(s, "TxtTroco")->text(), QStringLiteral("500.00"));
    EXPECT_EQ(child<QLabel>(s, "LblStatus")->text(), QStringLiteral("Venda registada. Troco: 500.00 Kz"));
    EXPECT_FALSE(s->isBusy());
    scan(s, QStringLiteral("000420"));
    // With nothing received yet, the figure is 0 minus the new 1500 total.
    EXPECT_EQ(box(s, "TxtTroco")->text(), QStringLiteral("-1,500.00")) << "the next sale's own figure";
    EXPECT_TRUE(child<QLabel>(s, "LblStatus")->text().isEmpty());
}

TEST_F(TenderTest, OneClickOnSalvarFromTheCashBoxPostsTheSale)
{
    FrmPOSOperator *s = saleOf1500();
    QLineEdit *cash = box(s, "TxtReciptValueCash");
    cash->setFocus();
    QTest::keyClicks(cash, QStringLiteral("2000"));
    // The button is clicked while focus is still in the cash box. Unlike Enter, it needs no
    // intermediate step through TxtClient.
    child<QPushButton>(s, "CmdPrint")->click();
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(newInvoices(), 1) << "the first click finishes the sale";
    EXPECT_EQ(box(s, "TxtTroco")->text(), QStringLiteral("500.00"));
}

TEST_F(TenderTest, EachPaymentCaseIsStoredAsTheTillRecordsIt)
{
    const struct {
        const char *cash;
        const char *multicaixa;
        QList<Payment> stored;
        const char *received;
        const char *change;
    } cases[] = {
        {"", "1500", {{2, 1, 1, 1500}}, "1,500.00", ".00"},
        {"0.4", "1500", {{2, 1, 1, 1500}}, "1,500.40", ".40"},
        {"600", "1000", {{1, QVariant(), 1, 500}, {2, 1, 1, 1000}}, "1,600.00", "100.00"},
        // Nothing typed: exactly the total, in cash, and no change.
        {"", "", {{1, QVariant(), 1, 1500}}, "1,500.00", ".00"},
    };
    for (const auto &c : cases) {
        // Computed before posting because each iteration creates another invoice and
        // firstNewInvoice only identifies the first one. This relies on the new ID being max(ID) +
        // 1.
        const int invoice = scalar("select coalesce(max(ID), 0) + 1 from Header").toInt();
        // Each case opens a fresh screen, so no typed values carry over from the previous case.
        FrmPOSOperator *s = saleOf1500();
        tender(s, QLatin1String(c.cash), QLatin1String(c.multicaixa));
        EXPECT_TRUE(ui->messages.isEmpty()) << c.cash << "/" << c.multicaixa << ": "
                                            << ui->texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(payments(invoice), c.stored) << c.cash << "/" << c.multicaixa;
        const QByteArray receipt = portBytes();
        EXPECT_TRUE(receipt.contains(QByteArray("          Recibido  : ") + c.received + " Kz\r\n")) << c.received;
        EXPECT_TRUE(receipt.contains(QByteArray("          A devolver: ") + c.change + " Kz\r\n")) << c.change;
        EXPECT_EQ(cart(s)->topLevelItemCount(), 0);
    }
}

TEST_F(TenderTest, EveryCheckStopsTheTenderWithItsMessage)
{
    const struct {
        const char *cash;
        const char *multicaixa;
        const char *message;
    } cases[] = {
        {"100", "", "O valor recibido noa chega o valor da factura."},
        {"", "2000", "O valor recibido no multicaixa nao pode ser maior ao total."},
        {"", "-5", "Confirma valor de multicaixa."},
        {"10", "1500", "Voce noa pode reveber cash quando o cliente paga o valor total no multicaixa."},
    };
    // One screen serves all four cases, so each rejected tender must leave the cart and the boxes
    // usable for the next one.
    FrmPOSOperator *s = saleOf1500();
    for (const auto &c : cases) {
        // Cleared before each case so that the comparison sees only that case's message, with
        // Warning as the icon and an empty third field.
        ui->messages.clear();
        tender(s, QLatin1String(c.cash), QLatin1String(c.multicaixa));
        EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QLatin1String(c.message), Ui::Icon::Warning, {}}}));
    }
    // After the last case the screen has put focus back in the cash box.
    EXPECT_EQ(s->focusWidget(), box(s, "TxtReciptValueCash")) << "cash with a full Multicaixa payment";
    EXPECT_EQ(newInvoices(), 0);
    EXPECT_FALSE(s->isBusy());

    // An emptied client box is refilled and the tender stops once.
    ui->messages.clear();
    box(s, "TxtClient")->clear();
    // The posting key lands on an empty client box. The screen refills it with the default name,
    // selects it and stores nothing.
    tender(s, QStringLiteral("1500"), QString());
    EXPECT_EQ(box(s, "TxtClient")->text(), QStringLiteral("CLIENTE DE CAIXA"));
    EXPECT_EQ(box(s, "TxtClient")->selectedText(), QStringLiteral("CLIENTE DE CAIXA"));
    EXPECT_EQ(newInvoices(), 0);
    // The second Enter posts, using the refilled name and the 1500 still typed in the cash box.
    press(box(s, "TxtClient"), Qt::Key_Return);
    EXPECT_EQ(newInvoices(), 1);

    // An empty cart.
    ui->messages.clear();
    // After that post the cart is empty, so F12 reports an empty invoice instead of moving to the
    // tender.
    press(box(s, "TxtClient"), Qt::Key_F12);
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Factura esta vasia."), Ui::Icon::Warning, {}}}));
}

TEST_F(TenderTest, EnterInTheCartTendersAndTheButtonDoesToo)
{
    FrmPOSOperator *s = saleOf1500();
    type(box(s, "TxtReciptValueCash"), QStringLiteral("1500"));
    // Enter pressed in the cart tree posts just as Enter in TxtClient does.
    press(cart(s), Qt::Key_Return);
    EXPECT_EQ(newInvoices(), 1);
    scan(s, QStringLiteral("000420"));
    box(s, "TxtClient")->setText(QStringLiteral("JOAO"));
    type(box(s, "TxtReciptValueCash"), QStringLiteral("1500"));
    box(s, "TxtClient")->setFocus();
    // The button posts with focus in TxtClient, and the typed name JOAO becomes the second
    // invoice's ContactName.
    child<QPushButton>(s, "CmdPrint")->click();
    EXPECT_EQ(newInvoices(), 2);
    EXPECT_EQ(scalar(Sql() << "select ContactName from Header where ID = " << firstNewInvoice + 1).toString(),
              QStringLiteral("JOAO"));
}

TEST_F(TenderTest, AnItemIdAboveTheSixteenBitRangeIsSoldLikeAnyOther)
{
    // 40000 is above 32767, the largest signed 16-bit value. The ID is stored in both Item and
    // Wh_Item so the item can be scanned from warehouse 1.
    exec("insert into Item (ID, Code, Name, Price, Cost, Enabled, TaxID) values (40000, 'BIG1', 'ITEM GRANDE', 100, 50, 1, 2)");
    exec("insert into Wh_Item (WhID, ItemID, Qty, Cost, Price) values (1, 40000, 10, 50, 100)");
    FrmPOSOperator *s = saleOf1500();
    scan(s, QStringLiteral("BIG1"));
    // Two rows: 000420 at 1500 and BIG1 at 100, a 1600 total covered by the 2000 in cash.
    ASSERT_EQ(cart(s)->topLevelItemCount(), 2);
    tender(s, QStringLiteral("2000"), QString());
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(newInvoices(), 1);
    EXPECT_EQ(scalar(Sql() << "select count(*) from InvoiceLine where InvoiceID = " << firstNewInvoice
                           << " and ItemID = 40000").toInt(), 1);
}

TEST_F(TenderTest, AFailingLineRollsBackTheWholeSaleAndKeepsTheCart)
{
    // The check rejects only ItemID 1, so the 000420 line could be stored. The whole-sale rollback
    // must undo that line and the header as well.
    exec("alter table InvoiceLine add constraint no_agua check (ItemID <> 1)");
    FrmPOSOperator *s = saleOf1500();
    scan(s, QStringLiteral("000001"));
    tender(s, QStringLiteral("2000"), QString());
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_EQ(ui->messages[0].icon, Ui::Icon::Error);
    // The error message carries the database's text, which names the violated constraint.
    EXPECT_TRUE(ui->messages[0].text.contains(QStringLiteral("no_agua"))) << ui->messages[0].text.toStdString();
    expectNothingStoredAndCartKept(s, 2);
    // The receipt bytes are written only after a successful store, so a failed sale leaves the
    // port empty.
    EXPECT_TRUE(portBytes().isEmpty()) << "no receipt for a sale that was not stored";

    // The cashier can tender again once the cause is gone.
    exec("alter table InvoiceLine drop constraint no_agua");
    ui->messages.clear();
    // The cart kept from the failed attempt is tendered again as is, with no rescanning.
    tender(s, QStringLiteral("2000"), QString());
    EXPECT_TRUE(ui->messages.isEmpty());
    EXPECT_EQ(newInvoices(), 1);
}

TEST_F(TenderTest, AMissingMulticaixaAccountCancelsTheSale)
{
    // Without a default Multicaixa bank account, a Multicaixa payment has no account to record
    // against.
    exec("update BankAccounts set MulticaixaDefault = null");
    FrmPOSOperator *s = saleOf1500();
    tender(s, QString(), QStringLiteral("1500"));
    EXPECT_EQ(ui->messages,
              (QList<TestUi::Message>{{QStringLiteral("Tem que difinir a conta bancaria de multicaixa."), Ui::Icon::Warning, {}}}));
    expectNothingStoredAndCartKept(s, 1);
}

TEST_F(TenderTest, AHeaderAnsweredWithoutAnInvoiceNumberAbandonsThePosting)
{
    // The replacement procedure still inserts a header but hands back no invoice number. The
    // expected zero new invoices means that insert is rolled back too.
    exec("create or replace procedure POST_INVOICE_HEADER(p_AccountID integer, p_ContactName text, p_UserID integer,"
         " p_Note text, p_JobID integer, p_WhID integer, p_InvoiceTypeID integer, p_SaleKey uuid default null)"
         " language plpgsql as $$"
         " begin insert into Header (Date, InvoiceTypeID, AccountID, UserID, WhID) values"
         " (current_date, p_InvoiceTypeID, p_AccountID, p_UserID, p_WhID); end $$");
    FrmPOSOperator *s = saleOf1500();
    tender(s, QStringLiteral("1500"), QString());
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("O factura nao esta sair...!"), Ui::Icon::Warning, {}}}));
    expectNothingStoredAndCartKept(s, 1);
}

TEST_F(TenderTest, AReceiptPortThatCannotBeOpenedStopsTheSaleBeforeAnythingIsStored)
{
    // The port path points into a folder that does not exist, so opening it fails.
    Settings::SaveSetting(QStringLiteral("POS_Invoice"), QStringLiteral("PORT"), programFolder.filePath(QStringLiteral("no/such/lp0")));
    FrmPOSOperator *s = saleOf1500();
    tender(s, QStringLiteral("1500"), QString());
    ASSERT_EQ(ui->messages.size(), 2) << ui->texts().join(QLatin1Char('|')).toStdString();
    // The system error text comes first with no icon, followed by the printer-connection warning.
    // The port is opened before anything is stored.
    EXPECT_EQ(ui->messages[0], (TestUi::Message{QStringLiteral("No such file or directory/2"), Ui::Icon::None, {}}));
    EXPECT_EQ(ui->messages[1], (TestUi::Message{QStringLiteral("Por favor confirme ligacao da impressora!"), Ui::Icon::Warning, {}}));
    expectNothingStoredAndCartKept(s, 1);
}

TEST_F(TenderTest, TwoSaleScreensPostTheirOwnSales)
{
    FrmPOSOperator *first = saleOf1500();
    FrmPOSOperator *second = openScreen();
    scan(second, QStringLiteral("000001"));
    // The second screen's cart, priced from these two scans, totals 2051.70, the amount checked
    // below.
    scan(second, QStringLiteral("2100042012500"));
    // The second screen's Multicaixa value is typed before the first screen posts, so it must
    // survive another screen's sale.
    type(box(second, "TxtReciptValueMulticaixa"), QStringLiteral("2051.70"));
    tender(first, QStringLiteral("1500"), QString());
    press(box(second, "TxtClient"), Qt::Key_Return);
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    // The invoice IDs follow posting order: the first screen's sale gets firstNewInvoice and the
    // second's gets the next ID.
    ASSERT_EQ(newInvoices(), 2);
    EXPECT_EQ(scalar(Sql() << "select Total from Header where ID = " << firstNewInvoice).toDouble(), 1500);
    EXPECT_EQ(scalar(Sql() << "select Total from Header where ID = " << firstNewInvoice + 1).toDouble(), 2051.7);
    EXPECT_EQ(payments(firstNewInvoice + 1), (QList<Payment>{{2, 1, 1, 2051.7}}));
    EXPECT_EQ(cart(first)->topLevelItemCount(), 0);
    EXPECT_EQ(cart(second)->topLevelItemCount(), 0);
}

TEST_F(TenderTest, OnAnInstalledPrinterTheReceiptReportPrintsAfterTheCommit)
{
    // No such printer here: the report is built from the stored sale, then printing fails
    // with the runner's "Error". The sale stands and nothing goes down the port.
    AppContext.DefaultPrinterName = QStringLiteral("Balcao");
    FrmPOSOperator *s = saleOf1500();
    tender(s, QStringLiteral("2000"), QString());
    // The print failure shows up as a single message without an icon, after the commit has already
    // happened.
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Error"), Ui::Icon::None, {}}}));
    EXPECT_EQ(newInvoices(), 1);
    // The port file is never created on this path.
    EXPECT_FALSE(QFile::exists(portFile));
    EXPECT_EQ(cart(s)->topLevelItemCount(), 0);
    EXPECT_FALSE(s->isBusy());
}

} // namespace

namespace {

TEST_F(TenderTest, ABuyerWhoGivesHisTaxpayerNumberIsTheInvoicesClientByName)
{
    FrmPOSOperator *s = saleOf1500();
    // The nine-digit NIF is rejected, and focus returns to TxtNIF for correction.
    type(box(s, "TxtNIF"), QStringLiteral("541700000"));
    press(box(s, "TxtClient"), Qt::Key_Return);
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_TRUE(ui->messages[0].text.startsWith(QStringLiteral("O NIF \"541700000\" nao e valido"))) << ui->messages[0].text.toStdString();
    EXPECT_EQ(s->focusWidget(), box(s, "TxtNIF"));
    // The ten-digit NIF passes, but the tender then stops to ask for the client's name and focuses
    // TxtClient.
    type(box(s, "TxtNIF"), QStringLiteral("5417000001"));
    press(box(s, "TxtClient"), Qt::Key_Return);
    EXPECT_EQ(ui->messages.last().text, QStringLiteral("Escreva o nome do cliente do NIF."));
    EXPECT_EQ(s->focusWidget(), box(s, "TxtClient"));
    EXPECT_EQ(newInvoices(), 0);

    type(box(s, "TxtClient"), QStringLiteral("HOTEL BAIA"));
    ui->messages.clear();
    press(box(s, "TxtClient"), Qt::Key_Return);
    ASSERT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(newInvoices(), 1);
    // Both columns are joined with '|' so one scalar compares the taxpayer number and the name
    // together.
    EXPECT_EQ(scalar(Sql() << "select CustomerTaxID || '|' || CustomerName from Header where ID = " << firstNewInvoice).toString(),
              QStringLiteral("5417000001|HOTEL BAIA"));
    EXPECT_TRUE(portBytes().contains("NIF CLIENTE: 5417000001\r\n"));
    EXPECT_TRUE(portBytes().contains("NOME DE CLIENT: HOTEL BAIA\r\n"));
    // The NIF box is cleared after posting, like the other entry boxes.
    EXPECT_EQ(box(s, "TxtNIF")->text(), QString()) << "the next sale starts without one";
}

} // namespace
