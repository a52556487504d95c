// einvoice_bench: registering the shop's documents with the stand-in of the tax authority's
// service.
//
//   scripts/bench einvoice_bench [--documents=10000] [--tills=8] [--sales=150] [--processing-ms=300]
//
// 1. A backlog: --documents signed sales queued at once (as after a day in contingency), then the
//    sender started: documents/s until every one is válido.
// 2. Tills selling: --tills threads post --sales sales each through the till's posting while the
//    sender runs; the delay from each sale's posting (its place in the queue) to "válido": p50,
//    p99 and the longest (goal: p99 under 10 s with 8 tills).
// The stand-in runs on a thread of its own and takes --processing-ms to check each request.
#include "AgtStandIn.h"
#include "BenchDatabase.h"
#include "AppContext.h"
#include "Adapter.h"
#include "EInvoiceSender.h"
#include "EInvoiceSeriesRequest.h"
#include "LoadConfig.h"
#include "Recordset.h"
#include "SalePosting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr const char *TaxId = "5417123456";

// Reads a --name=value argument; the first match wins, a missing option gives defaultValue, and a
// non-numeric value gives 0 through toInt, e.g. --tills=x yields 0 tills.
int option(int argc, char **argv, const char *name, int defaultValue)
{
    const QByteArray prefix = QByteArray("--") + name + '=';
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith(prefix))
            return QByteArray(argv[i]).mid(prefix.size()).toInt();
    return defaultValue;
}

// Makes a 2048-bit RSA private key with openssl only if the file does not exist yet, so a later
// call with the same name reuses it; with publicHalf it also writes path.pub holding its public
// key and returns that path instead.
QString makeKey(const QTemporaryDir &dir, const char *name, bool publicHalf)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!QFile::exists(path))
        QProcess::execute(QStringLiteral("openssl"), {QStringLiteral("genrsa"), QStringLiteral("-out"), path, QStringLiteral("2048")});
    if (!publicHalf)
        return path;
    const QString pub = path + QStringLiteral(".pub");
    QProcess::execute(QStringLiteral("openssl"), {QStringLiteral("rsa"), QStringLiteral("-in"), path, QStringLiteral("-pubout"),
                                                  QStringLiteral("-out"), pub});
    return pub;
}

double seconds(qint64 ms) { return double(ms) / 1000.0; }

/// Waits, printing nothing, until every queued document is válido; false after `limitMs`.
bool waitAllValid(Adapter &db, qint64 limitMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < limitMs) {
        // Total > 0 keeps an empty queue from counting as done before anything was queued; the
        // count is polled every 100 ms.
        Recordset rs = db.query("select count(*) filter (where Status <> 'V') as Open, count(*) as Total from EInvoiceQueue");
        rs.moveFirst();
        if (rs.value(QStringLiteral("Open")).toInt() == 0 && rs.value(QStringLiteral("Total")).toInt() > 0)
            return true;
        QThread::msleep(100);
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    InitBenchApplication(argc, argv);
    const int documents = option(argc, argv, "documents", 10000);
    const int tills = option(argc, argv, "tills", 8);
    const int sales = option(argc, argv, "sales", 150);
    const int processingMs = option(argc, argv, "processing-ms", 300);

    BenchDatabase database;
    if (!LoadConfig())
        return 1;
    Adapter &db = *AppContext.Adapter;
    db.execute(Sql() << "update Config set Contribuinte = " << QString::fromLatin1(TaxId) << " where ID = 1");

    QTemporaryDir keys;
    const QString taxpayer = makeKey(keys, "taxpayer.pem", false);
    const QString software = makeKey(keys, "software.pem", false);

    // The stand-in on its own thread.
    QThread serviceThread;
    auto *standIn = new AgtStandIn;
    standIn->addTaxpayer({QStringLiteral("loja"), QStringLiteral("segredo"), QString::fromLatin1(TaxId),
                          {AgtKey::fromFile(makeKey(keys, "taxpayer.pem", true))}});
    standIn->addSoftwareKey(AgtKey::fromFile(makeKey(keys, "software.pem", true)));
    standIn->setProcessingMs(processingMs);
    // Moved before the thread starts, and deleted by deleteLater on that thread once its event
    // loop finishes.
    standIn->moveToThread(&serviceThread);
    QObject::connect(&serviceThread, &QThread::finished, standIn, &QObject::deleteLater);
    serviceThread.start();
    bool listening = false;
    // The blocking call runs start() on the service thread and waits, so listening is written
    // before it is read here; the reference capture relies on that wait.
    QMetaObject::invokeMethod(standIn, [&] { listening = standIn->start(); }, Qt::BlockingQueuedConnection);
    if (!listening)
        return 1;

    AgtEndpoint endpoint;
    endpoint.baseUrl = QUrl(standIn->baseUrl());
    endpoint.user = QStringLiteral("loja");
    endpoint.password = QStringLiteral("segredo");
    // Shared with the sender below through the shared_ptr, so both registration and sending sign
    // with the same keys.
    auto builder = std::make_shared<const AgtRequestBuilder>(QString::fromLatin1(TaxId), AgtKey::fromFile(taxpayer),
                                                             AgtKey::fromFile(software),
                                                             AgtSoftwareInfo{QStringLiteral("Tillbook/Tillbook"),
                                                                             QStringLiteral("1.0.0"), QStringLiteral("0")});
    {
        AgtClient client(endpoint);
        // A series must be requested for the current year before documents are sent; a result with
        // any message ends the bench with status 1.
        for (const auto &r : EInvoiceSeriesRequest::run(db, client, *builder, QDate::currentDate().year(), QStringLiteral("1"), 1))
            if (!r.message.isEmpty()) {
                std::fprintf(stderr, "series: %s\n", qUtf8Printable(r.message));
                return 1;
            }
    }

    // 1. The backlog: sales posted by the server's procedures and marked signed (which queues them).
    std::printf("einvoice_bench: %d queued documents, then %d tills x %d sales; the stand-in checks a request in %d ms\n",
                documents, tills, sales, processingMs);
    std::fflush(stdout);
    // A superuser connection runs the DO block, which posts the backlog through the server's
    // procedures in one statement.
    auto su = database.superConnect();
    // A DO block takes no bound values: the count is the program's own number.
    su->exec(Sql::text(QStringLiteral(
        "do $$ declare v_id integer; v_amount numeric; begin for i in 1..%1 loop "
        "call POST_INVOICE_HEADER(10, 'CLIENTE DE CAIXA', 2, 'bench', 1, 1, 1); "
        "v_id := (select max(ID) from Header); "
        "v_amount := (select Price from Wh_Item where WhID = 1 and ItemID = 1 + i % 200); "
        "call APPEND_INVOICE_LINE(v_id, 1 + i % 200, 1 + i % 3, v_amount); "
        "call Set_Inv_Total(v_id); "
        "v_amount := (select Total from Header where ID = v_id); "
        "call Append_Invoice_Payment(v_id, 1, 0, 1, v_amount); "
        "update Header set Hash = 'bench', HashControl = '1' where ID = v_id; "
        "end loop; end $$").arg(documents)));
    // Returns the first column of the first row as an int.
    const auto number = [&db](const char *sql) {
        Recordset rs = db.query(sql);
        rs.moveFirst();
        return rs.value(0).toInt();
    };
    const int queued = number("select count(*) from EInvoiceQueue");

    QThread senderThread;
    EInvoiceSender::Options o;
    // The sender gets connection parameters, not the adapter, and works on its own thread.
    o.database = db.connectionParams();
    o.endpoint = endpoint;
    o.builder = builder;
    o.batchSize = 100;
    o.idleMs = 200;
    auto *sender = new EInvoiceSender(o);
    sender->moveToThread(&senderThread);
    // start runs on senderThread once that thread's event loop begins.
    QObject::connect(&senderThread, &QThread::started, sender, &EInvoiceSender::start);
    QObject::connect(&senderThread, &QThread::finished, sender, &QObject::deleteLater);
    QElapsedTimer backlog;
    // Started before the thread, so the sender's startup counts in the backlog time.
    backlog.start();
    senderThread.start();
    // 600000 ms is 10 minutes.
    if (!waitAllValid(db, 600000)) {
        std::fprintf(stderr, "einvoice_bench: the backlog was not registered within 10 minutes\n");
        return 1;
    }
    const qint64 backlogMs = backlog.elapsed();
    // E.g. 10000 documents in 25.0 s print as 400 documents/s.
    std::printf("backlog: %d documents registered valid in %.1f s: %.0f documents/s\n", queued, seconds(backlogMs),
                queued / seconds(backlogMs));
    std::fflush(stdout);

    // 2. Tills selling while the sender works.
    Recordset items = db.query("select i.ID, wi.Price, ItemIVARate(i.ID) as Rate from Item i "
                               "join Wh_Item wi on wi.ItemID = i.ID and wi.WhID = 1 where i.ID <= 50 order by i.ID");
    QList<std::tuple<qint32, Decimal, Decimal>> catalogue;
    for (items.moveFirst(); !items.eof(); items.moveNext())
        catalogue << std::tuple{items.value(QStringLiteral("ID")).toInt(), items.decimal(QStringLiteral("Price")),
                                items.decimal(QStringLiteral("Rate"))};
    // HeaderIDs above this belong to the tills' sales, which the delay query below keeps apart
    // from the backlog.
    const qint32 lastOfBacklog = number("select max(HeaderID) from EInvoiceQueue");
    // Atomic because every till thread increments it.
    std::atomic<int> stored{0};
    QElapsedTimer selling;
    selling.start();
    std::vector<std::thread> threads;
    for (int t = 0; t < tills; ++t) {
        // t is captured by value so each thread keeps its own till number; the rest is shared by
        // reference and outlives the threads through the joins below.
        threads.emplace_back([&, t] {
            for (int n = 0; n < sales; ++n) {
                Sale s;
                s.key = QUuid::createUuid();
                s.accountId = 10;
                s.client = QStringLiteral("CLIENTE DE CAIXA");
                s.userId = 2;
                s.reference = QStringLiteral("caixa %1").arg(t + 1);
                s.warehouseId = 1;
                // Each sale has 1 to 4 lines: for n = 2 and t = 1, 1 + 3 % 4 gives 4 lines.
                for (int l = 0; l < 1 + (n + t) % 4; ++l) {
                    // Spreads the picks over the catalogue: n = 2, t = 1, l = 0 gives (14 + 13 +
                    // 0) % 50 = 27 with 50 items.
                    const auto &[id, price, rate] = catalogue[(n * 7 + t * 13 + l * 5) % catalogue.size()];
                    // Quantities alternate 1, 2, 1, 2 by line, and the amount includes the item's
                    // rate.
                    SaleLine line{id, Decimal(1 + l % 2), price, LineAmount(Decimal(1 + l % 2), price, rate)};
                    s.total += line.amount;
                    s.lines << line;
                }
                // Each sale posts through its own SalePosting on the till's thread; only Stored
                // outcomes are counted.
                SalePosting posting;
                if (posting.post(s).outcome == PostingResult::Outcome::Stored)
                    ++stored;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    const qint64 sellingMs = selling.elapsed();
    // Waits until every queued row is válido again, now including the tills' sales.
    if (!waitAllValid(db, 600000)) {
        std::fprintf(stderr, "einvoice_bench: the tills' sales were not registered within 10 minutes\n");
        return 1;
    }
    // Delays are DoneAt minus QueuedAt in seconds through extract(epoch), over the tills' sales
    // only; percentile_cont interpolates between neighbouring values.
    Recordset delays = db.query(Sql() << "select percentile_cont(0.5) within group (order by d) as P50, "
                                         "percentile_cont(0.99) within group (order by d) as P99, max(d) as Max, count(*) as N "
                                         "from (select extract(epoch from DoneAt - QueuedAt) as d from EInvoiceQueue "
                                         "where HeaderID > " << lastOfBacklog << ") x");
    delays.moveFirst();
    std::printf("tills: %d sales stored by %d tills in %.1f s (%.0f sales/s); posting to valid: p50 %.2f s, p99 %.2f s, "
                "max %.2f s (goal p99 < 10 s)\n",
                stored.load(), tills, seconds(sellingMs), stored.load() / seconds(sellingMs),
                delays.value(QStringLiteral("P50")).toDouble(), delays.value(QStringLiteral("P99")).toDouble(),
                delays.value(QStringLiteral("Max")).toDouble());
    std::fflush(stdout);

    QMetaObject::invokeMethod(sender, &EInvoiceSender::stop, Qt::BlockingQueuedConnection);
    senderThread.quit();
    senderThread.wait();
    QMetaObject::invokeMethod(standIn, [&] { standIn->stop(); }, Qt::BlockingQueuedConnection);
    serviceThread.quit();
    serviceThread.wait();
    return 0;
}
