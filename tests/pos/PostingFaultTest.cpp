// Faults in the middle of a sale: a printer that takes nothing, another till holding the
// numbering, a connection cut during the commit, a closed day. Each sale is stored once or not
// at all, and the till is ready again within a few seconds.
#include "PosTest.h"
#include "ReceiptPort.h"
#include "PostingRetry.h"
#include "SalePosting.h"
#include "Transaction.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class PostingFaultTest : public PosTest {
protected:
    // Opens a till and scans 000420 once, which the demo data prices at 1500 Kz, so every sale
    // here totals 1500.
    FrmPOSOperator *saleOf1500()
    {
        FrmPOSOperator *s = openScreen();
        scan(s, QStringLiteral("000420"));
        return s;
    }

    // Enter is pressed in the client box because the tender check posts from there, while the cash
    // box only moves the focus on.
    void tender(FrmPOSOperator *s, const QString &cash)
    {
        type(box(s, "TxtReciptValueCash"), cash);
        press(box(s, "TxtClient"), Qt::Key_Return);
    }

    /// Commits of payments sleep, so that a test can cut the connection during the commit.
    void slowCommits()
    {
        // The trigger is deferrable and initially deferred, so it runs at commit time. The session
        // therefore sleeps inside its commit, after the sale's rows were sent.
        exec("create function slow_commit() returns trigger language plpgsql as $$"
             " begin perform pg_sleep(5); return null; end $$");
        exec("create constraint trigger slow_commit after insert on InvoicePayments"
             " deferrable initially deferred for each row execute function slow_commit()");
    }

    /// Terminates the session that sleeps in its commit as soon as there is one (10 s at most).
    std::thread cutTheCommit()
    {
        // The database name is copied, so the thread reads nothing of the fixture while the test
        // thread is blocked in the tender.
        const QString db = databaseName;
        return std::thread([db] {
            // A superuser connection, since pg_terminate_backend needs rights over the till's
            // session.
            auto su = TestCluster::get().superConnect(db);
            // 200 polls at 50 ms each bound the wait at 10 s.
            for (int i = 0; i < 200; ++i) {
                // Any session of the test database waiting in pg_sleep is the till's, stuck in a
                // slow trigger. A count above zero means it was terminated.
                PgResult r = su->exec(Sql() << "select count(pg_terminate_backend(pid)) from pg_stat_activity"
                                               " where datname = " << db << " and wait_event = 'PgSleep'");
                if (r.text(0, 0).toInt() > 0)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }

    // Only sales posted with a key are counted. An invoice posted by another session without a
    // key, as in the tests below, is left out.
    [[nodiscard]] int invoicesWithKeys() { return scalar("select count(*) from Header where SaleKey is not null").toInt(); }
};

TEST_F(PostingFaultTest, APrinterThatTakesNothingLeavesTheSaleStoredAndTheTillReadyAndF9PrintsItAgain)
{
    // A printer that is there but takes nothing: a queue whose buffer is full and nobody reads.
    const QString fifo = programFolder.filePath(QStringLiteral("lp-queue"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    Settings::SaveSetting(QStringLiteral("POS_Invoice"), QStringLiteral("PORT"), fifo);
    // The read end is opened first and without blocking, because on POSIX a non-blocking open of a
    // FIFO's write end fails while no reader has it open.
    const int printer = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    const int filler = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(printer, 0);
    ASSERT_GE(filler, 0);
    const QByteArray block(4096, 'x');
    // Writes go on until the pipe's buffer is full and write stops returning bytes, so any further
    // writer would block.
    while (::write(filler, block.constData(), size_t(block.size())) > 0) {
    }

    FrmPOSOperator *s = saleOf1500();
    QElapsedTimer clock;
    clock.start();
    tender(s, QStringLiteral("2000"));
    // The bound is the port's write timeout plus 5 s of slack for posting the sale.
    EXPECT_LT(clock.elapsed(), ReceiptPort::WriteTimeoutMs + 5000) << "the till never waits without bound";

    ASSERT_EQ(newInvoices(), 1) << "the sale is stored whatever the printer does";
    ASSERT_EQ(ui->messages.size(), 1) << ui->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ui->messages[0].icon, Ui::Icon::Warning);
    EXPECT_TRUE(ui->messages[0].text.startsWith(
        QStringLiteral("A venda foi registada (factura %1), mas o recibo nao saiu:").arg(firstNewInvoice)))
        << ui->messages[0].text.toStdString();
    EXPECT_TRUE(ui->messages[0].text.endsWith(QStringLiteral("Prima F9 para imprimir o recibo de novo.")));
    // After the printing failure, the cart is cleared, the screen is not busy, and lastInvoice
    // keeps the stored sale for the reprint key.
    EXPECT_EQ(cart(s)->topLevelItemCount(), 0);
    EXPECT_FALSE(s->isBusy());
    EXPECT_EQ(s->lastInvoice(), firstNewInvoice);

    // Paper back in: one key prints the last receipt again.
    QByteArray sink(65536, '\0');
    // Draining the filler's bytes makes room, so the reprinted receipt fits into the pipe.
    while (::read(printer, sink.data(), size_t(sink.size())) > 0) {
    }
    ::close(filler);
    ui->messages.clear();
    press(box(s, "TxtBarCode"), FrmPOSOperator::ReprintKey);
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    QByteArray printed;
    // The read end does not block, so the loop ends once the pipe has nothing left, whether by end
    // of file or EAGAIN.
    for (qsizetype n; (n = ::read(printer, sink.data(), size_t(sink.size()))) > 0;)
        printed += sink.left(n);
    ::close(printer);
    // A later print of the same document is a copy, marked so under its number.
    EXPECT_TRUE(printed.contains("NUMERO: " + scalar(Sql() << "select CodigoSystema from Header where ID = " << firstNewInvoice).toString().toLatin1()
                                 + "\r\n2.\xaa via\r\n"));
    EXPECT_TRUE(printed.contains("          TOTAL     : 1,500.00 Kz\r\n"));
    // 2000 cash on 1500 leaves 500 change, which the reprint also shows.
    EXPECT_TRUE(printed.contains("          A devolver: 500.00 Kz\r\n"));
    EXPECT_TRUE(printed.contains(QByteArray("\x1bm\r\n\x1bp\x00\x19\xfa\r\n", 11)));
    EXPECT_EQ(newInvoices(), 1) << "reprinting stores nothing";
}

TEST_F(PostingFaultTest, ATillWaitsOnlyAFewSecondsForAnotherTillsPostingThenSellsOnce)
{
    // Another till has numbered its invoice and not committed yet: it holds the series.
    auto other = std::make_unique<PgConnection>(adapter().connectionParams());
    // An open transaction that has posted and totalled a header without a key holds the invoice
    // series until it commits.
    other->exec("begin");
    other->exec("call POST_INVOICE_HEADER(10, 'OUTRA CAIXA', 2, 'x', 1, 1, 1)");
    const int otherId = other->exec("select max(ID) from Header").text(0, 0).toInt();
    other->exec(Sql() << "call Set_Inv_Total(" << otherId << ")");

    FrmPOSOperator *s = saleOf1500();
    QElapsedTimer clock;
    clock.start();
    tender(s, QStringLiteral("1500"));
    // The elapsed time is at least one lock wait, so the busy message comes only after the retry.
    EXPECT_GE(clock.elapsed(), Transaction::LockTimeoutMs) << "it tried again before telling the cashier";
    EXPECT_LT(clock.elapsed(), PostingRetry::BudgetMs + 2000);
    // The message is an Error, and the sale is not stored, so the cart stays.
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QString::fromUtf8(SalePosting::BusyMessage), Ui::Icon::Error, {}}}));
    EXPECT_EQ(newInvoices(), 0);
    EXPECT_EQ(cart(s)->topLevelItemCount(), 1) << "the cart stays to be tendered again";
    EXPECT_FALSE(s->isBusy());

    // Tendered again while the other till finishes within a second: this sale waits, then is stored.
    ui->messages.clear();
    // The other session commits after 700 ms, well inside one lock wait, so the second tender gets
    // the series.
    std::thread finisher([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        other->exec("commit");
    });
    tender(s, QStringLiteral("1500"));
    finisher.join();
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    // The other session's invoice has no key, so invoicesWithKeys counts only this till's sale,
    // while newInvoices would count both.
    EXPECT_EQ(invoicesWithKeys(), 1);
    EXPECT_EQ(cart(s)->topLevelItemCount(), 0);
    // The two invoices follow each other in the series.
    EXPECT_EQ(scalar(Sql() << "select max(SysNumber) - min(SysNumber) from Header where ID >= " << otherId).toInt(), 1);
}

TEST_F(PostingFaultTest, AConnectionCutDuringTheCommitNeverStoresTheSaleTwice)
{
    slowCommits();
    FrmPOSOperator *s = saleOf1500();
    // The cutter starts before tender, which blocks the test thread, so it can find the commit
    // while it sleeps.
    std::thread cutter = cutTheCommit();
    tender(s, QStringLiteral("1500"));
    cutter.join();

    // The server rolled the cut posting back; the till asked it, and sells again.
    ASSERT_EQ(ui->messages.size(), 1) << ui->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(ui->messages[0].text.endsWith(QStringLiteral("A venda nao foi registada: pode finalizar de novo.")))
        << ui->messages[0].text.toStdString();
    EXPECT_EQ(newInvoices(), 0);
    EXPECT_EQ(cart(s)->topLevelItemCount(), 1);
    // The till asked the server, learned the cut posting was rolled back, and so keeps no pending
    // sale.
    EXPECT_FALSE(s->hasPendingSale());

    exec("drop trigger slow_commit on InvoicePayments");
    ui->messages.clear();
    tender(s, QStringLiteral("1500"));
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(newInvoices(), 1);
    // Exactly one payment row shows that the second tender posted once and nothing of the first
    // one stayed.
    EXPECT_EQ(scalar(Sql() << "select count(*) from InvoicePayments where InvoiceID >= " << firstNewInvoice).toInt(), 1);
}

TEST_F(PostingFaultTest, ASessionEndedMidSaleIsToldOnceInPortugueseAndTheTillSellsAgain)
{
    // The server ends the till's session while it sends the lines (an administrator, a restart).
    exec("create function slow_line() returns trigger language plpgsql as $$"
         " begin perform pg_sleep(5); return new; end $$");
    // A before-insert trigger sleeps on each line, so the cut lands while the lines are sent,
    // before any commit.
    exec("create trigger slow_line before insert on InvoiceLine for each row execute function slow_line()");
    FrmPOSOperator *s = saleOf1500();
    std::thread cutter = cutTheCommit();
    tender(s, QStringLiteral("1500"));
    cutter.join();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QString::fromUtf8(SalePosting::LostMessage), Ui::Icon::Error, {}}}));
    EXPECT_EQ(newInvoices(), 0);
    EXPECT_FALSE(s->hasPendingSale()) << "a posting cut before its commit is known not stored";
    EXPECT_EQ(cart(s)->topLevelItemCount(), 1);

    exec("drop trigger slow_line on InvoiceLine");
    ui->messages.clear();
    tender(s, QStringLiteral("1500"));
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(newInvoices(), 1);
}

TEST_F(PostingFaultTest, AnUnansweredCommitIsSettledWithTheServerBeforeTheNextTender)
{
    // The commit is cut and the server cannot be asked at once either.
    slowCommits();
    // With the key lookup function renamed, the till cannot ask whether the cut commit was stored,
    // so the sale stays pending.
    exec("alter function SaleKeyInvoice(uuid) rename to SaleKeyInvoiceAway");
    FrmPOSOperator *s = saleOf1500();
    std::thread cutter = cutTheCommit();
    tender(s, QStringLiteral("1500"));
    cutter.join();
    exec("drop trigger slow_commit on InvoicePayments");
    ASSERT_TRUE(s->hasPendingSale());
    EXPECT_EQ(ui->messages.size(), 1);
    EXPECT_EQ(ui->messages[0].text, QString::fromUtf8(SalePosting::UnknownMessage));
    EXPECT_EQ(cart(s)->topLevelItemCount(), 1);

    // While the server still cannot say, nothing else is sold.
    ui->messages.clear();
    // While the key is pending, a new tender is refused with the same message, now as a Warning,
    // and nothing is posted.
    tender(s, QStringLiteral("1500"));
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QString::fromUtf8(SalePosting::UnknownMessage), Ui::Icon::Warning, {}}}));
    EXPECT_EQ(newInvoices(), 0);

    // It turns out the sale had been stored under its key: the till finishes it, prints its
    // receipt and stores nothing more.
    exec("alter function SaleKeyInvoiceAway(uuid) rename to SaleKeyInvoice");
    // Another session stores, under the pending key, the header, line, total and payment of this
    // very sale, so the next lookup finds it stored.
    auto other = std::make_unique<PgConnection>(adapter().connectionParams());
    other->exec("begin");
    other->exec(Sql() << "call POST_INVOICE_HEADER(10, 'CLIENTE DE CAIXA', 2, 'x', 1, 1, 1, "
                      << s->pendingSaleKey().toString(QUuid::WithoutBraces) << "::uuid)");
    const int stored = other->exec("select max(ID) from Header").text(0, 0).toInt();
    other->exec(Sql() << "call APPEND_INVOICE_LINE(" << stored << ", 420, 1, 1500)");
    other->exec(Sql() << "call Set_Inv_Total(" << stored << ")");
    other->exec(Sql() << "call Append_Invoice_Payment(" << stored << ", 1, 0, 1, 1500)");
    other->exec("commit");

    ui->messages.clear();
    // The tender first settles the pending key. It finds the sale stored, reports its invoice,
    // clears the cart and prints that receipt instead of posting again.
    tender(s, QStringLiteral("1500"));
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("A venda anterior ficou registada (factura %1).").arg(stored),
                                                      Ui::Icon::Information, {}}}));
    EXPECT_EQ(newInvoices(), 1);
    EXPECT_FALSE(s->hasPendingSale());
    EXPECT_EQ(cart(s)->topLevelItemCount(), 0);
    // The receipt on the port carries the stored invoice's number with no copy mark.
    EXPECT_TRUE(portBytes().contains("NUMERO: " + scalar(Sql() << "select CodigoSystema from Header where ID = " << stored).toString().toLatin1() + "\r\n"));
}

TEST_F(PostingFaultTest, TheSameKeyIsNeverStoredTwice)
{
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto post = [&] {
        exec(Sql() << "call POST_INVOICE_HEADER(10, 'C', 2, 'x', 1, 1, 1, " << key << "::uuid)");
    };
    // exec posts in the test's own session, so the second call meets the committed key.
    post();
    try {
        post();
        ADD_FAILURE() << "a stored key was taken again";
    } catch (const DbError &e) {
        // TB001 is the state the server raises for a key already stored, and its message starts in
        // Portuguese.
        EXPECT_EQ(e.sqlState(), QStringLiteral("TB001"));
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Esta venda ja foi registada"))) << e.message().toStdString();
    }
    EXPECT_EQ(scalar(Sql() << "select count(*) from Header where SaleKey = " << key << "::uuid").toInt(), 1);
    const PostingResult found = SalePosting::lookUp(QUuid::fromString(key));
    EXPECT_EQ(found.outcome, PostingResult::Outcome::Stored);
    // A key never posted is reported as Refused, not Stored.
    EXPECT_EQ(SalePosting::lookUp(QUuid::createUuid()).outcome, PostingResult::Outcome::Refused);
}

TEST_F(PostingFaultTest, AKeyStillPostingIsWaitedForAndFoundWithItsTotal)
{
    // Another session holds the sale under its key, not yet committed (a till whose commit is
    // on its way); asking about the key waits for it and sees what it stored.
    const QUuid key = QUuid::createUuid();
    auto other = std::make_unique<PgConnection>(adapter().connectionParams());
    other->exec("begin");
    other->exec(Sql() << "call POST_INVOICE_HEADER(10, 'CLIENTE DE CAIXA', 2, 'x', 1, 1, 1, "
                      << key.toString(QUuid::WithoutBraces) << "::uuid)");
    const int id = other->exec("select max(ID) from Header").text(0, 0).toInt();
    other->exec(Sql() << "call APPEND_INVOICE_LINE(" << id << ", 420, 1, 1500)");
    other->exec(Sql() << "call Set_Inv_Total(" << id << ")");
    // The commit comes 700 ms after lookUp starts, so lookUp must wait on the uncommitted row to
    // see it.
    std::thread committer([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        other->exec("commit");
    });
    const PostingResult found = SalePosting::lookUp(key);
    committer.join();
    EXPECT_EQ(found.outcome, PostingResult::Outcome::Stored);
    EXPECT_EQ(found.invoiceId, id);
    // The stored total, 1 × 1500, comes back with the invoice ID, so a caller can check it against
    // the sale.
    EXPECT_EQ(found.storedTotal, Decimal(1500));
}

TEST_F(PostingFaultTest, AClosedDayRefusesTheSaleAndKeepsTheCart)
{
    const QList<TestUi::Message> closed{{QStringLiteral("Diaria fechada."), Ui::Icon::Warning, {}}};
    // PreventTransactions set to 1 marks the day closed, and the till reads this when its screen
    // opens.
    exec("update Config set PreventTransactions = 1");
    FrmPOSOperator *s = saleOf1500();
    EXPECT_EQ(ui->messages, closed) << "said as the screen opens";
    ui->messages.clear();
    // F12 checks the closed day before the cash box is filled, so no money is taken for a sale
    // that cannot be stored.
    press(box(s, "TxtBarCode"), Qt::Key_F12);
    EXPECT_EQ(ui->messages, closed) << "said before the cashier takes any money";
    EXPECT_TRUE(box(s, "TxtReciptValueCash")->text().isEmpty());
    ui->messages.clear();
    tender(s, QStringLiteral("1500"));
    EXPECT_EQ(ui->messages, closed);
    EXPECT_EQ(newInvoices(), 0);
    EXPECT_EQ(cart(s)->topLevelItemCount(), 1);
    // An empty port shows that no receipt was printed for the refused sale.
    EXPECT_TRUE(portBytes().isEmpty());

    // Office invoices and returns are refused too; the morning's reopening lets the till sell.
    EXPECT_THROW(exec("call POST_INVOICE_HEADER(11, 'C', 1, 'x', 1, 1, 1, 'a', 'b', 'c')"), DbError);
    EXPECT_THROW(exec("select * from Reverse_Sale((select max(ID) from Header where InvoiceTypeID = 1), 1)"), DbError);
    exec("update Config set PreventTransactions = 0");
    ui->messages.clear();
    tender(s, QStringLiteral("1500"));
    EXPECT_TRUE(ui->messages.isEmpty());
    EXPECT_EQ(newInvoices(), 1);
}

TEST_F(PostingFaultTest, WithoutTheSigningKeyTheSaleIsRefusedAndKeepsTheCart)
{
    // A key file that does not exist means documents cannot be signed, so posting stops before
    // anything is stored.
    Settings::SaveSetting(QStringLiteral("Signing"), QStringLiteral("KeyFile"), programFolder.filePath(QStringLiteral("none.pem")));
    FrmPOSOperator *s = saleOf1500();
    tender(s, QStringLiteral("1500"));
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_EQ(ui->messages.at(0).icon, Ui::Icon::Error);
    EXPECT_TRUE(ui->messages.at(0).text.startsWith(QStringLiteral("A chave de assinatura dos documentos nao esta configurada")))
        << ui->messages.at(0).text.toStdString();
    EXPECT_TRUE(ui->messages.at(0).text.endsWith(QStringLiteral("O documento nao foi gravado.")));
    EXPECT_EQ(newInvoices(), 0);
    EXPECT_EQ(cart(s)->topLevelItemCount(), 1);
    EXPECT_TRUE(portBytes().isEmpty());
}

TEST_F(PostingFaultTest, NumberBoxesRefuseWhatIsNotANumberWhereItIsTyped)
{
    FrmPOSOperator *s = saleOf1500();
    const struct {
        const char *typed;
        const char *kept;
    } cases[] = {
        {"12a.5b", "12.5"}, {"abc", ""}, {"1.234", "1.23"}, {"1250,75", "1250.75"}, {"1,5,0", "1.50"}, {"-20", "-20"}, {"1..5", "1.5"},
        {"12345678901234567", "1234567890123456"},
    };
    for (const char *name : {"TxtReciptValueCash", "TxtReciptValueMulticaixa"}) {
        for (const auto &c : cases) {
            QLineEdit *b = box(s, name);
            b->clear();
            b->setFocus();
            QTest::keyClicks(b, QLatin1String(c.typed));
            EXPECT_EQ(b->text(), QLatin1String(c.kept)) << name << " " << c.typed;
        }
        box(s, name)->clear();
    }

    // Negative cash is refused with a message, not taken for "nothing typed".
    type(box(s, "TxtReciptValueCash"), QStringLiteral("-1000"));
    type(box(s, "TxtReciptValueMulticaixa"), QStringLiteral("1000"));
    press(box(s, "TxtClient"), Qt::Key_Return);
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("O valor recebido em cash nao pode ser negativo."),
                                                      Ui::Icon::Warning, {}}}));
    EXPECT_EQ(newInvoices(), 0);

    // The quantity command takes only a quantity the line can hold.
    QTreeWidgetItem *line = cart(s)->topLevelItem(0);
    // Each bad quantity is refused: not a number, too large, zero, negative, more than four
    // decimals, or with a trailing letter. The line keeps quantity 1.
    for (const QString &bad : {QStringLiteral("abc"), QStringLiteral("999999999"), QStringLiteral("0"),
                               QStringLiteral("-2"), QStringLiteral("1.00001"), QStringLiteral("2x")}) {
        ui->messages.clear();
        // The queued input answers the quantity prompt that Space opens on the cart.
        ui->inputs.push_back(bad);
        cart(s)->setFocus();
        QTest::keyClick(cart(s), Qt::Key_Space);
        EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Por favor verifica o quantidade."), Ui::Icon::Warning, {}}}))
            << bad.toStdString();
        EXPECT_EQ(line->text(FrmPOSOperator::ColQty), QStringLiteral("1"));
    }
    ui->messages.clear();
    ui->inputs.push_back(QStringLiteral("2.5"));
    QTest::keyClick(cart(s), Qt::Key_Space);
    EXPECT_TRUE(ui->messages.isEmpty());
    // 2.5 of the 1500 Kz item gives a line total of 3750.
    EXPECT_EQ(line->text(FrmPOSOperator::ColQty), QStringLiteral("2.5"));
    EXPECT_EQ(line->text(FrmPOSOperator::ColTotal), QStringLiteral("3750"));
}

} // namespace

TEST_F(PostingFaultTest, ASaleThatWaitedTooLongForAnotherTillIsTriedAgainUnderItsKeyWithoutAWord)
{
    // Another till holds the series a little longer than one lock wait.
    auto other = std::make_unique<PgConnection>(adapter().connectionParams());
    other->exec("begin");
    other->exec("call POST_INVOICE_HEADER(10, 'OUTRA CAIXA', 2, 'x', 1, 1, 1)");
    const int otherId = other->exec("select max(ID) from Header").text(0, 0).toInt();
    other->exec(Sql() << "call Set_Inv_Total(" << otherId << ")");

    PostingRetry::counters().reset();
    FrmPOSOperator *s = saleOf1500();
    std::thread finisher([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(Transaction::LockTimeoutMs + 1000));
        other->exec("commit");
    });
    tender(s, QStringLiteral("1500"));
    finisher.join();
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(invoicesWithKeys(), 1);
    EXPECT_EQ(cart(s)->topLevelItemCount(), 0);
    EXPECT_GE(PostingRetry::counters().lockTimeouts.load(), 1);
    EXPECT_GE(PostingRetry::counters().retries.load(), 1);
}

TEST_F(PostingFaultTest, TwoTillsSellingTheSameItemsInOppositeOrdersStoreEverySale)
{
    // Carts of the same bestsellers, one till's in the opposite order of the other's, posted at
    // the same moments: every sale is stored and no cashier is told anything.
    Recordset rs = query("select ID, Price from VwWhItem where WhID = 1 and Enabled = 1 and Price > 0 and IVAPercent = 0"
                         " and Price = round(Price, 2) order by ID limit 12");
    ASSERT_EQ(rs.recordCount(), 12);
    Sale forward;
    forward.accountId = AppContext.DefAccountID;
    forward.client = QStringLiteral("CLIENTE DE CAIXA");
    forward.userId = 2;
    forward.reference = QStringLiteral("ordem");
    forward.warehouseId = 1;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        SaleLine line;
        line.itemId = rs.value("ID").toInt();
        line.qty = Decimal::fromVariant(1);
        line.price = rs.decimal("Price");
        line.amount = line.price;
        forward.lines << line;
        forward.total += line.amount;
    }
    Sale backward = forward;
    // The second till's cart holds the same items in reverse order, so the two take the stock rows
    // in opposite orders unless the posting sorts them.
    std::reverse(backward.lines.begin(), backward.lines.end());
    QStringList cartItems;
    for (const SaleLine &line : forward.lines)
        cartItems << QString::number(line.itemId);
    const QString stockOfCart =
        QStringLiteral("select sum(Qty)::text from Wh_Item where WhID = 1 and ItemID in (%1)").arg(cartItems.join(QLatin1Char(',')));
    // The stock of the cart's items is summed once before the sales, so the drop can be checked
    // afterwards.
    const Decimal stockBefore = Decimal::fromVariant(scalar(Sql::text(stockOfCart)));

    constexpr int SalesEach = 15;
    PostingRetry::counters().reset();
    std::atomic<int> stored{0};
    // Each sale gets a fresh key and its own SalePosting; only Stored outcomes are counted.
    auto till = [&stored](Sale sale) {
        for (int i = 0; i < SalesEach; ++i) {
            sale.key = QUuid::createUuid();
            SalePosting posting;
            if (posting.post(sale).outcome == PostingResult::Outcome::Stored)
                ++stored;
        }
    };
    std::thread a(till, forward);
    std::thread b(till, backward);
    a.join();
    b.join();
    // All 30 sales are stored, and any retries happened without failing a sale.
    EXPECT_EQ(stored.load(), 2 * SalesEach);
    EXPECT_EQ(invoicesWithKeys(), 2 * SalesEach);
    EXPECT_EQ(PostingRetry::counters().deadlocks.load(), 0) << "the stock rows are taken in one order";
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    // Each sale moved its stock and was sealed and signed in the chain of its series.
    EXPECT_EQ(Decimal::fromVariant(scalar(Sql::text(stockOfCart))), stockBefore - Decimal::fromInt(2 * SalesEach * 12));
    // Every keyed header has both HashCode and Hash filled.
    EXPECT_EQ(scalar("select count(*) from Header where SaleKey is not null and (HashCode is null or Hash is null)").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from VwBrokenInvoiceSeal").toInt(), 0);
}
