-- The invoice browser's search for one or two typed characters anywhere in an invoice's system
-- code, client name or description. Trigram indexes serve '%text%' from three characters on;
-- for shorter texts this index of every one- and two-character gram (dbo.ShortGrams, lower-cased
-- as ILIKE compares) says which invoices hold them at all, so that a text no invoice of the year
-- holds is answered at once instead of by reading the year. The space between code and client
-- only adds grams, so an invoice the index leaves out never matches the search.
create index header_shortgrams on Header using gin
    ((dbo.ShortGrams(coalesce(CodigoSystema, '') || ' ' || coalesce(ContactName, ''), Note)) collate "C");
