// A call through the adapter on a warm pool against the same call on a new connection each time.
#include "Adapter.h"
#include "AppContext.h"
#include "BenchDatabase.h"

#include <benchmark/benchmark.h>

namespace {

// Both benchmarks run this same statement, so the timing difference is only in how the connection
// is obtained.
const Sql lookup("select * from Config where ID = 1");

void WarmPool(benchmark::State &state)
{
    std::unique_ptr<Recordset> rs;
    QString err;
    for (auto _ : state) {
        if (!AppContext.Adapter->OpenData(rs, lookup, err))
            state.SkipWithError("query failed");
        benchmark::DoNotOptimize(rs->recordCount());
    }
}
BENCHMARK(WarmPool)->Unit(benchmark::kMillisecond);

void NewConnectionEachCall(benchmark::State &state)
{
    // Read once, outside the timed loop, so each iteration times only opening a PgConnection, one
    // query and closing it as conn leaves scope.
    const ConnectionParams params = AppContext.Adapter->connectionParams();
    for (auto _ : state) {
        PgConnection conn(params);
        PgResult r = conn.exec(lookup);
        benchmark::DoNotOptimize(r.rows());
    }
}
BENCHMARK(NewConnectionEachCall)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    InitBenchApplication(argc, argv);
    // The bench database lives until main returns, so every benchmark below runs against it.
    BenchDatabase db(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
