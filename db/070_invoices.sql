-- One file: the steps of a posting (stock, numbering, lines, totals, payments, credit notes) call
-- one another inside the caller's transaction and are changed together.
-- Posting of invoices: header, lines, total, payments; the reversal of a sale.
-- Every posting runs inside the caller's transaction; a failure rolls all of it back.

-- Moves the stock of an item in a warehouse by Delta (negative = out). An item not yet kept
-- in the warehouse gets its row, priced as the item. Stock may go below zero: the till never
-- refuses a sale for want of recorded stock.
create procedure MoveStock(p_WhID integer, p_ItemID integer, p_Delta numeric)
language plpgsql as $$
begin
    if p_Delta = 0 then
        return;
    end if;
    insert into Wh_Item as w (WhID, ItemID, Qty, Cost, Price)
    select p_WhID, i.ID, p_Delta, i.Cost, i.Price from Item i where i.ID = p_ItemID
    on conflict (WhID, ItemID) do update set Qty = w.Qty + excluded.Qty;
end $$;

-- Moves the stock of many items at once: each (warehouse, item) once, by the sum of its deltas,
-- in warehouse and item order. Every posting that moves stock goes through here, so that two
-- postings lock the stock rows they share in the same order and can never deadlock on them,
-- whatever order their lines came in.
-- (PL/pgSQL, so that a session plans the statement once.)
create procedure MoveStockInOrder(p_WhIDs integer[], p_ItemIDs integer[], p_Deltas numeric[])
language plpgsql as $$
begin
    insert into Wh_Item as w (WhID, ItemID, Qty, Cost, Price)
    select m.WhID, m.ItemID, sum(m.Delta), i.Cost, i.Price
      from unnest(p_WhIDs, p_ItemIDs, p_Deltas) as m (WhID, ItemID, Delta)
      join Item i on i.ID = m.ItemID
     group by m.WhID, m.ItemID, i.Cost, i.Price
    having sum(m.Delta) <> 0
     order by m.WhID, m.ItemID
    on conflict (WhID, ItemID) do update set Qty = w.Qty + excluded.Qty;
end $$;

-- The stock an invoice moves, as its type says (down for a sale, up for a return): moved once,
-- when the invoice gets its number (Set_Inv_Total), for all of its lines together.
create procedure MoveInvoiceStock(p_InvoiceID integer)
language plpgsql as $$
declare
    v_whs integer[];
    v_items integer[];
    v_deltas numeric[];
begin
    select array_agg(h.WhID), array_agg(l.ItemID), array_agg(t.StockDirection * l.Qty)
      into v_whs, v_items, v_deltas
      from Header h
      join InvoiceType t on t.ID = h.InvoiceTypeID
      join InvoiceLine l on l.InvoiceID = h.ID
     where h.ID = p_InvoiceID and t.StockDirection <> 0;
    if v_items is not null then
        call MoveStockInOrder(v_whs, v_items, v_deltas);
    end if;
end $$;

-- Refuses new documents while the business day is closed ("Fechar Diaria"): what is sold after
-- the day's export would never reach the head office.
create procedure CheckDayOpen()
language plpgsql as $$
begin
    if coalesce((select PreventTransactions from Config where ID = 1), 0) <> 0 then
        raise exception 'Diaria fechada.' using errcode = 'TB002';
    end if;
end $$;

-- The invoice a till's sale key was stored under; Null when none. Waits (within the caller's
-- lock_timeout) for a posting of the same key still in flight, so that "none" is final.
create function SaleKeyInvoice(p_SaleKey uuid) returns integer
language plpgsql as $$
begin
    perform set_config('lock_timeout', '5s', true);
    perform pg_advisory_xact_lock(hashtextextended(p_SaleKey::text, 0));
    return (select ID from Header where SaleKey = p_SaleKey);
end $$;

-- A new invoice header on the business date with the configuration's exchange rate; announces
-- the new invoice number. Its system code is given by Set_Inv_Total, so that the numbering lock
-- is held only for the last moments of a posting.
-- A till's sale key makes the posting idempotent: a key already stored is refused (TB001).
-- Texts longer than their columns are cut (a long client name must not lose a sale).
create procedure POST_INVOICE_HEADER(p_AccountID integer, p_ContactName text, p_UserID integer,
                                     p_Note text, p_JobID integer, p_WhID integer,
                                     p_InvoiceTypeID integer, p_Note1 text, p_Note2 text, p_Note3 text,
                                     p_SaleKey uuid default null)
language plpgsql as $$
declare
    v_date date := BusinessDate();
    v_id integer;
begin
    call CheckDayOpen();
    if p_SaleKey is not null then
        perform pg_advisory_xact_lock(hashtextextended(p_SaleKey::text, 0));
        select ID into v_id from Header where SaleKey = p_SaleKey;
        if found then
            raise exception 'Esta venda ja foi registada (factura %).', v_id using errcode = 'TB001';
        end if;
    end if;
    if not exists (select 1 from Account where ID = p_AccountID) then
        raise exception 'A conta % noa existe.', p_AccountID;
    end if;
    if not exists (select 1 from "user" where ID = p_UserID) then
        raise exception 'O operador % noa existe.', p_UserID;
    end if;
    if p_JobID is not null and not exists (select 1 from Job where ID = p_JobID) then
        raise exception 'O job % noa existe.', p_JobID;
    end if;
    if not exists (select 1 from WH where ID = p_WhID) then
        raise exception 'O armazem % noa existe.', p_WhID;
    end if;
    if not exists (select 1 from InvoiceType where ID = p_InvoiceTypeID) then
        raise exception 'O tipo de factura % noa existe.', p_InvoiceTypeID;
    end if;

    insert into Header (Date, InvoiceTypeID, AccountID, ContactName, UserID, Note, Note1, Note2, Note3,
                        JobID, WhID, Total, Cambio, SaleKey)
    values (v_date, p_InvoiceTypeID, p_AccountID, left(p_ContactName, 50), p_UserID, left(p_Note, 100),
            left(p_Note1, 100), left(p_Note2, 100), left(p_Note3, 100), p_JobID, p_WhID, 0,
            (select ExchangeRate from Config where ID = 1), p_SaleKey)
    returning ID into v_id;
    raise notice '%', v_id;
end $$;

-- The sale screen's form, without the three notes.
create procedure POST_INVOICE_HEADER(p_AccountID integer, p_ContactName text, p_UserID integer,
                                     p_Note text, p_JobID integer, p_WhID integer,
                                     p_InvoiceTypeID integer, p_SaleKey uuid default null)
language plpgsql as $$
begin
    call POST_INVOICE_HEADER(p_AccountID, p_ContactName, p_UserID, p_Note, p_JobID, p_WhID,
                             p_InvoiceTypeID, null::text, null::text, null::text, p_SaleKey);
end $$;

-- The exemption a 0 % line of an item carries: the tax authority's code of the item's tax entry
-- when the shop applies IVA, or the exclusion regime (M04) when it does not apply IVA at all.
-- Null when the item's 0 % entry names no code.
create function ItemExemptionCode(p_ItemID integer) returns varchar
language plpgsql stable as $$
begin
    if coalesce((select ApplyIVA from Config where ID = 1), 0) <> 1 then
        return 'M04';
    end if;
    return (select t.CodigoIsencao from Item i join TaxTableEntry t on t.ID = i.TaxID where i.ID = p_ItemID);
end $$;

-- The figures of a document line by the one line rule, and on a 0 % line the exemption's code
-- and official reason (the code given, else the item's). Every way a line is written (the
-- screens' procedure, a credit note, an imported sale) goes through here, so a stored line
-- never holds figures of another rule.
create function DocumentLine_Figures() returns trigger
language plpgsql as $$
declare
    v_code varchar;
begin
    if tg_table_name = 'proformadetail' and tg_op = 'INSERT' and new.TaxID is null then
        -- a proforma quotes its items with the IVA an invoice would charge for them now
        select i.TaxID, ItemIVARate(i.ID),
               case when (select ApplyIVA from Config where ID = 1) = 1 then t.Codigo end, coalesce(t.Tipo, 'IVA')
          into new.TaxID, new.TaxPercentage, new.TaxCode, new.TaxType
          from Item i left join TaxTableEntry t on t.ID = i.TaxID
         where i.ID = new.ItemID;
    end if;
    new.Qty := round(new.Qty, 4);
    new.TaxPercentage := round(coalesce(new.TaxPercentage, 0), 4);
    if tg_table_name = 'proformadetail' then
        new.Price := round(new.Price, 6);
        new.LineNet := LineNetAmount(new.Qty, new.Price);
    else
        new.SellingPrice := round(new.SellingPrice, 6);
        new.LineNet := LineNetAmount(new.Qty, new.SellingPrice);
    end if;
    new.TaxAmount := LineTaxAmount(new.LineNet, new.TaxPercentage);
    new.LineTotal := new.LineNet + new.TaxAmount;
    if new.TaxPercentage = 0 then
        v_code := coalesce(nullif(trim(new.TaxExemptionCode), ''), ItemExemptionCode(new.ItemID));
        new.TaxExemptionCode := v_code;
        new.MotivoIsencao := (select Reason from TaxExemption where Code = v_code);
        if new.MotivoIsencao is null then
            -- a line added to a signed document is refused for that first (the check of added lines
            -- runs once the statement has written them all, after this trigger)
            if tg_op = 'INSERT' and tg_table_name = 'proformadetail' then
                call RefuseLineOfSigned(tg_table_name, new.ProformaID);
            elsif tg_op = 'INSERT' then
                call RefuseLineOfSigned(tg_table_name, new.InvoiceID);
            end if;
            raise exception 'O produto % tem IVA 0 %% sem um codigo de isencao da AGT (M00 a M94) na tabela de impostos: indique-o antes de o vender.',
                coalesce((select Code from Item where ID = new.ItemID)::text, new.ItemID::text)
                using errcode = 'TB004';
        end if;
    else
        new.TaxExemptionCode := null;
        new.MotivoIsencao := null;
    end if;
    return new;
end $$;

create trigger InvoiceLine_Figures before insert or update of Qty, SellingPrice, TaxPercentage, TaxExemptionCode
    on InvoiceLine for each row execute function DocumentLine_Figures();
create trigger ProformaDetail_Figures before insert or update of Qty, Price, TaxPercentage, TaxExemptionCode
    on ProformaDetail for each row execute function DocumentLine_Figures();

-- The buyer a new document is issued to, unless the posting names one: the client account's
-- name, taxpayer number and address as they are now (kept with the document: a later change of
-- the account does not change what was issued).
create function Header_Customer() returns trigger
language plpgsql as $$
begin
    if new.CustomerName is null then
        select a.Name, nullif(trim(a.Contribuinte), ''), a.Address
          into new.CustomerName, new.CustomerTaxID, new.CustomerAddress
          from Account a where a.ID = new.AccountID;
    end if;
    return new;
end $$;

create trigger Header_Customer before insert on Header
    for each row execute function Header_Customer();

-- A taxpayer number as typed ("541 712-3456", "004512345la042") in the form it is stored in:
-- letters and digits only, upper case. Whether the form is right is IsTaxNumber's question.
create function NormalTaxNumber(p_Text text) returns text
language sql immutable as $$
    select upper(regexp_replace(coalesce(p_Text, ''), '[^0-9A-Za-z]', '', 'g'))
$$;
-- A company's taxpayer number (10 digits) or a person's identity card number (9 digits,
-- 2 letters, 3 digits).
create function IsTaxNumber(p_Text text) returns boolean
language sql immutable as $$
    select coalesce(p_Text ~ '^([0-9]{10}|[0-9]{9}[A-Z]{2}[0-9]{3})$', false)
$$;

-- The buyer's taxpayer number and name for this document, as the cashier or the clerk gave them
-- (an empty number: a final consumer). Only before the document is signed.
create procedure SetInvoiceCustomer(p_InvoiceID integer, p_TaxID text, p_Name text)
language plpgsql as $$
declare
    v_tax text := NormalTaxNumber(p_TaxID);
    v_name text := nullif(trim(coalesce(p_Name, '')), '');
begin
    if not exists (select 1 from Header where ID = p_InvoiceID) then
        raise exception 'A factura % noa existe.', p_InvoiceID;
    end if;
    if v_tax = '' then
        v_tax := null;
    elsif not IsTaxNumber(v_tax) then
        raise exception 'O NIF "%" nao e valido: o de uma empresa tem 10 algarismos; o bilhete de identidade, 9 algarismos, 2 letras e 3 algarismos.',
            trim(p_TaxID) using errcode = 'TB005';
    elsif v_name is null then
        raise exception 'Indique o nome do cliente do NIF %.', v_tax using errcode = 'TB005';
    end if;
    update Header
       set CustomerTaxID = v_tax,
           CustomerName = coalesce(left(v_name, 100), CustomerName),
           CustomerAddress = case when v_tax is distinct from CustomerTaxID then null else CustomerAddress end
     where ID = p_InvoiceID;
end $$;

-- Adds lines, in the order given: the item's price in the invoice's warehouse as OfficePrice,
-- its IVA rate (0 unless the shop applies IVA) and, on a 0 % line, its exemption; the figures
-- follow by the line rule (DocumentLine_Figures). Quantity and price are kept to their columns'
-- places. The stock moves when the invoice is numbered (Set_Inv_Total), once per item and in
-- item order, not here line by line in the order the cart was filled.
create procedure AppendInvoiceLines(p_InvoiceID integer, p_ItemIDs integer[], p_Qtys numeric[],
                                    p_SellingPrices numeric[])
language plpgsql as $$
declare
    v_wh integer;
    v_apply boolean := (select ApplyIVA from Config where ID = 1) = 1;
    v_bad record;
begin
    select h.WhID into v_wh from Header h where h.ID = p_InvoiceID;
    if not found then
        raise exception 'A factura % noa existe.', p_InvoiceID;
    end if;
    if coalesce(cardinality(p_ItemIDs), 0) <> coalesce(cardinality(p_Qtys), 0)
       or coalesce(cardinality(p_ItemIDs), 0) <> coalesce(cardinality(p_SellingPrices), 0) then
        raise exception 'As linhas da factura % nao tem produto, quantidade e preco cada uma.', p_InvoiceID;
    end if;
    -- the first line the rules refuse, in the order given
    select u.ItemID, u.Qty, u.Price, i.ID as Known, i.Code into v_bad
      from unnest(p_ItemIDs, p_Qtys, p_SellingPrices) with ordinality as u (ItemID, Qty, Price, N)
      left join Item i on i.ID = u.ItemID
     where i.ID is null or u.Qty is null or round(u.Qty, 4) <= 0 or u.Price is null or round(u.Price, 6) < 0
     order by u.N limit 1;
    if found then
        if v_bad.Known is null then
            raise exception 'O produto % noa existe.', v_bad.ItemID;
        elsif v_bad.Qty is null or round(v_bad.Qty, 4) <= 0 then
            raise exception 'Quantidade invalida (%) no produto %.', coalesce(v_bad.Qty::text, 'vazia'), v_bad.Code;
        else
            raise exception 'Preco invalido (%) no produto %.', coalesce(v_bad.Price::text, 'vazio'), v_bad.Code;
        end if;
    end if;

    insert into InvoiceLine (InvoiceID, ItemID, Qty, SellingPrice, OfficePrice, Cost, TaxID,
                             TaxPercentage, TaxCode, TaxType)
    select p_InvoiceID, u.ItemID, round(u.Qty, 4), round(u.Price, 6), coalesce(w.Price, i.Price),
           coalesce(w.Cost, i.Cost), i.TaxID, case when v_apply then coalesce(t.Percentagem, 0) else 0 end,
           case when v_apply then t.Codigo end, coalesce(t.Tipo, 'IVA')
      from unnest(p_ItemIDs, p_Qtys, p_SellingPrices) with ordinality as u (ItemID, Qty, Price, N)
      join Item i on i.ID = u.ItemID
      left join TaxTableEntry t on t.ID = i.TaxID
      left join Wh_Item w on w.WhID = v_wh and w.ItemID = u.ItemID
     order by u.N;
end $$;

-- One line (the back office's editor sends its lines this way).
create procedure APPEND_INVOICE_LINE(p_InvoiceID integer, p_ItemID integer, p_Qty numeric,
                                     p_SellingPrice numeric)
language plpgsql as $$
begin
    call AppendInvoiceLines(p_InvoiceID, array[p_ItemID], array[p_Qty], array[p_SellingPrice]);
end $$;

-- The sum of an invoice's stored line amounts: its total, the figure every screen, receipt and
-- report shows.
create function InvoiceLinesTotal(p_InvoiceID integer) returns numeric
language plpgsql stable as $$
begin
    return coalesce((select sum(LineTotal) from InvoiceLine where InvoiceID = p_InvoiceID), 0);
end $$;

-- Numbers an invoice that has no system code yet, storing its total with the number: takes the
-- next number of its type and year, under the series' lock, which the posting's commit releases
-- moments later, and then moves its stock (MoveInvoiceStock). Every posting takes its shared
-- rows in this order: the series, then stock rows by warehouse and item. Every sale takes the
-- series, so the tills queue for it alone, first come first served (NextSystemCode), and
-- whoever holds it never waits for a stock row another sale holds; were the stock rows taken
-- first, a sale would wait at each of its bestsellers in turn and could be passed at every
-- one. A posting calls this as late as it can (after its lines and payments), so that the rows
-- other tills wait for stay taken the shortest time. p_Signing: the posting signs the invoice before it commits, so
-- its issue date is fixed here (DocumentToSign then finds it fixed) rather than by one more
-- version of the header. p_MoveStock false: the posting moves the stock itself, still under the
-- series (FinishSale).
create procedure NumberInvoice(p_InvoiceID integer, p_Total numeric, p_Signing boolean default false,
                               p_MoveStock boolean default true)
language plpgsql as $$
declare
    h Header%rowtype;
    v_code record;
begin
    select * into h from Header where ID = p_InvoiceID;
    if not found then
        raise exception 'A factura % noa existe.', p_InvoiceID;
    end if;
    if h.CodigoSystema is not null then
        raise exception 'A factura % ja tem numero.', h.CodigoSystema;
    end if;
    select * into v_code from NextSystemCode(h.InvoiceTypeID, h.Date);
    if p_MoveStock then
        call MoveInvoiceStock(p_InvoiceID);
    end if;
    -- the total goes with the number: one new version of the header, not two
    update Header
       set Total = p_Total, CodigoSystema = v_code.CodigoSystema, SysYear = v_code.SysYear, SysNumber = v_code.SysNumber,
           IssueDate = case when p_Signing then Date else IssueDate end
     where ID = p_InvoiceID;
end $$;

-- The invoice's total (InvoiceLinesTotal); an invoice without a system code is numbered with it
-- (NumberInvoice). Seals it.
create procedure Set_Inv_Total(p_InvoiceID integer)
language plpgsql as $$
declare
    v_numbered boolean;
begin
    select CodigoSystema is not null into v_numbered from Header where ID = p_InvoiceID;
    if not found then
        raise exception 'A factura % noa existe.', p_InvoiceID;
    end if;
    if v_numbered then
        update Header set Total = InvoiceLinesTotal(p_InvoiceID) where ID = p_InvoiceID;
    else
        call NumberInvoice(p_InvoiceID, InvoiceLinesTotal(p_InvoiceID));
    end if;
    call InvoiceSeal(p_InvoiceID);
end $$;

-- A payment of an invoice: payment type, the bank account that receives it (0 = none, stored
-- as Null), the account that pays (0 = none) and the amount.
create procedure Append_Invoice_Payment(p_InvoiceID integer, p_PaymentTypeID integer,
                                        p_BankAccountID integer, p_AccountID integer,
                                        p_Amount numeric)
language plpgsql as $$
begin
    if not exists (select 1 from Header where ID = p_InvoiceID) then
        raise exception 'A factura % noa existe.', p_InvoiceID;
    end if;
    if not exists (select 1 from PaymentType where ID = p_PaymentTypeID) then
        raise exception 'O tipo de pagamento % noa existe.', p_PaymentTypeID;
    end if;
    if coalesce(p_BankAccountID, 0) <> 0 and not exists (select 1 from BankAccounts where ID = p_BankAccountID) then
        raise exception 'A conta bancaria % noa existe.', p_BankAccountID;
    end if;
    if coalesce(p_AccountID, 0) <> 0 and not exists (select 1 from Account where ID = p_AccountID) then
        raise exception 'A conta % noa existe.', p_AccountID;
    end if;
    if p_Amount is null then
        raise exception 'O valor do pagamento e obrigatorio.';
    end if;
    insert into InvoicePayments (InvoiceID, PaymentTypeID, DebitorID, CreditorID, Amount)
    values (p_InvoiceID, p_PaymentTypeID, nullif(p_BankAccountID, 0), nullif(p_AccountID, 0), p_Amount);
end $$;

-- A till's whole sale in one call: the header under the sale's key (a key already stored is
-- refused, TB001), the buyer when the cashier gave a taxpayer number, the cart's lines in cart
-- order (p_ItemIDs, p_Qtys and p_Prices pair up), the payments of the lines' total: all in cash
-- when p_Multicaixa is 0, else the Multicaixa amount to p_BankAccountID and the rest, if any, in
-- cash; then the number with the total, the stock and the seal (Set_Inv_Total's work, last, so
-- that the rows other tills share are taken only for the moments before the commit). Returns the
-- invoice's number and total, and what its signature covers (as DocumentToSign), so that the till
-- signs it and commits.
-- p_FinishLater: the stock and the seal are left to FinishSale, which the till sends right behind
-- this call: the server does them while the till signs, and the series, which every other till
-- is waiting for, is held that much shorter. Neither is part of what the signature covers.
-- A sale reads and writes a few rows by their keys and never needs to read a whole table: its
-- statements (and those of the triggers and key checks it fires) are planned without table
-- scans. A session keeps its plans, and one made while the shop's tables were small (a new shop,
-- a fresh demo) would otherwise scan every invoice stored since, at every sale, until the
-- server's statistics caught up.
create function PostSale(p_AccountID integer, p_ContactName text, p_UserID integer, p_Note text,
                         p_JobID integer, p_WhID integer, p_InvoiceTypeID integer, p_SaleKey uuid,
                         p_CustomerTaxID text, p_ItemIDs integer[], p_Qtys numeric[], p_Prices numeric[],
                         p_Multicaixa numeric, p_BankAccountID integer, p_FinishLater boolean default false)
returns table (ID integer, Total numeric, InvoiceDate date, SystemEntryDate timestamp, InvoiceNo text,
               GrossTotal numeric, PreviousHash text)
language plpgsql set enable_seqscan = off as $$
declare
    v_id integer;
    v_total numeric;
    v_lines text;
begin
    if p_SaleKey is null then
        raise exception 'A venda nao tem chave.';
    end if;
    call POST_INVOICE_HEADER(p_AccountID, p_ContactName, p_UserID, p_Note, p_JobID, p_WhID,
                             p_InvoiceTypeID, p_SaleKey);
    select h.ID into v_id from Header h where h.SaleKey = p_SaleKey;
    if v_id is null then
        -- the header took the sale without keeping its key: nothing can follow it
        raise exception 'O factura nao esta sair...!' using errcode = 'TB008';
    end if;
    if coalesce(p_CustomerTaxID, '') <> '' then
        call SetInvoiceCustomer(v_id, p_CustomerTaxID, p_ContactName);
    end if;
    call AppendInvoiceLines(v_id, p_ItemIDs, p_Qtys, p_Prices);
    v_total := InvoiceLinesTotal(v_id);
    if coalesce(p_Multicaixa, 0) = 0 then
        call Append_Invoice_Payment(v_id, 1, 0, 1, v_total);
    else
        if p_Multicaixa < v_total then
            call Append_Invoice_Payment(v_id, 1, 0, 1, v_total - p_Multicaixa);
        end if;
        call Append_Invoice_Payment(v_id, 2, p_BankAccountID, 1, p_Multicaixa);
    end if;
    if p_FinishLater then
        call NumberInvoice(v_id, v_total, true, false);
    else
        -- the digest of the lines before the shared rows are taken: the seal needs only the number
        v_lines := SealDigest(InvoiceLinesText(v_id));
        call NumberInvoice(v_id, v_total, true);
        call InvoiceSeal(v_id, v_lines);
    end if;
    return query
        select v_id, v_total, d.InvoiceDate, d.SystemEntryDate, d.InvoiceNo, d.GrossTotal, d.PreviousHash
          from DocumentToSign('H', v_id) d;
end $$;

-- The rest of a sale PostSale numbered with p_FinishLater, by its key: its stock, then its seal.
create procedure FinishSale(p_SaleKey uuid)
language plpgsql set enable_seqscan = off as $$
declare
    h record;
begin
    select x.ID, x.CodigoSystema, x.HashCode into h from Header x where x.SaleKey = p_SaleKey;
    if not found or h.CodigoSystema is null or h.HashCode is not null then
        raise exception 'A venda % nao foi numerada ou ja foi selada.', p_SaleKey;
    end if;
    call MoveInvoiceStock(h.ID);
    call InvoiceSeal(h.ID);
end $$;

-- The quantity of an invoice line that credit notes have taken back so far.
create function CreditedQty(p_LineID integer) returns numeric
language sql stable as $$
    select coalesce(sum(Qty), 0) from InvoiceLine where CreditsLineID = p_LineID
$$;

-- A credit note (type 2, its own series "NC") on the business date for chosen lines of a sale and
-- the quantities taken back of each (p_LineIDs and p_Qtys pair up): the same prices, rates and
-- exemptions, the figures by the line rule, the goods back into the warehouse, and the money paid
-- back the ways the sale was paid, in their order. Kind 'A' ("anulação") when it takes back the
-- whole sale at once, else 'R' ("rectificação"); a line can be credited until none of it remains.
-- Returns the credit note's number.
create function Credit_Sale(p_InvoiceID integer, p_UserID integer, p_Reason text,
                            p_LineIDs integer[], p_Qtys numeric[])
returns table (SaleReturnID integer)
language plpgsql as $$
declare
    h Header%rowtype;
    v_direction smallint;
    v_return_direction smallint;
    v_date date := BusinessDate();
    v_new integer;
    v_line InvoiceLine%rowtype;
    v_qty numeric;
    v_left numeric;
    v_pay record;
    v_refund numeric;
    v_whole boolean;
    i integer;
begin
    select * into h from Header where ID = p_InvoiceID for update;
    if not found then
        raise exception 'A factura % noa existe.', p_InvoiceID;
    end if;
    if h.InvoiceTypeID = 2 or h.ReversesID is not null then
        raise exception 'O documento % e uma devolucao: nao pode ser devolvido.', coalesce(h.CodigoSystema, h.ID::text);
    end if;
    select StockDirection into v_direction from InvoiceType where ID = h.InvoiceTypeID;
    if v_direction <> -1 then
        raise exception 'O documento % nao e uma venda: nao pode ser devolvido.', coalesce(h.CodigoSystema, h.ID::text);
    end if;
    if not exists (select 1 from "user" where ID = p_UserID) then
        raise exception 'O operador % noa existe.', p_UserID;
    end if;
    if coalesce(array_length(p_LineIDs, 1), 0) = 0 or array_length(p_LineIDs, 1) <> coalesce(array_length(p_Qtys, 1), 0) then
        raise exception 'Escolha as linhas e as quantidades a creditar.';
    end if;
    call CheckDayOpen();
    select StockDirection into v_return_direction from InvoiceType where ID = 2;
    if not found then
        raise exception 'O tipo de factura 2 (devolucao) noa existe.';
    end if;

    -- Nothing credited before and every line taken back whole: the sale is cancelled.
    v_whole := not exists (select 1 from Header where ReversesID = h.ID)
               and not exists (
                   select 1 from InvoiceLine l
                    where l.InvoiceID = h.ID
                      and l.Qty <> coalesce((select sum(round(q.Qty, 4))
                                               from unnest(p_LineIDs, p_Qtys) as q (LineID, Qty)
                                              where q.LineID = l.ID), 0));

    insert into Header (Date, InvoiceTypeID, AccountID, ContactName, UserID, Note, Note1, Note2, Note3,
                        JobID, WhID, Total, Cambio, ReversesID, CreditKind, CreditReason,
                        CustomerTaxID, CustomerName, CustomerAddress)
    values (v_date, 2, h.AccountID, h.ContactName, p_UserID, h.Note,
            left('Devolucao de ' || coalesce(h.CodigoSystema, h.ID::text), 100), h.Note2, h.Note3,
            h.JobID, h.WhID, 0, h.Cambio, h.ID, case when v_whole then 'A' else 'R' end,
            left(coalesce(nullif(trim(p_Reason), ''), case when v_whole then 'Anulação' else 'Rectificação' end), 50),
            h.CustomerTaxID, h.CustomerName, h.CustomerAddress)
    returning ID into v_new;

    for i in 1 .. array_length(p_LineIDs, 1) loop
        select * into v_line from InvoiceLine where ID = p_LineIDs[i] and InvoiceID = h.ID for update;
        if not found then
            raise exception 'A linha % nao e da factura %.', p_LineIDs[i], coalesce(h.CodigoSystema, h.ID::text);
        end if;
        v_qty := round(p_Qtys[i], 4);
        v_left := v_line.Qty - CreditedQty(v_line.ID);
        if v_qty is null or v_qty <= 0 then
            raise exception 'Quantidade invalida (%) a creditar no produto %.', coalesce(p_Qtys[i]::text, 'vazia'),
                (select Code from Item where ID = v_line.ItemID);
        end if;
        if v_qty > v_left then
            raise exception 'Do produto % so restam % por creditar na factura %.',
                (select Code from Item where ID = v_line.ItemID), trim_scale(v_left), coalesce(h.CodigoSystema, h.ID::text);
        end if;
        insert into InvoiceLine (InvoiceID, ItemID, Qty, SellingPrice, OfficePrice, Cost, TaxID,
                                 TaxPercentage, TaxCode, TaxType, TaxExemptionCode, CreditsLineID)
        values (v_new, v_line.ItemID, v_qty, v_line.SellingPrice, v_line.OfficePrice, v_line.Cost, v_line.TaxID,
                v_line.TaxPercentage, v_line.TaxCode, v_line.TaxType, v_line.TaxExemptionCode, v_line.ID);
    end loop;

    -- numbers the credit note and puts its goods back, in item order
    call Set_Inv_Total(v_new);

    -- The money goes back the ways it came, in the sale's order of payments.
    v_left := (select Total from Header where ID = v_new);
    for v_pay in select * from InvoicePayments where InvoiceID = h.ID order by ID loop
        exit when v_left <= 0;
        v_refund := least(v_pay.Amount, v_left);
        if v_refund > 0 then
            insert into InvoicePayments (InvoiceID, PaymentTypeID, DebitorID, CreditorID, Amount)
            values (v_new, v_pay.PaymentTypeID, v_pay.DebitorID, v_pay.CreditorID, v_refund);
            v_left := v_left - v_refund;
        end if;
    end loop;
    return query select v_new;
end $$;

-- Reverses a sale whole ("anulação"): a credit note for every line and all of its quantity, with
-- the stock put back and the payments refunded the same way. A return cannot be reversed, nor an
-- invoice that a credit note corrects already. Returns the credit note's number.
create function Reverse_Sale(p_InvoiceID integer, p_UserID integer)
returns table (SaleReturnID integer)
language plpgsql as $$
declare
    h Header%rowtype;
    v_existing Header%rowtype;
begin
    select * into h from Header where ID = p_InvoiceID for update;
    if not found then
        raise exception 'A factura % noa existe.', p_InvoiceID;
    end if;
    select * into v_existing from Header where ReversesID = p_InvoiceID order by ID limit 1;
    if found and h.InvoiceTypeID <> 2 and h.ReversesID is null then
        raise exception 'A factura % ja foi devolvida (devolucao %, %).', coalesce(h.CodigoSystema, h.ID::text),
            v_existing.ID, v_existing.CodigoSystema;
    end if;
    return query
        select c.SaleReturnID
          from Credit_Sale(p_InvoiceID, p_UserID, 'Anulação',
                           array(select ID from InvoiceLine where InvoiceID = p_InvoiceID order by ID),
                           array(select Qty from InvoiceLine where InvoiceID = p_InvoiceID order by ID)) c;
end $$;

-- Moving a stored invoice to another warehouse (the invoice browser's correction) moves its
-- goods too: the old warehouse gets back what the invoice had taken, the new one gives it.
create function Header_MoveStockWithWarehouse() returns trigger
language plpgsql as $$
declare
    v_direction smallint;
    v_whs integer[];
    v_items integer[];
    v_deltas numeric[];
begin
    select StockDirection into v_direction from InvoiceType where ID = new.InvoiceTypeID;
    if coalesce(v_direction, 0) = 0 then
        return null;
    end if;
    select array_agg(m.WhID), array_agg(m.ItemID), array_agg(m.Delta) into v_whs, v_items, v_deltas
      from (select old.WhID as WhID, ItemID, -v_direction * Qty as Delta from InvoiceLine where InvoiceID = new.ID
            union all
            select new.WhID, ItemID, v_direction * Qty from InvoiceLine where InvoiceID = new.ID) m;
    if v_items is not null then
        call MoveStockInOrder(v_whs, v_items, v_deltas);
    end if;
    return null;
end $$;

create trigger Header_WhIDChanged after update of WhID on Header
    for each row when (old.WhID is distinct from new.WhID)
    execute function Header_MoveStockWithWarehouse();
