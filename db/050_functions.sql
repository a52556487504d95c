-- Scalar functions the screens call as dbo.Name(...), and helpers of the procedures.

create schema dbo;

-- The current stock of an item in a warehouse (0 when the item is not kept there).
create function dbo.FN_ITEM_CURRENT_STOCK(p_ItemID integer, p_WhID integer) returns numeric
language sql stable as $$
    select coalesce((select Qty from Wh_Item where WhID = p_WhID and ItemID = p_ItemID), 0)
$$;

-- The line rule every document line follows (LineFigures in the program): the net is
-- round(qty x price, 2), the tax round(net x rate / 100, 2), the total net + tax; round() on
-- numeric rounds half away from zero.
create function LineNetAmount(p_Qty numeric, p_Price numeric) returns numeric
language sql immutable as $$
    select round(p_Qty * p_Price, 2)
$$;
create function LineTaxAmount(p_Net numeric, p_Rate numeric) returns numeric
language sql immutable as $$
    select round(p_Net * p_Rate / 100, 2)
$$;

-- A proforma's total: the sum of its printed line totals (with IVA).
create function dbo.Fn_Proforma_Total(p_ID integer) returns numeric
language sql stable as $$
    select coalesce(sum(LineTotal), 0) from ProformaDetail where ProformaID = p_ID
$$;

-- The IVA rate an item is sold with now: its tax table rate when the shop applies IVA, else 0.
create function ItemIVARate(p_ItemID integer) returns numeric
language sql stable as $$
    select case when (select ApplyIVA from Config where ID = 1) = 1
                then coalesce((select t.Percentagem from Item i join TaxTableEntry t on t.ID = i.TaxID
                               where i.ID = p_ItemID), 0)
                else 0 end
$$;

-- The next system code of a document type in a year: "FT 2024/17" in the shop's own numbering,
-- "FT 26S0001/17" in the tax authority's series for the type and year when the shop has one
-- (EInvoiceSeriesFor: the contingency series while the service cannot be reached). Gapless: the
-- counter row is locked until the posting transaction ends.
-- Every sale of a day queues here, so the queue is a real one: a lock of the series taken before
-- its row. Waiters for a row are no queue: each posting writes a new version of the row, and at
-- its commit every waiter races for that version, so a till could lose the race sale after sale.
-- Waiters for a lock are served in the order they came.
create function NextSystemCode(p_InvoiceTypeID integer, p_Date date,
                               out SysYear smallint, out SysNumber integer, out CodigoSystema text)
language plpgsql as $$
declare
    v_prefix text;
    v_series text;
begin
    select Prefix into v_prefix from InvoiceType where ID = p_InvoiceTypeID;
    if not found then
        raise exception 'Tipo de factura % noa existe.', p_InvoiceTypeID;
    end if;
    SysYear := extract(year from p_Date)::smallint;
    v_series := coalesce(EInvoiceSeriesFor(p_InvoiceTypeID, SysYear), SysYear::text);
    perform pg_advisory_xact_lock(hashtext('tillbook.DocumentSeries'),
                                  hashtext(p_InvoiceTypeID || '/' || SysYear || '/' || v_series));
    insert into DocumentSeries as s (InvoiceTypeID, Year, Series, LastNumber)
    values (p_InvoiceTypeID, SysYear, v_series, 1)
    on conflict (InvoiceTypeID, Year, Series) do update set LastNumber = s.LastNumber + 1
    returning LastNumber into SysNumber;
    CodigoSystema := v_prefix || ' ' || v_series || '/' || SysNumber;
end $$;
