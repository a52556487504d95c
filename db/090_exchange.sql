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
    if v_port is not null then
        call SetOfficeServerOption('port', v_port);
    end if;
    if v_db is not null then
        call SetOfficeServerOption('dbname', v_db);
    end if;
end $$;

-- Empties the staging tables (mode 0: the program then loads them from a master data file) or
-- fills them from the head office through the foreign server (mode 1, after pointing it at
-- p_Server when given). Mode 1 also replaces the tax table, which has no staging table.
create procedure CreateRefreshTmpTables(p_Mode integer, p_Server text)
language plpgsql as $$
begin
    truncate Tmp_Main_Svr_Items, Tmp_Main_Svr_Job, Tmp_Main_Svr_Color, Tmp_Main_Svr_Family,
             Tmp_Main_Svr_Main_Account, Tmp_Main_Svr_Account, Tmp_Main_Svr_Wh, Tmp_Main_Svr_Wh_Item,
             Tmp_Main_Svr_ItemBarCode, Tmp_Main_Svr_Organisaction, Tmp_Main_Svr_BankAccounts,
             _TmpImportedConfig;
    if coalesce(p_Mode, 0) = 0 then
        return;
    end if;
    if p_Mode <> 1 then
        raise exception 'CreateRefreshTmpTables: modo % desconhecido.', p_Mode;
    end if;
    if btrim(coalesce(p_Server, ''), E' \t\r\n') <> '' then
        call RegOfficeSvr(p_Server);
    end if;
    begin
        insert into Tmp_Main_Svr_Items (ID, Code, Description1, Description2, Reference, ColorID, Packing,
                                        Price1, CurrAvgCost, ItemFamilyID, Enabled, Guarantee, GuaranteeDays, TaxID)
        select ID, Code, Name, Description2, Reference, ColorID, Pack, Price, Cost, FamilyID, Enabled,
               Guarantee, GuaranteeDays, TaxID
          from office.Item;
        insert into Tmp_Main_Svr_Job (ID, Name) select ID, Name from office.Job;
        insert into Tmp_Main_Svr_Color (ID, Name, ColorData) select ID, Name, ColorData from office.Color;
        insert into Tmp_Main_Svr_Family (ID, Name) select ID, Name from office.Family;
        insert into Tmp_Main_Svr_Main_Account (ID, Name) select ID, Name from office.MainAccount;
        insert into Tmp_Main_Svr_Account (ID, Name, AccountTypeID, Enabled)
        select ID, Name, AccountTypeID, Active from office.Account;
        insert into Tmp_Main_Svr_Wh (ID, Code, Name, MaxDiscount) select ID, Code, Name, MaxDiscount from office.Warehouse;
        insert into Tmp_Main_Svr_Wh_Item (WhID, ItemID, Qty, Cost, Price)
        select WhID, ItemID, QtD, Custo, Preco from office.Wh_Item;
        insert into Tmp_Main_Svr_ItemBarCode (ID, ItemID, BarCode) select ID, ItemID, BarCode from office.ItemBarcode;
        insert into Tmp_Main_Svr_Organisaction (Name, Contribuinte, Logo) select Name, Contribuinte, Logo from office.Organisation;
        insert into Tmp_Main_Svr_BankAccounts (ID, BankName, AccountNumber) select ID, BankName, AccountNumber from office.BankAccounts;
        insert into _TmpImportedConfig (ApplyIVA) select ApplyIVA from office.Config;
        if exists (select 1 from office.TaxTableEntry) then
            delete from TaxTableEntry;
            insert into TaxTableEntry (ID, Codigo, Tipo, Descr, Pais, Percentagem, Montante, Expiration, TaxTypeID)
            select ID, Codigo, Tipo, Descr, Pais, Percentagem, Montante, Expiration, TaxTypeID from office.TaxTableEntry;
        end if;
    exception
        when sqlstate '08000' or sqlstate '08001' or sqlstate '08006' or sqlstate 'HV000'
             or sqlstate '28000' or sqlstate '28P01' or sqlstate '3D000' or sqlstate '42P01' then
            raise exception 'Nao foi possivel ler os dados do escritorio: %', sqlerrm;
    end;
end $$;

-- A merge that writes most rows of a large table (a chain's first refresh: a million items and
-- their prices) goes much faster when the table's foreign keys and secondary indexes are made
-- once afterwards instead of being kept row by row: a key checks each new row with a query of
-- its own, and a text index takes each row's grams one by one. SetAsideKeysAndIndexes drops
-- them, noting their definitions; RestoreKeysAndIndexes makes them again in the same
-- transaction (a key then checks every row at once) and refreshes the table's statistics. The
-- primary key and unique indexes stay, so duplicates are refused as ever. Between the two, the
-- table is locked to every other session; if anything fails, the rollback brings all back.
create procedure SetAsideKeysAndIndexes(p_Table regclass)
language plpgsql as $$
declare
    v record;
begin
    if to_regclass('pg_temp.set_aside') is null then
        create temporary table set_aside (
            Seq serial, TableName regclass not null, Kind char(1) not null, Name text not null, Def text not null)
            on commit drop;
    end if;
    for v in
        select 'k' as Kind, quote_ident(c.conname) as Name, pg_get_constraintdef(c.oid) as Def
          from pg_constraint c
         where c.conrelid = p_Table and c.contype = 'f'
        union all
        select 'i', i.indexrelid::regclass::text, pg_get_indexdef(i.indexrelid)
          from pg_index i
         where i.indrelid = p_Table and not i.indisunique and not i.indisprimary
           and not exists (select 1 from pg_constraint c where c.conrelid = p_Table and c.conindid = i.indexrelid)
    loop
        insert into pg_temp.set_aside (TableName, Kind, Name, Def) values (p_Table, v.Kind, v.Name, v.Def);
        if v.Kind = 'k' then
            execute format('alter table %s drop constraint %s', p_Table, v.Name);
        else
            execute format('drop index %s', v.Name);
        end if;
    end loop;
end $$;

create procedure RestoreKeysAndIndexes()
language plpgsql as $$
declare
    v record;
begin
    if to_regclass('pg_temp.set_aside') is null then
        return; -- nothing was set aside in this transaction
    end if;
    -- the index builds sort in memory
    perform set_config('maintenance_work_mem', '256MB', true);
    for v in select * from pg_temp.set_aside order by Kind = 'k', Seq loop -- indexes, then keys
        if v.Kind = 'k' then
            execute format('alter table %s add constraint %s %s', v.TableName, v.Name, v.Def);
        else
            execute v.Def;
        end if;
    end loop;
    for v in select distinct TableName from pg_temp.set_aside loop
        execute format('analyze %s', v.TableName);
    end loop;
    truncate pg_temp.set_aside;
end $$;

-- Merges the staged master data into the live tables. The head office is the master: rows are
-- matched by the office's identifiers and take the office's values. A staging table that is
-- empty leaves its live table as it is. What stays the shop's own: which accounts, warehouses
-- and bank accounts are enabled here (new ones arrive disabled, except accounts the office has
-- active; an account the office disables is disabled), the default Multicaixa account.
create procedure RefreshMainData()
language plpgsql as $$
declare
    v_dup record;
    v_rows bigint;
    -- from how many new rows a table is loaded in bulk (SetAsideKeysAndIndexes); the setting is
    -- there so that the bulk load can be tried on a few rows
    v_bulk bigint := coalesce(nullif(current_setting('tillbook.refresh_bulk_rows', true), '')::bigint, 100000);
begin
    -- the sorts and hashes over a million staged rows then stay in memory
    perform set_config('work_mem', '64MB', true);
    -- the staging tables were just filled: let the planner know their sizes
    analyze Tmp_Main_Svr_Items, Tmp_Main_Svr_Wh_Item, Tmp_Main_Svr_ItemBarCode;

    -- reference tables
    insert into Color as c (ID, Name, ColorData)
    select distinct on (ID) ID, left(Name, 100), left(ColorData, 100)
      from Tmp_Main_Svr_Color where ID is not null order by ID, StageID desc
    on conflict (ID) do update set Name = excluded.Name, ColorData = excluded.ColorData;

    insert into Job as j (ID, Name)
    select distinct on (ID) ID, left(coalesce(Name, 'JOB ' || ID), 100)
      from Tmp_Main_Svr_Job where ID is not null order by ID, StageID desc
    on conflict (ID) do update set Name = excluded.Name;

    insert into Family as f (ID, Name)
    select distinct on (ID) ID, left(coalesce(Name, 'FAMILIA ' || ID), 100)
      from Tmp_Main_Svr_Family where ID is not null order by ID, StageID desc
    on conflict (ID) do update set Name = excluded.Name;

    insert into AccountType as t (ID, Name)
    select distinct on (ID) ID, left(coalesce(Name, 'TIPO ' || ID), 100)
      from Tmp_Main_Svr_Main_Account where ID is not null order by ID, StageID desc
    on conflict (ID) do update set Name = excluded.Name;

    insert into Account as a (ID, Name, AccounTypeID, Active)
    select distinct on (s.ID) s.ID, left(coalesce(s.Name, 'CONTA ' || s.ID), 100), t.ID,
           case when coalesce(s.Enabled, 0) <> 0 then 1 end
      from Tmp_Main_Svr_Account s left join AccountType t on t.ID = s.AccountTypeID
     where s.ID is not null order by s.ID, s.StageID desc
    on conflict (ID) do update
       set Name = excluded.Name, AccounTypeID = excluded.AccounTypeID,
           Active = case when excluded.Active is null then null else a.Active end;

    insert into WH as w (ID, Code, Name, MaxDiscount, Active)
    select distinct on (ID) ID, left(Code, 25), left(coalesce(Name, 'ARMAZEM ' || ID), 100), MaxDiscount, null::smallint
      from Tmp_Main_Svr_Wh where ID is not null order by ID, StageID desc
    on conflict (ID) do update set Code = excluded.Code, Name = excluded.Name, MaxDiscount = excluded.MaxDiscount;

    insert into BankAccounts as b (ID, BankName, AccountNumber, Active)
    select distinct on (ID) ID, left(BankName, 100), left(AccountNumber, 100), null::smallint
      from Tmp_Main_Svr_BankAccounts where ID is not null order by ID, StageID desc
    on conflict (ID) do update set BankName = excluded.BankName, AccountNumber = excluded.AccountNumber;

    -- items: codes stay unique without regard to case; a code that moves from one office item to
    -- another is settled at commit, and a shop-made item whose code the office now uses (in any
    -- case) gets the suffix "-L<id>". Only rows that differ are written (a refresh mostly brings
    -- what the shop already has); a code whose case changed is one of them.
    create temporary table if not exists pg_temp.refresh_items (
        ID integer primary key, Code citext not null, Name varchar(100) not null, Description2 varchar(255),
        Reference varchar(100), ColorID integer, Pack varchar(25), Price numeric(18, 2), Cost numeric(18, 2),
        FamilyID integer, Enabled smallint, Guarantee smallint, GuaranteeDays integer, TaxID integer) on commit drop;
    truncate pg_temp.refresh_items;
    insert into pg_temp.refresh_items
    select distinct on (s.ID) s.ID, coalesce(nullif(btrim(s.Code), ''), s.ID::text),
           left(coalesce(nullif(btrim(s.Description1), ''), s.Code, s.ID::text), 100),
           left(s.Description2, 255), left(s.Reference, 100), c.ID, left(s.Packing, 25),
           coalesce(s.Price1, 0), coalesce(s.CurrAvgCost, 0), f.ID,
           case when coalesce(s.Enabled, 0) <> 0 then 1 else 0 end,
           s.Guarantee, s.GuaranteeDays, s.TaxID
      from Tmp_Main_Svr_Items s
      left join Color c on c.ID = s.ColorID
      left join Family f on f.ID = s.ItemFamilyID
     where s.ID is not null
     order by s.ID, s.StageID desc;
    analyze pg_temp.refresh_items;

    select Code, min(ID) as a, max(ID) as b into v_dup
      from pg_temp.refresh_items group by Code having count(*) > 1 limit 1;
    if found then
        raise exception 'Os dados do escritorio tem o codigo "%" em dois produtos (% e %).', v_dup.Code, v_dup.a, v_dup.b;
    end if;

    -- the items the merge writes: new ones, and those whose values differ (a code whose case
    -- changed is one of them); a first refresh, or a new price list, writes most of them
    create temporary table if not exists pg_temp.refresh_item_writes (ID integer, New boolean not null)
        on commit drop;
    truncate pg_temp.refresh_item_writes;
    insert into pg_temp.refresh_item_writes
    select r.ID, i.ID is null
      from pg_temp.refresh_items r
      left join Item i on i.ID = r.ID
     where i.ID is null
        or (i.Code::text, i.Name, i.Description2, i.Reference, i.ColorID, i.Pack, i.Price, i.Cost, i.FamilyID,
            i.Enabled, i.Guarantee, i.GuaranteeDays, i.TaxID)
           is distinct from
           (r.Code::text, r.Name, r.Description2, r.Reference, r.ColorID, r.Pack, r.Price, r.Cost, r.FamilyID,
            r.Enabled, r.Guarantee, r.GuaranteeDays, r.TaxID);
    get diagnostics v_rows = row_count;
    analyze pg_temp.refresh_item_writes;
    if v_rows >= v_bulk and v_rows >= (select count(*) from Item) then
        call SetAsideKeysAndIndexes('item');
    end if;

    set constraints Item_Code_Unique deferred;
    update Item i set Code = left(i.Code, 40) || '-L' || i.ID
      from pg_temp.refresh_items r
     where r.Code = i.Code and r.ID <> i.ID
       and not exists (select 1 from pg_temp.refresh_items mine where mine.ID = i.ID);
    update Item i
       set Code = r.Code, Name = r.Name, Description2 = r.Description2, Reference = r.Reference,
           ColorID = r.ColorID, Pack = r.Pack, Price = r.Price, Cost = r.Cost, FamilyID = r.FamilyID,
           Enabled = r.Enabled, Guarantee = r.Guarantee, GuaranteeDays = r.GuaranteeDays, TaxID = r.TaxID
      from pg_temp.refresh_items r
      join pg_temp.refresh_item_writes w on w.ID = r.ID and not w.New
     where r.ID = i.ID;
    insert into Item (ID, Code, Name, Description2, Reference, ColorID, Pack, Price, Cost, FamilyID,
                      Enabled, Guarantee, GuaranteeDays, TaxID)
    select r.ID, r.Code, r.Name, r.Description2, r.Reference, r.ColorID, r.Pack, r.Price, r.Cost, r.FamilyID,
           r.Enabled, r.Guarantee, r.GuaranteeDays, r.TaxID
      from pg_temp.refresh_items r
      join pg_temp.refresh_item_writes w on w.ID = r.ID and w.New;
    set constraints Item_Code_Unique immediate;

    -- prices and stock per warehouse: the office's rows replace the shop's; every price that
    -- differs from the one the shop had (before the file refresh emptied Wh_Item, if it did) is
    -- recorded for the changed-prices list
    if exists (select 1 from Tmp_Main_Svr_Wh_Item) then
        create temporary table if not exists pg_temp.refresh_wh_item (
            WhID integer, ItemID integer, Qty numeric(18, 4), Cost numeric(18, 2), Price numeric(18, 2),
            primary key (WhID, ItemID)) on commit drop;
        truncate pg_temp.refresh_wh_item;
        insert into pg_temp.refresh_wh_item
        select distinct on (s.WhID, s.ItemID) s.WhID, s.ItemID, coalesce(s.Qty, 0),
               coalesce(s.Cost, 0), coalesce(s.Price, 0)
          from Tmp_Main_Svr_Wh_Item s
          join WH w on w.ID = s.WhID
          join Item i on i.ID = s.ItemID
         order by s.WhID, s.ItemID, s.StageID desc;
        analyze pg_temp.refresh_wh_item;
        -- the rows written, new ones and those with other values (after a file refresh emptied
        -- Wh_Item, the first refresh or a new price list, most of them). The writes below are
        -- driven by this list: a statement that looked for its rows' absence in the table it is
        -- filling could scan that table again for each row.
        create temporary table if not exists pg_temp.refresh_wh_item_writes (
            WhID integer, ItemID integer, New boolean not null) on commit drop;
        truncate pg_temp.refresh_wh_item_writes;
        insert into pg_temp.refresh_wh_item_writes
        select r.WhID, r.ItemID, l.ItemID is null
          from pg_temp.refresh_wh_item r
          left join Wh_Item l on l.WhID = r.WhID and l.ItemID = r.ItemID
         where l.ItemID is null or (l.Qty, l.Cost, l.Price) is distinct from (r.Qty, r.Cost, r.Price);
        get diagnostics v_rows = row_count;
        analyze pg_temp.refresh_wh_item_writes;
        if v_rows >= v_bulk and v_rows >= (select count(*) from Wh_Item) then
            call SetAsideKeysAndIndexes('wh_item');
        end if;

        create temporary table if not exists pg_temp.refresh_price_changes (
            ItemID integer, WhID integer, OldPrice numeric(18, 2), NewPrice numeric(18, 2)) on commit drop;
        truncate pg_temp.refresh_price_changes;
        insert into pg_temp.refresh_price_changes
        select r.ItemID, r.WhID, coalesce(l.Price, b.Price), r.Price
          from pg_temp.refresh_wh_item r
          left join Wh_Item l on l.WhID = r.WhID and l.ItemID = r.ItemID
          left join Wh_Item_PriceBeforeRefresh b on b.WhID = r.WhID and b.ItemID = r.ItemID
         where coalesce(l.Price, b.Price) is not null
           and coalesce(l.Price, b.Price) <> r.Price;
        -- a new price list for the whole chain changes every price at once
        get diagnostics v_rows = row_count;
        if v_rows >= v_bulk and v_rows >= (select count(*) from PriceChange) then
            call SetAsideKeysAndIndexes('pricechange');
        end if;
        insert into PriceChange (ItemID, WhID, OldPrice, NewPrice, Source)
        select ItemID, WhID, OldPrice, NewPrice, 'Refresh' from pg_temp.refresh_price_changes;

        delete from Wh_Item l
         where not exists (select 1 from pg_temp.refresh_wh_item r where r.WhID = l.WhID and r.ItemID = l.ItemID);
        update Wh_Item l set Qty = r.Qty, Cost = r.Cost, Price = r.Price
          from pg_temp.refresh_wh_item r
          join pg_temp.refresh_wh_item_writes w on w.WhID = r.WhID and w.ItemID = r.ItemID and not w.New
         where r.WhID = l.WhID and r.ItemID = l.ItemID;
        insert into Wh_Item (WhID, ItemID, Qty, Cost, Price)
        select r.WhID, r.ItemID, r.Qty, r.Cost, r.Price
          from pg_temp.refresh_wh_item r
          join pg_temp.refresh_wh_item_writes w on w.WhID = r.WhID and w.ItemID = r.ItemID and w.New;
    end if;
    truncate Wh_Item_PriceBeforeRefresh; -- a million rows after a file refresh of a large chain

    -- barcodes: the office's list replaces the shop's (rows that stay exactly the same are kept)
    if exists (select 1 from Tmp_Main_Svr_ItemBarCode) then
        create temporary table if not exists pg_temp.refresh_barcodes (
            ID integer primary key, ItemID integer not null, BarCode text not null) on commit drop;
        truncate pg_temp.refresh_barcodes;
        insert into pg_temp.refresh_barcodes
        select distinct on (coalesce(s.ID, -s.StageID))
               coalesce(s.ID, nextval(pg_get_serial_sequence('itembarcode', 'id'))::integer), s.ItemID, btrim(s.BarCode)
          from Tmp_Main_Svr_ItemBarCode s
          join Item i on i.ID = s.ItemID
         where coalesce(btrim(s.BarCode), '') <> ''
         order by coalesce(s.ID, -s.StageID), s.StageID desc;
        analyze pg_temp.refresh_barcodes;
        delete from ItemBarCode l
         where not exists (select 1 from pg_temp.refresh_barcodes r
                            where r.ID = l.ID and r.ItemID = l.ItemID and r.BarCode = l.BarCode::text);
        insert into ItemBarCode (ID, ItemID, BarCode)
        select r.ID, r.ItemID, r.BarCode from pg_temp.refresh_barcodes r
        on conflict (ID) do nothing; -- the rows kept
    end if;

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

    call RestoreKeysAndIndexes();

    -- identifiers made here from now on start after the office's
    call SyncIdentities();

    update Config set LastRefresh = localtimestamp(0) where ID = 1;
end $$;

-- Turns the staged sales and expenses of another installation into this shop's documents.
-- Sales are grouped into one invoice per day, account, operator, job, warehouse and invoice
-- type (dated on the sale's day, operator matched by name in any case, or else the importing
-- operator), with their lines, stock moves and total; expenses become expenses of their day.
-- Importing the same file again adds nothing: ImportLedger counts, per distinct row, how many
-- copies were already imported, and only copies beyond that count are added.
create procedure PROCESS_Imported_Transactions(p_UserID integer)
language plpgsql as $$
declare
    v_bad record;
    v_group record;
    v_line record;
    v_code record;
    v_user integer;
    v_header integer;
    v_apply boolean := (select ApplyIVA from Config where ID = 1) = 1;
    v_whs integer[];
    v_items integer[];
    v_deltas numeric[];
begin
    if not exists (select 1 from "user" where ID = p_UserID) then
        raise exception 'O operador % noa existe.', p_UserID;
    end if;

    -- sales: check what the file refers to
    select * into v_bad from _Tmp_SaleFromAccess
     where Date is null or ItemID is null or Qty is null or SellingPrice is null or AccountID is null
        or WHID is null or InvoiceTypeID is null
     limit 1;
    if found then
        raise exception 'O ficheiro tem uma venda incompleta (produto %, data %).', v_bad.ItemID, v_bad.Date;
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
     where round(s.Qty, 4) <= 0 or round(s.SellingPrice, 6) < 0 limit 1;
    if found then raise exception 'O ficheiro tem uma venda com quantidade ou preco invalido (produto %).', v_bad.ItemID; end if;

    -- the copies not imported before
    drop table if exists pg_temp.import_sales;
    create temporary table import_sales on commit drop as
    with keyed as (
        select s.*, md5(concat_ws('|', s.Date, s.AccountID, s.Operator, s.JobID, s.WHID, s.InvoiceTypeID,
                                  s.ItemID, s.Qty, s.SellingPrice)) as Key,
               row_number() over (partition by md5(concat_ws('|', s.Date, s.AccountID, s.Operator, s.JobID,
                                  s.WHID, s.InvoiceTypeID, s.ItemID, s.Qty, s.SellingPrice)) order by s.StageID) as Copy
          from _Tmp_SaleFromAccess s
    )
    select k.* from keyed k
      left join ImportLedger l on l.Kind = 'S' and l.Key = k.Key
     where k.Copy > coalesce(l.Imported, 0);

    insert into ImportLedger as l (Kind, Key, Imported)
    select 'S', Key, max(Copy) from import_sales group by Key
    on conflict (Kind, Key) do update set Imported = greatest(l.Imported, excluded.Imported);

    -- The stock of every group first, at once and in warehouse and item order, before any
    -- series is numbered: the order every posting takes shared rows in (stock, then series).
    select array_agg(s.WHID), array_agg(s.ItemID), array_agg(t.StockDirection * round(s.Qty, 4))
      into v_whs, v_items, v_deltas
      from import_sales s join InvoiceType t on t.ID = s.InvoiceTypeID
     where t.StockDirection <> 0;
    if v_items is not null then
        call MoveStockInOrder(v_whs, v_items, v_deltas);
    end if;

    for v_group in
        select Date::date as Day, AccountID, Operator, JobID, WHID, InvoiceTypeID
          from import_sales
         group by Date::date, AccountID, Operator, JobID, WHID, InvoiceTypeID
         order by 1, min(StageID)
    loop
        v_user := coalesce((select ID from "user" where Name = btrim(v_group.Operator)::citext order by ID limit 1),
                           p_UserID);
        select * into v_code from NextSystemCode(v_group.InvoiceTypeID, v_group.Day);
        insert into Header (Date, InvoiceTypeID, AccountID, ContactName, UserID, Note, JobID, WhID, Total,
                            Cambio, CodigoSystema, SysYear, SysNumber)
        values (v_group.Day, v_group.InvoiceTypeID, v_group.AccountID, 'IMPORTADO', v_user,
                left('Importado de outro POS: ' || coalesce(v_group.Operator, ''), 100), v_group.JobID,
                v_group.WHID, 0, (select ExchangeRate from Config where ID = 1),
                v_code.CodigoSystema, v_code.SysYear, v_code.SysNumber)
        returning ID into v_header;
        -- The group's lines in one statement, priced, taxed and rounded as AppendInvoiceLines
        -- does it (the stock has moved above).
        insert into InvoiceLine (InvoiceID, ItemID, Qty, SellingPrice, OfficePrice, Cost, TaxID,
                                 TaxPercentage, TaxAmount, LineTotal, TaxCode, TaxType, MotivoIsencao)
        select v_header, s.ItemID, q.Qty, q.Price, coalesce(w.Price, i.Price), coalesce(w.Cost, i.Cost), i.TaxID,
               q.Rate, round(q.Qty * q.Price * q.Rate / 100, 2), round(q.Qty * q.Price * (100 + q.Rate) / 100, 2),
               case when v_apply then t.Codigo end, coalesce(t.Tipo, 'IVA'),
               case when q.Rate = 0 then
                   case when v_apply then coalesce(t.Descr, 'Isento') else 'IVA nao aplicado' end
               end
          from import_sales s
          join Item i on i.ID = s.ItemID
          left join TaxTableEntry t on t.ID = i.TaxID
          left join Wh_Item w on w.WhID = v_group.WHID and w.ItemID = s.ItemID
          cross join lateral (select round(s.Qty, 4) as Qty, round(s.SellingPrice, 6) as Price,
                                     case when v_apply then coalesce(t.Percentagem, 0) else 0 end as Rate) q
         where s.Date::date = v_group.Day and s.AccountID = v_group.AccountID
           and s.Operator is not distinct from v_group.Operator and s.JobID is not distinct from v_group.JobID
           and s.WHID = v_group.WHID and s.InvoiceTypeID = v_group.InvoiceTypeID
         order by s.StageID;
        call Set_Inv_Total(v_header);
    end loop;

    -- expenses
    select * into v_bad from _Tmp_ExpensesFromAccess where Date is null or AccountID is null or Value is null limit 1;
    if found then
        raise exception 'O ficheiro tem um gasto incompleto (conta %, data %).', v_bad.AccountID, v_bad.Date;
    end if;
    select s.AccountID into v_bad from _Tmp_ExpensesFromAccess s where not exists (select 1 from Account a where a.ID = s.AccountID) limit 1;
    if found then raise exception 'A conta % do ficheiro noa existe nesta loja.', v_bad.AccountID; end if;
    select s.WhID into v_bad from _Tmp_ExpensesFromAccess s where s.WhID is not null and not exists (select 1 from WH w where w.ID = s.WhID) limit 1;
    if found then raise exception 'O armazem % do ficheiro noa existe nesta loja.', v_bad.WhID; end if;
    select s.TransTypeID into v_bad from _Tmp_ExpensesFromAccess s
     where nullif(s.TransTypeID, 0) is not null and not exists (select 1 from TransType t where t.ID = s.TransTypeID) limit 1;
    if found then raise exception 'O tipo de movimento % do ficheiro noa existe nesta loja.', v_bad.TransTypeID; end if;

    drop table if exists pg_temp.import_expenses;
    create temporary table import_expenses on commit drop as
    with keyed as (
        select s.*, md5(concat_ws('|', s.Date, s.AccountID, s.Value, s.Note, s."user", s.WhID, s.TransTypeID)) as Key,
               row_number() over (partition by md5(concat_ws('|', s.Date, s.AccountID, s.Value, s.Note, s."user",
                                  s.WhID, s.TransTypeID)) order by s.StageID) as Copy
          from _Tmp_ExpensesFromAccess s
    )
    select k.* from keyed k
      left join ImportLedger l on l.Kind = 'E' and l.Key = k.Key
     where k.Copy > coalesce(l.Imported, 0);

    insert into ImportLedger as l (Kind, Key, Imported)
    select 'E', Key, max(Copy) from import_expenses group by Key
    on conflict (Kind, Key) do update set Imported = greatest(l.Imported, excluded.Imported);

    insert into Expenses (Date, AccountID, Value, Note, UserID, WhID, TransTypeID, Inv_Date_Time)
    select e.Date::date, e.AccountID, e.Value, left(e.Note, 100),
           coalesce((select u.ID from "user" u where u.Name = btrim(e."user")::citext order by u.ID limit 1), p_UserID),
           e.WhID, nullif(e.TransTypeID, 0), e.Date
      from import_expenses e
     order by e.StageID;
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
