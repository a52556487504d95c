// Ten shops selling at once, each linked to one head office by scripts/office-link, on two
// clusters of this machine (one holds the shops' databases, the other the office's): the delay
// from a sale's commit to its arrival at the office (p50, p99, longest), then the office's
// consolidated sales report over 10 million stored lines.
//
//   scripts/bench --no-build office_link_bench [--shops N] [--rate SALES_PER_S_PER_SHOP]
//                                              [--seconds N] [--lines N]
//
// Each shop posts sales of three lines as the till does (header, lines, total, payment,
// signature, one transaction) at the rate asked. The delay is measured on the documents
// themselves: the shop's clock when its outbox row was written at commit, the office's clock
// when the row arrived (one machine, one clock). --lines 0 leaves the report out.
#include "BenchDatabase.h"
#include "DocumentSigner.h"
#include "FaultCluster.h"
#include "Settings.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Defaults used when a flag is not given: ten shops, 20 sales a second per shop, for 60 seconds,
// then a report over 10,000,000 office lines. main overwrites each field from its flag's value,
// and a lines value of 0 skips the report.
struct Options {
    int shops = 10;
    int rate = 20;
    int seconds = 60;
    qint64 lines = 10000000;
};

// Turns a zero-based index into a two-digit, one-based name, so 0 gives "loja01" and 9 gives
// "loja10". The same name is used as the shop's database name, its password file name and its name
// at the office.
QString shopName(int i) { return QStringLiteral("loja%1").arg(i + 1, 2, 10, QLatin1Char('0')); }

// Connection settings for one database of cluster c over loopback on that cluster's port. Each
// till thread builds its own with the program's database user rather than the superuser, so the
// sales run with the till's rights.
ConnectionParams params(const FaultCluster &c, const QString &database, const QString &user, const QString &password)
{
    ConnectionParams p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = c.port();
    p.database = database;
    p.user = user;
    p.password = password;
    p.statementTimeoutMs = 0;
    return p;
}

/// One sale of three lines, posted and signed as the till does, in one transaction.
void postSale(PgConnection &db, const DocumentSigner &signer, int n)
{
    // The whole sale is one transaction, so the shop's outbox row and its PostedAt are written
    // only at the commit at the end.
    db.exec("begin");
    (void)db.takeNotices();
    db.exec(Sql() << "call POST_INVOICE_HEADER(10, " << QStringLiteral("CLIENTE DE CAIXA") << ", 2, "
                  << QStringLiteral("bench %1").arg(n) << ", 1, 1, 1)");
    // POST_INVOICE_HEADER reports the new header's ID as a notice. Notices were drained just
    // before the call, so the last one here is taken as that ID. No notice means no ID, and the
    // sale is abandoned with an error.
    const QStringList notices = db.takeNotices();
    if (notices.isEmpty())
        throw DbError(QStringLiteral("no invoice number"));
    const int id = notices.last().toInt();
    // The first line cycles through items 1 to 200 by sale number (n = 0 gives 1, n = 200 gives 1
    // again). The other two lines are always items 51 and 401, the last with a fractional quantity
    // of 1.235.
    const int items[] = {1 + n % 200, 51, 401};
    const char *qty[] = {"2", "1", "1.235"};
    for (int i = 0; i < 3; ++i) {
        // Each line's price is read from warehouse 1's stock row and passed to APPEND_INVOICE_LINE
        // as a decimal.
        const PgResult price = db.exec(Sql() << "select Price from Wh_Item where WhID = 1 and ItemID = " << items[i]);
        db.exec(Sql() << "call APPEND_INVOICE_LINE(" << id << ", " << items[i] << ", "
                      << Decimal::readLeading(QString::fromLatin1(qty[i])) << ", " << Decimal::readLeading(price.text(0, 0))
                      << ")");
    }
    // The total has to be set before it is read back, because the single payment is made for
    // exactly that amount.
    db.exec(Sql() << "call Set_Inv_Total(" << id << ")");
    const PgResult total = db.exec(Sql() << "select Total from Header where ID = " << id);
    db.exec(Sql() << "call Append_Invoice_Payment(" << id << ", 1, 0, 1, " << Decimal::readLeading(total.text(0, 0)) << ")");
    // DocumentToSign returns the fields the signature covers, including the previous document's
    // hash. The message is built from them, signed, and stored with the key's version.
    const PgResult s = db.exec(Sql() << "select InvoiceDate, SystemEntryDate, InvoiceNo, GrossTotal, PreviousHash"
                                        " from DocumentToSign('H', " << id << ")");
    const QByteArray text = DocumentSigner::message(QDate::fromString(s.text(0, 0), Qt::ISODate),
                                                    QDateTime::fromString(s.text(0, 1), Qt::ISODate), s.text(0, 2),
                                                    Decimal::readLeading(s.text(0, 3)), s.text(0, 4));
    db.exec(Sql() << "call StoreDocumentSignature('H', " << id << ", " << signer.sign(text) << ", "
                  << signer.keyVersion() << ")");
    db.exec("commit");
}

// Nanoseconds to seconds, e.g. 1,500,000,000 gives 1.5.
double seconds(qint64 ns) { return double(ns) / 1e9; }

/// Fills the office with `lines` lines of ten shops over a year (three lines a document), in the
/// order they would have arrived (day by day), and times the chain's report of one month: by
/// shop, by item, by operator and by day.
void report(FaultCluster &office, qint64 lines)
{
    auto db = office.superConnect(QStringLiteral("escritorio"));
    // Three lines per document, so 10,000,000 lines gives 3,333,333 documents and any remainder is
    // dropped.
    const qint64 documents = lines / 3;
    QElapsedTimer clock;
    clock.start();
    // With user triggers off, the bulk rows do not run the per-line triggers one by one. Their
    // sums are made in a single statement afterwards.
    db->exec("alter table outbox.Document disable trigger user; alter table outbox.DocumentLine disable trigger user");
    // Dates spread the documents evenly over the year by integer division: g = 1 gives
    // current_date - 364 and the last g gives current_date. ShopID comes from g % 10, giving ten
    // shops. Seq starts above 1,000,000, which the later inserts use to pick out only these rows.
    db->exec(Sql() << "insert into outbox.Document (ShopID, Seq, DocID, InvoiceTypeID, Direction, CodigoSystema, Date,"
                      " IssueDate, Inv_Date_Time, AccountID, ContactName, UserID, UserName, WhID, Total, TaxTotal, Hash,"
                      " PostedAt, ArrivedAt)"
                      " select s.ShopID, 1000000 + g, g, 1, -1, 'FT ' || g, current_date - 364 + ((g - 1) * 365 / " << documents << ")::integer,"
                      "  current_date - 364 + ((g - 1) * 365 / " << documents << ")::integer, localtimestamp, 10, 'CLIENTE DE CAIXA', 1 + g % 4, 'Caixa ' || (1 + g % 4),"
                      "  1, 3420.00, 420.00, 'x', now(), now()"
                      " from generate_series(1, " << documents << ") g"
                      " cross join lateral (select ('00000000-0000-0000-0000-0000000000' || lpad((g % 10)::text, 2, '0'))::uuid as ShopID) s");
    db->exec(Sql() << "insert into outbox.DocumentLine (ShopID, Seq, LineNo, LineID, Day, UserID, Direction, ItemID,"
                      " ItemCode, ItemName, Qty, SellingPrice, TaxPercentage, LineNet, TaxAmount, LineTotal)"
                      " select d.ShopID, d.Seq, n, d.DocID * 3 + n, d.Date, d.UserID, -1, 1 + (d.DocID * 7 + n) % 275,"
                      "  lpad((1 + (d.DocID * 7 + n) % 275)::text, 6, '0'), 'ITEM', 1, 1000.00, 14, 1000.00, 140.00, 1140.00"
                      " from outbox.Document d cross join generate_series(1, 3) n where d.Seq > 1000000");
    db->exec("alter table outbox.Document enable trigger user; alter table outbox.DocumentLine enable trigger user");
    // The sums by day, shop and item that the lines' triggers keep as they arrive, made at once.
    db->exec("insert into outbox.ItemDay (Day, ShopID, ItemID, ItemCode, ItemName, Lines, Qty, Net, Tax, Total)"
             " select Day, ShopID, ItemID, max(ItemCode), max(ItemName), count(*), sum(-Direction * Qty),"
             "  sum(-Direction * LineNet), sum(-Direction * TaxAmount), sum(-Direction * LineTotal)"
             " from outbox.DocumentLine where Seq > 1000000 group by Day, ShopID, ItemID");
    // (what autovacuum does to tables that are only added to, before the reports)
    db->exec("vacuum analyze outbox.Document");
    db->exec("vacuum analyze outbox.DocumentLine");
    db->exec("vacuum analyze outbox.ItemDay");
    // These counts cover the whole tables, so sales posted earlier in the run are included too.
    std::printf("office filled with %lld lines (%lld documents) in %.0f s\n",
                (long long)db->exec("select count(*) from outbox.DocumentLine").text(0, 0).toLongLong(),
                (long long)db->exec("select count(*) from outbox.Document").text(0, 0).toLongLong(),
                clock.elapsed() / 1000.0);

    // Each report covers 31 days, current_date - 30 through current_date inclusive.
    const char *queries[][2] = {
        {"by shop", "select ShopID, sum(Documents), sum(Net), sum(Tax), sum(Total) from VwChainSalesByShop"
                    " where Day between current_date - 30 and current_date group by ShopID"},
        {"by item", "select ItemID, max(ItemCode), sum(Qty), sum(Net), sum(Tax), sum(Total) from VwChainSalesByItem"
                    " where Day between current_date - 30 and current_date group by ItemID"},
        {"by operator", "select ShopID, UserID, sum(Documents), sum(Total) from VwChainSalesByOperator"
                        " where Day between current_date - 30 and current_date group by ShopID, UserID"},
        {"by day", "select Day, Documents, Total from VwChainSalesByDay where Day between current_date - 30 and current_date"},
    };
    // The figure compared with the goal is the sum of each query's best run, e.g. 0.4 + 0.6 + 0.3
    // + 0.2 = 1.5 s against 2 s.
    qint64 whole = 0;
    for (const auto &q : queries) {
        // A value of -1 means no run yet, so the first run's time becomes the best.
        qint64 best = -1;
        for (int run = 0; run < 3; ++run) {
            clock.restart();
            (void)db->exec(Sql::text(QString::fromLatin1(q[1])));
            const qint64 ns = clock.nsecsElapsed();
            best = best < 0 ? ns : std::min(best, ns);
        }
        whole += best;
        std::printf("  month's report %-12s %.3f s\n", q[0], seconds(best));
    }
    std::printf("consolidated sales report of a month at %lld lines: %.3f s (goal <= 2 s)\n", (long long)lines,
                seconds(whole));
}

} // namespace

int main(int argc, char **argv)
{
    InitBenchApplication(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known
    Options o;
    // Flags are read as flag/value pairs. A last flag with no value is ignored, and a value that
    // is not a number reads as 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const qint64 value = std::atoll(argv[i + 1]);
        if (flag == "--shops")
            o.shops = int(value);
        else if (flag == "--rate")
            o.rate = int(value);
        else if (flag == "--seconds")
            o.seconds = int(value);
        else if (flag == "--lines")
            o.lines = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }

    // Any exception from setup, posting or reporting prints its message and ends the program with
    // status 1.
    try {
        FaultCluster shops;
        FaultCluster office;
        QElapsedTimer clock;
        clock.start();
        office.shell(QStringLiteral("\"$TILLBOOK_ROOT/scripts/provision-db\" --socket \"$D\" --port %1 --database escritorio --office")
                         .arg(office.port()));
        // One shop made as the installation makes it; the others are copies with identities of their own.
        shops.provisionShop(shopName(0));
        // The other shops are created from loja01 used as a template. PostgreSQL only allows this
        // while no other session is connected to loja01.
        for (int i = 1; i < o.shops; ++i)
            shops.shell(QStringLiteral("psql -X -q -h \"$D\" -p %1 -U \"$(pg_cluster_owner)\" -d postgres"
                                       " -c 'create database %2 template %3 owner \"%4\"'")
                            .arg(shops.port())
                            .arg(shopName(i), shopName(0), Settings::databaseUser()));
        for (int i = 0; i < o.shops; ++i) {
            auto db = shops.superConnect(shopName(i));
            // Each copy still carries loja01's identity. This gives it a fresh ShopID, restarts
            // LastSeq at 0 and keeps InstallationID matching the new ShopID. With
            // session_replication_role set to replica, ordinary triggers do not fire for these
            // changes.
            db->exec("set session_replication_role = replica; delete from outbox.Expense;"
                     " update outbox.Identity set ShopID = gen_random_uuid(), LastSeq = 0;"
                     " update Config set InstallationID = (select ShopID::text from outbox.Identity)");
            // Publishing a shop writes its link password to $D/<shop>.pw. That password is read
            // back next and handed to the office's --link-shop, which waits up to 120 s.
            shops.shell(QStringLiteral("\"$TILLBOOK_ROOT/scripts/office-link\" --publish --socket \"$D\" --port %1"
                                       " --database %2 --office-address 127.0.0.1 --password-file \"$D/%2.pw\" >/dev/null")
                            .arg(shops.port())
                            .arg(shopName(i)));
            const QString pw = shops.shell(QStringLiteral("cat \"$D/%1.pw\"").arg(shopName(i))).trimmed();
            office.shell(QStringLiteral("TILLBOOK_LINK_PASSWORD='%1' \"$TILLBOOK_ROOT/scripts/office-link\" --link-shop"
                                        " --socket \"$D\" --port %2 --database escritorio --shop-name %3 --shop-host 127.0.0.1"
                                        " --shop-port %4 --shop-database %3 --wait 120 >/dev/null")
                             .arg(pw)
                             .arg(office.port())
                             .arg(shopName(i))
                             .arg(shops.port()));
        }
        std::printf("%d shops made and linked in %.0f s\n", o.shops, clock.elapsed() / 1000.0);

        // One signing key is shared by every shop's thread.
        const QString key = shops.makeSigningKey();
        const DocumentSigner signer = DocumentSigner::fromFile(key);
        // Both counters are atomic because every till thread increments them.
        std::atomic<qint64> posted{0};
        std::atomic<qint64> late{0};
        std::vector<std::thread> tills;
        const auto start = std::chrono::steady_clock::now();
        // Sales per shop, e.g. 20 × 60 = 1,200, so 12,000 across ten shops.
        const int perShop = o.rate * o.seconds;
        for (int s = 0; s < o.shops; ++s)
            tills.emplace_back([&, s] {
                try {
                    // Each till has its own connection. Collecting notices is needed for postSale
                    // to read the invoice ID, and SetDate runs once before the first sale.
                    PgConnection db(params(shops, shopName(s), Settings::databaseUser(), Settings::databasePassword()));
                    db.setCollectNotices(true);
                    db.exec("call SetDate()");
                    for (int n = 0; n < perShop; ++n) {
                        // Due times are fixed from the common start: sale n is due n / rate
                        // seconds in (rate 20, n = 3 gives 150 ms). A slow sale therefore does not
                        // shift later ones. A sale that is already overdue is posted at once, and
                        // it is counted as late if it is more than 100 ms behind.
                        const auto due = start + std::chrono::microseconds(qint64(n) * 1000000 / o.rate);
                        if (std::chrono::steady_clock::now() > due + std::chrono::milliseconds(100))
                            ++late;
                        std::this_thread::sleep_until(due);
                        postSale(db, signer, n);
                        ++posted;
                    }
                } catch (const std::exception &e) {
                    // A failure stops only that shop's thread. Its remaining sales are never
                    // posted, so posted stays below the number asked.
                    std::fprintf(stderr, "shop %d: %s\n", s + 1, e.what());
                }
            });
        for (auto &t : tills)
            t.join();
        // Rates are measured over wall time from the common start, with the asked rate being rate
        // × shops, e.g. 200 sales/s.
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%lld sales posted in %.1f s: %.0f sales/s asked, %.0f sales/s done (%lld started late)\n",
                    (long long)posted.load(), took, double(o.rate * o.shops), posted.load() / took, (long long)late.load());

        // Every sale at the office, then the delays.
        auto off = office.superConnect(QStringLiteral("escritorio"));
        clock.restart();
        // Polls every 200 ms until the office holds at least as many documents as were posted, and
        // fails after 300 s.
        while (off->exec(Sql() << "select count(*) from outbox.Document").text(0, 0).toLongLong() < posted.load()) {
            if (clock.elapsed() > 300000)
                throw std::runtime_error("the office did not receive every sale within 300 s");
            QThread::msleep(200);
        }
        // This runs before report() adds its bulk rows, so only documents already at the office
        // enter the percentiles.
        const PgResult d = off->exec(
            "select count(*), percentile_cont(0.5) within group (order by x), percentile_cont(0.99) within group (order by x), max(x)"
            " from (select extract(epoch from ArrivedAt - PostedAt) as x from outbox.Document) t");
        std::printf("commit to arrival at the office, %s sales: p50 %.3f s, p99 %.3f s (goal <= 5 s), longest %.3f s\n",
                    qPrintable(d.text(0, 0)), d.text(0, 1).toDouble(), d.text(0, 2).toDouble(), d.text(0, 3).toDouble());
        const PgResult m = off->exec("select sum(Missing) from VwChainShop");
        std::printf("missing at the office: %s\n", qPrintable(m.text(0, 0)));

        // The report fills the office further, so it is done last, after the delay figures are
        // taken.
        if (o.lines > 0)
            report(office, o.lines);
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "office_link_bench: %s\n", e.what());
        return 1;
    }
}
