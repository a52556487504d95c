// Three tills selling at once while their sessions are ended and the server restarted under
// them, on a cluster of the test's own (the shared one must not be restarted under other tests).
#include "AppContext.h"
#include "FaultCluster.h"
#include "TillDriver.h"

#include <gtest/gtest.h>

namespace {

TEST(TillFaultTest, TillsSellingThroughKilledSessionsAndRestartsStoreEverySaleOnceOrKnowItNotStored)
{
    FaultCluster cluster;
    cluster.provisionShop(QStringLiteral("tills"));
    TillDriver driver(cluster, QStringLiteral("tills"));
    TillRunOptions options;
    options.tills = 3;
    options.salesPerTill = 100;
    options.faults = 12;
    options.restarts = 2;
    options.seed = 16;
    const TillRunReport report = driver.run(options);
    AppContext.reset();

    EXPECT_TRUE(report.violations.isEmpty()) << report.violations.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(report.salesStored, 300);
    EXPECT_GE(report.faults(), 12);
    EXPECT_GE(report.restarts, 2);
    EXPECT_GT(report.refused + report.unknown, 0) << "the faults reached the tills";
    std::cout << report.summary().toStdString() << std::endl;
}

} // namespace
