/*
 * Renders the default report templates of the demo database to PDFs through ExportReport and
 * checks that their text holds values read from the same views. render exports a stored report and
 * returns its text from PdfText, with squeeze applied. expectAll squeezes each wanted string too
 * before searching, so line wraps and ligatures do not count. company, invoiceValues and
 * legalValues build the expected strings from Config, VwFullInvoice, VwInvoicePayments and
 * VwInvoiceTaxSummary, so the expectations follow whatever data the demo holds. Some tests change
 * Config, Reports or lines first to reach a case: the print count, the business day, the company
 * block, a long weighed line.
 */
#include "BasReport.h"
#include "PdfText.h"
#include "ReportExpression.h"
#include "TestDatabase.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

namespace {

/// pdftotext breaks lines where the layout wraps them, and gives the font's ligatures as one
/// character ("ﬁ"): compare texts with single spaces and plain letters.
QString squeeze(const QString &s)
{
    // Static so the pattern is compiled only once across all calls.
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Each run of whitespace, newlines included, becomes one space. U+FB01 and U+FB02 become the
    // two plain letters.
    return QString(s)
        .replace(space, QStringLiteral(" "))
        .replace(QChar(0xFB01), QStringLiteral("fi"))
        .replace(QChar(0xFB02), QStringLiteral("fl"));
}

// Formats as the templates print money, e.g. 20000 gives "20,000.00" and 9824.3 gives "9,824.30".
QString amount(const QVariant &v) { return FormatReportValue(v, QStringLiteral("#,##0.00")); }

class DefaultTemplatesTest : public DemoDbTest {
protected:
    /// Renders a stored report through the runner into a PDF and returns its text.
    QString render(const QString &name, const Sql &sql, QString *pdfPath = nullptr)
    {
        // The PDF is named after the report, so rendering the same report twice overwrites the
        // earlier file.
        const QString pdf = QDir(outDir.path()).filePath(name + QStringLiteral(".pdf"));
        // A failed export is recorded but does not stop the test; the text then lacks every wanted
        // string.
        EXPECT_TRUE(ExportReport(name, sql, pdf)) << name.toStdString() << ": " << ui->texts().join(QLatin1Char('|')).toStdString();
        if (pdfPath)
            *pdfPath = pdf;
        // The returned text is already squeezed.
        return squeeze(PdfText(pdf));
    }

    void expectAll(const QString &name, const QString &text, const QStringList &wanted)
    {
        // Each missing string is reported on its own, followed by the whole text, so one run lists
        // every gap.
        for (const QString &w : wanted)
            EXPECT_TRUE(text.contains(squeeze(w))) << name.toStdString() << " lacks \"" << w.toStdString() << "\"\n"
                                                   << text.toStdString();
    }

    /// What every document heads with: the company of Config.
    QStringList company()
    {
        // Reads only the first row. The order of the list (name, taxpayer number, address, phone)
        // is what later code relies on with at(0) and at(1).
        Recordset c = query("select CompanyName, Contribuinte, Address, Tel from Config");
        c.moveFirst();
        return {c.text(QStringLiteral("CompanyName")), c.text(QStringLiteral("Contribuinte")),
                c.text(QStringLiteral("Address")), c.text(QStringLiteral("Tel"))};
    }

    /// The header, every line and the payments of an invoice, as its documents must show them.
    QStringList invoiceValues(int id)
    {
        // VwFullInvoice has one row per invoice line with the header columns repeated, so the
        // header comes from the first row.
        Sql sql;
        sql << "select * from VwFullInvoice where ID = " << id;
        Recordset rs = query(sql);
        rs.moveFirst();
        QStringList out = company();
        out << rs.text(QStringLiteral("DocumentTitle")).toUpper() << QStringLiteral("N.º ") + rs.text(QStringLiteral("CodigoSystema"))
            << rs.text(QStringLiteral("AccountName")) << rs.text(QStringLiteral("ContactName"))
            << rs.text(QStringLiteral("Note")) << rs.text(QStringLiteral("JobName")) << rs.text(QStringLiteral("WhName"))
            << rs.value(QStringLiteral("Date")).toDate().toString(QStringLiteral("dd/MM/yyyy"))
            << QStringLiteral("TOTAL (Kz)") << amount(rs.value(QStringLiteral("Total")));
        // The sum of LineBasic over all lines is the pre-tax total that the documents print.
        double basic = 0;
        for (int i = 0; i < rs.recordCount(); ++i) {
            rs.moveTo(i);
            out << rs.text(QStringLiteral("Code")) << rs.text(QStringLiteral("Name"))
                << amount(rs.value(QStringLiteral("LineTotal"))) << amount(rs.value(QStringLiteral("SellingPrice")));
            basic += rs.number(QStringLiteral("LineBasic"));
        }
        out << amount(basic);
        Sql pays;
        pays << "select PaymentType, Amount from VwInvoicePayments where InvoiceID = " << id;
        Recordset p = query(pays);
        // Each payment gives its type and its formatted amount.
        for (int i = 0; i < p.recordCount(); ++i) {
            p.moveTo(i);
            out << p.text(QStringLiteral("PaymentType")) << amount(p.value(QStringLiteral("Amount")));
        }
        return out;
    }

    /// What the law asks of every printed invoice: the signature's characters 1, 11, 21 and 31
    /// before the certificate line, the client's taxpayer number (or "Consumidor final"), the IVA
    /// summary by rate and the exemption of 0 % lines; a credit note names what it corrects.
    QStringList legalValues(int id)
    {
        Recordset rs = query(invoiceSql(id));
        rs.moveFirst();
        const QString hash = rs.text(QStringLiteral("Hash"));
        // A 172-character hash is expected; the size guard on the next line stops at() from
        // reading past a shorter one.
        EXPECT_EQ(hash.size(), 172) << "signed when provisioned";
        // Indexes 0, 10, 20 and 30 are taken, and the mark is empty when the hash has 30
        // characters or fewer.
        const QString mark = hash.size() > 30 ? QString(hash.at(0)) + hash.at(10) + hash.at(20) + hash.at(30) : QString();
        QStringList out;
        out << mark + QStringLiteral("-Processado por programa válido n.º 000/AGT/DEMO") << rs.text(QStringLiteral("CustomerTaxID"));
        // Only a row that reverses another document names the document it corrects.
        if (!rs.isNull(QStringLiteral("ReversesID")))
            out << QStringLiteral("Nota de crédito: anulação da factura ") + rs.text(QStringLiteral("CorrectedDocument"));
        Recordset t = query(Sql() << "select * from VwInvoiceTaxSummary where InvoiceID = " << id);
        // One base and tax pair per rate, with the exemption reason added only when it is
        // non-empty.
        for (t.moveFirst(); !t.eof(); t.moveNext()) {
            out << amount(t.value(QStringLiteral("Base"))) << amount(t.value(QStringLiteral("Tax")));
            if (!t.text(QStringLiteral("Motivo")).isEmpty())
                out << t.text(QStringLiteral("Motivo"));
        }
        return out;
    }

    static Sql invoiceSql(int id)
    {
        Sql sql;
        sql << "select * from VwFullInvoice where ID = " << id;
        return sql;
    }

    // Takes the lowest Header ID with a non-empty Note1. The value is 0 when no such row exists,
    // which the callers assert against.
    int officeInvoice() { return scalar("select min(ID) from Header where Note1 <> ''").toInt(); }

    QTemporaryDir outDir;
};

} // namespace

TEST_F(DefaultTemplatesTest, InvoicesShowHeaderLinesTotalsPaymentsAndTheirCopyMark)
{
    const int office = officeInvoice();
    const int creditNote = scalar("select max(ID) from Header where InvoiceTypeID = 2").toInt();
    ASSERT_GT(office, 0);
    ASSERT_GT(creditNote, 0);
    const QStringList vehicle = {QStringLiteral("DADOS DO VEÍCULO / MÁQUINA / GERADOR"), QStringLiteral("Matrícula"),
                                 QStringLiteral("Entrega no local"), QStringLiteral("Pagamento 50/50")};
    // The mark each layout must show, and whether it is one of the _B layouts that add the vehicle
    // block.
    const struct {
        const char *name;
        const char *mark;
        bool complex;
    } layouts[] = {{"A003", "ORIGINAL", false}, {"A003_B", "ORIGINAL", true},
                   {"A002", "2.ª via", false}, {"A002_B", "2.ª via", true}};
    // Printed once so far: the original. Then printed again: every later print is a copy.
    (void)scalar(Sql() << "select RegisterDocumentPrint('H', " << office << ")");
    // The order of the array matters. The second registration happens just before A002, so both
    // A003 layouts see one print and both A002 layouts see two.
    for (const auto &l : layouts) {
        const QString name = QString::fromLatin1(l.name);
        if (name == QLatin1String("A002"))
            (void)scalar(Sql() << "select RegisterDocumentPrint('H', " << office << ")");
        const QString text = render(name, invoiceSql(office));
        QStringList wanted = invoiceValues(office) << legalValues(office) << QStringLiteral("Resumo do IVA") << QString::fromUtf8(l.mark);
        if (l.complex)
            wanted << vehicle;
        expectAll(name, text, wanted);
        // The vehicle block appears exactly in the complex layouts, and "ORIGINAL" appears exactly
        // where it is the expected mark.
        EXPECT_EQ(text.contains(QStringLiteral("DADOS DO VEÍCULO")), l.complex) << l.name;
        EXPECT_EQ(text.contains(QStringLiteral("ORIGINAL")), QString::fromUtf8(l.mark) == QLatin1String("ORIGINAL"));
    }
    // The return document printed in the copy layout.
    expectAll(QStringLiteral("A002"), render(QStringLiteral("A002"), invoiceSql(creditNote)),
              invoiceValues(creditNote) << legalValues(creditNote));
    // A till sale with a 0 % item: the exemption's reason in the summary.
    const int sale = scalar("select min(InvoiceID) from InvoiceLine l join Header h on h.ID = l.InvoiceID "
                            "where h.InvoiceTypeID = 1 and l.TaxPercentage = 0").toInt();
    ASSERT_GT(sale, 0);
    const QStringList legal = legalValues(sale);
    // This checks that the summary really has an exemption before the rendering is judged.
    ASSERT_TRUE(legal.join(QLatin1Char('|')).contains(QStringLiteral("Isento"))) << legal.join(QLatin1Char('|')).toStdString();
    expectAll(QStringLiteral("A003"), render(QStringLiteral("A003"), invoiceSql(sale)), legal);
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(DefaultTemplatesTest, TheInvoiceCarriesTheLogoStoredInConfig)
{
    // A white image with a blue rectangle, stored as PNG bytes through a bound value.
    QImage logo(240, 120, QImage::Format_RGB32);
    logo.fill(Qt::white);
    {
        QPainter p(&logo);
        p.fillRect(20, 20, 200, 80, QColor(0, 90, 160));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    Sql store;
    store << "update Config set Logo = " << png;
    exec(store);

    const int id = officeInvoice();
    Sql receipt;
    // POS_INV reads Paid_Amount and Amount_To_Return, so both are supplied as zero in front of the
    // view's columns.
    receipt << "select 0 as Paid_Amount, 0 as Amount_To_Return, * from VwFullInvoice where ID = " << id;
    for (const char *name : {"A003", "POS_INV"}) {
        QString pdf;
        render(QString::fromLatin1(name), name == QLatin1String("A003") ? invoiceSql(id) : receipt, &pdf);
        QProcess images;
        // "pdfimages -list" prints a heading line and a rule before one line per embedded image.
        // At least three lines therefore means at least one image.
        images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        // If the tool does not finish within 30 s, only the current report's checks stop.
        ASSERT_TRUE(images.waitForFinished(30000));
        const QStringList rows = QString::fromUtf8(images.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_GE(rows.size(), 3) << name << ": a header, a rule and the logo\n" << rows.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(DefaultTemplatesTest, TheReceiptFitsAnEightyMillimetreRollWithPaidAmountAndChange)
{
    const int sale = scalar("select min(ID) from Header where InvoiceTypeID = 1").toInt();
    Sql sql;
    // 20000 paid with 9824.30 returned. These are columns of the query, and the receipt prints
    // them as given.
    sql << "select 20000 As Paid_Amount, 9824.30 As Amount_To_Return, * from VwFullInvoice where id = " << sale
        << " order by code";
    QString pdf;
    const QString text = render(QStringLiteral("POS_INV"), sql, &pdf);
    Recordset rs = query(invoiceSql(sale));
    rs.moveFirst();
    QStringList wanted = company();
    // The receipt heads with the company and then the number, contact, warehouse, note, operator
    // and total.
    wanted << QStringLiteral("NUMERO: ") + rs.text(QStringLiteral("CodigoSystema")) << rs.text(QStringLiteral("ContactName"))
           << QStringLiteral("<<") + rs.text(QStringLiteral("WhName")) + QStringLiteral(">>") << rs.text(QStringLiteral("Note"))
           << QStringLiteral("OPERADOR: ") + rs.text(QStringLiteral("UserName"))
           << amount(rs.value(QStringLiteral("Total"))) + QStringLiteral(" Kz");
    for (int i = 0; i < rs.recordCount(); ++i) {
        rs.moveTo(i);
        wanted << rs.text(QStringLiteral("Name")) << amount(rs.value(QStringLiteral("LineTotal")));
    }
    wanted << QStringLiteral("Recebido") << QStringLiteral("20,000.00 Kz") << QStringLiteral("A devolver")
           << QStringLiteral("9,824.30 Kz") << QStringLiteral("OBRIGADO") << QStringLiteral("CONTRIBUINTE :")
           << QStringLiteral("NIF CLIENTE: ") + rs.text(QStringLiteral("CustomerTaxID")) << QStringLiteral("PAGAMENTOS")
           << legalValues(sale);
    expectAll(QStringLiteral("POS_INV"), text, wanted);
    EXPECT_EQ(PdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("1"));
    // 80 mm is 80 / 25.4 × 72 ≈ 226.8 points, which the page-size line gives as "227 x".
    EXPECT_TRUE(PdfInfo(pdf, QStringLiteral("Page size")).startsWith(QStringLiteral("227 x"))) << PdfInfo(pdf, QStringLiteral("Page size")).toStdString();
}

TEST_F(DefaultTemplatesTest, ProformasSayTheyAreNoInvoice)
{
    const int id = scalar("select min(ID) from Proforma").toInt();
    Sql sql;
    sql << "Select * From VwProforma Where ID = " << id;
    // The view repeats the proforma header on each line row, like VwFullInvoice.
    Recordset rs = query(sql);
    rs.moveFirst();
    QStringList wanted = company();
    const QString hash = rs.text(QStringLiteral("Hash"));
    // Asserted because the mark below indexes up to character 30.
    ASSERT_EQ(hash.size(), 172);
    wanted << QStringLiteral("FACTURA PROFORMA") << QStringLiteral("Este documento não serve de factura")
           << QStringLiteral("N.º ") + rs.text(QStringLiteral("CodigoSystema"))
           << QString(hash.at(0)) + hash.at(10) + hash.at(20) + hash.at(30) + QStringLiteral("-Processado por programa válido n.º 000/AGT/DEMO")
           << rs.text(QStringLiteral("ClientName")) << rs.text(QStringLiteral("Note")) << amount(rs.value(QStringLiteral("Total")));
    for (int i = 0; i < rs.recordCount(); ++i) {
        rs.moveTo(i);
        wanted << rs.text(QStringLiteral("Code")) << rs.text(QStringLiteral("Name")) << amount(rs.value(QStringLiteral("LineTotal")));
    }
    expectAll(QStringLiteral("PROFORMA"), render(QStringLiteral("PROFORMA"), sql), wanted);
    // The line loop left the cursor on the last row, so it goes back to the first before Note1 is
    // read.
    rs.moveFirst();
    // The same list plus the vehicle block; the << appends to wanted itself.
    expectAll(QStringLiteral("PROFORMA_B"), render(QStringLiteral("PROFORMA_B"), sql),
              wanted << QStringLiteral("DADOS DO VEÍCULO / MÁQUINA / GERADOR") << rs.text(QStringLiteral("Note1")));
}

TEST_F(DefaultTemplatesTest, LabelsFillSheetsOfTwentyFourWithNamePriceAndBarcode)
{
    Sql sql;
    sql << "SELECT Item.Code, Item.Name, Item.ID, Item.Pack, Wh_Item.Price FROM Item INNER JOIN Wh_Item "
           "ON Item.ID = Wh_Item.ItemID where Wh_Item.ItemID IN (select ID from Item order by ID limit 25) "
           "and Wh_Item.WhID = " << 1;
    Recordset rs = query(sql);
    // 25 items at 24 labels per sheet means one full sheet and one label on a second page.
    ASSERT_EQ(rs.recordCount(), 25);
    QStringList wanted;
    for (int i = 0; i < rs.recordCount(); ++i) {
        rs.moveTo(i);
        wanted << rs.text(QStringLiteral("Name")) << amount(rs.value(QStringLiteral("Price"))) + QStringLiteral(" Kz");
    }
    QString pdf;
    expectAll(QStringLiteral("A005"), render(QStringLiteral("A005"), sql, &pdf), wanted);
    EXPECT_EQ(PdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("2"));

    // Changed prices: labels and the list, from the server function's rows.
    Recordset changed = query("select * from ReadChangedPrices()");
    // The server function must return at least one changed price, or the two checks below would
    // have nothing to look for.
    ASSERT_GT(changed.recordCount(), 0);
    changed.moveFirst();
    const QString item = changed.text(QStringLiteral("Name"));
    expectAll(QStringLiteral("A009"), render(QStringLiteral("A009"), "ReadChangedPrices"),
              {item, amount(changed.value(QStringLiteral("NewPrice"))) + QStringLiteral(" Kz")});
    expectAll(QStringLiteral("A010"), render(QStringLiteral("A010"), "ReadChangedPrices"),
              {QStringLiteral("PREÇOS ALTERADOS"), item, changed.text(QStringLiteral("Wh")),
               amount(changed.value(QStringLiteral("OldPrice"))), amount(changed.value(QStringLiteral("NewPrice")))});
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(DefaultTemplatesTest, ListsShowTheirRowsGroupsAndTotals)
{
    // Stock list of the first warehouse.
    Sql stock;
    // The item's current stock in warehouse 1, keeping only items with stock left.
    stock << "Select * From (select ID, Code, Name, Price, Wh, dbo.FN_ITEM_CURRENT_STOCK(ID, WhID) As RestQty "
             "From VwWhItem WHERE WhID = " << 1 << ") As MyData Where RestQty > 0";
    Recordset items = query(stock);
    ASSERT_GT(items.recordCount(), 40);
    items.moveFirst();
    double value = 0;
    // The stock value printed at the foot is Σ RestQty × Price over the listed items.
    for (int i = 0; i < items.recordCount(); ++i) {
        items.moveTo(i);
        value += items.number(QStringLiteral("RestQty")) * items.number(QStringLiteral("Price"));
    }
    expectAll(QStringLiteral("Existencia"), render(QStringLiteral("Existencia"), stock),
              {QStringLiteral("LISTA DE EXISTÊNCIAS"), QStringLiteral("Armazém: ") + items.text(QStringLiteral("Wh")),
               QStringLiteral("Artigos: %1").arg(items.recordCount()), amount(value), items.text(QStringLiteral("Name"))});

    // Sales report over every day, grouped by warehouse, job and family.
    const QDate from = scalar("select min(Date) from Header").toDate();
    const QDate to = scalar("select max(Date) from Header").toDate();
    // The dates enter the select list as literal text in dd/MM/yyyy form for the heading. In the
    // WHERE clause below they are bound values.
    Sql sales = Sql::text(QStringLiteral(" SELECT '%1' AS FromDate,'%2' As ToDate ,  ARMAZEM, Job, Family,Code ,Descr ,Pack,"
                                         "SellingPrice,SUM(Qty)AS QTY FROM VwRelatorioDeVenda ")
                              .arg(from.toString(QStringLiteral("dd/MM/yyyy")), to.toString(QStringLiteral("dd/MM/yyyy"))));
    sales << " WHERE WHID IN (1, 2) AND Date BETWEEN " << from << " AND " << to
          << "  GROUP BY ARMAZEM,Job, Family,Code ,Descr ,Pack ,SellingPrice  ORDER BY ARMAZEM, Job,Family,Code,SellingPrice";
    // The grand total covers both warehouses, summed from the view without grouping.
    const QVariant sold = scalar("select sum(Qty * SellingPrice) from VwRelatorioDeVenda where WHID in (1, 2)");
    const QString family = scalar("select min(Family) from VwRelatorioDeVenda").toString();
    const QString job = scalar("select min(Job) from VwRelatorioDeVenda").toString();
    expectAll(QStringLiteral("Rpt_Venda"), render(QStringLiteral("Rpt_Venda"), sales),
              {QStringLiteral("RELATÓRIO DE VENDA"), QStringLiteral("De %1 até %2").arg(from.toString(QStringLiteral("dd/MM/yyyy")), to.toString(QStringLiteral("dd/MM/yyyy"))),
               QStringLiteral("Armazém: LOJA CENTRAL"), QStringLiteral("Job: ") + job, QStringLiteral("Família: ") + family,
               QStringLiteral("Subtotal ") + family, QStringLiteral("Total do armazém LOJA CENTRAL"), QStringLiteral("TOTAL GERAL"),
               amount(sold)});

    // One operator's sales of one day.
    Recordset op = query("select UserID, Date, count(distinct ID) as N, sum(distinct Total) as T from VwVendaPorCaixa "
                         "group by UserID, Date order by Date limit 1");
    op.moveFirst();
    Sql a012;
    a012 << "SELECT * FROM VwVendaPorCaixa Where UserID = " << op.value(QStringLiteral("UserID")) << " AND Date = "
         << op.value(QStringLiteral("Date")) << " ORDER BY ID";
    // The view repeats each invoice's Total on its lines, so the sum runs over distinct (ID,
    // Total) pairs.
    const QVariant total = scalar(Sql() << "select sum(Total) from (select distinct ID, Total from VwVendaPorCaixa where UserID = "
                                        << op.value(QStringLiteral("UserID")) << " and Date = " << op.value(QStringLiteral("Date")) << ") s");
    expectAll(QStringLiteral("A012"), render(QStringLiteral("A012"), a012),
              {QStringLiteral("VENDAS DO OPERADOR"), QStringLiteral("Facturas: %1").arg(op.text(QStringLiteral("N"))),
               QStringLiteral("TOTAL VENDIDO"), amount(total)});

    // The reports that run their own query.
    expectAll(QStringLiteral("A007"), render(QStringLiteral("A007"), {}),
              {QStringLiteral("RELATÓRIO DE GASTOS"), QStringLiteral("Despesa do dia 3"),
               amount(scalar("select sum(Value) from Expenses"))});
    // Money paid back on a return (NC) counts against what was received.
    const QVariant returned = scalar("select p.Amount from InvoicePayments p join Header h on h.ID = p.InvoiceID"
                                     " where h.InvoiceTypeID = 2 order by p.ID limit 1");
    ASSERT_TRUE(returned.isValid());
    const QString receipts = render(QStringLiteral("InvoicePayments"), {});
    expectAll(QStringLiteral("InvoicePayments"), receipts,
              {QStringLiteral("RECEBIMENTOS"), QStringLiteral("TOTAL RECEBIDO"), QStringLiteral("TRANSFERENCIA BANCARIA"),
               QStringLiteral("-") + amount(returned),
               amount(scalar("select sum(case when h.InvoiceTypeID = 2 then -p.Amount else p.Amount end)"
                             " from InvoicePayments p join Header h on h.ID = p.InvoiceID"))});
    // The plain sum of all payments must not appear, since the report nets the returns.
    EXPECT_FALSE(receipts.contains(amount(scalar("select sum(Amount) from InvoicePayments"))));
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(DefaultTemplatesTest, VouchersOrdersAndThePrinterTest)
{
    Recordset e = query("select * from VwExpense order by ID limit 1");
    e.moveFirst();
    Sql expense;
    expense << "select * from VwExpense where ID = " << e.value(QStringLiteral("ID"));
    expectAll(QStringLiteral("A006"), render(QStringLiteral("A006"), expense),
              company() << QStringLiteral("VALE DE DESPESA") << QStringLiteral("N.º ") + e.text(QStringLiteral("ID"))
                        << amount(e.value(QStringLiteral("Value"))) + QStringLiteral(" Kz") << e.text(QStringLiteral("AccountName"))
                        << e.text(QStringLiteral("Note")) << e.text(QStringLiteral("TransType")) << QStringLiteral("Recebido por"));

    Recordset o = query("select * from VwFullIBTOrder order by ID, LineID");
    o.moveFirst();
    Sql order;
    order << "Select * from VwFullIbtOrder Where ID = " << o.value(QStringLiteral("ID"));
    QStringList wanted = company();
    wanted << QStringLiteral("PEDIDO DE TRANSFERÊNCIA") << o.text(QStringLiteral("ToWhName"))
           << o.text(QStringLiteral("FromWhName")) << o.text(QStringLiteral("Note"));
    for (int i = 0; i < o.recordCount(); ++i) {
        o.moveTo(i);
        wanted << o.text(QStringLiteral("ItemCode")) << o.text(QStringLiteral("ItemName"));
    }
    expectAll(QStringLiteral("IBT_ORDER"), render(QStringLiteral("IBT_ORDER"), order), wanted);

    // An order without lines prints its header and no empty line.
    exec("insert into IBTOrder (Date, FromWHID, ToWHID, Note) values (current_date, 1, 3, 'Sem linhas')");
    Sql empty;
    empty << "Select * from VwFullIbtOrder Where ID = " << scalar("select max(ID) from IBTOrder");
    const QString emptyText = render(QStringLiteral("IBT_ORDER"), empty);
    expectAll(QStringLiteral("IBT_ORDER"), emptyText, {QStringLiteral("Sem linhas"), QStringLiteral("Artigos: 0")});

    // pdftotext reads the spaced-out letters of the title as one word.
    expectAll(QStringLiteral("TEST"), render(QStringLiteral("TEST"), ""),
              {QStringLiteral("TILLBOOK"), QStringLiteral("BUSINESS SOLUTION"), QStringLiteral("Teste de impressora")});
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(DefaultTemplatesTest, EveryReportOfTheCatalogueIsStoredAndRunsWithItsOwnQuery)
{
    // 19 reports, each rendered with an empty Sql so that it runs its stored query.
    const QStringList catalogue = {"A002", "A002_B", "A003", "A003_B", "A005", "A006", "A007", "A009", "A010", "A012",
                                   "Existencia", "FECHO", "IBT_ORDER", "InvoicePayments", "POS_INV", "PROFORMA",
                                   "PROFORMA_B", "Rpt_Venda", "TEST"};
    for (const QString &name : catalogue) {
        const QString text = render(name, {});
        EXPECT_FALSE(text.trimmed().isEmpty()) << name.toStdString();
    }
    // And the two company blocks the others include.
    EXPECT_EQ(scalar("select count(*) from Reports").toInt(), catalogue.size() + 2);
    EXPECT_EQ(scalar("select count(*) from Reports where Name in ('COMPANY', 'COMPANY_ROLL')").toInt(), 2);
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(DefaultTemplatesTest, TheDaysSummaryShowsSeriesPaymentsOperatorsIvaAndReturns)
{
    // The business day is a day of the demo with a return among its documents.
    const QDate day = scalar("select min(Date) from Header where InvoiceTypeID = 2").toDate();
    ASSERT_TRUE(day.isValid());
    // FECHO summarises the day held in Config.SvrDate.
    exec(Sql() << "update Config set SvrDate = " << day);
    const QString text = render(QStringLiteral("FECHO"), {});

    // Sums an expression over the day's documents, negating it for credit notes and for reversing
    // documents. The expression and FROM clause go in as SQL text, and the day as a value.
    const auto signedSum = [&](const char *what, const char *from) {
        return amount(scalar(Sql() << "select sum(case when h.InvoiceTypeID = 2 or h.ReversesID is not null then -("
                                   << Sql::text(QString::fromLatin1(what)) << ") else " << Sql::text(QString::fromLatin1(what))
                                   << " end) from " << Sql::text(QString::fromLatin1(from)) << " where h.Date = " << day));
    };
    QStringList wanted = company();
    wanted << QStringLiteral("FECHO DO DIA") << day.toString(QStringLiteral("dd/MM/yyyy"))
           << QStringLiteral("Documentos do dia: %1").arg(scalar(Sql() << "select count(*) from Header where Date = " << day).toInt())
           << QStringLiteral("Total do dia: ") + signedSum("h.Total", "Header h") + QStringLiteral(" Kz")
           << QStringLiteral("Documentos por série") << QStringLiteral("Por forma de pagamento") << QStringLiteral("Por operador")
           << QStringLiteral("IVA por taxa") << QStringLiteral("Devoluções");
    // From the first to the last document of each series of the day.
    Recordset series = query(Sql() << "select min(SysNumber) as Lo, max(SysNumber) as Hi, InvoiceTypeID from Header"
                                      " where Date = " << day << " group by InvoiceTypeID, SysYear");
    // The codes of the lowest and highest SysNumber in each group must both be printed.
    for (series.moveFirst(); !series.eof(); series.moveNext())
        for (const char *end : {"Lo", "Hi"})
            wanted << scalar(Sql() << "select CodigoSystema from Header where Date = " << day << " and InvoiceTypeID = "
                                   << series.value(QStringLiteral("InvoiceTypeID")) << " and SysNumber = "
                                   << series.value(QString::fromLatin1(end)))
                          .toString();
    // Payments and IVA use the same signed rule. The first operator name and the first credit note
    // of the day are spot checks.
    wanted << signedSum("p.Amount", "InvoicePayments p join Header h on h.ID = p.InvoiceID")
           << signedSum("l.TaxAmount", "InvoiceLine l join Header h on h.ID = l.InvoiceID")
           << scalar(Sql() << "select min(u.Name) from Header h join \"user\" u on u.ID = h.UserID where h.Date = " << day).toString()
           << scalar(Sql() << "select min(CodigoSystema) from Header where InvoiceTypeID = 2 and Date = " << day).toString();
    expectAll(QStringLiteral("FECHO"), text, wanted);
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();

    // A day without documents says so.
    exec("update Config set SvrDate = '2001-01-01'");
    expectAll(QStringLiteral("FECHO"), render(QStringLiteral("FECHO"), {}),
              {QStringLiteral("Documentos do dia: 0"), QStringLiteral("Nenhum documento neste dia.")});
}

TEST_F(DefaultTemplatesTest, AChangeToTheCompanyBlockShowsInEveryDocument)
{
    // The heading is one stored piece: changed once, every document and report that carries it
    // (all but the labels and the printer test) prints the change.
    const struct {
        const char *block, *from, *to;
    } changes[] = {{"COMPANY", "Contribuinte: [Company.Contribuinte]", "NIF DA LOJA [Company.Contribuinte]"},
                   {"COMPANY_ROLL", "CONTRIBUINTE : [Company.Contribuinte]", "NIF DA LOJA [Company.Contribuinte]"}};
    // Each block must still hold its original label; the ASSERT stops the test before a replace
    // that would change nothing.
    for (const auto &c : changes) {
        Recordset rs = query(Sql() << "select Data from Reports where Name = " << QString::fromLatin1(c.block));
        rs.moveFirst();
        QByteArray data = rs.value(QStringLiteral("Data")).toByteArray();
        ASSERT_TRUE(data.contains(c.from)) << c.block;
        data.replace(c.from, c.to);
        exec(Sql() << "update Reports set Data = " << data << " where Name = " << QString::fromLatin1(c.block));
    }
    // The new label must be followed by the taxpayer number, taken from the company list at index
    // 1.
    const QString contribuinte = company().at(1);
    // Every listed document includes one of the two blocks; the labels and the printer test are
    // left out.
    for (const char *name : {"A002", "A002_B", "A003", "A003_B", "A006", "A007", "A010", "A012", "Existencia", "IBT_ORDER",
                             "InvoicePayments", "POS_INV", "PROFORMA", "PROFORMA_B", "Rpt_Venda"}) {
        const QString text = render(QString::fromLatin1(name), {});
        EXPECT_TRUE(text.contains(QStringLiteral("NIF DA LOJA ") + contribuinte)) << name << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(company().at(0))) << name;
    }
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(DefaultTemplatesTest, InvoiceLinesWithLongNamesLargeAmountsWeighedQuantitiesAndZeroIvaPrintWhole)
{
    // The exempt line of a sale becomes a weighed quantity of a long-named item at a large
    // price, given at a discount (selling below the office price).
    const QVariant line = scalar("select min(l.ID) from InvoiceLine l join Header h on h.ID = l.InvoiceID"
                                 " where l.TaxPercentage = 0 and h.InvoiceTypeID = 1");
    ASSERT_TRUE(line.isValid());
    const int sale = scalar(Sql() << "select InvoiceID from InvoiceLine where ID = " << line).toInt();
    const QString longName = QStringLiteral("PIMENTO VERMELHO DE ESTUFA DA HUILA CALIBRE EXTRA EM CAIXA DE CARTAO CANELADO");
    exec(Sql() << "update Item set Name = " << longName
               << " where ID = (select ItemID from InvoiceLine where ID = " << line << ")");
    // (A signed document's lines never change: the test writes them past the server's rules.)
    tamper(Sql() << "update InvoiceLine set Qty = 2104.125, SellingPrice = 45900, OfficePrice = 48000,"
                    " LineNet = 96579337.50, LineTotal = 96579337.50 where ID = " << line);
    tamper(Sql() << "update Header set Total = (select sum(LineTotal) from InvoiceLine where InvoiceID = " << sale
                 << ") where ID = " << sale);
    // The exemption reason is read after tampering, and the line must carry one.
    const QString reason = scalar(Sql() << "select MotivoIsencao from InvoiceLine where ID = " << line).toString();
    ASSERT_FALSE(reason.isEmpty());

    for (const char *name : {"A003", "A003_B", "A002", "A002_B"}) {
        const QString text = render(QString::fromLatin1(name), invoiceSql(sale));
        // The weighed quantity keeps three decimals, and the price and total use thousands
        // separators.
        expectAll(QString::fromLatin1(name), text,
                  {QStringLiteral("2,104.125"), QStringLiteral("45,900.00"), QStringLiteral("96,579,337.50")});
        // pdftotext puts the quantity between the wrapped lines of the description.
        expectAll(QString::fromLatin1(name), QString(text).remove(QStringLiteral("2,104.125 ")),
                  {longName + QStringLiteral(" — IVA 0 % (M10): ") + reason});
    }
    // On the roll, quantity and price stand apart from the line's total.
    Sql receipt;
    // Ordered by Code, as the receipt test orders its lines.
    receipt << "select 0 as Paid_Amount, 0 as Amount_To_Return, * from VwFullInvoice where ID = " << sale << " order by Code";
    QString pdf;
    expectAll(QStringLiteral("POS_INV"), render(QStringLiteral("POS_INV"), receipt, &pdf),
              {longName + QStringLiteral(" — IVA 0 % (M10): ") + reason});
    // On the roll, the quantity, "x" and the price come first, with at least two whitespace
    // characters before the total; this is checked on the text read with the second argument set
    // to true.
    static const QRegularExpression columns(QStringLiteral("2,104\\.125 x 45,900\\.00\\s{2,}96,579,337\\.50"));
    EXPECT_TRUE(PdfText(pdf, true).contains(columns)) << PdfText(pdf, true).toStdString();
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
}
