-- What the tax authority's audit file (SAF-T AO) asks beyond the documents themselves.
-- "if not exists": the signing work adds taxpayer numbers for the printed documents too.

-- A client's taxpayer number (NIF). Null or blank: the client is a final consumer, and the
-- audit file names the generic "Consumidor final" customer on the client's documents.
alter table Account add column if not exists Contribuinte varchar(20);

-- The tax authority's code of the exemption a 0 % entry applies (M00..M99), which the audit
-- file carries beside the exemption's wording on every 0 % line.
alter table TaxTableEntry add column if not exists CodigoIsencao varchar(3);

-- The date a document was issued with, which its signature covers ("Alterar data" moves only
-- the business date, Date), and the number the tax authority gave this program. The signing
-- work brings both; they are declared here too so that the file reads them whichever comes
-- first. A document without an issue date was issued on its business date.
alter table Header add column if not exists IssueDate date;
alter table Config add column if not exists CertificateNumber varchar(50);
