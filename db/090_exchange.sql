-- One file: the office link's set-up, the refresh's staging, checks and merge steps (which share
-- their staging tables and views and run in order) and the sales import make up the exchange.
-- Head-office exchange: the office server's address, the master data refresh (network or file),
-- the import of another installation's sales.

-- Sets one option of the foreign server office_svr, adding it when it is not there yet.
create procedure SetOfficeServerOption(p_Name text, p_Value text)
language plpgsql as $$
declare
    v_has boolean;
begin
    select exists (select 1 from pg_foreign_server s, unnest(s.srvoptions) o
                    where s.srvname = 'office_svr' and o like p_Name || '=%')
      into v_has;
    execute format('alter server office_svr options (%s %I %L)',
                   case when v_has then 'set' else 'add' end, p_Name, p_Value);
end $$;

-- Over the network the office link is encrypted: sslmode at least "require" (verify-ca or
-- verify-full, set by an administrator, stay as they are), and the login is SCRAM bound to that
-- channel, so that a host that OfficeIP.txt names by mistake or malice cannot ask for the
-- reader's password in the clear. On the loopback nothing can be overheard, and what an earlier
-- address asked for goes back to libpq's defaults ("prefer").
create procedure SetOfficeLinkTls(p_Host text)
language plpgsql as $$
declare
    v_mode text := (select substr(o, 9) from pg_foreign_server s, unnest(s.srvoptions) o
                     where s.srvname = 'office_svr' and o like 'sslmode=%');
    v_binding text := (select substr(o, 17) from pg_foreign_server s, unnest(s.srvoptions) o
                        where s.srvname = 'office_svr' and o like 'channel\_binding=%');
    v_loopback boolean := lower(p_Host) in ('localhost', '::1', '[::1]') or p_Host ~ '^127\.';
begin
    if not v_loopback then
        if coalesce(v_mode, '') not in ('require', 'verify-ca', 'verify-full') then
            call SetOfficeServerOption('sslmode', 'require');
        end if;
        if v_binding is distinct from 'require' then
            call SetOfficeServerOption('channel_binding', 'require');
        end if;
    else
        if v_mode = 'require' then
            call SetOfficeServerOption('sslmode', 'prefer');
        end if;
        if v_binding = 'require' then
            call SetOfficeServerOption('channel_binding', 'prefer');
        end if;
    end if;
end $$;

-- Points the foreign server at the head office: the address as "host" or "host:port" (blanks
-- and line breaks around it are ignored; a Windows "\instance" suffix is dropped) and the
-- database Config.HeadOffice_DB_Name when it is set. The user mapping's credentials are set at
-- provisioning and never pass through here.
create procedure RegOfficeSvr(p_Address text)
language plpgsql as $$
declare
    v_address text := btrim(coalesce(p_Address, ''), E' \t\r\n');
    v_host text;
    v_port text;
    v_db text := nullif(btrim((select HeadOffice_DB_Name from Config where ID = 1)), '');
begin
    v_address := split_part(v_address, E'\\', 1);
    if v_address ~ '^[^:]+:[0-9]{1,5}$' then
        v_host := split_part(v_address, ':', 1);
        v_port := split_part(v_address, ':', 2);
    else
        v_host := v_address;
    end if;
    if v_host = '' or v_host !~ '^[A-Za-z0-9._:\[\]-]+$' then
        raise exception 'O endereco do escritorio "%" nao e valido.', p_Address;
    end if;
    call SetOfficeServerOption('host', v_host);
    call SetOfficeLinkTls(v_host);
    if v_port is not null then
        call SetOfficeServerOption('port', v_port);
    end if;
    if v_db is not null then
        call SetOfficeServerOption('dbname', v_db);
    end if;
end $$;

-- ---------------------------------------------------------------------------------------------
-- Master data refresh.
--
-- The head office's data are first staged whole (the program copies a master data file into
-- the Tmp_Main_Svr_ tables, or CreateRefreshTmpTables 1 reads the office through the foreign
-- server) and checked (RefreshCheck) without touching a live row: whatever is wrong, the shop
-- goes on selling with what it has. Then the merge changes live data in short steps, each
-- committed on its own, so that a till never waits long behind it:
--   RefreshReferences    colours, jobs, families, account types, accounts, warehouses, bank
--                        accounts, the tax table, the organisation and the IVA setting
--   RefreshCodeMoves     the few items whose code moves (held by another item now): together
--   RefreshFindChanges   (reads only) the items, prices and stock that differ, in one pass
--   RefreshItemStep      those items and their prices per warehouse, a range of identifiers at
--                        a time (the program sizes the ranges so that each step stays short)
--   RefreshBarcodes      the barcodes (tills only read them: one step)
--   RefreshFinish        taxes the office dropped that no item names any more, identities
-- Each step writes only what differs from the staged data, so a merge that stopped half way
-- (a failure, Cancel) is finished by running the refresh again: what was merged is no longer
-- different. An item is never left without its data nor a tax without its rate: items change
-- whole, and taxes are added before the items that name them and dropped only when no item
-- names them. Nothing is deleted but barcodes the office replaced: the shop's own items (made
-- here, not yet known to the office) keep their rows, prices and barcodes.
-- RefreshMainData runs every step in the caller's transaction. The program instead runs the
-- long ones in two sessions at once, each over its half of the items (StageOfficeItems,
-- RefreshFindChangesIn, RefreshItemStep) or its share of the checks (RefreshCheckShared beside
-- RefreshCheckItems): the work is bound by the server's processor, and a shop's server has more
-- than one.
-- ---------------------------------------------------------------------------------------------

-- A chain's new price list changes every item's price: with room left on each page, the new
-- version of a row stays on its page (a HOT update) and none of the item's indexes (codes, names,
-- the search grams) is written again, which makes such a merge several times faster.
alter table Item set (fillfactor = 50);

-- Empties the staging tables and the list of changes (mode 0: the program then loads them from
-- a master data file) or fills them from the head office through the foreign server (mode 1,
-- after pointing it at p_Server when given). Nothing live changes here.
create procedure CreateRefreshTmpTables(p_Mode integer, p_Server text)
language plpgsql as $$
begin
    truncate Tmp_Main_Svr_Items, Tmp_Main_Svr_Job, Tmp_Main_Svr_Color, Tmp_Main_Svr_Family,
             Tmp_Main_Svr_Main_Account, Tmp_Main_Svr_Account, Tmp_Main_Svr_Wh, Tmp_Main_Svr_Wh_Item,
             Tmp_Main_Svr_ItemBarCode, Tmp_Main_Svr_Organisaction, Tmp_Main_Svr_BankAccounts,
             Tmp_Main_Svr_TaxTableEntry, _TmpImportedConfig, Tmp_Refresh_Change;
    -- the staged items' keys are built again once they are all in (RefreshStaged; the codes'
    -- by RefreshCheckItems)
    drop index if exists Tmp_Main_Svr_Items_ID, Tmp_Main_Svr_Items_Code, Tmp_Main_Svr_Wh_Item_Item;
    if coalesce(p_Mode, 0) = 0 then
        return;
    end if;
    if p_Mode <> 1 then
        raise exception 'CreateRefreshTmpTables: modo % desconhecido.', p_Mode;
    end if;
    call StageOfficeReferences(p_Server);
    call StageOfficeItems(null, null);
end $$;

-- The office's tables but the items and their prices into the (emptied) staging tables, after
-- pointing the foreign server at p_Server when given.
create procedure StageOfficeReferences(p_Server text)
language plpgsql as $$
begin
    if btrim(coalesce(p_Server, ''), E' \t\r\n') <> '' then
        call RegOfficeSvr(p_Server);
    end if;
    begin
        insert into Tmp_Main_Svr_Job (ID, Name) select ID, Name from office.Job;
        insert into Tmp_Main_Svr_Color (ID, Name, ColorData) select ID, Name, ColorData from office.Color;
        insert into Tmp_Main_Svr_Family (ID, Name) select ID, Name from office.Family;
        insert into Tmp_Main_Svr_Main_Account (ID, Name) select ID, Name from office.MainAccount;
        insert into Tmp_Main_Svr_Account (ID, Name, AccountTypeID, Enabled)
        select ID, Name, AccountTypeID, Active from office.Account;
        insert into Tmp_Main_Svr_Wh (ID, Code, Name, MaxDiscount) select ID, Code, Name, MaxDiscount from office.Warehouse;
        insert into Tmp_Main_Svr_ItemBarCode (ID, ItemID, BarCode) select ID, ItemID, BarCode from office.ItemBarcode;
        insert into Tmp_Main_Svr_Organisaction (Name, Contribuinte, Logo) select Name, Contribuinte, Logo from office.Organisation;
        insert into Tmp_Main_Svr_BankAccounts (ID, BankName, AccountNumber) select ID, BankName, AccountNumber from office.BankAccounts;
        insert into Tmp_Main_Svr_TaxTableEntry (ID, Codigo, Tipo, Descr, Pais, Percentagem, Montante, Expiration, TaxTypeID)
        select ID, Codigo, Tipo, Descr, Pais, Percentagem, Montante, Expiration, TaxTypeID from office.TaxTableEntry;
        insert into _TmpImportedConfig (ApplyIVA) select ApplyIVA from office.Config;
    exception
        when sqlstate '08000' or sqlstate '08001' or sqlstate '08006' or sqlstate 'HV000'
             or sqlstate '28000' or sqlstate '28P01' or sqlstate '3D000' or sqlstate '42P01' then
            raise exception 'Nao foi possivel ler os dados do escritorio: %', sqlerrm;
    end;
end $$;

-- The office's items and their prices per warehouse with identifiers above p_After (Null: from
-- the first, those without one included) up to p_Upto (Null: to the last). Reading is bound by
-- this server's processor: two sessions stage the two halves (StagingMiddle) at once.
create procedure StageOfficeItems(p_After integer, p_Upto integer)
language plpgsql as $$
begin
    insert into Tmp_Main_Svr_Items (ID, Code, Description1, Description2, Reference, ColorID, Packing,
                                    Price1, CurrAvgCost, ItemFamilyID, Enabled, Guarantee, GuaranteeDays, TaxID)
    select ID, Code, Name, Description2, Reference, ColorID, Pack, Price, Cost, FamilyID, Enabled,
           Guarantee, GuaranteeDays, TaxID
      from office.Item
     where (p_After is null and ID is null)
        or (ID > coalesce(p_After, -2147483648) and ID <= coalesce(p_Upto, 2147483647));
    insert into Tmp_Main_Svr_Wh_Item (WhID, ItemID, Qty, Cost, Price)
    select WhID, ItemID, QtD, Custo, Preco
      from office.Wh_Item
     where (p_After is null and ItemID is null)
        or (ItemID > coalesce(p_After, -2147483648) and ItemID <= coalesce(p_Upto, 2147483647));
exception
    when sqlstate '08000' or sqlstate '08001' or sqlstate '08006' or sqlstate 'HV000'
         or sqlstate '28000' or sqlstate '28P01' or sqlstate '3D000' or sqlstate '42P01' then
        raise exception 'Nao foi possivel ler os dados do escritorio: %', sqlerrm;
end $$;

-- The identifier that splits the office's items (p_Office) or the staged ones into two halves
-- of about the same size, for two sessions to stage, check and compare at once (Null: too few
-- items to split).
create function StagingMiddle(p_Office boolean) returns integer
language plpgsql as $$
declare
    v_low bigint;
    v_high bigint;
begin
    if p_Office then
        select min(ID), max(ID) into v_low, v_high from office.Item;
    else
        select min(ID), max(ID) into v_low, v_high from Tmp_Main_Svr_Items;
    end if;
    if v_high - v_low < 20000 then
        return null;
    end if;
    return ((v_low + v_high) / 2)::integer;
exception
    when sqlstate '08000' or sqlstate '08001' or sqlstate '08006' or sqlstate 'HV000'
         or sqlstate '28000' or sqlstate '28P01' or sqlstate '3D000' or sqlstate '42P01' then
        raise exception 'Nao foi possivel ler os dados do escritorio: %', sqlerrm;
end $$;

-- The staged items as the shop keeps them: a blank code becomes the identifier, a blank name
-- the code; colours and families the shop does not have are dropped (each list is read once,
-- not once per item); amounts to their places.
create view RefreshStagedItem as
select s.ID, coalesce(nullif(btrim(s.Code), ''), s.ID::text)::citext as Code,
       left(coalesce(nullif(btrim(s.Description1), ''), nullif(btrim(s.Code), ''), s.ID::text), 100)::varchar(100) as Name,
       left(s.Description2, 255)::varchar(255) as Description2, left(s.Reference, 100)::varchar(100) as Reference,
       case when s.ColorID in (select ID from Color) then s.ColorID end as ColorID,
       left(s.Packing, 25)::varchar(25) as Pack,
       round(coalesce(s.Price1, 0), 2)::numeric(18, 2) as Price, round(coalesce(s.CurrAvgCost, 0), 2)::numeric(18, 2) as Cost,
       case when s.ItemFamilyID in (select ID from Family) then s.ItemFamilyID end as FamilyID,
       (case when coalesce(s.Enabled, 0) <> 0 then 1 else 0 end)::smallint as Enabled,
       s.Guarantee, s.GuaranteeDays, s.TaxID
  from Tmp_Main_Svr_Items s
 where s.ID is not null;

create view RefreshStagedWhItem as
select s.WhID, s.ItemID, round(coalesce(s.Qty, 0), 4)::numeric(18, 4) as Qty,
       round(coalesce(s.Cost, 0), 2)::numeric(18, 2) as Cost, round(coalesce(s.Price, 0), 2)::numeric(18, 2) as Price
  from Tmp_Main_Svr_Wh_Item s;

-- Refuses staged data that the merge could not take whole, naming the table and the row.
-- Reads only; the live data are untouched whatever it finds.
create procedure RefreshCheck()
language plpgsql as $$
begin
    call RefreshStaged();
    call RefreshCheckShared();
    call RefreshCheckItems();
end $$;

-- The staged items' and prices' keys, which the checks, the comparison and the merge read them
-- by, built once everything is staged, and the planner's figures for them (only those columns:
-- the others' figures would take longer). A key the office's data hold twice is refused here,
-- naming it. RefreshStagedItems and RefreshStagedPrices may run at once in sessions of their own.
create procedure RefreshStaged()
language plpgsql as $$
begin
    call RefreshStagedItems();
    call RefreshStagedPrices();
end $$;

-- The items' key: the identifier. (The figures first: reading them holds the table against
-- another session's index build, RefreshCheckItems', for as long as this procedure runs.)
create procedure RefreshStagedItems()
language plpgsql as $$
declare
    v record;
begin
    analyze Tmp_Main_Svr_Items (ID);
    begin
        create unique index if not exists Tmp_Main_Svr_Items_ID on Tmp_Main_Svr_Items (ID);
    exception when unique_violation then
        select ID into v from Tmp_Main_Svr_Items where ID is not null group by ID having count(*) > 1 order by ID limit 1;
        raise exception 'Os dados do escritorio tem o ID % duas vezes na tabela %.', v.ID, 'Item';
    end;
end $$;

-- The prices' key: an item's row in a warehouse.
create procedure RefreshStagedPrices()
language plpgsql as $$
declare
    v record;
begin
    begin
        create unique index if not exists Tmp_Main_Svr_Wh_Item_Item on Tmp_Main_Svr_Wh_Item (ItemID, WhID);
    exception when unique_violation then
        select WhID, ItemID into v from Tmp_Main_Svr_Wh_Item group by WhID, ItemID having count(*) > 1
         order by ItemID, WhID limit 1;
        raise exception 'Os dados do escritorio tem o produto % duas vezes no armazem % na tabela Wh_Item.', v.ItemID, v.WhID;
    end;
    analyze Tmp_Main_Svr_Wh_Item (WhID, ItemID);
end $$;

-- The checks of RefreshCheck over the whole staged set (identifiers of the reference tables,
-- taxes, the items' numbers, prices of items that are there, barcodes); RefreshCheckItems checks
-- the items and prices row by row. This one runs after RefreshStagedItems, which refuses an
-- item's identifier twice; RefreshCheckItems reads no key, and may run at once beside it in a
-- session of its own.
create procedure RefreshCheckShared()
language plpgsql set jit = off as $$
declare
    v record;
    v_null boolean;
    v_dup integer;
    -- the largest amount a numeric(18, 2) column holds
    v_max numeric := 9999999999999999.99;
begin
    perform set_config('work_mem', '64MB', true);

    -- every row of a table with identifiers has one, once (the items' once: RefreshStagedItems)
    if exists (select 1 from Tmp_Main_Svr_Items where ID is null) then
        raise exception 'Os dados do escritorio tem uma linha sem ID na tabela %.', 'Item';
    end if;
    for v in select * from (values ('Job', 'tmp_main_svr_job'),
                                   ('Color', 'tmp_main_svr_color'), ('Family', 'tmp_main_svr_family'),
                                   ('MainAccount', 'tmp_main_svr_main_account'), ('Account', 'tmp_main_svr_account'),
                                   ('Warehouse', 'tmp_main_svr_wh'), ('BankAccounts', 'tmp_main_svr_bankaccounts'),
                                   ('TaxTableEntry', 'tmp_main_svr_taxtableentry'),
                                   ('ItemBarcode', 'tmp_main_svr_itembarcode')) t (FileTable, Staging)
    loop
        execute format('select exists (select 1 from %I where ID is null), '
                       '(select ID from %I where ID is not null group by ID having count(*) > 1 order by ID limit 1)',
                       v.Staging, v.Staging)
           into v_null, v_dup;
        -- barcodes the office made without a number get one
        if v_null and v.FileTable <> 'ItemBarcode' then
            raise exception 'Os dados do escritorio tem uma linha sem ID na tabela %.', v.FileTable;
        end if;
        if v_dup is not null then
            raise exception 'Os dados do escritorio tem o ID % duas vezes na tabela %.', v_dup, v.FileTable;
        end if;
    end loop;

    -- taxes: each with its rate
    select * into v from Tmp_Main_Svr_TaxTableEntry
     where Percentagem is null or Percentagem < 0 or Percentagem > 100 or abs(coalesce(Montante, 0)) > v_max
     order by ID limit 1;
    if found then
        raise exception 'Os dados do escritorio tem o imposto % (%) sem uma percentagem valida (%) na tabela TaxTableEntry.',
            v.ID, coalesce(v.Codigo, ''), coalesce(v.Percentagem::text, 'vazia');
    end if;

    -- items: the shop's own items have numbers of their own (ShopItem_ID), which no office item takes
    select ID into v from Tmp_Main_Svr_Items
     where ID >= (select seqmin from pg_sequence where seqrelid = 'shopitem_id'::regclass)
     order by ID limit 1;
    if found then
        raise exception 'Os dados do escritorio tem o produto % com um numero reservado aos produtos feitos nas lojas.', v.ID;
    end if;
    -- prices of items that are there (read through the items' key, which RefreshStagedItems
    -- built in this session)
    select s.ItemID into v
      from Tmp_Main_Svr_Wh_Item s
      left join Tmp_Main_Svr_Items i on i.ID = s.ItemID
      left join Item l on l.ID = s.ItemID
     where i.ID is null and l.ID is null
     order by s.ItemID limit 1;
    if found then
        raise exception 'Os dados do escritorio tem precos do produto % que noa existe (tabela Wh_Item).', v.ItemID;
    end if;
    -- barcodes
    select * into v from Tmp_Main_Svr_ItemBarCode s
     where s.ItemID is null
        or (not exists (select 1 from Tmp_Main_Svr_Items i where i.ID = s.ItemID)
            and not exists (select 1 from Item i where i.ID = s.ItemID))
     limit 1;
    if found then
        raise exception 'Os dados do escritorio tem o codigo de barras "%" do produto % que noa existe (tabela ItemBarcode).',
            coalesce(v.BarCode, ''), coalesce(v.ItemID::text, '');
    end if;
    select * into v from Tmp_Main_Svr_ItemBarCode where length(btrim(BarCode)) > 100 limit 1;
    if found then
        raise exception 'Os dados do escritorio tem o codigo de barras "%" com mais de 100 caracteres.', v.BarCode;
    end if;
end $$;

-- The items and their prices per warehouse, row by row: codes once and their length, amounts,
-- taxes and warehouses that are there. (Both checks run without JIT compilation: a pass over a
-- million staged rows looks costly enough to the planner to compile it first, which takes
-- longer than running it plainly.)
create procedure RefreshCheckItems()
language plpgsql set jit = off as $$
declare
    v record;
    -- the largest amount a numeric(18, 2) column holds
    v_max numeric := 9999999999999999.99;
begin
    perform set_config('work_mem', '64MB', true);
    -- an item's code once, as the shop compares codes: without regard to case (a blank code is
    -- the identifier)
    begin
        -- (an index is built sorting the codes, which finds a pair faster than grouping them)
        create unique index if not exists Tmp_Main_Svr_Items_Code
            on Tmp_Main_Svr_Items (lower(coalesce(nullif(btrim(Code), ''), ID::text))) where ID is not null;
    exception when unique_violation then
        select min(Code) as Code, min(ID) as a, max(ID) as b into v
          from (select ID, coalesce(nullif(btrim(Code), ''), ID::text) as Code from Tmp_Main_Svr_Items where ID is not null) x
         group by lower(Code) having min(ID) <> max(ID) order by min(ID) limit 1;
        raise exception 'Os dados do escritorio tem o codigo "%" em dois produtos (% e %).', v.Code, v.a, v.b;
    end;
    -- a code too long, an amount out of range, a tax that is not there (it would sell without
    -- IVA): one pass, the first such item named (read whole: "offset 0" keeps the planner, which
    -- cannot tell how few items are wrong, from walking the identifiers' index for the first)
    select * into v
      from (select s.ID, s.Price1, s.CurrAvgCost, s.TaxID, x.Code, length(x.Code) > 50 as LongCode,
                   (s.Price1 < 0 or s.Price1 > v_max or s.CurrAvgCost < 0 or s.CurrAvgCost > v_max) as BadAmount
              from Tmp_Main_Svr_Items s
             cross join lateral (select coalesce(nullif(btrim(s.Code), ''), s.ID::text) as Code) x
             where s.ID is not null
               and (length(x.Code) > 50 or s.Price1 < 0 or s.Price1 > v_max or s.CurrAvgCost < 0 or s.CurrAvgCost > v_max
                    or (s.TaxID is not null
                        and not exists (select 1 from Tmp_Main_Svr_TaxTableEntry t where t.ID = s.TaxID)
                        and not exists (select 1 from TaxTableEntry t where t.ID = s.TaxID)))
            offset 0) y
     order by y.ID limit 1;
    if found then
        if v.LongCode then
            raise exception 'Os dados do escritorio tem o codigo "%" (produto %) com mais de 50 caracteres.', v.Code, v.ID;
        elsif v.BadAmount then
            raise exception 'Os dados do escritorio tem um preco ou custo invalido (% / %) no produto % (tabela Item).',
                v.Price1, v.CurrAvgCost, v.ID;
        end if;
        raise exception 'O produto % dos dados do escritorio tem o imposto % que noa esta na tabela de impostos (TaxTableEntry).',
            v.ID, v.TaxID;
    end if;

    -- prices and stock per warehouse: keys, warehouses and amounts in one pass
    select s.*, (s.WhID is null or s.ItemID is null) as NoKey,
           (not exists (select 1 from Tmp_Main_Svr_Wh w where w.ID = s.WhID)
            and not exists (select 1 from WH w where w.ID = s.WhID)) as NoWarehouse
      into v
      from Tmp_Main_Svr_Wh_Item s
     where s.WhID is null or s.ItemID is null
        or s.Price < 0 or s.Price > v_max or s.Cost < 0 or s.Cost > v_max or abs(s.Qty) > 99999999999999.9999
        or (not exists (select 1 from Tmp_Main_Svr_Wh w where w.ID = s.WhID)
            and not exists (select 1 from WH w where w.ID = s.WhID))
     limit 1;
    if found then
        if v.NoKey then
            raise exception 'Os dados do escritorio tem um preco sem armazem ou sem produto na tabela Wh_Item.';
        elsif v.NoWarehouse then
            raise exception 'Os dados do escritorio tem precos do armazem % que noa existe (tabela Wh_Item).', v.WhID;
        end if;
        raise exception 'Os dados do escritorio tem um valor invalido (preco %, custo %, quantidade %) do produto % no armazem % (tabela Wh_Item).',
            v.Price, v.Cost, v.Qty, v.ItemID, v.WhID;
    end if;
end $$;

-- Reference tables, the tax table and the configuration, in one short step (small tables that
-- postings only read). Rows are matched by the office's identifiers and take the office's
-- values; a staging table that is empty leaves its live table as it is. What stays the shop's
-- own: which accounts, warehouses and bank accounts are enabled here (new ones arrive
-- disabled, except accounts the office has active; an account the office disables is
-- disabled), the default Multicaixa account, a tax's exemption code.
create procedure RefreshReferences()
language plpgsql as $$
begin
    insert into Color as c (ID, Name, ColorData)
    select ID, left(Name, 100), left(ColorData, 100) from Tmp_Main_Svr_Color
    on conflict (ID) do update set Name = excluded.Name, ColorData = excluded.ColorData
     where (c.Name, c.ColorData) is distinct from (excluded.Name, excluded.ColorData);

    insert into Job as j (ID, Name)
    select ID, left(coalesce(Name, 'JOB ' || ID), 100) from Tmp_Main_Svr_Job
    on conflict (ID) do update set Name = excluded.Name where j.Name is distinct from excluded.Name;

    insert into Family as f (ID, Name)
    select ID, left(coalesce(Name, 'FAMILIA ' || ID), 100) from Tmp_Main_Svr_Family
    on conflict (ID) do update set Name = excluded.Name where f.Name::text is distinct from excluded.Name::text;

    insert into AccountType as t (ID, Name)
    select ID, left(coalesce(Name, 'TIPO ' || ID), 100) from Tmp_Main_Svr_Main_Account
    on conflict (ID) do update set Name = excluded.Name where t.Name is distinct from excluded.Name;

    insert into Account as a (ID, Name, AccounTypeID, Active)
    select s.ID, left(coalesce(s.Name, 'CONTA ' || s.ID), 100), t.ID,
           case when coalesce(s.Enabled, 0) <> 0 then 1 end
      from Tmp_Main_Svr_Account s left join AccountType t on t.ID = s.AccountTypeID
    on conflict (ID) do update
       set Name = excluded.Name, AccounTypeID = excluded.AccounTypeID,
           Active = case when excluded.Active is null then null else a.Active end
     where (a.Name::text, a.AccounTypeID, a.Active)
           is distinct from (excluded.Name::text, excluded.AccounTypeID, case when excluded.Active is null then null else a.Active end);

    insert into WH as w (ID, Code, Name, MaxDiscount, Active)
    select ID, left(Code, 25), left(coalesce(Name, 'ARMAZEM ' || ID), 100), MaxDiscount, null::smallint
      from Tmp_Main_Svr_Wh
    on conflict (ID) do update set Code = excluded.Code, Name = excluded.Name, MaxDiscount = excluded.MaxDiscount
     where (w.Code, w.Name::text, w.MaxDiscount) is distinct from (excluded.Code, excluded.Name::text, excluded.MaxDiscount);

    insert into BankAccounts as b (ID, BankName, AccountNumber, Active)
    select ID, left(BankName, 100), left(AccountNumber, 100), null::smallint from Tmp_Main_Svr_BankAccounts
    on conflict (ID) do update set BankName = excluded.BankName, AccountNumber = excluded.AccountNumber
     where (b.BankName, b.AccountNumber) is distinct from (excluded.BankName, excluded.AccountNumber);

    -- taxes before the items that name them; those the office dropped go at the end
    insert into TaxTableEntry as t (ID, Codigo, Tipo, Descr, Pais, Percentagem, Montante, Expiration, TaxTypeID)
    select ID, left(Codigo, 25), left(Tipo, 25), left(Descr, 255), left(Pais, 10), Percentagem, Montante,
           Expiration, TaxTypeID
      from Tmp_Main_Svr_TaxTableEntry
    on conflict (ID) do update
       set Codigo = excluded.Codigo, Tipo = excluded.Tipo, Descr = excluded.Descr, Pais = excluded.Pais,
           Percentagem = excluded.Percentagem, Montante = excluded.Montante, Expiration = excluded.Expiration,
           TaxTypeID = excluded.TaxTypeID
     where (t.Codigo, t.Tipo, t.Descr, t.Pais, t.Percentagem, t.Montante, t.Expiration, t.TaxTypeID)
           is distinct from (excluded.Codigo, excluded.Tipo, excluded.Descr, excluded.Pais, excluded.Percentagem,
                             excluded.Montante, excluded.Expiration, excluded.TaxTypeID);

    -- the organisation's name, tax number and logo, the IVA setting
    update Config c
       set CompanyName = coalesce(left(o.Name, 100), c.CompanyName),
           Contribuinte = coalesce(left(o.Contribuinte, 50), c.Contribuinte),
           Logo = coalesce(o.Logo, c.Logo)
      from (select * from Tmp_Main_Svr_Organisaction order by StageID limit 1) o
     where c.ID = 1;
    update Config c
       set ApplyIVA = case when coalesce(t.ApplyIVA, 0) <> 0 then 1 else 0 end
      from (select * from _TmpImportedConfig order by StageID limit 1) t
     where c.ID = 1;
end $$;

-- The items whose code moves, in one step so that codes stay unique at every commit: items
-- that take another code (a case change included), new items whose code an item holds now,
-- and the shop's own items whose code the office now uses (they get the suffix "-L<id>" and
-- stay listed and sellable). Code moves are rare; a refresh mostly finds none.
create function RefreshCodeMoves()
returns table (Added integer, Changed integer, Disabled integer)
language plpgsql as $$
begin
    perform set_config('lock_timeout', '2s', true);
    create temporary table if not exists pg_temp.refresh_code_moves (ID integer primary key, New boolean not null)
        on commit drop;
    truncate pg_temp.refresh_code_moves;
    insert into pg_temp.refresh_code_moves
    select r.ID, i.ID is null
      from RefreshStagedItem r
      left join Item i on i.ID = r.ID
     where (i.ID is not null and i.Code::text <> r.Code::text)
        or (i.ID is null and exists (select 1 from Item h where h.Code = r.Code));
    if not found then
        return query select 0, 0, 0;
        return;
    end if;

    set constraints Item_Code_Unique deferred;
    update Item i set Code = left(i.Code, 37) || '-L' || i.ID
      from RefreshStagedItem r
      join pg_temp.refresh_code_moves m on m.ID = r.ID
     where r.Code = i.Code and r.ID <> i.ID
       and not exists (select 1 from Tmp_Main_Svr_Items mine where mine.ID = i.ID);
    return query
        select count(*) filter (where m.New)::integer, count(*) filter (where not m.New)::integer,
               count(*) filter (where not m.New and i.Enabled = 1 and r.Enabled = 0)::integer
          from pg_temp.refresh_code_moves m
          join RefreshStagedItem r on r.ID = m.ID
          left join Item i on i.ID = m.ID;
    update Item i
       set Code = r.Code, Name = r.Name, Description2 = r.Description2, Reference = r.Reference,
           ColorID = r.ColorID, Pack = r.Pack, Price = r.Price, Cost = r.Cost, FamilyID = r.FamilyID,
           Enabled = r.Enabled, Guarantee = r.Guarantee, GuaranteeDays = r.GuaranteeDays, TaxID = r.TaxID
      from RefreshStagedItem r
      join pg_temp.refresh_code_moves m on m.ID = r.ID and not m.New
     where r.ID = i.ID;
    insert into Item (ID, Code, Name, Description2, Reference, ColorID, Pack, Price, Cost, FamilyID,
                      Enabled, Guarantee, GuaranteeDays, TaxID)
    select r.ID, r.Code, r.Name, r.Description2, r.Reference, r.ColorID, r.Pack, r.Price, r.Cost, r.FamilyID,
           r.Enabled, r.Guarantee, r.GuaranteeDays, r.TaxID
      from RefreshStagedItem r
      join pg_temp.refresh_code_moves m on m.ID = r.ID and m.New;
    set constraints Item_Code_Unique immediate;
end $$;

-- What the merge has to write, found once over the whole staged set, reading only (no live row
-- is locked): the items that are new or differ from the staged ones, and the prices and stock
-- per warehouse that are new or differ (Tmp_Refresh_Change). A refresh mostly brings what the
-- shop already has, and its steps then have little or nothing to do. Run after
-- RefreshCodeMoves. Returns the item rows and price rows to write, and the items the steps walk.
create function RefreshFindChanges()
returns table (Items integer, Prices integer, Walk integer)
language plpgsql as $$
begin
    truncate Tmp_Refresh_Change;
    perform RefreshFindChangesIn(null, null);
    return query select * from RefreshChanges();
end $$;

-- RefreshFindChanges for the items above p_After (Null: from the first) up to p_Upto (Null: to
-- the last), into an emptied Tmp_Refresh_Change: two sessions compare the two halves at once.
-- Both sides are read in key order and merged, which at a million prices takes about half the
-- time of hashing the shop's side.
create function RefreshFindChangesIn(p_After integer, p_Upto integer) returns void
language plpgsql set enable_hashjoin = off as $$
declare
    v_after integer := coalesce(p_After, -2147483648);
    v_upto integer := coalesce(p_Upto, 2147483647);
begin
    perform set_config('work_mem', '128MB', true);
    insert into Tmp_Refresh_Change (ItemID, WhID, New, Disables)
    select r.ID, null, i.ID is null, coalesce(i.Enabled = 1 and r.Enabled = 0, false)
      from RefreshStagedItem r
      left join Item i on i.ID = r.ID and i.ID > v_after and i.ID <= v_upto
     where r.ID > v_after and r.ID <= v_upto
       and (i.ID is null
            or (i.Code::text, i.Name, i.Description2, i.Reference, i.ColorID, i.Pack, i.Price, i.Cost, i.FamilyID,
                i.Enabled, i.Guarantee, i.GuaranteeDays, i.TaxID)
               is distinct from
               (r.Code::text, r.Name, r.Description2, r.Reference, r.ColorID, r.Pack, r.Price, r.Cost, r.FamilyID,
                r.Enabled, r.Guarantee, r.GuaranteeDays, r.TaxID));
    insert into Tmp_Refresh_Change (ItemID, WhID, New, Disables)
    select r.ItemID, r.WhID, l.ItemID is null, false
      from RefreshStagedWhItem r
      left join Wh_Item l on l.WhID = r.WhID and l.ItemID = r.ItemID and l.ItemID > v_after and l.ItemID <= v_upto
     where r.ItemID > v_after and r.ItemID <= v_upto
       and (l.ItemID is null or (l.Qty, l.Cost, l.Price) is distinct from (r.Qty, r.Cost, r.Price));
end $$;

-- What RefreshFindChangesIn found: the item rows and price rows to write, and the items the
-- steps walk.
create function RefreshChanges()
returns table (Items integer, Prices integer, Walk integer)
language plpgsql as $$
begin
    analyze Tmp_Refresh_Change;
    return query
        select count(*) filter (where WhID is null)::integer, count(*) filter (where WhID is not null)::integer,
               count(distinct ItemID)::integer
          from Tmp_Refresh_Change;
end $$;

-- Merges what RefreshFindChanges found for the items above p_After (up to p_Until, when
-- given): new rows are added, rows that differ take the office's values, and every price that
-- changes is recorded for the changed-prices list. A step takes p_Rows items, or up to p_NewRows
-- (Null: p_Rows) when every one of them is new: a till waits only for live rows that a step
-- changes (it cannot sell an item that is not there yet), so a step that only adds may be much
-- longer. Steps over ranges apart may run at once in sessions of their own: they share no row
-- (RefreshCodeMoves moved every code beforehand). Stock rows are taken in key order, as the
-- tills take them. Returns the last item of the range (Null when nothing was left), what
-- changed, and how many live rows the step held (items and stock rows changed).
create function RefreshItemStep(p_After integer, p_Rows integer, p_NewRows integer default null,
                                p_Until integer default null)
returns table (Last integer, Added integer, Changed integer, Disabled integer, Prices integer, Held integer)
language plpgsql as $$
declare
    v_after integer := coalesce(p_After, -2147483648);
    v_until integer := coalesce(p_Until, 2147483647);
    v_upto integer;
    v_added integer;
    v_changed integer;
    v_disabled integer;
    v_prices integer;
    v_rows integer;
    v_held integer;
begin
    perform set_config('lock_timeout', '2s', true);
    if p_Rows is null then
        select max(ItemID) into v_upto from Tmp_Refresh_Change where ItemID > v_after and ItemID <= v_until;
    elsif coalesce(p_NewRows, p_Rows) <= p_Rows then
        select max(ItemID) into v_upto
          from (select distinct ItemID from Tmp_Refresh_Change where ItemID > v_after and ItemID <= v_until
                 order by ItemID limit p_Rows) x;
    else
        -- the longest run of items that is either p_Rows long or new throughout
        select max(ItemID) into v_upto
          from (select ItemID, row_number() over w as n, count(*) filter (where Live) over w as Live
                  from (select ItemID, bool_or(not New) as Live from Tmp_Refresh_Change
                         where ItemID > v_after and ItemID <= v_until group by ItemID order by ItemID limit p_NewRows) x
                window w as (order by ItemID rows unbounded preceding)) y
         where n <= p_Rows or Live = 0;
    end if;
    if v_upto is null then
        return query select null::integer, 0, 0, 0, 0, 0;
        return;
    end if;

    -- (each statement names the range on every side, so that each is read by its index)
    select count(*) filter (where WhID is null and New), count(*) filter (where WhID is null and not New),
           count(*) filter (where Disables), count(*) filter (where WhID is not null), count(*) filter (where not New)
      into v_added, v_changed, v_disabled, v_rows, v_held
      from Tmp_Refresh_Change
     where ItemID > v_after and ItemID <= v_upto;
    if v_changed > 0 then
        update Item i
           set Code = r.Code, Name = r.Name, Description2 = r.Description2, Reference = r.Reference,
               ColorID = r.ColorID, Pack = r.Pack, Price = r.Price, Cost = r.Cost, FamilyID = r.FamilyID,
               Enabled = r.Enabled, Guarantee = r.Guarantee, GuaranteeDays = r.GuaranteeDays, TaxID = r.TaxID
          from Tmp_Refresh_Change d
          join RefreshStagedItem r on r.ID = d.ItemID and r.ID > v_after and r.ID <= v_upto
         where d.ItemID > v_after and d.ItemID <= v_upto and d.WhID is null and not d.New
           and i.ID = d.ItemID and i.ID > v_after and i.ID <= v_upto;
    end if;
    if v_added > 0 then
        insert into Item (ID, Code, Name, Description2, Reference, ColorID, Pack, Price, Cost, FamilyID,
                          Enabled, Guarantee, GuaranteeDays, TaxID)
        select r.ID, r.Code, r.Name, r.Description2, r.Reference, r.ColorID, r.Pack, r.Price, r.Cost, r.FamilyID,
               r.Enabled, r.Guarantee, r.GuaranteeDays, r.TaxID
          from Tmp_Refresh_Change d
          join RefreshStagedItem r on r.ID = d.ItemID and r.ID > v_after and r.ID <= v_upto
         where d.ItemID > v_after and d.ItemID <= v_upto and d.WhID is null and d.New
         order by r.ID;
    end if;

    -- prices and stock: those that change are locked in key order first, as the tills take
    -- them, then written in the same statement, with the prices that change recorded
    v_prices := 0;
    if v_rows > 0 then
        with locked as (
            select l.WhID, l.ItemID, l.Price as OldPrice, r.Qty, r.Cost, r.Price
              from Wh_Item l
              join Tmp_Refresh_Change d on d.WhID = l.WhID and d.ItemID = l.ItemID and not d.New
                                       and d.ItemID > v_after and d.ItemID <= v_upto
              join RefreshStagedWhItem r on r.WhID = l.WhID and r.ItemID = l.ItemID
                                        and r.ItemID > v_after and r.ItemID <= v_upto
             where l.ItemID > v_after and l.ItemID <= v_upto
             order by l.WhID, l.ItemID
               for update of l),
        written as (
            update Wh_Item l set Qty = k.Qty, Cost = k.Cost, Price = k.Price
              from locked k
             where l.WhID = k.WhID and l.ItemID = k.ItemID and l.ItemID > v_after and l.ItemID <= v_upto
            returning l.ItemID, l.WhID, k.OldPrice, l.Price as NewPrice)
        insert into PriceChange (ItemID, WhID, OldPrice, NewPrice, Source)
        select ItemID, WhID, OldPrice, NewPrice, 'Refresh' from written where OldPrice <> NewPrice;
        get diagnostics v_prices = row_count;
        insert into Wh_Item (WhID, ItemID, Qty, Cost, Price)
        select r.WhID, r.ItemID, r.Qty, r.Cost, r.Price
          from Tmp_Refresh_Change d
          join RefreshStagedWhItem r on r.WhID = d.WhID and r.ItemID = d.ItemID and r.ItemID > v_after and r.ItemID <= v_upto
         where d.ItemID > v_after and d.ItemID <= v_upto and d.WhID is not null and d.New
         order by r.WhID, r.ItemID
        on conflict (WhID, ItemID) do nothing; -- a till's sale made the row meanwhile: the next refresh prices it
    end if;

    return query select v_upto, v_added, v_changed, v_disabled, v_prices, v_held;
end $$;

-- The barcodes: for every item the office lists (or names a barcode of), the office's barcodes
-- replace the shop's; rows that stay the same are kept and a barcode that moves to another item
-- moves in place, so a scan never misses it. A barcode of the shop's own item whose number the
-- office now uses takes a new number. Tills only read barcodes: one step. Returns the rows written.
create function RefreshBarcodes() returns integer
language plpgsql as $$
declare
    v_rows integer := 0;
    v_n integer;
begin
    if not exists (select 1 from Tmp_Main_Svr_ItemBarCode) then
        return 0;
    end if;
    perform set_config('lock_timeout', '2s', true);
    create temporary table if not exists pg_temp.refresh_barcodes (
        ID integer primary key, ItemID integer not null, BarCode text not null) on commit drop;
    truncate pg_temp.refresh_barcodes;
    insert into pg_temp.refresh_barcodes
    select coalesce(s.ID, nextval(pg_get_serial_sequence('itembarcode', 'id'))::integer), s.ItemID, btrim(s.BarCode)
      from Tmp_Main_Svr_ItemBarCode s
     where coalesce(btrim(s.BarCode), '') <> '';
    create temporary table if not exists pg_temp.refresh_barcode_items (ItemID integer primary key) on commit drop;
    truncate pg_temp.refresh_barcode_items;
    insert into pg_temp.refresh_barcode_items
    select ID from Tmp_Main_Svr_Items where ID is not null
    union select ItemID from Tmp_Main_Svr_ItemBarCode where ItemID is not null;
    analyze pg_temp.refresh_barcodes, pg_temp.refresh_barcode_items;

    update ItemBarCode l set ID = nextval(pg_get_serial_sequence('itembarcode', 'id'))
     where exists (select 1 from pg_temp.refresh_barcodes r where r.ID = l.ID)
       and not exists (select 1 from pg_temp.refresh_barcode_items o where o.ItemID = l.ItemID);
    delete from ItemBarCode l
     where exists (select 1 from pg_temp.refresh_barcode_items o where o.ItemID = l.ItemID)
       and not exists (select 1 from pg_temp.refresh_barcodes r where r.ID = l.ID);
    get diagnostics v_n = row_count;
    v_rows := v_rows + v_n;
    update ItemBarCode l set ItemID = r.ItemID, BarCode = r.BarCode
      from pg_temp.refresh_barcodes r
     where r.ID = l.ID and (l.ItemID, l.BarCode::text) is distinct from (r.ItemID, r.BarCode);
    get diagnostics v_n = row_count;
    v_rows := v_rows + v_n;
    insert into ItemBarCode (ID, ItemID, BarCode)
    select r.ID, r.ItemID, r.BarCode from pg_temp.refresh_barcodes r
     where not exists (select 1 from ItemBarCode l where l.ID = r.ID);
    get diagnostics v_n = row_count;
    return v_rows + v_n;
end $$;

-- The tables the refresh writes with the office's numbers.
create function RefreshNumberedTables() returns text[]
language sql immutable as $$
    select array['item', 'color', 'job', 'family', 'accounttype', 'account', 'wh', 'bankaccounts',
                 'taxtableentry', 'itembarcode']
$$;

-- The last step: taxes the office no longer lists go once no item names them; identifiers made
-- here from now on start after the office's (a counter only ever moves on: a till may hold a
-- number it has not committed yet, and the documents' counters are not the refresh's); the
-- refresh's moment.
create procedure RefreshFinish()
language plpgsql as $$
declare
    v_table text;
    v_sequence text;
    v_max bigint;
    v_last bigint;
begin
    if exists (select 1 from Tmp_Main_Svr_TaxTableEntry) then
        delete from TaxTableEntry t
         where not exists (select 1 from Tmp_Main_Svr_TaxTableEntry s where s.ID = t.ID)
           and t.ID not in (select TaxID from Item where TaxID is not null);
    end if;
    foreach v_table in array RefreshNumberedTables() loop
        v_sequence := pg_get_serial_sequence(v_table, 'id');
        execute format('select max(ID) from %I', v_table) into v_max;
        execute format('select case when is_called then last_value else last_value - 1 end from %s', v_sequence)
           into v_last;
        if v_max > v_last then
            perform setval(v_sequence, v_max);
        end if;
    end loop;
    update Config set LastRefresh = localtimestamp(0) where ID = 1;
end $$;

-- The whole merge in the caller's transaction: the checks, then every step.
create procedure RefreshMainData()
language plpgsql as $$
begin
    call RefreshCheck();
    call RefreshReferences();
    perform * from RefreshCodeMoves();
    perform * from RefreshFindChanges();
    perform * from RefreshItemStep(null, null);
    perform RefreshBarcodes();
    call RefreshFinish();
end $$;

-- ---------------------------------------------------------------------------------------------
-- Sales import.
--
-- Another installation's sales file names the installation (its InstallationID), and each of
-- its documents and expenses by that installation's own numbers: an import takes what this
-- shop has not imported from there yet (ImportedDocument), never judging by values, so two
-- identical sales are two documents and the same file twice adds nothing. A file this shop
-- wrote is refused. Each origin document becomes one document here, in a series of that
-- installation's own per document type and year ("FT I1-2026/5", ImportedSeries): the other
-- installation's days interleave with this shop's, and a series must run in date order, so
-- they are kept apart; within its series an origin's documents are numbered in the order of
-- their days, and a file older than what was already imported from there is refused.
-- The whole import is one transaction, and one import runs at a time.
-- ---------------------------------------------------------------------------------------------

alter table Config add column InstallationID text not null default gen_random_uuid()::text;
alter table Header add constraint Header_Origin foreign key (OriginID) references ImportOrigin (ID);

create table ImportedSeries (
    OriginID integer not null references ImportOrigin (ID),
    InvoiceTypeID integer not null references InvoiceType (ID),
    Year smallint not null,
    LastNumber integer not null default 0,
    LastDate date not null,
    primary key (OriginID, InvoiceTypeID, Year)
);

-- Checks the staged file and lists what it brings that this shop has not imported yet, in
-- temporary tables of the transaction: import_docs (one row per new origin document, Seq in
-- the order they are numbered), import_lines, import_expenses. Returns the counts.
create function ImportPrepare(p_UserID integer)
returns table (Documents integer, Lines integer, Expenses integer, Known integer)
language plpgsql as $$
declare
    v_bad record;
    v_origin _Tmp_ImportOrigin%rowtype;
    v_origin_id integer;
    v_known integer;
begin
    -- one import at a time: the staging tables are shared
    if not pg_try_advisory_xact_lock(hashtext('tillbook.ImportSales')) then
        raise exception 'Outra importacao de vendas esta a correr noutro posto: tente de novo quando acabar.';
    end if;
    if not exists (select 1 from "user" where ID = p_UserID) then
        raise exception 'O operador % noa existe.', p_UserID;
    end if;
    analyze _Tmp_SaleFromAccess, _Tmp_ExpensesFromAccess;

    select * into v_origin from _Tmp_ImportOrigin limit 1;
    if not found or coalesce(btrim(v_origin.InstallationID), '') = '' then
        raise exception 'O ficheiro noa diz de que loja vem (tabela Origin): foi feito por uma versao antiga do programa. Exporte o dia outra vez na loja de origem.';
    end if;
    if (select count(*) from _Tmp_ImportOrigin) > 1 then
        raise exception 'O ficheiro tem mais de uma origem (tabela Origin).';
    end if;
    if btrim(v_origin.InstallationID) = (select InstallationID from Config where ID = 1) then
        raise exception 'O ficheiro foi exportado por esta loja (%): noa pode ser importado aqui.',
            coalesce(nullif(btrim(v_origin.ShopName), ''), btrim(v_origin.InstallationID));
    end if;

    -- sales: what the file refers to
    select * into v_bad from _Tmp_SaleFromAccess
     where HeaderID is null or LineID is null or Date is null or ItemID is null or Qty is null
        or SellingPrice is null or AccountID is null or WHID is null or InvoiceTypeID is null
     limit 1;
    if found then
        raise exception 'O ficheiro tem uma venda incompleta (documento %, produto %, data %).',
            coalesce(v_bad.DocNo, v_bad.HeaderID::text, ''), v_bad.ItemID, v_bad.Date;
    end if;
    select HeaderID, LineID into v_bad from _Tmp_SaleFromAccess group by HeaderID, LineID having count(*) > 1 limit 1;
    if found then
        raise exception 'O ficheiro tem a linha % do documento % duas vezes.', v_bad.LineID, v_bad.HeaderID;
    end if;
    select HeaderID into v_bad from _Tmp_SaleFromAccess group by HeaderID
    having count(distinct (Date::date, AccountID, Operator, JobID, WHID, InvoiceTypeID)) > 1 limit 1;
    if found then
        raise exception 'O documento % do ficheiro tem linhas com cabecalhos diferentes.', v_bad.HeaderID;
    end if;
    select s.ItemID into v_bad from _Tmp_SaleFromAccess s where not exists (select 1 from Item i where i.ID = s.ItemID) limit 1;
    if found then raise exception 'O produto % do ficheiro noa existe nesta loja.', v_bad.ItemID; end if;
    select s.WHID into v_bad from _Tmp_SaleFromAccess s where not exists (select 1 from WH w where w.ID = s.WHID) limit 1;
    if found then raise exception 'O armazem % do ficheiro noa existe nesta loja.', v_bad.WHID; end if;
    select s.AccountID into v_bad from _Tmp_SaleFromAccess s where not exists (select 1 from Account a where a.ID = s.AccountID) limit 1;
    if found then raise exception 'A conta % do ficheiro noa existe nesta loja.', v_bad.AccountID; end if;
    select s.InvoiceTypeID into v_bad from _Tmp_SaleFromAccess s where not exists (select 1 from InvoiceType t where t.ID = s.InvoiceTypeID) limit 1;
    if found then raise exception 'O tipo de factura % do ficheiro noa existe nesta loja.', v_bad.InvoiceTypeID; end if;
    select s.JobID into v_bad from _Tmp_SaleFromAccess s where s.JobID is not null and not exists (select 1 from Job j where j.ID = s.JobID) limit 1;
    if found then raise exception 'O job % do ficheiro noa existe nesta loja.', v_bad.JobID; end if;
    select s.Qty, s.ItemID into v_bad from _Tmp_SaleFromAccess s
     where round(s.Qty, 4) <= 0 or round(s.SellingPrice, 6) < 0 or s.Qty > 99999999999999 or s.SellingPrice > 999999999999
     limit 1;
    if found then raise exception 'O ficheiro tem uma venda com quantidade ou preco invalido (produto %).', v_bad.ItemID; end if;

    -- expenses
    select * into v_bad from _Tmp_ExpensesFromAccess where ExpenseID is null or Date is null or AccountID is null or Value is null limit 1;
    if found then
        raise exception 'O ficheiro tem um gasto incompleto (conta %, data %).', v_bad.AccountID, v_bad.Date;
    end if;
    select ExpenseID into v_bad from _Tmp_ExpensesFromAccess group by ExpenseID having count(*) > 1 limit 1;
    if found then raise exception 'O ficheiro tem o gasto % duas vezes.', v_bad.ExpenseID; end if;
    select s.AccountID into v_bad from _Tmp_ExpensesFromAccess s where not exists (select 1 from Account a where a.ID = s.AccountID) limit 1;
    if found then raise exception 'A conta % do ficheiro noa existe nesta loja.', v_bad.AccountID; end if;
    select s.WhID into v_bad from _Tmp_ExpensesFromAccess s where s.WhID is not null and not exists (select 1 from WH w where w.ID = s.WhID) limit 1;
    if found then raise exception 'O armazem % do ficheiro noa existe nesta loja.', v_bad.WhID; end if;
    select s.TransTypeID into v_bad from _Tmp_ExpensesFromAccess s
     where nullif(s.TransTypeID, 0) is not null and not exists (select 1 from TransType t where t.ID = s.TransTypeID) limit 1;
    if found then raise exception 'O tipo de movimento % do ficheiro noa existe nesta loja.', v_bad.TransTypeID; end if;
    select * into v_bad from _Tmp_ExpensesFromAccess where abs(Value) > 9999999999999999 limit 1;
    if found then raise exception 'O ficheiro tem um gasto com valor invalido (%).', v_bad.Value; end if;

    -- the origin, known by its identity (its number names its series); its name as the file gives it now
    select ID into v_origin_id from ImportOrigin where InstallationID = btrim(v_origin.InstallationID);
    if found then
        update ImportOrigin set ShopName = coalesce(left(nullif(btrim(v_origin.ShopName), ''), 100), ShopName)
         where ID = v_origin_id;
    else
        insert into ImportOrigin (InstallationID, ShopName)
        values (btrim(v_origin.InstallationID), left(nullif(btrim(v_origin.ShopName), ''), 100))
        returning ID into v_origin_id;
    end if;

    drop table if exists pg_temp.import_docs;
    create temporary table import_docs on commit drop as
    select row_number() over (order by d.Day, d.HeaderID)::integer as Seq, d.*, v_origin_id as OriginID,
           null::integer as LocalID, null::smallint as SysYear, null::integer as SysNumber, null::text as CodigoSystema
      from (select s.HeaderID, min(s.DocNo) as DocNo, min(s.Date::date) as Day, min(s.AccountID) as AccountID,
                   min(s.Operator) as Operator, min(s.JobID) as JobID, min(s.WHID) as WHID,
                   min(s.InvoiceTypeID) as InvoiceTypeID
              from _Tmp_SaleFromAccess s
             where not exists (select 1 from ImportedDocument x
                                where x.OriginID = v_origin_id and x.Kind = 'S' and x.OriginNumber = s.HeaderID)
             group by s.HeaderID) d;
    create index on import_docs (Seq);
    drop table if exists pg_temp.import_expenses;
    create temporary table import_expenses on commit drop as
    select s.* from _Tmp_ExpensesFromAccess s
     where not exists (select 1 from ImportedDocument x
                        where x.OriginID = v_origin_id and x.Kind = 'E' and x.OriginNumber = s.ExpenseID);
    -- the stock the documents move, applied in key order at the end (ImportMoveStock)
    drop table if exists pg_temp.import_stock;
    create temporary table import_stock (WhID integer, ItemID integer, Qty numeric, primary key (WhID, ItemID))
        on commit drop;

    -- each series in date order: nothing older than what was imported from there already
    select d.InvoiceTypeID, d.Day, s.LastDate into v_bad
      from import_docs d
      join ImportedSeries s on s.OriginID = d.OriginID and s.InvoiceTypeID = d.InvoiceTypeID
                           and s.Year = extract(year from d.Day)
     where d.Day < s.LastDate
     order by d.Day limit 1;
    if found then
        raise exception 'O ficheiro tem documentos do dia %, mas ja foram importados documentos de % do dia %: importe os ficheiros pela ordem dos dias.',
            to_char(v_bad.Day, 'DD/MM/YYYY'), coalesce(nullif(btrim(v_origin.ShopName), ''), 'essa loja'),
            to_char(v_bad.LastDate, 'DD/MM/YYYY');
    end if;

    -- what the file holds that was imported before
    v_known := (select count(distinct HeaderID) from _Tmp_SaleFromAccess) - (select count(*) from import_docs)
               + (select count(*) from _Tmp_ExpensesFromAccess) - (select count(*) from import_expenses);
    return query
        select (select count(*) from import_docs)::integer,
               (select count(*) from _Tmp_SaleFromAccess s where s.HeaderID in (select HeaderID from import_docs))::integer,
               (select count(*) from import_expenses)::integer,
               v_known;
end $$;

-- Posts the documents p_From to p_To (import_docs.Seq) of the import ImportPrepare listed:
-- each in its origin's series, operator matched by name in any case (or else the importing
-- operator), with its lines priced and taxed as APPEND_INVOICE_LINE does it. The documents,
-- their lines and stock are written a batch at a time; only the totals and seals (each seal
-- chains the one before it) go one document at a time, in the series' order.
create procedure ImportPostDocuments(p_UserID integer, p_From integer, p_To integer)
language plpgsql as $$
declare
    v_doc record;
    v_apply boolean := (select ApplyIVA from Config where ID = 1) = 1;
    v_rate numeric := (select ExchangeRate from Config where ID = 1);
begin
    -- the numbers in each origin's series, in the order of the documents (ImportPrepare refused
    -- a file older than what was imported from there; the file's documents run in date order)
    perform 1 from ImportedSeries s
      join (select distinct OriginID, InvoiceTypeID, extract(year from Day)::smallint as Year
              from pg_temp.import_docs where Seq between p_From and p_To) d
        on d.OriginID = s.OriginID and d.InvoiceTypeID = s.InvoiceTypeID and d.Year = s.Year
     order by s.OriginID, s.InvoiceTypeID, s.Year
       for update of s;
    update pg_temp.import_docs d
       set LocalID = n.LocalID, SysYear = n.SysYear, SysNumber = n.SysNumber,
           CodigoSystema = t.Prefix || ' I' || d.OriginID || '-' || n.SysYear || '/' || n.SysNumber
      from (select x.Seq, x.SysYear, coalesce(s.LastNumber, 0) + x.InSeries as SysNumber,
                   nextval(pg_get_serial_sequence('header', 'id'))::integer as LocalID
              from (select Seq, OriginID, InvoiceTypeID, extract(year from Day)::smallint as SysYear,
                           row_number() over (partition by OriginID, InvoiceTypeID, extract(year from Day) order by Seq)::integer
                               as InSeries
                      from pg_temp.import_docs where Seq between p_From and p_To) x
              left join ImportedSeries s on s.OriginID = x.OriginID and s.InvoiceTypeID = x.InvoiceTypeID and s.Year = x.SysYear
             order by x.Seq) n,
           InvoiceType t
     where d.Seq = n.Seq and t.ID = d.InvoiceTypeID;
    insert into ImportedSeries as s (OriginID, InvoiceTypeID, Year, LastNumber, LastDate)
    select OriginID, InvoiceTypeID, SysYear, max(SysNumber), max(Day)
      from pg_temp.import_docs where Seq between p_From and p_To
     group by OriginID, InvoiceTypeID, SysYear
    on conflict (OriginID, InvoiceTypeID, Year) do update set LastNumber = excluded.LastNumber, LastDate = excluded.LastDate;

    insert into Header (ID, Date, InvoiceTypeID, AccountID, ContactName, UserID, Note, JobID, WhID, Total,
                        Cambio, CodigoSystema, SysYear, SysNumber, OriginID)
    select d.LocalID, d.Day, d.InvoiceTypeID, d.AccountID, 'IMPORTADO',
           coalesce((select u.ID from "user" u where u.Name = btrim(d.Operator)::citext order by u.ID limit 1), p_UserID),
           left('Importado de ' || coalesce(o.ShopName, 'outro POS') || ' ' || coalesce(d.DocNo, d.HeaderID::text)
                || ': ' || coalesce(d.Operator, ''), 100),
           d.JobID, d.WHID, 0, v_rate, d.CodigoSystema, d.SysYear, d.SysNumber, d.OriginID
      from pg_temp.import_docs d
      join ImportOrigin o on o.ID = d.OriginID
     where d.Seq between p_From and p_To
     order by d.Seq;
    -- the figures and a 0 % line's exemption follow by the line rule (DocumentLine_Figures)
    insert into InvoiceLine (InvoiceID, ItemID, Qty, SellingPrice, OfficePrice, Cost, TaxID,
                             TaxPercentage, TaxCode, TaxType)
    select d.LocalID, s.ItemID, q.Qty, q.Price, coalesce(w.Price, i.Price), coalesce(w.Cost, i.Cost), i.TaxID,
           q.Rate, case when v_apply then t.Codigo end, coalesce(t.Tipo, 'IVA')
      from pg_temp.import_docs d
      join _Tmp_SaleFromAccess s on s.HeaderID = d.HeaderID
      join Item i on i.ID = s.ItemID
      left join TaxTableEntry t on t.ID = i.TaxID
      left join Wh_Item w on w.WhID = d.WHID and w.ItemID = s.ItemID
     cross join lateral (select round(s.Qty, 4) as Qty, round(s.SellingPrice, 6) as Price,
                                case when v_apply then coalesce(t.Percentagem, 0) else 0 end as Rate) q
     where d.Seq between p_From and p_To
     order by d.Seq, s.LineID;
    insert into pg_temp.import_stock as k (WhID, ItemID, Qty)
    select d.WHID, s.ItemID, sum(round(s.Qty, 4) * it.StockDirection)
      from pg_temp.import_docs d
      join _Tmp_SaleFromAccess s on s.HeaderID = d.HeaderID
      join InvoiceType it on it.ID = d.InvoiceTypeID
     where d.Seq between p_From and p_To
     group by d.WHID, s.ItemID
    on conflict (WhID, ItemID) do update set Qty = k.Qty + excluded.Qty;
    insert into ImportedDocument (OriginID, Kind, OriginNumber, LocalID)
    select OriginID, 'S', HeaderID, LocalID from pg_temp.import_docs where Seq between p_From and p_To;

    for v_doc in select LocalID from pg_temp.import_docs where Seq between p_From and p_To order by Seq loop
        call Set_Inv_Total(v_doc.LocalID);
    end loop;
end $$;

-- One round trip of the import's signing: stores the signature of document p_ID (when given)
-- and returns what the signature of document p_Next covers (DocumentToSign).
create function ImportSignStep(p_ID integer, p_Hash text, p_HashControl text, p_Next integer)
returns table (InvoiceDate date, SystemEntryDate timestamp, InvoiceNo text, GrossTotal numeric, PreviousHash text)
language plpgsql as $$
begin
    if p_ID is not null then
        call StoreDocumentSignature('H', p_ID, p_Hash, p_HashControl);
    end if;
    if p_Next is not null then
        return query select * from DocumentToSign('H', p_Next);
    end if;
end $$;

-- The new expenses of the import, each on its own day.
create procedure ImportPostExpenses(p_UserID integer)
language plpgsql as $$
declare
    v_origin integer := (select ID from ImportOrigin where InstallationID = (select btrim(InstallationID) from _Tmp_ImportOrigin limit 1));
    e record;
    v_id integer;
begin
    for e in select * from pg_temp.import_expenses order by StageID loop
        insert into Expenses (Date, AccountID, Value, Note, UserID, WhID, TransTypeID, Inv_Date_Time)
        values (e.Date::date, e.AccountID, e.Value, left(e.Note, 100),
                coalesce((select u.ID from "user" u where u.Name = btrim(e."user")::citext order by u.ID limit 1), p_UserID),
                e.WhID, nullif(e.TransTypeID, 0), e.Date)
        returning ID into v_id;
        insert into ImportedDocument (OriginID, Kind, OriginNumber, LocalID) values (v_origin, 'E', e.ExpenseID, v_id);
    end loop;
end $$;

-- The stock the imported documents move, in key order: the last statement before the commit,
-- so that a till selling the same items waits for it only a moment.
create procedure ImportMoveStock()
language plpgsql as $$
begin
    insert into Wh_Item as w (WhID, ItemID, Qty, Cost, Price)
    select k.WhID, k.ItemID, k.Qty, i.Cost, i.Price
      from pg_temp.import_stock k join Item i on i.ID = k.ItemID
     where k.Qty <> 0
     order by k.WhID, k.ItemID
    on conflict (WhID, ItemID) do update set Qty = w.Qty + excluded.Qty;
end $$;

-- The whole import of the staged file in the caller's transaction.
create procedure PROCESS_Imported_Transactions(p_UserID integer)
language plpgsql as $$
begin
    perform * from ImportPrepare(p_UserID);
    call ImportPostDocuments(p_UserID, 1, 2147483647);
    call ImportPostExpenses(p_UserID);
    call ImportMoveStock();
end $$;

-- Which export carries each invoice and expense. An export of a day carries the documents of
-- that day and every document of an earlier, already exported day that no export has carried
-- yet (a sale posted after its day's file was written), so each stored document reaches the
-- head office in exactly one day's file; writing a day's file again carries the same documents
-- plus any new ones.
create table ExportedDay (Day date primary key, FirstExport timestamp(0) not null default localtimestamp(0));
create table SaleExport (
    HeaderID integer primary key references Header (ID) on delete cascade,
    ExportDay date not null
);
create index SaleExport_Day on SaleExport (ExportDay);
create table ExpenseExport (
    ExpenseID integer primary key references Expenses (ID) on delete cascade,
    ExportDay date not null
);
create index ExpenseExport_Day on ExpenseExport (ExportDay);

-- Marks what the export of p_Day carries (see SaleExport); the export then reads its documents
-- through SaleExport and ExpenseExport.
create procedure ClaimDocumentsForExport(p_Day date)
language plpgsql as $$
begin
    insert into ExportedDay (Day) values (p_Day) on conflict (Day) do nothing;
    insert into SaleExport (HeaderID, ExportDay)
    select h.ID, p_Day from Header h
     where (h.Date = p_Day or (h.Date < p_Day and h.Date in (select Day from ExportedDay)))
       and not exists (select 1 from SaleExport s where s.HeaderID = h.ID)
    on conflict (HeaderID) do nothing;
    insert into ExpenseExport (ExpenseID, ExportDay)
    select e.ID, p_Day from Expenses e
     where (e.Date = p_Day or (e.Date < p_Day and e.Date in (select Day from ExportedDay)))
       and not exists (select 1 from ExpenseExport x where x.ExpenseID = e.ID)
    on conflict (ExpenseID) do nothing;
end $$;

-- What a workstation's login role needs for the head-office exchange when it owns nothing:
-- the exchange's procedures and views, its staging tables (filled with COPY), the tables the
-- merge and the import write, and the identity counters the refresh moves on. The foreign
-- server's user mapping for that role is made where the role is made. Provisioning runs this,
-- as the owner, for the workstation role: call GrantExchange('role').
create procedure GrantExchange(p_Role name)
language plpgsql as $$
declare
    v text;
begin
    foreach v in array array[
        'procedure CreateRefreshTmpTables(integer, text)', 'procedure StageOfficeReferences(text)',
        'procedure StageOfficeItems(integer, integer)', 'function StagingMiddle(boolean)',
        'procedure RefreshCheck()', 'procedure RefreshStaged()', 'procedure RefreshStagedItems()',
        'procedure RefreshStagedPrices()', 'procedure RefreshCheckShared()',
        'procedure RefreshCheckItems()', 'procedure RefreshReferences()', 'function RefreshCodeMoves()',
        'function RefreshFindChanges()', 'function RefreshFindChangesIn(integer, integer)', 'function RefreshChanges()', 'function RefreshItemStep(integer, integer, integer, integer)', 'function RefreshBarcodes()', 'procedure RefreshFinish()',
        'procedure RefreshMainData()', 'function RefreshNumberedTables()', 'procedure RegOfficeSvr(text)',
        'procedure SetOfficeServerOption(text, text)',
        'function ImportPrepare(integer)', 'procedure ImportPostDocuments(integer, integer, integer)',
        'function ImportSignStep(integer, text, text, integer)',
        'procedure ImportPostExpenses(integer)', 'procedure ImportMoveStock()',
        'procedure PROCESS_Imported_Transactions(integer)', 'procedure ClaimDocumentsForExport(date)']
    loop
        execute format('grant execute on %s to %I', v, p_Role);
    end loop;
    foreach v in array array[
        'Tmp_Main_Svr_Items', 'Tmp_Main_Svr_Job', 'Tmp_Main_Svr_Color', 'Tmp_Main_Svr_Family',
        'Tmp_Main_Svr_Main_Account', 'Tmp_Main_Svr_Account', 'Tmp_Main_Svr_Wh', 'Tmp_Main_Svr_Wh_Item',
        'Tmp_Main_Svr_ItemBarCode', 'Tmp_Main_Svr_Organisaction', 'Tmp_Main_Svr_BankAccounts',
        'Tmp_Main_Svr_TaxTableEntry', '_TmpImportedConfig', '_Tmp_ImportOrigin', '_Tmp_SaleFromAccess',
        '_Tmp_ExpensesFromAccess', 'Tmp_Refresh_Change']
    loop
        execute format('grant select, insert, truncate on %s to %I', v, p_Role);
    end loop;
    foreach v in array array[
        'Item', 'Wh_Item', 'ItemBarCode', 'TaxTableEntry', 'Color', 'Job', 'Family', 'AccountType', 'Account',
        'WH', 'BankAccounts', 'PriceChange', 'Config', 'Header', 'InvoiceLine', 'Expenses', 'ImportOrigin',
        'ImportedDocument', 'ImportedSeries', 'ExportedDay', 'SaleExport', 'ExpenseExport']
    loop
        execute format('grant select, insert, update, delete on %s to %I', v, p_Role);
    end loop;
    execute format('grant select on RefreshStagedItem, RefreshStagedWhItem, Vw_Sale_To_Export_By_ID, '
                   'Vw_Expense_To_Export, InvoicePayments, InvoiceType, TransType, DocumentSeries to %I', p_Role);
    -- the operators by name, never their passwords
    execute format('grant select (ID, Name) on "user" to %I', p_Role);
    -- the counters of the tables the refresh numbers (RefreshFinish), and of the documents and
    -- expenses the import adds
    foreach v in array RefreshNumberedTables() || array['header', 'invoiceline', 'expenses', 'pricechange',
                                                        'importorigin']
    loop
        execute format('grant usage, select, update on sequence %s to %I', pg_get_serial_sequence(v, 'id'), p_Role);
    end loop;
    -- one import at a time (the import's advisory lock; not every login may take one)
    for v in select p.oid::regprocedure::text from pg_proc p
              where p.pronamespace = 'pg_catalog'::regnamespace and p.proname like 'pg\_%advisory%'
    loop
        execute format('grant execute on function %s to %I', v, p_Role);
    end loop;
    -- the schemas, and the import's temporary tables (a shop database grants them to no login
    -- by default)
    execute format('grant usage on schema public to %I', p_Role);
    execute format('grant temporary on database %I to %I', current_database(), p_Role);
    -- the items' search index computes its grams as the merge writes items
    execute format('grant usage on schema dbo to %I', p_Role);
    execute format('grant execute on function dbo.ShortGrams(text, text), dbo.ShortGramsOneByOne(text, text) to %I', p_Role);
    execute format('grant usage on schema office to %I', p_Role);
    execute format('grant select on all tables in schema office to %I', p_Role);
    -- what the import's posting calls (totals, the seal, the signature's chain) and the
    -- extensions' functions the merge's comparisons call (citext's equality), which a shop
    -- database grants to no login by default: only those that run with the caller's rights, so
    -- they can do no more than the tables above allow
    for v in select case p.prokind when 'p' then 'procedure ' else 'function ' end || p.oid::regprocedure::text
               from pg_proc p
              where p.pronamespace = 'public'::regnamespace and not p.prosecdef and p.prokind in ('f', 'a', 'w', 'p')
    loop
        execute format('grant execute on %s to %I', v, p_Role);
    end loop;
end $$;
