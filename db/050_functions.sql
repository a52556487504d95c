-- Scalar functions the screens call as dbo.Name(...), and helpers of the procedures.

create schema dbo;

-- The current stock of an item in a warehouse (0 when the item is not kept there).
create function dbo.FN_ITEM_CURRENT_STOCK(p_ItemID integer, p_WhID integer) returns numeric
language sql stable as $$
    select coalesce((select Qty from Wh_Item where WhID = p_WhID and ItemID = p_ItemID), 0)
$$;

-- A proforma's total: quantity times price over its lines (proformas carry no IVA).
create function dbo.Fn_Proforma_Total(p_ID integer) returns numeric
language sql stable as $$
    select coalesce(round(sum(Qty * Price), 2), 0) from ProformaDetail where ProformaID = p_ID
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
    insert into DocumentSeries as s (InvoiceTypeID, Year, Series, LastNumber)
    values (p_InvoiceTypeID, SysYear, v_series, 1)
    on conflict (InvoiceTypeID, Year, Series) do update set LastNumber = s.LastNumber + 1
    returning LastNumber into SysNumber;
    CodigoSystema := v_prefix || ' ' || v_series || '/' || SysNumber;
end $$;

-- Seals an invoice once its lines and total are known: HashCode = base64 SHA-256 over the
-- document's date, time, system code, total and the HashCode of the previous document of the
-- same type (a chain: changing a sealed document breaks every later seal). This is the shop's
-- own integrity check, not a fiscal signature.
create procedure InvoiceSeal(p_InvoiceID integer)
language plpgsql as $$
declare
    h Header%rowtype;
    v_previous text;
begin
    select * into h from Header where ID = p_InvoiceID;
    if not found then
        return;
    end if;
    -- The chain follows the series' numbers: numbering and sealing happen under the series'
    -- row lock, so the previous number's document is committed and sealed already.
    select HashCode into v_previous from Header
     where InvoiceTypeID = h.InvoiceTypeID and Series = h.Series and HashCode is not null and ID <> h.ID
       and (SysYear, SysNumber) < (h.SysYear, h.SysNumber)
     order by SysYear desc, SysNumber desc limit 1;
    update Header
       set HashCode = encode(sha256(convert_to(concat_ws(';', h.Date, h.Inv_Date_Time, h.CodigoSystema,
                                                          h.Total, coalesce(v_previous, '')), 'UTF8')), 'base64')
     where ID = p_InvoiceID;
end $$;
