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

-- Adds a line: the item's price in the invoice's warehouse as OfficePrice, its IVA rate (0
-- unless the shop applies IVA), tax amount and line amount; the warehouse's stock moves as the
-- invoice's type says (down for a sale, up for a return). Quantity and price are kept to their
-- columns' places, and the line amount is computed from what is kept.
create procedure APPEND_INVOICE_LINE(p_InvoiceID integer, p_ItemID integer, p_Qty numeric,
                                     p_SellingPrice numeric)
language plpgsql as $$
declare
    v_wh integer;
    v_direction smallint;
    v_item Item%rowtype;
    v_tax TaxTableEntry%rowtype;
    v_apply boolean := (select ApplyIVA from Config where ID = 1) = 1;
    v_rate numeric := 0;
    v_office numeric;
    v_qty numeric := round(p_Qty, 4);
    v_price numeric := round(p_SellingPrice, 6);
begin
    select h.WhID, it.StockDirection into v_wh, v_direction
      from Header h join InvoiceType it on it.ID = h.InvoiceTypeID
     where h.ID = p_InvoiceID;
    if not found then
        raise exception 'A factura % noa existe.', p_InvoiceID;
    end if;
    select * into v_item from Item where ID = p_ItemID;
    if not found then
        raise exception 'O produto % noa existe.', p_ItemID;
    end if;
    if v_qty is null or v_qty <= 0 then
        raise exception 'Quantidade invalida (%) no produto %.', coalesce(p_Qty::text, 'vazia'), v_item.Code;
    end if;
    if v_price is null or v_price < 0 then
        raise exception 'Preco invalido (%) no produto %.', coalesce(p_SellingPrice::text, 'vazio'), v_item.Code;
    end if;

    select * into v_tax from TaxTableEntry where ID = v_item.TaxID;
    if v_apply then
        v_rate := coalesce(v_tax.Percentagem, 0);
    end if;
    v_office := coalesce((select Price from Wh_Item where WhID = v_wh and ItemID = p_ItemID), v_item.Price);

    insert into InvoiceLine (InvoiceID, ItemID, Qty, SellingPrice, OfficePrice, Cost, TaxID,
                             TaxPercentage, TaxAmount, LineTotal, TaxCode, TaxType, MotivoIsencao)
    values (p_InvoiceID, p_ItemID, v_qty, v_price, v_office,
            coalesce((select Cost from Wh_Item where WhID = v_wh and ItemID = p_ItemID), v_item.Cost),
            v_item.TaxID, v_rate, round(v_qty * v_price * v_rate / 100, 2),
            round(v_qty * v_price * (100 + v_rate) / 100, 2),
            case when v_apply then v_tax.Codigo end,
            coalesce(v_tax.Tipo, 'IVA'),
            case when v_rate = 0 then
                case when v_apply then coalesce(v_tax.Descr, 'Isento') else 'IVA nao aplicado' end
            end);

    call MoveStock(v_wh, p_ItemID, v_direction * v_qty);
end $$;

-- The invoice's total: the sum of its stored line amounts, the figure every screen, receipt and
-- report shows. An invoice without a system code gets the next one of its type and year here,
-- under the series' row lock, which the posting's commit releases moments later. Seals it.
create procedure Set_Inv_Total(p_InvoiceID integer)
language plpgsql as $$
declare
    h Header%rowtype;
    v_code record;
begin
    select * into h from Header where ID = p_InvoiceID;
    if not found then
        raise exception 'A factura % noa existe.', p_InvoiceID;
    end if;
    update Header
       set Total = coalesce((select sum(LineTotal) from InvoiceLine where InvoiceID = p_InvoiceID), 0)
     where ID = p_InvoiceID;
    if h.CodigoSystema is null then
        select * into v_code from NextSystemCode(h.InvoiceTypeID, h.Date);
        update Header
           set CodigoSystema = v_code.CodigoSystema, SysYear = v_code.SysYear, SysNumber = v_code.SysNumber
         where ID = p_InvoiceID;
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

-- Reverses a sale: a return invoice (type 2) on the business date with the same lines, prices
-- and taxes, the stock put back, and the original's payments refunded the same way. A return
-- cannot be reversed, nor an invoice twice. Returns the return invoice's number.
create function Reverse_Sale(p_InvoiceID integer, p_UserID integer)
returns table (SaleReturnID integer)
language plpgsql as $$
declare
    h Header%rowtype;
    v_direction smallint;
    v_return_direction smallint;
    v_existing Header%rowtype;
    v_date date := BusinessDate();
    v_code record;
    v_new integer;
    v_line record;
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
    select * into v_existing from Header where ReversesID = p_InvoiceID;
    if found then
        raise exception 'A factura % ja foi devolvida (devolucao %, %).', coalesce(h.CodigoSystema, h.ID::text),
            v_existing.ID, v_existing.CodigoSystema;
    end if;
    if not exists (select 1 from "user" where ID = p_UserID) then
        raise exception 'O operador % noa existe.', p_UserID;
    end if;
    call CheckDayOpen();
    select StockDirection into v_return_direction from InvoiceType where ID = 2;
    if not found then
        raise exception 'O tipo de factura 2 (devolucao) noa existe.';
    end if;

    select * into v_code from NextSystemCode(2, v_date);
    insert into Header (Date, InvoiceTypeID, AccountID, ContactName, UserID, Note, Note1, Note2, Note3,
                        JobID, WhID, Total, Cambio, CodigoSystema, SysYear, SysNumber, ReversesID)
    values (v_date, 2, h.AccountID, h.ContactName, p_UserID, h.Note,
            left('Devolucao de ' || coalesce(h.CodigoSystema, h.ID::text), 100), h.Note2, h.Note3,
            h.JobID, h.WhID, 0, h.Cambio, v_code.CodigoSystema, v_code.SysYear, v_code.SysNumber, h.ID)
    returning ID into v_new;

    insert into InvoiceLine (InvoiceID, ItemID, Qty, SellingPrice, OfficePrice, Cost, TaxID,
                             TaxPercentage, TaxAmount, LineTotal, TaxCode, TaxType, MotivoIsencao)
    select v_new, ItemID, Qty, SellingPrice, OfficePrice, Cost, TaxID,
           TaxPercentage, TaxAmount, LineTotal, TaxCode, TaxType, MotivoIsencao
      from InvoiceLine where InvoiceID = h.ID order by ID;

    for v_line in select ItemID, sum(Qty) as Qty from InvoiceLine where InvoiceID = h.ID group by ItemID loop
        call MoveStock(h.WhID, v_line.ItemID, v_return_direction * v_line.Qty);
    end loop;

    insert into InvoicePayments (InvoiceID, PaymentTypeID, DebitorID, CreditorID, Amount)
    select v_new, PaymentTypeID, DebitorID, CreditorID, Amount
      from InvoicePayments where InvoiceID = h.ID order by ID;

    call Set_Inv_Total(v_new);
    return query select v_new;
end $$;

-- Moving a stored invoice to another warehouse (the invoice browser's correction) moves its
-- goods too: the old warehouse gets back what the invoice had taken, the new one gives it.
create function Header_MoveStockWithWarehouse() returns trigger
language plpgsql as $$
declare
    v_direction smallint;
    v_line record;
begin
    select StockDirection into v_direction from InvoiceType where ID = new.InvoiceTypeID;
    if coalesce(v_direction, 0) = 0 then
        return null;
    end if;
    for v_line in select ItemID, sum(Qty) as Qty from InvoiceLine where InvoiceID = new.ID group by ItemID loop
        call MoveStock(old.WhID, v_line.ItemID, -v_direction * v_line.Qty);
        call MoveStock(new.WhID, v_line.ItemID, v_direction * v_line.Qty);
    end loop;
    return null;
end $$;

create trigger Header_WhIDChanged after update of WhID on Header
    for each row when (old.WhID is distinct from new.WhID)
    execute function Header_MoveStockWithWarehouse();
