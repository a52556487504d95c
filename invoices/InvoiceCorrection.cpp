#include "InvoiceCorrection.h"

#include "Adapter.h"
#include "AppContext.h"

bool SendInvoiceCorrection(const Sql &update, QString &error)
{
    if (!AppContext.Adapter) {
        error = QStringLiteral("No DB connection were found.");
        return false;
    }
    Sql who;
    who << "select set_config('tillbook.user_id', " << QString::number(AppContext.UserID) << "::text, true)";
    qint32 affected = 0;
    return AppContext.Adapter->Exec(QList<Sql>{who, update}, error, affected, true, 30);
}
