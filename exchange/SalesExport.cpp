/*
 * Builds a day's sales exchange file from the database. Write first claims the day's documents and
 * expenses through ClaimDocumentsForExport. It then copies rows selected through the SaleExport
 * and ExpenseExport marks for that day into the file's tables. Last, it reads the day's counts and
 * totals back from the database before committing the file. Each column list maps a file column to
 * a query column, and the local copy helper skips CopyToFile when a query returns no rows. An
 * optional ExchangeJob receives step captions, and its cancel flag is handed to the file.
 */
#include "SalesExport.h"

#include "Adapter.h"
#include "ExchangeCopy.h"
#include "ExchangeFile.h"
#include "ExchangeJob.h"
#include "ExchangeLayouts.h"

namespace {

// The documents the export of a day carries, as ClaimDocumentsForExport marked them.
constexpr const char *ClaimedSales = " where HeaderID in (select HeaderID from SaleExport where ExportDay = ";

// Each pair names the file column first and the database column second. Sales carries only these
// line columns, while Sales_1 puts identifiers before them and tax and hash columns after them.
const QList<ColumnPair> SalesColumns{
    {"Date", "Date"},   {"AccountID", "AccountID"}, {"User", "User"},     {"JobID", "JobID"},
    {"WHID", "WHID"},   {"InvoiceTypeID", "InvoiceTypeID"}, {"ItemID", "ItemID"}, {"Qty", "Qty"},
    {"SellingPrice", "SellingPrice"},
};

// Keeps the file's Sales_1 column order: header and line identifiers, then the shared sale
// columns, then hash and tax columns.
QList<ColumnPair> sales1Columns()
{
    QList<ColumnPair> columns{{"HeaderID", "HeaderID"}, {"Note", "Note"},   {"Note1", "Note1"}, {"Note2", "Note2"},
                              {"Note3", "Note3"},       {"Reference", "Reference"}, {"LineID", "LineID"}};
    columns << SalesColumns;
    columns << QList<ColumnPair>{{"HashCode", "HashCode"},         {"Sys_Code", "Sys_Code"},
                                 {"OfficePrice", "OfficePrice"},   {"TaxPercentage", "TaxPercentage"},
                                 {"TaxAmount", "TaxAmount"},       {"TaxCode", "TaxCode"},
                                 {"TaxType", "TaxType"},           {"MotivoIsencao", "MotivoIsencao"}};
    return columns;
}

// The view's Note goes into the file as Notes, and the expense's ID as ExpenseID.
const QList<ColumnPair> ExpenseColumns{
    {"Date", "Date"},   {"TransTypeID", "TransTypeID"}, {"AccountID", "AccountID"}, {"Value", "Value"},
    {"Notes", "Note"},  {"User", "User"},               {"WhID", "WhID"},           {"ExpenseID", "ID"},
};

const QList<ColumnPair> PaymentColumns{
    {"InvoiceID", "InvoiceID"},   {"DebitorId", "DebitorId"}, {"CreditorID", "CreditorID"},
    {"Amount", "Amount"},         {"PaymentTypeID", "PaymentTypeID"},
};

const QList<ColumnPair> OriginColumns{{"InstallationID", "InstallationID"}, {"ShopName", "ShopName"}, {"Day", "Day"}};

// Returns the number of rows copied. An empty result returns 0 without calling CopyToFile, so that
// table keeps only the layout createTables gave it.
qint64 copy(ExchangeFile &file, Adapter &adapter, const Sql &query, const QString &table,
            const QList<ColumnPair> &columns, ExchangeJob *job)
{
    Recordset rows = adapter.query(query);
    if (rows.recordCount() == 0)
        return 0;
    return CopyToFile(file, table, rows, columns, job);
}

} // namespace

QString SalesFileCounts::text() const
{
    // Amounts go through toAmountText. For example, 12 documents, 57 lines, 12345 total and 2
    // expenses of 3000 give the text shown in the header.
    return QStringLiteral("%1 documentos, %2 linhas, total %3 Kz; %4 gastos, %5 Kz")
        .arg(documents)
        .arg(lines)
        .arg(total.toAmountText())
        .arg(expenses)
        .arg(expenseTotal.toAmountText());
}

// An invalid date is refused, and the business date itself passes the comparison.
bool SalesExport::DayAllowed(const QDate &day, const QDate &businessDate) { return day.isValid() && day <= businessDate; }

SalesFileCounts SalesExport::Write(const QString &path, const QString &key, const QString &templatePath, Adapter &adapter,
                                   const QDate &day, ExchangeJob *job)
{
    if (job)
        job->step(QStringLiteral("A preparar o ficheiro"));
    NewExchangeFile out(path, key, templatePath);
    ExchangeFile &file = out.file();
    // The cancel flag is handed over before any table is created or copied, so a cancel can reach
    // the file at any point from here on.
    if (job)
        file.setCancelFlag(&job->cancelFlag());
    file.createTables(ExchangeLayouts::SalesFile());

    Sql claim;
    // Every query below selects through this day's SaleExport or ExpenseExport rows, so the claim
    // must run before them.
    claim << "call ClaimDocumentsForExport(" << day << "::date)";
    adapter.execute(claim);

    SalesFileCounts counts;
    Sql sales;
    sales << "select Date, AccountID, \"user\", JobID, WHID, InvoiceTypeID, ItemID, Qty, SellingPrice "
             "from Vw_Sale_To_Export_By_ID" << ClaimedSales << day << "::date) order by HeaderID, LineID";
    // ClaimedSales ends with an open parenthesis, which the "::date)" after the day closes.
    copy(file, adapter, sales, QStringLiteral("Sales"), SalesColumns, job);

    Sql sales1;
    sales1 << "select * from Vw_Sale_To_Export_By_ID" << ClaimedSales << day << "::date) order by HeaderID, LineID";
    // Both tables read the same view rows in HeaderID, LineID order, but only the Sales_1 count is
    // kept as lines.
    counts.lines = copy(file, adapter, sales1, QStringLiteral("Sales_1"), sales1Columns(), job);

    // TransTypeID travels as a number; a missing one as 0.
    Sql expenses;
    expenses << "select ID, Date, coalesce(TransTypeID, 0) as TransTypeID, AccountID, Value, Note, \"user\", WhID "
                "from Vw_Expense_To_Export where ID in (select ExpenseID from ExpenseExport where ExportDay = "
             << day << "::date) order by ID";
    counts.expenses = copy(file, adapter, expenses, QStringLiteral("Expenses"), ExpenseColumns, job);

    Sql payments;
    payments << "select InvoiceID, DebitorID as DebitorId, CreditorID, Amount, PaymentTypeID from InvoicePayments "
                "where InvoiceID in (select HeaderID from SaleExport where ExportDay = "
             << day << "::date) order by InvoiceID, ID";
    // Payments are chosen through the claimed sale documents by InvoiceID. DebitorID is aliased to
    // DebitorId to match the file column.
    copy(file, adapter, payments, QStringLiteral("InvoicePayments"), PaymentColumns, job);

    Sql origin;
    // The shop name is the default warehouse's name with spaces trimmed, falling back to the
    // company name when it is empty or missing. A warehouse named "  " trims to '', nullif turns
    // that into null, and CompanyName is used. Only Config row 1 is read.
    origin << "select c.InstallationID, coalesce(nullif(btrim(w.Name), ''), c.CompanyName)::text as ShopName, "
           << day << "::date as Day from Config c left join WH w on w.ID = c.DefWHID where c.ID = 1";
    copy(file, adapter, origin, QStringLiteral("Origin"), OriginColumns, job);

    Sql totals;
    // Totals come from the database's Header and Expenses rows for the day's marks, not from the
    // file. coalesce turns an empty day into 0 rather than null.
    totals << "select (select count(*) from SaleExport where ExportDay = " << day << "::date) as Documents, "
           << "(select coalesce(sum(h.Total), 0) from Header h join SaleExport s on s.HeaderID = h.ID where s.ExportDay = "
           << day << "::date) as Total, "
           << "(select coalesce(sum(e.Value), 0) from Expenses e join ExpenseExport x on x.ExpenseID = e.ID where x.ExportDay = "
           << day << "::date) as ExpenseTotal";
    Recordset t = adapter.query(totals);
    // A select made only of scalar subqueries always returns exactly one row, so no empty check is
    // needed.
    t.moveFirst();
    counts.documents = t.value(QStringLiteral("Documents")).toLongLong();
    counts.total = t.decimal(QStringLiteral("Total"));
    counts.expenseTotal = t.decimal(QStringLiteral("ExpenseTotal"));

    if (job)
        job->step(QStringLiteral("A gravar o ficheiro"));
    // The commit comes after the counts are read, so a throw anywhere earlier never reaches it.
    out.commit();
    return counts;
}
