// Eight tills selling 2 000 sales each while the injector ends their sessions and restarts the
// server (at least 50 faults, 5 of them restarts), on a cluster of its own; then pgbench's
// rate on the same cluster, so that the tills' throughput can be read beside the machine's.
//
//   scripts/bench --no-build till_fault_bench [--tills N] [--office-tills N] [--sales N] [--faults N]
//                                              [--restarts N] [--seed N] [--pgbench-seconds N]
//
// Of the tills, --office-tills (2 by default) post as the back office's invoice editor does.
#include "AppContext.h"
#include "BenchDatabase.h"
#include "FaultCluster.h"
#include "TillDriver.h"

#include <QRegularExpression>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    InitBenchApplication(argc, argv);
    TillRunOptions options;
    options.tills = 8;
    options.officeTills = 2;
    options.salesPerTill = 2000;
    options.faults = 60;
    options.restarts = 6;
    int pgbenchSeconds = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (flag == "--tills")
            options.tills = value;
        else if (flag == "--office-tills")
            options.officeTills = value;
        else if (flag == "--sales")
            options.salesPerTill = value;
        else if (flag == "--faults")
            options.faults = value;
        else if (flag == "--restarts")
            options.restarts = value;
        else if (flag == "--seed")
            options.seed = unsigned(value);
        else if (flag == "--pgbench-seconds")
            pgbenchSeconds = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }

    try {
        FaultCluster cluster;
        cluster.provisionShop(QStringLiteral("tills"));
        TillRunReport report;
        {
            TillDriver driver(cluster, QStringLiteral("tills"));
            report = driver.run(options);
            AppContext.reset();
        }
        std::printf("%d tills x %d sales\n%s\n", options.tills, options.salesPerTill, qPrintable(report.summary()));
        for (const QString &v : report.violations)
            std::printf("  broken: %s\n", qPrintable(v));

        // The same cluster's plain rate: pgbench's TPC-B-like transactions, 8 clients.
        const QString out = cluster.shell(
            QStringLiteral("pg_as_owner \"$PG_BIN/createdb\" -h \"$D\" -p %1 pgbench && "
                           "pg_as_owner \"$PG_BIN/pgbench\" -h \"$D\" -p %1 -i -q pgbench >/dev/null 2>&1 && "
                           "pg_as_owner \"$PG_BIN/pgbench\" -h \"$D\" -p %1 -T %2 -c 8 -j 2 pgbench 2>/dev/null")
                .arg(cluster.port())
                .arg(pgbenchSeconds));
        const QRegularExpressionMatch tps =
            QRegularExpression(QStringLiteral("tps = ([0-9.]+) \\(without initial connection time\\)")).match(out);
        std::printf("pgbench (-c 8, %d s) on the same cluster: %s transactions/s\n", pgbenchSeconds,
                    tps.hasMatch() ? qPrintable(tps.captured(1)) : "not measured");
        return report.violations.isEmpty() ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "till_fault_bench: %s\n", e.what());
        return 1;
    }
}
