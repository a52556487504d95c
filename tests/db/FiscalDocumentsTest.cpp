// What the server keeps true of fiscal documents: credit notes for parts of a sale, series that
// never go back in time, the tax authority's exemptions on 0 % lines, the buyer as issued, and
// the count of prints that tells an original from a copy.
#include "DbCalls.h"
#include "TestDatabase.h"

namespace {

// Each test starts from the demo database with SetDate already called; the helpers read stock,
// header columns and invoice lines, and issue credit notes through Credit_Sale.
class FiscalDocumentsTest : public DemoDbTest {
protected:
    // The base SetUp must run first so the demo database exists before SetDate or any query runs
    // against it.
    void SetUp() override
    {
        DemoDbTest::SetUp();
        exec("call SetDate()");
        (void)adapter().query("select 1"); // the Transaction connects where the adapter did
    }

    // The item's stock, read as a Decimal so that before-and-after comparisons are exact; the
    // second argument is 1 in every call here.
    Decimal stock(int item) { return Decimal::fromVariant(scalar(Sql() << "select dbo.FN_ITEM_CURRENT_STOCK(" << item << ", 1)")); }
    QVariant header(int id, const char *column)
    {
        // The column name is pasted into the SQL text as it is, so callers pass only literal
        // column names.
        return scalar(Sql::text(QStringLiteral("select %1 from Header where ID = ").arg(QLatin1String(column))) << id);
    }

    /// The credit note of these (line, quantity) pairs; its number.
    int credit(int invoice, const QList<std::pair<int, const char *>> &lines, const char *reason = "Avaria")
    {
        // Builds two parallel array literals. For example, {{12,"3"},{13,"7"}} becomes
        // '{12,13}'::integer[] and '{3,7}'::numeric[], so a line and its quantity are matched only
        // by their position.
        QStringList ids, qtys;
        for (const auto &[line, qty] : lines) {
            ids << QString::number(line);
            qtys << QString::fromLatin1(qty);
        }
        Recordset rs = query(Sql() << "select * from Credit_Sale(" << invoice << ", 1, " << QString::fromLatin1(reason) << ", "
                                   << QStringLiteral("{%1}").arg(ids.join(QLatin1Char(','))) << "::integer[], "
                                   << QStringLiteral("{%1}").arg(qtys.join(QLatin1Char(','))) << "::numeric[])");
        // Credit_Sale returns the new credit note's Header ID in SaleReturnID, which is what
        // header() and the later queries take.
        rs.moveFirst();
        return rs.value(QStringLiteral("SaleReturnID")).toInt();
    }
    QList<int> linesOf(int invoice)
    {
        QList<int> ids;
        // Ordering by ID keeps lines[0] and lines[1] the same across calls, and the test relies on
        // that when it indexes them.
        Recordset rs = query(Sql() << "select ID from InvoiceLine where InvoiceID = " << invoice << " order by ID");
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            ids << rs.value(0).toInt();
        return ids;
    }
};

TEST_F(FiscalDocumentsTest, ACreditNoteTakesBackChosenLinesAndQuantitiesUntilNothingRemains)
{
    // The demo's first office invoice: 2 x item 236 and 10 x another item, paid half by transfer.
    const int invoice = scalar("select min(ID) from Header where AccountID = 11 and InvoiceTypeID = 1").toInt();
    const QList<int> lines = linesOf(invoice);
    // The quantities below (3 + 7 from one line, 2 from the other) assume exactly these two lines.
    ASSERT_EQ(lines.size(), 2);
    const int item0 = scalar(Sql() << "select ItemID from InvoiceLine where ID = " << lines[0]).toInt();
    const int item1 = scalar(Sql() << "select ItemID from InvoiceLine where ID = " << lines[1]).toInt();
    // Stock is read before any credit, so every later check is a delta from these values.
    const Decimal before0 = stock(item0), before1 = stock(item1);

    // Takes back 3 of the 10 units on lines[1], which leaves 7; the failure message below checks
    // that number.
    const int first = credit(invoice, {{lines[1], "3"}}, "Tres unidades com defeito");
    // A credit note is a Header of type 2 that points back through ReversesID. "R" marks a partial
    // note, and "A" (checked at the end) marks a whole-sale cancellation.
    EXPECT_EQ(header(first, "InvoiceTypeID").toInt(), 2);
    EXPECT_EQ(header(first, "ReversesID").toInt(), invoice);
    EXPECT_EQ(header(first, "CreditKind").toString(), QStringLiteral("R"));
    EXPECT_EQ(header(first, "CreditReason").toString(), QStringLiteral("Tres unidades com defeito"));
    // The buyer is copied from the invoice, not read again from the account.
    EXPECT_EQ(header(first, "CustomerTaxID").toString(), QStringLiteral("5401234567")) << "the buyer of the invoice";
    // Only the credited item's stock moves; the other line's item is unchanged.
    EXPECT_EQ(stock(item0), before0) << "only the goods taken back return";
    EXPECT_EQ(stock(item1), before1 + Decimal(3));
    // Its figures by the line rule, and the money back the way it was paid: the transfer first.
    Recordset l = query(Sql() << "select Qty, SellingPrice, TaxPercentage, LineNet, TaxAmount, LineTotal, CreditsLineID "
                                 "from InvoiceLine where InvoiceID = " << first);
    ASSERT_EQ(l.recordCount(), 1);
    l.moveFirst();
    EXPECT_EQ(l.decimal("Qty"), Decimal(3));
    EXPECT_EQ(l.value("CreditsLineID").toInt(), lines[1]);
    // The line rule is net = round(Qty × price, 2) and total = net + round(net × rate / 100, 2).
    // For example, 3 × 12.50 = 37.50, and at 14 % the tax is 5.25, so the total is 42.75.
    const Decimal net = (l.decimal("Qty") * l.decimal("SellingPrice")).rounded(2);
    EXPECT_EQ(l.decimal("LineNet"), net);
    EXPECT_EQ(l.decimal("LineTotal"), net + (net * l.decimal("TaxPercentage")).divided(Decimal(100), 2));
    const Decimal total = Decimal::fromVariant(header(first, "Total"));
    EXPECT_EQ(total, l.decimal("LineTotal"));
    // Payments are joined as "type:amount" in ID order. A single entry of type 3 equal to the
    // whole total means the refund fitted inside the transfer part of the original payment.
    EXPECT_EQ(scalar(Sql() << "select string_agg(PaymentTypeID || ':' || Amount, ',' order by ID) from InvoicePayments "
                              "where InvoiceID = " << first).toString(),
              QStringLiteral("3:%1").arg(total.toFixed(2)));

    // What remains, and no more.
    EXPECT_EQ(failureOf([&] { credit(invoice, {{lines[1], "8"}}); }),
              QStringLiteral("Do produto %1 so restam 7 por creditar na factura %2.")
                  .arg(scalar(Sql() << "select Code from Item where ID = " << item1).toString(), header(invoice, "CodigoSystema").toString()));
    // None of these refused attempts may use up any of the remaining quantity; the second credit
    // below takes exactly the 7 that remain, which proves it.
    EXPECT_FALSE(failureOf([&] { credit(invoice, {{lines[1], "0"}}); }).isEmpty());
    // The invoice exists, but the line belongs to a different invoice, so the credit is refused.
    EXPECT_FALSE(failureOf([&] { credit(scalar("select max(ID) from Header where AccountID = 11 and InvoiceTypeID = 1").toInt(), {{lines[1], "1"}}); })
                     .isEmpty())
        << "a line of another invoice";
    // A whole reversal is for an invoice nothing was credited of yet.
    EXPECT_TRUE(failureOf([&] { (void)query(selectFrom("Reverse_Sale", {invoice, 1})); }).contains(QStringLiteral("ja foi devolvida")));

    // Takes everything that remains, 2 of lines[0] and 7 of lines[1]. That makes 2 and 3 + 7 = 10
    // back in stock across both notes.
    const int second = credit(invoice, {{lines[0], "2"}, {lines[1], "7"}});
    // This note empties the invoice, but it is still "R" because the invoice was not taken back in
    // one step.
    EXPECT_EQ(header(second, "CreditKind").toString(), QStringLiteral("R")) << "not at once: a rectification";
    EXPECT_EQ(stock(item0), before0 + Decimal(2));
    EXPECT_EQ(stock(item1), before1 + Decimal(10));
    // Each note's Total is rounded per line, and the two must still add up to the invoice's Total
    // without losing a cent.
    EXPECT_EQ(Decimal::fromVariant(header(first, "Total")) + Decimal::fromVariant(header(second, "Total")),
              Decimal::fromVariant(header(invoice, "Total")))
        << "the credit notes add up to the invoice";
    // Nothing is left on the invoice, so even one unit is refused.
    EXPECT_FALSE(failureOf([&] { credit(invoice, {{lines[0], "1"}}); }).isEmpty());
    // The sale's views list every credit note; the invoice once.
    EXPECT_EQ(scalar(Sql() << "select count(*) from VwHeader where ID = " << invoice).toInt(), 1);
    // ReversedByID shows the first credit note, while the view still returns a single row for the
    // invoice.
    EXPECT_EQ(scalar(Sql() << "select ReversedByID from VwHeader where ID = " << invoice).toInt(), first);
    EXPECT_EQ(scalar(Sql() << "select distinct CorrectionKind from VwFullInvoice where ID = " << second).toString(),
              QStringLiteral("rectificação"));

    // Taking back the whole of another sale at once is its cancellation.
    const int other = scalar("select max(ID) from Header where AccountID = 11 and InvoiceTypeID = 1").toInt();
    // Reverse_Sale is allowed here because nothing of this invoice has been credited yet; the
    // first column is the new note's ID.
    Recordset whole = query(selectFrom("Reverse_Sale", {other, 1}));
    whole.moveFirst();
    const int cancel = whole.value(0).toInt();
    // A whole reversal is marked "A", and the views turn that into "anulação" and the credit-note
    // title.
    EXPECT_EQ(header(cancel, "CreditKind").toString(), QStringLiteral("A"));
    EXPECT_EQ(scalar(Sql() << "select distinct CorrectionKind from VwFullInvoice where ID = " << cancel).toString(),
              QStringLiteral("anulação"));
    EXPECT_EQ(scalar(Sql() << "select distinct DocumentTitle from VwFullInvoice where ID = " << cancel).toString(),
              QStringLiteral("Nota de crédito"));
}

TEST_F(FiscalDocumentsTest, ADocumentIssuedBeforeTheLastOfItsSeriesIsRefused)
{
    // The clock went back: the last invoice of the series was issued "tomorrow".
    tamper("update Header set Inv_Date_Time = Inv_Date_Time + interval '1 day' "
           "where ID = (select ID from Header where InvoiceTypeID = 1 order by SysYear desc, SysNumber desc limit 1)");
    // The Header count is taken before, so the rollback can be shown to leave no trace.
    const int before = scalar("select count(*) from Header").toInt();
    // Failures inside a Transaction are recorded in InError and ErrorDescription instead of ending
    // the test, so each step's state can be inspected.
    Transaction t;
    ASSERT_TRUE(t.Connect());
    t.ExecQuery(callOf("POST_INVOICE_HEADER", {10, QStringLiteral("CLIENTE DE CAIXA"), 2, QStringLiteral("ref"), 1, 1, 1}));
    // The header itself is accepted, so the refusal checked below comes from a later step.
    ASSERT_FALSE(t.InError()) << t.ErrorDescription().toStdString();
    const int id = t.ReturnID();
    t.ExecQuery(callOf("APPEND_INVOICE_LINE", {id, 1, 1, 155}));
    // The error is expected once the line and the total have been posted, because the document
    // would be dated before the tampered last one.
    t.ExecQuery(callOf("Set_Inv_Total", {id}));
    EXPECT_TRUE(t.InError());
    EXPECT_TRUE(t.ErrorDescription().startsWith(QStringLiteral("O relogio ou a data do servidor recuou: o documento seria emitido em ")))
        << t.ErrorDescription().toStdString();
    EXPECT_TRUE(t.ErrorDescription().endsWith(QStringLiteral("O documento nao foi gravado."))) << t.ErrorDescription().toStdString();
    // After the rollback the count must equal the earlier one, as the message says nothing was
    // saved.
    t.RollBackAll();
    EXPECT_EQ(scalar("select count(*) from Header").toInt(), before);

    // Proformas too.
    tamper("update Proforma set Inv_Date_Time = Inv_Date_Time + interval '1 day' "
           "where ID = (select ID from Proforma order by SysYear desc, SysNumber desc limit 1)");
    // For proformas the same refusal comes straight from a plain insert.
    EXPECT_TRUE(failureOf([&] { exec("insert into Proforma (Date, ClientName, Note) values (BusinessDate(), 'X', 'Y')"); })
                    .startsWith(QStringLiteral("O relogio ou a data do servidor recuou")));
}

TEST_F(FiscalDocumentsTest, ZeroRateLinesCarryTheTaxAuthoritysExemptionCodeAndOfficialReason)
{
    const QString m10 = QStringLiteral("Isento nos termos da alínea a) do nº1 do artigo 12.º do CIVA");
    // The exemption table must hold exactly 39 codes.
    EXPECT_EQ(scalar("select count(*) from TaxExemption").toInt(), 39) << "the table the AGT publishes";
    // Every 0 % line in the demo must carry M10 with exactly the m10 wording; the text is repeated
    // literally inside the SQL.
    EXPECT_EQ(scalar("select count(*) from InvoiceLine where TaxPercentage = 0 and (TaxExemptionCode <> 'M10' or MotivoIsencao <> "
                     "'Isento nos termos da alínea a) do nº1 do artigo 12.º do CIVA')").toInt(),
              0);
    // Some M10 lines must exist, so the previous zero count does not pass on an empty set.
    EXPECT_GT(scalar("select count(*) from InvoiceLine where TaxExemptionCode = 'M10'").toInt(), 0);

    // A tax table replaced by the head office's, which names no codes: an entry keeps its tax
    // code's, a new one takes the one its wording names, and one that names none has none.
    exec("delete from TaxTableEntry");
    exec("insert into TaxTableEntry (ID, Codigo, Tipo, Descr, Pais, Percentagem, Montante) values "
         "(1, 'NOR', 'IVA', 'Taxa normal', 'AO', 14, 0), (2, 'ISE', 'IVA', 'Isento', 'AO', 0, 0), "
         "(3, 'LIV', 'IVA', 'Isento nos termos da alinea d) do n.o 1 do artigo 12.o do CIVA', 'AO', 0, 0), "
         "(4, 'ZER', 'IVA', 'Taxa zero', 'AO', 0, 0)");
    // NOR is taxed and has no code. ISE gets M10 from its tax code. LIV's wording names alinea d),
    // which gives M13. ZER names nothing, so it stays without a code.
    EXPECT_EQ(scalar("select string_agg(ID || ':' || coalesce(CodigoIsencao, '-'), ',' order by ID) from TaxTableEntry").toString(),
              QStringLiteral("1:-,2:M10,3:M13,4:-"));

    // Posts a one-line sale in its own transaction and always rolls it back. It returns
    // "code|reason" on success or the error text on failure, so one comparison covers both
    // outcomes.
    const auto lineOf = [&](int item) {
        Transaction t;
        EXPECT_TRUE(t.Connect());
        t.ExecQuery(callOf("POST_INVOICE_HEADER", {10, QStringLiteral("CLIENTE DE CAIXA"), 2, QStringLiteral("ref"), 1, 1, 1}));
        t.ExecQuery(callOf("APPEND_INVOICE_LINE", {t.ReturnID(), item, 1, 100}));
        // The error text is kept before the rollback, and the line is read only when no step
        // failed.
        const QString failure = t.InError() ? t.ErrorDescription() : QString();
        QString line;
        if (!t.InError()) {
            Recordset rs = t.Query(Sql() << "select TaxExemptionCode || '|' || MotivoIsencao as Line from InvoiceLine where InvoiceID = "
                                         << t.ReturnID());
            rs.moveFirst();
            line = rs.text(QStringLiteral("Line"));
        }
        t.RollBackAll();
        return failure.isEmpty() ? line : failure;
    };
    EXPECT_EQ(lineOf(51), QStringLiteral("M10|") + m10);
    // Pointing item 51 at entry 4, a 0 % entry with no code, turns the sale into a refusal.
    exec("update Item set TaxID = 4 where ID = 51");
    EXPECT_EQ(lineOf(51), QStringLiteral("O produto 000051 tem IVA 0 % sem um codigo de isencao da AGT (M00 a M94) na tabela de "
                                         "impostos: indique-o antes de o vender."));
    // A shop that does not apply IVA sells in the exclusion regime.
    exec("update Config set ApplyIVA = 0");
    EXPECT_EQ(lineOf(1), QStringLiteral("M04|IVA – Regime de Exclusão"));
}

TEST_F(FiscalDocumentsTest, TheBuyerIsTheOneTheDocumentWasIssuedTo)
{
    // The client account as it was: a later correction of its number changes no issued document.
    const int office = scalar("select min(ID) from Header where AccountID = 11 and InvoiceTypeID = 1").toInt();
    EXPECT_EQ(header(office, "CustomerTaxID").toString(), QStringLiteral("5401234567"));
    EXPECT_EQ(header(office, "CustomerName").toString(), QStringLiteral("EMPRESA ALFA, LDA"));
    // The number is stored with its spaces and dash removed, as the next line shows, but the
    // issued header keeps the number it had.
    exec("call SetClientTaxNumber(11, '541 000-0001', 'Rua 1, Luanda')");
    EXPECT_EQ(scalar("select Contribuinte from Account where ID = 11").toString(), QStringLiteral("5410000001"));
    EXPECT_EQ(header(office, "CustomerTaxID").toString(), QStringLiteral("5401234567"));

    // A buyer named for one sale: a number of the right form, and a name with it.
    const struct {
        // A null failure means the call must succeed. A null storedTaxId means CustomerTaxID must
        // be null, as with the empty case, which falls back to the cash-client name. Letters are
        // stored in upper case, and 9 digits is too few for a company.
        const char *taxId, *name, *failure, *storedTaxId, *storedName;
    } cases[] = {
        {"5417000001", "HOTEL BAIA", nullptr, "5417000001", "HOTEL BAIA"},
        {"004512345la042", "JOAO MANUEL", nullptr, "004512345LA042", "JOAO MANUEL"},
        {"", "", nullptr, nullptr, "CLIENTE DE CAIXA"},
        {"541700000", "HOTEL", "O NIF \"541700000\" nao e valido: o de uma empresa tem 10 algarismos; o bilhete de identidade, "
                               "9 algarismos, 2 letras e 3 algarismos.", nullptr, nullptr},
        {"5417000001", " ", "Indique o nome do cliente do NIF 5417000001.", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        // Each case is traced by its tax ID, so a failing row can be identified in the output.
        SCOPED_TRACE(c.taxId);
        Transaction t;
        ASSERT_TRUE(t.Connect());
        t.ExecQuery(callOf("POST_INVOICE_HEADER", {10, QStringLiteral("CLIENTE DE CAIXA"), 2, QStringLiteral("ref"), 1, 1, 1}));
        const int id = t.ReturnID();
        t.ExecQuery(callOf("SetInvoiceCustomer", {id, QString::fromLatin1(c.taxId), QString::fromLatin1(c.name)}));
        if (c.failure) {
            // A refused case is rolled back before continuing, so the next case starts on a clean
            // connection.
            EXPECT_EQ(t.ErrorDescription(), QString::fromUtf8(c.failure));
            t.RollBackAll();
            continue;
        }
        ASSERT_FALSE(t.InError()) << t.ErrorDescription().toStdString();
        Recordset rs = t.Query(Sql() << "select CustomerTaxID, CustomerName from Header where ID = " << id);
        rs.moveFirst();
        // An empty QVariant stands for SQL null in this comparison.
        EXPECT_EQ(rs.value(QStringLiteral("CustomerTaxID")), c.storedTaxId ? QVariant(QString::fromLatin1(c.storedTaxId)) : QVariant());
        EXPECT_EQ(rs.text(QStringLiteral("CustomerName")), QString::fromLatin1(c.storedName));
        t.RollBackAll();
    }

    // Clients: a number is checked for its form, and a name or number is not taken twice.
    EXPECT_GT(scalar("select AddClient('Hotel Baia Lda', '5417000001', 'Ilha de Luanda')").toInt(), 0);
    // A second client with the same NIF is refused, and the message names the existing account's
    // ID.
    EXPECT_EQ(failureOf([&] { (void)scalar("select AddClient('Outro Hotel', '5417000001', '')"); }),
              QStringLiteral("Ja existe um cliente com o NIF 5417000001 (conta %1).")
                  .arg(scalar("select ID from Account where Contribuinte = '5417000001'").toInt()));
    // The name check ignores case: 'HOTEL BAIA LDA' clashes with 'Hotel Baia Lda'.
    EXPECT_TRUE(failureOf([&] { (void)scalar("select AddClient('HOTEL BAIA LDA', '', '')"); }).startsWith(QStringLiteral("Ja existe um cliente com o nome")));
    EXPECT_TRUE(failureOf([&] { (void)scalar("select AddClient('Novo', '12AB', '')"); }).startsWith(QStringLiteral("O NIF \"12AB\" nao e valido")));
    // A direct update to a malformed number is refused too, so the form check does not live only
    // in AddClient.
    EXPECT_FALSE(failureOf([&] { exec("update Account set Contribuinte = '123' where ID = 12"); }).isEmpty());
}

TEST_F(FiscalDocumentsTest, TheFirstPrintIsTheOriginalAndEveryLaterOneACopy)
{
    const int id = scalar("select min(ID) from Header").toInt();
    const int proforma = scalar("select min(ID) from Proforma").toInt();
    // The view name is pasted into the SQL. distinct collapses the view's one-row-per-line output
    // to a single mark.
    const auto mark = [&](const char *view, int doc) {
        return scalar(Sql::text(QStringLiteral("select distinct PrintMark from %1 where ID = ").arg(QLatin1String(view))) << doc).toString();
    };
    EXPECT_EQ(mark("VwFullInvoice", id), QStringLiteral("ORIGINAL"));
    // RegisterDocumentPrint returns the running print count. After count 1 the document is still
    // ORIGINAL, and from count 2 on it reads "2.ª via".
    EXPECT_EQ(scalar(Sql() << "select RegisterDocumentPrint('H', " << id << ")").toInt(), 1);
    EXPECT_EQ(mark("VwFullInvoice", id), QStringLiteral("ORIGINAL"));
    EXPECT_EQ(scalar(Sql() << "select RegisterDocumentPrint('H', " << id << ")").toInt(), 2);
    EXPECT_EQ(mark("VwFullInvoice", id), QStringLiteral("2.ª via"));
    // Proformas are counted under 'P', apart from headers under 'H', so the invoice's two prints
    // leave the proforma ORIGINAL.
    EXPECT_EQ(mark("VwProforma", proforma), QStringLiteral("ORIGINAL")) << "counted apart";
    (void)scalar(Sql() << "select RegisterDocumentPrint('P', " << proforma << ")");
    (void)scalar(Sql() << "select RegisterDocumentPrint('P', " << proforma << ")");
    EXPECT_EQ(mark("VwProforma", proforma), QStringLiteral("2.ª via"));
}

} // namespace
