// The head-office exchange at a large shop's scale, timed once each (these are minutes-long
// operations, not microbenchmarks):
//   - a day of 50 000 sale lines exported to a sales file, and that file imported by another shop;
//   - a master data file of 1 000 000 items (and their prices in one warehouse) refreshed into the
//     shop, and the same file again;
//   - the same refresh over the network from an office database of 1 000 000 items, into a
//     fresh shop, again with nothing changed, and again with every price changed.
// Through every refresh a till posts a three-line sale every 200 ms, of items anywhere in the
// catalogue, and looks an item up before each sale: the longest a posting took, and whether the
// item was ever missing, are printed beside the refresh's time (goal: no posting over 2 s).
//
//   scripts/bench exchange_bench [--items=N] [--no-sales] [--network-only]
//   (N items instead of 1 000 000, for a quick try; --no-sales: the refreshes only;
//   --network-only: the network refreshes only)
#include "Adapter.h"
#include "AppContext.h"
#include "BenchDatabase.h"
#include "BenchOffice.h"
#include "BenchUi.h"
#include "Decimal.h"
#include "ExchangeFile.h"
#include "ExchangeJob.h"
#include "ExchangeLayouts.h"
#include "LoadConfig.h"
#include "MasterDataRefresh.h"
#include "Recordset.h"
#include "SalePosting.h"
#include "SalesExport.h"
#include "SalesImport.h"
#include "Settings.h"
#include "Ui.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

template <typename F> double seconds(F &&f)
{
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// Processor seconds the test cluster's server has spent so far: its processes' own and those
/// of the ones that ended (parallel workers, closed sessions). Beside a step's wall time it
/// shows the work a step does, whatever else the machine runs meanwhile.
double serverCpuSeconds()
{
    QFile pidFile(QString::fromLocal8Bit(qgetenv("TILLBOOK_TEST_SOCKET_DIR")) + QStringLiteral("/data/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray postmaster = pidFile.readLine().trimmed();
    const double tick = double(sysconf(_SC_CLK_TCK));
    // the fields after the command's closing parenthesis: state is [0], ppid [1], utime [11],
    // stime [12], cutime [13], cstime [14]
    const auto fields = [](const QString &pid) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return QList<QByteArray>();
        const QByteArray stat = f.readAll();
        return stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    };
    double seconds = 0;
    const QList<QByteArray> own = fields(QString::fromLatin1(postmaster));
    if (own.size() > 14)
        seconds += (own[11].toDouble() + own[12].toDouble() + own[13].toDouble() + own[14].toDouble()) / tick;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QList<QByteArray> child = fields(pid);
        if (child.size() > 12 && child[1] == postmaster)
            seconds += (child[11].toDouble() + child[12].toDouble()) / tick;
    }
    return seconds;
}

/// Prints how long each of a job's steps took, as the next one starts (where the time goes),
/// and the server's processor time in it.
class StepTimes {
public:
    explicit StepTimes(ExchangeJob &job)
    {
        job.onStep([this](const QString &step) {
            print();
            m_step = step;
            m_start = Clock::now();
            m_cpu = serverCpuSeconds();
        });
    }
    ~StepTimes() { print(); }
    StepTimes(const StepTimes &) = delete;
    StepTimes &operator=(const StepTimes &) = delete;

private:
    void print()
    {
        if (!m_step.isEmpty())
            std::printf("    %-45s %7.2f s  (server processor %6.2f s)\n", qPrintable(m_step),
                        std::chrono::duration<double>(Clock::now() - m_start).count(), serverCpuSeconds() - m_cpu);
        m_step.clear();
    }
    QString m_step;
    Clock::time_point m_start;
    double m_cpu = 0;
};

void fail(const char *what, const QString &error)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(error));
    std::exit(1);
}

qint64 count(Adapter &adapter, const char *sql)
{
    QString error;
    std::unique_ptr<Recordset> rs;
    if (!adapter.OpenData(rs, Sql(sql), error))
        fail("count", error);
    return rs->value(0).toLongLong();
}

/// A till selling through a refresh: every 200 ms it looks item 1 up (it must always be there)
/// and posts a sale of three items picked anywhere among the first `items`, timing each posting.
class Till {
public:
    explicit Till(int items) : m_items(items), m_thread([this] { run(); }) {}
    ~Till() { stop(); }
    Till(const Till &) = delete;
    Till &operator=(const Till &) = delete;

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    /// "longest posting 0.31 s (142 sales, 0 refused, item never missing)"
    [[nodiscard]] QString text() const
    {
        return QStringLiteral("longest posting %1 s (%2 sales, %3 refused, %4)")
            .arg(m_longest, 0, 'f', 2)
            .arg(m_sales)
            .arg(m_refused)
            .arg(m_vanished == 0 ? QStringLiteral("item never missing")
                                 : QStringLiteral("item missing %1 times").arg(m_vanished));
    }

private:
    void run()
    {
        Adapter &adapter = *AppContext.Adapter;
        auto next = Clock::now();
        while (!m_stop) {
            next += std::chrono::milliseconds(200);
            try {
                if (count(adapter, "select count(*) from VwWhItem where WhID = 1 and ID = 1") != 1)
                    ++m_vanished;
                post(adapter);
            } catch (const std::exception &e) {
                ++m_refused;
                std::fprintf(stderr, "till: %s\n", e.what());
            }
            std::this_thread::sleep_until(next);
        }
    }

    void post(Adapter &adapter)
    {
        Sql pick;
        pick << "select ID, Price, IVAPercent from VwWhItem where WhID = 1 and Enabled = 1 and Price > 0 and ID in (";
        for (int i = 0; i < 3; ++i)
            pick << (i ? ", " : "") << qint32(1 + QRandomGenerator::global()->bounded(m_items));
        pick << ", 1) order by ID limit 3";
        Recordset rs = adapter.query(pick);
        Sale sale;
        sale.key = QUuid::createUuid();
        sale.accountId = AppContext.DefAccountID;
        sale.client = QStringLiteral("CLIENTE DE CAIXA");
        sale.userId = 2;
        sale.reference = QStringLiteral("bench");
        sale.warehouseId = 1;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            SaleLine line;
            line.itemId = qint32(rs.number(QStringLiteral("ID")));
            line.qty = 1;
            line.price = rs.decimal(QStringLiteral("Price"));
            const Decimal iva = AppContext.ApplyIVA == 1 ? rs.decimal(QStringLiteral("IVAPercent")) : Decimal();
            line.amount = LineAmount(line.qty, line.price, iva);
            sale.total += line.amount;
            sale.lines.append(line);
        }
        SalePosting posting;
        const auto start = Clock::now();
        const PostingResult result = posting.post(sale);
        m_longest = std::max(m_longest, std::chrono::duration<double>(Clock::now() - start).count());
        if (result.outcome == PostingResult::Outcome::Stored)
            ++m_sales;
        else {
            ++m_refused;
            std::fprintf(stderr, "till: %s\n", qPrintable(result.message));
        }
    }

    int m_items;
    std::atomic_bool m_stop{false};
    double m_longest = 0;
    int m_sales = 0;
    int m_refused = 0;
    int m_vanished = 0;
    std::thread m_thread;
};

/// The shop's tables the server's cleaner (autovacuum) has vacuumed or analysed since this was
/// made: it competes with a refresh for the processor.
class CleanerRuns {
public:
    CleanerRuns() : m_before(runs()) {}
    [[nodiscard]] QString since() const
    {
        QStringList tables;
        const QMap<QString, qint64> now = runs();
        for (auto it = now.begin(); it != now.end(); ++it)
            if (it.value() > m_before.value(it.key()))
                tables << it.key();
        return tables.join(QStringLiteral(", "));
    }

private:
    static QMap<QString, qint64> runs()
    {
        QMap<QString, qint64> counts;
        Recordset rs = AppContext.Adapter->query(
            "select relname, autovacuum_count + autoanalyze_count as Runs from pg_stat_user_tables");
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            counts.insert(rs.text("relname"), rs.text("Runs").toLongLong());
        return counts;
    }
    QMap<QString, qint64> m_before;
};

/// Waits (up to five minutes) until the server's cleaner has done with the previous refresh's
/// rows: in a shop refreshes come hours apart, and each is timed from a settled server.
void settle()
{
    QElapsedTimer clock;
    clock.start();
    while (count(*AppContext.Adapter, "select count(*) from pg_stat_activity where backend_type = 'autovacuum worker'") > 0
           && clock.elapsed() < 300000)
        QThread::msleep(250);
    if (clock.elapsed() >= 1000)
        std::printf("  (waited %.1f s for the server's cleaner)\n", clock.elapsed() / 1000.0);
}

/// Runs a refresh with a till selling through it; prints its time, what changed and the till's figures.
template <typename F> void timedRefresh(const char *what, int items, F &&refresh)
{
    settle();
    const CleanerRuns cleanerRuns;
    RefreshSummary summary;
    Till till(items);
    QThread::msleep(500); // the till sells before the refresh starts, too
    QString failure;
    const double time = seconds([&] {
        ExchangeJob job;
        StepTimes steps(job);
        try {
            summary = refresh(job);
        } catch (const RefreshError &e) {
            failure = e.message();
        }
    });
    QThread::msleep(500);
    till.stop(); // before any exit: the till's thread must not outlive the program's statics
    if (!failure.isEmpty())
        fail(what, failure);
    std::printf("%s: %.2f s (%s); till: %s\n", what, time, qPrintable(summary.text()), qPrintable(till.text()));
    const QString cleaned = cleanerRuns.since();
    if (!cleaned.isEmpty())
        std::printf("  (the server's cleaner ran meanwhile on %s)\n", qPrintable(cleaned));
}

void salesExchange(BenchDatabase &db, Adapter &adapter, const QString &templ, const QTemporaryDir &dir)
{
    const QString key = Settings::exchangePassword();
    // 5 000 sales of 10 lines on one past day
    auto super = db.superConnect();
    super->exec("insert into Header (ID, Date, InvoiceTypeID, AccountID, UserID, WhID, Total) "
                "select 100000 + g, current_date - 20, 1, 10, 1, 1, 0 from generate_series(1, 5000) g");
    // each line at its item's rate (a 0 % line takes its tax's exemption)
    super->exec("insert into InvoiceLine (InvoiceID, ItemID, Qty, SellingPrice, TaxID, TaxPercentage) "
                "select 100000 + h, i.ID, 1 + l % 3, 12.345678, i.TaxID, coalesce(t.Percentagem, 0) "
                "from generate_series(1, 5000) h, generate_series(1, 10) l, Item i "
                "left join TaxTableEntry t on t.ID = i.TaxID where i.ID = 1 + (h * 10 + l) % 270");
    super->exec("call SyncIdentities()");
    super->exec("analyze");
    const QDate day = QDate::currentDate().addDays(-20);
    const QString salesPath = dir.filePath(QStringLiteral("sales.mdb"));
    // the file of another shop of the chain
    super->exec("update Config set InstallationID = 'BENCH-OTHER-SHOP'");
    const double exportTime = seconds([&] { (void)SalesExport::Write(salesPath, key, templ, adapter, day); });
    super->exec("update Config set InstallationID = gen_random_uuid()::text");
    std::printf("export of 50 000 sale lines: %.2f s\n", exportTime);

    const double importTime = seconds([&] {
        ExchangeJob job;
        StepTimes steps(job);
        try {
            (void)SalesImport::Import(adapter, salesPath, key, 1, job);
        } catch (const std::exception &e) {
            fail("import", QString::fromUtf8(e.what()));
        }
    });
    std::printf("import of 50 000 sale lines: %.2f s\n", importTime);
}

void fileRefresh(Adapter &adapter, int items, const QString &templ, const QTemporaryDir &dir)
{
    const QString key = Settings::exchangePassword();
    const QString masterPath = dir.filePath(QStringLiteral("master.mdb"));
    {
        auto file = ExchangeFile::createFromTemplate(masterPath, key, templ);
        file->createTables(ExchangeLayouts::MasterDataFile());
        file->begin();
        ExchangeTableWriter item(*file, QStringLiteral("Item"), {"ID", "Code", "Name", "Pack", "Price", "Cost", "Enabled", "TaxID"});
        ExchangeTableWriter prices(*file, QStringLiteral("Wh_Item"), {"WhID", "ItemID", "QtD", "Custo", "Preco"});
        for (int id = 1; id <= items; ++id) {
            const Decimal price = Decimal::fromUnits(100 + id % 9000, 2);
            item.set(0, id);
            item.set(1, QStringLiteral("M%1").arg(id, 7, 10, QLatin1Char('0')));
            item.set(2, QStringLiteral("ITEM %1").arg(id));
            item.set(3, QStringLiteral("UN"));
            item.set(4, price.toVariant());
            item.set(5, price.toVariant());
            item.set(6, 1);
            item.set(7, 1);
            item.insert();
            prices.set(0, 1);
            prices.set(1, id);
            prices.set(2, 5);
            prices.set(3, price.toVariant());
            prices.set(4, price.toVariant());
            prices.insert();
        }
        file->commit();
    }
    const auto refresh = [&](ExchangeJob &job) { return MasterDataRefresh::FromFile(adapter, masterPath, key, job); };
    timedRefresh(qPrintable(QStringLiteral("file refresh of %1 items").arg(items)), items, refresh);
    timedRefresh("the same file refresh again (nothing changed)", items, refresh);
}

void networkRefresh(int items)
{
    BenchOffice office;
    {
        auto super = office.superConnect();
        // the items and prices of the master data file above
        const QString price = QStringLiteral("(100 + g % 9000) / 100.0");
        super->exec("truncate Item cascade");
        super->exec(Sql::text(QStringLiteral("insert into Item (ID, Code, Name, Pack, Price, Cost, Enabled, TaxID) "
                                             "select g, 'M' || lpad(g::text, 7, '0'), 'ITEM ' || g, 'UN', %1, %1, 1, 1 "
                                             "from generate_series(1, %2) g")
                                  .arg(price)
                                  .arg(items)));
        super->exec(Sql::text(QStringLiteral("insert into Wh_Item (WhID, ItemID, QtD, Custo, Preco) "
                                             "select 1, g, 5, %1, %1 from generate_series(1, %2) g")
                                  .arg(price)
                                  .arg(items)));
        super->exec("analyze");
    }
    BenchDatabase shop; // a shop the office has never refreshed
    Adapter &adapter = *AppContext.Adapter;
    {
        Sql use;
        use << "update Config set HeadOffice_DB_Name = " << office.name();
        shop.superConnect()->exec(use);
    }
    if (!LoadConfig())
        fail("LoadConfig", QStringLiteral("the shop's configuration"));
    const auto refresh = [&](ExchangeJob &job) { return MasterDataRefresh::FromNetwork(adapter, office.address(), job); };
    timedRefresh(qPrintable(QStringLiteral("network refresh of %1 items into a new shop").arg(items)), items, refresh);
    std::printf("  (%lld items in the shop)\n", count(adapter, "select count(*) from Item"));
    timedRefresh("the same network refresh again (nothing changed)", items, refresh);
    // a new price list for the whole chain
    office.superConnect()->exec("update Item set Price = Price + 1");
    office.superConnect()->exec("update Wh_Item set Preco = Preco + 1");
    timedRefresh("network refresh with every price changed", items, refresh);
}

} // namespace

int main(int argc, char **argv)
{
    int items = 1000000;
    bool sales = true;
    bool files = true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--no-sales") {
            sales = false;
        } else if (arg == "--network-only") {
            sales = false;
            files = false;
        } else if (arg.startsWith("--items=")) {
            items = arg.mid(8).toInt();
        } else {
            continue; // Qt's own arguments
        }
        // ours taken out of what Qt reads
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        --i;
    }
    if (items <= 0)
        fail("exchange_bench", QStringLiteral("--items=N wants a number of items above 0"));
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is measured
    InitBenchApplication(argc, argv);
    static BenchUi ui;
    Ui::install(&ui);
    QTemporaryDir dir;
    const QString templ = dir.filePath(QStringLiteral("Export"));
    ExchangeFile::makeTemplate(templ, Settings::exchangePassword());
    try {
        {
            BenchDatabase db;
            if (!LoadConfig())
                fail("LoadConfig", QStringLiteral("the shop's configuration"));
            if (sales)
                salesExchange(db, *AppContext.Adapter, templ, dir);
            if (files)
                fileRefresh(*AppContext.Adapter, items, templ, dir);
        }
        networkRefresh(items);
    } catch (const std::exception &e) {
        fail("exchange_bench", QString::fromUtf8(e.what()));
    }
    AppContext.reset();
    return 0;
}
