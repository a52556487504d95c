// The head office's consolidated tables as the shops' subscriptions fill them: corrections
// that take whatever order the rows arrive in, and the chain's sales by day, shop, item and
// operator.
#include "TestDatabase.h"

#include <QCoreApplication>

namespace {

// Each fixed UUID is a ShopID on every outbox row the tests write; the Shop rows added in SetUp
// map them to 'LOJA A' and 'LOJA B', which the views report as ShopName.
const char *const ShopA = "00000000-0000-0000-0000-00000000000a";
const char *const ShopB = "00000000-0000-0000-0000-00000000000b";

} // namespace

// Each test gets its own database copied from the cluster's office database, so rows written by
// one test never reach another; TearDown drops it again.
class ChainViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter is static, so it keeps growing across the tests of one process; with the
        // process id it keeps names apart, e.g. the third test of process 4321 gets o_4321_3.
        static int counter = 0;
        const TestCluster &cluster = TestCluster::get();
        name = QStringLiteral("o_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        auto super = cluster.superConnect(QStringLiteral("postgres"));
        // The new database starts as a copy of cluster.officeDb, so it already holds the office's
        // tables and views; PostgreSQL refuses the copy while another session is connected to the
        // template.
        super->exec(Sql::text(QStringLiteral("create database %1 template %2 strategy file_copy").arg(name, cluster.officeDb)));
        // The fixture keeps this superuser connection for the whole test; changing
        // session_replication_role requires such privileges.
        db = cluster.superConnect(name);
        // As a subscription's apply worker writes: only triggers enabled ALWAYS fire.
        db->exec("set session_replication_role = replica");
        // These rows are written after the replica setting, so they too fire only triggers enabled
        // ALWAYS.
        db->exec(Sql() << "insert into Shop (ShopID, Name, Subscription, Host, Port, DatabaseName) values"
                          " (" << QString::fromLatin1(ShopA) << ", 'LOJA A', 'shop_a', '127.0.0.1', 5432, 'a'),"
                          " (" << QString::fromLatin1(ShopB) << ", 'LOJA B', 'shop_b', '127.0.0.1', 5432, 'b')");
    }
    void TearDown() override
    {
        // The test's own connection is closed first; the forced drop then ends any session still
        // left on the database.
        db.reset();
        auto super = TestCluster::get().superConnect(QStringLiteral("postgres"));
        super->exec(Sql::text(QStringLiteral("drop database if exists %1 with (force)").arg(name)));
    }

    /// A document of `shop` numbered `seq` on `day`, of one line of `qty` x 100 Kz at 14 % IVA.
    void document(const char *shop, int seq, const char *day, int direction = -1, int user = 2, const char *qty = "1")
    {
        // Total and TaxTotal are 114 and 14 times qty, rounded to cents, e.g. qty "0.5" gives
        // 57.00 and 7.00; qty goes in as text cast to numeric so fractional quantities stay exact.
        db->exec(Sql() << "insert into outbox.Document (ShopID, Seq, DocID, InvoiceTypeID, Direction, CodigoSystema, Date,"
                          " Inv_Date_Time, AccountID, ContactName, UserID, UserName, WhID, Total, TaxTotal, Hash, PostedAt)"
                          " select " << QString::fromLatin1(shop) << "::uuid, " << seq << ", " << seq << ", 1, " << direction
                       << ", 'FT 2026/' || " << seq << ", " << QString::fromLatin1(day) << "::date, localtimestamp, 10,"
                          " 'CLIENTE', " << user << ", 'Caixa ' || " << user << ", 1, round(114 * " << QString::fromLatin1(qty)
                       << "::numeric, 2), round(14 * " << QString::fromLatin1(qty) << "::numeric, 2), 'hash', now()");
        // Every document gets exactly one line with the same shop, number, day, direction and
        // operator.
        line(shop, seq, day, direction, user, qty);
    }
    void line(const char *shop, int seq, const char *day, int direction = -1, int user = 2, const char *qty = "1")
    {
        // Line number 1 with LineID equal to seq, of item 7 at price 100 and 14 % tax: LineNet
        // 100, TaxAmount 14 and LineTotal 114 per unit, so qty 2 gives 200.00, 28.00 and 228.00.
        db->exec(Sql() << "insert into outbox.DocumentLine (ShopID, Seq, LineNo, LineID, Day, UserID, Direction, ItemID,"
                          " ItemCode, ItemName, Qty, SellingPrice, TaxPercentage, LineNet, TaxAmount, LineTotal)"
                          " select " << QString::fromLatin1(shop) << "::uuid, " << seq << ", 1, " << seq << ", "
                       << QString::fromLatin1(day) << "::date, " << user << ", " << direction << ", 7, '000007', 'SUMO',"
                       << QString::fromLatin1(qty) << "::numeric, 100, 14, round(100 * " << QString::fromLatin1(qty)
                       << "::numeric, 2), round(14 * " << QString::fromLatin1(qty)
                       << "::numeric, 2), round(114 * " << QString::fromLatin1(qty) << "::numeric, 2)");
    }
    // Always corrects a document of ShopA, giving it a new date and client, warehouse 2 and job 1;
    // seq numbers the correction, docSeq names the document.
    void correction(int seq, int docSeq, const char *day, const char *client)
    {
        db->exec(Sql() << "insert into outbox.DocumentCorrection (ShopID, Seq, DocSeq, DocID, Fields, Date, WhID, JobID,"
                          " ContactName, ChangedAt) values (" << QString::fromLatin1(ShopA) << ", " << seq << ", " << docSeq
                       << ", " << docSeq << ", 'Date,ContactName', " << QString::fromLatin1(day) << "::date, 2, 1, "
                       << QString::fromLatin1(client) << ", localtimestamp)");
    }
    QStringList rows(const char *sql)
    {
        // The SQL is sent as plain text with nothing bound, so callers pass complete statements.
        const PgResult rs = db->exec(Sql::text(QString::fromLatin1(sql)));
        QStringList out;
        for (int r = 0; r < rs.rows(); ++r) {
            QStringList cells;
            for (int c = 0; c < rs.columns(); ++c)
                cells << rs.text(r, c);
            // Each row becomes its cells in column order joined by one space, so EXPECT_EQ
            // compares whole result sets and prints them readably on failure.
            out << cells.join(QLatin1Char(' '));
        }
        return out;
    }

    /// The sums kept by day, shop and item, less the same sums made from the lines now: empty
    /// while every arrival, move and deletion has been counted once.
    QStringList itemDayDrift()
    {
        // The full join exposes a day and item found on only one side, and "is distinct from"
        // counts a null against a value as a difference. Lines with Direction 0 and lines not
        // Counted are left out, and so are kept rows whose Lines is 0. A sale has Direction -1, so
        // -Direction * Qty counts it as positive: one line of qty 2 gives Qty 2 and Total 228.
        return rows("select coalesce(k.Day, l.Day), coalesce(k.ItemID, l.ItemID), k.Qty, l.Qty, k.Total, l.Total"
                    " from (select Day, ShopID, ItemID, Qty, Total from outbox.ItemDay where Lines <> 0) k"
                    " full join (select Day, ShopID, ItemID, sum(-Direction * Qty) as Qty, sum(-Direction * LineTotal) as Total"
                    "            from outbox.DocumentLine where Direction <> 0 and Counted group by Day, ShopID, ItemID) l"
                    "   using (Day, ShopID, ItemID)"
                    " where k.Qty is distinct from l.Qty or k.Total is distinct from l.Total");
    }

    // The database created in SetUp and dropped in TearDown.
    QString name;
    // A superuser connection in replica mode, used by every helper.
    std::unique_ptr<PgConnection> db;
};

TEST_F(ChainViewsTest, ADocumentShowsItsLatestCorrectionWhateverOrderTheRowsArriveIn)
{
    // Document 1 of shop A on the 10th, corrected to the 9th (number 2), then to the 8th (number 3).
    enum Row { Doc, Line, First, Second };
    // Four of the possible orders: the shop's own order, both corrections before their document,
    // the line first, and the later correction before the earlier one.
    const QList<QList<Row>> orders = {
        {Doc, Line, First, Second}, // as the shop committed them
        {Second, First, Doc, Line}, // a first copy that took the corrections' table first
        {Line, First, Doc, Second},
        {Doc, Second, Line, First},
    };
    for (qsizetype i = 0; i < orders.size(); ++i) {
        const QList<Row> &order = orders[i];
        // Each order starts from empty outbox tables so no row from the previous order is left;
        // the Shop rows stay.
        db->exec("delete from outbox.Document; delete from outbox.DocumentLine; delete from outbox.DocumentCorrection");
        for (Row r : order) {
            switch (r) {
            case Doc:
                // The document is written directly and not through document(), which would add its
                // line at the same moment, so that the line can arrive on its own.
                db->exec(Sql() << "insert into outbox.Document (ShopID, Seq, DocID, InvoiceTypeID, Direction, Date,"
                                  " Inv_Date_Time, AccountID, ContactName, UserID, WhID, Total, TaxTotal, Hash, PostedAt)"
                                  " values (" << QString::fromLatin1(ShopA) << ", 1, 1, 1, -1, '2026-05-10', localtimestamp,"
                                  " 10, 'CLIENTE', 2, 1, 114, 14, 'hash', now())");
                break;
            case Line:
                line(ShopA, 1, "2026-05-10");
                break;
            case First:
                // Correction numbers 2 and 3 both name document 1. The test expects number 3 to
                // win even in the orders where it arrives before number 2.
                correction(2, 1, "2026-05-09", "HOTEL");
                break;
            case Second:
                correction(3, 1, "2026-05-08", "HOTEL BAIA");
                break;
            }
        }
        // The document ends with the 8th, 'HOTEL BAIA' and warehouse 2 from correction 3, although
        // it was inserted with the 10th, 'CLIENTE' and warehouse 1.
        EXPECT_EQ(rows("select Date, ContactName, WhID, CorrectedBySeq from outbox.Document"),
                  QStringList{QStringLiteral("2026-05-08 HOTEL BAIA 2 3")})
            << "order " << i;
        // The line was written with the 10th, yet it follows its document's corrected date.
        EXPECT_EQ(rows("select Day from outbox.DocumentLine"), QStringList{QStringLiteral("2026-05-08")}) << "order " << i;
        EXPECT_EQ(rows("select Day, Qty, Total from VwChainSalesByItem"), QStringList{QStringLiteral("2026-05-08 1.0000 114.00")})
            << "order " << i;
        // An empty drift shows that the item-day sums moved to the 8th, whatever dates they passed
        // through, without counting the line twice or leaving it behind on the 10th.
        EXPECT_EQ(itemDayDrift(), QStringList{}) << "order " << i;
    }
}

TEST_F(ChainViewsTest, TheChainsSalesByDayShopItemAndOperatorCountReturnsAgainstAndLeaveOutDebitNotes)
{
    document(ShopA, 1, "2026-05-10", -1, 2, "2");
    document(ShopA, 2, "2026-05-10", -1, 3, "1");
    // Direction 1 takes its 1 x 114 off the sums, but the return still counts as a document.
    document(ShopA, 3, "2026-05-10", 1, 2, "1");  // a return
    // Were the debit note counted, its 5 units would add 500 net and 570 in all.
    document(ShopA, 4, "2026-05-10", 0, 2, "5");  // a debit note moves no goods
    document(ShopB, 1, "2026-05-10", -1, 2, "0.5");
    document(ShopB, 2, "2026-05-11", -1, 2, "1");

    // On the 10th: A's 1, 2 and 3 and B's 1 make 4 documents; net 200 + 100 - 100 + 50 = 250, tax
    // 28 + 14 - 14 + 7 = 35, total 285.
    EXPECT_EQ(rows("select Day, Documents, Net, Tax, Total from VwChainSalesByDay order by Day"),
              (QStringList{QStringLiteral("2026-05-10 4 250.00 35.00 285.00"),
                           QStringLiteral("2026-05-11 1 100.00 14.00 114.00")}));
    // Shop A on the 10th: 228 + 114 - 114 = 228 over three documents, the debit note excluded.
    EXPECT_EQ(rows("select Day, ShopName, Documents, Net, Tax, Total from VwChainSalesByShop order by Day, ShopName"),
              (QStringList{QStringLiteral("2026-05-10 LOJA A 3 200.00 28.00 228.00"),
                           QStringLiteral("2026-05-10 LOJA B 1 50.00 7.00 57.00"),
                           QStringLiteral("2026-05-11 LOJA B 1 100.00 14.00 114.00")}));
    // Item 7 at shop A: 2 + 1 - 1 = 2 units, the debit note's 5 left out.
    EXPECT_EQ(rows("select Day, ShopName, ItemCode, Qty, Net, Tax, Total from VwChainSalesByItem order by Day, ShopName"),
              (QStringList{QStringLiteral("2026-05-10 LOJA A 000007 2.0000 200.00 28.00 228.00"),
                           QStringLiteral("2026-05-10 LOJA B 000007 0.5000 50.00 7.00 57.00"),
                           QStringLiteral("2026-05-11 LOJA B 000007 1.0000 100.00 14.00 114.00")}));
    // Operator 2 at shop A: sale 1 for 228 less return 3 for 114 gives 114 over 2 documents;
    // operator 3 has sale 2 alone.
    EXPECT_EQ(rows("select Day, ShopName, UserName, Documents, Total from VwChainSalesByOperator order by Day, ShopName, UserID"),
              (QStringList{QStringLiteral("2026-05-10 LOJA A Caixa 2 2 114.00"),
                           QStringLiteral("2026-05-10 LOJA A Caixa 3 1 114.00"),
                           QStringLiteral("2026-05-10 LOJA B Caixa 2 1 57.00"),
                           QStringLiteral("2026-05-11 LOJA B Caixa 2 1 114.00")}));
}

TEST_F(ChainViewsTest, ExpensesStandAsLastChangedAndEachShopSaysWhatIsMissing)
{
    // The statement breaks off inside an opening quote; the shop id is appended and the quote is
    // closed by the start of the template in the loop.
    const char *expense = "insert into outbox.Expense (ShopID, Seq, ExpenseID, Deleted, Date, AccountID, Value, Note)"
                          " values ('" ;
    const struct {
        const char *shop;
        int seq;
        int expense;
        bool deleted;
        const char *value;
    } versions[] = {
        {ShopA, 1, 1, false, "10.00"}, {ShopA, 2, 1, false, "12.50"}, // corrected
        {ShopA, 3, 2, false, "5.00"},  {ShopA, 5, 2, true, "5.00"},   // deleted; number 4 not arrived yet
        {ShopB, 1, 1, false, "7.00"},
    };
    // The two .arg(int) calls fill %1 and %2, and the two-string .arg fills %3 and %4.
    for (const auto &v : versions)
        db->exec(Sql::text(QString::fromLatin1(expense) + QString::fromLatin1(v.shop)
                           + QStringLiteral("', %1, %2, %3, '2026-05-10', 5, %4, 'taxi')")
                                 .arg(v.seq)
                                 .arg(v.expense)
                                 .arg(v.deleted ? QStringLiteral("true") : QStringLiteral("false"), QString::fromLatin1(v.value))));
    // A's expense 1 shows 12.50 from its version 2, not 10.00 from version 1; expense 2 is absent
    // because its latest version, number 5, is marked deleted.
    EXPECT_EQ(rows("select ShopName, ExpenseID, Value from VwChainExpense order by ShopName, ExpenseID"),
              (QStringList{QStringLiteral("LOJA A 1 12.50"), QStringLiteral("LOJA B 1 7.00")}));
    // Shop A received versions 1, 2, 3 and 5: four rows, last number 5 and one missing (number 4);
    // shop B received 1 of 1, with none missing.
    EXPECT_EQ(rows("select Name, Received, LastSeq, Missing from VwChainShop order by Name"),
              (QStringList{QStringLiteral("LOJA A 4 5 1"), QStringLiteral("LOJA B 1 1 0")}));
}

TEST_F(ChainViewsTest, AShopsCopyOfAnotherShopsDocumentCountsOnlyWhileTheOriginalIsMissing)
{
    // Shop B imported shop A's daily file: its documents 1 and 2 are copies of A's 5 and 6. A's 5
    // reaches the office too (before or after the copy); A's 6 never does.
    const auto arrivingCopy = [&](int seq, int origin) {
        // A document of shop B naming shop A's document `origin` as the one it copies, followed by
        // its line.
        db->exec(Sql() << "insert into outbox.Document (ShopID, Seq, DocID, InvoiceTypeID, Direction, Date, Inv_Date_Time,"
                          " AccountID, UserID, WhID, Total, TaxTotal, Hash, PostedAt, OriginShopID, OriginDocID)"
                          " values (" << QString::fromLatin1(ShopB) << ", " << seq << ", " << seq << ", 1, -1, '2026-05-10',"
                          " localtimestamp, 10, 2, 1, 114, 14, 'hash', now(), " << QString::fromLatin1(ShopA) << ", " << origin << ")");
        line(ShopB, seq, "2026-05-10");
    };
    // Both arrival orders: the original before the copies, and the copies first, when the copy of
    // 5 must stop counting once A's 5 arrives.
    for (const bool originalFirst : {true, false}) {
        // Expense rows are not cleared here; the expense part runs only after the loop.
        db->exec("delete from outbox.Document; delete from outbox.DocumentLine");
        if (originalFirst)
            document(ShopA, 5, "2026-05-10");
        arrivingCopy(1, 5);
        arrivingCopy(2, 6);
        if (!originalFirst)
            document(ShopA, 5, "2026-05-10");
        // A's 5 and the copy of A's 6 count, 114 each; the copy of A's 5 does not, because its
        // original is present.
        EXPECT_EQ(rows("select Day, Documents, Total from VwChainSalesByDay"), QStringList{QStringLiteral("2026-05-10 2 228.00")})
            << "original first: " << originalFirst;
        EXPECT_EQ(rows("select ShopName, Qty from VwChainSalesByItem order by ShopName"),
                  (QStringList{QStringLiteral("LOJA A 1.0000"), QStringLiteral("LOJA B 1.0000")}))
            << "original first: " << originalFirst;
        // The kept sums match the lines still marked Counted, so the copy's line left them when
        // the original arrived.
        EXPECT_EQ(itemDayDrift(), QStringList{}) << "original first: " << originalFirst;
    }

    // An expense copied the same way.
    db->exec(Sql() << "insert into outbox.Expense (ShopID, Seq, ExpenseID, Deleted, Date, AccountID, Value) values"
                      " (" << QString::fromLatin1(ShopA) << ", 10, 3, false, '2026-05-10', 5, 20)");
    // B's expense 1 copies A's 3, which is present, so only A's row shows; B's 2 copies A's 4,
    // which never arrives, so B's 8.00 stays.
    db->exec(Sql() << "insert into outbox.Expense (ShopID, Seq, ExpenseID, Deleted, Date, AccountID, Value, OriginShopID,"
                      " OriginExpenseID) values (" << QString::fromLatin1(ShopB) << ", 10, 1, false, '2026-05-10', 5, 20, "
                   << QString::fromLatin1(ShopA) << ", 3), (" << QString::fromLatin1(ShopB) << ", 11, 2, false, '2026-05-10', 5, 8, "
                   << QString::fromLatin1(ShopA) << ", 4)");
    EXPECT_EQ(rows("select ShopName, Value from VwChainExpense order by ShopName"),
              (QStringList{QStringLiteral("LOJA A 20.00"), QStringLiteral("LOJA B 8.00")}));
}
