#include "SalesImport.h"

#include "Adapter.h"
#include "ExchangeFile.h"

void SalesImport::Stage(ExchangeFile &file, Adapter &adapter, const CopyProgress &progress)
{
    adapter.execute("Truncate table _Tmp_SaleFromAccess");
    CopyFromFile(file, QStringLiteral("Sales"), adapter, QStringLiteral("_Tmp_SaleFromAccess"),
                 {{"Date", "Date"},
                  {"AccountID", "AccountID"},
                  {"User", "Operator"},
                  {"JobID", "JobID"},
                  {"WHID", "WHID"},
                  {"InvoiceTypeID", "InvoiceTypeID"},
                  {"ItemID", "ItemID"},
                  {"Qty", "Qty"},
                  {"SellingPrice", "SellingPrice"}},
                 progress);

    adapter.execute("Truncate table _Tmp_ExpensesFromAccess");
    CopyFromFile(file, QStringLiteral("Expenses"), adapter, QStringLiteral("_Tmp_ExpensesFromAccess"),
                 {{"Date", "Date"},
                  {"AccountID", "AccountID"},
                  {"Value", "Value"},
                  {"Notes", "Note"},
                  {"User", "\"user\""},
                  {"WhID", "WhID"},
                  {"TransTypeID", "TransTypeID"}},
                 progress);
}

bool SalesImport::Process(Adapter &adapter, qint32 userId, QString &error)
{
    // Imported sales carry the other installation's days: they are recorded even when this
    // shop's day is closed (PROCESS_Imported_Transactions does not go through the till's check).
    Sql process;
    process << "call PROCESS_Imported_Transactions(" << userId << ")";
    qint32 ignored = 0;
    // A large day posts tens of thousands of lines: longer than an ordinary statement may run.
    return adapter.Exec(QList<Sql>{Sql("set local statement_timeout = '10min'"), process}, error, ignored, true, 30);
}
