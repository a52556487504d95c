// A shop and its head office on two servers of their own, linked by scripts/office-link: the
// office is stopped while the shop sells on, the shop's server is killed, and in the end the
// office holds exactly the shop's documents.
#include "Adapter.h"
#include "AppContext.h"
#include "FaultCluster.h"
#include "LoadConfig.h"
#include "Settings.h"
#include "TestUi.h"
#include "TillPosting.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

/// Each signed document with what must arrive whole: number, day, client, total to the cent,
/// signature, lines (items, quantities, amounts) and payments; one text per document, in order.
const char *const ShopDocuments =
    "select h.CodigoSystema || '|' || h.Date || '|' || h.ContactName || '|' || h.Total || '|' || h.Hash || '|' ||"
    " (select string_agg(l.ItemID || 'x' || l.Qty || '=' || l.LineTotal, ',' order by l.ID) from InvoiceLine l where l.InvoiceID = h.ID)"
    " || '|' || (select string_agg(p.PaymentTypeID || ':' || p.Amount, ',' order by p.ID) from InvoicePayments p where p.InvoiceID = h.ID)"
    " from Header h where h.Hash is not null order by h.CodigoSystema";
const char *const OfficeDocuments =
    "select d.CodigoSystema || '|' || d.Date || '|' || d.ContactName || '|' || d.Total || '|' || d.Hash || '|' ||"
    " (select string_agg(l.ItemID || 'x' || l.Qty || '=' || l.LineTotal, ',' order by l.LineNo) from outbox.DocumentLine l"
    "   where l.ShopID = d.ShopID and l.Seq = d.Seq)"
    " || '|' || (select string_agg(p.PaymentTypeID || ':' || p.Amount, ',' order by p.PaymentNo) from outbox.DocumentPayment p"
    "   where p.ShopID = d.ShopID and p.Seq = d.Seq)"
    " from outbox.Document d order by d.CodigoSystema";
/// Counts and totals to the cent: documents, sales less returns, expenses as they now stand.
const char *const ShopTotals =
    "select (select count(*) || ' ' || coalesce(sum(-t.StockDirection * h.Total), 0) from Header h"
    "         join InvoiceType t on t.ID = h.InvoiceTypeID where h.Hash is not null)"
    " || ' ' || (select count(*) || ' ' || coalesce(sum(Value), 0) from Expenses)";
const char *const OfficeTotals =
    "select (select count(*) || ' ' || coalesce(sum(-Direction * Total), 0) from outbox.Document)"
    " || ' ' || (select count(*) || ' ' || coalesce(sum(Value), 0) from VwChainExpense)";

/// The office's sales by day, shop and item against the lines it holds: nothing while the sums it
/// keeps as rows arrive (first copy, corrections, catching up) are right.
const char *const OfficeItemDrift =
    "select k.Day || ' ' || k.ItemID from outbox.ItemDay k"
    " full join (select Day, ShopID, ItemID, sum(-Direction * LineTotal) as Total from outbox.DocumentLine"
    "            where Direction <> 0 and Counted group by Day, ShopID, ItemID) l using (Day, ShopID, ItemID)"
    " where coalesce(k.Total, 0) <> coalesce(l.Total, 0)";

QStringList column(PgConnection &db, const char *sql)
{
    const PgResult rs = db.exec(Sql::text(QString::fromLatin1(sql)));
    QStringList out;
    for (int r = 0; r < rs.rows(); ++r)
        out << rs.text(r, 0);
    return out;
}

class ShopToOfficeReplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shop.provisionShop(QStringLiteral("loja"));
        office.shell(QStringLiteral("\"$TILLBOOK_ROOT/scripts/provision-db\" --socket \"$D\" --port %1 --database escritorio --office")
                         .arg(office.port()));
        AppContext.reset();
        AppContext.ServerName = shop.dataSource();
        AppContext.DatabaseName = QStringLiteral("loja");
        AppContext.Adapter = std::make_unique<Adapter>();
        AppContext.Adapter->SetPassword(Settings::databasePassword());
        Settings::SaveSetting(QString::fromLatin1(Settings::Signing), QString::fromLatin1(Settings::KeyFile),
                              shop.makeSigningKey());
        ASSERT_TRUE(LoadConfig());
    }
    void TearDown() override { AppContext.reset(); }

    /// A sale of an item with IVA, a weighed one and an exempt one, priced as the till prices.
    void sell(int n)
    {
        for (int i = 0; i < n; ++i) {
            Sale sale;
            sale.key = QUuid::createUuid();
            sale.accountId = AppContext.DefAccountID;
            sale.client = QStringLiteral("CLIENTE DE CAIXA");
            sale.userId = 2;
            sale.reference = QStringLiteral("caixa %1").arg(++sold);
            sale.warehouseId = 1;
            const struct {
                int item;
                const char *qty;
            } lines[] = {{1, "3"}, {401, "1.235"}, {51, "2"}};
            for (const auto &l : lines) {
                Recordset rs = AppContext.Adapter->query(Sql() << "select Price, IVAPercent from VwWhItem where WhID = 1 and ID = "
                                                               << l.item);
                rs.moveFirst();
                const Decimal qty = Decimal::readLeading(QString::fromLatin1(l.qty));
                const Decimal price = rs.decimal(QStringLiteral("Price"));
                const Decimal amount = LineAmount(qty, price, rs.decimal(QStringLiteral("IVAPercent")));
                sale.lines.append({l.item, qty, price, amount});
                sale.total += amount;
            }
            TillPosting till;
            const PostingResult r = till.post(sale);
            ASSERT_EQ(r.outcome, PostingResult::Outcome::Stored) << r.message.toStdString();
        }
    }

    /// Waits until the office has every outbox row the shop numbered; false after `seconds`.
    bool arrived(int seconds)
    {
        auto s = shop.superConnect(QStringLiteral("loja"));
        const QString last = s->exec("select LastSeq from outbox.Identity").text(0, 0);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000) {
            try {
                auto o = office.superConnect(QStringLiteral("escritorio"));
                const PgResult rs = o->exec("select LastSeq, Missing from VwChainShop");
                if (rs.rows() == 1 && rs.text(0, 0) == last && rs.text(0, 1) == QLatin1String("0"))
                    return true;
            } catch (const DbError &) {
                // the office is still starting
            }
            QThread::msleep(200);
        }
        return false;
    }

    FaultCluster shop;
    FaultCluster office;
    TestUi ui;
    int sold = 0;
};

TEST_F(ShopToOfficeReplicationTest, TheOfficeHoldsExactlyTheShopsDocumentsThroughItsOwnStopAndTheShopsCrash)
{
    // Linked as the README says: the shop publishes, the office subscribes with the password.
    shop.shell(QStringLiteral("\"$TILLBOOK_ROOT/scripts/office-link\" --publish --socket \"$D\" --port %1 --database loja"
                              " --office-address 127.0.0.1 --password-file \"$D/link.pw\" >/dev/null")
                   .arg(shop.port()));
    const QString password = shop.shell(QStringLiteral("cat \"$D/link.pw\"")).trimmed();
    ASSERT_FALSE(password.isEmpty());
    const QString link = QStringLiteral("TILLBOOK_LINK_PASSWORD='%1' \"$TILLBOOK_ROOT/scripts/office-link\" --link-shop --socket \"$D\""
                                        " --port %2 --database escritorio --shop-name 'Loja Central' --shop-host 127.0.0.1"
                                        " --shop-port %3 --shop-database loja --wait 60 >/dev/null")
                             .arg(password)
                             .arg(office.port())
                             .arg(shop.port());
    office.shell(link);

    // The link's role reads the outbox and nothing else, in the shop's database only.
    ConnectionParams asLink;
    asLink.host = QStringLiteral("127.0.0.1");
    asLink.port = shop.port();
    asLink.database = QStringLiteral("loja");
    asLink.user = QStringLiteral("tillbook_link_loja");
    asLink.password = password;
    asLink.connectTimeoutS = 10;
    {
        PgConnection asRole(asLink);
        EXPECT_NO_THROW((void)asRole.exec("select count(*) from outbox.Document"));
        for (const char *sql : {"select count(*) from Header", "select count(*) from \"user\"",
                                "insert into outbox.DayClosing select * from outbox.DayClosing"})
            EXPECT_THROW((void)asRole.exec(Sql::text(QString::fromLatin1(sql))), DbError) << sql;
    }
    asLink.database = QStringLiteral("postgres");
    EXPECT_THROW(PgConnection{asLink}, DbError);
    // The shop's server keeps at most ten times the warning for the office, never the whole disk.
    EXPECT_EQ(shop.superConnect(QStringLiteral("loja"))->exec("show max_slot_wal_keep_size").text(0, 0), QStringLiteral("10GB"));

    sell(3);
    ASSERT_TRUE(arrived(30)) << "the demo's documents and three sales";

    // The office away: the shop sells on, corrects a document, records an expense, closes the day.
    office.shell(QStringLiteral("pg_cluster_stop \"$D\""));
    sell(3);
    {
        auto s = shop.superConnect(QStringLiteral("loja"));
        s->exec("update Header set ContactName = 'HOTEL BAIA', Date = Date - 1 where ID = (select max(ID) from Header)");
        s->exec("set role sa; call POST_EXPENSES(5, 1234.56, 'gasoleo', 1, 1, 1)");
        s->exec("update Config set PreventTransactions = 1");
        s->exec("update Config set PreventTransactions = 0");
    }
    office.start();
    sell(2);

    // The shop's server killed under the link, then the shop sells on.
    shop.stopImmediately();
    shop.start();
    AppContext.Adapter = std::make_unique<Adapter>();
    AppContext.Adapter->SetPassword(Settings::databasePassword());
    sell(2);
    ASSERT_TRUE(arrived(60));

    auto s = shop.superConnect(QStringLiteral("loja"));
    auto o = office.superConnect(QStringLiteral("escritorio"));
    const QStringList documents = column(*s, ShopDocuments);
    EXPECT_GE(documents.size(), 10);
    EXPECT_EQ(column(*o, OfficeDocuments), documents);
    EXPECT_EQ(column(*o, OfficeTotals), column(*s, ShopTotals));
    EXPECT_EQ(o->exec("select count(*) from outbox.DayClosing").text(0, 0), QStringLiteral("1"));
    EXPECT_EQ(column(*o, OfficeItemDrift), QStringList{});
    EXPECT_EQ(o->exec("select ShopName, Total from VwChainSalesByShop order by Day desc limit 1").rows(), 1);

    // Linked again from scratch (as after a lost link): the same documents, once.
    o.reset();
    office.shell(link + QStringLiteral(" --relink"));
    sell(1);
    ASSERT_TRUE(arrived(60));
    o = office.superConnect(QStringLiteral("escritorio"));
    EXPECT_EQ(column(*o, OfficeDocuments), column(*s, ShopDocuments));
    EXPECT_EQ(column(*o, OfficeTotals), column(*s, ShopTotals));
    EXPECT_EQ(column(*o, OfficeItemDrift), QStringList{});
}

} // namespace
