/*
 * Imports another shop's sales file into this shop inside one database transaction. The file is
 * opened and checked, and its Origin, Sales_1 and Expenses rows are copied into staging tables.
 * Stored procedures then plan, post and sign the documents and move stock. ImportPrepare runs
 * before the posting calls, and ImportSignStep chains each document's signature to the next, so
 * all steps keep a fixed order on a single pooled connection. The ExchangeJob carries progress and
 * cancellation throughout.
 */
#include "SalesImport.h"

#include "Adapter.h"
#include "ConnectionPool.h"
#include "DbError.h"
#include "DocumentSigner.h"
#include "ExchangeCopy.h"
#include "ExchangeFile.h"
#include "ExchangeJob.h"
#include "Recordset.h"

namespace {

// What the import reads of the sales file.
const QList<ColumnPair> OriginColumns{{"InstallationID", "InstallationID"}, {"ShopName", "ShopName"},
                                      {"Day", "Day", StageKind::Date}};
// The staging column follows the file column. Entries with a StageKind are converted on the way,
// and the rest are left without one. Sys_Code lands in DocNo and User in Operator.
const QList<ColumnPair> SaleColumns{
    {"HeaderID", "HeaderID", StageKind::Int},   {"LineID", "LineID", StageKind::Int},
    {"Sys_Code", "DocNo"},                      {"Date", "Date", StageKind::Timestamp},
    {"AccountID", "AccountID", StageKind::Int}, {"User", "Operator"},
    {"JobID", "JobID", StageKind::Int},         {"WHID", "WHID", StageKind::Int},
    {"InvoiceTypeID", "InvoiceTypeID", StageKind::Int}, {"ItemID", "ItemID", StageKind::Int},
    {"Qty", "Qty", StageKind::Decimal},         {"SellingPrice", "SellingPrice", StageKind::Decimal},
};
// The staging column for User is quoted as "user" because user is a reserved word in PostgreSQL.
const QList<ColumnPair> ExpenseColumns{
    {"ExpenseID", "ExpenseID", StageKind::Int}, {"Date", "Date", StageKind::Timestamp},
    {"AccountID", "AccountID", StageKind::Int}, {"Value", "Value", StageKind::Decimal},
    {"Notes", "Note"},                          {"User", "\"user\""},
    {"WhID", "WhID", StageKind::Int},           {"TransTypeID", "TransTypeID", StageKind::Int},
};

// Documents posted per statement: the progress moves and Cancel is heard between them.
constexpr int DocumentsPerStep = 100;

// Keeps only the file side of each pair, for readers that check the file has those columns.
QStringList fileColumns(const QList<ColumnPair> &columns)
{
    QStringList names;
    for (const ColumnPair &c : columns)
        names << c.file;
    return names;
}

/// The file's tables as the import needs them, checked before anything is sent.
void checkLayout(ExchangeFile &file)
{
    // the tables the sales file has always had, then what the import knows documents by
    (void)ExchangeTableReader(file, QStringLiteral("Sales"), {});
    (void)ExchangeTableReader(file, QStringLiteral("Expenses"), {QStringLiteral("Date"), QStringLiteral("AccountID"),
                                                                 QStringLiteral("Value")});
    // Origin is checked on its own, before its reader, so a file without it gets this message
    // telling the user to export the day again at the source shop.
    if (!file.hasPlainTable(QStringLiteral("Origin")))
        throw ExchangeError(QStringLiteral("O ficheiro %1 noa diz de que loja vem: foi feito por uma versao antiga do "
                                           "programa. Exporte o dia outra vez na loja de origem.")
                                .arg(file.path()));
    (void)ExchangeTableReader(file, QStringLiteral("Origin"), fileColumns(OriginColumns));
    (void)ExchangeTableReader(file, QStringLiteral("Sales_1"), fileColumns(SaleColumns));
    (void)ExchangeTableReader(file, QStringLiteral("Expenses"), fileColumns(ExpenseColumns));
}

/// A file this shop wrote would import its own day again.
void refuseOwnFile(ExchangeFile &file, Adapter &adapter)
{
    // Only the first Origin row is read.
    ExchangeTableReader origin(file, QStringLiteral("Origin"), fileColumns(OriginColumns));
    if (!origin.next())
        return; // the server refuses a file without its origin
    Recordset own = adapter.query("select InstallationID from Config where ID = 1");
    own.moveFirst();
    // The file's InstallationID is trimmed, while the shop's is compared as stored. A match throws
    // before any connection is taken or any data are staged.
    if (origin.value(QStringLiteral("InstallationID")).toString().trimmed() == own.text(QStringLiteral("InstallationID")))
        throw ExchangeError(QStringLiteral("O ficheiro %1 foi exportado por esta loja (%2): noa pode ser importado aqui.")
                                .arg(file.path(), origin.value(QStringLiteral("ShopName")).toString().trimmed()));
}

} // namespace

SalesFileCounts SalesImport::Import(Adapter &adapter, const QString &path, const QString &key, qint32 userId,
                                    ExchangeJob &job)
{
    // The imported sales become signed documents: without the key nothing is imported.
    const DocumentSigner signer = DocumentSigner::fromSettings();

    job.step(QStringLiteral("A abrir o ficheiro"));
    auto file = ExchangeFile::open(path, key);
    // The flag is set before the layout checks, so even reading the file can be cancelled.
    file->setCancelFlag(&job.cancelFlag());
    checkLayout(*file);
    refuseOwnFile(*file, adapter);

    // Everything runs on one pooled connection, so the transaction, the local timeout and the
    // pg_temp tables all belong to the same session.
    PooledConnection conn(*adapter.pool(), adapter.connectionParams());
    WatchedSession watched(&job, conn->raw());
    try {
        conn->exec(Sql("begin"));
        // a large day posts tens of thousands of lines: longer than an ordinary statement may run
        conn->exec(Sql("set local statement_timeout = '10min'"));
        // The transaction-level advisory lock is released by commit or rollback. If another
        // session holds it, the try returns false at once and the import stops with a message
        // instead of waiting.
        if (conn->exec(Sql("select pg_try_advisory_xact_lock(hashtext('tillbook.ImportSales'))")).text(0, 0) != u"t")
            throw ExchangeError(QStringLiteral("Outra importacao de vendas esta a correr noutro posto: tente de novo "
                                               "quando acabar."));
        // Staging tables are emptied inside the transaction, so rows left by an earlier import do
        // not mix with this file's.
        conn->exec(Sql("truncate _Tmp_ImportOrigin, _Tmp_SaleFromAccess, _Tmp_ExpensesFromAccess"));
        CopyFromFile(*file, QStringLiteral("Origin"), *conn, QStringLiteral("_Tmp_ImportOrigin"), OriginColumns, &job);
        CopyFromFile(*file, QStringLiteral("Sales_1"), *conn, QStringLiteral("_Tmp_SaleFromAccess"), SaleColumns, &job);
        CopyFromFile(*file, QStringLiteral("Expenses"), *conn, QStringLiteral("_Tmp_ExpensesFromAccess"), ExpenseColumns,
                     &job);

        job.step(QStringLiteral("A verificar os dados"));
        // ImportPrepare returns one row of counts. Known counts the file's documents and expenses
        // that were imported before.
        Recordset plan(conn->exec(Sql() << "select * from ImportPrepare(" << userId << ")"));
        plan.moveFirst();
        SalesFileCounts counts;
        counts.documents = plan.value(QStringLiteral("Documents")).toLongLong();
        counts.lines = plan.value(QStringLiteral("Lines")).toLongLong();
        counts.expenses = plan.value(QStringLiteral("Expenses")).toLongLong();
        counts.known = plan.value(QStringLiteral("Known")).toLongLong();

        job.step(QStringLiteral("A registar os documentos"), counts.documents);
        // With 250 documents the calls cover 1–100, 101–200 and 201–250, and progress moves to
        // 100, 200 and 250. With 0 documents no call runs.
        for (qint64 from = 1; from <= counts.documents; from += DocumentsPerStep) {
            const qint64 to = std::min(counts.documents, from + DocumentsPerStep - 1);
            conn->exec(Sql() << "call ImportPostDocuments(" << userId << ", " << qint32(from) << ", " << qint32(to) << ")");
            job.advance(to);
        }
        conn->exec(Sql() << "call ImportPostExpenses(" << userId << ")");

        job.step(QStringLiteral("A assinar os documentos"), counts.documents);
        // Signing follows Seq order, and so does the chain below.
        Recordset made(conn->exec(Sql("select LocalID from pg_temp.import_docs order by Seq")));
        QList<qint32> ids;
        for (made.moveFirst(); !made.eof(); made.moveNext())
            ids << made.value(0).toInt();
        // one round trip a document: its text to sign comes back with the previous one's signature stored
        QVariant signedId;
        QString hash;
        QString keyVersion;
        // The loop runs ids.size()+1 times, and each call stores the previous signature and
        // returns the next document. For ids {7, 9} the calls are (null, null, null, 7), then (7,
        // h7, v7, 9), then (9, h9, v9, null), which only stores and ends the loop. With no ids, a
        // single all-null call runs.
        for (qsizetype i = 0; i <= ids.size(); ++i) {
            const QVariant next = i < ids.size() ? QVariant(ids[i]) : QVariant();
            Recordset doc(conn->exec(Sql() << "select * from ImportSignStep(" << signedId << "::integer, "
                                           << (signedId.isNull() ? QVariant() : QVariant(hash)) << "::text, "
                                           << (signedId.isNull() ? QVariant() : QVariant(keyVersion)) << "::text, "
                                           << next << "::integer)"));
            // A document counts toward progress once its signature has been stored, so the first
            // call advances nothing.
            if (i > 0)
                job.advance(i);
            if (next.isNull())
                break;
            doc.moveFirst();
            // The text is built from fields the server returned, including PreviousHash, so each
            // signature rests on the one stored before it.
            const QByteArray text = DocumentSigner::message(
                doc.value(QStringLiteral("InvoiceDate")).toDate(), doc.value(QStringLiteral("SystemEntryDate")).toDateTime(),
                doc.text(QStringLiteral("InvoiceNo")), doc.decimal(QStringLiteral("GrossTotal")),
                doc.text(QStringLiteral("PreviousHash")));
            hash = signer.sign(text);
            keyVersion = signer.keyVersion();
            signedId = next;
        }

        job.step(QStringLiteral("A gravar"));
        // Totals are read from the posted headers and pg_temp.import_expenses, only to fill the
        // summary.
        Recordset totals(conn->exec(
            Sql("select (select coalesce(sum(Total), 0) from Header where ID in (select LocalID from pg_temp.import_docs)) as Total, "
                "(select coalesce(sum(Value), 0) from pg_temp.import_expenses) as ExpenseTotal")));
        totals.moveFirst();
        counts.total = totals.decimal(QStringLiteral("Total"));
        counts.expenseTotal = totals.decimal(QStringLiteral("ExpenseTotal"));
        // This is the last cancel check in this code before stock moves and the transaction
        // commits.
        job.checkCancel();
        // the stock rows tills share, held only for the last moments
        conn->exec(Sql("call ImportMoveStock()"));
        conn->exec(Sql("commit"));
        return counts;
    } catch (const DbError &) {
        // When the job reports a cancel, a database error is rethrown as ExchangeCancelled. Other
        // database errors pass unchanged, and ExchangeError, such as the one from the lock check,
        // is not caught here.
        if (job.cancelled())
            throw ExchangeCancelled();
        throw;
    }
}
