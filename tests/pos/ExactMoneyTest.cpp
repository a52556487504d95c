// Fractions of a cent at the till: the screen, the stored invoice, its payments, the receipt and
// the printed documents all show one figure, and paying exactly that figure is accepted.
#include "BasReport.h"
#include "FrmDiscountManager.h"
#include "PosTest.h"
#include "../reports/PdfText.h"

#include <QAction>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// It dereferences the parse result without a check, so it is only for texts that parse.
Decimal D(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }

/// Test items: 009001 199 Kz and 009002 999 Kz with IVA 14 %, 009003 149.50 Kz exempt.
class ExactMoneyTest : public PosTest {
protected:
    void SetUp() override
    {
        PosTest::SetUp();
        // The three items get fixed IDs 9001 to 9003 in Item and stock of 100 each in warehouse 1.
        // The two taxed items share TaxID 1 and the exempt one has TaxID 2.
        exec("insert into Item (ID, Code, Name, Price, Cost, Enabled, TaxID) values"
             " (9001, '009001', 'QUEIJO FRESCO', 199, 100, 1, 1),"
             " (9002, '009002', 'CAFE MOIDO 1KG', 999, 500, 1, 1),"
             " (9003, '009003', 'QUEQUE DE NATA', 149.50, 80, 1, 2)");
        exec("insert into Wh_Item (WhID, ItemID, Qty, Cost, Price) values"
             " (1, 9001, 100, 100, 199), (1, 9002, 100, 500, 999), (1, 9003, 100, 80, 149.50)");
        AppContext.CanEditInvoicePrice = true;
        AppContext.UnlimitedDiscount = true; // the warehouse's ceiling is another test's
    }

    /// The selected line's discount through the discount manager, typed as the cashier does.
    void discount(FrmPOSOperator *s, const QString &percent)
    {
        // This helper types the percent and confirms with OK in a single script. Select-all makes
        // the typed percent replace the box's current value.
        ui->modalScripts.push_back([percent](QDialog &d) {
            auto *b = d.findChild<QLineEdit *>(QStringLiteral("TxtDiscount"));
            b->setFocus();
            b->selectAll();
            QTest::keyClicks(b, percent);
            d.findChild<QPushButton *>(QStringLiteral("CmdOK"))->click();
        });
        child<QAction>(s, "MnuChangePrice")->trigger();
    }

    QString pdfText(const QString &report, const Sql &sql)
    {
        // The PDF goes into the program folder under the report's name, so each case overwrites
        // the last export. Its text is simplified before searching, which collapses runs of
        // whitespace.
        const QString pdf = programFolder.filePath(report + QStringLiteral(".pdf"));
        EXPECT_TRUE(ExportReport(report, sql, pdf)) << report.toStdString();
        return PdfText(pdf).simplified();
    }
};

TEST_F(ExactMoneyTest, EveryPlaceShowsTheSameTotalAndPayingItExactlyIsAccepted)
{
    // Payment type 1 is cash and 2 is Multicaixa, matching the boxes each case types into.
    const struct {
        const char *what;
        QStringList scans;
        const char *discount; ///< on the last line, "" for none
        const char *cash;
        const char *multicaixa;
        const char *total;        ///< "#,###.00"
        QList<QPair<int, const char *>> payments;
        const char *received;
        // The change is received minus total, e.g. 1000 - 968.03 = 31.97. A zero change is
        // formatted ".00".
        const char *change;
    } cases[] = {
        // 1.25 x 199 x 1.14 = 283.575 a line, 283.58 stored: three lines are 850.74.
        {"three weighed lines with IVA, cash to the cent", {"2100900112500", "2100900112500", "2100900112500"}, "",
         "850.74", "", "850.74", {{1, "850.74"}}, "850.74", ".00"},
        {"a weighed line with IVA, Multicaixa to the cent", {"2100900112500"}, "", "", "283.58", "283.58",
         {{2, "283.58"}}, "283.58", ".00"},
        {"split between cash and Multicaixa to the cent", {"2100900112500"}, "", "0.01", "283.57", "283.58",
         {{1, "0.01"}, {2, "283.57"}}, "283.58", ".00"},
        // 999 less 15 % is 849.15; with IVA 968.031, stored 968.03.
        {"a discount with IVA", {"009002"}, "15", "1000", "", "968.03", {{1, "968.03"}}, "1,000.00", "31.97"},
        // 1.2345 kg of the 1500 Kz exempt item and a 149.50 item: 1851.75 + 149.50.
        {"weighed without IVA and a price with cents, nothing typed", {"2100042012345", "009003"}, "", "", "",
         "2,001.25", {{1, "2001.25"}}, "2,001.25", ".00"},
        // The smallest weight: 0.0001 x 199 x 1.14 = 0.0226866, stored 0.02.
        {"a fraction of a cent", {"2100900100001", "009003"}, "", "149.52", "", "149.52", {{1, "149.52"}},
         "149.52", ".00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui->messages.clear();
        // The invoice ID is predicted as one past the highest Header ID before the sale, so the
        // queries below find this case's invoice. On an empty table coalesce gives 1.
        const int invoice = scalar("select coalesce(max(ID), 0) + 1 from Header").toInt();
        FrmPOSOperator *s = openScreen();
        for (const QString &code : c.scans)
            scan(s, code);
        ASSERT_EQ(cart(s)->topLevelItemCount(), c.scans.size());
        // An empty discount text has a null first character and skips the discount.
        if (*c.discount)
            discount(s, QLatin1String(c.discount));
        EXPECT_EQ(box(s, "TxtTotal")->text(), QStringLiteral("<< %1 >>").arg(QLatin1String(c.total)));

        type(box(s, "TxtReciptValueCash"), QLatin1String(c.cash));
        type(box(s, "TxtReciptValueMulticaixa"), QLatin1String(c.multicaixa));
        // Return in the client box completes the sale. A clean run shows no message and leaves the
        // cart empty.
        press(box(s, "TxtClient"), Qt::Key_Return);
        ASSERT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(cart(s)->topLevelItemCount(), 0) << "stored and cleared";

        // Stored: the total is the sum of the stored line amounts, and the payments add up to it.
        const Decimal total = Decimal::readLeading(QString::fromLatin1(c.total).remove(QLatin1Char(',')));
        EXPECT_EQ(Decimal::fromVariant(scalar(Sql() << "select Total from Header where ID = " << invoice)), total);
        EXPECT_EQ(Decimal::fromVariant(scalar(Sql() << "select sum(LineTotal) from InvoiceLine where InvoiceID = " << invoice)),
                  total);
        Recordset p = query(Sql() << "select PaymentTypeID, Amount from InvoicePayments where InvoiceID = " << invoice
                                  << " order by ID");
        QList<QPair<int, Decimal>> stored;
        // Payments are read in ID order and compared position by position. In the split case that
        // is cash 0.01, then Multicaixa 283.57.
        for (p.moveFirst(); !p.eof(); p.moveNext())
            stored.append({int(p.number(QStringLiteral("PaymentTypeID"))), p.decimal(QStringLiteral("Amount"))});
        QList<QPair<int, Decimal>> expected;
        for (const auto &[type, amount] : c.payments)
            expected.append({type, D(amount)});
        EXPECT_EQ(stored, expected);

        // The receipt on the port.
        const QByteArray receipt = portBytes();
        // The receipt lines are matched byte for byte, including the leading spaces, the aligned
        // colons and the CRLF ending.
        EXPECT_TRUE(receipt.contains(QByteArray("          TOTAL     : ") + c.total + " Kz\r\n")) << receipt.toStdString();
        EXPECT_TRUE(receipt.contains(QByteArray("          Recibido  : ") + c.received + " Kz\r\n"));
        EXPECT_TRUE(receipt.contains(QByteArray("          A devolver: ") + c.change + " Kz\r\n"));

        // The invoice and the receipt report print the same figure.
        const QString shown = QString::fromLatin1(c.total).startsWith(QLatin1Char('.'))
                                  ? QLatin1Char('0') + QLatin1String(c.total)
                                  : QLatin1String(c.total);
        const QString a003 = pdfText(QStringLiteral("A003"), Sql() << "select * from VwFullInvoice where ID = " << invoice
                                                                   << " order by LineID");
        EXPECT_TRUE(a003.contains(shown)) << a003.toStdString();
        // POS_INV is given zero paid and returned amounts as extra leading columns. Its total must
        // appear followed by " Kz".
        const QString posInv = pdfText(QStringLiteral("POS_INV"), Sql() << "select 0 as Paid_Amount, 0 as Amount_To_Return,"
                                                                           " * from VwFullInvoice where ID = "
                                                                        << invoice << " order by Code");
        EXPECT_TRUE(posInv.contains(QStringLiteral("%1 Kz").arg(QLatin1String(c.total)))) << posInv.toStdString();
    }
}

TEST_F(ExactMoneyTest, APickedItemSellsAtItsExactPrice)
{
    FrmPOSOperator *s = openScreen();
    ui->modalScripts.push_back([](QDialog &d) {
        auto *search = d.findChild<QLineEdit *>(QStringLiteral("TxtItem"));
        search->setFocus();
        search->setText(QStringLiteral("QUEQUE"));
        QTest::keyClick(search, Qt::Key_Return);
        auto *list = d.findChild<QTreeWidget *>(QStringLiteral("LV"));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
    });
    // Insert on the cart opens the picker. The script searches "QUEQUE" and takes the list's
    // current row with Return.
    press(cart(s), Qt::Key_Insert);
    ASSERT_EQ(cart(s)->topLevelItemCount(), 1);
    // The price 149.50 appears as "149.5" in the row, with IVA 0 for the exempt item, while the
    // total box shows two decimals.
    EXPECT_EQ(row(s, 0), (QStringList{"009003", "QUEQUE DE NATA", "1", "149.5", "149.5", "0", "149.5"}));
    EXPECT_EQ(box(s, "TxtTotal")->text(), QStringLiteral("<< 149.50 >>"));
}

} // namespace
