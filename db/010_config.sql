-- The shop's configuration: exactly one row (ID 1).
create table Config (
    ID integer primary key default 1 check (ID = 1),
    -- company details (receipts, invoices, the sale screen's header)
    CompanyName varchar(100),
    Contribuinte varchar(50),
    Address varchar(200),
    Tel varchar(50),
    Tel1 varchar(50),
    Tel2 varchar(50),
    Fax varchar(50),
    WarehouseName varchar(100),
    Proforma_Label varchar(200),
    Invoice_Label varchar(200),
    Logo bytea,
    -- behaviour
    ApplyIVA smallint not null default 0 check (ApplyIVA in (0, 1)),
    ShowComplexInvoiceOption smallint default 0,
    Managed smallint default 0,
    Enabled smallint default 1,
    UpdateRequired smallint default 0,
    -- version of the program that made or last updated the database
    Major smallint,
    Minor smallint,
    Revision smallint,
    -- defaults (foreign keys are added once the referenced tables exist)
    defaccountid integer,
    DefWHID integer,
    -- the business day
    SvrDate timestamp,
    PreventTransactions smallint default 0,
    DataUpToDate smallint default 1,
    ExchangeRate numeric(18, 4) default 1 check (ExchangeRate >= 0),
    -- electronic scale labels: prefix, then the item code, then a weight field of
    -- ElectronicBalanceLength digits in units of 1/10000
    ElectronicBalanceStartCode varchar(10) default '21',
    ElectronicBalanceLength smallint default 5 check (ElectronicBalanceLength between 0 and 20),
    -- head office
    HeadOffice_DB_Name varchar(100),
    LastRefresh timestamp
);
insert into Config (ID) values (1);

-- The business date is the server's date, set when a workstation loads the configuration.
create procedure SetDate()
language plpgsql as $$
begin
    update Config set SvrDate = localtimestamp(0);
end $$;

-- The business date as documents carry it.
-- (PL/pgSQL, here and in the other helpers a posting calls: a session plans their statements
-- once, where a SQL function that cannot be inlined is parsed and planned at every call.)
create function BusinessDate() returns date
language plpgsql stable as $$
begin
    return coalesce((select SvrDate::date from Config where ID = 1), current_date);
end $$;
