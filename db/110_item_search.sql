-- Searches for one or two typed characters anywhere in an item's code or name.
--
-- Trigram indexes serve '%text%' searches from three characters on. For shorter texts the
-- pickers first ask this index which items hold the characters at all: when few do, the list is
-- read through them; when many do, walking the code index finds a page at once anyway. The grams
-- are lower-cased as ILIKE compares, so an item the index leaves out never matches the search.
--
-- ShortGrams gives every one- and two-character gram of the code and the name, each at least
-- once and in no particular order (the index and its @> probe need nothing more). It runs for
-- every item written, a million of them in a chain's first refresh, so it is one expression
-- that PostgreSQL inlines: each character c becomes "c<SOH>c", and splitting what lies between
-- the first and the last character at <SOH> leaves every pair. A text that holds <SOH> itself
-- goes through ShortGramsOneByOne, which takes the grams one position at a time.
create function dbo.ShortGramsOneByOne(code text, name text) returns text[]
language sql immutable parallel safe as $$
    select coalesce(array_agg(distinct g), '{}')
      from (select substr(t, i, n) as g
              from (select lower(coalesce(code, '')) as t union all select lower(coalesce(name, ''))) s,
                   generate_series(1, 2) n,
                   generate_series(1, length(t) - n + 1) i) grams
$$;

create function dbo.ShortGrams(code text, name text) returns text[]
language sql immutable parallel safe as $$
    select case
               when strpos(coalesce(code, '') || coalesce(name, ''), E'\x01') > 0 then dbo.ShortGramsOneByOne(code, name)
               else string_to_array(lower(coalesce(code, '') || coalesce(name, '')), null)
                    || string_to_array(left(substr(regexp_replace(lower(coalesce(code, '')), '(.)', E'\\1\x01\\1', 'g'), 3), -2), E'\x01')
                    || string_to_array(left(substr(regexp_replace(lower(coalesce(name, '')), '(.)', E'\\1\x01\\1', 'g'), 3), -2), E'\x01')
           end
$$;

-- The grams are compared byte by byte (collation "C", as the probe asks): they are only looked
-- up for equality, and the index then builds several times faster.
create index item_shortgrams on Item using gin ((dbo.ShortGrams(Code, Name)) collate "C");
