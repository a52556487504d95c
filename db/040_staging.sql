-- Staging tables of the head-office exchange, and the head office's tables seen through the
-- foreign server office_svr.
--
-- The program fills the staging tables (COPY), so each has a key of its own (StageID) that it
-- never writes; the refresh's checks refuse duplicates before anything live changes. The items
-- and their prices per warehouse, a million rows each at a large chain, have only the keys the
-- refresh builds once they are all in (RefreshStaged): keeping a key row by row while they
-- arrive costs more than building it. Column types are generous: the values arrive as the
-- exchange file holds them. The tables are unlogged: what they hold is staged again from its
-- source whenever it is needed.

create unlogged table Tmp_Main_Svr_Items (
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

create unlogged table Tmp_Main_Svr_Job (
    StageID integer generated always as identity primary key,
    ID integer,
    Name text
);

create unlogged table Tmp_Main_Svr_Color (
    StageID integer generated always as identity primary key,
    ID integer,
    Name text,
    ColorData text
);

create unlogged table Tmp_Main_Svr_Family (
    StageID integer generated always as identity primary key,
    ID integer,
    Name text
);

-- The head office's account types.
create unlogged table Tmp_Main_Svr_Main_Account (
    StageID integer generated always as identity primary key,
    ID integer,
    Name text
);

create unlogged table Tmp_Main_Svr_Account (
    StageID integer generated always as identity primary key,
    ID integer,
    Name text,
    AccountTypeID integer,
    Enabled smallint
);

create unlogged table Tmp_Main_Svr_Wh (
    StageID integer generated always as identity primary key,
    ID integer,
    Code text,
    Name text,
    MaxDiscount numeric
);

create unlogged table Tmp_Main_Svr_Wh_Item (
    WhID integer,
    ItemID integer,
    Qty numeric,
    Cost numeric,
    Price numeric
);

create unlogged table Tmp_Main_Svr_ItemBarCode (
    StageID integer generated always as identity primary key,
    ID integer,
    ItemID integer,
    BarCode text
);

create unlogged table Tmp_Main_Svr_Organisaction (
    StageID integer generated always as identity primary key,
    Name text,
    Contribuinte text,
    Logo bytea
);

create unlogged table Tmp_Main_Svr_BankAccounts (
    StageID integer generated always as identity primary key,
    ID integer,
    BankName text,
    AccountNumber text
);

-- The tax table is staged too: live taxes change only with the rest of the merge.
create unlogged table Tmp_Main_Svr_TaxTableEntry (
    StageID integer generated always as identity primary key,
    ID integer,
    Codigo text,
    Tipo text,
    Descr text,
    Pais text,
    Percentagem numeric,
    Montante numeric,
    Expiration date,
    TaxTypeID integer
);

-- A refresh empties and refills these and reads their statistics itself when they are full: the
-- server's cleaner would only take a processor from the merge to vacuum a million fresh rows.
alter table Tmp_Main_Svr_Items set (autovacuum_enabled = false);
alter table Tmp_Main_Svr_Wh_Item set (autovacuum_enabled = false);
alter table Tmp_Main_Svr_ItemBarCode set (autovacuum_enabled = false);

-- What the merge of the staged data has to write (RefreshFindChanges): an item row (WhID Null)
-- or a price and stock row that is new to the shop or differs from the staged one. The merge
-- steps walk it by item.
create unlogged table Tmp_Refresh_Change (
    ItemID integer not null,
    WhID integer,
    New boolean not null,
    Disables boolean not null
);
create index Tmp_Refresh_Change_Item on Tmp_Refresh_Change (ItemID);
alter table Tmp_Refresh_Change set (autovacuum_enabled = false);

create unlogged table _TmpImportedConfig (
    StageID integer generated always as identity primary key,
    ApplyIVA smallint
);

-- Sales and expenses read from another installation's sales file: each sale line with the
-- other installation's document (HeaderID, its number DocNo) and line, each expense with its
-- number there, and the installation itself (_Tmp_ImportOrigin, one row).
create unlogged table _Tmp_ImportOrigin (
    StageID integer generated always as identity primary key,
    InstallationID text,
    ShopName text,
    Day date
);

create unlogged table _Tmp_SaleFromAccess (
    StageID integer generated always as identity primary key,
    HeaderID integer,
    LineID integer,
    DocNo text,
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

-- the import posts the file's documents one by one
create index _Tmp_SaleFromAccess_Header on _Tmp_SaleFromAccess (HeaderID);

create unlogged table _Tmp_ExpensesFromAccess (
    StageID integer generated always as identity primary key,
    ExpenseID integer,
    Date timestamp,
    AccountID integer,
    Value numeric,
    Note text,
    "user" text,
    WhID integer,
    TransTypeID integer
);

-- The installations whose sales this shop imported: each has a series of its own per document
-- type and year ("FT I1-2026/5"), numbered in the order of its days.
create table ImportOrigin (
    ID integer generated by default as identity primary key,
    InstallationID text not null unique,
    ShopName varchar(100)
);

-- What the sales import turned into documents, by the other installation's own numbers: a
-- document or an expense already imported is never imported again.
create table ImportedDocument (
    OriginID integer not null references ImportOrigin (ID),
    Kind char(1) not null check (Kind in ('S', 'E')), -- S a sale document, E an expense
    OriginNumber integer not null, -- Header.ID or Expenses.ID there
    LocalID integer not null,      -- Header.ID or Expenses.ID here
    primary key (OriginID, Kind, OriginNumber)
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
