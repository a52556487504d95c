-- Demo shop: a company, three warehouses, 305 items with prices, costs, IVA 14 % and 0 %,
-- barcodes and scale items, clients, expense accounts, banks, operators and a few days of
-- documents. Loaded by the run command (never by the tests unless they ask for it).
--
-- Operators: 1 Administrador, password "admin"; 2 Caixa (cashier, warehouse 1), password "caixa".
set client_min_messages = warning;

\ir demo/items.sql

-- taxes
insert into TaxTableEntry (ID, Codigo, Tipo, Descr, Pais, Percentagem, Montante, TaxTypeID) values
    (1, 'NOR', 'IVA', 'Taxa normal', 'AO', 14, 0, 1),
    (2, 'ISE', 'IVA', 'Isento nos termos da alinea a) do n.o 1 do artigo 12.o do CIVA', 'AO', 0, 0, 1);
update TaxTableEntry set CodigoIsencao = 'M10' where ID = 2;

insert into WH (ID, Code, Name, Active, MaxDiscount) values
    (1, 'LJ01', 'LOJA CENTRAL', 1, 10),
    (2, 'LJ02', 'LOJA VIANA', 1, 10),
    (3, 'ARM01', 'ARMAZEM CENTRAL', 1, 5);

insert into Job (ID, Name) values (2, 'OFICINA'), (3, 'PROJECTOS'), (4, 'VENDA A CREDITO');

insert into Color (ID, Name, ColorData) values (1, 'BRANCO', '16777215'), (2, 'PRETO', '0'), (3, 'VERMELHO', '255');

insert into Family (ID, Name) select ID, Name from demo_family;
insert into Item (ID, Code, Name, Pack, Price, Cost, FamilyID, Enabled, TaxID)
select ID, Code, Name, Pack, Price, Cost, FamilyID, Enabled, TaxID from demo_item;
update Item set ColorID = 1 + ID % 3 where FamilyID = 10;
insert into ItemBarCode (ID, ItemID, BarCode) select ID, ItemID, BarCode from demo_barcode;
insert into Wh_Item (WhID, ItemID, Qty, Cost, Price) select WhID, ItemID, Qty, Cost, Price from demo_wh_item;

-- accounts: 1 is the till's cash account (reference data); expense accounts; clients
insert into Account (ID, Name, AccounTypeID, Active) values
    (2, 'TRANSPORTE', 3, 1), (3, 'LIMPEZA', 3, 1), (4, 'ALIMENTACAO', 3, 1), (5, 'AGUA E LUZ', 3, 1),
    (6, 'MANUTENCAO', 3, 1), (7, 'COMUNICACOES', 3, 1), (8, 'MATERIAL DE ESCRITORIO', 3, 1), (9, 'COMBUSTIVEL', 3, 1),
    (10, 'CLIENTE DE CAIXA', 4, 1), (11, 'EMPRESA ALFA, LDA', 4, 1), (12, 'DISTRIBUIDORA DO SUL', 4, 1),
    (13, 'HOTEL BAIA', 4, 1), (14, 'RESTAURANTE O MAR', 4, 1), (15, 'ESCOLA PRIMARIA N.o 1', 4, 1),
    (16, 'JOAO MANUEL', 4, 1), (17, 'CLINICA BOA ESPERANCA', 4, null);
update Account set Contribuinte = '5401234567', Address = 'Rua Major Kanhangulo n.o 100, Luanda' where ID = 11;
update Account set Contribuinte = '5417000123', Address = 'Ilha de Luanda' where ID = 13;
update Account set Contribuinte = '004512345LA042' where ID = 16;

insert into TransType (ID, Name) values
    (1, 'Saida de caixa'), (2, 'Pagamento a fornecedor'), (3, 'Adiantamento'), (4, 'Despesa geral');

insert into BankAccounts (ID, BankName, AccountNumber, Active, MulticaixaDefault) values
    (1, 'BAI', 'AO06 0040 0000 1234 5678 1012 7', 1, 1),
    (2, 'BFA', 'AO06 0006 0000 9876 5432 1015 3', 1, null),
    (3, 'BIC', 'AO06 0051 0000 1111 2222 3033 9', null, null),
    (4, 'BPC', 'AO06 0010 0000 4444 5555 6077 1', 1, null);

insert into PaymentType (ID, Name) values (3, 'TRANSFERENCIA BANCARIA'), (4, 'CHEQUE'), (5, 'DEPOSITO BANCARIO');
insert into InvoiceType (ID, Name, Prefix, StockDirection) values
    (3, 'FACTURA RECIBO', 'FR', -1), (4, 'NOTA DE DEBITO', 'ND', 0);

-- operators (Argon2id strings of "admin" and "caixa"): the administrator holds every right and
-- every invoice type, so that the demo shows every screen; the cashier sells in warehouse 1 and
-- may give the warehouse's limited discount.
update "user" set Pass = '$argon2id$v=19$m=2048,t=3,p=1$j+vMUrt0XVY+iQilbMUWyw$BUtVqWVCunlb4UlMBKBMkQn21Y7a7CJQVTv+/Rh1khw',
                  IsAdmin = 1, Enabled = 1, IsCaixer = 0, DefaultWhID = 1, AllowMultiWh = 1,
                  CanEditItemPrice = 1, CanEditInvoicePrice = 1, CanEditItemInfo = 1, CanMakeInvoice = 1,
                  CanMakeExpense = 1, CanConfigure = 1, ViewSalesFromDateToDate = 1, CanAddNewtem = 1,
                  CanMakePurchase = 1, CanAddNewAccount = 1, UnlimitedDiscount = 1, CanConfirmOfficeInvoice = 1
 where ID = 1;
insert into "user" (ID, Name, Pass, IsAdmin, Enabled, IsCaixer, DefaultWhID, AllowMultiWh, CanEditInvoicePrice)
values (2, 'Caixa', '$argon2id$v=19$m=2048,t=3,p=1$wtYpkaBV7vstO+2ZUhc4uQ$GUeRFNJ5t+SWd+QvFUnmXmrBdbn3XAuLwVs4Z5e4iR8',
        0, 1, 1, 1, 0, 1);
insert into User_InvoiceType (UserID, InvoiceTypeID)
select 1, ID from InvoiceType on conflict do nothing;
insert into User_InvoiceType (UserID, InvoiceTypeID) values (2, 1);

update Config
   set CompanyName = 'TILLBOOK COMERCIO GERAL, LDA',
       Contribuinte = '5417123456',
       Address = 'Rua Rainha Ginga n.o 45, Ingombota, Luanda',
       Tel = '+244 222 123 456', Tel1 = '+244 923 456 789', Tel2 = '+244 912 345 678',
       Fax = '+244 222 123 457',
       WarehouseName = 'LOJA CENTRAL',
       Invoice_Label = 'Os bens/servicos foram colocados a disposicao do adquirente na data do documento.',
       Proforma_Label = 'Proforma valida por 15 dias. Este documento nao serve de factura.',
       ApplyIVA = 1, ShowComplexInvoiceOption = 0, Managed = 1, Enabled = 1, UpdateRequired = 0,
       defaccountid = 10, DefWHID = 1, ExchangeRate = 830, PreventTransactions = 0, DataUpToDate = 1,
       ElectronicBalanceStartCode = '21', ElectronicBalanceLength = 5,
       HeadOffice_DB_Name = 'tillbook_office'
 where ID = 1;

-- the number the tax authority gave the program (a demo value)
update Config set CertificateNumber = '000/AGT/DEMO' where ID = 1;

call SyncIdentities();

-- A few days of business, posted through the procedures as the screens post them.
do $$
declare
    v_day integer;
    v_n integer;
    v_id integer;
    v_items integer[];
    v_item integer;
    v_price numeric;
    v_total numeric;
begin
    for v_day in reverse 3..1 loop
        update Config set SvrDate = (current_date - v_day) + time '09:00' where ID = 1;
        for v_n in 1..6 loop
            call POST_INVOICE_HEADER(10, 'CLIENTE DE CAIXA', 2, format('1_%s_%s', v_day, v_n), 1, 1, 1);
            v_id := (select max(ID) from Header);
            v_items := array[1 + (v_day * 17 + v_n * 29) % 270, 1 + (v_day * 31 + v_n * 7) % 270, 401 + (v_day + v_n) % 30];
            foreach v_item in array v_items loop
                v_price := (select Price from Wh_Item where WhID = 1 and ItemID = v_item);
                call APPEND_INVOICE_LINE(v_id, v_item, case when v_item > 400 then 1.25 else 1 + v_n % 3 end, v_price);
            end loop;
            call Set_Inv_Total(v_id);
            v_total := (select Total from Header where ID = v_id);
            if v_n % 3 = 0 then
                call Append_Invoice_Payment(v_id, 2, 1, 1, v_total);
            else
                call Append_Invoice_Payment(v_id, 1, 0, 1, v_total);
            end if;
        end loop;

        -- an office invoice for a client, paid half by transfer, half in cash
        call POST_INVOICE_HEADER(11, 'Eng. Paulo Sousa', 1, 'Material para obra', 4, 1, 1,
                                 'Entrega no local', 'Pagamento 50/50', '');
        v_id := (select max(ID) from Header);
        v_price := (select Price from Wh_Item where WhID = 1 and ItemID = 236);
        call APPEND_INVOICE_LINE(v_id, 236, 2, v_price);
        v_price := (select Price from Wh_Item where WhID = 1 and ItemID = 70 + v_day) * 0.9;
        call APPEND_INVOICE_LINE(v_id, 70 + v_day, 10, v_price);
        call Set_Inv_Total(v_id);
        v_total := (select Total from Header where ID = v_id);
        call Append_Invoice_Payment(v_id, 3, 2, 11, round(v_total / 2, 2));
        call Append_Invoice_Payment(v_id, 1, 0, 11, v_total - round(v_total / 2, 2));

        call POST_EXPENSES(2 + v_day, 1500 * v_day, format('Despesa do dia %s', v_day), 1, 1, 1);
    end loop;

    -- yesterday's first sale was returned
    perform Reverse_Sale((select min(ID) from Header where Date = current_date - 1 and InvoiceTypeID = 1), 1);

    insert into Proforma (Date, ClientName, Note, Note1) values
        (current_date - 2, 'HOTEL BAIA', 'Fornecimento mensal de bebidas', 'Entrega semanal');
    insert into ProformaDetail (ProformaID, ItemID, Qty, Price)
    select currval(pg_get_serial_sequence('proforma', 'id')), ItemID, 24, Price from Wh_Item where WhID = 1 and ItemID in (1, 6, 11);
    insert into Proforma (Date, ClientName, Note) values (current_date - 1, 'ESCOLA PRIMARIA N.o 1', 'Material escolar');
    insert into ProformaDetail (ProformaID, ItemID, Qty, Price)
    select currval(pg_get_serial_sequence('proforma', 'id')), ItemID, 100, Price from Wh_Item where WhID = 1 and ItemID in (250, 252, 254);

    call ConfirmIBTOrder(0, 2, 'Reposicao semanal da Loja Viana');
    v_id := (select max(ID) from IBTOrder);
    call AppendIBTOrderLine(v_id, 1, 48);
    call AppendIBTOrderLine(v_id, 46, 20);

    -- a price rise recorded for the changed-prices list
    v_price := (select Price from Wh_Item where WhID = 1 and ItemID = 5) + 50;
    call AlterItem(1, 5, '000005', 'AGUA MINERAL PACK 6', 1, 1, v_price);

    update Config set SvrDate = localtimestamp(0) where ID = 1;
end $$;

reset client_min_messages;
