// Tills posting sales through the till's own posting (SalePosting: the whole cart in one call,
// signed, committed), 1 till and then 8 at once, random carts of 1 to 30 lines drawn from the
// shop's 50 bestsellers; then pgbench's TPC-B-like run on the same cluster, so that the figures
// can be read against the machine's. Prints sales/s, p50/p99, the deadlocks, lock time-outs and
// retries the postings met, what a cashier was told, and the ratio of statement rates.
//
//   scripts/bench posting_bench [--seconds N] [--pgbench-seconds N] [--tills N,M...] [--seed N]
//
// A sale counts as its lines + 4 statements (header, total, payment, signature), the form the
// till posted it in statement by statement; a pgbench transaction as its 5 statements.
#include "Adapter.h"
#include "AppContext.h"
#include "BenchDatabase.h"
#include "BenchUi.h"
#include "LoadConfig.h"
#include "PostingRetry.h"
#include "Recordset.h"
#include "SalePosting.h"
#include "Ui.h"

#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Measures sale posting under concurrency: Bestsellers picks the item pool once, then RunTills
// starts the requested number of threads, each posting RandomCart sales through its own
// SalePosting until a shared stop flag is set, and merges its timings and refusals into a
// RunFigures. PostingRetry's process-wide counters are reset at the start of each run and read
// after every thread has joined, so runs must not overlap. PgbenchTps then runs pgbench on a
// database of its own on the same cluster, and main prints each run beside the pgbench rate for
// the matching client count.
struct Bestseller {
    qint32 id = 0;
    Decimal price;
    Decimal iva;
};

/// The 50 items the shop sells most (by lines sold), then the first sellable ones.
std::vector<Bestseller> Bestsellers()
{
    // The left join keeps never-sold items with a count of 0 instead of dropping them, and ties
    // break by ID, so the same data always yields the same list; only enabled items priced above 0
    // in warehouse 1 qualify.
    Recordset rs = AppContext.Adapter->query(
        "select w.ID, w.Price, w.IVAPercent from VwWhItem w"
        " left join (select ItemID, count(*) as Sold from InvoiceLine group by ItemID) s on s.ItemID = w.ID"
        " where w.WhID = 1 and w.Enabled = 1 and w.Price > 0"
        " order by coalesce(s.Sold, 0) desc, w.ID limit 50");
    std::vector<Bestseller> items;
    // When AppContext.ApplyIVA is not 1 the rate is a default Decimal, so LineAmount gets no
    // percent from the item.
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        items.push_back({qint32(rs.number(QStringLiteral("ID"))), rs.decimal(QStringLiteral("Price")),
                         AppContext.ApplyIVA == 1 ? rs.decimal(QStringLiteral("IVAPercent")) : Decimal()});
    return items;
}

Sale RandomCart(const std::vector<Bestseller> &items, std::mt19937 &rng)
{
    Sale sale;
    // A new UUID per cart, so no two posted sales share a key, even under the same seed.
    sale.key = QUuid::createUuid();
    sale.accountId = AppContext.DefAccountID;
    sale.client = QStringLiteral("CLIENTE DE CAIXA");
    sale.userId = 2;
    sale.reference = QStringLiteral("bench");
    sale.warehouseId = 1;
    // 1 to 30 lines, each an item drawn uniformly from the pool with a quantity of 1 to 3; the
    // same item may appear on several lines, and the total is the sum of the line amounts.
    const int lines = std::uniform_int_distribution<int>(1, 30)(rng);
    for (int i = 0; i < lines; ++i) {
        const Bestseller &item = items[std::uniform_int_distribution<size_t>(0, items.size() - 1)(rng)];
        SaleLine line;
        line.itemId = item.id;
        line.qty = Decimal::fromVariant(std::uniform_int_distribution<int>(1, 3)(rng));
        line.price = item.price;
        line.amount = LineAmount(line.qty, line.price, item.iva);
        sale.total += line.amount;
        sale.lines.append(line);
    }
    return sale;
}

// Per-till tallies are merged in under a mutex; the PostingRetry figures are copied in after every
// thread has joined.
struct RunFigures {
    int tills = 0;
    int stored = 0;
    int refused = 0;       ///< told to a cashier
    int busyTold = 0;      ///< of those, another till's lock (what a deadlock looks like at the till)
    long lines = 0;
    double seconds = 0;
    std::vector<double> ms;
    int deadlocks = 0, serialization = 0, lockTimeouts = 0, retries = 0;
    QString firstRefusal;

    // Stored sales per wall-clock second of the run; refusals do not count.
    [[nodiscard]] double salesPerSecond() const { return seconds > 0 ? stored / seconds : 0; }
    // Mean lines per stored sale plus the 4 fixed statements, e.g. 155 lines over 10 sales gives
    // 19.5.
    [[nodiscard]] double statementsPerSale() const { return stored ? double(lines) / stored + 4 : 0; }
    // Nearest rank on ms, which RunTills sorts before returning: with 200 samples p=0.99 picks
    // index 198 and p=0.5 index 100; the min keeps p=1 inside the vector.
    [[nodiscard]] double percentile(double p) const
    {
        return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))];
    }
};

RunFigures RunTills(int tills, double seconds, const std::vector<Bestseller> &items, unsigned seed)
{
    RunFigures f;
    f.tills = tills;
    // The counters are shared by the whole process, so they are zeroed here and read only after
    // the join; they then cover every till of this run.
    PostingRetry::counters().reset();
    std::mutex m;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < tills; ++t) {
        threads.emplace_back([&, t] {
            // Seeded per till as seed*1000 + t, so a given seed gives each till the same cart
            // sequence on every run; only how many carts get drawn varies with speed.
            std::mt19937 rng(seed * 1000 + unsigned(t));
            std::vector<double> mine;
            int stored = 0, refused = 0, busy = 0;
            long lines = 0;
            QString firstRefusal;
            // The flag is checked only between sales, so a posting under way when stop is set
            // still finishes and is counted.
            while (!stop.load()) {
                const Sale sale = RandomCart(items, rng);
                // A SalePosting per sale, and only the post call lies inside the timed span, not
                // drawing the cart.
                SalePosting posting;
                const auto t0 = std::chrono::steady_clock::now();
                const PostingResult r = posting.post(sale);
                const auto t1 = std::chrono::steady_clock::now();
                // Only stored sales add a latency; refusals are counted, those carrying
                // BusyMessage separately, and the first message is kept as an example.
                if (r.outcome == PostingResult::Outcome::Stored) {
                    ++stored;
                    lines += sale.lines.size();
                    mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
                } else {
                    ++refused;
                    if (r.message == QString::fromUtf8(SalePosting::BusyMessage))
                        ++busy;
                    if (firstRefusal.isEmpty())
                        firstRefusal = r.message;
                }
            }
            // Each thread merges its tallies once, after its loop, so the lock is taken just once
            // per till.
            std::lock_guard<std::mutex> lock(m);
            f.ms.insert(f.ms.end(), mine.begin(), mine.end());
            f.stored += stored;
            f.refused += refused;
            f.busyTold += busy;
            f.lines += lines;
            // The run's first refusal is that of whichever thread with one merged first, not
            // necessarily the earliest in time.
            if (f.firstRefusal.isEmpty())
                f.firstRefusal = firstRefusal;
        });
    }
    // The main thread only sleeps; seconds taken after the join include the last postings that
    // finish past the stop.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (std::thread &th : threads)
        th.join();
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Sorted for percentile and so that back() is the maximum printed in main.
    std::sort(f.ms.begin(), f.ms.end());
    const PostingRetry::Counters &c = PostingRetry::counters();
    f.deadlocks = c.deadlocks;
    f.serialization = c.serializationFailures;
    f.lockTimeouts = c.lockTimeouts;
    f.retries = c.retries;
    return f;
}

/// pgbench's TPC-B-like run (scale 1, as initialised by default) with `clients` clients on the
/// cluster scripts/bench started: its transactions per second, 0 when it could not run.
double PgbenchTps(int clients, int seconds)
{
    // PG_BIN overrides the pgbench directory; host, port and user come from the environment of the
    // bench cluster.
    const QString bin = qEnvironmentVariable("PG_BIN", QStringLiteral("/usr/lib/postgresql/15/bin"));
    const QStringList conn = {QStringLiteral("-h"), qEnvironmentVariable("TILLBOOK_TEST_SOCKET_DIR"),
                              QStringLiteral("-p"), qEnvironmentVariable("TILLBOOK_TEST_PGPORT"),
                              QStringLiteral("-U"), qEnvironmentVariable("TILLBOOK_TEST_SUPERUSER")};
    // The pgbench database is dropped, created and initialised only once per process, and later
    // calls reuse it; if initialisation exits non-zero, 0 is returned and the next call tries
    // again.
    static bool initialised = false;
    if (!initialised) {
        auto super = BenchSuperConnect(QStringLiteral("postgres"));
        super->exec("drop database if exists posting_bench_pgbench with (force)");
        super->exec("create database posting_bench_pgbench");
        QProcess init;
        init.start(bin + QStringLiteral("/pgbench"), conn + QStringList{QStringLiteral("-i"), QStringLiteral("-q"),
                                                                        QStringLiteral("posting_bench_pgbench")});
        init.waitForFinished(600000);
        initialised = init.exitCode() == 0;
        if (!initialised)
            return 0;
    }
    QProcess run;
    // -j gives pgbench one worker thread for one client and two for more.
    run.start(bin + QStringLiteral("/pgbench"),
              conn + QStringList{QStringLiteral("-T"), QString::number(seconds), QStringLiteral("-c"), QString::number(clients),
                                 QStringLiteral("-j"), QString::number(std::min(clients, 2)),
                                 QStringLiteral("posting_bench_pgbench")});
    // Waits for the run plus two minutes of margin; the rate comes from the line that excludes
    // connection time, and 0 means no such line appeared.
    run.waitForFinished(seconds * 1000 + 120000);
    const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
    const QRegularExpressionMatch tps =
        QRegularExpression(QStringLiteral("tps = ([0-9.]+) \\(without initial connection time\\)")).match(out);
    return tps.hasMatch() ? tps.captured(1).toDouble() : 0;
}

// The first field of /proc/loadavg, the one-minute load average; 0 when the file cannot be opened
// or read.
double LoadAverage()
{
    double load = 0;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    return load;
}

} // namespace

int main(int argc, char **argv)
{
    InitBenchApplication(argc, argv);
    double seconds = 20;
    int pgbenchSeconds = 20;
    unsigned seed = 1;
    QList<int> tillCounts = {1, 8};
    // Options come as flag-value pairs; a last flag with no value is ignored, and any unknown flag
    // ends the program with status 2.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (flag == "--seconds")
            seconds = value.toDouble();
        else if (flag == "--pgbench-seconds")
            pgbenchSeconds = value.toInt();
        else if (flag == "--seed")
            seed = value.toUInt();
        else if (flag == "--tills") {
            // --tills replaces the defaults, e.g. 1,2,4 runs three rounds; an entry that is not a
            // number becomes 0.
            tillCounts.clear();
            for (const QString &n : value.split(QLatin1Char(',')))
                tillCounts << n.toInt();
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    try {
        BenchDatabase db(true);
        static BenchUi ui;
        Ui::install(&ui);
        if (!LoadConfig())
            return 1;
        // Each till is a program of its own that keeps its session: one idle session per till.
        AppContext.Adapter->pool()->setMaxIdle(*std::max_element(tillCounts.begin(), tillCounts.end()) + 4);
        const std::vector<Bestseller> items = Bestsellers();
        // With fewer than 50 sellable items the pool is incomplete, so the bench stops with status
        // 1.
        if (items.size() < 50) {
            std::fprintf(stderr, "the demo shop has fewer than 50 items to sell\n");
            return 1;
        }

        std::vector<RunFigures> runs;
        // Rounds run one after another with the same seed, each preceded by the machine's load
        // average.
        for (int tills : tillCounts) {
            std::printf("load average before %d till(s): %.2f\n", tills, LoadAverage());
            std::fflush(stdout);
            runs.push_back(RunTills(tills, seconds, items, seed));
        }
        std::printf("load average before pgbench: %.2f\n", LoadAverage());
        std::fflush(stdout);
        // pgbench runs after all till rounds, 8 clients first then 1, and each of its transactions
        // counts as 5 statements.
        const double tps8 = PgbenchTps(8, pgbenchSeconds);
        const double tps1 = PgbenchTps(1, pgbenchSeconds);
        std::printf("pgbench tpcb (scale 1) on the same cluster, %d s: 8 clients %.0f tps (%.0f statements/s), "
                    "1 client %.0f tps (%.0f statements/s)\n",
                    pgbenchSeconds, tps8, tps8 * 5, tps1, tps1 * 5);
        for (const RunFigures &f : runs) {
            // A one-till run is set against the one-client rate, any other count against eight
            // clients; ratio = sales/s × statements/sale ÷ (tps × 5), so 100 sales/s of 15.5 lines
            // against 1000 tps gives 1950 / 5000 = 0.39, and it is 0 when pgbench gave no rate.
            const double tps = f.tills == 1 ? tps1 : tps8;
            const double ratio = tps > 0 ? f.salesPerSecond() * f.statementsPerSale() / (tps * 5) : 0;
            std::printf("%d till(s), %.0f s: %d sales stored (%.1f lines each), %.1f sales/s, p50 %.2f ms, p99 %.2f ms, "
                        "max %.2f ms; deadlocks %d, serialization failures %d, lock time-outs %d, retries %d; "
                        "told to a cashier: %d (another till's lock: %d); statement rate %.2f x pgbench's (-c %d)\n",
                        f.tills, f.seconds, f.stored, f.stored ? double(f.lines) / f.stored : 0.0, f.salesPerSecond(),
                        f.percentile(0.50), f.percentile(0.99), f.ms.empty() ? 0.0 : f.ms.back(), f.deadlocks,
                        f.serialization, f.lockTimeouts, f.retries, f.refused, f.busyTold, ratio, f.tills == 1 ? 1 : 8);
            if (!f.firstRefusal.isEmpty())
                std::printf("  first refusal: %s\n", qPrintable(f.firstRefusal));
        }
        std::fflush(stdout);
        // AppContext is reset while the bench database still exists, before db is destroyed at the
        // end of the try block.
        AppContext.reset();
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "posting_bench: %s\n", e.what());
        return 1;
    }
}
