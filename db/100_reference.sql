-- Reference rows the program relies on in every shop database: invoice type 1 is a sale and 2
-- a return, payment type 1 is cash and 2 Multicaixa, job 1 is the till's, account 1 is the
-- till's cash account (the sale screen's payments name it), account type 4 holds the clients,
-- and operator 1 is the built-in administrator (no password until one is set).

insert into AccountType (ID, Name) values
    (1, 'CAIXA'), (2, 'BANCOS'), (3, 'GASTOS'), (4, 'CLIENTES'), (5, 'FORNECEDORES');
insert into Account (ID, Name, AccounTypeID, Active) values (1, 'CAIXA', 1, 1);
insert into Job (ID, Name) values (1, 'VENDA A DINHEIRO');
insert into InvoiceType (ID, Name, Prefix, StockDirection) values
    (1, 'FACTURA DE VENDA', 'FT', -1),
    (2, 'DEV. DE VENDA', 'NC', 1);
insert into PaymentType (ID, Name) values (1, 'NUMERARIO'), (2, 'MULTICAIXA');
insert into "user" (ID, Name, Pass, IsAdmin, Enabled, IsCaixer) values (1, 'Administrador', '', 1, 1, 0);
insert into User_InvoiceType (UserID, InvoiceTypeID) values (1, 1), (1, 2);

-- Identity counters continue after the rows written with explicit numbers.
create procedure SyncIdentities()
language plpgsql as $$
declare
    r record;
    m bigint;
begin
    for r in
        select c.relname, a.attname
          from pg_attribute a
          join pg_class c on c.oid = a.attrelid
          join pg_namespace n on n.oid = c.relnamespace
         where a.attidentity <> '' and n.nspname = 'public' and c.relkind = 'r'
    loop
        execute format('select max(%I) from %I', r.attname, r.relname) into m;
        perform setval(pg_get_serial_sequence(r.relname, r.attname), greatest(coalesce(m, 0), 1), m is not null);
    end loop;
end $$;

call SyncIdentities();
