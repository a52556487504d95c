-- Demo catalogue shared by the shop's and the head office's demo data: temporary tables
-- demo_family, demo_item, demo_barcode and demo_wh_item, the same on every run.
--
-- Items 1..N have codes "000001".."00000N" and EAN-13 barcodes 5601234 + id (5 digits) + check
-- digit; every tenth item has a second barcode 7891000 + id + check. Items 401..430 are sold
-- by weight (Pack "KG", no barcode): an electronic scale label is "21" + the 6-digit code + the
-- weight in 1/10000 kg (5 digits), e.g. 2100042012500 = item 000420, 1.25 kg.
-- Tax 1 is IVA 14 %, tax 2 is exempt (0 %).

create temporary table demo_family (ID integer primary key, Name text not null);
insert into demo_family values
    (1, 'BEBIDAS'), (2, 'MERCEARIA'), (3, 'LACTICINIOS'), (4, 'LIMPEZA'), (5, 'HIGIENE'),
    (6, 'TALHO'), (7, 'FRUTAS E LEGUMES'), (8, 'PADARIA'), (9, 'CONGELADOS'),
    (10, 'ELECTRODOMESTICOS'), (11, 'PAPELARIA'), (12, 'CHARCUTARIA'), (13, 'BEBES'), (14, 'ANIMAIS');

-- What each family sells: product names x pack sizes, a base price per pack factor 1.
create temporary table demo_range (FamilyID integer, Products text[], Packs text[], Factors numeric[], Base numeric);
insert into demo_range values
    (1, array['AGUA MINERAL', 'SUMO DE LARANJA', 'SUMO DE MANGA', 'REFRIGERANTE COLA', 'REFRIGERANTE LARANJA',
              'CERVEJA', 'VINHO TINTO', 'VINHO BRANCO', 'AGUA COM GAS', 'ICE TEA LIMAO'],
        array['33CL', '50CL', '1L', '1.5L', 'PACK 6'], array[1, 1.3, 2, 2.6, 5.5], 180),
    (2, array['ARROZ AGULHA', 'ARROZ CAROLINO', 'MASSA ESPARGUETE', 'MASSA MACARRAO', 'FEIJAO CATARINO',
              'FEIJAO MANTEIGA', 'ACUCAR BRANCO', 'FARINHA DE TRIGO', 'FUBA DE MILHO', 'OLEO ALIMENTAR',
              'SAL REFINADO', 'ATUM EM LATA', 'SARDINHA EM LATA', 'CAFE MOIDO', 'LEITE EM PO'],
        array['250G', '500G', '1KG', '5KG'], array[0.35, 0.6, 1, 4.6], 950),
    (3, array['LEITE UHT MEIO GORDO', 'LEITE UHT GORDO', 'IOGURTE NATURAL', 'IOGURTE MORANGO', 'MANTEIGA',
              'NATAS', 'QUEIJO FLAMENGO FATIADO', 'LEITE ACHOCOLATADO'],
        array['125G', '200G', '500G', '1L'], array[0.4, 0.6, 1.2, 1.8], 600),
    (4, array['DETERGENTE LOICA', 'DETERGENTE ROUPA', 'LIXIVIA', 'AMACIADOR', 'LIMPA VIDROS', 'ESPONJA',
              'SACOS DO LIXO', 'DESINFECTANTE'],
        array['500ML', '1L', '3L'], array[0.6, 1, 2.7], 900),
    (5, array['SABONETE', 'CHAMPO', 'PASTA DE DENTES', 'ESCOVA DE DENTES', 'DESODORIZANTE', 'PAPEL HIGIENICO',
              'FRALDAS', 'GEL DE BANHO'],
        array['UN', 'PACK 4', 'PACK 12'], array[1, 3.6, 10], 450),
    (8, array['PAO DE FORMA', 'PAO INTEGRAL', 'BOLACHA MARIA', 'BOLACHA DE AGUA E SAL', 'BOLO DE LARANJA', 'CROISSANT'],
        array['UN', 'PACK 6', 'PACK 12'], array[1, 5.4, 10], 350),
    (9, array['FRANGO INTEIRO', 'COXAS DE FRANGO', 'CARAPAU', 'CORVINA', 'CAMARAO', 'BATATA FRITA', 'PIZZA',
              'GELADO BAUNILHA'],
        array['500G', '1KG', '2KG'], array[0.55, 1, 1.9], 2200),
    (10, array['FERRO DE ENGOMAR', 'CHALEIRA ELECTRICA', 'LIQUIDIFICADORA', 'VENTOINHA', 'TORRADEIRA', 'MICROONDAS',
               'FOGAO A GAS', 'ARCA CONGELADORA', 'TELEVISOR LED', 'GERADOR 5KVA'],
        array['UN'], array[1], 45000),
    (11, array['CADERNO A4', 'CANETA AZUL', 'LAPIS HB', 'BORRACHA', 'RESMA PAPEL A4', 'AGRAFADOR', 'PASTA ARQUIVO', 'MARCADOR'],
        array['UN', 'PACK 10'], array[1, 9], 250),
    (13, array['PAPA INFANTIL', 'LEITE INFANTIL', 'TOALHITAS', 'BIBERAO'],
        array['UN', 'PACK 3'], array[1, 2.8], 2500),
    (14, array['RACAO CAO', 'RACAO GATO', 'AREIA GATO'],
        array['1KG', '4KG', '10KG'], array[1, 3.6, 8.5], 1800);

-- Basic foods are exempt from IVA.
create temporary table demo_exempt (Product text primary key);
insert into demo_exempt values ('ARROZ AGULHA'), ('ARROZ CAROLINO'), ('FEIJAO CATARINO'), ('FEIJAO MANTEIGA'),
    ('ACUCAR BRANCO'), ('FARINHA DE TRIGO'), ('FUBA DE MILHO'), ('OLEO ALIMENTAR'), ('SAL REFINADO'),
    ('LEITE EM PO'), ('LEITE UHT MEIO GORDO'), ('LEITE UHT GORDO'), ('PAO DE FORMA'), ('PAO INTEGRAL'),
    ('LEITE INFANTIL'), ('PAPA INFANTIL');

create temporary table demo_item (
    ID integer primary key, Code text not null, Name text not null, Pack text, Price numeric(18, 2),
    Cost numeric(18, 2), FamilyID integer, TaxID integer, Enabled smallint, Scale boolean);

insert into demo_item
select row_number() over (order by r.FamilyID, p.n, k.n)::integer, '', p.Product || ' ' || k.Pack, k.Pack,
       0, 0, r.FamilyID, case when e.Product is null then 1 else 2 end, 1, false
  from demo_range r
  cross join lateral unnest(r.Products) with ordinality as p(Product, n)
  cross join lateral unnest(r.Packs, r.Factors) with ordinality as k(Pack, Factor, n)
  left join demo_exempt e on e.Product = p.Product;

-- prices: base x pack factor x a spread of 0.8..1.2, to 5 Kz; cost 70 % of it
update demo_item d
   set Code = lpad(d.ID::text, 6, '0'),
       Price = round(r.Base * k.Factor * (0.8 + ((d.ID * 7919) % 41) / 100.0) / 5) * 5,
       Cost = 0
  from demo_range r, unnest(r.Packs, r.Factors) as k(Pack, Factor)
 where r.FamilyID = d.FamilyID and k.Pack = d.Pack;
update demo_item set Cost = round(Price * 0.7, 2);

-- items sold by weight, priced per kilogram
insert into demo_item
select 400 + n, lpad((400 + n)::text, 6, '0'), Product, 'KG', Price, round(Price * 0.68, 2), FamilyID,
       case when FamilyID = 7 then 2 else 1 end, 1, true
  from unnest(array['CARNE DE VACA', 'BIFE DE VACA', 'CARNE PICADA', 'COSTELETA DE PORCO', 'ENTRECOSTO',
                    'FRANGO PARTIDO', 'CHOURICO', 'BACON', 'FIGADO DE VACA', 'CABRITO',
                    'BANANA', 'LARANJA', 'MACA', 'MANGA', 'ABACAXI', 'TOMATE', 'CEBOLA', 'BATATA', 'CENOURA',
                    'PIMENTO', 'ALHO', 'REPOLHO', 'MANDIOCA', 'BATATA DOCE', 'LIMAO',
                    'FIAMBRE', 'QUEIJO FLAMENGO', 'QUEIJO DA SERRA', 'MORTADELA', 'SALAME'],
              array[5200, 7800, 4800, 4200, 3900, 2600, 6500, 7200, 3500, 8200,
                    650, 700, 1900, 900, 1100, 1200, 800, 750, 850, 1500, 2400, 600, 500, 700, 1300,
                    6800, 7400, 12500, 4600, 9800]::numeric[],
              array[6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                    12, 12, 12, 12, 12]) with ordinality as s(Product, Price, FamilyID, n);

-- one disabled item and one without a price, which the sale screen and pickers never offer
update demo_item set Enabled = 0 where ID = (select max(ID) from demo_item where not Scale) - 2;

create function pg_temp.ean13(p_digits text) returns text language sql immutable as $$
    select p_digits || ((10 - (sum(substr(p_digits, i, 1)::integer * case when i % 2 = 0 then 3 else 1 end) % 10)) % 10)::text
      from generate_series(1, 12) as i
$$;

create temporary table demo_barcode (ID integer primary key, ItemID integer not null, BarCode text not null);
insert into demo_barcode
select ID, ID, pg_temp.ean13('5601234' || lpad(ID::text, 5, '0')) from demo_item where not Scale;
insert into demo_barcode
select 1000 + ID, ID, pg_temp.ean13('7891000' || lpad(ID::text, 5, '0')) from demo_item where not Scale and ID % 10 = 0;

-- stock and prices in the three warehouses (1 and 2 shops, 3 the central store)
create temporary table demo_wh_item (WhID integer, ItemID integer, Qty numeric(18, 4), Cost numeric(18, 2),
                                     Price numeric(18, 2), primary key (WhID, ItemID));
insert into demo_wh_item
select w, d.ID,
       case when d.Scale then round(((d.ID * 37 + w * 11) % 400) / 10.0 + 5, 1)
            else ((d.ID * 13 + w * 7) % 180) + 20 + case when w = 3 then 300 else 0 end end,
       d.Cost,
       case when d.ID = (select max(ID) from demo_item where not Scale) - 1 then 0 else d.Price end
  from demo_item d cross join generate_series(1, 3) as w;
