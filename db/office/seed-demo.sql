-- Demo head office: the same catalogue as the demo shop, with what a refresh should bring down:
-- prices of items 1..10 up by 10 %, a new item 000276 with a barcode, a fourth warehouse, a new
-- client account, the tax table and the organisation's details.
set client_min_messages = warning;

\ir ../demo/items.sql

insert into MainAccount (ID, Name) values
    (1, 'CAIXA'), (2, 'BANCOS'), (3, 'GASTOS'), (4, 'CLIENTES'), (5, 'FORNECEDORES');
insert into Account (ID, Name, AccountTypeID, Active) values
    (1, 'CAIXA', 1, 1),
    (2, 'TRANSPORTE', 3, 1), (3, 'LIMPEZA', 3, 1), (4, 'ALIMENTACAO', 3, 1), (5, 'AGUA E LUZ', 3, 1),
    (6, 'MANUTENCAO', 3, 1), (7, 'COMUNICACOES', 3, 1), (8, 'MATERIAL DE ESCRITORIO', 3, 1), (9, 'COMBUSTIVEL', 3, 1),
    (10, 'CLIENTE DE CAIXA', 4, 1), (11, 'EMPRESA ALFA, LDA', 4, 1), (12, 'DISTRIBUIDORA DO SUL', 4, 1),
    (13, 'HOTEL BAIA', 4, 1), (14, 'RESTAURANTE O MAR', 4, 1), (15, 'ESCOLA PRIMARIA N.o 1', 4, 1),
    (16, 'JOAO MANUEL', 4, 1), (17, 'CLINICA BOA ESPERANCA', 4, 0), (18, 'CONSTRUTORA NOVA ERA', 4, 1);
insert into Job (ID, Name) values (1, 'VENDA A DINHEIRO'), (2, 'OFICINA'), (3, 'PROJECTOS'), (4, 'VENDA A CREDITO');
insert into Family (ID, Name) select ID, Name from demo_family;
insert into Color (ID, Name, ColorData) values (1, 'BRANCO', '16777215'), (2, 'PRETO', '0'), (3, 'VERMELHO', '255');
insert into TaxTableEntry (ID, Codigo, Tipo, Descr, Pais, Percentagem, Montante, TaxTypeID) values
    (1, 'NOR', 'IVA', 'Taxa normal', 'AO', 14, 0, 1),
    (2, 'ISE', 'IVA', 'Isento nos termos da alinea a) do n.o 1 do artigo 12.o do CIVA', 'AO', 0, 0, 1),
    (3, 'RED', 'IVA', 'Taxa reduzida', 'AO', 7, 0, 1);

update demo_item set Price = round(Price * 1.1, -1) where ID <= 10;
update demo_wh_item w set Price = d.Price from demo_item d where d.ID = w.ItemID and d.ID <= 10;
insert into demo_item values (276, '000276', 'CARVAO VEGETAL 5KG', '5KG', 1500, 1000, 2, 1, 1, false);
insert into demo_barcode values (276, 276, pg_temp.ean13('560123400276'));
insert into demo_wh_item select w, 276, 50, 1000, 1500 from generate_series(1, 3) as w;

insert into Item (ID, Code, Name, Pack, Price, Cost, FamilyID, Enabled, TaxID)
select ID, Code, Name, Pack, Price, Cost, FamilyID, Enabled, TaxID from demo_item;
update Item set ColorID = 1 + ID % 3 where FamilyID = 10;

insert into Warehouse (ID, Code, Name, MaxDiscount) values
    (1, 'LJ01', 'LOJA CENTRAL', 10), (2, 'LJ02', 'LOJA VIANA', 10), (3, 'ARM01', 'ARMAZEM CENTRAL', 5),
    (4, 'LJ03', 'LOJA BENGUELA', 10);
insert into Wh_Item (WhID, ItemID, QtD, Custo, Preco) select WhID, ItemID, Qty, Cost, Price from demo_wh_item;
insert into Wh_Item (WhID, ItemID, QtD, Custo, Preco) select 4, ItemID, 0, Cost, Price from demo_wh_item where WhID = 1;
insert into ItemBarcode (ID, ItemID, BarCode) select ID, ItemID, BarCode from demo_barcode;

insert into Organisation (ID, Name, Contribuinte) values (1, 'TILLBOOK COMERCIO GERAL, LDA', '5417123456');
insert into BankAccounts (ID, BankName, AccountNumber) values
    (1, 'BAI', 'AO06 0040 0000 1234 5678 1012 7'),
    (2, 'BFA', 'AO06 0006 0000 9876 5432 1015 3'),
    (3, 'BIC', 'AO06 0051 0000 1111 2222 3033 9'),
    (4, 'BPC', 'AO06 0010 0000 4444 5555 6077 1'),
    (5, 'BANCO SOL', 'AO06 0044 0000 7777 8888 9011 5');
update Config set ApplyIVA = 1 where ID = 1;

reset client_min_messages;
