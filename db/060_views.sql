-- Views the screens and report templates read. One row per record or per line; the columns
-- named by the screens are the contract, the rest helps the report templates.

-- An item in a warehouse: code, name, price, cost and stock there, its IVA rate.
-- IVAPercent is the tax table's rate; the screens zero it when the shop does not apply IVA.
create view VwWhItem as
select wi.WhID, w.Name as Wh, w.Code as WhCode,
       i.ID, i.Code, i.Name, i.Pack, i.Description2, i.Reference,
       i.FamilyID, f.Name as Family, i.ColorID, i.Enabled,
       wi.Price, wi.Cost, wi.Qty as Stock,
       i.TaxID, coalesce(t.Percentagem, 0) as IVAPercent
  from Wh_Item wi
  join Item i on i.ID = wi.ItemID
  join WH w on w.ID = wi.WhID
  left join Family f on f.ID = i.FamilyID
  left join TaxTableEntry t on t.ID = i.TaxID;

-- Invoice headers with the names of their type, account, job, warehouse and operator;
-- ReversedByID is the first credit note that corrects the invoice.
create view VwHeader as
select h.ID, h.Date, h.InvoiceTypeID, it.Name as InvoiceTypeName, h.CodigoSystema,
       h.AccountID, a.Name as AccountName, h.JobID, j.Name as JobName,
       h.WhID, w.Name as WhName, h.ContactName, h.Note, h.Note1, h.Note2, h.Note3,
       h.Total, h.Cambio, h.UserID, u.Name as UserName, h.Inv_Date_Time, h.HashCode,
       h.ReversesID, (select min(r.ID) from Header r where r.ReversesID = h.ID) as ReversedByID
  from Header h
  join InvoiceType it on it.ID = h.InvoiceTypeID
  join Account a on a.ID = h.AccountID
  left join Job j on j.ID = h.JobID
  join WH w on w.ID = h.WhID
  join "user" u on u.ID = h.UserID;

-- The views of printed documents (VwFullInvoice, VwProforma) follow the signatures, whose
-- columns they carry (120_signatures.sql).

-- Payments: DebitorID is the receiving bank account (Null for cash).
create view VwInvoicePayments as
select p.ID, p.InvoiceID, h.Date, h.CodigoSystema, h.InvoiceTypeID, h.ContactName,
       h.WhID, w.Name as WhName, h.UserID, u.Name as UserName,
       p.PaymentTypeID, pt.Name as PaymentType, p.DebitorID, b.BankName, b.AccountNumber,
       p.CreditorID, a.Name as AccountName, p.Amount
  from InvoicePayments p
  join Header h on h.ID = p.InvoiceID
  join WH w on w.ID = h.WhID
  join "user" u on u.ID = h.UserID
  join PaymentType pt on pt.ID = p.PaymentTypeID
  left join BankAccounts b on b.ID = p.DebitorID
  left join Account a on a.ID = p.CreditorID;

create view VwExpense as
select e.ID, e.Date, e.TransTypeID, tt.Name as TransType, e.AccountID, a.Name as AccountName,
       e.Value, e.Note, e.WhID, w.Name as WhName, e.UserID, u.Name as UserName, e.Inv_Date_Time,
       c.CompanyName
  from Expenses e
  join Account a on a.ID = e.AccountID
  left join TransType tt on tt.ID = e.TransTypeID
  left join WH w on w.ID = e.WhID
  left join "user" u on u.ID = e.UserID
  cross join Config c;

-- One row per transfer order line. An order without lines still gives one row, with the line
-- columns (LineID, ItemID, ItemCode, ItemName, Pack, Qty) Null.
create view VwFullIBTOrder as
select o.ID, o.Date, o.FromWHID, fw.Name as FromWhName, o.ToWHID, tw.Name as ToWhName,
       o.Note, o.CreatedAt, l.ID as LineID, l.ItemID, i.Code as ItemCode, i.Name as ItemName,
       i.Pack, l.Qty, c.CompanyName
  from IBTOrder o
  join WH tw on tw.ID = o.ToWHID
  left join WH fw on fw.ID = o.FromWHID
  left join IBTOrderLine l on l.OrderID = o.ID
  left join Item i on i.ID = l.ItemID
  cross join Config c;

-- Quantities sold per line for the sales report: documents that move stock, sales counted
-- positive and returns negative.
create view VwRelatorioDeVenda as
select h.ID as InvoiceID, h.Date, h.WhID as WHID, w.Code as WhCode, w.Name as ARMAZEM,
       h.JobID, j.Name as Job, i.FamilyID, f.Name as Family, l.ItemID, i.Code,
       i.Name as Descr, i.Pack, l.SellingPrice, l.Qty * -it.StockDirection as Qty,
       h.InvoiceTypeID, h.UserID
  from Header h
  join InvoiceType it on it.ID = h.InvoiceTypeID and it.StockDirection <> 0
  join InvoiceLine l on l.InvoiceID = h.ID
  join Item i on i.ID = l.ItemID
  join WH w on w.ID = h.WhID
  left join Job j on j.ID = h.JobID
  left join Family f on f.ID = i.FamilyID;

-- The sales (invoice type 1) of each operator, one row per line, with how each invoice was
-- paid: Cash (payment type 1), Multicaixa (type 2), OtherPayments (any other type).
create view VwVendaPorCaixa as
select h.ID, h.Date, h.UserID, u.Name as UserName, h.CodigoSystema, h.ContactName, h.Note,
       h.WhID, w.Name as WhName, h.Total,
       coalesce(pay.Cash, 0) as Cash, coalesce(pay.Multicaixa, 0) as Multicaixa,
       coalesce(pay.OtherPayments, 0) as OtherPayments,
       l.ID as LineID, l.ItemID, i.Code, i.Name, l.Qty, l.SellingPrice, l.TaxPercentage,
       l.LineTotal,
       c.CompanyName
  from Header h
  join "user" u on u.ID = h.UserID
  join WH w on w.ID = h.WhID
  join InvoiceLine l on l.InvoiceID = h.ID
  join Item i on i.ID = l.ItemID
  left join lateral (
        select sum(p.Amount) filter (where p.PaymentTypeID = 1) as Cash,
               sum(p.Amount) filter (where p.PaymentTypeID = 2) as Multicaixa,
               sum(p.Amount) filter (where p.PaymentTypeID not in (1, 2)) as OtherPayments
          from InvoicePayments p where p.InvoiceID = h.ID) pay on true
  cross join Config c
 where h.InvoiceTypeID = 1;

-- The sales file for the head office: one row per invoice line, every invoice type.
create view Vw_Sale_To_Export as
select h.Date, h.AccountID, u.Name as "user", h.JobID, h.WhID as WHID, h.InvoiceTypeID,
       l.ItemID, l.Qty, l.SellingPrice
  from Header h
  join InvoiceLine l on l.InvoiceID = h.ID
  join "user" u on u.ID = h.UserID;

create view Vw_Sale_To_Export_By_ID as
select h.ID as HeaderID, h.Note, h.Note1, h.Note2, h.Note3, h.ContactName as Reference,
       l.ID as LineID, h.Date, h.AccountID, u.Name as "user", h.JobID, h.WhID as WHID,
       h.InvoiceTypeID, l.ItemID, l.Qty, l.SellingPrice, h.HashCode,
       h.CodigoSystema as Sys_Code, l.OfficePrice, l.TaxPercentage, l.TaxAmount,
       l.TaxCode, l.TaxType, l.MotivoIsencao
  from Header h
  join InvoiceLine l on l.InvoiceID = h.ID
  join "user" u on u.ID = h.UserID;

create view Vw_Expense_To_Export as
select e.ID, e.Date, e.TransTypeID, e.AccountID, e.Value, e.Note, u.Name as "user", e.WhID
  from Expenses e
  left join "user" u on u.ID = e.UserID;
