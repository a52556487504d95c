-- What a shop sends its head office, in the layout both sides share: the shop writes these
-- tables (its outbox, db/150_outbox.sql) and publishes them; the head office subscribes every
-- shop into the same tables (db/office/020_chain.sql), so one table set holds the whole chain.
--
-- Every row is keyed by the shop's identity (a uuid made when the shop's database is made) and
-- the shop's outbox sequence: 1, 2, 3... without gaps, one number per document, correction,
-- expense version and day closing, in commit order. Lines and payments carry their document's
-- number. The rows are only ever inserted: a correction or a changed expense is a new row.
--
-- A column added here must reach the head office before the shops that send it (a subscriber
-- must hold every column it is sent).

create schema if not exists outbox;

-- An invoice, credit note or other signed document, as stored when it was signed, with its
-- signature and what the signature covers (IssueDate, Inv_Date_Time, CodigoSystema, Total).
-- Direction is the document type's stock direction: -1 a sale, 1 a return, 0 neither.
create table outbox.Document (
    ShopID uuid not null,
    Seq bigint not null,
    DocID integer not null,
    InvoiceTypeID integer not null,
    Direction smallint not null,
    CodigoSystema varchar(50),
    SysYear smallint,
    SysNumber integer,
    Date date not null,
    IssueDate date,
    Inv_Date_Time timestamp not null,
    AccountID integer not null,
    AccountName varchar(100),
    ContactName varchar(50),
    -- the buyer as the document was issued to him (no taxpayer number: a final consumer)
    CustomerTaxID varchar(20),
    CustomerName varchar(100),
    CustomerAddress varchar(200),
    UserID integer not null,
    UserName varchar(100),
    WhID integer not null,
    WhName varchar(100),
    JobID integer,
    Note varchar(100),
    Note1 varchar(100),
    Note2 varchar(100),
    Note3 varchar(100),
    Cambio numeric(18, 4),
    Total numeric(18, 2) not null,
    TaxTotal numeric(18, 2) not null,
    -- a credit note: the document it corrects (its DocID), wholly (A) or some lines (R), and why
    ReversesID integer,
    CreditKind char(1),
    CreditReason varchar(50),
    ProformaID integer,
    SaleKey uuid,
    HashCode varchar(250),
    Hash varchar(172) not null,
    HashControl varchar(40),
    -- when the shop committed it (the shop's clock)
    PostedAt timestamptz not null,
    -- a document this shop imported from another installation's file: that installation's
    -- identity and its own number of the document (Null: the shop's own document)
    OriginShopID uuid,
    OriginDocID integer,
    primary key (ShopID, Seq),
    -- a document is sent once
    unique (ShopID, DocID)
);

-- A document's lines, with the document's business day, operator and direction beside each, so
-- that the head office's reports by day and item read the lines alone.
create table outbox.DocumentLine (
    ShopID uuid not null,
    Seq bigint not null,
    LineNo integer not null,
    LineID integer not null,
    Day date not null,
    UserID integer not null,
    Direction smallint not null,
    ItemID integer not null,
    ItemCode varchar(50),
    ItemName varchar(100),
    Qty numeric(18, 4) not null,
    SellingPrice numeric(18, 6) not null,
    OfficePrice numeric(18, 2),
    Cost numeric(18, 2),
    TaxID integer,
    TaxPercentage numeric(9, 4) not null,
    LineNet numeric(18, 2) not null,
    TaxAmount numeric(18, 2) not null,
    LineTotal numeric(18, 2) not null,
    TaxCode varchar(25),
    TaxType varchar(25),
    MotivoIsencao varchar(255),
    TaxExemptionCode varchar(3),
    -- a credit note's line: the LineID of the sold line it takes back
    CreditsLineID integer,
    primary key (ShopID, Seq, LineNo)
);

create table outbox.DocumentPayment (
    ShopID uuid not null,
    Seq bigint not null,
    PaymentNo integer not null,
    PaymentTypeID integer not null,
    DebitorID integer,
    CreditorID integer,
    Amount numeric(18, 2) not null,
    primary key (ShopID, Seq, PaymentNo)
);

-- A correction of a stored document ("Alterar data", job, warehouse, client name): the
-- document's correctable fields as they are after it. DocSeq is the document's own number.
create table outbox.DocumentCorrection (
    ShopID uuid not null,
    Seq bigint not null,
    DocSeq bigint not null,
    DocID integer not null,
    Fields varchar(200) not null,
    Date date not null,
    WhID integer not null,
    WhName varchar(100),
    JobID integer,
    ContactName varchar(50),
    UserID integer,
    ChangedAt timestamp not null,
    primary key (ShopID, Seq)
);

-- An expense as it stands after each change: recorded, corrected, or deleted (Deleted, with its
-- last figures). The latest row of an ExpenseID is the expense.
create table outbox.Expense (
    ShopID uuid not null,
    Seq bigint not null,
    ExpenseID integer not null,
    Deleted boolean not null,
    Date date not null,
    AccountID integer not null,
    AccountName varchar(100),
    Value numeric(18, 2) not null,
    Note varchar(100),
    UserID integer,
    UserName varchar(100),
    WhID integer,
    TransTypeID integer,
    Inv_Date_Time timestamp,
    -- an expense imported from another installation's file: that installation and its number
    OriginShopID uuid,
    OriginExpenseID integer,
    primary key (ShopID, Seq)
);

-- A day closed at the shop, with what the shop holds for that day at that moment (its documents,
-- its sales less returns, its expenses): the head office can tell whether it has all of it.
create table outbox.DayClosing (
    ShopID uuid not null,
    Seq bigint not null,
    Day date not null,
    ClosedAt timestamp not null,
    Documents integer not null,
    SalesTotal numeric(18, 2) not null,
    Expenses integer not null,
    ExpensesTotal numeric(18, 2) not null,
    primary key (ShopID, Seq)
);
