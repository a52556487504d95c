-- Searches for one or two typed characters anywhere in an item's code or name.
--
-- Trigram indexes serve '%text%' searches from three characters on. For shorter texts the
-- pickers first ask this index which items hold the characters at all: when few do, the list is
-- read through them; when many do, walking the code index finds a page at once anyway. The grams
-- are lower-cased as ILIKE compares, so an item the index leaves out never matches the search.
create function dbo.ShortGrams(code text, name text) returns text[]
language sql immutable parallel safe as $$
    select coalesce(array_agg(distinct g), '{}')
      from (select substr(t, i, n) as g
              from (select lower(coalesce(code, '')) as t union all select lower(coalesce(name, ''))) s,
                   generate_series(1, 2) n,
                   generate_series(1, length(t) - n + 1) i) grams
$$;

create index item_shortgrams on Item using gin (dbo.ShortGrams(Code, Name));
