// The item lookups of the till and the pickers on a catalogue of 1,000,000 items with
// 2,000,000 barcodes: a scan must stay in single-digit milliseconds, a '%text%' search under 50 ms.
#include "Adapter.h"
#include "AppContext.h"
#include "BenchDatabase.h"
#include "FrmSelectItem.h"
#include "ItemSearch.h"
#include "PagedItemList.h"
#include "TillLookup.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int Items = 1000000;

void loadCatalogue(const BenchDatabase &db)
{
    auto super = db.superConnect();
    super->exec(Sql::text(QStringLiteral(
        "insert into Item (ID, Code, Name, Pack, Price, Cost, FamilyID, Enabled, TaxID) "
        "select 100000 + g, lpad((100000 + g)::text, 7, '0'), 'PRODUTO ' || md5(g::text) || ' ' || (g % 997), 'UN', "
        "100 + g % 500, 50, 1 + g % 14, 1, 1 + g % 2 from generate_series(1, %1) g").arg(Items)));
    super->exec(Sql::text(QStringLiteral(
        "insert into ItemBarCode (ItemID, BarCode) "
        "select 100000 + g, '99' || lpad(g::text, 11, '0') from generate_series(1, %1) g "
        "union all select 100000 + g, '98' || lpad(g::text, 11, '0') from generate_series(1, %1) g").arg(Items)));
    super->exec("insert into Wh_Item (WhID, ItemID, Qty, Cost, Price) select 1, ID, 10, 50, Price from Item where ID > 100000");
    super->exec("vacuum analyze");
}

/// The till's lookup of a scanned text, as the sale screen sends it: an item code or any of its
/// barcodes.
Sql scan(const QString &scanned) { return TillScanStatement(1, scanned); }

void ScanItemCode(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        const QString code = QStringLiteral("%1").arg(100000 + 1 + (i++ * 7919) % Items, 7, 10, QLatin1Char('0'));
        Recordset rs = AppContext.Adapter->query(scan(code));
        if (rs.recordCount() != 1)
            state.SkipWithError("item not found");
    }
}
BENCHMARK(ScanItemCode)->Unit(benchmark::kMillisecond);

void ScanBarcode(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        const QString barcode = QStringLiteral("98%1").arg(1 + (i++ * 7919) % Items, 11, 10, QLatin1Char('0'));
        Recordset rs = AppContext.Adapter->query(scan(barcode));
        if (rs.recordCount() != 1)
            state.SkipWithError("barcode not found");
    }
}
BENCHMARK(ScanBarcode)->Unit(benchmark::kMillisecond);

/// The picker's first page for each text in turn, as it sends it: its own condition and page statement.
void PickerPages(benchmark::State &state, const QStringList &texts)
{
    qsizetype i = 0;
    for (auto _ : state) {
        const Sql q = FrmSelectItem::PageStatement(1, ItemTextCondition(texts[i++ % texts.size()]), QString(),
                                                   PagedItemList::PageSize);
        Recordset rs = AppContext.Adapter->query(q);
        benchmark::DoNotOptimize(rs.recordCount());
    }
}

void PickerSearch(benchmark::State &state)
{
    PickerPages(state, {QStringLiteral("4f3a2"), QStringLiteral("AGUA MINERAL"), QStringLiteral("0012345"),
                        QStringLiteral("be1d")});
}
BENCHMARK(PickerSearch)->Unit(benchmark::kMillisecond);

/// The worst of the picker: one or two letters, present and absent.
void PickerShortText(benchmark::State &state)
{
    PickerPages(state, {QStringLiteral("A"), QStringLiteral("qz"), QStringLiteral("#"), QStringLiteral("4f")});
}
BENCHMARK(PickerShortText)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    InitBenchApplication(argc, argv);
    BenchDatabase db(true);
    loadCatalogue(db);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
