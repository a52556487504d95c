#include "ProformaDocument.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "DbError.h"
#include "DocumentSigner.h"
#include "PostingKey.h"
#include "Recordset.h"
#include "Sql.h"
#include "PostingRetry.h"
#include "Transaction.h"

#include <optional>

LineFigures ProformaDocument::figures() const
{
    LineFigures sum;
    for (const ProformaLine &line : lines)
        sum += line.figures();
    return sum;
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

Decimal ProformaStore::itemRate(qint32 itemId)
{
    if (!AppContext.Adapter)
        throw DbError(QStringLiteral("No DB connection were found."));
    Recordset rs = AppContext.Adapter->query(Sql() << "select ItemIVARate(" << itemId << ") as Rate");
    rs.moveFirst();
    return rs.decimal(QStringLiteral("Rate"));
}

qint32 ProformaStore::insertOnce(Transaction &t, const ProformaDocument &doc, const QDate &date,
                                 const DocumentSigner &signerRef, QString &error, bool *unknown)
{
    const DocumentSigner *signer = &signerRef;
    qint32 id = 0;
    try {
        Sql header;
        header << "insert into Proforma (Date, UserID, ClientName, Note, Note1, Note2, Note3) values (" << date << ", "
               << (AppContext.UserID > 0 ? QVariant(AppContext.UserID) : QVariant()) << ", " << doc.clientName << ", "
               << doc.note << ", " << doc.note1 << ", " << doc.note2 << ", " << doc.note3 << ") returning ID";
        Recordset rs = t.Query(header);
        rs.moveFirst();
        id = rs.value(QStringLiteral("ID")).toInt();
        if (!appendLines(t, id, doc.lines))
            return finish(t, false, error), 0;
        // The server rates the lines by the items' IVA now: the proforma is the one on the screen,
        // or none.
        Recordset stored = t.Query(Sql() << "select dbo.Fn_Proforma_Total(" << id << ") as Total");
        stored.moveFirst();
        if (const Decimal total = stored.decimal(QStringLiteral("Total")); total != doc.total()) {
            t.RollBackAll();
            error = QStringLiteral("O total calculado pelo servidor (%1 Kz) nao e o total do ecra (%2 Kz): o IVA de um "
                                   "produto mudou. O proforma nao foi gravado.")
                        .arg(total.toAmountText(), doc.total().toAmountText());
            return 0;
        }
        bool ok = signer->signDocument(t, DocumentSigner::Kind::Proforma, id);
        if (ok && !doc.key.isNull()) {
            t.ExecQuery(PostingKeys::Record(doc.key, PostingKeys::Kind::Proforma, id), false);
            ok = !t.InError();
        }
        if (ok && !t.InError())
            t.CommitAll();
        if (!t.InError() && ok)
            return id;
        if (!doc.key.isNull() && t.InError()) {
            // A commit whose answer was lost may have gone through: only the server can say.
            const PostingOutcome outcome = PostingKeys::AfterFailure(t, doc.key, PostingKeys::Kind::Proforma);
            t.RollBackAll();
            if (outcome.state == PostingOutcome::State::Stored)
                return outcome.documentId;
            if (unknown)
                *unknown = outcome.state == PostingOutcome::State::Unknown;
            error = outcome.message;
            return 0;
        }
        return finish(t, false, error), 0;
    } catch (const DbError &) {
        return finish(t, false, error), 0;
    } catch (const SigningError &e) {
        t.RollBackAll();
        error = e.message();
        return 0;
    }
}

qint32 ProformaStore::Insert(const ProformaDocument &doc, const QDate &date, QString &error, bool *unknown)
{
    if (unknown)
        *unknown = false;
    // A proforma that could not be signed is never stored: the key is checked before anything is sent.
    std::optional<DocumentSigner> signer;
    try {
        signer = DocumentSigner::fromSettings();
    } catch (const SigningError &e) {
        error = e.message();
        return 0;
    }
    // An attempt that lost a race for another workstation's row (the series) was rolled back
    // whole: it runs again, under the same key, before the operator hears of it.
    PostingRetry retry;
    for (;;) {
        Transaction t;
        retry.prepare(t);
        if (!t.Connect())
            return finish(t, false, error), 0;
        const qint32 id = insertOnce(t, doc, date, *signer, error, unknown);
        if (id != 0 || !t.InError() || !retry.again(t))
            return id;
        error.clear();
    }
}

qint32 ProformaStore::Update(qint32 proformaId, const ProformaDocument &doc, const QDate &date, QString &error,
                             bool *unknown)
{
    if (unknown)
        *unknown = false;
    // An issued proforma is signed in its series' chain and never rewritten: the changes are
    // issued as a new proforma, and the one the client already holds stays as it was.
    try {
        if (!AppContext.Adapter)
            throw DbError(QStringLiteral("No DB connection were found."));
        if (AppContext.Adapter->query(Sql() << "select ID from Proforma where ID = " << proformaId).recordCount() == 0) {
            error = QStringLiteral("O proforma %1 noa existe.").arg(proformaId);
            return 0;
        }
    } catch (const std::exception &e) {
        error = ErrorText(e);
        return 0;
    }
    return Insert(doc, date, error, unknown);
}
