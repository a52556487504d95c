#include "SalesExport.h"

#include "Adapter.h"
#include "ExchangeFile.h"
#include "ExchangeLayouts.h"

namespace {

// The documents the export of a day carries, as ClaimDocumentsForExport marked them.
constexpr const char *ClaimedSales = " where HeaderID in (select HeaderID from SaleExport where ExportDay = ";

const QList<ColumnPair> SalesColumns{
    {"Date", "Date"},   {"AccountID", "AccountID"}, {"User", "User"},     {"JobID", "JobID"},
    {"WHID", "WHID"},   {"InvoiceTypeID", "InvoiceTypeID"}, {"ItemID", "ItemID"}, {"Qty", "Qty"},
    {"SellingPrice", "SellingPrice"},
};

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

const QList<ColumnPair> ExpenseColumns{
    {"Date", "Date"},   {"TransTypeID", "TransTypeID"}, {"AccountID", "AccountID"}, {"Value", "Value"},
    {"Notes", "Note"},  {"User", "User"},               {"WhID", "WhID"},
};

const QList<ColumnPair> PaymentColumns{
    {"InvoiceID", "InvoiceID"},   {"DebitorId", "DebitorId"}, {"CreditorID", "CreditorID"},
    {"Amount", "Amount"},         {"PaymentTypeID", "PaymentTypeID"},
};

void copy(ExchangeFile &file, Adapter &adapter, const Sql &query, const QString &table,
          const QList<ColumnPair> &columns, const CopyProgress &progress)
{
    Recordset rows = adapter.query(query);
    if (rows.recordCount() == 0)
        return;
    CopyToFile(file, table, rows, columns, progress);
}

} // namespace

bool SalesExport::DayAllowed(const QDate &day, const QDate &businessDate) { return day.isValid() && day <= businessDate; }

void SalesExport::Write(ExchangeFile &file, Adapter &adapter, const QDate &day, const CopyProgress &progress)
{
    file.createTables(ExchangeLayouts::SalesFile());

    Sql claim;
    claim << "call ClaimDocumentsForExport(" << day << "::date)";
    adapter.execute(claim);

    Sql sales;
    sales << "select Date, AccountID, \"user\", JobID, WHID, InvoiceTypeID, ItemID, Qty, SellingPrice "
             "from Vw_Sale_To_Export_By_ID" << ClaimedSales << day << "::date) order by HeaderID, LineID";
    copy(file, adapter, sales, QStringLiteral("Sales"), SalesColumns, progress);

    Sql sales1;
    sales1 << "select * from Vw_Sale_To_Export_By_ID" << ClaimedSales << day << "::date) order by HeaderID, LineID";
    copy(file, adapter, sales1, QStringLiteral("Sales_1"), sales1Columns(), progress);

    // TransTypeID travels as a number; a missing one as 0.
    Sql expenses;
    expenses << "select Date, coalesce(TransTypeID, 0) as TransTypeID, AccountID, Value, Note, \"user\", WhID "
                "from Vw_Expense_To_Export where ID in (select ExpenseID from ExpenseExport where ExportDay = "
             << day << "::date) order by ID";
    copy(file, adapter, expenses, QStringLiteral("Expenses"), ExpenseColumns, progress);

    Sql payments;
    payments << "select InvoiceID, DebitorID as DebitorId, CreditorID, Amount, PaymentTypeID from InvoicePayments "
                "where InvoiceID in (select HeaderID from SaleExport where ExportDay = "
             << day << "::date) order by InvoiceID, ID";
    copy(file, adapter, payments, QStringLiteral("InvoicePayments"), PaymentColumns, progress);
}
