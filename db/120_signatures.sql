-- Signed documents: each invoice, return, credit note and proforma of a series is signed with
-- the shop's private key over its date, entry time, number, gross total and the previous
-- document's signature of the same series. The key never enters the database; the program
-- signs inside the posting transaction and stores the signature and the key's version here.
alter table Header add column Hash varchar(172);
alter table Header add column HashControl varchar(40);
