// The head-office exchange at a large shop's scale, timed once each (these are minutes-long
// operations, not microbenchmarks):
//   - a day of 50 000 sale lines exported to a sales file, and that file imported back;
//   - a master data file of 1 000 000 items (and their prices in one warehouse) staged and merged.
//
//   scripts/bench exchange_bench
#include "Adapter.h"
#include "AppContext.h"
#include "BenchDatabase.h"
#include "Decimal.h"
#include "ExchangeFile.h"
#include "ExchangeLayouts.h"
#include "MasterDataRefresh.h"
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

} // namespace

int main(int argc, char **argv)
{
    InitBenchApplication(argc, argv);
    BenchDatabase db;
    QTemporaryDir dir;
    const QString key = Settings::exchangePassword();
    const QString templ = dir.filePath(QStringLiteral("Export"));
    ExchangeFile::makeTemplate(templ, key);
    Adapter &adapter = *AppContext.Adapter;
    try {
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

        // a master data file of a million items
        const QString masterPath = dir.filePath(QStringLiteral("master.mdb"));
        {
            auto file = ExchangeFile::createFromTemplate(masterPath, key, templ);
            file->createTables(ExchangeLayouts::MasterDataFile());
            file->begin();
            ExchangeTableWriter items(*file, QStringLiteral("Item"), {"ID", "Code", "Name", "Pack", "Price", "Cost", "Enabled"});
            ExchangeTableWriter prices(*file, QStringLiteral("Wh_Item"), {"WhID", "ItemID", "QtD", "Custo", "Preco"});
            for (int id = 1; id <= 1000000; ++id) {
                const Decimal price = Decimal::fromUnits(100 + id % 9000, 2);
                items.set(0, id);
                items.set(1, QStringLiteral("M%1").arg(id, 7, 10, QLatin1Char('0')));
                items.set(2, QStringLiteral("ITEM %1").arg(id));
                items.set(3, QStringLiteral("UN"));
                items.set(4, price.toVariant());
                items.set(5, price.toVariant());
                items.set(6, 1);
                items.insert();
                prices.set(0, 1);
                prices.set(1, id);
                prices.set(2, 5);
                prices.set(3, price.toVariant());
                prices.set(4, price.toVariant());
                prices.insert();
            }
            file->commit();
        }
        double stage = 0;
        const double refreshTime = seconds([&] {
            if (!MasterDataRefresh::PrepareFile(adapter, error))
                fail("CreateRefreshTmpTables", error);
            stage = seconds([&] {
                auto file = ExchangeFile::open(masterPath, key);
                MasterDataRefresh::StageFile(*file, adapter);
            });
            if (!MasterDataRefresh::Merge(adapter, error))
                fail("RefreshMainData", error);
        });
        std::printf("file refresh of 1 000 000 items: %.2f s (staging %.2f s, merge %.2f s)\n", refreshTime, stage,
                    refreshTime - stage);
        const double again = seconds([&] {
            if (!MasterDataRefresh::PrepareFile(adapter, error))
                fail("CreateRefreshTmpTables", error);
            auto file = ExchangeFile::open(masterPath, key);
            MasterDataRefresh::StageFile(*file, adapter);
            if (!MasterDataRefresh::Merge(adapter, error))
                fail("RefreshMainData", error);
        });
        std::printf("the same refresh again (nothing changed): %.2f s\n", again);
    } catch (const std::exception &e) {
        fail("exchange_bench", QString::fromUtf8(e.what()));
    }
    AppContext.reset();
    return 0;
}
