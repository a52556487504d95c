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

-- The moment of issue of a document is taken when it gets its number, under its series' row
-- lock, so that within a series it never goes back: a document that would be issued before the
-- last one of its series means the server's clock or date went back, and it is refused.
create function IssueMomentProblem(p_Series text, p_Entry timestamp, p_PreviousNo text, p_PreviousEntry timestamp)
returns text
language plpgsql immutable as $$
begin
    return case when p_PreviousEntry is not null and p_Entry < p_PreviousEntry then
        format('O relogio ou a data do servidor recuou: o documento seria emitido em %s, antes do ultimo da serie %s '
               '(%s, emitido em %s). O documento nao foi gravado.',
               to_char(p_Entry, 'DD/MM/YYYY HH24:MI:SS'), p_Series, p_PreviousNo,
               to_char(p_PreviousEntry, 'DD/MM/YYYY HH24:MI:SS'))
    end;
end $$;

create function Header_IssueMoment() returns trigger
language plpgsql as $$
declare
    v_previous Header%rowtype;
    v_problem text;
begin
    if new.SysNumber is null or (tg_op = 'UPDATE' and old.SysNumber is not distinct from new.SysNumber) then
        return new;
    end if;
    new.Inv_Date_Time := date_trunc('second', clock_timestamp()::timestamp);
    select * into v_previous from Header
     where InvoiceTypeID = new.InvoiceTypeID and coalesce(OriginID, 0) = coalesce(new.OriginID, 0)
       and SysYear = new.SysYear
       and Series = split_part(split_part(new.CodigoSystema, ' ', 2), '/', 1) -- not generated yet here
       and SysNumber < new.SysNumber and ID <> new.ID
     order by SysNumber desc limit 1;
    v_problem := IssueMomentProblem(split_part(new.CodigoSystema, '/', 1), new.Inv_Date_Time, v_previous.CodigoSystema,
                                    v_previous.Inv_Date_Time);
    if v_problem is not null then
        raise exception '%', v_problem using errcode = 'TB003';
    end if;
    return new;
end $$;

create trigger Header_IssueMoment before insert or update of SysNumber on Header
    for each row execute function Header_IssueMoment();

-- Proformas are signed documents too: series number "PP 2026/3" (numbered when the row is
-- written, under the series' row lock), moment of issue, gross total, signature and key version.
-- A signed proforma is never rewritten: saving a changed proforma issues a new one.
create table ProformaSeries (
    Year smallint primary key,
    LastNumber integer not null default 0
) with (vacuum_truncate = false); -- one row rewritten at every proforma, as DocumentSeries
alter table Proforma
    add column CodigoSystema varchar(50),
    add column SysYear smallint,
    add column SysNumber integer,
    add column Inv_Date_Time timestamp not null default localtimestamp(0),
    add column Total numeric(18, 2),
    add column Hash varchar(172),
    add column HashControl varchar(40),
    -- the shop's own seal, as a Header document's (see InvoiceSeal)
    add column HashCode varchar(250),
    add column SealClient varchar(64),
    add column SealLines varchar(64),
    add constraint Proforma_SysNumber_Unique unique (SysYear, SysNumber);

create function Proforma_Number() returns trigger
language plpgsql as $$
declare
    v_previous Proforma%rowtype;
    v_problem text;
begin
    new.SysYear := extract(year from new.Date)::smallint;
    insert into ProformaSeries as s (Year, LastNumber) values (new.SysYear, 1)
    on conflict (Year) do update set LastNumber = s.LastNumber + 1
    returning LastNumber into new.SysNumber;
    new.CodigoSystema := 'PP ' || new.SysYear || '/' || new.SysNumber;
    new.Inv_Date_Time := date_trunc('second', clock_timestamp()::timestamp);
    select * into v_previous from Proforma
     where SysYear = new.SysYear and SysNumber < new.SysNumber order by SysNumber desc limit 1;
    v_problem := IssueMomentProblem('PP ' || new.SysYear, new.Inv_Date_Time, v_previous.CodigoSystema, v_previous.Inv_Date_Time);
    if v_problem is not null then
        raise exception '%', v_problem using errcode = 'TB003';
    end if;
    return new;
end $$;

create trigger Proforma_Numbered before insert on Proforma
    for each row execute function Proforma_Number();

create function ProformaLinesText(p_ProformaID integer) returns text
language sql stable as $$
    select coalesce(string_agg(concat_ws('|', ItemID, Qty::text, Price::text, TaxPercentage::text,
                                         LineNet::text, TaxAmount::text, LineTotal::text), E'\n' order by ID), '')
      from ProformaDetail where ProformaID = p_ProformaID
$$;

-- Seals a proforma once its lines are written, as InvoiceSeal seals an invoice (a proforma has no
-- client account: its client is the name typed).
create procedure ProformaSeal(p_ID integer)
language plpgsql as $$
declare
    p Proforma%rowtype;
    v_client text;
    v_lines text;
begin
    select * into p from Proforma where ID = p_ID;
    if not found then
        return;
    end if;
    v_client := SealDigest(SealClientText(0, '', p.ClientName));
    v_lines := SealDigest(ProformaLinesText(p.ID));
    update Proforma
       set SealClient = v_client, SealLines = v_lines,
           HashCode = encode(sha256(convert_to(SealText(p.ID, p.CodigoSystema, p.Inv_Date_Time, p.Total, v_client, v_lines,
                                                        (select x.HashCode from Proforma x
                                                          where x.SysYear = p.SysYear and x.SysNumber < p.SysNumber
                                                          order by x.SysNumber desc limit 1)), 'UTF8')), 'base64')
     where ID = p_ID;
end $$;

-- What a document's signature covers, read under its series' row lock (which the numbering of
-- a posting already holds until its commit), so that two tills never chain on the same
-- predecessor: the issue date, the moment of entry, the number, the gross total and the
-- signature of the document before it in the same series ('' for the first). Kind 'H' is an
-- invoice, credit note or other Header document, 'P' a proforma. Fixes the issue date, and a
-- proforma's gross total and seal, on the way. Refuses a document that is signed already.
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
        if h.OriginID is null then
            perform 1 from DocumentSeries
             where InvoiceTypeID = h.InvoiceTypeID and Year = h.SysYear and Series = h.Series for update;
        else -- a document imported from another installation, in that installation's series
            perform 1 from ImportedSeries
             where OriginID = h.OriginID and InvoiceTypeID = h.InvoiceTypeID and Year = h.SysYear for update;
        end if;
        update Header set IssueDate = Date where ID = p_ID and IssueDate is distinct from Date;
        return query
            select h.Date, h.Inv_Date_Time, h.CodigoSystema::text, h.Total::numeric,
                   coalesce((select x.Hash from Header x
                              where x.InvoiceTypeID = h.InvoiceTypeID and x.SysYear = h.SysYear
                                and coalesce(x.OriginID, 0) = coalesce(h.OriginID, 0)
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
        call ProformaSeal(p_ID);
        return query
            select p.Date, p.Inv_Date_Time, p.CodigoSystema::text, p.Total::numeric,
                   coalesce((select x.Hash from Proforma x
                              where x.SysYear = p.SysYear and x.SysNumber = p.SysNumber - 1), '')::text;
    else
        raise exception 'Tipo de documento % desconhecido.', p_Kind;
    end if;
end $$;

-- Stores the signature the program made over DocumentToSign's text, with the key's version.
-- An invoice is signed once it is sealed: its stock and seal come with its number, or just after
-- it (FinishSale), and a posting that left them out is refused here rather than stored without.
-- (Planned without table scans, as PostSale: it writes one row by its key.)
create procedure StoreDocumentSignature(p_Kind text, p_ID integer, p_Hash text, p_HashControl text)
language plpgsql set enable_seqscan = off as $$
begin
    if coalesce(p_Hash, '') = '' or coalesce(p_HashControl, '') = '' then
        raise exception 'Assinatura vazia do documento %.', p_ID;
    end if;
    if p_Kind = 'H' then
        update Header set Hash = p_Hash, HashControl = p_HashControl where ID = p_ID and Hash is null and HashCode is not null;
        if not found and exists (select 1 from Header where ID = p_ID and Hash is null) then
            raise exception 'O documento % ainda nao foi selado: nao pode ser assinado.', p_ID;
        end if;
    else
        update Proforma set Hash = p_Hash, HashControl = p_HashControl where ID = p_ID and Hash is null;
    end if;
    if not found then
        raise exception 'O documento % noa existe ou ja esta assinado.', p_ID;
    end if;
end $$;

-- A signed document is what the client received: the server refuses to change or delete it. Of
-- a signed invoice only the corrections the invoice browser offers may change (business date,
-- client name, job, warehouse), each kept in InvoiceCorrection; its lines never change.
create function Header_KeepSigned() returns trigger
language plpgsql as $$
declare
    x Header;
begin
    if old.Hash is null then
        return case when tg_op = 'DELETE' then old else new end;
    end if;
    if tg_op = 'DELETE' then
        raise exception 'O documento % esta assinado: nao pode ser apagado.', old.CodigoSystema using errcode = 'TB006';
    end if;
    x := new;
    x.Date := old.Date;
    x.ContactName := old.ContactName;
    x.JobID := old.JobID;
    x.WhID := old.WhID;
    x.Series := old.Series; -- generated after this trigger: not yet in new
    if x is distinct from old then
        raise exception 'O documento % esta assinado: so a data, o nome do cliente, o job e o armazem podem ser corrigidos.',
            old.CodigoSystema using errcode = 'TB006';
    end if;
    return new;
end $$;

create trigger Header_KeepSigned before update or delete on Header
    for each row execute function Header_KeepSigned();

create function Proforma_KeepSigned() returns trigger
language plpgsql as $$
begin
    if old.Hash is not null then
        raise exception 'O proforma % esta assinado: nao pode ser alterado nem apagado.', old.CodigoSystema using errcode = 'TB006';
    end if;
    return case when tg_op = 'DELETE' then old else new end;
end $$;

create trigger Proforma_KeepSigned before update or delete on Proforma
    for each row execute function Proforma_KeepSigned();

-- Refuses a change to the lines (p_Table: invoiceline or proformadetail) of a document that is
-- signed.
create procedure RefuseLineOfSigned(p_Table text, p_DocumentID integer)
language plpgsql as $$
declare
    v_number text;
begin
    if p_Table = 'proformadetail' then
        select CodigoSystema into v_number from Proforma where ID = p_DocumentID and Hash is not null;
    else
        select CodigoSystema into v_number from Header where ID = p_DocumentID and Hash is not null;
    end if;
    if found then
        raise exception 'O documento % esta assinado: as suas linhas nao podem ser alteradas.', v_number using errcode = 'TB006';
    end if;
end $$;

-- The lines of a signed document: none added, changed or taken away.
create function DocumentLine_KeepSigned() returns trigger
language plpgsql as $$
begin
    if tg_table_name = 'proformadetail' then
        call RefuseLineOfSigned(tg_table_name, old.ProformaID);
        if tg_op = 'UPDATE' and new.ProformaID is distinct from old.ProformaID then
            call RefuseLineOfSigned(tg_table_name, new.ProformaID);
        end if;
    else
        call RefuseLineOfSigned(tg_table_name, old.InvoiceID);
        if tg_op = 'UPDATE' and new.InvoiceID is distinct from old.InvoiceID then
            call RefuseLineOfSigned(tg_table_name, new.InvoiceID);
        end if;
    end if;
    return case when tg_op = 'DELETE' then old else new end;
end $$;

-- Lines added to a signed document: asked once for all the lines a statement adds (a till's
-- cart comes in one statement), not once per line. (A line the line rule refuses is refused
-- before this runs; DocumentLine_Figures then names the signed document first.)
create function DocumentLine_KeepSignedAdded() returns trigger
language plpgsql as $$
declare
    v_document integer;
begin
    if tg_table_name = 'proformadetail' then
        for v_document in select distinct ProformaID from Added loop
            call RefuseLineOfSigned(tg_table_name, v_document);
        end loop;
    else
        for v_document in select distinct InvoiceID from Added loop
            call RefuseLineOfSigned(tg_table_name, v_document);
        end loop;
    end if;
    return null;
end $$;

-- (Named to fire before the line's other triggers, which run in the order of their names.)
create trigger InvoiceLine_AsSigned before update or delete on InvoiceLine
    for each row execute function DocumentLine_KeepSigned();
create trigger ProformaDetail_AsSigned before update or delete on ProformaDetail
    for each row execute function DocumentLine_KeepSigned();
create trigger InvoiceLine_AddedAsSigned after insert on InvoiceLine
    referencing new table as Added for each statement execute function DocumentLine_KeepSignedAdded();
create trigger ProformaDetail_AddedAsSigned after insert on ProformaDetail
    referencing new table as Added for each statement execute function DocumentLine_KeepSignedAdded();

-- Every numbered document with what its signature and seal cover, series by series in number
-- order: what the verifier walks and what the tax file carries (InvoiceDate, SystemEntryDate,
-- InvoiceNo, GrossTotal, Hash, HashControl). Series is the number without its "/n".
create view VwSignedDocument as
select 'H'::text as Kind, h.ID, split_part(h.CodigoSystema, '/', 1) as Series, h.SysNumber as Number,
       h.CodigoSystema as InvoiceNo, h.IssueDate as InvoiceDate, h.Inv_Date_Time as SystemEntryDate,
       h.Total as GrossTotal, h.Hash, h.HashControl, h.HashCode as Seal, h.SealClient, h.SealLines,
       h.AccountID, h.CustomerTaxID, h.CustomerName
  from Header h
 where h.CodigoSystema is not null
union all
select 'P', p.ID, split_part(p.CodigoSystema, '/', 1), p.SysNumber, p.CodigoSystema, p.Date,
       p.Inv_Date_Time, p.Total, p.Hash, p.HashControl, p.HashCode, p.SealClient, p.SealLines,
       0, '', p.ClientName
  from Proforma p
 where p.CodigoSystema is not null;

-- How far each series has numbered ("FT 2026": 17): a series whose last document is missing
-- ends before its counter.
create view VwSeriesCounter as
select t.Prefix || ' ' || s.Series as Series, s.LastNumber
  from DocumentSeries s join InvoiceType t on t.ID = s.InvoiceTypeID
union all
select 'PP ' || Year, LastNumber from ProformaSeries
union all
-- the series of documents imported from another installation ("FT I1-2026")
select t.Prefix || ' I' || s.OriginID || '-' || s.Year, s.LastNumber
  from ImportedSeries s join InvoiceType t on t.ID = s.InvoiceTypeID;

-- What every printed document must say: the client's taxpayer number (blank: a final
-- consumer), the program's certificate number and the receipt's closing lines. A client's
-- taxpayer number is checked for its form (a company's 10 digits, a person's identity card
-- number of 9 digits, 2 letters and 3 digits) before it is stored.
alter table Account add column Contribuinte varchar(20) check (Contribuinte is null or IsTaxNumber(Contribuinte)),
                    add column Address varchar(200);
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

-- How often each document has been printed: the first print is the original, every later one
-- (a reprint, the till's F9, a second layout) is marked "2.ª via". Kind 'H' a Header document,
-- 'P' a proforma. The program counts a print before it runs the document's report.
create table DocumentPrint (
    Kind char(1) not null check (Kind in ('H', 'P')),
    DocumentID integer not null,
    Prints integer not null default 0,
    LastPrinted timestamp not null default localtimestamp(0),
    primary key (Kind, DocumentID)
);

create function RegisterDocumentPrint(p_Kind text, p_ID integer) returns integer
language sql as $$
    insert into DocumentPrint as d (Kind, DocumentID, Prints) values (p_Kind, p_ID, 1)
    on conflict (Kind, DocumentID) do update set Prints = d.Prints + 1, LastPrinted = localtimestamp(0)
    returning Prints
$$;

create function PrintMark(p_Kind text, p_ID integer) returns text
language sql stable as $$
    select case when coalesce((select Prints from DocumentPrint where Kind = p_Kind and DocumentID = p_ID), 0) <= 1
                then 'ORIGINAL' else '2.ª via' end
$$;

-- The title a document prints under, by its series: a credit note is a "Nota de crédito".
create function DocumentTitle(p_Prefix text, p_TypeName text) returns text
language sql immutable as $$
    select case upper(trim(p_Prefix))
               when 'FT' then 'Factura'
               when 'FR' then 'Factura-recibo'
               when 'NC' then 'Nota de crédito'
               when 'ND' then 'Nota de débito'
               else p_TypeName
           end
$$;

-- The IVA summary of a document by rate: base, rate, tax, and the exemption of 0 % lines (the
-- tax authority's code and official reason). Base and tax are the sums of the stored line
-- figures, so the summary adds up to the total.
create view VwInvoiceTaxSummary as
select l.InvoiceID, l.TaxPercentage, sum(l.LineNet) as Base, sum(l.TaxAmount) as Tax,
       case when l.TaxPercentage = 0 then
           string_agg(distinct coalesce(l.TaxExemptionCode || ' - ', '') || coalesce(l.MotivoIsencao, ''), '; ')
       end as Motivo
  from InvoiceLine l
 group by l.InvoiceID, l.TaxPercentage;

create view VwProformaTaxSummary as
select d.ProformaID, d.TaxPercentage, sum(d.LineNet) as Base, sum(d.TaxAmount) as Tax,
       case when d.TaxPercentage = 0 then
           string_agg(distinct coalesce(d.TaxExemptionCode || ' - ', '') || coalesce(d.MotivoIsencao, ''), '; ')
       end as Motivo
  from ProformaDetail d
 group by d.ProformaID, d.TaxPercentage;

-- The invoice view with what the printed documents must carry besides: the document as it was
-- issued (its signed date DocumentDate, its client IssuedContactName as written before any
-- correction, the buyer's name and taxpayer number or "Consumidor final"), the title, the
-- signature's mark and the certificate line, the print mark (ORIGINAL / 2.ª via), the document a
-- credit note corrects and whether it cancels it whole ("anulação") or in part ("rectificação").
-- LineBasic is the line's net (LineNet), kept under its old name for the layouts.
create view VwFullInvoice as
select h.ID, h.Date, h.InvoiceTypeID, h.InvoiceTypeName, h.CodigoSystema,
       h.AccountID, h.AccountName, h.JobID, h.JobName, h.WhID, h.WhName,
       h.ContactName, h.Note, h.Note1, h.Note2, h.Note3, h.Total, h.Cambio,
       h.UserID, h.UserName, h.Inv_Date_Time, h.HashCode, h.ReversesID, h.ReversedByID,
       l.ID as LineID, l.ItemID, i.Code, i.Name, i.Pack, l.Qty, l.OfficePrice, l.SellingPrice,
       l.TaxPercentage, l.TaxAmount, l.TaxCode, l.TaxType, l.MotivoIsencao, l.TaxExemptionCode,
       l.LineNet, l.LineNet as LineBasic, l.LineTotal,
       c.CompanyName, c.Contribuinte as CompanyContribuinte, c.Address as CompanyAddress,
       c.Tel as CompanyTel, c.Fax as CompanyFax, c.Invoice_Label as InvoiceLabel,
       x.Hash, x.HashControl, x.IssueDate, coalesce(x.IssueDate, x.Date) as DocumentDate,
       coalesce((select k.OldValue from InvoiceCorrection k
                  where k.InvoiceID = h.ID and k.Field = 'ContactName' order by k.ID limit 1), x.ContactName)
           as IssuedContactName,
       coalesce(x.CustomerName, h.AccountName) as CustomerName, x.CustomerAddress,
       coalesce(x.CustomerTaxID, 'Consumidor final') as CustomerTaxID,
       DocumentTitle(t.Prefix, h.InvoiceTypeName) as DocumentTitle,
       SignatureMark(x.Hash) as HashMark, CertificateLine(x.Hash) as CertificateLine,
       PrintMark('H', h.ID) as PrintMark,
       o.CodigoSystema as CorrectedDocument,
       case x.CreditKind when 'A' then 'anulação' when 'R' then 'rectificação' end as CorrectionKind,
       x.CreditReason
  from VwHeader h
  join Header x on x.ID = h.ID
  join InvoiceType t on t.ID = h.InvoiceTypeID
  left join Header o on o.ID = h.ReversesID
  join InvoiceLine l on l.InvoiceID = h.ID
  join Item i on i.ID = l.ItemID
  cross join Config c;

-- Proformas, one row per line, with their IVA, number, signature mark, certificate line and
-- print mark; Total is the proforma's (the sum of its line totals).
create view VwProforma as
select p.ID, p.Date, p.ClientName, p.Note, p.Note1, p.Note2, p.Note3, p.UserID,
       d.ID as LineID, d.ItemID, i.Code, i.Name, i.Pack, d.Qty, d.Price,
       d.TaxPercentage, d.LineNet, d.TaxAmount, d.LineTotal, d.TaxCode, d.TaxType, d.MotivoIsencao,
       d.TaxExemptionCode, dbo.Fn_Proforma_Total(p.ID) as Total,
       c.CompanyName, c.Contribuinte as CompanyContribuinte, c.Address as CompanyAddress,
       c.Tel as CompanyTel, c.Fax as CompanyFax, c.Proforma_Label as ProformaLabel,
       p.CodigoSystema, p.Inv_Date_Time, p.Hash, SignatureMark(p.Hash) as HashMark,
       CertificateLine(p.Hash) as CertificateLine, PrintMark('P', p.ID) as PrintMark
  from Proforma p
  join ProformaDetail d on d.ProformaID = p.ID
  join Item i on i.ID = d.ItemID
  cross join Config c;

-- A new client account (type 4, enabled) with its taxpayer number and address; its ID. A
-- duplicate name or taxpayer number is refused with a text the screen shows as it is.
create function AddClient(p_Name text, p_TaxID text, p_Address text) returns integer
language plpgsql as $$
declare
    v_name citext := btrim(coalesce(p_Name, ''));
    v_tax text := nullif(NormalTaxNumber(p_TaxID), '');
    v_id integer;
begin
    if v_name = '' then
        raise exception 'O nome do cliente e obrigatorio.';
    end if;
    if length(v_name) > 100 then
        raise exception 'O nome do cliente tem mais de 100 caracteres.';
    end if;
    if v_tax is not null and not IsTaxNumber(v_tax) then
        raise exception 'O NIF "%" nao e valido: o de uma empresa tem 10 algarismos; o bilhete de identidade, 9 algarismos, 2 letras e 3 algarismos.',
            btrim(p_TaxID) using errcode = 'TB005';
    end if;
    perform pg_advisory_xact_lock(hashtext('tillbook.AddAccount'));
    select ID into v_id from Account where Name = v_name and AccounTypeID = 4 limit 1;
    if found then
        raise exception 'Ja existe um cliente com o nome "%" (conta %).', v_name, v_id;
    end if;
    select ID into v_id from Account where Contribuinte = v_tax and AccounTypeID = 4 limit 1;
    if found then
        raise exception 'Ja existe um cliente com o NIF % (conta %).', v_tax, v_id;
    end if;
    insert into Account (Name, AccounTypeID, Active, Contribuinte, Address)
    values (v_name, 4, 1, v_tax, nullif(left(btrim(coalesce(p_Address, '')), 200), ''))
    returning ID into v_id;
    return v_id;
end $$;

-- Corrects a client's taxpayer number and address. Documents already issued keep the buyer they
-- were issued to; the next ones carry the corrected number.
create procedure SetClientTaxNumber(p_AccountID integer, p_TaxID text, p_Address text)
language plpgsql as $$
declare
    v_tax text := nullif(NormalTaxNumber(p_TaxID), '');
    v_id integer;
begin
    if not exists (select 1 from Account where ID = p_AccountID and AccounTypeID = 4) then
        raise exception 'O cliente % noa existe.', p_AccountID;
    end if;
    if v_tax is not null and not IsTaxNumber(v_tax) then
        raise exception 'O NIF "%" nao e valido: o de uma empresa tem 10 algarismos; o bilhete de identidade, 9 algarismos, 2 letras e 3 algarismos.',
            btrim(p_TaxID) using errcode = 'TB005';
    end if;
    select ID into v_id from Account where Contribuinte = v_tax and AccounTypeID = 4 and ID <> p_AccountID limit 1;
    if found then
        raise exception 'Ja existe um cliente com o NIF % (conta %).', v_tax, v_id;
    end if;
    update Account set Contribuinte = v_tax, Address = nullif(left(btrim(coalesce(p_Address, '')), 200), '')
     where ID = p_AccountID;
end $$;
