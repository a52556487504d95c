// The head-office exchange at a large shop's scale, timed once each (these are minutes-long
// operations, not microbenchmarks):
//   - a day of 50 000 sale lines exported to a sales file, and that file imported back;
//   - a master data file of 1 000 000 items (and their prices in one warehouse) staged and merged;
//   - the same refresh over the network from an office database of 1 000 000 items, into a
//     fresh shop, again with nothing changed, and again with every price changed.
//
//   scripts/bench exchange_bench [--items=N]      (N items instead of 1 000 000, for a quick try)
#include "Adapter.h"
#include "AppContext.h"
#include "BenchDatabase.h"
#include "BenchOffice.h"
#include "Decimal.h"
#include "ExchangeFile.h"
#include "ExchangeLayouts.h"
#include "MasterDataRefresh.h"
#include "Recordset.h"
#include "SalesExport.h"
#include "SalesImport.h"
#include "Settings.h"

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

template <typename F> double seconds(F &&f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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

void salesExchange(BenchDatabase &db, Adapter &adapter, const QString &templ, const QTemporaryDir &dir)
{
    const QString key = Settings::exchangePassword();
    // 5 000 sales of 10 lines on one past day
    auto super = db.superConnect();
    super->exec("insert into Header (ID, Date, InvoiceTypeID, AccountID, UserID, WhID, Total) "
                "select 100000 + g, current_date - 20, 1, 10, 1, 1, 0 from generate_series(1, 5000) g");
    super->exec("insert into InvoiceLine (InvoiceID, ItemID, Qty, SellingPrice, LineTotal) "
                "select 100000 + h, 1 + (h * 10 + l) % 270, 1 + l % 3, 12.345678, 10 "
                "from generate_series(1, 5000) h, generate_series(1, 10) l");
    super->exec("analyze");
    const QDate day = QDate::currentDate().addDays(-20);
    const QString salesPath = dir.filePath(QStringLiteral("sales.mdb"));
    const double exportTime = seconds([&] {
        auto file = ExchangeFile::createFromTemplate(salesPath, key, templ);
        SalesExport::Write(*file, adapter, day);
    });
    std::printf("export of 50 000 sale lines: %.2f s\n", exportTime);

    QString error;
    const double importTime = seconds([&] {
        auto file = ExchangeFile::open(salesPath, key);
        SalesImport::Stage(*file, adapter);
        if (!SalesImport::Process(adapter, 1, error))
            fail("import", error);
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
        ExchangeTableWriter item(*file, QStringLiteral("Item"), {"ID", "Code", "Name", "Pack", "Price", "Cost", "Enabled"});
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
    QString error;
    const auto refresh = [&](double &stage, double &merge) {
        if (!MasterDataRefresh::PrepareFile(adapter, error))
            fail("CreateRefreshTmpTables", error);
        stage = seconds([&] {
            auto file = ExchangeFile::open(masterPath, key);
            MasterDataRefresh::StageFile(*file, adapter);
        });
        merge = seconds([&] {
            if (!MasterDataRefresh::Merge(adapter, error))
                fail("RefreshMainData", error);
        });
    };
    double stage = 0, merge = 0;
    const double first = seconds([&] { refresh(stage, merge); });
    std::printf("file refresh of %d items: %.2f s (staging %.2f s, merge %.2f s)\n", items, first, stage, merge);
    const double again = seconds([&] { refresh(stage, merge); });
    std::printf("the same file refresh again (nothing changed): %.2f s (staging %.2f s, merge %.2f s)\n", again,
                stage, merge);
}

void networkRefresh(int items)
{
    BenchOffice office;
    {
        auto super = office.superConnect();
        // the items and prices of the master data file above
        const QString price = QStringLiteral("(100 + g % 9000) / 100.0");
        super->exec("truncate Item cascade");
        super->exec(Sql::text(QStringLiteral("insert into Item (ID, Code, Name, Pack, Price, Cost, Enabled) "
                                             "select g, 'M' || lpad(g::text, 7, '0'), 'ITEM ' || g, 'UN', %1, %1, 1 "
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
    QString error;
    const auto refresh = [&] {
        return seconds([&] {
            if (!MasterDataRefresh::Network(adapter, office.address(), error))
                fail("network refresh", error);
        });
    };
    const double first = refresh();
    std::printf("network refresh of %d items: %.2f s (%lld items in the shop)\n", items, first,
                count(adapter, "select count(*) from Item"));
    std::printf("the same network refresh again (nothing changed): %.2f s\n", refresh());
    // a new price list for the whole chain
    office.superConnect()->exec("update Item set Price = Price + 1");
    office.superConnect()->exec("update Wh_Item set Preco = Preco + 1");
    const qint64 before = count(adapter, "select count(*) from PriceChange");
    const double priceListSeconds = refresh();
    std::printf("network refresh with every price changed: %.2f s (%lld price changes recorded)\n", priceListSeconds,
                count(adapter, "select count(*) from PriceChange") - before);
}

} // namespace

int main(int argc, char **argv)
{
    int items = 1000000;
    for (int i = 1; i < argc; ++i) {
        if (qstrncmp(argv[i], "--items=", 8) == 0) {
            items = QByteArray(argv[i] + 8).toInt();
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    if (items <= 0)
        fail("exchange_bench", QStringLiteral("--items=N wants a number of items above 0"));
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is measured
    InitBenchApplication(argc, argv);
    QTemporaryDir dir;
    const QString templ = dir.filePath(QStringLiteral("Export"));
    ExchangeFile::makeTemplate(templ, Settings::exchangePassword());
    try {
        {
            BenchDatabase db;
            salesExchange(db, *AppContext.Adapter, templ, dir);
            fileRefresh(*AppContext.Adapter, items, templ, dir);
        }
        networkRefresh(items);
    } catch (const std::exception &e) {
        fail("exchange_bench", QString::fromUtf8(e.what()));
    }
    AppContext.reset();
    return 0;
}
