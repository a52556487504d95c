// The shop's documents registered with the stand-in of the tax authority's service: queued in
// their postings, numbered in the series the service gave, sent in the background, polled until
// válido or inválido; a service that is down (contingency), slow or broken; a sender stopped in
// the middle; a revoked key.
#include "EInvoiceDocuments.h"
#include "EInvoiceSender.h"
#include "EInvoiceSeriesRequest.h"
#include "EInvoiceStatusPanel.h"
#include "EInvoiceTest.h"
#include "FrmEInvoiceQueue.h"
#include "InvoiceCorrection.h"
#include "Barcode.h"
#include "LoadConfig.h"
#include "Receipt.h"
#include "ReceiptDocument.h"
#include "SalePosting.h"
#include "SignatureChain.h"
#include "DocumentSigner.h"
#include "TestDatabase.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace {

constexpr const char *ShopTaxId = "5417123456"; // the demo shop's NIF

class EInvoiceQueueTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        ASSERT_TRUE(LoadConfig());
        const TestKeys &k = TestKeys::get();
        standIn = std::make_unique<AgtStandIn>();
        standIn->setProcessingMs(0);
        standIn->addTaxpayer({QStringLiteral("loja"), QStringLiteral("segredo"), QString::fromLatin1(ShopTaxId),
                              {AgtKey::fromFile(TestKeys::publicFile(k.taxpayer))}});
        standIn->addSoftwareKey(AgtKey::fromFile(TestKeys::publicFile(k.software)));
        ASSERT_TRUE(standIn->start());
        builder = std::make_shared<AgtRequestBuilder>(QString::fromLatin1(ShopTaxId), AgtKey::fromFile(k.taxpayer),
                                                      AgtKey::fromFile(k.software),
                                                      AgtSoftwareInfo{QStringLiteral("Tillbook/Tillbook"),
                                                                      QStringLiteral("1.0.0"), QStringLiteral("0")});
        AgtClient client(endpoint());
        // Every result that carries a message is a failed request. SetUp stops at the first one,
        // so no test runs without the series its numbering depends on.
        const QList<EInvoiceSeriesRequest::Result> series =
            EInvoiceSeriesRequest::run(adapter(), client, *builder, QDate::currentDate().year(), QStringLiteral("1"), 1);
        for (const EInvoiceSeriesRequest::Result &r : series)
            ASSERT_TRUE(r.message.isEmpty()) << r.message.toStdString();
        // Both codes are read for invoice type 1. The first test asserts that neither is empty,
        // and the others build the expected numbers "FT <series>/<n>" from them.
        normalSeries = seriesCode(false);
        contingencySeries = seriesCode(true);
        // The order by ID puts item 1 in prices[0] and item 420 in prices[1]. sell() picks its
        // prices by that position.
        Recordset items = query("select i.ID, wi.Price, ItemIVARate(i.ID) as Rate from Item i "
                                "join Wh_Item wi on wi.ItemID = i.ID and wi.WhID = 1 where i.ID in (1, 420) order by i.ID");
        for (items.moveFirst(); !items.eof(); items.moveNext())
            prices << std::pair{items.decimal(QStringLiteral("Price")), items.decimal(QStringLiteral("Rate"))};
    }
    void TearDown() override
    {
        sender.reset();
        standIn.reset();
        DemoDbTest::TearDown();
    }

    // The user and password match those given to addTaxpayer. Tests about outages pass a shorter
    // timeout so that a dead or silent service is noticed quickly.
    [[nodiscard]] AgtEndpoint endpoint(int timeoutMs = 2000) const
    {
        AgtEndpoint e;
        e.baseUrl = QUrl(standIn->baseUrl());
        e.user = QStringLiteral("loja");
        e.password = QStringLiteral("segredo");
        e.timeoutMs = timeoutMs;
        return e;
    }
    QString seriesCode(bool contingency)
    {
        // The bool is streamed into the SQL as the Contingency filter, so false and true pick the
        // two series of invoice type 1.
        return scalar(Sql() << "select SeriesCode from EInvoiceSeries where InvoiceTypeID = 1 and Contingency = "
                            << contingency).toString();
    }

    /// Starts the shop's sender on this thread, quick to retry.
    EInvoiceSender &startSender(int timeoutMs = 2000)
    {
        // contingencyAfterMs of 0 lets the first failure switch the shop to contingency. The short
        // idle, first-poll and pause times keep retries and polls inside the tests' waits.
        EInvoiceSender::Options o;
        o.database = adapter().connectionParams();
        o.endpoint = endpoint(timeoutMs);
        o.builder = builder;
        o.batchSize = 20;
        o.contingencyAfterMs = 0;
        o.idleMs = 50;
        o.firstPollMs = 20;
        o.maxPauseMs = 300;
        // The sender is kept in the fixture member. A second call replaces and destroys the
        // earlier sender, and TearDown destroys the last one.
        sender = std::make_unique<EInvoiceSender>(o);
        sender->start();
        return *sender;
    }

    /// A cash sale at the till of `qty` x item 1 (155 Kz, IVA 14 %) and one PIMENTO (IVA 0);
    /// its invoice.
    qint32 sell(int qty = 2, const QString &taxId = {}, const QString &client = QStringLiteral("CLIENTE DE CAIXA"))
    {
        // The sale's total is the sum of its two LineAmount results: qty × item 1 at prices[0],
        // plus one item 420 at prices[1]. For example, sell(2) adds LineAmount(2, price, 14 %) and
        // LineAmount(1, price, 0).
        Sale s;
        s.key = QUuid::createUuid();
        s.accountId = 10;
        s.client = client;
        s.customerTaxId = taxId;
        s.userId = 2;
        s.reference = QStringLiteral("caixa 1");
        s.warehouseId = 1;
        const std::pair<qint32, Decimal> lines[] = {{1, Decimal(qty)}, {420, Decimal(1)}};
        for (const auto &[item, q] : lines) {
            // Item 1 takes prices[0]. Every other item, here only 420, takes prices[1].
            const auto &[price, rate] = prices[item == 1 ? 0 : 1];
            SaleLine l{item, q, price, LineAmount(q, price, rate)};
            s.total += l.amount;
            s.lines << l;
        }
        SalePosting posting;
        const PostingResult r = posting.post(s);
        // EXPECT rather than ASSERT, because this helper returns a value. A failed posting is
        // reported, and whatever invoiceId it carries is still returned.
        EXPECT_EQ(r.outcome, PostingResult::Outcome::Stored) << r.message.toStdString();
        return r.invoiceId;
    }
    QString numberOf(qint32 id) { return scalar(Sql() << "select CodigoSystema from Header where ID = " << id).toString(); }
    QString statusOf(qint32 id)
    {
        // The left join and coalesce make a header with no queue row read as '-'. That tells
        // "never queued" apart from the statuses P, V and I.
        return scalar(Sql() << "select coalesce(Status, '-') from Header h left join EInvoiceQueue q on q.HeaderID = h.ID "
                               "where h.ID = " << id).toString();
    }
    bool allDone(const QString &status = QStringLiteral("V"))
    {
        // The check counts rows whose status differs from the one given, so an empty queue also
        // counts as done. Passing "P" checks that nothing has left the pending state.
        return scalar(Sql() << "select count(*) from EInvoiceQueue where Status <> " << status).toInt() == 0;
    }
    bool contingency() { return scalar("select Contingency from EInvoiceState").toBool(); }

    std::unique_ptr<AgtStandIn> standIn;
    std::shared_ptr<AgtRequestBuilder> builder;
    std::unique_ptr<EInvoiceSender> sender;
    QString normalSeries;
    QString contingencySeries;
    QList<std::pair<Decimal, Decimal>> prices;
};

TEST_F(EInvoiceQueueTest, EachSaleIsNumberedInTheServicesSeriesQueuedInItsPostingAndRegisteredValid)
{
    ASSERT_FALSE(normalSeries.isEmpty());
    ASSERT_FALSE(contingencySeries.isEmpty());
    // Four document types, each with a normal and a contingency series, make 8 rows for the
    // current year.
    EXPECT_EQ(scalar("select count(*) from EInvoiceSeries where Year = extract(year from current_date)").toInt(), 8)
        << "FT, NC, FR and ND, each normal and contingency";
    const qint32 before = scalar("select count(*) from EInvoiceQueue").toInt();
    EXPECT_EQ(before, 0) << "documents numbered by the shop itself are not the service's";

    QList<qint32> sales;
    // Quantities 1, 2 and 3 give three sales with different totals, so a mix-up between documents
    // would show in the figures below.
    for (int i = 1; i <= 3; ++i)
        sales << sell(i);
    for (int i = 0; i < 3; ++i) {
        // Numbering starts at 1 in the normal series, so i = 0 expects "FT <series>/1" and i = 2
        // expects "FT <series>/3".
        EXPECT_EQ(numberOf(sales[i]), QStringLiteral("FT %1/%2").arg(normalSeries).arg(i + 1));
        EXPECT_EQ(statusOf(sales[i]), QStringLiteral("P")) << "queued by the posting itself";
    }

    startSender();
    ASSERT_TRUE(waitFor([&] { return allDone(); })) << statusOf(sales[0]).toStdString();
    const QMap<QString, AgtStandIn::Registered> registered = standIn->registered();
    ASSERT_EQ(registered.size(), 3);
    // What the service holds is what the shop stored, figure for figure.
    for (qint32 id : sales) {
        // registered() is keyed by the document number exactly as stored in Header.CodigoSystema.
        const AgtJson &d = registered.value(numberOf(id)).document;
        Recordset h = query(Sql() << "select Total, (select sum(TaxAmount) from InvoiceLine where InvoiceID = h.ID) as Tax "
                                     "from Header h where ID = " << id);
        h.moveFirst();
        EXPECT_EQ(d["documentTotals"]["grossTotal"].decimal(), h.decimal(QStringLiteral("Total")));
        EXPECT_EQ(d["documentTotals"]["taxPayable"].decimal(), h.decimal(QStringLiteral("Tax")));
        EXPECT_EQ(d["lines"].size(), 2);
        EXPECT_EQ(d["lines"].at(1)["taxes"].at(0)["taxPercentage"].decimal(), Decimal(0));
        EXPECT_FALSE(d["lines"].at(1)["taxes"].at(0)["taxExemptionCode"].string().isEmpty());
        // A sale with no buyer tax id is sent with 999999999 as the customer's id.
        EXPECT_EQ(d["customerTaxID"].string(), QStringLiteral("999999999"));
    }
    EXPECT_FALSE(contingency());
    EXPECT_FALSE(scalar("select LastContact from EInvoiceState").isNull());
    // All three sales waited before the sender started, so a batch size of 20 sends them in a
    // single request of 3.
    EXPECT_EQ(standIn->batchSizes(), QList<int>{3}) << "one request for what waited";
}

TEST_F(EInvoiceQueueTest, ABuyersNifAndAPartialCreditNoteAreRegisteredAsIssued)
{
    // The buyer's NIF and name are given on the sale. The credit note must inherit them, because
    // both documents are checked for them below.
    const qint32 sale = sell(3, QStringLiteral("5000123456"), QStringLiteral("Kitanda do Bairro, Lda"));
    QList<CreditLine> lines = CreditNotes::load(sale);
    ASSERT_EQ(lines.size(), 2);
    // The credit note registered from these lines holds a single line of quantity 1.
    lines[0].qty = Decimal(1); // one of the three taken back, the exempt line kept
    QString error;
    const qint32 credit = CreditNotes::post(sale, 1, QStringLiteral("Embalagem danificada"), lines, error);
    ASSERT_GT(credit, 0) << error.toStdString();
    ASSERT_TRUE(numberOf(credit).startsWith(QStringLiteral("NC "))) << numberOf(credit).toStdString();
    EXPECT_EQ(statusOf(credit), QStringLiteral("P"));

    startSender();
    ASSERT_TRUE(waitFor([&] { return allDone(); })) << statusOf(credit).toStdString();
    const QMap<QString, AgtStandIn::Registered> registered = standIn->registered();
    const AgtJson &invoice = registered.value(numberOf(sale)).document;
    const AgtJson &note = registered.value(numberOf(credit)).document;
    for (const AgtJson *d : {&invoice, &note}) {
        EXPECT_EQ((*d)["customerTaxID"].string(), QStringLiteral("5000123456"));
        EXPECT_EQ((*d)["companyName"].string(), QStringLiteral("Kitanda do Bairro, Lda"));
    }
    EXPECT_EQ(note["documentType"].string(), QStringLiteral("NC"));
    ASSERT_EQ(note["lines"].size(), 1);
    const AgtJson &line = note["lines"].at(0);
    EXPECT_EQ(line["quantity"].decimal(), Decimal(1));
    // The returned amount travels as creditAmount only. A debitAmount key on a credit note line
    // fails the test.
    EXPECT_FALSE(line.contains(QStringLiteral("debitAmount")));
    EXPECT_EQ(line["referenceInfo"]["reference"].string(), numberOf(sale));
    EXPECT_EQ(line["referenceInfo"]["reason"].string(), QStringLiteral("Embalagem danificada"));
    // Figure for figure what the shop stored for the credit note.
    Recordset h = query(Sql() << "select Total, (select sum(LineNet) from InvoiceLine where InvoiceID = h.ID) as Net "
                                 "from Header h where ID = " << credit);
    h.moveFirst();
    // creditAmount is compared with the sum of the lines' LineNet, that is, before tax. grossTotal
    // is compared with Header.Total.
    EXPECT_EQ(line["creditAmount"].decimal(), h.decimal(QStringLiteral("Net")));
    EXPECT_EQ(note["documentTotals"]["grossTotal"].decimal(), h.decimal(QStringLiteral("Total")));
}

TEST_F(EInvoiceQueueTest, WithTheServiceDownTheTillKeepsSellingInTheContingencySeriesAndAllIsRegisteredWhenItIsBack)
{
    // The service is stopped before the first sale and before any sender exists. That sale is
    // therefore still numbered in the normal series.
    standIn->stop();
    const qint32 first = sell();
    // A 500 ms timeout with contingencyAfterMs of 0 makes the first unanswered request switch the
    // shop to contingency.
    startSender(500);
    ASSERT_TRUE(waitFor([&] { return contingency(); }));
    EXPECT_FALSE(scalar("select LastError from EInvoiceState").toString().isEmpty());

    QElapsedTimer clock;
    clock.start();
    const qint32 second = sell();
    const qint32 third = sell();
    // Two postings must finish within 5 s even though the service is unreachable.
    EXPECT_LT(clock.elapsed(), 5000) << "the till never waits for the service";
    EXPECT_EQ(numberOf(first), QStringLiteral("FT %1/1").arg(normalSeries)) << "issued before the outage was known";
    EXPECT_EQ(numberOf(second), QStringLiteral("FT %1/1").arg(contingencySeries));
    EXPECT_EQ(numberOf(third), QStringLiteral("FT %1/2").arg(contingencySeries));
    Recordset summary = query("select * from VwEInvoiceSummary");
    summary.moveFirst();
    // All three sales wait: one from the normal series and two from the contingency series.
    EXPECT_EQ(summary.value(QStringLiteral("Waiting")).toInt(), 3);
    EXPECT_FALSE(summary.isNull(QStringLiteral("WaitingSince")));
    EXPECT_FALSE(summary.isNull(QStringLiteral("ContingencySince")));

    ASSERT_TRUE(standIn->start());
    ASSERT_TRUE(waitFor([&] { return allDone(); }));
    EXPECT_FALSE(contingency());
    EXPECT_EQ(standIn->registered().size(), 3);
    const qint32 after = sell();
    // The normal series continues where it stopped: the first sale was /1, so the next is /2.
    EXPECT_EQ(numberOf(after), QStringLiteral("FT %1/2").arg(normalSeries)) << "back to the normal series";
    // Each series is a chain of its own, signatures and seals alike.
    EXPECT_TRUE(SignatureChain::verify(adapter(), DocumentSigner::fromFile(TestCluster::get().signingKey)).isEmpty());
    EXPECT_EQ(scalar("select count(*) from VwBrokenInvoiceSeal").toInt(), 0);
}

TEST_F(EInvoiceQueueTest, AServiceThatFailsIsRetriedWithBackOffUntilItAnswers)
{
    // Each case pairs a way to switch a fault on and off with a fragment that LastError must
    // contain while the fault lasts.
    const struct {
        const char *what;
        std::function<void(bool)> fault;
        const char *error;
    } cases[] = {
        {"500", [this](bool on) { standIn->setFault(on ? AgtStandIn::Fault::ServerError : AgtStandIn::Fault::None); },
         "HTTP 500"},
        {"garbage", [this](bool on) { standIn->setFault(on ? AgtStandIn::Fault::Garbage : AgtStandIn::Fault::None); },
         "dados invalidos"},
        {"no answer", [this](bool on) { standIn->setHang(on); }, "nao respondeu"},
    };
    // One sender, with a 400 ms timeout, serves all three cases. In the "no answer" case the
    // hanging request therefore fails after 400 ms.
    startSender(400);
    for (const auto &c : cases) {
        c.fault(true);
        const qint32 id = sell();
        // Two or more attempts show that the document was retried after its first failure rather
        // than given up.
        ASSERT_TRUE(waitFor([&] {
            return scalar(Sql() << "select Attempts from EInvoiceQueue where HeaderID = " << id).toInt() >= 2;
        })) << c.what << ": tried again after the first failure";
        EXPECT_EQ(statusOf(id), QStringLiteral("P")) << c.what;
        EXPECT_TRUE(scalar("select LastError from EInvoiceState").toString().contains(QLatin1String(c.error)))
            << c.what << ": " << scalar("select LastError from EInvoiceState").toString().toStdString();
        c.fault(false);
        // allDone also covers the documents of earlier cases, which are already V by then.
        ASSERT_TRUE(waitFor([&] { return allDone(); })) << c.what;
        // Once the service answers again, LastError is cleared to null.
        EXPECT_TRUE(scalar("select LastError from EInvoiceState").isNull()) << c.what;
    }
    for (const AgtStandIn::Registered &r : standIn->registered())
        EXPECT_EQ(r.submissions, 1) << "a request that failed registered nothing";
}

TEST_F(EInvoiceQueueTest, AnInvalidDocumentShowsTheServicesErrorsAndGoesAgainWhenAskedTo)
{
    const qint32 good = sell();
    const qint32 bad = sell();
    standIn->markInvalid(numberOf(bad), QStringLiteral("E40"), QStringLiteral("NIF do adquirente inexistente"));
    startSender();
    ASSERT_TRUE(waitFor([&] { return statusOf(bad) == QLatin1String("I"); }));
    EXPECT_EQ(statusOf(good), QStringLiteral("V"));
    // Errors holds the service's code and message joined by a space.
    EXPECT_EQ(scalar(Sql() << "select Errors from EInvoiceQueue where HeaderID = " << bad).toString(),
              QStringLiteral("E40 NIF do adquirente inexistente"));
    EXPECT_EQ(scalar("select Invalid from VwEInvoiceSummary").toInt(), 1);
    EXPECT_EQ(scalar("select Waiting from VwEInvoiceSummary").toInt(), 0);

    // The administrator's list shows it with the service's words; the fault mended on the
    // service's side, "Enviar agora" sends it again.
    standIn->clearInvalid();
    // The sender is stopped so that the resend can be seen as P before anything sends it again.
    sender->stop();
    FrmEInvoiceQueue screen;
    // The script runs while the modal dialog is open. It checks the list, selects the only row and
    // clicks "Enviar agora".
    ui->modalScripts.push_back([&](QDialog &) {
        ASSERT_EQ(screen.LV->topLevelItemCount(), 1);
        const QTreeWidgetItem *row = screen.LV->topLevelItem(0);
        EXPECT_EQ(row->text(0), numberOf(bad));
        EXPECT_EQ(row->text(1), QStringLiteral("inválido"));
        EXPECT_EQ(row->text(4), QStringLiteral("E40 NIF do adquirente inexistente"));
        // The label starts with the same words that EInvoiceStatusPanel::text produces for one
        // invalid document and none waiting.
        EXPECT_TRUE(screen.LblState->text().startsWith(QStringLiteral("AGT: 1 inválido"))) << screen.LblState->text().toStdString();
        screen.LV->topLevelItem(0)->setSelected(true);
        screen.CmdSendNow->click();
    });
    screen.Showdialog();
    EXPECT_EQ(ui->texts(), QStringList{QStringLiteral("Os documentos escolhidos vão ser enviados agora.")});
    EXPECT_EQ(statusOf(bad), QStringLiteral("P"));
    // Asking to send now resets the document to P and records SendNowAt in the shared state.
    EXPECT_FALSE(scalar("select SendNowAt from EInvoiceState").isNull());
    sender->start();
    ASSERT_TRUE(waitFor([&] { return statusOf(bad) == QLatin1String("V"); }));
    // After a valid answer, Errors is emptied.
    EXPECT_EQ(scalar(Sql() << "select Errors from EInvoiceQueue where HeaderID = " << bad).toString(), QString());
}

TEST_F(EInvoiceQueueTest, ASenderStoppedAfterSendingLosesNothingAndTheServiceRegistersEachNumberOnce)
{
    for (int i = 0; i < 4; ++i)
        sell();
    // The 1500 ms delay is shorter than the sender's 5000 ms timeout. The sender is therefore
    // still waiting for the answer when it is stopped.
    standIn->setAnswerDelayMs(1500); // the service takes the batch; the answer comes too late
    EInvoiceSender &first = startSender(5000);
    ASSERT_TRUE(waitFor([&] { return standIn->requestCount(QString::fromLatin1(AgtService::RegisterInvoice)) == 1; }));
    first.stop(); // the program killed while sending: the service has the documents, the shop does not know
    // The shop never got the answer, so all four documents are still P even though the service
    // holds them.
    EXPECT_TRUE(allDone(QStringLiteral("P")));
    // The predicate is never true, so this waits the full 1800 ms. That is longer than the 1500 ms
    // delay, so the delayed request finishes before the delay is cleared.
    waitFor([] { return false; }, 1800);
    standIn->setAnswerDelayMs(0);

    startSender();
    ASSERT_TRUE(waitFor([&] { return allDone(); }));
    EXPECT_EQ(standIn->registered().size(), 4);
    for (const AgtStandIn::Registered &r : standIn->registered())
        EXPECT_EQ(r.submissions, 2) << "sent twice, registered once, under the same number";
}

TEST_F(EInvoiceQueueTest, OnlyOneSenderWorksForAShop)
{
    EInvoiceSender &a = startSender();
    // The second sender is only created once the first has become leader.
    ASSERT_TRUE(waitFor([&] { return a.isLeader(); }));
    EInvoiceSender::Options o;
    o.database = adapter().connectionParams();
    o.endpoint = endpoint();
    o.builder = builder;
    // b uses the default options of Options except for the connection, endpoint and builder. It is
    // a local object, destroyed at the end of the test before TearDown.
    EInvoiceSender b(o);
    b.start();
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(b.isLeader());
    sell();
    ASSERT_TRUE(waitFor([&] { return allDone(); }));
    // A single RegisterInvoice request in total shows that b never sent anything.
    EXPECT_EQ(standIn->requestCount(QString::fromLatin1(AgtService::RegisterInvoice)), 1);
}

TEST_F(EInvoiceQueueTest, ARevokedKeyStopsTheSendingWithTheReasonAndNoContingency)
{
    standIn->revokeKey(AgtKey::fromFile(TestKeys::publicFile(TestKeys::get().taxpayer)));
    const qint32 id = sell();
    startSender();
    // The reason code from the service reaches LastError.
    ASSERT_TRUE(waitFor([&] { return scalar("select LastError from EInvoiceState").toString().contains(QLatin1String("E30")); }));
    EXPECT_EQ(statusOf(id), QStringLiteral("P")) << "kept until a valid key sends it";
    // The service answered and refused, which is treated differently from a service that cannot be
    // reached.
    EXPECT_FALSE(contingency()) << "the service answered: it is not out of reach";
}

TEST(EInvoiceStatusPanelTest, TheMainWindowSaysHowManyWaitSinceWhenAndWhatIsWrong)
{
    // The same moment is used both for waiting since and for contingency since, so both appear
    // with the same text.
    const QDateTime since(QDate(2026, 12, 13), QTime(9, 5));
    const struct {
        int waiting;
        int invalid;
        bool contingency;
        const char *text;
    } cases[] = {
        {0, 0, false, "AGT: tudo registado"},
        {3, 0, false, "AGT: 3 por registar desde 13/12/2026 09:05"},
        {12, 2, true, "AGT: 12 por registar desde 13/12/2026 09:05 · em contingência desde 13/12/2026 09:05 · 2 inválidos"},
        {0, 1, false, "AGT: 1 inválido"},
    };
    // The cases cover nothing waiting, only waiting, everything at once joined by " · ", and only
    // invalid. Invalid takes the singular for 1 and the plural for 2.
    for (const auto &c : cases)
        EXPECT_EQ(EInvoiceStatusPanel::text(c.waiting, since, c.invalid, c.contingency, since), QString::fromUtf8(c.text));
}

TEST_F(EInvoiceQueueTest, PrintedDocumentsCarryTheConsultationAddressAsAQrCode)
{
    const qint32 id = sell();
    // The space and slash of "FT <series>/1" appear percent-encoded as %20 and %2F in the expected
    // address.
    const QString expected = QStringLiteral("https://portaldocontribuinte.minfin.gov.ao/consultar-fe?emissor=")
                             + QString::fromLatin1(ShopTaxId) + QStringLiteral("&document=FT%20") + normalSeries
                             + QStringLiteral("%2F1");
    EXPECT_EQ(scalar(Sql() << "select AgtQrText(CodigoSystema) from Header where ID = " << id).toString(), expected);
    const struct {
        const char *number;
        const char *encoded;
    } cases[] = {{"FT 2026/7", ""}, {"", ""}};
    // A number from the shop's own numbering, and an empty number, both give null and so no code.
    for (const auto &c : cases)
        EXPECT_TRUE(scalar(Sql() << "select AgtQrText(" << QString::fromLatin1(c.number) << ")").isNull())
            << "a number of the shop's own numbering has no code: " << c.number;
    // Non-ASCII letters are encoded as their UTF-8 bytes: Á becomes %C3%81. The space and slash
    // are encoded, and ~ is left as it is.
    EXPECT_EQ(scalar(Sql() << "select UrlEncode(" << QStringLiteral("Água 1/2 ~x") << ")").toString(),
              QStringLiteral("%C3%81gua%201%2F2%20~x"));

    // The receipt: ESC/POS model 2, error correction M, the address's bytes, then print.
    ReceiptData receipt;
    LoadReceiptDocument(id, receipt);
    EXPECT_EQ(receipt.qrText, expected);
    const QByteArray bytes = ReceiptPortBytes(ReceiptText(receipt), receipt.qrText);
    const QByteArray data = expected.toUtf8();
    // The length counts the three bytes "1P0" that precede the address. It is written as a low
    // byte and then a high byte. For example, a 90-byte address gives n = 93, written as 93 then
    // 0.
    const int n = int(data.size()) + 3;
    for (const QByteArray &command : {QByteArray("\x1d(k\x04\x00" "1A2\x00", 9), QByteArray("\x1d(k\x03\x00" "1E1", 8),
                                      QByteArray("\x1d(k", 3) + char(n & 0xff) + char(n >> 8) + "1P0" + data,
                                      QByteArray("\x1d(k\x03\x00" "1Q0", 8)})
        EXPECT_TRUE(bytes.contains(command)) << command.toHex().constData();
    // The address's bytes must come before the first occurrence of "\x1b\x6d" in the port bytes.
    EXPECT_LT(bytes.indexOf(data), bytes.indexOf(QByteArray("\x1b\x6d", 2))) << "printed before the cut";

    // A4: a square QR code of version 4 when the address fits it, larger when it does not.
    RenderedItem qr;
    // The code is asked to fit a 30 × 40 box. The union of its bars must be square, within 0.01
    // for rounding, and no wider than 30.
    EncodeQrCode(qr, expected, QRectF(0, 0, 30, 40));
    EXPECT_TRUE(qr.barcodeError.isEmpty()) << qr.barcodeError.toStdString();
    ASSERT_FALSE(qr.bars.isEmpty());
    QRectF bounds;
    for (const QRectF &b : qr.bars)
        bounds = bounds.united(b);
    EXPECT_NEAR(bounds.width(), bounds.height(), 0.01);
    EXPECT_LE(bounds.width(), 30.01);
}

} // namespace
