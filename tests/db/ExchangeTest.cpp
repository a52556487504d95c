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
        DemoDbTest::SetUp();
        exec("call SetDate()");
        const TestCluster &cluster = TestCluster::get();
        Sql office;
        office << "update Config set HeadOffice_DB_Name = " << cluster.officeDb;
        exec(office);
        officeAddress = QStringLiteral("%1:%2\r\n").arg(cluster.host).arg(cluster.port); // as OfficeIP.txt may hold it
    }

    /// Adds rows to a staging table through an updatable result, as the file refresh and the
    /// sales import do.
    void stage(const char *table, const QList<QVariantMap> &rows)
    {
        Recordset rs = query(Sql::text(QStringLiteral("select * from %1").arg(QLatin1String(table))));
        for (const QVariantMap &row : rows) {
            rs.addNew();
            for (auto it = row.begin(); it != row.end(); ++it)
                rs.setField(it.key(), it.value());
        }
        rs.updateBatch();
    }

    QString officeAddress;
};

TEST_F(ExchangeTest, NetworkRefreshBringsTheOfficeMasterDataThroughTheForeignServer)
{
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
    ASSERT_TRUE(adapter().Exec(batch, error, ignored, true, 5)) << error.toStdString();

    EXPECT_EQ(scalar("select Code from Item where ID = 276").toString(), QStringLiteral("000276")) << "new office item";
    EXPECT_EQ(scalar("select count(*) from ItemBarCode where BarCode = '5601234002768'").toInt(), 1);
    EXPECT_EQ(scalar("select count(*) from WH where ID = 4 and Active is null").toInt(), 1) << "new warehouses arrive disabled";
    EXPECT_EQ(scalar("select count(*) from WH where Active = 1").toInt(), 3) << "the shop's own choice stays";
    EXPECT_EQ(scalar("select Active from Account where ID = 18").toInt(), 1);
    EXPECT_EQ(scalar("select count(*) from TaxTableEntry").toInt(), 3);
    EXPECT_EQ(scalar("select count(*) from BankAccounts where ID = 5").toInt(), 1);
    EXPECT_EQ(scalar("select MulticaixaDefault from BankAccounts where ID = 1").toInt(), 1);

    const Decimal newPrice = Decimal::fromVariant(scalar("select Price from Wh_Item where WhID = 1 and ItemID = 1"));
    EXPECT_GT(newPrice, oldPrice);
    Recordset changed = query("select * from ReadChangedPrices() where ItemID = 1 and WhID = 1");
    ASSERT_EQ(changed.recordCount(), 1);
    changed.moveFirst();
    EXPECT_EQ(changed.decimal("OldPrice"), oldPrice);
    EXPECT_EQ(changed.decimal("NewPrice"), newPrice);
    EXPECT_GE(scalar("select count(*) from ReadChangedPrices() where Code <= '000010'").toInt(), 30);

    // a local item made afterwards gets a number after the office's
    const QList<qint32> ids = [&] {
        (void)adapter().query("select 1");
        return announcedIds(callOf("AddItem", {QStringLiteral("LOCAL1"), QStringLiteral("LOCAL"), 1}));
    }();
    ASSERT_EQ(ids.size(), 1);
    EXPECT_GT(ids.first(), 430);
}

TEST_F(ExchangeTest, AnUnreachableOfficeIsReportedAndChangesNothing)
{
    const int items = scalar("select count(*) from Tmp_Main_Svr_Items").toInt();
    QString error;
    qint32 ignored = 0;
    // a port nobody listens on
    const QList<Sql> batch{callOf("CreateRefreshTmpTables", {1, QStringLiteral("127.0.0.1:1")}), Sql("call RefreshMainData()")};
    EXPECT_FALSE(adapter().Exec(batch, error, ignored, true, 5));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Nao foi possivel ler os dados do escritorio"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("password"), Qt::CaseInsensitive));
    EXPECT_EQ(scalar("select count(*) from Tmp_Main_Svr_Items").toInt(), items);
    EXPECT_EQ(failureOf([&] { exec(callOf("RegOfficeSvr", {QStringLiteral("  ")})); }),
              QStringLiteral("O endereco do escritorio \"  \" nao e valido."));
}

TEST_F(ExchangeTest, FileRefreshMergesStagedRowsAndStillSeesThePricesItEmptied)
{
    exec("call CreateRefreshTmpTables(0, null)");
    const Decimal oldPrice = Decimal::fromVariant(scalar("select Price from Wh_Item where WhID = 1 and ItemID = 2"));
    // the file's items: item 2 and 3 swap their codes; item 500 is new and takes the code of a
    // shop-made item
    exec("update Config set Managed = 0");
    (void)adapter().query("select 1");
    const QList<qint32> local = announcedIds(callOf("AddItem", {QStringLiteral("F500"), QStringLiteral("LOCAL"), 1}));
    ASSERT_EQ(local.size(), 1);
    stage("Tmp_Main_Svr_Items",
          {{{"ID", 2}, {"Code", QStringLiteral("000003")}, {"Description1", QStringLiteral("DOIS")}, {"Packing", QStringLiteral("UN")},
            {"Price1", 10}, {"CurrAvgCost", 5}, {"ItemFamilyID", 1}, {"Enabled", true}, {"TaxID", 2}},
           {{"ID", 3}, {"Code", QStringLiteral("000002")}, {"Description1", QStringLiteral("TRES")}, {"Price1", 10},
            {"CurrAvgCost", 5}, {"ItemFamilyID", 77}, {"Enabled", -1}, {"TaxID", 1}},
           {{"ID", 500}, {"Code", QStringLiteral("F500")}, {"Description1", QStringLiteral("DO ESCRITORIO")}, {"Price1", 10},
            {"CurrAvgCost", 5}, {"ItemFamilyID", 1}, {"Enabled", 0}}});
    exec("truncate table Wh_Item"); // as the program does when the file has prices
    stage("Tmp_Main_Svr_Wh_Item", {{{"WhID", 1}, {"ItemID", 2}, {"Qty", 5}, {"Cost", 5}, {"Price", (oldPrice + Decimal(20)).toVariant()}},
                                   {{"WhID", 1}, {"ItemID", 500}, {"Qty", 1}, {"Cost", 5}, {"Price", 99.999}}});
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
    EXPECT_TRUE(items.isNull("FamilyID")) << "an unknown family is dropped";
    EXPECT_EQ(items.number("Enabled"), 1) << "-1 counts as true";
    items.moveNext();
    EXPECT_EQ(items.number("Enabled"), 0);
    Sql renamed;
    renamed << "select Code from Item where ID = " << local.first();
    EXPECT_EQ(scalar(renamed).toString(), QStringLiteral("F500-L%1").arg(local.first()));

    EXPECT_EQ(scalar("select count(*) from Wh_Item").toInt(), 2);
    EXPECT_DOUBLE_EQ(scalar("select Price from Wh_Item where ItemID = 500").toDouble(), 100);
    Recordset changed = query("select * from ReadChangedPrices() where ItemID = 2");
    ASSERT_EQ(changed.recordCount(), 1);
    changed.moveFirst();
    EXPECT_EQ(changed.decimal("OldPrice"), oldPrice);
    EXPECT_EQ(changed.decimal("NewPrice"), oldPrice + Decimal(20));
    EXPECT_EQ(scalar("select count(*) from Wh_Item_PriceBeforeRefresh").toInt(), 0);

    EXPECT_EQ(scalar("select ApplyIVA from Config").toInt(), 0);
    EXPECT_EQ(scalar("select CompanyName from Config").toString(), QStringLiteral("NOVA EMPRESA"));

    // empty staging leaves the live tables alone
    exec("call CreateRefreshTmpTables(0, null)");
    exec("call RefreshMainData()");
    EXPECT_EQ(scalar("select count(*) from Wh_Item").toInt(), 2);
    EXPECT_GT(scalar("select count(*) from ItemBarCode").toInt(), 0);

    // two office items with one code cannot both be taken
    stage("Tmp_Main_Svr_Items", {{{"ID", 600}, {"Code", QStringLiteral("DUP")}, {"Description1", QStringLiteral("A")}},
                                 {{"ID", 601}, {"Code", QStringLiteral("DUP")}, {"Description1", QStringLiteral("B")}}});
    EXPECT_EQ(failureOf([&] { exec("call RefreshMainData()"); }),
              QStringLiteral("Os dados do escritorio tem o codigo \"DUP\" em dois produtos (600 e 601)."));
}

TEST_F(ExchangeTest, ABulkLoadMergesAsRowByRowAndPutsTheKeysAndIndexesBack)
{
    // what the merge sets aside and makes again
    const Sql layout("select string_agg(d, ' | ' order by d) from ("
                     "select conname || ' ' || pg_get_constraintdef(oid) as d from pg_constraint"
                     " where conrelid in ('item'::regclass, 'wh_item'::regclass, 'pricechange'::regclass)"
                     " union all select pg_get_indexdef(indexrelid) from pg_index"
                     " where indrelid in ('item'::regclass, 'wh_item'::regclass, 'pricechange'::regclass)) x");
    const QString before = scalar(layout).toString();
    const auto indexId = [&](const QString &index) {
        Sql q;
        q << "select to_regclass(" << index << ")::oid::bigint";
        return scalar(q).toLongLong();
    };
    const qint64 grams = indexId(QStringLiteral("item_shortgrams"));
    const qint64 changes = indexId(QStringLiteral("pricechange_item"));
    const Decimal oldPrice = Decimal::fromVariant(scalar("select Price from Wh_Item where WhID = 1 and ItemID = 2"));

    // more new items than the shop has, prices only for them and item 2 (the file emptied Wh_Item),
    // more price changes than were recorded before
    exec("call CreateRefreshTmpTables(0, null)");
    exec("insert into Tmp_Main_Svr_Items (ID, Code, Description1, Price1, CurrAvgCost, ItemFamilyID, ColorID, Enabled) "
         "select g, 'Bk' || g, 'GRANEL ' || g, 2, 1, 1, 2, 1 from generate_series(1001, 1400) g");
    exec("insert into Tmp_Main_Svr_Wh_Item (WhID, ItemID, Qty, Cost, Price) "
         "select 1, g, 3, 1, 2 from generate_series(1001, 1400) g "
         "union all select 1, 2, 5, 5, Price + 20 from Wh_Item where WhID = 1 and ItemID = 2");
    exec("truncate table Wh_Item");
    QString error;
    qint32 ignored = 0;
    ASSERT_TRUE(adapter().Exec(QList<Sql>{Sql("set local tillbook.refresh_bulk_rows = 1"), Sql("call RefreshMainData()")},
                               error, ignored, true, 5))
        << error.toStdString();

    EXPECT_NE(indexId(QStringLiteral("item_shortgrams")), grams) << "items loaded in bulk";
    EXPECT_NE(indexId(QStringLiteral("pricechange_item")), changes) << "price changes recorded in bulk";
    EXPECT_EQ(scalar(layout).toString(), before);
    EXPECT_EQ(scalar("select count(*) from Item where Code like 'BK%' and FamilyID = 1 and ColorID = 2").toInt(), 400);
    EXPECT_EQ(scalar("select count(*) from Item where dbo.ShortGrams(Code, Name) @> array['k1']").toInt(), 400)
        << "the grams of the new items are searchable";
    EXPECT_EQ(scalar("select count(*) from Wh_Item").toInt(), 401);
    Recordset changed = query("select * from ReadChangedPrices() where ItemID = 2");
    ASSERT_EQ(changed.recordCount(), 1);
    changed.moveFirst();
    EXPECT_EQ(changed.decimal("OldPrice"), oldPrice);
    EXPECT_EQ(changed.decimal("NewPrice"), oldPrice + Decimal(20));
    EXPECT_EQ(scalar("select count(*) from Wh_Item_PriceBeforeRefresh").toInt(), 0);
    // the keys hold again
    EXPECT_FALSE(failureOf([&] { exec("insert into Wh_Item (WhID, ItemID) values (1, 999999)"); }).isEmpty());
    EXPECT_FALSE(failureOf([&] { exec("update Item set FamilyID = 999999 where ID = 1001"); }).isEmpty());
}

TEST_F(ExchangeTest, ImportingTheSameSalesTwiceCountsThemOnce)
{
    const QDateTime day(QDate::currentDate().addDays(-5), QTime(0, 0));
    const double stockBefore = scalar("select Qty from Wh_Item where WhID = 2 and ItemID = 1").toDouble();
    const QList<QVariantMap> sales{
        {{"Date", day}, {"AccountID", 10}, {"Operator", QStringLiteral("Caixa")}, {"JobID", 1}, {"WHID", 2},
         {"InvoiceTypeID", 1}, {"ItemID", 1}, {"Qty", 2}, {"SellingPrice", 100}},
        {{"Date", day}, {"AccountID", 10}, {"Operator", QStringLiteral("Caixa")}, {"JobID", 1}, {"WHID", 2},
         {"InvoiceTypeID", 1}, {"ItemID", 1}, {"Qty", 2}, {"SellingPrice", 100}}, // the same line twice: two sales
        {{"Date", day}, {"AccountID", 10}, {"Operator", QStringLiteral("Desconhecido")}, {"JobID", 1}, {"WHID", 2},
         {"InvoiceTypeID", 1}, {"ItemID", 51}, {"Qty", 1}, {"SellingPrice", 500}},
    };
    const QList<QVariantMap> expenses{
        {{"Date", day}, {"AccountID", 2}, {"Value", 1000}, {"Note", QStringLiteral("Taxi")}, {"User", QStringLiteral("Caixa")},
         {"WhID", 2}, {"TransTypeID", 1}},
    };
    const auto import = [&](const QList<QVariantMap> &s, const QList<QVariantMap> &e) {
        exec("Truncate table _Tmp_SaleFromAccess");
        stage("_Tmp_SaleFromAccess", s);
        exec("Truncate table _Tmp_ExpensesFromAccess");
        if (!e.isEmpty())
            stage("_Tmp_ExpensesFromAccess", e);
        QString error;
        qint32 ignored = 0;
        EXPECT_TRUE(adapter().Exec(callOf("PROCESS_Imported_Transactions", {1}), error, ignored, true, 5)) << error.toStdString();
    };
    Sql linesOfDay;
    linesOfDay << "select count(*) from VwFullInvoice where Date = " << day.date();
    Sql expensesOfDay;
    expensesOfDay << "select count(*) from Expenses where Date = " << day.date();

    import(sales, expenses);
    EXPECT_EQ(scalar(linesOfDay).toInt(), 3);
    EXPECT_EQ(scalar(expensesOfDay).toInt(), 1);
    Sql invoices;
    invoices << "select string_agg(UserName || ':' || Total, ',' order by UserName) from VwHeader where Date = " << day.date();
    EXPECT_EQ(scalar(invoices).toString(), QStringLiteral("Administrador:500.00,Caixa:456.00"))
        << "one invoice per operator; an unknown operator's sales go to the importing one";
    EXPECT_DOUBLE_EQ(scalar("select Qty from Wh_Item where WhID = 2 and ItemID = 1").toDouble(), stockBefore - 4);

    import(sales, expenses);
    EXPECT_EQ(scalar(linesOfDay).toInt(), 3) << "the same file again adds nothing";
    EXPECT_EQ(scalar(expensesOfDay).toInt(), 1);

    // a later file of the same day holds the earlier sales and one more
    QList<QVariantMap> more = sales;
    more << sales.first();
    import(more, {});
    EXPECT_EQ(scalar(linesOfDay).toInt(), 4);
    EXPECT_DOUBLE_EQ(scalar("select Qty from Wh_Item where WhID = 2 and ItemID = 1").toDouble(), stockBefore - 6);

    // a file naming an item this shop does not have is refused whole
    QList<QVariantMap> unknown{sales.first()};
    unknown.first()["ItemID"] = 9999;
    exec("Truncate table _Tmp_SaleFromAccess");
    stage("_Tmp_SaleFromAccess", unknown);
    EXPECT_EQ(failureOf([&] { exec(callOf("PROCESS_Imported_Transactions", {1})); }),
              QStringLiteral("O produto 9999 do ficheiro noa existe nesta loja."));
}
