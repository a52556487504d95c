-- The chain's sales at the head office: every linked shop's outbox arrives here through a
-- subscription of its own (scripts/office-link --link-shop) into one table set, keyed by the
-- shop's identity and its outbox number, and the views below read it by day, shop, item and
-- operator.

\ir ../outbox/tables.sql

-- The linked shops: the name the head office knows each by and where its outbox is read.
create table Shop (
    ShopID uuid primary key,
    Name varchar(100) not null unique,
    Subscription varchar(63) not null unique,
    Host varchar(255) not null,
    Port integer not null,
    DatabaseName varchar(100) not null,
    LinkedAt timestamp not null default localtimestamp(0)
);

-- When each document arrived here (this server's clock), and the correction its correctable
-- fields come from (Null: none).
alter table outbox.Document
    add column ArrivedAt timestamptz not null default clock_timestamp(),
    add column CorrectedBySeq bigint;

-- A document counts in the chain's figures once: a shop's copy of another shop's document
-- (imported from that shop's daily file) is left out while the original is here, whichever of
-- the two arrived first. Lines follow their document.
alter table outbox.Document add column Counted boolean not null default true;
alter table outbox.DocumentLine add column Counted boolean not null default true;

-- The chain's reports by day, shop and operator read this index alone (the table is only added
-- to, so its pages are soon all-visible).
create index Document_Date on outbox.Document (Date) include (ShopID, UserID, Direction, Counted, Total, TaxTotal, UserName);
create index Document_Origin on outbox.Document (OriginShopID, OriginDocID) where OriginShopID is not null;
create index Expense_Origin on outbox.Expense (OriginShopID, OriginExpenseID) where OriginShopID is not null;
create index DocumentLine_Day on outbox.DocumentLine (Day);
create index DocumentCorrection_Doc on outbox.DocumentCorrection (ShopID, DocSeq, Seq);
create index Expense_Expense on outbox.Expense (ShopID, ExpenseID, Seq);
create index Expense_Date on outbox.Expense (Date);
create index DayClosing_Day on outbox.DayClosing (Day);

-- A document shows its latest correction: the correction updates the document and its lines'
-- day. A subscription's first copy fills the tables one by one, so a correction may arrive
-- before its document: the document and its lines then take it as they arrive. These run in
-- the subscriptions' apply workers (enabled ALWAYS), and for rows written here by hand.
create function outbox.ApplyCorrection() returns trigger
language plpgsql as $$
begin
    update outbox.Document d
       set Date = new.Date, WhID = new.WhID, WhName = new.WhName, JobID = new.JobID, ContactName = new.ContactName,
           CorrectedBySeq = new.Seq
     where d.ShopID = new.ShopID and d.Seq = new.DocSeq and coalesce(d.CorrectedBySeq, 0) < new.Seq;
    if not exists (select 1 from outbox.DocumentCorrection c
                    where c.ShopID = new.ShopID and c.DocSeq = new.DocSeq and c.Seq > new.Seq) then
        update outbox.DocumentLine l set Day = new.Date
         where l.ShopID = new.ShopID and l.Seq = new.DocSeq and l.Day <> new.Date;
    end if;
    return null;
end $$;

create function outbox.DocumentTakesCorrection() returns trigger
language plpgsql as $$
declare
    c outbox.DocumentCorrection%rowtype;
begin
    select * into c from outbox.DocumentCorrection
     where ShopID = new.ShopID and DocSeq = new.Seq order by Seq desc limit 1;
    if found and c.Seq > coalesce(new.CorrectedBySeq, 0) then
        new.Date := c.Date;
        new.WhID := c.WhID;
        new.WhName := c.WhName;
        new.JobID := c.JobID;
        new.ContactName := c.ContactName;
        new.CorrectedBySeq := c.Seq;
    end if;
    return new;
end $$;

create function outbox.LineTakesCorrection() returns trigger
language plpgsql as $$
declare
    v_day date;
begin
    select Date into v_day from outbox.DocumentCorrection
     where ShopID = new.ShopID and DocSeq = new.Seq order by Seq desc limit 1;
    if found then
        new.Day := v_day;
    end if;
    return new;
end $$;

create function outbox.DocumentCountedOnce() returns trigger
language plpgsql as $$
begin
    if TG_WHEN = 'BEFORE' then
        if new.OriginShopID is not null
           and exists (select 1 from outbox.Document d where d.ShopID = new.OriginShopID and d.DocID = new.OriginDocID) then
            new.Counted := false;
        end if;
        return new;
    end if;
    -- the original arriving after copies of it: the copies no longer count
    update outbox.Document c set Counted = false
     where c.OriginShopID = new.ShopID and c.OriginDocID = new.DocID and c.Counted;
    update outbox.DocumentLine l set Counted = false
      from outbox.Document c
     where c.OriginShopID = new.ShopID and c.OriginDocID = new.DocID
       and l.ShopID = c.ShopID and l.Seq = c.Seq and l.Counted;
    if not new.Counted then
        update outbox.DocumentLine l set Counted = false where l.ShopID = new.ShopID and l.Seq = new.Seq and l.Counted;
    end if;
    return null;
end $$;

create function outbox.LineCountedAsDocument() returns trigger
language plpgsql as $$
begin
    new.Counted := coalesce((select d.Counted from outbox.Document d where d.ShopID = new.ShopID and d.Seq = new.Seq), true);
    return new;
end $$;

create trigger Document_CountOnce before insert on outbox.Document
    for each row execute function outbox.DocumentCountedOnce();
create trigger Document_CountOnceAfter after insert on outbox.Document
    for each row execute function outbox.DocumentCountedOnce();
create trigger DocumentLine_Counted before insert on outbox.DocumentLine
    for each row execute function outbox.LineCountedAsDocument();
alter table outbox.Document enable always trigger Document_CountOnce;
alter table outbox.Document enable always trigger Document_CountOnceAfter;
alter table outbox.DocumentLine enable always trigger DocumentLine_Counted;

create trigger DocumentCorrection_Apply after insert on outbox.DocumentCorrection
    for each row execute function outbox.ApplyCorrection();
create trigger Document_TakeCorrection before insert on outbox.Document
    for each row execute function outbox.DocumentTakesCorrection();
create trigger DocumentLine_TakeCorrection before insert on outbox.DocumentLine
    for each row execute function outbox.LineTakesCorrection();
alter table outbox.DocumentCorrection enable always trigger DocumentCorrection_Apply;
alter table outbox.Document enable always trigger Document_TakeCorrection;
alter table outbox.DocumentLine enable always trigger DocumentLine_TakeCorrection;

-- The chain's sales. As in a shop's own sales report, a sale counts plus, a return minus, and a
-- document that moves no goods (a debit note) is left out. Net = total less IVA, per line and
-- per document, the figures the shop stored.

-- By day, the whole chain.
create view VwChainSalesByDay as
select d.Date as Day, count(*) as Documents,
       sum(-d.Direction * (d.Total - d.TaxTotal)) as Net, sum(-d.Direction * d.TaxTotal) as Tax,
       sum(-d.Direction * d.Total) as Total
  from outbox.Document d
 where d.Direction <> 0 and d.Counted
 group by d.Date;

-- By day and shop.
create view VwChainSalesByShop as
select g.Day, g.ShopID, s.Name as ShopName, g.Documents, g.Net, g.Tax, g.Total
  from (select d.Date as Day, d.ShopID, count(*) as Documents,
               sum(-d.Direction * (d.Total - d.TaxTotal)) as Net, sum(-d.Direction * d.TaxTotal) as Tax,
               sum(-d.Direction * d.Total) as Total
          from outbox.Document d
         where d.Direction <> 0 and d.Counted
         group by d.Date, d.ShopID) g
  left join Shop s on s.ShopID = g.ShopID;

-- By day, shop and item: quantities and amounts of the lines. A month of a large chain is
-- millions of lines, so the sums are kept per day, shop and item as the lines arrive, move to
-- another day (a correction) or stop counting (a copy whose original arrived), and the report
-- reads the sums.
create table outbox.ItemDay (
    Day date not null,
    ShopID uuid not null,
    ItemID integer not null,
    ItemCode varchar(50),
    ItemName varchar(100),
    Lines integer not null default 0,
    Qty numeric(18, 4) not null default 0,
    Net numeric(18, 2) not null default 0,
    Tax numeric(18, 2) not null default 0,
    Total numeric(18, 2) not null default 0,
    primary key (Day, ShopID, ItemID)
);

-- Adds a line to its day's sums (p_Sign 1) or takes it away (-1); a line that moves no goods or
-- does not count adds nothing.
create function outbox.ItemDayAdd(l outbox.DocumentLine, p_Sign integer) returns void
language plpgsql as $$
begin
    if l.Direction = 0 or not l.Counted then
        return;
    end if;
    insert into outbox.ItemDay as d (Day, ShopID, ItemID, ItemCode, ItemName, Lines, Qty, Net, Tax, Total)
    values (l.Day, l.ShopID, l.ItemID, l.ItemCode, l.ItemName, p_Sign, -p_Sign * l.Direction * l.Qty,
            -p_Sign * l.Direction * l.LineNet, -p_Sign * l.Direction * l.TaxAmount, -p_Sign * l.Direction * l.LineTotal)
    on conflict (Day, ShopID, ItemID) do update
       set Lines = d.Lines + excluded.Lines, Qty = d.Qty + excluded.Qty, Net = d.Net + excluded.Net,
           Tax = d.Tax + excluded.Tax, Total = d.Total + excluded.Total,
           ItemCode = coalesce(excluded.ItemCode, d.ItemCode), ItemName = coalesce(excluded.ItemName, d.ItemName);
end $$;

create function outbox.LineToItemDay() returns trigger
language plpgsql as $$
begin
    if TG_OP in ('UPDATE', 'DELETE') then
        perform outbox.ItemDayAdd(old, -1);
    end if;
    if TG_OP in ('INSERT', 'UPDATE') then
        perform outbox.ItemDayAdd(new, 1);
    end if;
    return null;
end $$;

create trigger DocumentLine_ItemDay after insert or delete on outbox.DocumentLine
    for each row execute function outbox.LineToItemDay();
create trigger DocumentLine_ItemDayMoved after update on outbox.DocumentLine
    for each row when ((old.Day, old.Counted, old.Qty, old.LineTotal, old.ItemID, old.Direction)
                       is distinct from (new.Day, new.Counted, new.Qty, new.LineTotal, new.ItemID, new.Direction))
    execute function outbox.LineToItemDay();
alter table outbox.DocumentLine enable always trigger DocumentLine_ItemDay;
alter table outbox.DocumentLine enable always trigger DocumentLine_ItemDayMoved;

create view VwChainSalesByItem as
select d.Day, d.ShopID, s.Name as ShopName, d.ItemID, d.ItemCode, d.ItemName, d.Qty, d.Net, d.Tax, d.Total
  from outbox.ItemDay d
  left join Shop s on s.ShopID = d.ShopID
 where d.Lines <> 0;

-- By day, shop and operator (an operator belongs to a shop).
create view VwChainSalesByOperator as
select g.Day, g.ShopID, s.Name as ShopName, g.UserID, g.UserName, g.Documents, g.Net, g.Tax, g.Total
  from (select d.Date as Day, d.ShopID, d.UserID, max(d.UserName) as UserName, count(*) as Documents,
               sum(-d.Direction * (d.Total - d.TaxTotal)) as Net, sum(-d.Direction * d.TaxTotal) as Tax,
               sum(-d.Direction * d.Total) as Total
          from outbox.Document d
         where d.Direction <> 0 and d.Counted
         group by d.Date, d.ShopID, d.UserID) g
  left join Shop s on s.ShopID = g.ShopID;

-- Each shop's expenses as they now stand (the latest row of each, unless deleted).
create view VwChainExpense as
select e.ShopID, s.Name as ShopName, e.ExpenseID, e.Date, e.AccountID, e.AccountName, e.Value, e.Note, e.UserID,
       e.UserName, e.WhID, e.TransTypeID, e.Inv_Date_Time
  from outbox.Expense e
  left join Shop s on s.ShopID = e.ShopID
 where not e.Deleted
   and not exists (select 1 from outbox.Expense x
                    where x.ShopID = e.ShopID and x.ExpenseID = e.ExpenseID and x.Seq > e.Seq)
   -- a copy imported from another shop's file, while that shop's own expense is here
   and not (e.OriginShopID is not null
            and exists (select 1 from outbox.Expense o
                         where o.ShopID = e.OriginShopID and o.ExpenseID = e.OriginExpenseID));

-- Each linked shop: how much of its outbox is here, whether any number is missing (rows still
-- on their way, or lost), the last arrival, the last day it closed and its subscription's state.
create view VwChainShop as
select s.ShopID, s.Name, s.Subscription, coalesce(r.Received, 0) as Received, coalesce(r.LastSeq, 0) as LastSeq,
       coalesce(r.LastSeq, 0) - coalesce(r.Received, 0) as Missing,
       (select max(d.ArrivedAt) from outbox.Document d where d.ShopID = s.ShopID) as LastArrival,
       (select max(c.Day) from outbox.DayClosing c where c.ShopID = s.ShopID) as LastDayClosed,
       st.pid is not null as Receiving, st.latest_end_time as LastReportedAt
  from Shop s
  left join lateral (
        select count(*) as Received, max(x.Seq) as LastSeq
          from (select Seq from outbox.Document where ShopID = s.ShopID
                union all select Seq from outbox.DocumentCorrection where ShopID = s.ShopID
                union all select Seq from outbox.Expense where ShopID = s.ShopID
                union all select Seq from outbox.DayClosing where ShopID = s.ShopID) x) r on true
  left join pg_stat_subscription st on st.subname = s.Subscription and st.relid is null;
