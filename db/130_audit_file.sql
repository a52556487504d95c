-- What the tax authority's audit file (SAF-T AO) asks beyond the documents themselves.
-- (A client's taxpayer number, Account.Contribuinte, the issue date the signature covers and the
-- certificate number come with the signatures, in 120_signatures.sql; a client without a
-- taxpayer number is a final consumer, the file's generic "Consumidor final" customer.)

-- The tax authority's code of the exemption a 0 % entry applies (M00..M99), which the audit
-- file carries beside the exemption's wording on every 0 % line.
alter table TaxTableEntry add column if not exists CodigoIsencao varchar(3);

