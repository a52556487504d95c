-- Master data maintenance, expenses, transfer orders, changed prices.
-- Duplicates are refused with a text the screens show as it is. Each creation takes a
-- transaction-level advisory lock so that two workstations cannot both pass the duplicate check.
-- Names and codes are compared as citext values, so "abc" is a duplicate of "ABC".

-- A new expense account (type 3, enabled).
create procedure AddAccount(p_Name text)
language plpgsql as $$
declare
    v_name citext := btrim(p_Name);
    v_id integer;
begin
    if coalesce(v_name, '') = '' then
        raise exception 'O nome da conta e obrigatorio.';
    end if;
    perform pg_advisory_xact_lock(hashtext('tillbook.AddAccount'));
    select ID into v_id from Account where Name = v_name limit 1;
    if found then
        raise exception 'Ja existe uma conta com o nome "%" (conta %).', v_name, v_id;
    end if;
    insert into Account (Name, AccounTypeID, Active)
    values (v_name, (select ID from AccountType where ID = 3), 1);
end $$;

create procedure AddNewItemFamily(p_Name text)
language plpgsql as $$
declare
    v_name citext := btrim(p_Name);
    v_id integer;
begin
    if coalesce(v_name, '') = '' then
        raise exception 'O nome da familia e obrigatorio.';
    end if;
    perform pg_advisory_xact_lock(hashtext('tillbook.AddNewItemFamily'));
    select ID into v_id from Family where Name = v_name limit 1;
    if found then
        raise exception 'Ja existe uma familia com o nome "%".', v_name;
    end if;
    insert into Family (Name) values (v_name);
end $$;

-- A new warehouse (not yet enabled: the configuration editor ticks it), carrying every item
-- at the item's price and cost with no stock. Refused when the head office manages the shop.
create procedure AddWarehouse(p_Name text)
language plpgsql as $$
declare
    v_name citext := btrim(p_Name);
    v_id integer;
begin
    if (select Managed from Config where ID = 1) = 1 then
        raise exception 'Os armazens desta loja sao geridos pelo escritorio: tem que fazer refresh.';
    end if;
    if coalesce(v_name, '') = '' then
        raise exception 'O nome do armazem e obrigatorio.';
    end if;
    perform pg_advisory_xact_lock(hashtext('tillbook.AddWarehouse'));
    select ID into v_id from WH where Name = v_name limit 1;
    if found then
        raise exception 'Ja existe um armazem com o nome "%".', v_name;
    end if;
    insert into WH (Name, Active) values (v_name, null) returning ID into v_id;
    update WH set Code = v_id::text where ID = v_id;
    insert into Wh_Item (WhID, ItemID, Qty, Cost, Price)
    select v_id, ID, 0, Cost, Price from Item;
    raise notice '%', v_id;
end $$;

-- A new item, enabled, with the standard IVA rate (tax code NOR) when the tax table has it, kept
-- in every warehouse with price, cost and stock 0.
-- Items made in the shop are numbered in a range of their own, far above the head office's
-- numbers (which the refresh brings with their items): an office item that arrives later never
-- takes the number of an item made here, nor its sales.
create sequence ShopItem_ID as integer start with 2000000000 minvalue 2000000000;

create procedure AddItem(p_Code text, p_Name text, p_FamilyID integer)
language plpgsql as $$
declare
    v_code citext := btrim(p_Code);
    v_name text := btrim(p_Name);
    v_id integer;
begin
    if coalesce(v_code, '') = '' then
        raise exception 'O codigo do produto e obrigatorio.';
    end if;
    if coalesce(v_name, '') = '' then
        raise exception 'O nome do produto e obrigatorio.';
    end if;
    if p_FamilyID is null or not exists (select 1 from Family where ID = p_FamilyID) then
        raise exception 'A familia % noa existe.', coalesce(p_FamilyID::text, '');
    end if;
    perform pg_advisory_xact_lock(hashtext('tillbook.AddItem'));
    select ID into v_id from Item where Code = v_code;
    if found then
        raise exception 'O codigo "%" ja existe (produto %).', v_code, v_id;
    end if;
    -- a code that is another item's barcode would make every scan of it ambiguous
    select ItemID into v_id from ItemBarCode where BarCode = v_code limit 1;
    if found then
        raise exception 'O codigo "%" ja e um codigo de barras do produto %.', v_code, v_id;
    end if;
    insert into Item (ID, Code, Name, FamilyID, Price, Cost, Enabled, TaxID)
    values (nextval('ShopItem_ID'), v_code, v_name, p_FamilyID, 0, 0, 1,
            (select ID from TaxTableEntry where Codigo = 'NOR' order by ID limit 1))
    returning ID into v_id;
    insert into Wh_Item (WhID, ItemID, Qty, Cost, Price)
    select ID, v_id, 0, 0, 0 from WH;
    raise notice '%', v_id;
end $$;

-- Changes an item's code, name, family and enabled flag and its price in one warehouse; a price
-- change is recorded for the changed-prices list. In a shop managed by the head office only
-- the price may change, and only upwards. A cost (Null: unchanged) is the shop's own cost of
-- the item, which the till needs above 0 to sell it; a managed shop's costs are the office's,
-- but for items the office has not costed (the shop's own new items).
create procedure AlterItem(p_WhID integer, p_ItemID integer, p_Code text, p_Name text,
                           p_FamilyID integer, p_Enabled integer, p_Price numeric,
                           p_Cost numeric default null)
language plpgsql as $$
declare
    v_item Item%rowtype;
    v_code text := btrim(p_Code);
    v_name text := btrim(p_Name);
    v_family integer := nullif(p_FamilyID, 0);
    v_enabled smallint := case when coalesce(p_Enabled, 0) <> 0 then 1 else 0 end;
    v_old numeric;
    v_other integer;
begin
    select * into v_item from Item where ID = p_ItemID for update;
    if not found then
        raise exception 'O produto % noa existe.', p_ItemID;
    end if;
    if not exists (select 1 from WH where ID = p_WhID) then
        raise exception 'O armazem % noa existe.', p_WhID;
    end if;
    if coalesce(v_code, '') = '' then
        raise exception 'O codigo do produto e obrigatorio.';
    end if;
    if coalesce(v_name, '') = '' then
        raise exception 'O nome do produto e obrigatorio.';
    end if;
    if p_Price is null or p_Price < 0 then
        raise exception 'Preco invalido.';
    end if;
    if p_Cost < 0 then
        raise exception 'Custo invalido.';
    end if;
    if v_family is not null and not exists (select 1 from Family where ID = v_family) then
        raise exception 'A familia % noa existe.', v_family;
    end if;
    select Price into v_old from Wh_Item where WhID = p_WhID and ItemID = p_ItemID for update;

    if (select Managed from Config where ID = 1) = 1 then
        -- the editor sends the stored code and name cleaned of apostrophes and outer blanks
        if v_code <> btrim(replace(v_item.Code, '''', '')) or v_name <> btrim(replace(v_item.Name, '''', ''))
           or v_family is distinct from v_item.FamilyID or v_enabled <> v_item.Enabled then
            raise exception 'Este produto e gerido pelo escritorio: so o preco pode ser alterado.';
        end if;
        if p_Price < coalesce(v_old, 0) then
            raise exception 'O preco novo noa pode ser minor de preco antigo.';
        end if;
        -- the office's cost stays; an item the office has not costed yet gets the shop's
        if p_Cost is not null and coalesce((select Cost from Wh_Item where WhID = p_WhID and ItemID = p_ItemID), 0) <> 0 then
            raise exception 'Este produto e gerido pelo escritorio: so o preco pode ser alterado.';
        end if;
        v_code := v_item.Code;
        v_name := v_item.Name;
    end if;

    -- exact: a code whose case changes is written too; the duplicate check ignores case
    if v_code <> v_item.Code::text then
        select ID into v_other from Item where Code = v_code::citext and ID <> p_ItemID;
        if found then
            raise exception 'O codigo "%" ja existe (produto %).', v_code, v_other;
        end if;
    end if;

    update Item set Code = v_code, Name = v_name, FamilyID = v_family, Enabled = v_enabled,
                    Cost = coalesce(p_Cost, Cost)
     where ID = p_ItemID;
    insert into Wh_Item as w (WhID, ItemID, Qty, Cost, Price)
    values (p_WhID, p_ItemID, 0, coalesce(p_Cost, v_item.Cost), p_Price)
    on conflict (WhID, ItemID) do update set Price = excluded.Price, Cost = coalesce(p_Cost, w.Cost);
    if v_old is distinct from p_Price then
        insert into PriceChange (ItemID, WhID, OldPrice, NewPrice, Source)
        values (p_ItemID, p_WhID, v_old, p_Price, 'AlterItem');
    end if;
end $$;

-- The items whose price changed, for new shelf labels: every item and warehouse whose price
-- changed since the start of the most recent day on which any price changed, with the price
-- before the first and after the last of those changes (net changes only).
create function ReadChangedPrices()
returns table (ItemID integer, Code text, Name varchar, Pack varchar, BarCode text,
               WhID integer, Wh text, OldPrice numeric, NewPrice numeric, Price numeric,
               ChangedAt timestamp)
language sql stable as $$
    with since as (
        select date_trunc('day', max(ChangedAt)) as t from PriceChange
    ), recent as (
        select pc.ItemID, pc.WhID,
               (array_agg(pc.OldPrice order by pc.ChangedAt, pc.ID))[1] as OldPrice,
               (array_agg(pc.NewPrice order by pc.ChangedAt desc, pc.ID desc))[1] as NewPrice,
               max(pc.ChangedAt) as ChangedAt
          from PriceChange pc, since
         where pc.ChangedAt >= since.t
         group by pc.ItemID, pc.WhID
    )
    select r.ItemID, i.Code::text, i.Name, i.Pack,
           (select b.BarCode::text from ItemBarCode b where b.ItemID = r.ItemID order by b.ID limit 1),
           r.WhID, w.Name::text, r.OldPrice, r.NewPrice, r.NewPrice, r.ChangedAt
      from recent r
      join Item i on i.ID = r.ItemID
      join WH w on w.ID = r.WhID
     where r.OldPrice is distinct from r.NewPrice
     order by i.Code, w.Name
$$;

-- A new expense on the business date; refused while the business day is closed.
create procedure POST_EXPENSES(p_AccountID integer, p_Value numeric, p_Note text, p_UserID integer,
                               p_WhID integer, p_TransTypeID integer)
language plpgsql as $$
declare
    v_id integer;
begin
    if coalesce((select PreventTransactions from Config where ID = 1), 0) <> 0 then
        raise exception 'Diaria fechada.';
    end if;
    if not exists (select 1 from Account where ID = p_AccountID) then
        raise exception 'A conta % noa existe.', p_AccountID;
    end if;
    if coalesce(p_Value, 0) = 0 then
        raise exception 'O valor e obrigatorio.';
    end if;
    if coalesce(btrim(p_Note), '') = '' then
        raise exception 'Escreve o descrecao de gastos.';
    end if;
    if not exists (select 1 from "user" where ID = p_UserID) then
        raise exception 'O operador % noa existe.', p_UserID;
    end if;
    if not exists (select 1 from WH where ID = p_WhID) then
        raise exception 'O armazem % noa existe.', p_WhID;
    end if;
    if not exists (select 1 from TransType where ID = p_TransTypeID) then
        raise exception 'O tipo de movimento % noa existe.', p_TransTypeID;
    end if;
    insert into Expenses (Date, AccountID, Value, Note, UserID, WhID, TransTypeID, Inv_Date_Time)
    values (BusinessDate(), p_AccountID, p_Value, left(p_Note, 100), p_UserID, p_WhID, p_TransTypeID,
            localtimestamp(0))
    returning ID into v_id;
    raise notice '%', v_id;
end $$;

-- Creates a transfer order (RecordID 0) on the business date, from the shop's default warehouse,
-- or rewrites an existing one: it keeps its number and date, takes the new destination and note,
-- and loses its lines (the editor sends them all again). Announces the order's number.
create procedure ConfirmIBTOrder(p_RecordID integer, p_ToWHID integer, p_Note text)
language plpgsql as $$
declare
    v_id integer;
    v_note text := btrim(p_Note);
begin
    if not exists (select 1 from WH where ID = p_ToWHID) then
        raise exception 'O armazem % noa existe.', p_ToWHID;
    end if;
    if coalesce(v_note, '') = '' then
        raise exception 'Nota obrigatorio.';
    end if;
    if coalesce(p_RecordID, 0) = 0 then
        insert into IBTOrder (Date, FromWHID, ToWHID, Note)
        values (BusinessDate(), (select DefWHID from Config where ID = 1), p_ToWHID, left(v_note, 255))
        returning ID into v_id;
    else
        update IBTOrder set ToWHID = p_ToWHID, Note = left(v_note, 255)
         where ID = p_RecordID
        returning ID into v_id;
        if v_id is null then
            raise exception 'O pedido % noa existe.', p_RecordID;
        end if;
        delete from IBTOrderLine where OrderID = v_id;
    end if;
    raise notice '%', v_id;
end $$;

create procedure AppendIBTOrderLine(p_OrderID integer, p_ItemID integer, p_Qty numeric)
language plpgsql as $$
begin
    if not exists (select 1 from IBTOrder where ID = p_OrderID) then
        raise exception 'O pedido % noa existe.', p_OrderID;
    end if;
    if not exists (select 1 from Item where ID = p_ItemID) then
        raise exception 'O produto % noa existe.', p_ItemID;
    end if;
    if p_Qty is null or p_Qty <= 0 then
        raise exception 'Quantidade invalida (%).', coalesce(p_Qty::text, 'vazia');
    end if;
    insert into IBTOrderLine (OrderID, ItemID, Qty) values (p_OrderID, p_ItemID, p_Qty);
end $$;
