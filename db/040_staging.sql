-- Staging tables of the head-office exchange, and the head office's tables seen through the
-- foreign server office_svr.
--
-- The program fills the staging tables row by row through updatable results, so each has a key
-- of its own (StageID) that it never writes; the merge decides what duplicates mean. Column
-- types are generous: the values arrive as the exchange file holds them.

create table Tmp_Main_Svr_Items (
    StageID integer generated always as identity primary key,
    ID integer,
    Code text,
    Description1 text,
    Description2 text,
    Reference text,
    ColorID integer,
    Packing text,
    Price1 numeric,
    CurrAvgCost numeric,
    ItemFamilyID integer,
    Enabled smallint,
    Guarantee smallint,
    GuaranteeDays integer,
    TaxID integer
);

create table Tmp_Main_Svr_Job (
    StageID integer generated always as identity primary key,
    ID integer,
    Name text
);

create table Tmp_Main_Svr_Color (
    StageID integer generated always as identity primary key,
    ID integer,
    Name text,
    ColorData text
);

create table Tmp_Main_Svr_Family (
    StageID integer generated always as identity primary key,
    ID integer,
    Name text
);

-- The head office's account types.
create table Tmp_Main_Svr_Main_Account (
    StageID integer generated always as identity primary key,
    ID integer,
    Name text
);

create table Tmp_Main_Svr_Account (
    StageID integer generated always as identity primary key,
    ID integer,
    Name text,
    AccountTypeID integer,
    Enabled smallint
);

create table Tmp_Main_Svr_Wh (
    StageID integer generated always as identity primary key,
    ID integer,
    Code text,
    Name text,
    MaxDiscount numeric
);

create table Tmp_Main_Svr_Wh_Item (
    StageID integer generated always as identity primary key,
    WhID integer,
    ItemID integer,
    Qty numeric,
    Cost numeric,
    Price numeric
);

create table Tmp_Main_Svr_ItemBarCode (
    StageID integer generated always as identity primary key,
    ID integer,
    ItemID integer,
    BarCode text
);

create table Tmp_Main_Svr_Organisaction (
    StageID integer generated always as identity primary key,
    Name text,
    Contribuinte text,
    Logo bytea
);

create table Tmp_Main_Svr_BankAccounts (
    StageID integer generated always as identity primary key,
    ID integer,
    BankName text,
    AccountNumber text
);

create table _TmpImportedConfig (
    StageID integer generated always as identity primary key,
    ApplyIVA smallint
);

-- Sales and expenses read from another installation's sales file.
create table _Tmp_SaleFromAccess (
    StageID integer generated always as identity primary key,
    Date timestamp,
    AccountID integer,
    Operator text,
    JobID integer,
    WHID integer,
    InvoiceTypeID integer,
    ItemID integer,
    Qty numeric,
    SellingPrice numeric
);

create table _Tmp_ExpensesFromAccess (
    StageID integer generated always as identity primary key,
    Date timestamp,
    AccountID integer,
    Value numeric,
    Note text,
    "user" text,
    WhID integer,
    TransTypeID integer
);

-- What the sales import has already turned into documents: for each distinct imported row
-- (Kind 'S' sale line, 'E' expense; Key = md5 of its values) how many copies of it were
-- imported, so that importing the same file again adds nothing and a later file of the same
-- day adds only what is new.
create table ImportLedger (
    Kind char(1) not null,
    Key text not null,
    Imported integer not null,
    primary key (Kind, Key)
);

-- The head office's master tables, through postgres_fdw. The server office_svr and the user
-- mapping are made at provisioning; RegOfficeSvr points the server at the office's address.
alter server office_svr options (add fetch_size '10000');

create schema office;

create foreign table office.Item (
    ID integer, Code text, Name text, Description2 text, Reference text, ColorID integer,
    Pack text, Price numeric, Cost numeric, FamilyID integer, Enabled smallint,
    Guarantee smallint, GuaranteeDays integer, TaxID integer
) server office_svr options (schema_name 'public', table_name 'item');

create foreign table office.Job (ID integer, Name text)
    server office_svr options (schema_name 'public', table_name 'job');

create foreign table office.Color (ID integer, Name text, ColorData text)
    server office_svr options (schema_name 'public', table_name 'color');

create foreign table office.Family (ID integer, Name text)
    server office_svr options (schema_name 'public', table_name 'family');

create foreign table office.MainAccount (ID integer, Name text)
    server office_svr options (schema_name 'public', table_name 'mainaccount');

create foreign table office.Account (ID integer, Name text, AccountTypeID integer, Active smallint)
    server office_svr options (schema_name 'public', table_name 'account');

create foreign table office.Warehouse (ID integer, Code text, Name text, MaxDiscount numeric)
    server office_svr options (schema_name 'public', table_name 'warehouse');

create foreign table office.Wh_Item (WhID integer, ItemID integer, QtD numeric, Custo numeric, Preco numeric)
    server office_svr options (schema_name 'public', table_name 'wh_item');

create foreign table office.ItemBarcode (ID integer, ItemID integer, BarCode text)
    server office_svr options (schema_name 'public', table_name 'itembarcode');

create foreign table office.Organisation (Name text, Contribuinte text, Logo bytea)
    server office_svr options (schema_name 'public', table_name 'organisation');

create foreign table office.BankAccounts (ID integer, BankName text, AccountNumber text)
    server office_svr options (schema_name 'public', table_name 'bankaccounts');

create foreign table office.TaxTableEntry (
    ID integer, Codigo text, Tipo text, Descr text, Pais text, Percentagem numeric,
    Montante numeric, Expiration date, TaxTypeID integer
) server office_svr options (schema_name 'public', table_name 'taxtableentry');

create foreign table office.Config (ApplyIVA smallint)
    server office_svr options (schema_name 'public', table_name 'config');
