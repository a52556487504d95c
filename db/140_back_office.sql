-- The back office's postings: keys that make a posting stored once, expense corrections, and
-- the lines a proforma may hold.

-- A back-office posting (invoice editor, expense, proforma, transfer order) carries a key made
-- when the operator saves. It is written in the posting's own transaction, so that a workstation
-- whose commit went unanswered can ask whether the document is there before saving again: the
-- same key is never stored twice.
create table PostingKey (
    Key uuid primary key,
    Kind text not null check (Kind in ('invoice', 'expense', 'proforma', 'transfer')),
    DocumentID integer not null,
    PostedAt timestamp not null default localtimestamp(0)
);

-- Writes a posting's key; a key already stored is refused (TB001), with the document it names.
create procedure RecordPostingKey(p_Key uuid, p_Kind text, p_DocumentID integer)
language plpgsql as $$
declare
    v_id integer;
begin
    perform pg_advisory_xact_lock(hashtextextended(p_Key::text, 0));
    select DocumentID into v_id from PostingKey where Key = p_Key;
    if found then
        raise exception 'Este documento ja foi gravado (numero %).', v_id using errcode = 'TB001';
    end if;
    insert into PostingKey (Key, Kind, DocumentID) values (p_Key, p_Kind, p_DocumentID);
end $$;

-- The document a key was stored under; Null when none. Waits (within 5 s) for a posting of the
-- same key still in flight, so that "none" is final.
create function PostingKeyDocument(p_Key uuid) returns integer
language plpgsql as $$
begin
    perform set_config('lock_timeout', '5s', true);
    perform pg_advisory_xact_lock(hashtextextended(p_Key::text, 0));
    return (select DocumentID from PostingKey where Key = p_Key);
end $$;

-- Corrects a stored expense. Only an expense of the business day, while the day is open: a
-- closed day has been exported to the head office, and an earlier day's figures are closed.
-- The expense keeps its date; its time stamp becomes the moment of the correction.
create procedure CorrectExpense(p_ID integer, p_AccountID integer, p_Value numeric, p_Note text,
                                p_UserID integer, p_WhID integer, p_TransTypeID integer)
language plpgsql as $$
declare
    v_date date;
begin
    call CheckDayOpen();
    select Date into v_date from Expenses where ID = p_ID for update;
    if not found then
        raise exception 'O gasto % noa existe.', p_ID;
    end if;
    if v_date <> BusinessDate() then
        raise exception 'Esta transicaoe nao pode ser alterada.' using errcode = 'TB003';
    end if;
    if not exists (select 1 from Account where ID = p_AccountID) then
        raise exception 'A conta % noa existe.', p_AccountID;
    end if;
    if coalesce(p_Value, 0) = 0 then
        raise exception 'O valor e obrigatorio.';
    end if;
    if coalesce(btrim(p_Note), '') = '' then
        raise exception 'Escreve o descrecao de gastos.';
    end if;
    if not exists (select 1 from WH where ID = p_WhID) then
        raise exception 'O armazem % noa existe.', p_WhID;
    end if;
    if not exists (select 1 from TransType where ID = p_TransTypeID) then
        raise exception 'O tipo de movimento % noa existe.', p_TransTypeID;
    end if;
    update Expenses
       set AccountID = p_AccountID, Value = p_Value, Note = left(p_Note, 100), UserID = p_UserID,
           WhID = p_WhID, TransTypeID = p_TransTypeID,
           Inv_Date_Time = BusinessDate() + localtime(0)
     where ID = p_ID;
end $$;

-- A proforma line sells something at a price: a quantity or a price of 0 or below would make a
-- signed proforma with a total that means nothing.
create function ProformaDetail_CheckLine() returns trigger
language plpgsql as $$
begin
    if new.Price is null or new.Price <= 0 then
        raise exception 'Preco invalido.' using errcode = 'TB004';
    end if;
    if new.Qty is null or new.Qty <= 0 then
        raise exception 'Quantidade invalida.' using errcode = 'TB004';
    end if;
    return new;
end $$;
create trigger ProformaDetail_CheckLine before insert or update on ProformaDetail
    for each row execute function ProformaDetail_CheckLine();

-- An invoice made from a stored proforma ("Facturar") records the proforma it came from.
alter table Header add column ProformaID integer references Proforma (ID);
create index Header_Proforma on Header (ProformaID) where ProformaID is not null;

create procedure LinkInvoiceToProforma(p_InvoiceID integer, p_ProformaID integer)
language plpgsql as $$
begin
    if not exists (select 1 from Proforma where ID = p_ProformaID) then
        raise exception 'O proforma % noa existe.', p_ProformaID;
    end if;
    update Header set ProformaID = p_ProformaID where ID = p_InvoiceID;
end $$;
