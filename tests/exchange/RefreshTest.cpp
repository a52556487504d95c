// The master data refresh: the head office's file written from the office database, the file
// refresh table by table, the network refresh; and the item export the refresh refuses.
#include "DatabaseClone.h"
#include "ExchangeJob.h"
#include "ExchangeTestBase.h"
#include "FrmExportItems.h"
#include "FrmRefresh.h"
#include "MasterDataFile.h"
#include "MasterDataRefresh.h"

#include <QFile>
#include <QProgressBar>

namespace {

// Each test starts from ExchangeDbTest's set-up and then points the shop at the shared demo
// office, so the file refresh and the network refresh both have a source.
class RefreshTest : public ExchangeDbTest {
protected:
    void SetUp() override
    {
        ExchangeDbTest::SetUp();
        const TestCluster &cluster = TestCluster::get();
        Sql office;
        // The refresh reads from the office database named in Config; the last test changes this
        // name to aim the network refresh at a clone.
        office << "update Config set HeadOffice_DB_Name = " << cluster.officeDb;
        exec(office);
        AppContext.OfficeServer = QStringLiteral("%1:%2").arg(cluster.host).arg(cluster.port);
    }

    // The head office's master file is written from the office database into this test's folder,
    // so file and network refreshes start from the same data.
    void writeMasterFile(const QString &name) { writeOfficeMasterFile(path(name)); }

    /// Runs the refresh screen on a file.
    void refreshFrom(const QString &file)
    {
        // Each call builds a fresh screen and picks the file option before setting the file,
        // because Start with no option chosen only shows a message.
        FrmRefresh screen;
        screen.Showdialog();
        choose(screen, "OptFile");
        setFile(screen, file);
        screen.Start();
        // The progress bar named PB must be hidden again after Start, on success and on refusal
        // alike.
        EXPECT_FALSE(screen.findChild<QProgressBar *>(QStringLiteral("PB"))->isVisible());
    }

    // The price is read as text in the form the database gives it, e.g. "451.00", so comparisons
    // are exact. The fixed warehouse-and-item key selects at most one row.
    QString price(int wh, int item)
    {
        Sql q;
        q << "select Price::text from Wh_Item where WhID = " << wh << " and ItemID = " << item;
        return scalar(q).toString();
    }
};

// Start is called twice. With nothing chosen it asks for a way to refresh; with the file option
// but no file it asks for a file. Neither call reaches the refresh, so the catalogue counter stays
// 0.
TEST_F(RefreshTest, NothingRunsWithoutAChoiceOrAFile)
{
    FrmRefresh screen;
    screen.Showdialog();
    screen.Start();
    choose(screen, "OptFile");
    screen.Start();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Seleciona forma de actulisacao...", Ui::Icon::Information, {}},
                                                    {"Seleciona fichiero...", Ui::Icon::Information, {}}}));
    EXPECT_EQ(catalogueOpened, 0);
}

TEST_F(RefreshTest, TheOfficesFileBringsItsPricesDownAndListsThemAsChanged)
{
    writeMasterFile(QStringLiteral("master.mdb"));
    // DataUpToDate is cleared first, so the later check that it is 1 shows that the refresh itself
    // set it.
    exec("update Config set DataUpToDate = 0");
    const QString before = price(1, 1);
    // The rows are counted in the file before it is used; at least 306 items are expected there.
    const qint64 officeItems = rows(QStringLiteral("master.mdb"), QStringLiteral("Item"));

    refreshFrom(path(QStringLiteral("master.mdb")));
    ASSERT_GE(officeItems, 306);
    // the demo office has one item more than the shop, other data for ten and new prices for 30
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Operation Complete.\r\nProdutos novos: 1, alterados: 10, "
                                                     "desactivados: 0; precos alterados: 30.",
                                                     Ui::Icon::Information,
                                                     {}}}));
    EXPECT_EQ(catalogueOpened, 1);
    // Item 276 is the one item the office has and the shop lacks, the "novos: 1" of the message.
    EXPECT_EQ(count("select count(*) from Item where ID = 276"), 1);
    EXPECT_NE(price(1, 1), before);
    // ReadChangedPrices lists the new price of warehouse 1, item 1, one of the 30 counted in the
    // message.
    EXPECT_EQ(count("select count(*) from ReadChangedPrices() where ItemID = 1 and WhID = 1"), 1);
    EXPECT_EQ(count("select count(*) from TaxTableEntry"), 3) << "the tax table is replaced directly";
    EXPECT_EQ(count("select DataUpToDate from Config"), 1);
    // CompanyName is filled again only if the configuration is reread after the refresh.
    EXPECT_FALSE(AppContext.CompanyName.isEmpty()) << "the configuration was read again";
}

// A file whose Wh_Item is empty must not be read as "no prices": the refresh still completes, but
// the shop keeps every Wh_Item row and its old price.
TEST_F(RefreshTest, AnEmptyWhItemInTheFileLeavesTheShopsPricesAlone)
{
    writeMasterFile(QStringLiteral("master.mdb"));
    // The file is opened read-write so that its Wh_Item table can be emptied in place.
    openFile(QStringLiteral("master.mdb"), ExchangeFile::Access::ReadWrite)->exec(QStringLiteral("delete from Wh_Item"));
    const qint64 stock = count("select count(*) from Wh_Item");
    const QString before = price(1, 1);
    refreshFrom(path(QStringLiteral("master.mdb")));
    // Only the message's opening is checked, because its counts depend on the office data.
    ASSERT_EQ(ui->texts().size(), 1);
    EXPECT_TRUE(ui->texts()[0].startsWith(QStringLiteral("Operation Complete.\r\n"))) << qPrintable(ui->texts()[0]);
    EXPECT_EQ(count("select count(*) from Wh_Item"), stock);
    EXPECT_EQ(price(1, 1), before);
}

// The item export first writes over a file that is not an exchange file and reports its counts.
// The refresh then refuses the resulting item file whole.
TEST_F(RefreshTest, TheItemFileIsRefusedWholeForTheTablesItLacks)
{
    FrmExportItems items;
    items.Showdialog();
    {
        // The inner scope closes the QFile before the export writes to the same path.
        QFile old(path(QStringLiteral("items.mdb")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file");
    }
    setFile(items, path(QStringLiteral("items.mdb")));
    items.Start();
    const qint64 itemCount = count("select count(*) from Item");
    EXPECT_EQ(ui->texts(), QStringList{QStringLiteral("Ja esta...\r\n%1 produtos, %2 precos, %3 codigos de barras.")
                                           .arg(itemCount)
                                           .arg(count("select count(*) from Wh_Item"))
                                           .arg(count("select count(*) from ItemBarCode"))});
    EXPECT_EQ(rows(QStringLiteral("items.mdb"), QStringLiteral("Item")), itemCount);
    EXPECT_EQ(rows(QStringLiteral("items.mdb"), QStringLiteral("ItemBarcode")), count("select count(*) from ItemBarCode"));

    ui->messages.clear();
    // An md5 over every Wh_Item row in key order gives a fingerprint of the stock, so any change
    // by the refused refresh would show.
    const QString stock = scalar("select md5(string_agg(w::text, ',' order by WhID, ItemID)) from Wh_Item w").toString();
    refreshFrom(path(QStringLiteral("items.mdb")));
    // the item file lacks columns the refresh reads (and whole tables)
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"A tabela Item do ficheiro noa tem a coluna Description2.\r\nNada foi "
                                                     "alterado: a loja "
                                                     "continua a vender com os dados anteriores.\r\nOperacao falhou "
                                                     "(CreateRefreshTmpTables 0), contact informatica.",
                                                     Ui::Icon::Warning,
                                                     {}}}));
    // Tmp_Main_Svr_Items is empty, so nothing was staged from the refused file. An endCount of 0
    // shows the program was not ended.
    EXPECT_EQ(count("select count(*) from Tmp_Main_Svr_Items"), 0) << "nothing staged from a file that lacks a table";
    EXPECT_EQ(scalar("select md5(string_agg(w::text, ',' order by WhID, ItemID)) from Wh_Item w").toString(), stock);
    EXPECT_EQ(catalogueOpened, 0);
    EXPECT_EQ(ui->endCount, 0);
}

TEST_F(RefreshTest, TheItemFileHoldsWholePricesPerWarehouse)
{
    // The export turns the price 12.5 into the whole number 13 in the file's Preco column.
    exec("update Wh_Item set Price = 12.5 where WhID = 1 and ItemID = 1");
    FrmExportItems items;
    setFile(items, path(QStringLiteral("items.mdb")));
    items.Start();
    auto f = openFile(QStringLiteral("items.mdb"));
    ExchangeTableReader r(*f, QStringLiteral("Wh_Item"), {});
    bool seen = false;
    while (r.next()) {
        // Only warehouse 1, item 1 is checked, and seen proves that its row was written at all.
        if (r.value(QStringLiteral("WhID")).toInt() == 1 && r.value(QStringLiteral("ItemID")).toInt() == 1) {
            EXPECT_EQ(r.value(QStringLiteral("Preco")).toLongLong(), 13);
            seen = true;
        }
    }
    EXPECT_TRUE(seen);
}

// The network refresh reports the same counts as the file refresh, since both read the same office
// data.
TEST_F(RefreshTest, TheNetworkRefreshMergesTheOfficeThroughTheForeignServer)
{
    exec("update Config set DataUpToDate = 0");
    FrmRefresh screen;
    screen.Showdialog();
    choose(screen, "OptRede");
    screen.Start();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Actulisacao feito.\r\nProdutos novos: 1, alterados: 10, "
                                                     "desactivados: 0; precos alterados: 30.",
                                                     Ui::Icon::Information,
                                                     {}}}));
    EXPECT_EQ(catalogueOpened, 1);
    EXPECT_EQ(count("select count(*) from Item where ID = 276"), 1);
    EXPECT_EQ(count("select DataUpToDate from Config"), 1);

    // an unreachable office: the message, and nothing marked up to date
    ui->messages.clear();
    // DataUpToDate is cleared again so that a failed refresh that still set it would be caught.
    exec("update Config set DataUpToDate = 0");
    // Port 1 on the local host has nothing listening, so the connection to the office fails.
    AppContext.OfficeServer = QStringLiteral("127.0.0.1:1");
    FrmRefresh again;
    again.Showdialog();
    choose(again, "OptRede");
    again.Start();
    ASSERT_EQ(ui->messages.size(), 1);
    // Only the end of the warning is fixed; the text before it is the connection error.
    EXPECT_TRUE(ui->messages[0].text.endsWith(QStringLiteral("\r\nO Operacao falhou."))) << ui->messages[0].text.toStdString();
    EXPECT_EQ(ui->messages[0].icon, Ui::Icon::Warning);
    EXPECT_EQ(count("select DataUpToDate from Config"), 0);
}

TEST_F(RefreshTest, AnOfficeWhoseItemsLieFarApartIsReadAndComparedInTwoHalves)
{
    // The office's numbers run from 1 to 90,000: the refresh reads and compares the items in two
    // sessions, up to 45,000 and after it. Nothing at either side of the split may be lost,
    // doubled or left unpriced.
    const TestCluster &cluster = TestCluster::get();
    const QString officeDb = databaseName + QStringLiteral("_office");
    auto super = cluster.superConnect(QStringLiteral("postgres"));
    // The office is cloned into a database of this test's own, so the far-apart items never reach
    // the shared office.
    CloneDatabase(*super, officeDb, cluster.officeDb, true);
    // Every call opens a fresh superuser connection to the clone.
    const auto office = [&](const char *sql) { cluster.superConnect(officeDb)->exec(Sql(sql)); };
    // generate_series(30000, 90000, 1000) adds 61 items, each priced at its ID divided by 100.
    office("insert into Item (ID, Code, Name, Pack, Price, Cost, Enabled, TaxID) "
           "select g, 'LONGE' || g, 'LONGE ' || g, 'UN', g / 100.0, 1, 1, 1 from generate_series(30000, 90000, 1000) g");
    office("insert into Wh_Item (WhID, ItemID, QtD, Custo, Preco) "
           "select 1, g, 2, 1, g / 100.0 from generate_series(30000, 90000, 1000) g");
    exec(Sql() << "update Config set HeadOffice_DB_Name = " << officeDb);

    ExchangeJob job;
    // 62 new items are the 61 far-apart ones plus item 276. The 10 changed items and 30 changed
    // prices are those of the demo office, so the new items' first prices are not counted as price
    // changes.
    EXPECT_EQ(MasterDataRefresh::FromNetwork(adapter(), AppContext.OfficeServer, job).text(),
              QStringLiteral("Produtos novos: 62, alterados: 10, desactivados: 0; precos alterados: 30."));
    // 61 is (90000 − 30000) / 1000 + 1: every far-apart item arrived once, with a warehouse 1
    // price of ID / 100.
    EXPECT_EQ(count("select count(*) from Item i join Wh_Item w on w.ItemID = i.ID and w.WhID = 1 "
                    "where i.ID between 30000 and 90000 and w.Price = i.ID / 100.0"),
              61);

    // new prices on both sides of the split, and at it
    office("update Wh_Item set Preco = Preco + 1 where WhID = 1 and ItemID in (1, 30000, 45000, 46000, 90000)");
    // The same job runs a second refresh. Only the five raised prices differ, so it reports 0 new,
    // 0 changed and 5 prices.
    EXPECT_EQ(MasterDataRefresh::FromNetwork(adapter(), AppContext.OfficeServer, job).text(),
              QStringLiteral("Produtos novos: 0, alterados: 0, desactivados: 0; precos alterados: 5."));
    // 45000 / 100 + 1 gives 451.00 at the split, and 46000 just after it gives 461.00.
    EXPECT_EQ(price(1, 45000), QStringLiteral("451.00"));
    EXPECT_EQ(price(1, 46000), QStringLiteral("461.00"));
    // Each raised price leaves a PriceChange row of source 'Refresh' whose new price is the old
    // price plus 1.
    EXPECT_EQ(count("select count(*) from PriceChange where Source = 'Refresh' and NewPrice = OldPrice + 1 "
                    "and ItemID in (1, 30000, 45000, 46000, 90000)"),
              5);
    // "with (force)" drops the clone even if connections to it are still open.
    super->exec(Sql::text(QStringLiteral("drop database %1 with (force)").arg(officeDb)));
}

} // namespace
