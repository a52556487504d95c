// Posting sales and office invoices as the sale screen and the invoice editor post them:
// header announced by a notice, lines, total, payments, stock; reversal of a sale.
#include "DbCalls.h"
#include "TestDatabase.h"

#include <QDate>
#include <QUuid>
#include <chrono>
#include <latch>
#include <thread>

namespace {
constexpr int Wh = 1;
constexpr int Cashier = 2;
constexpr int Client = 10;
} // namespace

class InvoicePostingTest : public DemoDbTest {
protected:
    // Each test starts from the business date that SetDate sets; the Date checks below compare
    // stored dates with today's date.
    void SetUp() override
    {
        DemoDbTest::SetUp();
        exec("call SetDate()");
        (void)adapter().query("select 1"); // the Transaction connects where the adapter did
    }

    double stock(int itemId, int whId = Wh)
    {
        Sql q;
        q << "select dbo.FN_ITEM_CURRENT_STOCK(" << itemId << ", " << whId << ")";
        return scalar(q).toDouble();
    }
    // Warehouse selling price from Wh_Item; an item with no row in that warehouse gives a null
    // scalar, read as 0.
    double price(int itemId, int whId = Wh)
    {
        Sql q;
        q << "select Price from Wh_Item where ItemID = " << itemId << " and WhID = " << whId;
        return scalar(q).toDouble();
    }
    QVariant headerField(int id, const char *column)
    {
        // The column name is pasted into the SQL text unquoted, so callers must pass a literal
        // column name; only the id goes through the Sql stream.
        Sql q = Sql::text(QStringLiteral("select %1 from Header where ID = ").arg(QLatin1String(column)));
        q << id;
        return scalar(q);
    }

    // One cart line as the screen sends it; qty is a double so weighed items can carry fractions
    // such as 1.2345.
    struct Line {
        int item;
        double qty;
        double price;
    };
    /// The sale's total as the sale screen computes it: the sum of the exact line amounts.
    Decimal screenTotal(const QList<Line> &lines)
    {
        // ApplyIVA is read once per call; when it is not 1, every line gets a default Decimal as
        // its rate instead of the item's IVA.
        const bool applyIVA = scalar("select ApplyIVA from Config").toInt() == 1;
        Decimal total;
        for (const Line &l : lines) {
            Sql q;
            // The rate is looked up for the fixture warehouse Wh, the same warehouse postSale
            // posts to.
            q << "select IVAPercent from VwWhItem where ID = " << l.item << " and WhID = " << Wh;
            const Decimal rate = applyIVA ? Decimal::fromVariant(scalar(q)) : Decimal();
            // Summing exact Decimal amounts rather than doubles is what lets the first test demand
            // that the payment equal the stored total to the cent.
            total += LineAmount(Decimal::fromVariant(l.qty), Decimal::fromVariant(l.price), rate);
        }
        return total;
    }

    /// Posts a sale the way the sale screen does: header, lines and total and payments sent from
    /// the ReturnIDReceived handler, then commit. Returns the invoice number, 0 on failure.
    int postSale(const QList<Line> &lines, int invoiceType = 1, QString *error = nullptr, bool commit = true)
    {
        // One Transaction carries header, lines, total and payment, so the handler's CommitAll or
        // RollBackAll settles them all together.
        Transaction t;
        int invoice = 0;
        int announcements = 0;
        // The total is computed before connecting, through the fixture's own queries, so the
        // handler only has to send calls on t.
        const Decimal total = screenTotal(lines);
        // postSale requires this handler to have run exactly once by the time the header's
        // ExecQuery returns; it sends everything after the header.
        QObject::connect(&t, &Transaction::ReturnIDReceived, [&](qint32 id) {
            ++announcements;
            invoice = id;
            // Each later call is sent only while no earlier one failed, so the first error stops
            // the remaining lines, the total and the payment.
            for (const Line &l : lines)
                if (!t.InError())
                    t.ExecQuery(callOf("APPEND_INVOICE_LINE", {id, l.item, l.qty, l.price}));
            if (!t.InError())
                t.ExecQuery(callOf("Set_Inv_Total", {id}));
            if (t.InError())
                return;
            // One payment of the whole screen total; the first test reads it back as cash with no
            // debitor account.
            t.ExecQuery(callOf("Append_Invoice_Payment", {id, 1, 0, 1, total.toVariant()}));
            if (t.InError())
                return;
            // With commit false the posting is undone after its number was announced; the gap test
            // relies on that.
            if (commit)
                t.CommitAll();
            else
                t.RollBackAll();
        });
        // A failed connection returns 0 without filling *error.
        if (!t.Connect())
            return 0;
        t.ExecQuery(callOf("POST_INVOICE_HEADER", {Client, QStringLiteral("CLIENTE DE CAIXA"), Cashier,
                                                   QStringLiteral("1_68125_5324_975"), 1, Wh, invoiceType}));
        // Errors raised inside the handler also show here, which is how a bad line makes postSale
        // return 0 with the procedure's text.
        if (t.InError()) {
            if (error)
                *error = t.ErrorDescription();
            t.RollBackAll();
            return 0;
        }
        // A successful header announces exactly one id, and invoice holds it.
        EXPECT_EQ(announcements, 1);
        return invoice;
    }
};

TEST_F(InvoicePostingTest, ASaleIsStoredWithItsNumberDateRateLinesTotalPaymentAndStock)
{
    const int normal = 1; // AGUA MINERAL 33CL, IVA 14 %
    const int rice = 51;  // ARROZ AGULHA 250G, exempt
    const int meat = 401; // sold by weight
    // Guards the assumption that item 51 is the exempt rice used below.
    ASSERT_TRUE(scalar("select Name from Item where ID = 51").toString().startsWith(QStringLiteral("ARROZ AGULHA")));
    const double stockBefore[] = {stock(normal), stock(rice), stock(meat)};
    const double discounted = price(normal) * 0.9;

    // The three lines cover a taxed discounted line, an exempt line and a four-decimal weighed
    // quantity.
    const int id = postSale({{normal, 2, discounted}, {rice, 1, price(rice)}, {meat, 1.2345, price(meat)}});
    ASSERT_GT(id, 0);

    EXPECT_EQ(headerField(id, "Date").toDate(), QDate::currentDate()) << "the business date";
    // The header keeps the exchange rate Config holds at posting time.
    EXPECT_DOUBLE_EQ(headerField(id, "Cambio").toDouble(), scalar("select ExchangeRate from Config").toDouble());
    // The system code joins the year and SysNumber, e.g. SysNumber 17 gives "FT <year>/17".
    EXPECT_EQ(headerField(id, "CodigoSystema").toString(),
              QStringLiteral("FT %1/%2").arg(QDate::currentDate().year()).arg(headerField(id, "SysNumber").toInt()));
    EXPECT_EQ(headerField(id, "WhID").toInt(), Wh);
    EXPECT_EQ(headerField(id, "UserID").toInt(), Cashier);
    EXPECT_EQ(headerField(id, "Note").toString(), QStringLiteral("1_68125_5324_975"));

    // the total is the sum the screens compute: qty x (price + price x IVA / 100)
    const double expected = 2 * (discounted * 1.14) + price(rice) + 1.2345 * price(meat) * 1.14;
    // The 0.005 tolerance absorbs half a cent of rounding between this double formula and the
    // stored total.
    EXPECT_NEAR(headerField(id, "Total").toDouble(), expected, 0.005);

    Sql lines;
    // Ordering by LineID returns the rows in posting order: taxed, exempt, weighed.
    lines << "select * from VwFullInvoice where ID = " << id << " order by LineID";
    Recordset rs = query(lines);
    ASSERT_EQ(rs.recordCount(), 3);
    rs.moveFirst();
    EXPECT_DOUBLE_EQ(rs.number("TaxPercentage"), 14);
    EXPECT_DOUBLE_EQ(rs.number("OfficePrice"), price(normal)) << "the warehouse price";
    EXPECT_NEAR(rs.number("SellingPrice"), discounted, 1e-6) << "the discounted price is kept unrounded";
    rs.moveNext();
    EXPECT_DOUBLE_EQ(rs.number("TaxPercentage"), 0);
    // An exempt line must name its exemption reason.
    EXPECT_FALSE(rs.text("MotivoIsencao").isEmpty());
    rs.moveNext();
    EXPECT_DOUBLE_EQ(rs.number("Qty"), 1.2345) << "scale weights keep four decimals";

    // Stock drops by each line's quantity; whole quantities compare exactly, the weighed one
    // within 1e-9.
    EXPECT_DOUBLE_EQ(stock(normal), stockBefore[0] - 2);
    EXPECT_DOUBLE_EQ(stock(rice), stockBefore[1] - 1);
    EXPECT_NEAR(stock(meat), stockBefore[2] - 1.2345, 1e-9);

    Sql pay;
    pay << "select * from VwInvoicePayments where InvoiceID = " << id;
    Recordset payments = query(pay);
    ASSERT_EQ(payments.recordCount(), 1);
    payments.moveFirst();
    EXPECT_TRUE(payments.isNull("DebitorID")) << "cash: no bank account";
    EXPECT_EQ(payments.text("PaymentType"), QStringLiteral("NUMERARIO"));
    EXPECT_DOUBLE_EQ(payments.number("Amount"), headerField(id, "Total").toDouble()) << "the screen's total, to the cent";
}

TEST_F(InvoicePostingTest, WithoutIVATheLinesCarryNoTax)
{
    // With ApplyIVA 0 the screen total is 3 x 100 = 300, and the line's tax percentage and tax
    // amount are read back summed as one scalar that must be 0.
    exec("update Config set ApplyIVA = 0");
    const int id = postSale({{1, 3, 100}});
    ASSERT_GT(id, 0);
    EXPECT_DOUBLE_EQ(headerField(id, "Total").toDouble(), 300);
    Sql q;
    q << "select TaxPercentage + TaxAmount from InvoiceLine where InvoiceID = " << id;
    EXPECT_DOUBLE_EQ(scalar(q).toDouble(), 0);
}

TEST_F(InvoicePostingTest, SystemCodesHaveNoGapsPerTypeEvenAfterARolledBackPosting)
{
    const int first = postSale({{1, 1, 100}});
    ASSERT_GT(first, 0);
    const int number = headerField(first, "SysNumber").toInt();
    // The rolled-back posting still announces first + 1, so header ids are used up even though the
    // work is undone.
    EXPECT_EQ(postSale({{1, 1, 100}}, 1, nullptr, /*commit*/ false), first + 1) << "announced, then rolled back";
    const int next = postSale({{1, 1, 100}});
    EXPECT_EQ(headerField(next, "SysNumber").toInt(), number + 1) << "the rolled-back number is given again";
    // The count covers every Header row, not just the three posted here.
    EXPECT_EQ(scalar("select count(*) from Header h where h.HashCode is null").toInt(), 0) << "every invoice sealed";
}

TEST_F(InvoicePostingTest, OfficeInvoiceWithTenArgumentsKeepsItsNotesAndPayments)
{
    Transaction t;
    // A QSignalSpy records the announcement instead of a handler, so here lines, total and
    // payments are sent after ExecQuery returns, on the same transaction.
    QSignalSpy ids(&t, &Transaction::ReturnIDReceived);
    ASSERT_TRUE(t.Connect());
    // Ten arguments: the seven a sale uses, then three notes, the last an empty QString that is
    // stored as empty text.
    t.ExecQuery(callOf("POST_INVOICE_HEADER", {11, QStringLiteral("Eng. Paulo"), 1, QStringLiteral("Obra"), 4, 2, 1,
                                               QStringLiteral("Nota 1"), QStringLiteral("Nota 2"), QString()}));
    ASSERT_FALSE(t.InError()) << t.ErrorDescription().toStdString();
    ASSERT_EQ(ids.count(), 1);
    const int id = ids.at(0).at(0).toInt();
    t.ExecQuery(callOf("APPEND_INVOICE_LINE", {id, 236, 1, 1000}));
    t.ExecQuery(callOf("Set_Inv_Total", {id}));
    // Two payments of 600 and 540 add up to the 1140 total checked below, 1000 plus 14 % IVA; the
    // first one is read back with a bank debitor, the second as cash.
    t.ExecQuery(callOf("Append_Invoice_Payment", {id, 3, 2, 11, 600}));
    t.ExecQuery(callOf("Append_Invoice_Payment", {id, 1, 0, 11, 540}));
    // InError is checked once after the four calls, so a failure in any of them stops the test
    // before the commit.
    ASSERT_FALSE(t.InError()) << t.ErrorDescription().toStdString();
    t.CommitAll();

    Sql q;
    q << "select * from VwFullInvoice where ID = " << id;
    Recordset rs = query(q);
    ASSERT_EQ(rs.recordCount(), 1);
    rs.moveFirst();
    EXPECT_EQ(rs.text("Note1"), QStringLiteral("Nota 1"));
    EXPECT_EQ(rs.text("Note2"), QStringLiteral("Nota 2"));
    EXPECT_EQ(rs.text("Note3"), QString());
    EXPECT_EQ(rs.number("JobID"), 4);
    EXPECT_EQ(rs.number("WhID"), 2);
    EXPECT_DOUBLE_EQ(rs.number("Total"), 1140);
    Sql p;
    p << "select DebitorID, CreditorID, BankName from VwInvoicePayments where InvoiceID = " << id << " order by ID";
    Recordset pays = query(p);
    ASSERT_EQ(pays.recordCount(), 2);
    pays.moveFirst();
    EXPECT_EQ(pays.number("DebitorID"), 2);
    EXPECT_EQ(pays.text("BankName"), QStringLiteral("BFA"));
    EXPECT_EQ(pays.number("CreditorID"), 11);
    pays.moveNext();
    EXPECT_TRUE(pays.isNull("DebitorID"));
}

TEST_F(InvoicePostingTest, BadPostingsAreRefusedWithAClearTextAndLeaveNothing)
{
    // The header count taken before the refusals proves they leave no row behind.
    const int headers = scalar("select count(*) from Header").toInt();
    const struct {
        Sql statement;
        QString text;
    } cases[] = {
        {callOf("POST_INVOICE_HEADER", {999, QStringLiteral("X"), 1, QStringLiteral("n"), 1, 1, 1}),
         QStringLiteral("A conta 999 noa existe.")},
        {callOf("POST_INVOICE_HEADER", {10, QStringLiteral("X"), 1, QStringLiteral("n"), 1, 77, 1}),
         QStringLiteral("O armazem 77 noa existe.")},
        {callOf("POST_INVOICE_HEADER", {10, QStringLiteral("X"), 1, QStringLiteral("n"), 1, 1, 9}),
         QStringLiteral("O tipo de factura 9 noa existe.")},
    };
    for (const auto &c : cases) {
        QString error;
        // On refusal announcedIds returns no id and puts the procedure's message in error.
        EXPECT_TRUE(announcedIds(c.statement, &error).isEmpty());
        EXPECT_EQ(error, c.text);
    }
    // a zero-weight scale label fails the whole sale, header included
    QString error;
    // The header is announced first; the zero-quantity weighed line then fails, and postSale rolls
    // back the header with it.
    EXPECT_EQ(postSale({{1, 1, 100}, {401, 0, 5000}}, 1, &error), 0);
    EXPECT_EQ(error, QStringLiteral("Quantidade invalida (0) no produto 000401."));
    EXPECT_EQ(scalar("select count(*) from Header").toInt(), headers);
}

TEST_F(InvoicePostingTest, ReversalMakesAReturnPutsStockBackAndIsRefusedTheSecondTime)
{
    // Item 401 is sold by weight, here 0.5.
    const int id = postSale({{1, 2, 500}, {401, 0.5, 5000}});
    ASSERT_GT(id, 0);
    const double stockAfterSale = stock(1);

    // Reverse_Sale answers with one row naming the return document it created.
    Recordset rs = query(selectFrom("Reverse_Sale", {id, 1}));
    ASSERT_EQ(rs.recordCount(), 1);
    rs.moveFirst();
    const int ret = int(rs.number("SaleReturnID"));
    // The return is a new header, so its id follows the sale's.
    ASSERT_GT(ret, id);

    EXPECT_EQ(headerField(ret, "InvoiceTypeID").toInt(), 2);
    EXPECT_TRUE(headerField(ret, "CodigoSystema").toString().startsWith(QStringLiteral("NC ")));
    EXPECT_EQ(headerField(ret, "ReversesID").toInt(), id);
    EXPECT_DOUBLE_EQ(headerField(ret, "Total").toDouble(), headerField(id, "Total").toDouble());
    // Only item 1 is checked: its 2 units come back.
    EXPECT_DOUBLE_EQ(stock(1), stockAfterSale + 2);
    Sql lines;
    lines << "select count(*) from VwFullInvoice where ID = " << ret;
    // The return copies both lines of the sale.
    EXPECT_EQ(scalar(lines).toInt(), 2);
    Sql pays;
    pays << "select sum(Amount) from InvoicePayments where InvoiceID = " << ret;
    EXPECT_DOUBLE_EQ(scalar(pays).toDouble(), headerField(id, "Total").toDouble()) << "refunded as paid";

    const QString code = headerField(id, "CodigoSystema").toString();
    const QString retCode = headerField(ret, "CodigoSystema").toString();
    // A second reversal is refused with a text that names the sale and the return it already has.
    EXPECT_EQ(failureOf([&] { (void)query(selectFrom("Reverse_Sale", {id, 1})); }),
              QStringLiteral("A factura %1 ja foi devolvida (devolucao %2, %3).").arg(code).arg(ret).arg(retCode));
    EXPECT_EQ(failureOf([&] { (void)query(selectFrom("Reverse_Sale", {ret, 1})); }),
              QStringLiteral("O documento %1 e uma devolucao: nao pode ser devolvido.").arg(retCode));
    EXPECT_EQ(failureOf([&] { (void)query(selectFrom("Reverse_Sale", {99999, 1})); }),
              QStringLiteral("A factura 99999 noa existe."));
    // None of the three refusals touched stock.
    EXPECT_DOUBLE_EQ(stock(1), stockAfterSale + 2) << "refusals move nothing";
}

TEST_F(InvoicePostingTest, MovingAStoredInvoiceToAnotherWarehouseMovesItsGoods)
{
    const double before1 = stock(1, 1);
    const double before2 = stock(1, 2);
    const int id = postSale({{1, 2, 100}});
    ASSERT_GT(id, 0);
    Sql move;
    // Changing WhID on a stored header moves its goods: warehouse 1 is back where it started and
    // warehouse 2 is down the 2 units.
    move << "Update Header Set WhID = " << 2 << " WHERE ID = " << id;
    exec(move);
    EXPECT_DOUBLE_EQ(stock(1, 1), before1);
    EXPECT_DOUBLE_EQ(stock(1, 2), before2 - 2);
    Sql same;
    // WhID is set to its current value together with another column, which must not move stock
    // again.
    same << "Update Header Set WhID = " << 2 << ", Note = 'x' WHERE ID = " << id;
    exec(same);
    EXPECT_DOUBLE_EQ(stock(1, 2), before2 - 2) << "no move without a change of warehouse";
}

TEST_F(InvoicePostingTest, ReportViewsCountSalesAndReturns)
{
    const int id = postSale({{1, 3, 100}});
    (void)query(selectFrom("Reverse_Sale", {postSale({{1, 1, 100}}), 1}));
    Sql q;
    q << "select sum(Qty) from VwRelatorioDeVenda where ItemID = 1 and Date = " << QDate::currentDate();
    EXPECT_DOUBLE_EQ(scalar(q).toDouble(), 3) << "3 + 1 sold, 1 returned";

    Sql byCashier;
    // Cash for the first sale alone is 3 x 100 x 1.14 = 342.
    byCashier << "select count(distinct ID), min(Cash) from VwVendaPorCaixa where UserID = " << Cashier
              << " and Date = " << QDate::currentDate() << " and ID = " << id;
    Recordset rs = query(byCashier);
    rs.moveFirst();
    EXPECT_EQ(rs.value(0).toInt(), 1);
    EXPECT_DOUBLE_EQ(rs.value(1).toDouble(), 342);

    Sql exported;
    exported << "select * from Vw_Sale_To_Export_By_ID where HeaderID = " << id;
    Recordset ex = query(exported);
    ASSERT_EQ(ex.recordCount(), 1);
    ex.moveFirst();
    // The export view names the cashier user as "Caixa".
    EXPECT_EQ(ex.text("User"), QStringLiteral("Caixa"));
    EXPECT_FALSE(ex.text("HashCode").isEmpty());
    EXPECT_EQ(ex.text("Sys_Code"), headerField(id, "CodigoSystema").toString());
}

TEST_F(InvoicePostingTest, TwoCartsWithTheSameItemsInOppositeOrdersPostedAtOnceAreBothStored)
{
    // Two tills sell the same three items, one in the opposite order of the other, line by line
    // and interleaved: each has sent its first line before the other sends its last.
    const QList<int> items = {1, 51, 401};
    const double before[] = {stock(1), stock(51), stock(401)};
    const ConnectionParams params = adapter().connectionParams();
    // Each latch counts both tills: passing the first means both have sent a first line, and the
    // second means both have sent all their lines before either totals and commits.
    std::latch firstLinesSent(2);
    std::latch linesSent(2);
    QString errors[2];
    int invoices[2] = {0, 0};
    // Each till uses its own PgConnection from the adapter's parameters and its own explicit
    // transaction; the 10 s lock_timeout turns a lock wait into an error instead of a hang.
    auto till = [&](int n, QList<int> cart) {
        bool first = false;
        bool all = false;
        try {
            PgConnection cn(params);
            cn.exec("set lock_timeout = '10s'");
            cn.exec("begin");
            // Notices are collected so the new id can be parsed from the first notice the header
            // call raises.
            cn.setCollectNotices(true);
            cn.exec(callOf("POST_INVOICE_HEADER", {Client, QStringLiteral("CLIENTE DE CAIXA"), Cashier,
                                                   QStringLiteral("till %1").arg(n), 1, Wh, 1}));
            const int id = Transaction::ParseReturnID(cn.takeNotices().value(0));
            cn.exec(callOf("APPEND_INVOICE_LINE", {id, cart[0], 1, 100}));
            first = true;
            firstLinesSent.arrive_and_wait();
            for (qsizetype i = 1; i < cart.size(); ++i)
                cn.exec(callOf("APPEND_INVOICE_LINE", {id, cart[i], 1, 100}));
            all = true;
            linesSent.arrive_and_wait();
            cn.exec(callOf("Set_Inv_Total", {id}));
            cn.exec("commit");
            invoices[n] = id;
        } catch (const std::exception &e) {
            errors[n] = QString::fromUtf8(e.what());
            // A till that fails still counts down every latch it has not reached, so the other
            // thread is never left waiting.
            if (!first)
                firstLinesSent.count_down();
            if (!all)
                linesSent.count_down();
        }
    };
    // The second cart is 401, 51, 1.
    QList<int> reversed(items.rbegin(), items.rend());
    std::thread a(till, 0, items);
    std::thread b(till, 1, reversed);
    a.join();
    b.join();
    EXPECT_EQ(errors[0], QString());
    EXPECT_EQ(errors[1], QString());
    ASSERT_GT(invoices[0], 0);
    ASSERT_GT(invoices[1], 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(stock(items[i]), before[i] - 2) << "item " << items[i];
    Sql stored;
    stored << "select count(*) from Header where CodigoSystema is not null and ID in (" << invoices[0] << ", "
           << invoices[1] << ")";
    EXPECT_EQ(scalar(stored).toInt(), 2);
}

TEST_F(InvoicePostingTest, ASaleWaitingForItsNumberHoldsNoStockRow)
{
    // Till A has taken the series and not committed; till B's sale of another item waits for
    // the series. Meanwhile the back office moves the stock of B's item: it must not wait for B,
    // which would hold that stock row only had it moved its stock before queueing for the number.
    const ConnectionParams params = adapter().connectionParams();
    // Opens a transaction, posts a header and one line, and returns the id; Set_Inv_Total is left
    // to the caller.
    auto open = [&](PgConnection &cn, int item) {
        cn.exec("set lock_timeout = '10s'");
        cn.exec("begin");
        cn.setCollectNotices(true);
        cn.exec(callOf("POST_INVOICE_HEADER", {Client, QStringLiteral("CLIENTE DE CAIXA"), Cashier, QStringLiteral("x"), 1, Wh, 1}));
        const int id = Transaction::ParseReturnID(cn.takeNotices().value(0));
        cn.exec(callOf("APPEND_INVOICE_LINE", {id, item, 1, 100}));
        return id;
    };
    const double before = stock(51);
    PgConnection a(params);
    const int first = open(a, 1);
    a.exec(callOf("Set_Inv_Total", {first}));

    PgConnection b(params);
    const int second = open(b, 51);
    // B's backend pid is used to watch it in pg_stat_activity.
    const int bPid = b.exec("select pg_backend_pid()").text(0, 0).toInt();
    QString bError;
    // B's Set_Inv_Total blocks behind A, so it runs on its own thread.
    std::thread waiting([&] {
        try {
            b.exec(callOf("Set_Inv_Total", {second}));
            b.exec("commit");
        } catch (const std::exception &e) {
            bError = QString::fromUtf8(e.what());
        }
    });
    Sql queued;
    queued << "select count(*) from pg_stat_activity where pid = " << bPid << " and wait_event_type = 'Lock'";
    // Polls for up to 500 x 10 ms = 5 s for B to show a Lock wait.
    for (int i = 0; i < 500 && scalar(queued).toInt() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(scalar(queued).toInt(), 1) << "till B queues for the series";

    QString backOffice;
    try {
        PgConnection c(params);
        // The back office allows only 2 s, so if its move waited for B it would fail and leave
        // text in backOffice.
        c.exec("set lock_timeout = '2s'");
        c.exec("begin");
        // Moves 5 units of item 51 in warehouse Wh.
        c.exec(Sql() << "call MoveStockInOrder(array[" << Wh << "]::integer[], '{51}'::integer[], '{5}'::numeric[])");
        c.exec("commit");
    } catch (const std::exception &e) {
        backOffice = QString::fromUtf8(e.what());
    }
    // A's commit releases the series, letting B total and commit before the join.
    a.exec("commit");
    waiting.join();
    EXPECT_EQ(backOffice, QString()) << "the stock move did not wait for the queued sale";
    EXPECT_EQ(bError, QString());
    // +5 from the back-office move, -1 from B's sale.
    EXPECT_DOUBLE_EQ(stock(51), before + 5 - 1);
    Sql numbered;
    numbered << "select count(*) from Header where CodigoSystema is not null and ID in (" << first << ", " << second << ")";
    EXPECT_EQ(scalar(numbered).toInt(), 2);
}

TEST_F(InvoicePostingTest, TheTillsOneCallStoresWhatTheLineByLinePostingStores)
{
    // The same cart, posted line by line and in one call (the sale key, the lines, the payments
    // of a mixed tender): the same lines, figures, total and stock.
    const QList<Line> cart = {{401, 1.2345, 5000}, {1, 2, 90}, {51, 1, 250}, {1, 1, 90}};
    const double before[] = {stock(1), stock(51), stock(401)};
    const int byLine = postSale(cart);
    ASSERT_GT(byLine, 0);

    const Decimal total = screenTotal(cart);
    const QString bank = scalar("select min(ID) from BankAccounts").toString();
    // Arguments after the header: a fresh sale key, an empty text, parallel arrays of items,
    // quantities and prices, 1000 paid through the bank, and the bank account id.
    Recordset rs = query(Sql() << "select * from PostSale(" << Client << ", 'CLIENTE DE CAIXA', " << Cashier
                               << ", 'x', 1, " << Wh << ", 1, " << QUuid::createUuid().toString(QUuid::WithoutBraces)
                               << "::uuid, '', '{401,1,51,1}'::integer[], '{1.2345,2,1,1}'::numeric[],"
                                  " '{5000,90,250,90}'::numeric[], 1000, "
                               << bank.toInt() << ")");
    ASSERT_EQ(rs.recordCount(), 1);
    rs.moveFirst();
    const int oneCall = rs.value("ID").toInt();
    // The stored total equals the screen's Decimal total exactly, not within a tolerance.
    EXPECT_EQ(rs.decimal("Total"), total);
    EXPECT_EQ(rs.text("InvoiceNo"), headerField(oneCall, "CodigoSystema").toString());
    EXPECT_EQ(rs.text("PreviousHash"), QString()) << "the line-by-line sale was never signed";

    // Each invoice's lines are folded into one ordered string, so both postings compare line by
    // line and column by column in a single check.
    Sql lines = Sql::text(QStringLiteral("select string_agg(concat_ws('|', ItemID, Qty, SellingPrice, TaxPercentage, LineNet,"
                                         " TaxAmount, LineTotal), ';' order by ID) from InvoiceLine where InvoiceID = "));
    EXPECT_EQ(scalar(Sql(lines) << byLine).toString(), scalar(Sql(lines) << oneCall).toString());
    EXPECT_EQ(headerField(oneCall, "Total").toString(), headerField(byLine, "Total").toString());
    // Item 1 is sold 3 per cart across the two carts, item 51 once per cart and 401 at 1.2345 per
    // cart.
    EXPECT_DOUBLE_EQ(stock(1), before[0] - 6);
    EXPECT_DOUBLE_EQ(stock(51), before[1] - 2);
    EXPECT_NEAR(stock(401), before[2] - 2 * 1.2345, 1e-9);

    // the Multicaixa amount to the bank account, the rest of the stored total in cash
    Recordset pay = query(Sql() << "select PaymentTypeID, DebitorID, Amount from InvoicePayments where InvoiceID = "
                                << oneCall << " order by ID");
    ASSERT_EQ(pay.recordCount(), 2);
    pay.moveFirst();
    EXPECT_EQ(pay.value("PaymentTypeID").toInt(), 1);
    // The cash row gets the total minus the 1000 paid through the bank, e.g. a total of 6000
    // leaves 5000 in cash.
    EXPECT_EQ(pay.decimal("Amount"), total - Decimal::fromVariant(1000));
    pay.moveNext();
    EXPECT_EQ(pay.value("PaymentTypeID").toInt(), 2);
    EXPECT_EQ(pay.value("DebitorID").toInt(), bank.toInt());
    EXPECT_EQ(pay.decimal("Amount"), Decimal::fromVariant(1000));
}

TEST_F(InvoicePostingTest, ASaleFinishedBehindItsPostingIsSignedOnlyOnceItsStockAndSealAreIn)
{
    // The till's way: PostSale leaves the stock and the seal to FinishSale, sent right behind it.
    const double before = stock(51);
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    PgConnection cn(adapter().connectionParams());
    cn.exec("begin");
    // The trailing true asks PostSale to leave stock and seal to FinishSale.
    const int id = cn.exec(Sql() << "select ID from PostSale(" << Client << ", 'CLIENTE DE CAIXA', " << Cashier << ", 'x', 1, " << Wh
                                 << ", 1, " << key << "::uuid, '', '{51,51}'::integer[], '{1,2}'::numeric[],"
                                    " '{250,250}'::numeric[], 0, 0, true)")
                       .text(0, 0)
                       .toInt();
    ASSERT_GT(id, 0);
    // The signature call is built once and sent twice, before and after FinishSale.
    const Sql sign = Sql() << "call StoreDocumentSignature('H', " << id << ", 'assinatura', '1')";
    try {
        // The savepoint lets the expected failure be rolled back without aborting the whole
        // transaction.
        cn.exec("savepoint unsealed");
        cn.exec(sign);
        ADD_FAILURE() << "an unsealed invoice was signed";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("ainda nao foi selado"))) << e.message().toStdString();
        cn.exec("rollback to savepoint unsealed");
    }
    // FinishSale is found by the same sale key PostSale was given.
    cn.exec(Sql() << "call FinishSale(" << key << "::uuid)");
    cn.exec(sign);
    cn.exec("commit");
    // Both lines are item 51, 1 + 2 = 3 units.
    EXPECT_DOUBLE_EQ(stock(51), before - 3);
    EXPECT_FALSE(headerField(id, "HashCode").toString().isEmpty());
    EXPECT_EQ(scalar("select count(*) from VwBrokenInvoiceSeal").toInt(), 0);
}
