/*
 * Returns, for each kind of exchange file, the statements that build its empty tables, to be
 * passed to ExchangeFile::createTables. The layouts share several table names (Item, Family, Job,
 * MainAccount, Account, Warehouse, Wh_Item, ItemBarcode) but not always the same columns, order or
 * types. From the header's field notes, a declaration such as decimal(18,4) gives a column of size
 * 18 and scale 4, and nvarchar(25) gives size 25: these are the limits a written value is checked
 * against.
 */
#include "ExchangeLayouts.h"

namespace ExchangeLayouts {

// Sales_1 repeats every column of Sales (Date through SellingPrice), adding HeaderID and LineID,
// the note and reference texts, HashCode, Sys_Code and the tax columns. Origin has no key column.
QStringList SalesFile()
{
    // Identifiers are 32-bit (int) where the first layout had smallint; every table and column
    // keeps its name and place, so a reader of that layout still reads these files. Expenses
    // carry their number at this shop (ExpenseID) and Origin names the shop that wrote the file:
    // the import knows each document by them.
    return {
        QStringLiteral("Create table Sales       ([Date] smalldatetime, AccountID int , [User]   nvarchar(25) , JobID int   ,  WHID  int    , InvoiceTypeID int, ItemID int, Qty decimal(18,4), SellingPrice decimal(18,4))"),
        QStringLiteral("Create table Expenses    ([Date] smalldatetime, TransTypeID int , AccountID int , [Value] Decimal(18,4), Notes  nvarchar(100), [User] nvarchar(25),WhID int, ExpenseID int)"),
        QStringLiteral("Create table Sales_1     (HeaderID Int, [Note]  nvarchar(100), [Note1]  nvarchar(100),[Note2]  nvarchar(100),[Note3]  nvarchar(100), [Reference]  nvarchar(50),     LineID Int, [Date] smalldatetime, AccountID int , [User]   nvarchar(25) , JobID int   ,  WHID  int    , InvoiceTypeID int, ItemID int, Qty decimal(18,4), SellingPrice decimal(18,4),HashCode nvarchar(250),Sys_Code nvarchar(50),OfficePrice decimal(18,4),TaxPercentage decimal(18,4),TaxAmount decimal(18,4),TaxCode nvarchar(25),TaxType nvarchar(25),MotivoIsencao nvarchar(255))"),
        QStringLiteral("Create table InvoicePayments (InvoiceID INT,  DebitorId int, CreditorID int, Amount  decimal(18,4),PaymentTypeID int)"),
        QStringLiteral("Create table Origin (InstallationID nvarchar(36), ShopName nvarchar(100), [Day] smalldatetime)"),
    };
}

QStringList ItemFile()
{
    // Wh_Item here declares Preco, Custo and Qtd as int, so values written to this file are
    // checked against whole-number columns, while the master data file declares the same columns
    // decimal(18,4).
    return {
        QStringLiteral("Create table Item(ID int,Code nvarchar(50),Name nvarchar(100),Pack nvarchar(25),Price decimal(18,4),Cost  decimal(18,4),FamilyID int,[Enabled] bit)"),
        QStringLiteral("Create table Family(ID int,Name nvarchar(100))"),
        QStringLiteral("Create table Job(ID int, Name nvarchar(100))"),
        QStringLiteral("Create table MainAccount(ID int, Name nvarchar(100))"),
        QStringLiteral("Create table Account(ID int, Name nvarchar(100),AccountTypeID Int,[Active] Bit)"),
        QStringLiteral("Create table Warehouse(ID int, Code nvarchar(25), Name nvarchar(100))"),
        QStringLiteral("Create table Wh_Item(WhID int, ItemID int , Preco int ,Custo int, Qtd int)"),
        QStringLiteral("Create table ItemBarcode(ID int, ItemID int , Barcode nvarchar(100))"),
    };
}

// Shared tables differ from the item file's: Item gains description, reference, colour, guarantee
// and tax columns, and Warehouse gains MaxDiscount. Wh_Item orders its columns QtD, Custo, Preco
// and ItemBarcode spells BarCode; ExchangeTableReader::value finds a column by name without regard
// to case, so a reader that goes by name is not affected by this. Config holds a single smallint
// column.
QStringList MasterDataFile()
{
    // The head office keeps prices and costs per warehouse exact here (the item file's are whole
    // numbers).
    return {
        QStringLiteral("Create table Item(ID int, Code nvarchar(50), Name nvarchar(100), Description2 nvarchar(255), Reference nvarchar(100), ColorID int, Pack nvarchar(25), Price decimal(18,4), Cost decimal(18,4), FamilyID int, [Enabled] bit, Guarantee smallint, GuaranteeDays int, TaxID int)"),
        QStringLiteral("Create table Job(ID int, Name nvarchar(100))"),
        QStringLiteral("Create table Color(ID int, Name nvarchar(100), ColorData nvarchar(100))"),
        QStringLiteral("Create table Family(ID int, Name nvarchar(100))"),
        QStringLiteral("Create table MainAccount(ID int, Name nvarchar(100))"),
        QStringLiteral("Create table Account(ID int, Name nvarchar(100), AccountTypeID int, [Active] bit)"),
        QStringLiteral("Create table Warehouse(ID int, Code nvarchar(25), Name nvarchar(100), MaxDiscount decimal(18,4))"),
        QStringLiteral("Create table Wh_Item(WhID int, ItemID int, QtD decimal(18,4), Custo decimal(18,4), Preco decimal(18,4))"),
        QStringLiteral("Create table ItemBarcode(ID int, ItemID int, BarCode nvarchar(100))"),
        QStringLiteral("Create table Organisation(Name nvarchar(100), Contribuinte nvarchar(50), Logo LongBinary)"),
        QStringLiteral("Create table BankAccounts(ID int, BankName nvarchar(100), AccountNumber nvarchar(100))"),
        QStringLiteral("Create table TaxTableEntry(ID int, Codigo nvarchar(25), Tipo nvarchar(25), Descr nvarchar(255), Pais nvarchar(10), Percentagem decimal(18,4), Montante decimal(18,4), Expiration datetime, TaxTypeID int)"),
        QStringLiteral("Create table Config(ApplyIVA smallint)"),
    };
}

// A single table whose ReportData column is declared LongBinary, the same type name that
// Organisation.Logo uses in the master data file.
QStringList ReportsFile() { return {QStringLiteral("Create table Reports (ID INT,  Name nvarchar(100),ReportData LongBinary)")}; }

} // namespace ExchangeLayouts
