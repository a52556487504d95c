// What the shop sends its head office: the outbox, written in the transaction that stores each
// signed document, correction, expense and day closing, numbered without gaps in commit order.
#include "DbCalls.h"
#include "DocumentSigner.h"
#include "TestDatabase.h"

namespace {
// Only ever passed as arguments to POST_INVOICE_HEADER in postSignedSale, in the positions that
// call's argument list gives them.
constexpr int Wh = 1;
constexpr int Cashier = 2;
constexpr int Client = 10;
} // namespace

// Each test reads outbox.Identity's LastSeq before it acts, then checks only the rows numbered
// after it. Numbers left by the demo data or by earlier steps therefore never enter a comparison.
class OutboxTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // Runs after DemoDbTest::SetUp, so it acts on the demo database that the base fixture
        // prepared.
        exec("call SetDate()");
        (void)adapter().query("select 1"); // the Transaction connects where the adapter did
    }

    // This is the highest outbox number handed out so far. If it is unchanged after a rolled-back
    // transaction, that transaction took no number.
    qint64 lastSeq() { return scalar("select LastSeq from outbox.Identity").toLongLong(); }

    /// Posts and signs a sale of two lines as the till does; commits it or rolls it back at the
    /// very end. The invoice number (which a rollback gives back).
    int postSignedSale(bool commit)
    {
        const DocumentSigner signer = DocumentSigner::fromSettings();
        // Every statement of the sale runs on this one Transaction, so the outbox rows the signed
        // document produces share its commit or rollback.
        Transaction t;
        int invoice = 0;
        // The lines, the total, the payment, the signature and the commit all happen in this
        // handler, which receives the new header's id. The header, its children and its outbox
        // rows are therefore decided together.
        QObject::connect(&t, &Transaction::ReturnIDReceived, [&](qint32 id) {
            invoice = id;
            t.ExecQuery(callOf("APPEND_INVOICE_LINE", {id, 1, 2, 100}));
            t.ExecQuery(callOf("APPEND_INVOICE_LINE", {id, 51, QStringLiteral("1.5"), 250}));
            t.ExecQuery(callOf("Set_Inv_Total", {id}));
            // Total is read back after Set_Inv_Total, so the single payment equals whatever total
            // the database computed from the two lines.
            Recordset rs = t.Query(Sql() << "select Total from Header where ID = " << id);
            rs.moveFirst();
            t.ExecQuery(callOf("Append_Invoice_Payment", {id, 1, 0, 1, rs.value(0)}));
            // When signing fails, the handler stops before both CommitAll and RollBackAll. invoice
            // has already been set, so the caller still receives the id.
            if (!signer.signDocument(t, DocumentSigner::Kind::Invoice, id))
                return;
            // Commit or rollback is the handler's last step, after the signature, so the outbox
            // sees a complete signed document or nothing.
            if (commit)
                t.CommitAll();
            else
                t.RollBackAll();
        });
        // Connect must succeed before the header call; otherwise no id arrives and the function
        // returns 0, which the tests reject with ASSERT_GT.
        EXPECT_TRUE(t.Connect());
        // invoice is read only after this call returns, so it is non-zero only if the handler ran
        // during this call.
        t.ExecQuery(callOf("POST_INVOICE_HEADER", {Client, QStringLiteral("CLIENTE DE CAIXA"), Cashier,
                                                   QStringLiteral("caixa 1"), 1, Wh, 1}));
        EXPECT_FALSE(t.InError()) << t.ErrorDescription().toStdString();
        return invoice;
    }

    /// The outbox rows numbered after `seq`, in number order, each as "Table detail".
    QStringList rowsAfter(qint64 seq)
    {
        Sql q;
        // The four outbox tables are merged into one list ordered by Seq, each rendered as its
        // table name plus fields. Nullable JobID and ContactName go through coalesce because
        // concatenating a null would turn the whole Row into null.
        q << "select x.Seq, x.Row from ("
             " select Seq, 'Document ' || CodigoSystema as Row from outbox.Document"
             " union all select Seq, 'DocumentCorrection ' || DocID || ' ' || Fields || ' ' || Date || ' ' || WhID"
             "   || ' ' || coalesce(JobID::text, '-') || ' ' || coalesce(ContactName, '-') from outbox.DocumentCorrection"
             " union all select Seq, 'Expense ' || ExpenseID || ' ' || case when Deleted then 'deleted ' else '' end"
             "   || Value || ' ' || Note from outbox.Expense"
             " union all select Seq, 'DayClosing ' || Day || ' ' || Documents || ' ' || SalesTotal || ' ' || Expenses"
             "   || ' ' || ExpensesTotal from outbox.DayClosing) x"
             " where x.Seq > " << seq << " order by x.Seq";
        Recordset rs = query(q);
        QStringList out;
        // Numbers must follow on from seq one by one across all four tables. With seq 10 the rows
        // must be 11, 12, 13…, so a gap or a repeat fails the check even when the texts match.
        qint64 expected = seq + 1;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            EXPECT_EQ(rs.value(0).toLongLong(), expected++) << "numbers without gaps";
            out << rs.text(QStringLiteral("Row"));
        }
        return out;
    }
};

TEST_F(OutboxTest, ASignedSaleGoesOutWholeWithItsCommitAndARolledBackOneLeavesNoNumber)
{
    const qint64 before = lastSeq();
    // A rolled-back sale still receives an invoice id from the handler, but lastSeq must not move:
    // its outbox number went back with the rollback.
    const int rolledBack = postSignedSale(false);
    ASSERT_GT(rolledBack, 0);
    EXPECT_EQ(lastSeq(), before);

    const int id = postSignedSale(true);
    ASSERT_GT(id, 0);
    const QString code = scalar(Sql() << "select CodigoSystema from Header where ID = " << id).toString();
    // Exactly one row must follow before, and rowsAfter requires it to be numbered before + 1. The
    // rolled-back sale therefore left no hole in the sequence.
    EXPECT_EQ(rowsAfter(before), QStringList{QStringLiteral("Document ") + code});

    // Everything the office needs, as stored: header and signature, each line, each payment.
    const char *differences[] = {
        "select ID, InvoiceTypeID, CodigoSystema, Date, IssueDate, Inv_Date_Time, AccountID, ContactName, UserID, WhID,"
        " JobID, Note, Total, HashCode, Hash, HashControl from Header where ID = $1"
        " except select DocID, InvoiceTypeID, CodigoSystema, Date, IssueDate, Inv_Date_Time, AccountID, ContactName, UserID,"
        " WhID, JobID, Note, Total, HashCode, Hash, HashControl from outbox.Document",
        "select ID, ItemID, Qty, SellingPrice, TaxPercentage, TaxAmount, LineTotal from InvoiceLine where InvoiceID = $1"
        " except select l.LineID, l.ItemID, l.Qty, l.SellingPrice, l.TaxPercentage, l.TaxAmount, l.LineTotal"
        " from outbox.DocumentLine l join outbox.Document d on d.Seq = l.Seq where d.DocID = $1 and l.Day = d.Date"
        " and l.UserID = d.UserID and l.Direction = -1",
        "select PaymentTypeID, DebitorID, CreditorID, Amount from InvoicePayments where InvoiceID = $1"
        " except select p.PaymentTypeID, p.DebitorID, p.CreditorID, p.Amount"
        " from outbox.DocumentPayment p join outbox.Document d on d.Seq = p.Seq where d.DocID = $1",
    };
    for (const char *sql : differences) {
        // $1 is replaced textually with the id, not bound as a parameter, so the same text also
        // serves as the failure message.
        Sql q = Sql::text(QString::fromLatin1(sql).replace(QLatin1String("$1"), QString::number(id)));
        EXPECT_EQ(query(q).recordCount(), 0) << sql;
    }
    // except removes duplicates and only checks one direction, so this count of 2 is what proves
    // both sale lines went out once each.
    EXPECT_EQ(scalar(Sql() << "select count(*) from outbox.DocumentLine l join outbox.Document d using (ShopID, Seq)"
                              " where d.DocID = " << id).toInt(), 2);
    // Two conditions are folded into one boolean: the document's TaxTotal equals the sum of its
    // lines' TaxAmount, and it carries the ShopID from outbox.Identity.
    EXPECT_EQ(scalar(Sql() << "select d.TaxTotal = (select sum(TaxAmount) from InvoiceLine where InvoiceID = " << id
                           << ") and d.ShopID = (select ShopID from outbox.Identity) from outbox.Document d where d.DocID = "
                           << id).toBool(), true);
}

TEST_F(OutboxTest, CorrectionsExpensesAndDayClosingsGoOutOnceEachInCommitOrder)
{
    // The oldest type-1 header is the document whose corrections are traced through the steps.
    const int doc = scalar("select min(ID) from Header where InvoiceTypeID = 1").toInt();
    // The document's date minus one day: the date it has after the first step moves it, and the
    // date the later correction rows still report.
    const QString day = scalar(Sql() << "select Date - 1 from Header where ID = " << doc).toDate().toString(Qt::ISODate);
    const QString today = scalar("select BusinessDate()").toDate().toString(Qt::ISODate);
    exec("delete from Expenses"); // the demo's own go out as deletions
    const qint64 start = lastSeq();
    const QString d = QString::number(doc);
    // The steps run in order on the live database, each with the outbox rows it alone must add; an
    // empty list means it must add none. No-op updates and an expense created and deleted in one
    // statement add nothing. A second closing adds nothing until a reopening. Changing job and
    // warehouse in one statement adds one correction listing "WhID,JobID" with both new values 2.
    const struct {
        const char *what;
        QString sql;
        QStringList rows;
    } steps[] = {
        {"a date moved", QStringLiteral("update Header set Date = Date - 1 where ID = %1").arg(d),
         {QStringLiteral("DocumentCorrection %1 Date %2 1 1 CLIENTE DE CAIXA").arg(d, day)}},
        {"a name set to what it was", QStringLiteral("update Header set ContactName = ContactName where ID = %1").arg(d), {}},
        {"job and warehouse in one statement", QStringLiteral("update Header set JobID = 2, WhID = 2 where ID = %1").arg(d),
         {QStringLiteral("DocumentCorrection %1 WhID,JobID %2 2 2 CLIENTE DE CAIXA").arg(d, day)}},
        {"a new expense", QStringLiteral("call POST_EXPENSES(5, 12.34, 'taxi', 1, 1, 1)"), {QStringLiteral("Expense #E 12.34 taxi")}},
        {"an expense saved unchanged", QStringLiteral("update Expenses set Note = Note"), {}},
        {"an expense corrected", QStringLiteral("update Expenses set Value = 7.50"), {QStringLiteral("Expense #E 7.50 taxi")}},
        {"an expense recorded and deleted at once",
         QStringLiteral("do $$ begin call POST_EXPENSES(5, 1, 'engano', 1, 1, 1); delete from Expenses where Note = 'engano'; end $$"),
         {}},
        {"an expense deleted", QStringLiteral("delete from Expenses"), {QStringLiteral("Expense #E deleted 7.50 taxi")}},
        {"the day closed", QStringLiteral("update Config set PreventTransactions = 1, DataUpToDate = 0"),
         {QStringLiteral("DayClosing %1 0 0.00 0 0.00").arg(today)}},
        {"closed again", QStringLiteral("update Config set PreventTransactions = 1"), {}},
        {"reopened", QStringLiteral("update Config set PreventTransactions = 0"), {}},
        {"closed once more", QStringLiteral("update Config set PreventTransactions = 1"),
         {QStringLiteral("DayClosing %1 0 0.00 0 0.00").arg(today)}},
    };
    qint64 seq = start;
    for (const auto &step : steps) {
        exec(Sql::text(step.sql));
        // #E stands for the newest ExpenseID in the outbox, assigned by POST_EXPENSES. Steps whose
        // expected rows lack #E are unaffected by the replacement.
        const QString expense = scalar("select coalesce(max(ExpenseID), 0) from outbox.Expense").toString();
        QStringList expected = step.rows;
        expected.replaceInStrings(QStringLiteral("#E"), expense);
        EXPECT_EQ(rowsAfter(seq), expected) << step.what;
        // seq advances to the new LastSeq after each step, so the next step is checked against its
        // own rows only, and numbering continues without gaps across steps.
        seq = lastSeq();
    }
}

TEST_F(OutboxTest, TheOutboxIsOnlyAddedTo)
{
    // Each refused statement's error must begin with this text.
    const QString refused = QStringLiteral("O outbox da loja so recebe linhas novas");
    const char *statements[] = {
        "update outbox.Document set Total = 0",
        "delete from outbox.DocumentLine",
        "update outbox.DocumentPayment set Amount = 0",
        "delete from outbox.Expense",
        "truncate outbox.Document cascade",
        "truncate outbox.DayClosing",
    };
    // Posting an expense first gives outbox.Expense a row, so the delete targets an existing row.
    exec("call POST_EXPENSES(5, 12.34, 'taxi', 1, 1, 1)");
    for (const char *sql : statements)
        EXPECT_TRUE(failureOf([&] { exec(Sql::text(QString::fromLatin1(sql))); }).startsWith(refused)) << sql;
    // The outbox still holds documents, so the refused truncate removed nothing.
    EXPECT_GT(scalar("select count(*) from outbox.Document").toInt(), 0);
}

TEST_F(OutboxTest, AnImportedDocumentAndExpenseGoOutNamingTheShopAndNumberTheyCameFrom)
{
    // The daily file of another linked shop: its document 41 (two lines) and its expense 6.
    const QString other = QStringLiteral("6f1c2d3e-4b5a-4978-8695-a4b3c2d1e0f9");
    // Emptying the staging tables first means the import processes only the rows inserted below.
    exec("truncate _Tmp_ImportOrigin, _Tmp_SaleFromAccess, _Tmp_ExpensesFromAccess");
    exec(Sql() << "insert into _Tmp_ImportOrigin (InstallationID, ShopName) values (" << other << ", 'LOJA VIANA')");
    exec("insert into _Tmp_SaleFromAccess (HeaderID, LineID, DocNo, Date, AccountID, Operator, JobID, WHID, InvoiceTypeID,"
         " ItemID, Qty, SellingPrice) values"
         " (41, 410, 'FT 2026/41', BusinessDate(), 10, 'Caixa', 1, 1, 1, 1, 2, 100),"
         " (41, 411, 'FT 2026/41', BusinessDate(), 10, 'Caixa', 1, 1, 1, 51, 1, 250)");
    exec("insert into _Tmp_ExpensesFromAccess (ExpenseID, Date, AccountID, Value, Note, \"user\", WhID, TransTypeID)"
         " values (6, BusinessDate(), 5, 80, 'taxi', 'Caixa', 1, 1)");
    // Taken before the import, so the expense query below sees only what this import sent out.
    const qint64 before = lastSeq();
    exec(callOf("PROCESS_Imported_Transactions", {1}));
    // The import signs what it made, as the import screen does.
    const int id = scalar("select LocalID from ImportedDocument where Kind = 'S' and OriginNumber = 41").toInt();
    const DocumentSigner signer = DocumentSigner::fromSettings();
    // DocumentToSign's first two columns are read by position as the date and the date-time, the
    // rest by name. The message is built, signed and stored with the signer's key version, as the
    // import screen does.
    Recordset s = query(Sql() << "select * from DocumentToSign('H', " << id << ")");
    s.moveFirst();
    const QByteArray text = DocumentSigner::message(s.value(0).toDate(), s.value(1).toDateTime(), s.text(QStringLiteral("InvoiceNo")),
                                                    s.decimal(QStringLiteral("GrossTotal")), s.text(QStringLiteral("PreviousHash")));
    exec(Sql() << "call StoreDocumentSignature('H', " << id << ", " << signer.sign(text) << ", " << signer.keyVersion() << ")");

    // The expected text is the origin installation, its document number 41 and the 2 lines that
    // went out with it.
    EXPECT_EQ(scalar(Sql() << "select OriginShopID || ' ' || OriginDocID || ' ' || (select count(*) from outbox.DocumentLine l"
                              " where l.ShopID = d.ShopID and l.Seq = d.Seq) from outbox.Document d where DocID = " << id).toString(),
              other + QStringLiteral(" 41 2"));
    // The imported expense's value 80 comes out as 80.00.
    EXPECT_EQ(scalar(Sql() << "select OriginShopID || ' ' || OriginExpenseID || ' ' || Value from outbox.Expense where Seq > "
                           << before).toString(),
              other + QStringLiteral(" 6 80.00"));
    // The shop's own documents name no origin, and the shop is known by its installation's identity.
    EXPECT_EQ(scalar("select count(*) from outbox.Document where OriginShopID is null and DocID = (select min(ID) from Header)").toInt(), 1);
    // The shop's outbox identity is the installation id from Config, compared as text.
    EXPECT_EQ(scalar("select ShopID::text = (select InstallationID from Config) from outbox.Identity").toBool(), true);
}
