/*
 * Counts each print of an invoice or proforma through the server function RegisterDocumentPrint
 * and turns the count into the mark the print shows.
 */
#include "DocumentPrint.h"

#include "Adapter.h"
#include "AppContext.h"
#include "Recordset.h"
#include "Sql.h"

int DocumentPrint::count(Kind kind, qint32 id)
{
    if (!AppContext.Adapter)
        return 0;
    try {
        // Invoices pass "H" and proformas "P" to the server.
        Recordset rs = AppContext.Adapter->query(Sql() << "select RegisterDocumentPrint("
                                                       << (kind == Kind::Invoice ? QStringLiteral("H") : QStringLiteral("P"))
                                                       << ", " << id << ") as Prints");
        rs.moveFirst();
        return rs.value(QStringLiteral("Prints")).toInt();
    } catch (const std::exception &) {
        // Any failure, or no adapter at all, gives 0.
        return 0;
    }
}

QString DocumentPrint::mark(int prints)
{
    // 0 and 1 both give "ORIGINAL"; 2 or more give "2.ª via".
    return prints <= 1 ? QStringLiteral("ORIGINAL") : QStringLiteral("2.ª via");
}
