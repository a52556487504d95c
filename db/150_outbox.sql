-- The outbox: what the head office needs of this shop (each signed document with its lines,
-- payments and signature, each correction of one, each expense as it changes, each day closing),
-- written in the transaction that stores it and published as tillbook_outbox. The head office
-- subscribes to it (scripts/office-link); while the office cannot be reached the shop sells on
-- and the replication slot keeps what the office has not read.
--
-- The writers run when the transaction commits (deferred triggers), after everything a posting
-- writes, whatever order the posting writes it in: they read the stored rows, never the
-- statements that wrote them. They run with the owner's rights: workstations cannot write the
-- outbox themselves.

\ir outbox/tables.sql

-- An installation's identity as a shop's: the uuid it is made with (Config.InstallationID), or
-- Null for one that is not a uuid (a file from elsewhere may say anything).
create function outbox.AsShopID(p_InstallationID text) returns uuid
language sql immutable as $$
    select case when btrim(p_InstallationID) ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
                then btrim(p_InstallationID)::uuid end
$$;

-- The shop's identity (the installation's, which its daily files name too; made with the
-- database, never changed) and the last outbox number.
create table outbox.Identity (
    ID smallint primary key default 1 check (ID = 1),
    ShopID uuid not null default gen_random_uuid(),
    LastSeq bigint not null default 0
) with (vacuum_truncate = false); -- one row rewritten at every commit, as DocumentSeries
insert into outbox.Identity (ID, ShopID)
select 1, coalesce(outbox.AsShopID((select InstallationID from Config where ID = 1)), gen_random_uuid());

-- The outbox numbers are taken under the identity row's lock. The writers run at commit, after
-- every other lock a posting takes, and the lock ends with the commit moments later: numbers
-- follow commit order and a rolled-back posting gives its number back, so the head office can
-- tell a missing row from the numbers alone.
-- (PL/pgSQL, as the writers' other helpers: a session plans their statements once.)
create function outbox.NextSeq(out ShopID uuid, out Seq bigint)
language plpgsql as $$
begin
    update outbox.Identity i set LastSeq = i.LastSeq + 1 where i.ID = 1 returning i.ShopID, i.LastSeq into ShopID, Seq;
end $$;

-- The outbox is only ever added to: a row changed or removed would differ from what the head
-- office holds.
create function outbox.RefuseChange() returns trigger
language plpgsql as $$
begin
    raise exception 'O outbox da loja so recebe linhas novas (%).', TG_TABLE_NAME;
end $$;

do $$
declare
    t text;
begin
    foreach t in array array['document', 'documentline', 'documentpayment', 'documentcorrection', 'expense', 'dayclosing'] loop
        execute format('create trigger %I before update or delete on outbox.%I for each row execute function outbox.RefuseChange()',
                       t || '_AppendOnly', t);
        execute format('create trigger %I before truncate on outbox.%I for each statement execute function outbox.RefuseChange()',
                       t || '_NoTruncate', t);
    end loop;
end $$;

-- Where a document or expense imported from another installation's file came from: that
-- installation's identity and its own number there (Null for the shop's own). The head office
-- counts such a copy only while the original has not reached it from its own shop, so a shop
-- that is linked and also sends its daily file is never counted twice.
create index ImportedDocument_Local on ImportedDocument (Kind, LocalID);

create function outbox.ImportedFrom(p_Kind char, p_ID integer, out OriginShopID uuid, out OriginNumber integer)
language plpgsql stable as $$
begin
    select outbox.AsShopID(o.InstallationID), x.OriginNumber into OriginShopID, OriginNumber
      from ImportedDocument x left join ImportOrigin o on o.ID = x.OriginID
     where x.Kind = p_Kind and x.LocalID = p_ID limit 1;
end $$;
create function outbox.DocumentOrigin(p_ID integer, out OriginShopID uuid, out OriginDocID integer)
language plpgsql stable as $$
begin
    select f.OriginShopID, f.OriginNumber into OriginShopID, OriginDocID from outbox.ImportedFrom('S', p_ID) f;
end $$;
create function outbox.ExpenseOrigin(p_ID integer, out OriginShopID uuid, out OriginExpenseID integer)
language plpgsql stable as $$
begin
    select f.OriginShopID, f.OriginNumber into OriginShopID, OriginExpenseID from outbox.ImportedFrom('E', p_ID) f;
end $$;

-- A signed document, once: its header as stored, its lines in line order and its payments. (Planned
-- without table scans, as PostSale: it reads one document by its key at every commit.)
create function outbox.WriteDocument(p_ID integer) returns void
language plpgsql security definer set search_path = public, pg_temp set enable_seqscan = off as $$
declare
    v_shop uuid := (select ShopID from outbox.Identity where ID = 1);
    n record;
begin
    if not exists (select 1 from Header where ID = p_ID and Hash is not null)
       or exists (select 1 from outbox.Document where ShopID = v_shop and DocID = p_ID) then
        return;
    end if;
    select * into n from outbox.NextSeq();
    insert into outbox.Document (ShopID, Seq, DocID, InvoiceTypeID, Direction, CodigoSystema, SysYear, SysNumber,
                                 Date, IssueDate, Inv_Date_Time, AccountID, AccountName, ContactName, CustomerTaxID,
                                 CustomerName, CustomerAddress, UserID, UserName, WhID, WhName, JobID, Note, Note1, Note2,
                                 Note3, Cambio, Total, TaxTotal, ReversesID, CreditKind, CreditReason, ProformaID, SaleKey,
                                 HashCode, Hash, HashControl, PostedAt, OriginShopID, OriginDocID)
    select n.ShopID, n.Seq, h.ID, h.InvoiceTypeID, t.StockDirection, h.CodigoSystema, h.SysYear, h.SysNumber,
           h.Date, h.IssueDate, h.Inv_Date_Time, h.AccountID, a.Name, h.ContactName, h.CustomerTaxID,
           h.CustomerName, h.CustomerAddress, h.UserID, u.Name, h.WhID, w.Name, h.JobID, h.Note, h.Note1, h.Note2,
           h.Note3, h.Cambio, h.Total, coalesce((select sum(l.TaxAmount) from InvoiceLine l where l.InvoiceID = h.ID), 0),
           h.ReversesID, h.CreditKind, h.CreditReason, h.ProformaID, h.SaleKey, h.HashCode, h.Hash, h.HashControl,
           clock_timestamp(), o.OriginShopID, o.OriginDocID
      from Header h
      -- as outbox.DocumentOrigin, without two function calls at every commit
      left join lateral (select outbox.AsShopID(io.InstallationID) as OriginShopID, x.OriginNumber as OriginDocID
                           from ImportedDocument x join ImportOrigin io on io.ID = x.OriginID
                          where x.Kind = 'S' and x.LocalID = h.ID limit 1) o on true
      join InvoiceType t on t.ID = h.InvoiceTypeID
      left join Account a on a.ID = h.AccountID
      left join "user" u on u.ID = h.UserID
      left join WH w on w.ID = h.WhID
     where h.ID = p_ID;
    insert into outbox.DocumentLine (ShopID, Seq, LineNo, LineID, Day, UserID, Direction, ItemID, ItemCode, ItemName,
                                     Qty, SellingPrice, OfficePrice, Cost, TaxID, TaxPercentage, LineNet, TaxAmount,
                                     LineTotal, TaxCode, TaxType, MotivoIsencao, TaxExemptionCode, CreditsLineID)
    select n.ShopID, n.Seq, row_number() over (order by l.ID), l.ID, h.Date, h.UserID, t.StockDirection, l.ItemID,
           i.Code, i.Name, l.Qty, l.SellingPrice, l.OfficePrice, l.Cost, l.TaxID, l.TaxPercentage, l.LineNet,
           l.TaxAmount, l.LineTotal, l.TaxCode, l.TaxType, l.MotivoIsencao, l.TaxExemptionCode, l.CreditsLineID
      from InvoiceLine l
      join Header h on h.ID = l.InvoiceID
      join InvoiceType t on t.ID = h.InvoiceTypeID
      left join Item i on i.ID = l.ItemID
     where l.InvoiceID = p_ID;
    insert into outbox.DocumentPayment (ShopID, Seq, PaymentNo, PaymentTypeID, DebitorID, CreditorID, Amount)
    select n.ShopID, n.Seq, row_number() over (order by p.ID), p.PaymentTypeID, p.DebitorID, p.CreditorID, p.Amount
      from InvoicePayments p
     where p.InvoiceID = p_ID;
end $$;

-- A correction of a document already in the outbox: the correctable fields as they now stand,
-- when they differ from what was last sent. (A document not sent yet goes with its corrected
-- fields when it is signed.)
create function outbox.WriteCorrection(p_DocID integer, p_UserID integer) returns void
language plpgsql security definer set search_path = public, pg_temp as $$
declare
    v_shop uuid := (select ShopID from outbox.Identity where ID = 1);
    d outbox.Document%rowtype;
    h Header%rowtype;
    was record;
    v_fields text;
    n record;
begin
    select * into d from outbox.Document where ShopID = v_shop and DocID = p_DocID;
    if not found then
        return;
    end if;
    select * into h from Header where ID = p_DocID;
    if not found then
        return;
    end if;
    select c.Date, c.WhID, c.JobID, c.ContactName into was
      from outbox.DocumentCorrection c
     where c.ShopID = v_shop and c.DocSeq = d.Seq
     order by c.Seq desc limit 1;
    if not found then
        select d.Date, d.WhID, d.JobID, d.ContactName into was;
    end if;
    v_fields := concat_ws(',', case when h.Date is distinct from was.Date then 'Date' end,
                               case when h.WhID is distinct from was.WhID then 'WhID' end,
                               case when h.JobID is distinct from was.JobID then 'JobID' end,
                               case when h.ContactName is distinct from was.ContactName then 'ContactName' end);
    if v_fields = '' then
        return;
    end if;
    select * into n from outbox.NextSeq();
    insert into outbox.DocumentCorrection (ShopID, Seq, DocSeq, DocID, Fields, Date, WhID, WhName, JobID, ContactName,
                                           UserID, ChangedAt)
    values (n.ShopID, n.Seq, d.Seq, h.ID, v_fields, h.Date, h.WhID, (select Name from WH where ID = h.WhID), h.JobID,
            h.ContactName, p_UserID, localtimestamp(0));
end $$;

-- An expense as it now stands (or deleted, with the figures it had), when it differs from what
-- was last sent. An expense deleted before it was ever sent is not sent.
create function outbox.WriteExpense(p_ID integer, p_Deleted Expenses) returns void
language plpgsql security definer set search_path = public, pg_temp as $$
declare
    v_shop uuid := (select ShopID from outbox.Identity where ID = 1);
    e Expenses%rowtype;
    was outbox.Expense%rowtype;
    v_deleted boolean := false;
    n record;
begin
    select * into e from Expenses where ID = p_ID;
    if not found then
        if p_Deleted is null then
            return; -- deleted later in the same transaction: that deletion sends it
        end if;
        e := p_Deleted;
        v_deleted := true;
    end if;
    select * into was from outbox.Expense where ShopID = v_shop and ExpenseID = p_ID order by Seq desc limit 1;
    if not found and v_deleted then
        return;
    end if;
    if found and was.Deleted = v_deleted and was.Date = e.Date and was.AccountID = e.AccountID and was.Value = e.Value
       and was.Note is not distinct from e.Note and was.UserID is not distinct from e.UserID
       and was.WhID is not distinct from e.WhID and was.TransTypeID is not distinct from e.TransTypeID
       and was.Inv_Date_Time is not distinct from e.Inv_Date_Time then
        return;
    end if;
    select * into n from outbox.NextSeq();
    insert into outbox.Expense (ShopID, Seq, ExpenseID, Deleted, Date, AccountID, AccountName, Value, Note, UserID,
                                UserName, WhID, TransTypeID, Inv_Date_Time, OriginShopID, OriginExpenseID)
    select n.ShopID, n.Seq, e.ID, v_deleted, e.Date, e.AccountID, (select Name from Account where ID = e.AccountID),
           e.Value, e.Note, e.UserID, (select Name from "user" where ID = e.UserID), e.WhID, e.TransTypeID,
           e.Inv_Date_Time, o.OriginShopID, o.OriginExpenseID
      from outbox.ExpenseOrigin(e.ID) o;
end $$;

-- The closing of the business day, with the day's signed documents, sales less returns and
-- expenses as the shop holds them.
create function outbox.WriteDayClosing() returns void
language plpgsql security definer set search_path = public, pg_temp as $$
declare
    v_day date := BusinessDate();
    n record;
begin
    select * into n from outbox.NextSeq();
    insert into outbox.DayClosing (ShopID, Seq, Day, ClosedAt, Documents, SalesTotal, Expenses, ExpensesTotal)
    select n.ShopID, n.Seq, v_day, localtimestamp(0), d.Documents, d.SalesTotal, e.Expenses, e.ExpensesTotal
      from (select count(*)::integer as Documents, coalesce(sum(-t.StockDirection * h.Total), 0) as SalesTotal
              from Header h join InvoiceType t on t.ID = h.InvoiceTypeID
             where h.Date = v_day and h.Hash is not null) d,
           (select count(*)::integer as Expenses, coalesce(sum(Value), 0) as ExpensesTotal
              from Expenses where Date = v_day) e;
end $$;

revoke all on function outbox.WriteDocument(integer), outbox.WriteCorrection(integer, integer),
                       outbox.WriteExpense(integer, Expenses), outbox.WriteDayClosing(), outbox.NextSeq() from public;

create function outbox.HeaderSigned() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
    perform outbox.WriteDocument(new.ID);
    return null;
end $$;

create function outbox.InvoiceCorrected() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
    perform outbox.WriteCorrection(new.InvoiceID, new.UserID);
    return null;
end $$;

create function outbox.ExpenseChanged() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
    if TG_OP = 'DELETE' then
        perform outbox.WriteExpense(old.ID, old);
    else
        perform outbox.WriteExpense(new.ID, null::Expenses);
    end if;
    return null;
end $$;

create function outbox.DayClosed() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
    perform outbox.WriteDayClosing();
    return null;
end $$;

create constraint trigger Header_ToOutbox after insert or update of Hash on Header
    deferrable initially deferred for each row when (new.Hash is not null)
    execute function outbox.HeaderSigned();
create constraint trigger InvoiceCorrection_ToOutbox after insert on InvoiceCorrection
    deferrable initially deferred for each row
    execute function outbox.InvoiceCorrected();
create constraint trigger Expenses_ToOutbox after insert or update or delete on Expenses
    deferrable initially deferred for each row
    execute function outbox.ExpenseChanged();
create constraint trigger Config_DayClosedToOutbox after update of PreventTransactions on Config
    deferrable initially deferred for each row
    when (coalesce(old.PreventTransactions, 0) = 0 and coalesce(new.PreventTransactions, 0) <> 0)
    execute function outbox.DayClosed();

create index DocumentCorrection_Doc on outbox.DocumentCorrection (ShopID, DocSeq, Seq);
create index Expense_Expense on outbox.Expense (ShopID, ExpenseID, Seq);

-- What the head office's subscription reads. Only new rows are published: the outbox is never
-- changed, and what the shop may one day clear of old rows stays at the head office.
create publication tillbook_outbox
    for table outbox.Document, outbox.DocumentLine, outbox.DocumentPayment, outbox.DocumentCorrection,
              outbox.Expense, outbox.DayClosing
    with (publish = 'insert');

-- How much WAL the head office's link may hold back before the main window says so (MB).
alter table Config add column OfficeLinkWarnMB integer not null default 1024 check (OfficeLinkWarnMB > 0);

-- The head office's replication slots on this database: whether the office is reading now, how
-- much WAL each keeps for it (bytes), the warning limit and the server's own state of the slot
-- ('lost': the WAL it needed is gone and the shop must be linked again).
create function OfficeLinkState()
returns table (SlotName text, Active boolean, RetainedBytes bigint, LimitBytes bigint, WalStatus text)
language sql stable as $$
    select s.slot_name::text, s.active,
           coalesce(pg_wal_lsn_diff(pg_current_wal_lsn(), s.restart_lsn), 0)::bigint,
           (select OfficeLinkWarnMB from Config where ID = 1)::bigint * 1024 * 1024,
           coalesce(s.wal_status, 'lost')
      from pg_replication_slots s
     where s.database = current_database() and s.slot_type = 'logical' and s.plugin = 'pgoutput'
     order by s.slot_name
$$;
