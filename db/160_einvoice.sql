-- Electronic invoicing with the tax authority (AGT): the series it gave the shop, the queue of
-- signed documents waiting to be registered, and the shop's link to the service.
--
-- Every signed document is queued in its posting's own transaction (a trigger on the signature),
-- so a document is never stored without its place in the queue and never queued without being
-- stored. The sender (einvoice/EInvoiceSender) registers what waits and writes back what the
-- service answered; the till and the editors never wait for it.

-- The series the tax authority gave the shop, per document type, year and establishment; a
-- contingency series numbers what is issued while the service cannot be reached. At most one of
-- each kind is in use for a type and year; the numbers run in DocumentSeries under the code.
create table EInvoiceSeries (
    SeriesCode varchar(40) primary key check (SeriesCode ~ '^[A-Za-z0-9._-]+$'),
    InvoiceTypeID integer not null references InvoiceType (ID),
    Year smallint not null,
    Establishment varchar(20) not null,
    Contingency boolean not null default false,
    Active boolean not null default true,
    RequestedAt timestamp not null default localtimestamp(0),
    RequestedBy integer references "user" (ID)
);
create unique index EInvoiceSeries_InUse on EInvoiceSeries (InvoiceTypeID, Year, Contingency) where Active;

-- The shop's link to the service as the sender last found it: whether documents are being issued
-- in the contingency series, since when, the last answer and the last failure. SendNowAt is an
-- administrator's "Enviar agora", which ends the sender's pause (SendNowSeen: the last it saw).
create table EInvoiceState (
    ID integer primary key default 1 check (ID = 1),
    Contingency boolean not null default false,
    ContingencySince timestamp,
    LastContact timestamp,
    LastError varchar(1000),
    SendNowAt timestamp,
    SendNowSeen timestamp
);
insert into EInvoiceState (ID) values (1);

-- One row per document to register: P por enviar, S enviado (the service took it and is
-- checking), V válido, I inválido (Errors holds the service's codes and texts). Document is the
-- document's JSON as first built, without its signature, so that every attempt sends the same
-- document under the same number. NextAttemptAt spaces out retries; RequestID is the service's
-- answer to the sending, polled until the document's state is known.
create table EInvoiceQueue (
    HeaderID integer primary key references Header (ID),
    DocumentNo varchar(60) not null unique,
    QueuedAt timestamp not null default clock_timestamp(),
    Status char(1) not null default 'P' check (Status in ('P', 'S', 'V', 'I')),
    Attempts integer not null default 0,
    NextAttemptAt timestamp not null default '-infinity',
    RequestID varchar(60),
    SentAt timestamp,
    DoneAt timestamp,
    Document text,
    Errors varchar(4000),
    LastError varchar(1000)
);
create index EInvoiceQueue_Open on EInvoiceQueue (NextAttemptAt) where Status in ('P', 'S');
create index EInvoiceQueue_Request on EInvoiceQueue (RequestID) where Status = 'S';

-- How the screens name a queued document's state.
create function EInvoiceStatusText(p_Status char) returns text
language sql immutable as $$
    select case p_Status when 'P' then 'por enviar' when 'S' then 'enviado' when 'V' then 'válido'
                         when 'I' then 'inválido' end
$$;

-- The AGT series a document's number is in ("FT 26S0001/17" is in 26S0001); Null for a number
-- of the shop's own numbering ("FT 2026/17").
-- (PL/pgSQL, as the series' lookup below: every posting asks, and a session plans it once.)
create function EInvoiceSeriesOf(p_DocumentNo text) returns varchar
language plpgsql stable as $$
begin
    return (select s.SeriesCode from EInvoiceSeries s
             where s.SeriesCode = split_part(split_part(p_DocumentNo, ' ', 2), '/', 1));
end $$;

-- A document signed in an AGT series joins the queue in the same transaction; a listening sender
-- hears of it at the commit.
create function Header_QueueForAgt() returns trigger
language plpgsql as $$
begin
    if EInvoiceSeriesOf(new.CodigoSystema) is not null then
        insert into EInvoiceQueue (HeaderID, DocumentNo) values (new.ID, new.CodigoSystema)
        on conflict (HeaderID) do nothing;
        perform pg_notify('einvoice_queue', new.ID::text);
    end if;
    return null;
end $$;

create trigger Header_QueueForAgt after update of Hash on Header
    for each row when (old.Hash is null and new.Hash is not null)
    execute function Header_QueueForAgt();

-- The series the next document of a type and year takes: the contingency series while the
-- service cannot be reached (when the shop has one), else the normal one; Null when the shop has
-- no AGT series for them (its own numbering goes on).
create function EInvoiceSeriesFor(p_InvoiceTypeID integer, p_Year smallint) returns varchar
language plpgsql stable as $$
begin
    return (select s.SeriesCode from EInvoiceSeries s
             where s.InvoiceTypeID = p_InvoiceTypeID and s.Year = p_Year and s.Active
             order by s.Contingency = coalesce((select Contingency from EInvoiceState where ID = 1), false) desc
             limit 1);
end $$;

-- What the documents' list and the main window show: how many documents wait and since when,
-- how many the service found invalid, and the link's state.
create view VwEInvoiceSummary as
select (select count(*) from EInvoiceQueue where Status in ('P', 'S')) as Waiting,
       (select min(QueuedAt) from EInvoiceQueue where Status in ('P', 'S')) as WaitingSince,
       (select count(*) from EInvoiceQueue where Status = 'I') as Invalid,
       s.Contingency, s.ContingencySince, s.LastContact, s.LastError
  from EInvoiceState s;

-- A queued document as the service takes it, from what was stored: number, type, the issue date
-- and moment the signature covers, the buyer as the document was issued to him (no taxpayer
-- number: a final consumer, whom the tax authority names by its generic NIF), the totals as sums
-- of the stored line figures, and for a credit note the document it corrects and why.
create view VwEInvoiceDocument as
select h.ID as HeaderID, h.CodigoSystema as DocumentNo, it.Prefix as DocumentType,
       coalesce(h.IssueDate, h.Date) as DocumentDate, h.Inv_Date_Time as SystemEntryDate,
       coalesce(h.CustomerTaxID, '999999999') as CustomerTaxID,
       case when h.CustomerTaxID is null then 'Consumidor final' else coalesce(h.CustomerName, '') end as CompanyName,
       (select coalesce(sum(l.LineNet), 0) from InvoiceLine l where l.InvoiceID = h.ID) as NetTotal,
       (select coalesce(sum(l.TaxAmount), 0) from InvoiceLine l where l.InvoiceID = h.ID) as TaxPayable,
       (select coalesce(sum(l.LineTotal), 0) from InvoiceLine l where l.InvoiceID = h.ID) as GrossTotal,
       o.CodigoSystema as CorrectedDocumentNo,
       case when o.ID is not null
            then coalesce(nullif(trim(h.CreditReason), ''),
                          case h.CreditKind when 'R' then 'Rectificação' when 'A' then 'Anulação' else 'Devolução' end)
       end as CorrectionReason
  from Header h
  join InvoiceType it on it.ID = h.InvoiceTypeID
  left join Header o on o.ID = h.ReversesID;

-- Its lines, numbered from 1 in the order they were written, with their stored figures and, on a
-- 0 % line, the exemption's code and official reason as the line keeps them.
create view VwEInvoiceLine as
select l.InvoiceID as HeaderID, row_number() over (partition by l.InvoiceID order by l.ID) as LineNumber,
       i.Code as ProductCode, i.Name as ProductDescription, l.Qty, l.SellingPrice as UnitPrice,
       l.LineNet,
       coalesce(nullif(l.TaxType, ''), 'IVA') as TaxType,
       coalesce(nullif(l.TaxCode, ''), case when l.TaxPercentage = 0 then 'ISE' else 'NOR' end) as TaxCode,
       l.TaxPercentage, l.TaxAmount,
       case when l.TaxPercentage = 0 then l.TaxExemptionCode end as TaxExemptionCode,
       case when l.TaxPercentage = 0 then l.MotivoIsencao end as TaxExemptionReason
  from InvoiceLine l
  join Item i on i.ID = l.ItemID;

-- An administrator's "Enviar agora": the chosen documents (every waiting or invalid one when
-- none is named) go at once, an invalid one again as it was stored; a sender that paused
-- because the service failed tries again now.
create procedure EInvoiceSendNow(p_HeaderIDs integer[])
language plpgsql as $$
begin
    update EInvoiceQueue
       set Status = case when Status = 'I' then 'P' else Status end,
           RequestID = case when Status = 'I' then null else RequestID end,
           NextAttemptAt = '-infinity'
     where Status in ('P', 'S', 'I') and (p_HeaderIDs is null or HeaderID = any(p_HeaderIDs));
    update EInvoiceState set SendNowAt = clock_timestamp() where ID = 1;
    perform pg_notify('einvoice_queue', '');
end $$;

-- The printed documents' QR code: the tax authority's consultation address with the issuer's NIF
-- and the document's number, URL-encoded (QR model 2, error correction M, UTF-8 bytes). Only a
-- document numbered in one of the authority's series has one.
alter table Config add column AgtQrUrl varchar(200) not null
    default 'https://portaldocontribuinte.minfin.gov.ao/consultar-fe';

-- Percent-encoding of every byte of the UTF-8 text but letters, digits and "-._~" (RFC 3986):
-- "FT 26S0001/17" is "FT%2026S0001%2F17".
create function UrlEncode(p_Text text) returns text
language plpgsql immutable strict as $$
declare
    v_bytes bytea := convert_to(p_Text, 'UTF8');
    v_out text := '';
    v_byte integer;
begin
    for i in 0 .. length(v_bytes) - 1 loop
        v_byte := get_byte(v_bytes, i);
        if v_byte between 48 and 57 or v_byte between 65 and 90 or v_byte between 97 and 122 or v_byte in (45, 46, 95, 126) then
            v_out := v_out || chr(v_byte);
        else
            v_out := v_out || '%' || upper(lpad(to_hex(v_byte), 2, '0'));
        end if;
    end loop;
    return v_out;
end $$;

-- The shop's NIF as the tax authority takes it: letters and digits, without a country prefix.
create function AgtTaxId() returns text
language sql stable as $$
    select regexp_replace(upper(regexp_replace(coalesce(Contribuinte, ''), '[^A-Za-z0-9]', '', 'g')), '^AO(?=[0-9])', '')
      from Config where ID = 1
$$;

create function AgtQrText(p_DocumentNo text) returns text
language sql stable as $$
    select c.AgtQrUrl || '?emissor=' || UrlEncode(AgtTaxId()) || '&document=' || UrlEncode(p_DocumentNo)
      from Config c
     where c.ID = 1 and EInvoiceSeriesOf(p_DocumentNo) is not null
$$;
