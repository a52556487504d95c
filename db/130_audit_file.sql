-- What the tax authority's audit file (SAF-T AO) asks beyond the documents themselves.
-- (A client's taxpayer number, Account.Contribuinte, the issue date the signature covers and the
-- certificate number come with the signatures, in 120_signatures.sql; a client without a
-- taxpayer number is a final consumer, the file's generic "Consumidor final" customer.)

-- The tax authority's table of IVA exemptions (its version of 2021-01-07): the code a 0 % line
-- carries and the official reason printed and exported with it (at most 60 characters, as the
-- audit file takes it).
create table TaxExemption (
    Code varchar(3) primary key check (Code ~ '^M[0-9]{2}$'),
    Reason varchar(60) not null check (length(Reason) >= 6),
    Law varchar(100)
);
insert into TaxExemption (Code, Reason, Law) values
    ('M00', 'IVA – Regime Simplificado', 'Lei n.º 42/20'),
    ('M02', 'Transmissão de bens e serviços não sujeita', null),
    ('M04', 'IVA – Regime de Exclusão', 'Lei n.º 42/20'),
    ('M10', 'Isento nos termos da alínea a) do nº1 do artigo 12.º do CIVA', 'Artigo 12.º do CIVA'),
    ('M11', 'Isento nos termos da alínea b) do nº1 do artigo 12.º do CIVA', 'Artigo 12.º do CIVA'),
    ('M12', 'Isento nos termos da alínea c) do nº1 do artigo 12.º do CIVA', 'Artigo 12.º do CIVA'),
    ('M13', 'Isento nos termos da alínea d) do nº1 do artigo 12.º do CIVA', 'Artigo 12.º do CIVA'),
    ('M14', 'Isento nos termos da alínea e) do nº1 do artigo 12.º do CIVA', 'Artigo 12.º do CIVA'),
    ('M15', 'Isento nos termos da alínea f) do nº1 do artigo 12.º do CIVA', 'Artigo 12.º do CIVA'),
    ('M16', 'Isento nos termos da alínea g) do nº1 do artigo 12.º do CIVA', 'Artigo 12.º do CIVA'),
    ('M17', 'Isento nos termos da alínea h) do nº1 do artigo 12.º do CIVA', 'Artigo 12.º do CIVA'),
    ('M18', 'Isento nos termos da alínea i) do nº1 artigo 12.º do CIVA', 'Artigo 12.º do CIVA'),
    ('M19', 'Isento nos termos da alínea j) do nº1 do artigo 12.º do CIVA', 'Artigo 12.º do CIVA'),
    ('M20', 'Isento nos termos da alínea k) do nº1 do artigo 12.º do CIVA', 'Artigo 12.º do CIVA'),
    ('M21', 'Isento nos termos da alínea l) do nº1 do artigo 12.º do CIVA', 'Artigo 12.º do CIVA'),
    ('M22', 'Isento nos termos da alínea m) do artigo 12.º do CIVA', 'Artigo 12.º do CIVA'),
    ('M23', 'Isento nos termos da alínea n) do artigo 12.º do CIVA', 'Artigo 12.º do CIVA'),
    ('M24', 'Isento nos termos da alínea o) do artigo 12.º do CIVA', 'Artigo 12.º do CIVA'),
    ('M80', 'Isento nos termos da alinea a) do nº1 do artigo 14.º', 'Artigo 14.º do CIVA'),
    ('M81', 'Isento nos termos da alinea b) do nº1 do artigo 14.º', 'Artigo 14.º do CIVA'),
    ('M82', 'Isento nos termos da alinea c) do nº1 do artigo 14.º', 'Artigo 14.º do CIVA'),
    ('M83', 'Isento nos termos da alinea d) do nº1 do artigo 14.º', 'Artigo 14.º do CIVA'),
    ('M84', 'Isento nos termos da alínea e) do nº1 do artigo 14.º', 'Artigo 14.º do CIVA'),
    ('M85', 'Isento nos termos da alinea a) do nº2 do artigo 14.º', 'Artigo 14.º do CIVA'),
    ('M86', 'Isento nos termos da alinea b) do nº2 do artigo 14.º', 'Artigo 14.º do CIVA'),
    ('M30', 'Isento nos termos da alínea a) do artigo 15.º do CIVA', 'Artigo 15.º do CIVA'),
    ('M31', 'Isento nos termos da alínea b) do artigo 15.º do CIVA', 'Artigo 15.º do CIVA'),
    ('M32', 'Isento nos termos da alínea c) do artigo 15.º do CIVA', 'Artigo 15.º do CIVA'),
    ('M33', 'Isento nos termos da alínea d) do artigo 15.º do CIVA', 'Artigo 15.º do CIVA'),
    ('M34', 'Isento nos termos da alínea e) do artigo 15.º do CIVA', 'Artigo 15.º do CIVA'),
    ('M35', 'Isento nos termos da alínea f) do artigo 15.º do CIVA', 'Artigo 15.º do CIVA'),
    ('M36', 'Isento nos termos da alínea g) do artigo 15.º do CIVA', 'Artigo 15.º do CIVA'),
    ('M37', 'Isento nos termos da alínea h) do artigo 15.º do CIVA', 'Artigo 15.º do CIVA'),
    ('M38', 'Isento nos termos da alínea i) do artigo 15.º do CIVA', 'Artigo 15.º do CIVA'),
    ('M90', 'Isento nos termos da alinea a) do nº1 do artigo 16.º', 'Artigo 16º do CIVA'),
    ('M91', 'Isento nos termos da alinea b) do nº1 do artigo 16.º', 'Artigo 16º do CIVA'),
    ('M92', 'Isento nos termos da alinea c) do nº1 do artigo 16.º', 'Artigo 16º do CIVA'),
    ('M93', 'Isento nos termos da alinea d) do nº1 do artigo 16.º', 'Artigo 16º do CIVA'),
    ('M94', 'Isento nos termos da alinea e) do nº1 do artigo 16.º', 'Artigo 16º do CIVA');

-- The exemption a 0 % entry of the tax table applies, by the tax authority's code. The master
-- data refresh replaces the tax table with the head office's, which may not name the code: an
-- entry without one keeps the code its tax code (Codigo) had before, or else takes the one its
-- wording names ("... alinea c) do n.o 1 do artigo 12.o ..." is M12).
alter table TaxTableEntry add column CodigoIsencao varchar(3) references TaxExemption (Code);

create table TaxCodeExemption (
    TaxCode varchar(25) primary key,
    ExemptionCode varchar(3) not null references TaxExemption (Code)
);

create function ExemptionCodeOfWording(p_Text text) returns varchar
language sql immutable as $$
    select 'M' || (10 + ascii(m[1]) - ascii('a'))::text
      from regexp_match(lower(coalesce(p_Text, '')),
                        'al[ií]nea\s+([a-o])\)\s+do\s+n\.?\s*[oº°]?\s*1\s+do\s+artigo\s+12') as m
$$;

create function TaxTableEntry_Exemption() returns trigger
language plpgsql as $$
begin
    if coalesce(new.Percentagem, 0) = 0 and new.CodigoIsencao is null then
        new.CodigoIsencao := coalesce((select ExemptionCode from TaxCodeExemption where TaxCode = new.Codigo),
                                      (select Code from TaxExemption where Code = ExemptionCodeOfWording(new.Descr)));
    end if;
    if new.CodigoIsencao is not null and new.Codigo is not null then
        insert into TaxCodeExemption as e (TaxCode, ExemptionCode) values (new.Codigo, new.CodigoIsencao)
        on conflict (TaxCode) do update set ExemptionCode = excluded.ExemptionCode;
    end if;
    return new;
end $$;

create trigger TaxTableEntry_Exemption before insert or update on TaxTableEntry
    for each row execute function TaxTableEntry_Exemption();
