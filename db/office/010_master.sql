-- The head office's master data, in the layout the shops' refresh reads (the master data file
-- has the same tables and columns). Shops reach these tables through postgres_fdw.

create table MainAccount (ID integer primary key, Name varchar(100) not null);
create table Account (
    ID integer primary key,
    Name varchar(100) not null,
    AccountTypeID integer references MainAccount (ID),
    Active smallint
);
create table Job (ID integer primary key, Name varchar(100) not null);
create table Family (ID integer primary key, Name varchar(100) not null);
create table Color (ID integer primary key, Name varchar(100), ColorData varchar(100));
create table TaxTableEntry (
    ID integer primary key,
    Codigo varchar(25),
    Tipo varchar(25),
    Descr varchar(255),
    Pais varchar(10),
    Percentagem numeric(9, 4),
    Montante numeric(18, 2),
    Expiration date,
    TaxTypeID integer
);
create table Item (
    ID integer primary key,
    Code varchar(50) not null unique,
    Name varchar(100) not null,
    Description2 varchar(255),
    Reference varchar(100),
    ColorID integer references Color (ID),
    Pack varchar(25),
    Price numeric(18, 2),
    Cost numeric(18, 2),
    FamilyID integer references Family (ID),
    Enabled smallint,
    Guarantee smallint,
    GuaranteeDays integer,
    TaxID integer references TaxTableEntry (ID)
);
create table Warehouse (
    ID integer primary key,
    Code varchar(25),
    Name varchar(100) not null,
    MaxDiscount numeric(9, 4)
);
create table Wh_Item (
    WhID integer not null references Warehouse (ID),
    ItemID integer not null references Item (ID),
    QtD numeric(18, 4),
    Custo numeric(18, 2),
    Preco numeric(18, 2),
    primary key (WhID, ItemID)
);
create table ItemBarcode (
    ID integer primary key,
    ItemID integer not null references Item (ID),
    BarCode varchar(100) not null
);
create table Organisation (
    ID integer primary key default 1 check (ID = 1),
    Name varchar(100),
    Contribuinte varchar(50),
    Logo bytea
);
create table BankAccounts (ID integer primary key, BankName varchar(100), AccountNumber varchar(100));
create table Config (ID integer primary key default 1 check (ID = 1), ApplyIVA smallint not null default 1);
insert into Config (ID) values (1);
