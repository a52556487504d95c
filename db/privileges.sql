-- What each login may do in a shop database. Applied by scripts/provision-db as superuser, after
-- every other file, with the variables owner, workstation and report:
--
--   owner        owns the database and everything in it; cannot log in.
--   workstation  the program's login (setting Database/User). Reads and writes the shop's data
--                and runs its procedures; owns nothing, so it changes no table, view or
--                procedure, and the few things it needs the owner for go through the definer
--                procedures of db/900_definer_rights.sql.
--   report       the login report templates run under (setting Database/ReportUser). Reads the
--                documents, the master data and the views and nothing else: no operator's
--                password, no link credentials, no staging or exchange bookkeeping, no function
--                with an effect outside its own statement.
--
-- A report that needs another table gets it in the list below, with a reason.

-- Only the two logins connect. The workstations make temporary tables (imports, the refresh).
select format('revoke all on database %I from public', current_database()) \gexec
select format('grant connect, temporary on database %I to %I', current_database(), :'workstation') \gexec
select format('grant connect on database %I to %I', current_database(), :'report') \gexec

revoke all on schema public, dbo, office from public;
select format('grant usage on schema public, dbo to %I, %I', :'workstation', :'report') \gexec

-- The workstations: the data of every table, and the sequences behind the identity columns.
select format('grant select, insert, update, delete on all tables in schema public, dbo to %I', :'workstation') \gexec
select format('grant usage, select, update on all sequences in schema public, dbo to %I', :'workstation') \gexec
-- What the shop sends its head office: the workstations read it (the main window's link state,
-- the backup); only the server's own definer procedures write it.
select format('grant usage on schema outbox to %I', :'workstation') \gexec
select format('grant select on all tables in schema outbox to %I', :'workstation') \gexec
-- Tables the program empties in one statement (the master data refresh from a file, imports).
select format('grant truncate on table %s to %I', string_agg(c.oid::regclass::text, ', '), :'workstation')
  from pg_class c
 where c.relnamespace = 'public'::regnamespace and c.relkind = 'r'
   and (c.relname ilike 'tmp\_main\_svr\_%' or c.relname ilike '\_tmp%' or c.relname in ('wh_item', 'taxtableentry')) \gexec

-- The reports: what documents, labels, lists and the sales reports read (a document's corrections,
-- how often it was printed for its print mark, the tax authority's exemption codes, the series
-- registered with the tax authority, which decide whether a document prints its QR code).
select format('grant select on table Config, AccountType, Account, WH, Job, Family, Color, TaxTableEntry, Item,'
              ' Wh_Item, ItemBarCode, BankAccounts, PaymentType, InvoiceType, TransType, Reports, DocumentSeries,'
              ' Header, InvoiceLine, InvoicePayments, Expenses, Proforma, ProformaDetail, ProformaSeries, IBTOrder,'
              ' IBTOrderLine, PriceChange, InvoiceCorrection, DocumentPrint, TaxExemption, TaxCodeExemption,'
              ' EInvoiceSeries to %I',
              :'report') \gexec
-- An operator's name, never the password's code or its lookup key.
select format('grant select (ID, Name) on table "user" to %I', :'report') \gexec
-- Every view (they run with the owner's rights on what they join, and none shows a password).
select format('grant select on %s to %I', c.oid::regclass, :'report')
  from pg_class c
 where c.relnamespace in ('public'::regnamespace, 'dbo'::regnamespace) and c.relkind in ('v', 'm') \gexec

-- Routines: nobody by default; the owner and the workstations all of them (the extensions'
-- too, which live in the same schema); the reports only functions that run with their own
-- rights, which can do no more than the reports may.
revoke execute on all routines in schema public, dbo from public;
select format('grant execute on all routines in schema public, dbo to %I, %I', :'owner', :'workstation') \gexec
select format('grant execute on function %s to %I', p.oid::regprocedure, :'report')
  from pg_proc p
 where p.pronamespace in ('public'::regnamespace, 'dbo'::regnamespace) and p.prokind in ('f', 'a', 'w')
   and not p.prosecdef \gexec
-- The same for what the owner makes later (an upgrade applies this file again anyway): the
-- workstations get the new tables and routines, the reports only what is added to the list.
select format('alter default privileges for role %I revoke execute on routines from public', :'owner') \gexec
select format('alter default privileges for role %I grant execute on routines to %I', :'owner', :'workstation') \gexec
select format('alter default privileges for role %I grant select, insert, update, delete on tables to %I',
              :'owner', :'workstation') \gexec
select format('alter default privileges for role %I grant usage, select, update on sequences to %I',
              :'owner', :'workstation') \gexec

-- Built-in functions whose effect outlives the statement or reaches other sessions: changing a
-- setting of the session (a statement time-out lifted), signalling other sessions, advisory
-- locks (one left on a pooled session would stall the workstations that wait for it), large
-- objects, notifications. The reports get none of them; the owner and the workstations keep
-- what the procedures use.
select format('revoke execute on function %s from public', p.oid::regprocedure)
  from pg_proc p
 where p.pronamespace = 'pg_catalog'::regnamespace
   and (p.proname in ('set_config', 'pg_terminate_backend', 'pg_cancel_backend', 'pg_notify',
                      'pg_logical_emit_message', 'loread', 'lowrite')
        or p.proname like 'pg\_%advisory%' or p.proname like 'lo\_%') \gexec
select format('grant execute on function %s to %I, %I', p.oid::regprocedure, :'owner', :'workstation')
  from pg_proc p
 where p.pronamespace = 'pg_catalog'::regnamespace
   and (p.proname in ('set_config', 'pg_notify') or p.proname like 'pg\_%advisory%') \gexec

-- The link's credentials are the owner's; the catalogue view that shows them is not for the
-- logins (the workstations' backup, pg_dump, reads it and sees no option of the owner's).
revoke select on pg_catalog.pg_user_mappings from public;
select format('grant select on pg_catalog.pg_user_mappings to %I', :'workstation') \gexec

-- Anonymous code blocks (DO) and new functions in PL/pgSQL: the owner and the workstations only.
revoke usage on language plpgsql from public;
select format('grant usage on language plpgsql to %I, %I', :'owner', :'workstation') \gexec
