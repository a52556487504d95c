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

-- A new invoice header on the business date, with the configuration's exchange rate and the
-- next system code of its type; announces the new invoice number.
-- Texts longer than their columns are cut (a long client name must not lose a sale).
create procedure POST_INVOICE_HEADER(p_AccountID integer, p_ContactName text, p_UserID integer,
                                     p_Note text, p_JobID integer, p_WhID integer,
                                     p_InvoiceTypeID integer, p_Note1 text, p_Note2 text, p_Note3 text)
language plpgsql as $$
declare
    v_date date := BusinessDate();
    v_code record;
    v_id integer;
begin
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

    select * into v_code from NextSystemCode(p_InvoiceTypeID, v_date);
    insert into Header (Date, InvoiceTypeID, AccountID, ContactName, UserID, Note, Note1, Note2, Note3,
                        JobID, WhID, Total, Cambio, CodigoSystema, SysYear, SysNumber)
    values (v_date, p_InvoiceTypeID, p_AccountID, left(p_ContactName, 50), p_UserID, left(p_Note, 100),
            left(p_Note1, 100), left(p_Note2, 100), left(p_Note3, 100), p_JobID, p_WhID, 0,
            (select ExchangeRate from Config where ID = 1),
            v_code.CodigoSystema, v_code.SysYear, v_code.SysNumber)
    returning ID into v_id;
    raise notice '%', v_id;
end $$;

-- The sale screen's form, without the three notes.
create procedure POST_INVOICE_HEADER(p_AccountID integer, p_ContactName text, p_UserID integer,
                                     p_Note text, p_JobID integer, p_WhID integer,
                                     p_InvoiceTypeID integer)
language plpgsql as $$
begin
    call POST_INVOICE_HEADER(p_AccountID, p_ContactName, p_UserID, p_Note, p_JobID, p_WhID,
                             p_InvoiceTypeID, null::text, null::text, null::text);
end $$;

-- Adds a line: the item's price in the invoice's warehouse as OfficePrice, its IVA rate (0
-- unless the shop applies IVA) and tax amount; the warehouse's stock moves as the invoice's
-- type says (down for a sale, up for a return).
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
    if p_Qty is null or p_Qty <= 0 then
        raise exception 'Quantidade invalida (%) no produto %.', coalesce(p_Qty::text, 'vazia'), v_item.Code;
    end if;
    if p_SellingPrice is null or p_SellingPrice < 0 then
        raise exception 'Preco invalido (%) no produto %.', coalesce(p_SellingPrice::text, 'vazio'), v_item.Code;
    end if;

    select * into v_tax from TaxTableEntry where ID = v_item.TaxID;
    if v_apply then
        v_rate := coalesce(v_tax.Percentagem, 0);
    end if;
    v_office := coalesce((select Price from Wh_Item where WhID = v_wh and ItemID = p_ItemID), v_item.Price);

    insert into InvoiceLine (InvoiceID, ItemID, Qty, SellingPrice, OfficePrice, Cost, TaxID,
                             TaxPercentage, TaxAmount, TaxCode, TaxType, MotivoIsencao)
    values (p_InvoiceID, p_ItemID, p_Qty, p_SellingPrice, v_office,
            coalesce((select Cost from Wh_Item where WhID = v_wh and ItemID = p_ItemID), v_item.Cost),
            v_item.TaxID, v_rate, round(p_Qty * p_SellingPrice * v_rate / 100, 2),
            case when v_apply then v_tax.Codigo end,
            coalesce(v_tax.Tipo, 'IVA'),
            case when v_rate = 0 then
                case when v_apply then coalesce(v_tax.Descr, 'Isento') else 'IVA nao aplicado' end
            end);

    call MoveStock(v_wh, p_ItemID, v_direction * p_Qty);
end $$;

-- The invoice's total with IVA: the sum over its lines of quantity x (price + price x IVA / 100),
-- rounded to cents, the figure the screens show. Seals the invoice.
create procedure Set_Inv_Total(p_InvoiceID integer)
language plpgsql as $$
begin
    update Header
       set Total = coalesce((select round(sum(Qty * SellingPrice * (1 + TaxPercentage / 100)), 2)
                               from InvoiceLine where InvoiceID = p_InvoiceID), 0)
     where ID = p_InvoiceID;
    if not found then
        raise exception 'A factura % noa existe.', p_InvoiceID;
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
                             TaxPercentage, TaxAmount, TaxCode, TaxType, MotivoIsencao)
    select v_new, ItemID, Qty, SellingPrice, OfficePrice, Cost, TaxID,
           TaxPercentage, TaxAmount, TaxCode, TaxType, MotivoIsencao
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
