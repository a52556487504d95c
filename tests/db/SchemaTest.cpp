// The shop database's contract: the objects the screens call exist with the columns they read.
#include "DbCalls.h"
#include "TestDatabase.h"

#include <QDate>

class SchemaTest : public DbTest {};

TEST_F(SchemaTest, EveryViewHasTheColumnsItsScreensRead)
{
    const struct {
        const char *view;
        QStringList columns;
    } contracts[] = {
        {"VwWhItem", {"ID", "WhID", "Code", "Name", "Pack", "Price", "Cost", "Enabled", "IVAPercent", "Wh", "FamilyID"}},
        {"VwFullInvoice", {"ID", "Date", "InvoiceTypeID", "AccountID", "JobID", "WhID", "ContactName", "Note", "Total",
                           "Cambio", "Note1", "Note2", "Note3", "LineID", "Code", "Name", "Qty", "OfficePrice",
                           "SellingPrice", "TaxPercentage", "CodigoSystema", "UserName"}},
        {"VwInvoicePayments", {"InvoiceID", "PaymentTypeID", "PaymentType", "DebitorID", "BankName", "AccountNumber", "Amount"}},
        {"VwHeader", {"ID", "Date", "InvoiceTypeName", "CodigoSystema", "AccountName", "JobName", "WhName", "ContactName",
                      "Note", "Total", "UserName"}},
        {"VwExpense", {"ID", "Date", "TransType", "AccountName", "Value", "Note", "WhName", "UserName", "AccountID", "WhID"}},
        {"VwProforma", {"ID", "ClientName", "Note", "ItemID", "Code", "Name", "Pack", "Qty", "Price"}},
        {"VwFullIBTOrder", {"ID", "Date", "ToWHID", "ToWhName", "Note", "ItemID", "ItemCode", "ItemName", "Qty"}},
        {"VwRelatorioDeVenda", {"ARMAZEM", "Job", "Family", "Code", "Descr", "Pack", "SellingPrice", "Qty", "WHID", "Date"}},
        {"VwVendaPorCaixa", {"ID", "UserID", "Date"}},
        {"Vw_Sale_To_Export", {"Date", "AccountID", "User", "JobID", "WHID", "InvoiceTypeID", "ItemID", "Qty", "SellingPrice"}},
        {"Vw_Sale_To_Export_By_ID", {"HeaderID", "Note", "Note1", "Note2", "Note3", "Reference", "LineID", "Date",
                                     "AccountID", "User", "JobID", "WHID", "InvoiceTypeID", "ItemID", "Qty",
                                     "SellingPrice", "HashCode", "Sys_Code", "OfficePrice", "TaxPercentage",
                                     "TaxAmount", "TaxCode", "TaxType", "MotivoIsencao"}},
        {"Vw_Expense_To_Export", {"Date", "TransTypeID", "AccountID", "Value", "Note", "User", "WhID"}},
        {"ReadChangedPrices()", {"Code", "Name", "Pack", "Wh", "OldPrice", "NewPrice", "ChangedAt"}},
    };
    for (const auto &c : contracts) {
        Recordset rs = query(Sql::text(QStringLiteral("select * from %1 limit 0").arg(QLatin1String(c.view))));
        for (const QString &column : c.columns)
            EXPECT_TRUE(rs.hasField(column)) << c.view << " lacks " << column.toStdString();
    }
}

TEST_F(SchemaTest, TheTablesTheScreensWriteHaveTheirColumns)
{
    const struct {
        const char *table;
        QStringList columns;
    } contracts[] = {
        {"Config", {"ApplyIVA", "ShowComplexInvoiceOption", "Managed", "Enabled", "Major", "Minor", "Revision",
                    "UpdateRequired", "defaccountid", "DefWHID", "SvrDate", "CompanyName", "Contribuinte", "Address",
                    "Tel", "Tel1", "Tel2", "Fax", "WarehouseName", "Proforma_Label", "Invoice_Label", "Logo",
                    "ExchangeRate", "PreventTransactions", "DataUpToDate", "ElectronicBalanceStartCode",
                    "ElectronicBalanceLength", "HeadOffice_DB_Name"}},
        {"\"user\"", {"ID", "Name", "Pass", "IsAdmin", "Enabled", "IsCaixer", "DefaultWhID", "AllowMultiWh",
                      "CanEditItemPrice", "CanEditInvoicePrice", "CanEditItemInfo", "CanMakeInvoice", "CanMakeExpense",
                      "CanConfigure", "ViewSalesFromDateToDate", "CanAddNewtem", "CanMakePurchase", "CanAddNewAccount",
                      "UnlimitedDiscount", "CanConfirmOfficeInvoice"}},
        {"User_InvoiceType", {"UserID", "InvoiceTypeID"}},
        {"InvoiceType", {"ID", "Name"}},
        {"Account", {"ID", "Name", "AccounTypeID", "Active"}},
        {"AccountType", {"ID", "Name"}},
        {"WH", {"ID", "Code", "Name", "Active"}},
        {"BankAccounts", {"ID", "BankName", "AccountNumber", "Active", "MulticaixaDefault"}},
        {"Item", {"ID", "Code", "Name", "Pack", "Price", "Cost", "FamilyID", "Enabled"}},
        {"Wh_Item", {"WhID", "ItemID", "Qty", "Cost", "Price"}},
        {"ItemBarCode", {"ID", "ItemID", "BarCode"}},
        {"Header", {"ID", "Date", "ContactName", "WhID", "JobID", "UserID", "InvoiceTypeID", "Total"}},
        {"InvoicePayments", {"InvoiceID", "DebitorId", "CreditorID", "Amount", "PaymentTypeID"}},
        {"Expenses", {"ID", "AccountID", "Value", "Note", "UserID", "WhID", "TransTypeID", "Inv_Date_Time"}},
        {"Proforma", {"ID", "Date", "ClientName", "Note", "Note1", "Note2", "Note3"}},
        {"ProformaDetail", {"ID", "ProformaID", "ItemID", "Qty", "Price"}},
        {"Reports", {"ID", "Name", "Data"}},
        {"TaxTableEntry", {"ID", "Codigo", "Tipo", "Descr", "Pais", "Percentagem", "Montante", "Expiration", "TaxTypeID"}},
        {"Tmp_Main_Svr_Items", {"ID", "Code", "Description1", "Description2", "Reference", "ColorID", "Packing", "Price1",
                                "CurrAvgCost", "ItemFamilyID", "Enabled", "Guarantee", "GuaranteeDays", "TaxID"}},
        {"Tmp_Main_Svr_Job", {"ID", "Name"}},
        {"Tmp_Main_Svr_Color", {"ID", "Name", "ColorData"}},
        {"Tmp_Main_Svr_Family", {"ID", "Name"}},
        {"Tmp_Main_Svr_Main_Account", {"ID", "Name"}},
        {"Tmp_Main_Svr_Account", {"ID", "Name", "AccountTypeID", "Enabled"}},
        {"Tmp_Main_Svr_Wh", {"ID", "Code", "Name", "MaxDiscount"}},
        {"Tmp_Main_Svr_Wh_Item", {"WhID", "ItemID", "Qty", "Cost", "Price"}},
        {"Tmp_Main_Svr_ItemBarCode", {"ID", "ItemID", "BarCode"}},
        {"Tmp_Main_Svr_Organisaction", {"Name", "Contribuinte", "Logo"}},
        {"Tmp_Main_Svr_BankAccounts", {"ID", "BankName", "AccountNumber"}},
        {"_TmpImportedConfig", {"ApplyIVA"}},
        {"_Tmp_SaleFromAccess", {"Date", "AccountID", "Operator", "JobID", "WHID", "InvoiceTypeID", "ItemID", "Qty", "SellingPrice"}},
        {"_Tmp_ExpensesFromAccess", {"Date", "AccountID", "Value", "Note", "User", "WhID", "TransTypeID"}},
    };
    for (const auto &c : contracts) {
        Recordset rs = query(Sql::text(QStringLiteral("select * from %1 limit 0").arg(QLatin1String(c.table))));
        for (const QString &column : c.columns)
            EXPECT_TRUE(rs.hasField(column)) << c.table << " lacks " << column.toStdString();
    }
}

TEST_F(SchemaTest, SetDatePutsTheBusinessDateIntoConfig)
{
    exec("update Config set SvrDate = '2001-02-03'");
    exec("call SetDate()");
    EXPECT_EQ(scalar("select SvrDate::date from Config").toDate(), QDate::currentDate());
    EXPECT_EQ(scalar("select count(*) from Config").toInt(), 1);
    EXPECT_FALSE(failureOf([&] { exec("insert into Config (ID) values (2)"); }).isEmpty()) << "one row only";
}

TEST_F(SchemaTest, ReferenceRowsTheProgramReliesOn)
{
    EXPECT_EQ(scalar("select Name from InvoiceType where ID = 1").toString(), QStringLiteral("FACTURA DE VENDA"));
    EXPECT_EQ(scalar("select Name from InvoiceType where ID = 2").toString(), QStringLiteral("DEV. DE VENDA"));
    EXPECT_EQ(scalar("select count(*) from PaymentType where ID in (1, 2)").toInt(), 2);
    EXPECT_EQ(scalar("select count(*) from Job where ID = 1").toInt(), 1);
    EXPECT_EQ(scalar("select count(*) from Account where ID = 1").toInt(), 1);
    EXPECT_EQ(scalar("select IsAdmin from \"user\" where ID = 1").toInt(), 1);
    EXPECT_EQ(scalar("select Pass from \"user\" where ID = 1").toString(), QString()) << "no built-in password";
    // identity counters continue after the rows written with their numbers
    exec("insert into Job (Name) values ('NOVO')");
    EXPECT_EQ(scalar("select max(ID) from Job").toInt(), 2);
}

TEST_F(SchemaTest, TheProgramsLoginIsNoSuperuserAndTheOwnerRoleOwnsTheShopsObjects)
{
    const QString owner = TestCluster::get().roles.owner;
    EXPECT_FALSE(scalar("select rolsuper from pg_roles where rolname = current_user").toBool());
    EXPECT_EQ(scalar("select pg_get_userbyid(datdba) from pg_database where datname = current_database()").toString(), owner);
    EXPECT_EQ(scalar(Sql() << "select count(*) from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                              "where n.nspname in ('public', 'dbo', 'office') and c.relkind in ('r', 'v', 'f') "
                              "and pg_get_userbyid(c.relowner) <> " << owner)
                  .toInt(),
              0);
    EXPECT_EQ(scalar("select pg_get_userbyid(srvowner) from pg_foreign_server where srvname = 'office_svr'").toString(), owner);
    EXPECT_EQ(scalar("select count(*) from pg_extension where extname in ('pg_trgm', 'postgres_fdw')").toInt(), 2);
}
