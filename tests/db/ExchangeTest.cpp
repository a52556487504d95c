// Head-office exchange on the server: refresh through postgres_fdw from the office database
// on the same cluster, refresh from staged file rows, import of another installation's sales.
#include "DbCalls.h"
#include "Decimal.h"
#include "TestDatabase.h"

#include <QDate>

class ExchangeTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        // The demo setup runs first; the office database name and address point at the test
        // cluster.
        DemoDbTest::SetUp();
        exec("call SetDate()");
        const TestCluster &cluster = TestCluster::get();
        Sql office;
        office << "update Config set HeadOffice_DB_Name = " << cluster.officeDb;
        exec(office);
        // The trailing CR LF makes the procedures receive an address as a line read from a file
        // would give it.
        officeAddress = QStringLiteral("%1:%2\r\n").arg(cluster.host).arg(cluster.port); // as OfficeIP.txt may hold it
    }

    QString officeAddress;
};

TEST_F(ExchangeTest, NetworkRefreshBringsTheOfficeMasterDataThroughTheForeignServer)
{
    // The registered foreign server office_svr must name Config's HeadOffice_DB_Name as its
    // dbname, as the next check shows.
    exec(callOf("RegOfficeSvr", {officeAddress}));
    EXPECT_EQ(scalar("select array_to_string(srvoptions, ',') like '%dbname=' || (select HeadOffice_DB_Name from Config) || '%' "
                     "from pg_foreign_server where srvname = 'office_svr'")
                  .toBool(),
              true);

    const Decimal oldPrice = Decimal::fromVariant(scalar("select Price from Wh_Item where WhID = 1 and ItemID = 1"));
    // the program's network batch: both procedures in one transaction
    QString error;
    qint32 ignored = 0;
    const QList<Sql> batch{callOf("CreateRefreshTmpTables", {1, officeAddress}), Sql("call RefreshMainData()")};
    // On failure the error text is printed with the assertion.
    ASSERT_TRUE(adapter().Exec(batch, error, ignored, true, 5)) << error.toStdString();

    EXPECT_EQ(scalar("select Code from Item where ID = 276").toString(), QStringLiteral("000276")) << "new office item";
    EXPECT_EQ(scalar("select count(*) from ItemBarCode where BarCode = '5601234002768'").toInt(), 1);
    // Warehouse 4 is new from the office and arrives with Active null, while the count of active
    // warehouses stays 3.
    EXPECT_EQ(scalar("select count(*) from WH where ID = 4 and Active is null").toInt(), 1) << "new warehouses arrive disabled";
    EXPECT_EQ(scalar("select count(*) from WH where Active = 1").toInt(), 3) << "the shop's own choice stays";
    EXPECT_EQ(scalar("select Active from Account where ID = 18").toInt(), 1);
    EXPECT_EQ(scalar("select count(*) from TaxTableEntry").toInt(), 3);
    EXPECT_EQ(scalar("select count(*) from BankAccounts where ID = 5").toInt(), 1);
    EXPECT_EQ(scalar("select MulticaixaDefault from BankAccounts where ID = 1").toInt(), 1);

    const Decimal newPrice = Decimal::fromVariant(scalar("select Price from Wh_Item where WhID = 1 and ItemID = 1"));
    // The office's price for item 1 is higher, and ReadChangedPrices reports the price before and
    // after the refresh.
    EXPECT_GT(newPrice, oldPrice);
    Recordset changed = query("select * from ReadChangedPrices() where ItemID = 1 and WhID = 1");
    ASSERT_EQ(changed.recordCount(), 1);
    changed.moveFirst();
    EXPECT_EQ(changed.decimal("OldPrice"), oldPrice);
    EXPECT_EQ(changed.decimal("NewPrice"), newPrice);
    EXPECT_GE(scalar("select count(*) from ReadChangedPrices() where Code <= '000010'").toInt(), 30);

    // a local item made afterwards gets a number of the shop's own range
    const QList<qint32> ids = [&] {
        (void)adapter().query("select 1");
        // AddItem runs in its own Transaction, and the ids announced through ReturnIDReceived are
        // collected; exactly one is expected.
        return announcedIds(callOf("AddItem", {QStringLiteral("LOCAL1"), QStringLiteral("LOCAL"), 1}));
    }();
    ASSERT_EQ(ids.size(), 1);
    // Items made in the shop are numbered from 2000000000 up; the office items stay below.
    EXPECT_GE(ids.first(), 2000000000);
}

TEST_F(ExchangeTest, AnUnreachableOfficeIsReportedAndChangesNothing)
{
    // The staging table's row count before the failed batch, to show the batch changed nothing.
    const int items = scalar("select count(*) from Tmp_Main_Svr_Items").toInt();
    QString error;
    qint32 ignored = 0;
    // a port nobody listens on
    const QList<Sql> batch{callOf("CreateRefreshTmpTables", {1, QStringLiteral("127.0.0.1:1")}), Sql("call RefreshMainData()")};
    // Port 1 on the local host, which the test takes to have no listener.
    EXPECT_FALSE(adapter().Exec(batch, error, ignored, true, 5));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Nao foi possivel ler os dados do escritorio"))) << error.toStdString();
    // The error text must not contain the word "password".
    EXPECT_FALSE(error.contains(QStringLiteral("password"), Qt::CaseInsensitive));
    EXPECT_EQ(scalar("select count(*) from Tmp_Main_Svr_Items").toInt(), items);
    // An address of blanks is refused with a message that quotes it.
    EXPECT_EQ(failureOf([&] { exec(callOf("RegOfficeSvr", {QStringLiteral("  ")})); }),
              QStringLiteral("O endereco do escritorio \"  \" nao e valido."));
}

TEST_F(ExchangeTest, FileRefreshMergesStagedRowsAndKeepsTheRowsTheOfficeDoesNotList)
{
    // Mode 0 with no address sets up the staging tables, which stage() then fills by hand.
    exec("call CreateRefreshTmpTables(0, null)");
    const Decimal oldPrice = Decimal::fromVariant(scalar("select Price from Wh_Item where WhID = 1 and ItemID = 2"));
    // the file's items: item 2 and 3 swap their codes; item 500 is new and takes the code of a
    // shop-made item
    exec("update Config set Managed = 0");
    (void)adapter().query("select 1");
    // The shop-made item is coded F500, the code the office's item 500 claims below.
    const QList<qint32> local = announcedIds(callOf("AddItem", {QStringLiteral("F500"), QStringLiteral("LOCAL"), 1}));
    ASSERT_EQ(local.size(), 1);
    // Items 2 and 3 swap codes in one refresh; item 3 names family 77 and is enabled with -1; item
    // 500 is disabled with 0.
    stage("Tmp_Main_Svr_Items",
          {{{"ID", 2}, {"Code", QStringLiteral("000003")}, {"Description1", QStringLiteral("DOIS")}, {"Packing", QStringLiteral("UN")},
            {"Price1", 10}, {"CurrAvgCost", 5}, {"ItemFamilyID", 1}, {"Enabled", true}, {"TaxID", 2}},
           {{"ID", 3}, {"Code", QStringLiteral("000002")}, {"Description1", QStringLiteral("TRES")}, {"Price1", 10},
            {"CurrAvgCost", 5}, {"ItemFamilyID", 77}, {"Enabled", -1}, {"TaxID", 1}},
           {{"ID", 500}, {"Code", QStringLiteral("F500")}, {"Description1", QStringLiteral("DO ESCRITORIO")}, {"Price1", 10},
            {"CurrAvgCost", 5}, {"ItemFamilyID", 1}, {"Enabled", 0}}});
    const int stockRows = scalar("select count(*) from Wh_Item").toInt();
    // Item 500's price of 99.999 is expected to be stored as 100.
    stage("Tmp_Main_Svr_Wh_Item", {{{"WhID", 1}, {"ItemID", 2}, {"Qty", 5}, {"Cost", 5}, {"Price", (oldPrice + Decimal(20)).toVariant()}},
                                   {{"WhID", 1}, {"ItemID", 500}, {"Qty", 1}, {"Cost", 5}, {"Price", 99.999}}});
    // The staged Config and organisation rows overwrite ApplyIVA and CompanyName.
    stage("_TmpImportedConfig", {{{"ApplyIVA", 0}}});
    stage("Tmp_Main_Svr_Organisaction", {{{"Name", QStringLiteral("NOVA EMPRESA")}, {"Contribuinte", QStringLiteral("999")}}});
    exec("call RefreshMainData()");

    Recordset items = query("select ID, Code, Name, FamilyID, Enabled from Item where ID in (2, 3, 500) order by ID");
    ASSERT_EQ(items.recordCount(), 3);
    items.moveFirst();
    EXPECT_EQ(items.text("Code"), QStringLiteral("000003"));
    EXPECT_EQ(items.text("Name"), QStringLiteral("DOIS"));
    items.moveNext();
    EXPECT_EQ(items.text("Code"), QStringLiteral("000002"));
    // Family 77 is unknown, so the item keeps no family.
    EXPECT_TRUE(items.isNull("FamilyID")) << "an unknown family is dropped";
    EXPECT_EQ(items.number("Enabled"), 1) << "-1 counts as true";
    items.moveNext();
    EXPECT_EQ(items.number("Enabled"), 0);
    Sql renamed;
    renamed << "select Code from Item where ID = " << local.first();
    // The shop's item yields its code: for id N it becomes F500-LN.
    EXPECT_EQ(scalar(renamed).toString(), QStringLiteral("F500-L%1").arg(local.first()));

    // Only item 500's stock row is new; rows the office did not list stay in place.
    EXPECT_EQ(scalar("select count(*) from Wh_Item").toInt(), stockRows + 1) << "the shop's other rows stay";
    EXPECT_EQ(Decimal::fromVariant(scalar("select Price from Wh_Item where ItemID = 500")), Decimal(100));
    Sql own;
    own << "select count(*) from VwWhItem where ID = " << local.first();
    EXPECT_GT(scalar(own).toInt(), 0) << "the shop's own item is still listed";
    Recordset changed = query("select * from ReadChangedPrices() where ItemID = 2");
    ASSERT_EQ(changed.recordCount(), 1);
    changed.moveFirst();
    EXPECT_EQ(changed.decimal("OldPrice"), oldPrice);
    EXPECT_EQ(changed.decimal("NewPrice"), oldPrice + Decimal(20));

    EXPECT_EQ(scalar("select ApplyIVA from Config").toInt(), 0);
    EXPECT_EQ(scalar("select CompanyName from Config").toString(), QStringLiteral("NOVA EMPRESA"));

    // empty staging leaves the live tables alone
    exec("call CreateRefreshTmpTables(0, null)");
    exec("call RefreshMainData()");
    // Empty staging tables remove nothing: stock rows and barcodes stay as they were.
    EXPECT_EQ(scalar("select count(*) from Wh_Item").toInt(), stockRows + 1);
    EXPECT_GT(scalar("select count(*) from ItemBarCode").toInt(), 0);

    // two office items with one code cannot both be taken
    exec("call CreateRefreshTmpTables(0, null)");
    stage("Tmp_Main_Svr_Items", {{{"ID", 600}, {"Code", QStringLiteral("DUP")}, {"Description1", QStringLiteral("A")}},
                                 {{"ID", 601}, {"Code", QStringLiteral("DUP")}, {"Description1", QStringLiteral("B")}}});
    // Two staged items with code DUP make the whole refresh fail, naming the code and both ids.
    EXPECT_EQ(failureOf([&] { exec("call RefreshMainData()"); }),
              QStringLiteral("Os dados do escritorio tem o codigo \"DUP\" em dois produtos (600 e 601)."));
}

TEST_F(ExchangeTest, AnOfficeItemNeverTakesTheNumberOfAnItemMadeInTheShop)
{
    // the office's last item now: an item made here used to be numbered right after it
    const qint32 officeLast = scalar("select max(ID) from Item").toInt();
    exec("update Config set Managed = 0");
    (void)adapter().query("select 1");
    const QList<qint32> made = announcedIds(callOf("AddItem", {QStringLiteral("LOJA1"), QStringLiteral("FEITO NA LOJA"), 1}));
    ASSERT_EQ(made.size(), 1);
    const qint32 own = made.first();
    // The shop's number lies in its own range, far above officeLast + 1.
    EXPECT_GE(own, 2000000000);
    exec(Sql() << "update Wh_Item set Price = 7.5, Cost = 1 where WhID = 1 and ItemID = " << own);
    // sold at the till
    Transaction t;
    ASSERT_TRUE(t.Connect());
    t.ExecQuery(callOf("POST_INVOICE_HEADER", {10, QStringLiteral("CLIENTE DE CAIXA"), 2, QStringLiteral("ref"), 1, 1, 1}));
    // The header id announced by POST_INVOICE_HEADER, which the line and total calls then use.
    const qint32 sale = t.ReturnID();
    t.ExecQuery(callOf("APPEND_INVOICE_LINE", {sale, own, 2, 7.5}));
    t.ExecQuery(callOf("Set_Inv_Total", {sale}));
    ASSERT_FALSE(t.InError()) << t.ErrorDescription().toStdString();
    t.CommitAll();
    // One string of the item, its price in warehouse 1 and its sale line, compared after each
    // refresh to show none of them changed.
    const Sql ownRows = Sql() << "select string_agg(x::text, ';') from (select i.ID, i.Code, i.Name, w.Price, l.Qty, l.LineTotal "
                              << "from Item i join Wh_Item w on w.ItemID = i.ID and w.WhID = 1 "
                              << "join InvoiceLine l on l.ItemID = i.ID where i.ID = " << own << ") x";
    const QString before = scalar(ownRows).toString();
    ASSERT_FALSE(before.isEmpty());

    // the office's next item, with the number the shop's item would have had
    exec("call CreateRefreshTmpTables(0, null)");
    // The office's next item, numbered officeLast + 1.
    exec(Sql() << "insert into Tmp_Main_Svr_Items (ID, Code, Description1, Price1, CurrAvgCost, Enabled, TaxID) values ("
               << officeLast + 1 << ", 'ESC1', 'DO ESCRITORIO', 3, 1, 1, 1)");
    exec(Sql() << "insert into Tmp_Main_Svr_Wh_Item (WhID, ItemID, Qty, Cost, Price) values (1, " << officeLast + 1
               << ", 1, 1, 3)");
    exec("call RefreshMainData()");
    EXPECT_EQ(scalar(Sql() << "select Code || ' ' || Name from Item where ID = " << officeLast + 1).toString(),
              QStringLiteral("ESC1 DO ESCRITORIO"));
    EXPECT_EQ(scalar(ownRows).toString(), before) << "the shop's item, its price and its sale as they were";
    EXPECT_EQ(scalar(Sql() << "select count(*) from VwWhItem where WhID = 1 and ID = " << own).toInt(), 1) << "still listed";

    // an office item in the shops' range is refused before anything changes
    exec("call CreateRefreshTmpTables(0, null)");
    // Staging an office item with the shop's own number makes the refresh fail with the number
    // quoted, and the shop's item, price and sale stay as before.
    exec(Sql() << "insert into Tmp_Main_Svr_Items (ID, Code, Description1) values (" << own << ", 'ESC2', 'INTRUSO')");
    EXPECT_EQ(failureOf([&] { exec("call RefreshMainData()"); }),
              QStringLiteral("Os dados do escritorio tem o produto %1 com um numero reservado aos produtos feitos nas lojas.")
                  .arg(own));
    EXPECT_EQ(scalar(ownRows).toString(), before);
}

TEST_F(ExchangeTest, AMergeInStepsWritesOnlyWhatDiffersAndNeverTouchesTheKeysOrIndexes)
{
    // the keys and indexes tills and screens rely on, as they are (by their identity)
    const Sql layout("select string_agg(d, ' | ' order by d) from ("
                     "select conname || ' ' || pg_get_constraintdef(oid) || ' ' || oid as d from pg_constraint"
                     " where conrelid in ('item'::regclass, 'wh_item'::regclass, 'pricechange'::regclass)"
                     " union all select pg_get_indexdef(indexrelid) || ' ' || indexrelid from pg_index"
                     " where indrelid in ('item'::regclass, 'wh_item'::regclass, 'pricechange'::regclass)) x");
    // Each constraint and index comes with its oid, so one dropped and made again alike still
    // changes the string.
    const QString before = scalar(layout).toString();
    const Decimal oldPrice = Decimal::fromVariant(scalar("select Price from Wh_Item where WhID = 1 and ItemID = 2"));

    // more new items than the shop has, prices for them and a new price for item 2
    exec("call CreateRefreshTmpTables(0, null)");
    // Four hundred new items, 1001 to 1400, coded 'Bk' followed by the number; the later count
    // with like 'BK%' expects them stored in capitals.
    exec("insert into Tmp_Main_Svr_Items (ID, Code, Description1, Price1, CurrAvgCost, ItemFamilyID, ColorID, Enabled) "
         "select g, 'Bk' || g, 'GRANEL ' || g, 2, 1, 1, 2, 1 from generate_series(1001, 1400) g");
    exec("insert into Tmp_Main_Svr_Wh_Item (WhID, ItemID, Qty, Cost, Price) "
         "select 1, g, 3, 1, 2 from generate_series(1001, 1400) g "
         "union all select 1, 2, Qty, Cost, Price + 20 from Wh_Item where WhID = 1 and ItemID = 2");
    // The steps of a refresh run one by one: check, references, code moves, then the search for
    // what differs.
    exec("call RefreshCheck()");
    exec("call RefreshReferences()");
    // No code moved between items here. The search then finds 400 new items and 401 prices, the
    // 400 new ones plus item 2's.
    EXPECT_EQ(scalar("select Added || ',' || Changed from RefreshCodeMoves()").toString(), QStringLiteral("0,0"));
    // what differs, found once: 400 new items, their prices and item 2's
    EXPECT_EQ(scalar("select Items || ',' || Prices || ',' || Walk from RefreshFindChanges()").toString(),
              QStringLiteral("400,401,401"));
    // steps of 150 items, as the program sizes them (the first takes item 2's price)
    QStringList steps;
    // A null QVariant, so the first step starts from a null integer.
    QVariant after;
    for (;;) {
        Sql step;
        step << "select Last, Added, Changed, Prices from RefreshItemStep(" << after << "::integer, 150)";
        Recordset r = query(step);
        r.moveFirst();
        // A null Last means no item is left after the previous step's last key.
        if (r.isNull("Last"))
            break;
        steps << QStringLiteral("%1:%2/%3/%4").arg(r.text("Last"), r.text("Added"), r.text("Changed"), r.text("Prices"));
        after = r.value("Last");
    }
    // Step one takes item 2's price and 149 new items (1001 to 1149), step two 1150 to 1299, step
    // three 1300 to 1400: 149 + 150 + 101 = 400.
    EXPECT_EQ(steps, (QStringList{"1149:149/0/1", "1299:150/0/0", "1400:101/0/0"}));
    // a counter already past the rows (a number a till holds, not committed yet) never goes back
    exec("select setval(pg_get_serial_sequence('itembarcode', 'id'), 900000), "
         "setval(pg_get_serial_sequence('header', 'id'), 900000)");
    // The barcode and header counters were pushed to 900000 just before; the finish must leave
    // them there and not lower them to the highest id.
    exec("call RefreshFinish()");
    const auto last = [&](const char *table) {
        return scalar(Sql() << "select pg_sequence_last_value(pg_get_serial_sequence(" << QString::fromLatin1(table)
                            << ", 'id')::regclass)")
            .toLongLong();
    };
    EXPECT_EQ(last("itembarcode"), 900000);
    EXPECT_EQ(last("header"), 900000);
    // The item counter ends at 1400, the highest office id written.
    EXPECT_EQ(last("item"), 1400) << "an item written without a number is numbered after the office's";

    // Keys and indexes are unchanged in both definition and identity.
    EXPECT_EQ(scalar(layout).toString(), before);
    EXPECT_EQ(scalar("select count(*) from Item where Code like 'BK%' and FamilyID = 1 and ColorID = 2").toInt(), 400);
    // Each of the 400 new items matches k1 through dbo.ShortGrams.
    EXPECT_EQ(scalar("select count(*) from Item where dbo.ShortGrams(Code, Name) @> array['k1']").toInt(), 400)
        << "the grams of the new items are searchable";
    Recordset changed = query("select * from ReadChangedPrices() where ItemID = 2");
    ASSERT_EQ(changed.recordCount(), 1);
    changed.moveFirst();
    EXPECT_EQ(changed.decimal("OldPrice"), oldPrice);
    EXPECT_EQ(changed.decimal("NewPrice"), oldPrice + Decimal(20));

    // the same data again: nothing differs, nothing is written
    const QString items = scalar("select md5(string_agg(xmin::text, ',' order by ID)) from Item").toString();
    // A row's xmin changes whenever it is rewritten, so an unchanged hash of every Item row's xmin
    // shows the second refresh wrote no item.
    exec("call RefreshMainData()");
    EXPECT_EQ(scalar("select md5(string_agg(xmin::text, ',' order by ID)) from Item").toString(), items);
}

TEST_F(ExchangeTest, AStepThatOnlyAddsMayBeLongerAndRangesApartStopWhereTheyAreTold)
{
    // item 2's new price (a live row a till may want), then ten new items
    exec("call CreateRefreshTmpTables(0, null)");
    exec("insert into Tmp_Main_Svr_Items (ID, Code, Description1, Price1, CurrAvgCost, Enabled) "
         "select g, 'NV' || g, 'NOVO ' || g, 2, 1, 1 from generate_series(1001, 1010) g");
    exec("insert into Tmp_Main_Svr_Wh_Item (WhID, ItemID, Qty, Cost, Price) "
         "select 1, g, 3, 1, 2 from generate_series(1001, 1010) g "
         "union all select 1, 2, Qty, Cost, Price + 20 from Wh_Item where WhID = 1 and ItemID = 2");
    exec("call RefreshCheck()");
    exec("call RefreshReferences()");
    exec("select * from RefreshCodeMoves()");
    exec("select * from RefreshFindChanges()");
    // Formats Last:Added/Prices/Held, with '-' for a null Last; after and until go in as integers,
    // null when empty.
    const auto step = [&](const QVariant &after, int rows, int newRows, const QVariant &until) {
        Sql q;
        q << "select coalesce(Last::text, '-') || ':' || Added || '/' || Prices || '/' || Held from RefreshItemStep("
          << after << "::integer, " << rows << ", " << newRows << ", " << until << "::integer)";
        return scalar(q).toString();
    };
    // one item when the run holds a live row; the new ones together, up to where the range ends
    EXPECT_EQ(step(QVariant(), 1, 100, 1005), QStringLiteral("2:0/1/1"));
    // The first step, limited to one row, takes only item 2's new price and holds it; the next may
    // take up to 100 new items but stops at 1005, giving 1001 to 1005. newRows 3 then gives 1006
    // to 1008, and the last step takes 1009 and 1010; a call after 1010 finds nothing.
    EXPECT_EQ(step(2, 1, 100, 1005), QStringLiteral("1005:5/0/0"));
    EXPECT_EQ(step(1005, 1, 3, QVariant()), QStringLiteral("1008:3/0/0"));
    EXPECT_EQ(step(1008, 1, 100, QVariant()), QStringLiteral("1010:2/0/0"));
    EXPECT_EQ(step(1010, 1, 100, QVariant()), QStringLiteral("-:0/0/0"));
    // All ten new items are listed in warehouse 1.
    EXPECT_EQ(scalar("select count(*) from VwWhItem where WhID = 1 and Code like 'NV%'").toInt(), 10);
}

TEST_F(ExchangeTest, ImportingKnowsEachDocumentByItsOriginAndNumbersItInTheOriginsSeries)
{
    // Midnight five days ago, the date every staged sale and expense carries.
    const QDateTime day(QDate::currentDate().addDays(-5), QTime(0, 0));
    const Decimal stockBefore = Decimal::fromVariant(scalar("select Qty from Wh_Item where WhID = 2 and ItemID = 1"));
    // One staged sale line: header, line id, document number, operator, item, quantity and price,
    // in warehouse 2.
    const auto sale = [&](int header, int line, const QString &op, int item, int qty, int price) {
        return QVariantMap{{"HeaderID", header}, {"LineID", line}, {"DocNo", QStringLiteral("FT 2026/%1").arg(header)},
                           {"Date", day},        {"AccountID", 10}, {"Operator", op}, {"JobID", 1}, {"WHID", 2},
                           {"InvoiceTypeID", 1}, {"ItemID", item},  {"Qty", qty},     {"SellingPrice", price}};
    };
    // Headers 7 and 8 are alike but for their ids, and both are expected to count; header 9's
    // operator is not a known one.
    const QList<QVariantMap> sales{
        sale(7, 70, QStringLiteral("Caixa"), 1, 2, 100),
        sale(8, 80, QStringLiteral("Caixa"), 1, 2, 100), // the same sale again: another customer
        sale(9, 90, QStringLiteral("Desconhecido"), 51, 1, 500),
    };
    const QList<QVariantMap> expenses{
        {{"ExpenseID", 3}, {"Date", day}, {"AccountID", 2}, {"Value", 1000}, {"Note", QStringLiteral("Taxi")},
         {"User", QStringLiteral("Caixa")}, {"WhID", 2}, {"TransTypeID", 1}},
    };
    // Clears the three staging tables, stages the origin as installation `origin` named "LOJA "
    // plus it, the sales and any expenses, then runs the import and returns its failure text,
    // empty on success.
    const auto import = [&](const QString &origin, const QList<QVariantMap> &s, const QList<QVariantMap> &e) {
        exec("truncate _Tmp_ImportOrigin, _Tmp_SaleFromAccess, _Tmp_ExpensesFromAccess");
        stage("_Tmp_ImportOrigin", {{{"InstallationID", origin}, {"ShopName", QStringLiteral("LOJA ") + origin}}});
        stage("_Tmp_SaleFromAccess", s);
        if (!e.isEmpty())
            stage("_Tmp_ExpensesFromAccess", e);
        return failureOf([&] { exec(callOf("PROCESS_Imported_Transactions", {1})); });
    };
    Sql linesOfDay;
    linesOfDay << "select count(*) from VwFullInvoice where Date = " << day.date();
    Sql expensesOfDay;
    expensesOfDay << "select count(*) from Expenses where Date = " << day.date();

    EXPECT_EQ(import(QStringLiteral("A"), sales, expenses), QString());
    EXPECT_EQ(scalar(linesOfDay).toInt(), 3);
    EXPECT_EQ(scalar(expensesOfDay).toInt(), 1);
    Sql invoices;
    invoices << "select string_agg(CodigoSystema || ':' || UserName || ':' || Total, ',' order by CodigoSystema) "
                "from VwHeader where Date = " << day.date();
    const QString year = QString::number(day.date().year());
    // Each origin document becomes one document, numbered in order in the origin's series for the
    // year. At 14 %, 2 x 100 gives 228.00; header 9's sale is put under Administrador.
    EXPECT_EQ(scalar(invoices).toString(),
              QStringLiteral("FT I1-%1/1:Caixa:228.00,FT I1-%1/2:Caixa:228.00,FT I1-%1/3:Administrador:500.00").arg(year))
        << "one document per origin document, in the origin's series; an unknown operator's sales go to the importing one";
    // Headers 7 and 8 each take 2 units of item 1 from warehouse 2: 4 in all.
    EXPECT_EQ(Decimal::fromVariant(scalar("select Qty from Wh_Item where WhID = 2 and ItemID = 1")), stockBefore - Decimal(4));

    // Importing the same file again from the same origin adds no line and no expense.
    EXPECT_EQ(import(QStringLiteral("A"), sales, expenses), QString());
    EXPECT_EQ(scalar(linesOfDay).toInt(), 3) << "the same file again adds nothing";
    EXPECT_EQ(scalar(expensesOfDay).toInt(), 1);

    // a later file of the origin holds the earlier sales and one more; another origin's identical sales count too
    QList<QVariantMap> more = sales;
    // Only header 10 is new, so one line is added: 3 become 4.
    more << sale(10, 100, QStringLiteral("Caixa"), 1, 2, 100);
    EXPECT_EQ(import(QStringLiteral("A"), more, {}), QString());
    EXPECT_EQ(scalar(linesOfDay).toInt(), 4);
    // Origin B's identical file counts in full: 3 more lines, a second expense and 4 more units, 2
    // + 2 + 4 + 2 = 10 below the start.
    EXPECT_EQ(import(QStringLiteral("B"), sales, expenses), QString());
    EXPECT_EQ(scalar(linesOfDay).toInt(), 7);
    EXPECT_EQ(scalar(expensesOfDay).toInt(), 2);
    EXPECT_EQ(Decimal::fromVariant(scalar("select Qty from Wh_Item where WhID = 2 and ItemID = 1")), stockBefore - Decimal(10));

    // refused whole: an item this shop does not have, this shop's own file, a file without its origin
    QList<QVariantMap> unknown{sale(11, 110, QStringLiteral("Caixa"), 9999, 1, 100)};
    // A file naming item 9999 is refused with the message shown and adds nothing.
    EXPECT_EQ(import(QStringLiteral("A"), unknown, {}), QStringLiteral("O produto 9999 do ficheiro noa existe nesta loja."));
    // A file whose origin is this installation's own id is refused.
    EXPECT_EQ(import(scalar("select InstallationID from Config").toString(), {sale(12, 120, QStringLiteral("Caixa"), 1, 1, 1)}, {}),
              QStringLiteral("O ficheiro foi exportado por esta loja (LOJA %1): noa pode ser importado aqui.")
                  .arg(scalar("select InstallationID from Config").toString()));
    // Neither refused file added a line.
    EXPECT_EQ(scalar(linesOfDay).toInt(), 7);
}

TEST_F(ExchangeTest, ALoginRoleThatOwnsNothingRunsTheRefreshAndTheImportWithTheExchangesGrants)
{
    // PostgreSQL roles are shared by the whole cluster, so the name carries the database's name
    // and any leftover role is dropped first.
    const QString role = QStringLiteral("exchange_ws_%1").arg(databaseName);
    auto super = TestCluster::get().superConnect(databaseName);
    super->exec(Sql::text(QStringLiteral("drop role if exists %1").arg(role)));
    super->exec(Sql::text(QStringLiteral("create role %1 nologin").arg(role)));
    super->exec(Sql() << "call GrantExchange(" << role << ")");
    // The superuser connection acts as the new role from here on, so every run below gets only the
    // rights GrantExchange gave it.
    super->exec(Sql::text(QStringLiteral("set role %1").arg(role)));
    const auto run = [&](const char *sql) {
        try {
            super->exec(Sql(sql));
            return QString();
        } catch (const DbError &e) {
            return e.message();
        }
    };
    EXPECT_EQ(run("call CreateRefreshTmpTables(0, null)"), QString());
    EXPECT_EQ(run("insert into Tmp_Main_Svr_Items (ID, Code, Description1, Price1, CurrAvgCost, Enabled, TaxID) "
                  "values (2, 'DOIS', 'DOIS', 10, 5, 1, 1), (900, 'NOVO900', 'NOVO', 3, 1, 1, 1)"),
              QString());
    EXPECT_EQ(run("insert into Tmp_Main_Svr_Wh_Item (WhID, ItemID, Qty, Cost, Price) values (1, 2, 1, 5, 10), (1, 900, 1, 1, 3)"),
              QString());
    // The role owns nothing, yet it can fill the staging tables and run the whole refresh.
    EXPECT_EQ(run("call RefreshMainData()"), QString());
    EXPECT_EQ(run("truncate _Tmp_ImportOrigin, _Tmp_SaleFromAccess, _Tmp_ExpensesFromAccess"), QString());
    EXPECT_EQ(run("insert into _Tmp_ImportOrigin (InstallationID, ShopName) values ('OTHER', 'OUTRA')"), QString());
    EXPECT_EQ(run("insert into _Tmp_SaleFromAccess (HeaderID, LineID, Date, AccountID, Operator, JobID, WHID, InvoiceTypeID, "
                  "ItemID, Qty, SellingPrice) values (1, 1, current_date - 3, 10, 'Caixa', 1, 1, 1, 900, 1, 3)"),
              QString());
    EXPECT_EQ(run("call PROCESS_Imported_Transactions(1)"), QString());
    super->exec(Sql("reset role"));
    // One imported header and item 900's price of 3.00 show the role's refresh and import took
    // effect.
    EXPECT_EQ(scalar("select count(*) from Header where OriginID is not null").toInt(), 1);
    EXPECT_EQ(scalar("select Price::text from Wh_Item where WhID = 1 and ItemID = 900").toString(), QStringLiteral("3.00"));
    // and no more: it cannot read the operators' passwords nor change them
    super->exec(Sql::text(QStringLiteral("set role %1").arg(role)));
    // The role may neither read nor change the operators' passwords: both attempts fail with
    // "permission denied".
    EXPECT_TRUE(run("select Pass from \"user\"").contains(QStringLiteral("permission denied")));
    EXPECT_TRUE(run("update \"user\" set Pass = ''").contains(QStringLiteral("permission denied")));
    super->exec(Sql("reset role"));
    // drop owned by removes the role's privileges so the role itself can then be dropped.
    super->exec(Sql::text(QStringLiteral("drop owned by %1; drop role %1").arg(role)));
}
