-- The shop's configuration: one row.
create table Config (
    ID integer primary key default 1 check (ID = 1),
    CompanyName varchar(100),
    Contribuinte varchar(50),
    Address varchar(200),
    Tel varchar(50),
    Fax varchar(50),
    ApplyIVA smallint not null default 0,
    ShowComplexInvoiceOption smallint default 0,
    Managed smallint default 0,
    Enabled smallint default 1,
    Major smallint,
    Minor smallint,
    Revision smallint,
    UpdateRequired smallint default 0,
    defaccountid integer,
    DefWHID integer,
    SvrDate timestamp,
    ExchangeRate numeric(18, 4) default 1,
    PreventTransactions smallint default 0,
    DataUpToDate smallint default 1,
    ElectronicBalanceStartCode varchar(10) default '21',
    ElectronicBalanceLength smallint default 13,
    HeadOffice_DB_Name varchar(100)
);
insert into Config (ID) values (1);

-- The business date is the server's date.
create procedure SetDate()
language plpgsql as $$
begin
    update Config set SvrDate = localtimestamp(0);
end $$;
