-- What the tax authority's audit file (SAF-T AO) asks beyond the documents themselves.
-- "if not exists": the signing work adds taxpayer numbers for the printed documents too.

-- A client's taxpayer number (NIF). Null or blank: the client is a final consumer, and the
-- audit file names the generic "Consumidor final" customer on the client's documents.
alter table Account add column if not exists Contribuinte varchar(20);

-- The tax authority's code of the exemption a 0 % entry applies (M00..M99), which the audit
-- file carries beside the exemption's wording on every 0 % line.
alter table TaxTableEntry add column if not exists CodigoIsencao varchar(3);
