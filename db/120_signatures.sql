-- Signed documents: each invoice, return, credit note and proforma of a series is signed with
-- the shop's private key over its date, entry time, number, gross total and the previous
-- document's signature of the same series. The key never enters the database; the program
-- signs inside the posting transaction and stores the signature and the key's version here.
alter table Header add column Hash varchar(172);
alter table Header add column HashControl varchar(40);

-- The date the document was issued with, as its signature covers it. "Alterar data" moves the
-- business date (Date) of a stored invoice; the issued and signed date never moves, so that the
-- chain still verifies after the correction.
alter table Header add column IssueDate date;

-- Proformas are signed documents too: series number "PP 2026/3" (numbered when the row is
-- written, under the series' row lock), moment of issue, gross total, signature and key version.
-- A signed proforma is never rewritten: saving a changed proforma issues a new one.
create table ProformaSeries (
    Year smallint primary key,
    LastNumber integer not null default 0
);
alter table Proforma
    add column CodigoSystema varchar(50),
    add column SysYear smallint,
    add column SysNumber integer,
    add column Inv_Date_Time timestamp not null default localtimestamp(0),
    add column Total numeric(18, 2),
    add column Hash varchar(172),
    add column HashControl varchar(40),
    add constraint Proforma_SysNumber_Unique unique (SysYear, SysNumber);

create function Proforma_Number() returns trigger
language plpgsql as $$
begin
    new.SysYear := extract(year from new.Date)::smallint;
    insert into ProformaSeries as s (Year, LastNumber) values (new.SysYear, 1)
    on conflict (Year) do update set LastNumber = s.LastNumber + 1
    returning LastNumber into new.SysNumber;
    new.CodigoSystema := 'PP ' || new.SysYear || '/' || new.SysNumber;
    new.Inv_Date_Time := localtimestamp(0);
    return new;
end $$;

create trigger Proforma_Numbered before insert on Proforma
    for each row execute function Proforma_Number();

-- What a document's signature covers, read under its series' row lock (which the numbering of
-- a posting already holds until its commit), so that two tills never chain on the same
-- predecessor: the issue date, the moment of entry, the number, the gross total and the
-- signature of the document before it in the same series ('' for the first). Kind 'H' is an
-- invoice, credit note or other Header document, 'P' a proforma. Fixes the issue date and a
-- proforma's gross total on the way. Refuses a document that is signed already.
create function DocumentToSign(p_Kind text, p_ID integer)
returns table (InvoiceDate date, SystemEntryDate timestamp, InvoiceNo text, GrossTotal numeric,
               PreviousHash text)
language plpgsql as $$
declare
    h Header%rowtype;
    p Proforma%rowtype;
begin
    if p_Kind = 'H' then
        select * into h from Header where ID = p_ID;
        if not found or h.CodigoSystema is null then
            raise exception 'O documento % noa existe ou nao tem numero.', p_ID;
        end if;
        if h.Hash is not null then
            raise exception 'O documento % ja esta assinado.', h.CodigoSystema;
        end if;
        perform 1 from DocumentSeries
         where InvoiceTypeID = h.InvoiceTypeID and Year = h.SysYear and Series = h.Series for update;
        update Header set IssueDate = Date where ID = p_ID;
        return query
            select h.Date, h.Inv_Date_Time, h.CodigoSystema::text, h.Total::numeric,
                   coalesce((select x.Hash from Header x
                              where x.InvoiceTypeID = h.InvoiceTypeID and x.SysYear = h.SysYear
                                and x.Series = h.Series and x.SysNumber = h.SysNumber - 1), '')::text;
    elsif p_Kind = 'P' then
        select * into p from Proforma where ID = p_ID;
        if not found or p.CodigoSystema is null then
            raise exception 'O proforma % noa existe ou nao tem numero.', p_ID;
        end if;
        if p.Hash is not null then
            raise exception 'O documento % ja esta assinado.', p.CodigoSystema;
        end if;
        perform 1 from ProformaSeries where Year = p.SysYear for update;
        p.Total := dbo.Fn_Proforma_Total(p_ID);
        update Proforma set Total = p.Total where ID = p_ID;
        return query
            select p.Date, p.Inv_Date_Time, p.CodigoSystema::text, p.Total::numeric,
                   coalesce((select x.Hash from Proforma x
                              where x.SysYear = p.SysYear and x.SysNumber = p.SysNumber - 1), '')::text;
    else
        raise exception 'Tipo de documento % desconhecido.', p_Kind;
    end if;
end $$;

-- Stores the signature the program made over DocumentToSign's text, with the key's version.
create procedure StoreDocumentSignature(p_Kind text, p_ID integer, p_Hash text, p_HashControl text)
language plpgsql as $$
begin
    if coalesce(p_Hash, '') = '' or coalesce(p_HashControl, '') = '' then
        raise exception 'Assinatura vazia do documento %.', p_ID;
    end if;
    if p_Kind = 'H' then
        update Header set Hash = p_Hash, HashControl = p_HashControl where ID = p_ID and Hash is null;
    else
        update Proforma set Hash = p_Hash, HashControl = p_HashControl where ID = p_ID and Hash is null;
    end if;
    if not found then
        raise exception 'O documento % noa existe ou ja esta assinado.', p_ID;
    end if;
end $$;

-- Every numbered document with what its signature covers, series by series in number order:
-- what the verifier walks and what the tax file carries (InvoiceDate, SystemEntryDate,
-- InvoiceNo, GrossTotal, Hash, HashControl). Series is the number without its "/n".
create view VwSignedDocument as
select 'H'::text as Kind, h.ID, split_part(h.CodigoSystema, '/', 1) as Series, h.SysNumber as Number,
       h.CodigoSystema as InvoiceNo, h.IssueDate as InvoiceDate, h.Inv_Date_Time as SystemEntryDate,
       h.Total as GrossTotal, h.Hash, h.HashControl
  from Header h
 where h.CodigoSystema is not null
union all
select 'P', p.ID, split_part(p.CodigoSystema, '/', 1), p.SysNumber, p.CodigoSystema, p.Date,
       p.Inv_Date_Time, p.Total, p.Hash, p.HashControl
  from Proforma p
 where p.CodigoSystema is not null;

-- What every printed document must say: the client's taxpayer number (blank: a final
-- consumer), the program's certificate number and the receipt's closing lines.
alter table Account add column Contribuinte varchar(20);
alter table Config add column CertificateNumber varchar(50);
alter table Config add column ReceiptFooter varchar(1000) default
    E'                OBRIGADO                \n              VOLTE SEMPRE \n'
    || E'    ORLA PRESENTE NAS 18 PROVINCIAS   \n     A QUALIDADE E NOSSA TRADICAO     ';
update Config set ReceiptFooter = default;

-- The four characters of a signature a printed document carries (positions 1, 11, 21, 31),
-- and the certificate line that follows them.
create function SignatureMark(p_Hash text) returns text
language sql immutable as $$
    select coalesce(substr(p_Hash, 1, 1) || substr(p_Hash, 11, 1) || substr(p_Hash, 21, 1) || substr(p_Hash, 31, 1), '')
$$;
create function CertificateLine(p_Hash text) returns text
language sql stable as $$
    select SignatureMark(p_Hash) || '-Processado por programa válido n.º '
           || coalesce((select CertificateNumber from Config where ID = 1), '')
$$;

-- The IVA summary of an invoice by rate: base, rate, tax, and the exemption reason of 0 % lines.
-- Base + tax is the sum of the stored line amounts, so the summary adds up to the total.
create view VwInvoiceTaxSummary as
select l.InvoiceID, l.TaxPercentage, sum(l.LineTotal - l.TaxAmount) as Base, sum(l.TaxAmount) as Tax,
       case when l.TaxPercentage = 0 then string_agg(distinct l.MotivoIsencao, '; ') end as Motivo
  from InvoiceLine l
 group by l.InvoiceID, l.TaxPercentage;

-- The invoice view with what the printed documents must carry besides: the signature's mark and
-- the certificate line, the client's taxpayer number or "Consumidor final", the document a
-- credit note corrects and whether it cancels it whole ("anulação") or in part ("rectificação").
create or replace view VwFullInvoice as
select h.ID, h.Date, h.InvoiceTypeID, h.InvoiceTypeName, h.CodigoSystema,
       h.AccountID, h.AccountName, h.JobID, h.JobName, h.WhID, h.WhName,
       h.ContactName, h.Note, h.Note1, h.Note2, h.Note3, h.Total, h.Cambio,
       h.UserID, h.UserName, h.Inv_Date_Time, h.HashCode, h.ReversesID, h.ReversedByID,
       l.ID as LineID, l.ItemID, i.Code, i.Name, i.Pack, l.Qty, l.OfficePrice, l.SellingPrice,
       l.TaxPercentage, l.TaxAmount, l.TaxCode, l.TaxType, l.MotivoIsencao,
       round(l.Qty * l.SellingPrice, 2) as LineBasic,
       l.LineTotal,
       c.CompanyName, c.Contribuinte as CompanyContribuinte, c.Address as CompanyAddress,
       c.Tel as CompanyTel, c.Fax as CompanyFax, c.Invoice_Label as InvoiceLabel,
       x.Hash, x.HashControl, x.IssueDate, SignatureMark(x.Hash) as HashMark, CertificateLine(x.Hash) as CertificateLine,
       coalesce(nullif(trim(a.Contribuinte), ''), 'Consumidor final') as CustomerTaxID,
       o.CodigoSystema as CorrectedDocument,
       case when o.ID is null then null when o.Total = h.Total then 'anulação' else 'rectificação' end as CorrectionKind
  from VwHeader h
  join Header x on x.ID = h.ID
  join Account a on a.ID = h.AccountID
  left join Header o on o.ID = h.ReversesID
  join InvoiceLine l on l.InvoiceID = h.ID
  join Item i on i.ID = l.ItemID
  cross join Config c;

-- Proformas with their number, signature mark and certificate line.
create or replace view VwProforma as
select p.ID, p.Date, p.ClientName, p.Note, p.Note1, p.Note2, p.Note3,
       d.ID as LineID, d.ItemID, i.Code, i.Name, i.Pack, d.Qty, d.Price,
       round(d.Qty * d.Price, 2) as LineTotal, dbo.Fn_Proforma_Total(p.ID) as Total,
       c.CompanyName, c.Contribuinte as CompanyContribuinte, c.Address as CompanyAddress,
       c.Tel as CompanyTel, c.Fax as CompanyFax, c.Proforma_Label as ProformaLabel,
       p.CodigoSystema, p.Hash, SignatureMark(p.Hash) as HashMark, CertificateLine(p.Hash) as CertificateLine
  from Proforma p
  join ProformaDetail d on d.ProformaID = p.ID
  join Item i on i.ID = d.ItemID
  cross join Config c;
