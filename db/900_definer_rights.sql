-- The few things a workstation does at run time that its login may not do by itself. The
-- workstations log in as a role that owns nothing (db/privileges.sql); these procedures run
-- with the rights of the owner, who owns every table and the office's foreign server, and each
-- does one narrow thing. Their search path is fixed so that a caller cannot slip objects of its
-- own in front of the owner's; pg_temp comes last (the refresh keeps its work tables there).

-- Fresh planner statistics for the shop database (the start-up screen calls it on every
-- connection). The program also tries to make this procedure itself, as it always has; a login
-- that may not create procedures then uses this one.
create procedure sp_reindex(DatabaseName text)
language plpgsql security definer set search_path = public, dbo, pg_temp as $sp_reindex$
declare
    t record;
begin
    if DatabaseName is distinct from current_database() then
        return;
    end if;
    for t in select schemaname, tablename from pg_tables
              where schemaname <> 'information_schema' and schemaname not like 'pg\_%'
              order by schemaname, tablename
    loop
        execute format('analyze %I.%I', t.schemaname, t.tablename);
    end loop;
end
$sp_reindex$;

-- Pointing the office's foreign server at the address of OfficeIP.txt (the server belongs to
-- the owner; the address is checked before it is used), filling the staging tables through it
-- (only the owner has a user mapping, so the link's password is out of every login's reach),
-- and the merge, which sets large tables' keys and indexes aside and makes them again.
alter procedure RegOfficeSvr(text) security definer set search_path = public, dbo, pg_temp;
alter procedure CreateRefreshTmpTables(integer, text) security definer set search_path = public, dbo, pg_temp;
alter procedure StageOfficeReferences(text) security definer set search_path = public, dbo, pg_temp;
alter procedure StageOfficeItems(integer, integer) security definer set search_path = public, dbo, pg_temp;
alter function StagingMiddle(boolean) security definer set search_path = public, dbo, pg_temp;
alter procedure RefreshMainData() security definer set search_path = public, dbo, pg_temp;

-- The refresh's checks and merge steps, which the program runs one by one: like
-- RefreshMainData, they empty the refresh's own work table and read fresh statistics of the
-- staged rows and build their keys (only the owner may), and take nothing from the caller but
-- step bounds.
alter procedure RefreshCheck() security definer set search_path = public, dbo, pg_temp;
alter procedure RefreshStaged() security definer set search_path = public, dbo, pg_temp;
alter procedure RefreshStagedItems() security definer set search_path = public, dbo, pg_temp;
alter procedure RefreshStagedPrices() security definer set search_path = public, dbo, pg_temp;
alter procedure RefreshCheckShared() security definer set search_path = public, dbo, pg_temp;
alter procedure RefreshCheckItems() security definer set search_path = public, dbo, pg_temp;
alter procedure RefreshReferences() security definer set search_path = public, dbo, pg_temp;
alter function RefreshCodeMoves() security definer set search_path = public, dbo, pg_temp;
alter function RefreshFindChanges() security definer set search_path = public, dbo, pg_temp;
alter function RefreshFindChangesIn(integer, integer) security definer set search_path = public, dbo, pg_temp;
alter function RefreshChanges() security definer set search_path = public, dbo, pg_temp;
alter function RefreshItemStep(integer, integer, integer, integer) security definer set search_path = public, dbo, pg_temp;
alter function RefreshBarcodes() security definer set search_path = public, dbo, pg_temp;
alter procedure RefreshFinish() security definer set search_path = public, dbo, pg_temp;
