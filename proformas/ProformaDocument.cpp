#include "ProformaDocument.h"

#include "BasMain.h"
#include "DbError.h"
#include "Recordset.h"
#include "Sql.h"
#include "Transaction.h"

Decimal ProformaDocument::total() const
{
    Decimal sum;
    for (const ProformaLine &line : lines)
        sum += line.qty * line.price;
    return sum.rounded(Decimal::AmountScale);
}

std::optional<QString> ProformaDocument::check() const
{
    if (StripQuotes(clientName).isEmpty())
        return QStringLiteral("Verifique o cliente");
    if (StripQuotes(note).isEmpty())
        return QStringLiteral("Escrever a nota");
    if (lines.isEmpty())
        return QStringLiteral("O proforma esta vasia");
    return std::nullopt;
}

namespace {

/// Sends the lines of proforma `id`; false once the transaction is in error.
bool appendLines(Transaction &t, qint32 id, const QList<ProformaLine> &lines)
{
    for (const ProformaLine &line : lines) {
        Sql sql;
        sql << "insert into ProformaDetail (ProformaID, ItemID, Qty, Price) values (" << id << ", " << line.itemId << ", "
            << line.qty << ", " << line.price << ")";
        t.ExecQuery(sql, false);
        if (t.InError())
            return false;
    }
    return true;
}

/// Commits, or rolls back and reports why.
bool finish(Transaction &t, bool ok, QString &error)
{
    if (ok && !t.InError())
        t.CommitAll();
    if (t.InError() || !ok) {
        error = t.ErrorDescription();
        t.RollBackAll();
        return false;
    }
    return true;
}

} // namespace

qint32 ProformaStore::Insert(const ProformaDocument &doc, const QDate &date, QString &error)
{
    Transaction t;
    if (!t.Connect())
        return finish(t, false, error), 0;
    qint32 id = 0;
    try {
        Sql header;
        header << "insert into Proforma (Date, ClientName, Note, Note1, Note2, Note3) values (" << date << ", "
               << doc.clientName << ", " << doc.note << ", " << doc.note1 << ", " << doc.note2 << ", " << doc.note3
               << ") returning ID";
        Recordset rs = t.Query(header);
        rs.moveFirst();
        id = rs.value(QStringLiteral("ID")).toInt();
    } catch (const DbError &) {
        return finish(t, false, error), 0;
    }
    return finish(t, appendLines(t, id, doc.lines), error) ? id : 0;
}

bool ProformaStore::Update(qint32 proformaId, const ProformaDocument &doc, const QDate &date, QString &error)
{
    Transaction t;
    if (!t.Connect())
        return finish(t, false, error);
    Sql header;
    header << "update Proforma set Date = " << date << ", ClientName = " << doc.clientName << ", Note = " << doc.note
           << ", Note1 = " << doc.note1 << ", Note2 = " << doc.note2 << ", Note3 = " << doc.note3 << " where ID = "
           << proformaId;
    t.ExecQuery(header, false);
    Sql clear;
    clear << "delete from ProformaDetail where ProformaID = " << proformaId;
    if (!t.InError())
        t.ExecQuery(clear, false);
    return finish(t, !t.InError() && appendLines(t, proformaId, doc.lines), error);
}
