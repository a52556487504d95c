// Posting a 20-line sale from the till: header, lines, total, payment and commit, as one cashier
// sees it from the tender to the stored invoice. Reports the median and the 99th percentile.
//
//   scripts/bench posting_bench [benchmark options]
#include "Adapter.h"
#include "AppContext.h"
#include "BenchDatabase.h"
#include "BenchUi.h"
#include "LoadConfig.h"
#include "Recordset.h"
#include "SalePosting.h"
#include "Ui.h"

#include <QDialog>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

/// Twenty different items of warehouse 1 at their prices, one or two of each.
Sale TwentyLineSale()
{
    Recordset rs = AppContext.Adapter->query("select ID, Price, IVAPercent from VwWhItem where WhID = 1 and Enabled = 1"
                                             " and Price > 0 and Cost > 0 order by ID limit 20");
    Sale sale;
    sale.accountId = AppContext.DefAccountID;
    sale.client = QStringLiteral("CLIENTE DE CAIXA");
    sale.userId = 2;
    sale.reference = QStringLiteral("bench");
    sale.warehouseId = 1;
    int i = 0;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext(), ++i) {
        SaleLine line;
        line.itemId = int(rs.number(QStringLiteral("ID")));
        line.qty = 1 + i % 2;
        line.price = rs.decimal(QStringLiteral("Price"));
        const Decimal iva = AppContext.ApplyIVA == 1 ? rs.decimal(QStringLiteral("IVAPercent")) : Decimal();
        line.amount = LineAmount(line.qty, line.price, iva);
        sale.total += line.amount;
        sale.lines.append(line);
    }
    return sale;
}

void PostTwentyLineSale(benchmark::State &state)
{
    Sale sale = TwentyLineSale();
    if (sale.lines.size() != 20) {
        state.SkipWithError("the demo shop has fewer than 20 items to sell");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        sale.key = QUuid::createUuid();
        SalePosting posting;
        const auto start = std::chrono::steady_clock::now();
        const PostingResult result = posting.post(sale);
        const auto end = std::chrono::steady_clock::now();
        if (result.outcome != PostingResult::Outcome::Stored) {
            state.SkipWithError(result.message.toUtf8().constData());
            return;
        }
        const double elapsed = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(elapsed);
        ms.push_back(elapsed * 1000);
    }
    std::sort(ms.begin(), ms.end());
    auto percentile = [&ms](double p) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))]; };
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = ms.empty() ? 0.0 : ms.back();
}
BENCHMARK(PostTwentyLineSale)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

} // namespace

int main(int argc, char **argv)
{
    InitBenchApplication(argc, argv);
    BenchDatabase db(true);
    static BenchUi ui;
    Ui::install(&ui);
    if (!LoadConfig())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
