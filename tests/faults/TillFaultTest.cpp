// Tills selling while their sessions are ended and the server stopped hard under them, on a
// cluster of the test's own (the shared one must not be restarted under other tests).
#include "Adapter.h"
#include "AppContext.h"
#include "FaultCluster.h"
#include "LoadConfig.h"
#include "Settings.h"
#include "TestUi.h"
#include "TillDriver.h"
#include "TillPosting.h"
#include "Transaction.h"

#include <gtest/gtest.h>
#include <iostream>

namespace {

// Three tills, one of them posting as the invoice editor does, make 100 sales each through at
// least 12 faults and 2 restarts. The run must show no violations and exactly 3 × 100 = 300 sales
// stored.
TEST(TillFaultTest, TillsAndTheInvoiceEditorPostingThroughKilledSessionsAndRestartsStoreEachOnceOrKnowItNotStored)
{
    FaultCluster cluster;
    cluster.provisionShop(QStringLiteral("tills"));
    TillDriver driver(cluster, QStringLiteral("tills"));
    TillRunOptions options;
    options.tills = 3;
    options.officeTills = 1; // one posts as the invoice editor does
    options.salesPerTill = 100;
    options.faults = 12;
    options.restarts = 2;
    options.seed = 16;
    const TillRunReport report = driver.run(options);
    // The run leaves the shared AppContext pointing at this cluster, so it is reset before the
    // checks.
    AppContext.reset();

    EXPECT_TRUE(report.violations.isEmpty()) << report.violations.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(report.salesStored, 300);
    // The options give the least number of faults; the report may count more.
    EXPECT_GE(report.faults(), 12);
    EXPECT_GE(report.restarts, 2);
    // Some posting must have been refused or left unknown, which proves the faults struck while
    // sales were being posted.
    EXPECT_GT(report.refused + report.unknown, 0) << "the faults reached the tills";
    std::cout << report.summary().toStdString() << std::endl;
}

TEST(TillFaultTest, ATillWhoseServerIsDownSaysSoOnceInPortugueseAndSellsWhenItIsBack)
{
    FaultCluster cluster;
    cluster.provisionShop(QStringLiteral("tills"));
    AppContext.reset();
    AppContext.ServerName = cluster.dataSource();
    AppContext.DatabaseName = QStringLiteral("tills");
    AppContext.Adapter = std::make_unique<Adapter>();
    AppContext.Adapter->SetPassword(Settings::databasePassword());
    Settings::SaveSetting(QString::fromLatin1(Settings::Signing), QString::fromLatin1(Settings::KeyFile),
                          cluster.makeSigningKey());
    TestUi ui;
    ASSERT_TRUE(LoadConfig());

    // 000420 PIMENTO, 1500 Kz, IVA exempt.
    Sale sale;
    sale.accountId = AppContext.DefAccountID;
    sale.client = QStringLiteral("CLIENTE DE CAIXA");
    sale.userId = 2;
    sale.reference = QStringLiteral("caixa 1");
    sale.warehouseId = 1;
    sale.lines = {{420, 1, 1500, 1500}};
    sale.total = 1500;
    TillPosting till;
    // Each call gives the sale a fresh key, so the sale posted after the restart is a new sale,
    // not a repeat of the refused one.
    auto post = [&] {
        sale.key = QUuid::createUuid();
        return till.post(sale).outcome;
    };
    // The first post must store; otherwise the refusal checked below could come from setup rather
    // than the stopped server.
    ASSERT_EQ(post(), PostingResult::Outcome::Stored) << ui.texts().join(QLatin1Char('|')).toStdString();

    cluster.stopImmediately();
    EXPECT_EQ(post(), PostingResult::Outcome::Refused);
    // Exactly one message, the no-server text, with no icon.
    EXPECT_EQ(ui.messages, (QList<TestUi::Message>{{QString::fromUtf8(Transaction::NoServerMessage), Ui::Icon::None, {}}}));
    // A refused sale leaves nothing waiting to be sent again.
    EXPECT_FALSE(till.hasPending());

    cluster.start();
    ui.messages.clear();
    EXPECT_EQ(post(), PostingResult::Outcome::Stored);
    // Once the server is back, the sale stores without any message.
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
    auto db = cluster.superConnect(QStringLiteral("tills"));
    // Two keyed headers, from the first and the last post; the refused post left no row.
    EXPECT_EQ(db->exec("select count(*) from Header where SaleKey is not null").text(0, 0), QStringLiteral("2"));
    AppContext.reset();
}

} // namespace
