// The invoice editor where things go wrong or come from elsewhere: a form reused after a failed
// load, identifiers past the 16-bit range, a header without a number, a commit whose answer was
// lost, and a new invoice made of a stored proforma.
#include "FrmInvoiceEdit.h"
#include "FrmProformaView.h"
#include "InvoiceDesk.h"
#include "InvoiceTest.h"
#include "PostingKey.h"

#include <chrono>
#include <thread>

namespace {

// InvoiceFaultsTest adds to InvoiceTest's demo setup, where each test runs as the administrator on
// warehouse 1 and firstNewInvoice is taken before the test starts, helpers that either drive the
// editor's controls or build a draft for InvoiceDesk directly.
class InvoiceFaultsTest : public InvoiceTest {
protected:
    /// One line of 000420 (1500 Kz, exempt) paid in cash, then "S A L V A R"; the printed
    /// invoice's text lands in `printed` when one is expected.
    void writeAndSave(QDialog &e, const QString &code = QStringLiteral("000420"), QStringList *printed = nullptr)
    {
        child<QLineEdit>(&e, "TxtContact")->setText(QStringLiteral("JOAO"));
        child<QLineEdit>(&e, "TxtNote")->setText(QStringLiteral("Material"));
        // Each modal script is queued before the action that opens its dialog: the picker script
        // before Insert, and the preview script before Save. That way each script is waiting when
        // its dialog appears.
        expectPick(code, QStringLiteral("1"), QStringLiteral("1500"));
        press(child<QTreeWidget>(&e, "LV"), Qt::Key_Insert);
        // Paying exactly the 1500 of the single line leaves a zero balance, so the save is not
        // stopped as a credit sale or an overpayment.
        addPayment(e, 1, 0, QStringLiteral("1500"));
        // A preview script is queued only when the caller asks for the printed text. The
        // header-without-number test passes none, because nothing is stored there and no report
        // opens.
        if (printed)
            expectPreview(printed);
        child<QPushButton>(&e, "CmdSave")->click();
    }
    // firstNewInvoice was max(ID) + 1 before the test ran, so headers that were already stored are
    // not counted; only those this test added are.
    [[nodiscard]] int newInvoices() { return scalar(Sql() << "select count(*) from Header where ID >= " << firstNewInvoice).toInt(); }

    /// The draft the editor would post for one line of `item`.
    InvoiceDraft draftOf(qint32 item, const Decimal &price)
    {
        // This is the same invoice writeAndSave types: one line of quantity 1 and one payment of
        // type 1 with no bank account for the full price. It lets the desk be driven without a
        // form.
        InvoiceDraft d;
        d.accountId = 10;
        d.reference = QStringLiteral("JOAO");
        d.userId = 1;
        d.note = QStringLiteral("Material");
        d.jobId = 1;
        d.whId = 1;
        d.lines = {{item, Decimal(1), price}};
        d.payments = {{1, 0, price}};
        return d;
    }
};

// The same editor object is shown twice. The first time it loads a stored invoice; the second time
// it is given an ID that does not exist, and it must neither open nor keep anything from the first
// load.
TEST_F(InvoiceFaultsTest, AFormReusedAfterAFailedLoadOpensOnNothingAndTheProgramGoesOn)
{
    // The newest stored header exists in the demo data, so the first load succeeds and fills the
    // form.
    const qint32 stored = scalar("select max(ID) from Header").toInt();
    FrmInvoiceEdit editor;
    editor.setIsNew(false);
    editor.setInvoiceID(stored);
    // A filled TxtID proves that the form held an invoice before the failing load. That is what
    // makes the emptiness checks below meaningful.
    ui->modalScripts.push_back([](QDialog &e) { EXPECT_FALSE(child<QLineEdit>(&e, "TxtID")->text().isEmpty()); });
    editor.Showdialog();

    editor.setIsNew(false);
    editor.setInvoiceID(987654);
    editor.Showdialog(); // an unscripted modal would fail the test: the form must not open
    // Exactly one warning, carrying the missing ID and compared character for character as the
    // program words it.
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("A factura 987654 noa existe."), Ui::Icon::Warning, {}}}));
    // The failed load must leave endCount at zero.
    EXPECT_EQ(ui->endCount, 0);
    for (const char *box : {"TxtID", "TxtContact", "TxtNote"})
        EXPECT_TRUE(child<QLineEdit>(&editor, box)->text().isEmpty()) << box << ": nothing of the invoice before";
    // An index of -1 means the client combo box has no current item, so the first invoice's client
    // was cleared as well.
    EXPECT_EQ(child<QComboBox>(&editor, "CboClient")->currentIndex(), -1);
}

// 40000 is above 32767, the largest signed 16-bit value. Invoicing it shows that the ID passes
// through the picker, the line and the posting whole.
TEST_F(InvoiceFaultsTest, AnItemAboveTheSixteenBitRangeIsInvoicedLikeAnyOther)
{
    // Both the item and a stock row in warehouse 1 are needed; a stock of 10 covers the single
    // unit sold.
    exec("insert into Item (ID, Code, Name, Price, Cost, Enabled, TaxID) values (40000, 'BIG1', 'ITEM GRANDE', 1500, 50, 1, 2)");
    exec("insert into Wh_Item (WhID, ItemID, Qty, Cost, Price) values (1, 40000, 10, 50, 1500)");
    FrmInvoiceEdit editor;
    editor.setIsNew(true);
    QStringList printed;
    ui->modalScripts.push_back([&](QDialog &e) {
        writeAndSave(e, QStringLiteral("BIG1"), &printed);
        // Save being disabled after the click is how the script tells that the save went through.
        // The header test expects it enabled again when nothing was stored.
        EXPECT_FALSE(child<QPushButton>(&e, "CmdSave")->isEnabled()) << "saved";
    });
    editor.Showdialog();
    // On failure, the shown message texts are joined with '|' into the report.
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    // firstNewInvoice is the ID the new invoice received, so exactly one of its lines must carry
    // item 40000.
    EXPECT_EQ(scalar(Sql() << "select count(*) from InvoiceLine where InvoiceID = " << firstNewInvoice
                           << " and ItemID = 40000").toInt(), 1);
}

TEST_F(InvoiceFaultsTest, AHeaderAnsweredWithoutANumberIsSaidSoAndCanBeSavedAgain)
{
    // The real header procedure is moved aside and replaced by a body that does nothing, so
    // posting receives no invoice number back.
    exec("alter procedure POST_INVOICE_HEADER(integer, text, integer, text, integer, integer, integer, text, text, text, uuid)"
         " rename to POST_INVOICE_HEADER_AWAY");
    // The replacement keeps the same eleven argument types, with the last one defaulting to null.
    // Calls that pass ten or eleven arguments therefore both reach it.
    exec("create procedure POST_INVOICE_HEADER(integer, text, integer, text, integer, integer, integer, text, text, text,"
         " uuid default null) language plpgsql as $$ begin end $$");
    FrmInvoiceEdit editor;
    editor.setIsNew(true);
    ui->modalScripts.push_back([&](QDialog &e) {
        writeAndSave(e);
        EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QString::fromUtf8(InvoiceDesk::NoNumberMessage), Ui::Icon::Warning, {}}}));
        // Nothing was stored, so the form must let the user save again rather than lock as it does
        // after a success.
        EXPECT_TRUE(child<QPushButton>(&e, "CmdSave")->isEnabled()) << "nothing was stored: save again";
    });
    editor.Showdialog();
    EXPECT_EQ(newInvoices(), 0);
}

TEST_F(InvoiceFaultsTest, AnUnansweredCommitIsSettledBeforeTheNextSaveAndNeverStoredTwice)
{
    // Commits of payments sleep; the session is cut during the commit, and the server cannot be
    // asked at once either.
    exec("create function slow_commit() returns trigger language plpgsql as $$"
         " begin perform pg_sleep(5); return null; end $$");
    // A deferred constraint trigger runs at commit time. The five-second sleep therefore happens
    // inside the commit of the payments, after every row of the invoice was sent.
    exec("create constraint trigger slow_commit after insert on InvoicePayments"
         " deferrable initially deferred for each row execute function slow_commit()");
    // With SaleKeyInvoice renamed away, the desk's lookup of a posting key cannot answer until the
    // function is renamed back below.
    exec("alter function SaleKeyInvoice(uuid) rename to SaleKeyInvoiceAway");
    const QString db = databaseName;
    // The cutter polls every 50 ms, at most 200 times (about 10 s). It looks for a session of this
    // database waiting in pg_sleep, terminates it, and stops as soon as the count shows one was
    // found. This cuts the connection in the middle of the commit.
    std::thread cutter([db] {
        auto su = TestCluster::get().superConnect(db);
        for (int i = 0; i < 200; ++i) {
            PgResult r = su->exec(Sql() << "select count(pg_terminate_backend(pid)) from pg_stat_activity"
                                           " where datname = " << db << " and wait_event = 'PgSleep'");
            if (r.text(0, 0).toInt() > 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    InvoiceDesk desk;
    // The save blocks in the sleeping commit until the cutter kills its session, so it cannot
    // learn whether the invoice was stored.
    const PostingOutcome lost = desk.save(draftOf(420, Decimal(1500)));
    // The thread is joined before the test goes on; destroying a still-joinable std::thread would
    // end the process. The trigger is dropped so that later commits do not sleep.
    cutter.join();
    exec("drop trigger slow_commit on InvoicePayments");
    EXPECT_EQ(lost.state, PostingOutcome::State::Unknown);
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QString::fromUtf8(PostingKeys::UnknownMessage), Ui::Icon::Warning, {}}}));
    // An assertion rather than an expectation, because everything after this depends on a pending
    // key existing.
    ASSERT_TRUE(desk.hasPending());

    // While the server cannot say, nothing is saved.
    ui->messages.clear();
    // While the key lookup is still gone, the desk neither posts the new draft nor drops the
    // pending key. It answers Unknown again.
    EXPECT_EQ(desk.save(draftOf(420, Decimal(1500))).state, PostingOutcome::State::Unknown);
    EXPECT_EQ(newInvoices(), 0);

    // The invoice had been stored under its key after all: the next save finds it, says so, and
    // stores nothing more.
    exec("alter function SaleKeyInvoiceAway(uuid) rename to SaleKeyInvoice");
    // Calling the header procedure with the pending key stores a header exactly as if the lost
    // commit had landed under that key.
    exec(Sql() << "call POST_INVOICE_HEADER(10, 'JOAO', 1, 'Material', 1, 1, 1, null, null, null, "
               << desk.pendingKey().toString(QUuid::WithoutBraces) << "::uuid)");
    const qint32 stored = scalar("select max(ID) from Header").toInt();
    ui->messages.clear();
    // The desk now finds the header under its pending key. It reports that header's ID as Stored,
    // clears the pending key and does not post the draft; newInvoices staying at 1 proves this.
    const PostingOutcome settled = desk.save(draftOf(420, Decimal(1500)));
    EXPECT_EQ(settled.state, PostingOutcome::State::Stored);
    EXPECT_EQ(settled.documentId, stored);
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{PostingKeys::StoredMessage(stored), Ui::Icon::Information, {}}}));
    EXPECT_FALSE(desk.hasPending());
    EXPECT_EQ(newInvoices(), 1);
}

/// A stored proforma for HOTEL BAIA (a client account): 2 x 000420 at 1400, 3 x 000001 at 150.
class FacturarTest : public InvoiceFaultsTest {
protected:
    // Inserts a proforma header dated at the business date and takes its ID from "returning ID".
    // Its two detail rows are then added in one insert with two value tuples.
    qint32 proforma()
    {
        const qint32 id = scalar(Sql() << "insert into Proforma (Date, ClientName, Note, Note1) values ("
                                       << AppContext.BusinessDate << ", 'HOTEL BAIA', 'Obra do hotel', 'Entrega') returning ID")
                              .toInt();
        exec(Sql() << "insert into ProformaDetail (ProformaID, ItemID, Qty, Price) values (" << id << ", 420, 2, 1400), ("
                   << id << ", 1, 3, 150)");
        return id;
    }
};

TEST_F(FacturarTest, AProformaBecomesAnInvoiceWithItsClientAndLinesAndIsRecordedOnIt)
{
    const qint32 id = proforma();
    FrmInvoiceEdit editor;
    // FromProforma fills the editor before it is shown. It succeeds here because this proforma has
    // never been invoiced.
    ASSERT_TRUE(editor.FromProforma(id));
    QStringList printed;
    ui->modalScripts.push_back([&](QDialog &e) {
        EXPECT_EQ(child<QComboBox>(&e, "CboClient")->currentData().toInt(), 13) << "the account of that name";
        EXPECT_EQ(child<QLineEdit>(&e, "TxtContact")->text(), QStringLiteral("HOTEL BAIA"));
        EXPECT_EQ(child<QLineEdit>(&e, "TxtNote")->text(), QStringLiteral("Obra do hotel"));
        EXPECT_EQ(child<QLineEdit>(&e, "TxtNote1")->text(), QStringLiteral("Entrega"));
        auto *lv = child<QTreeWidget>(&e, "LV");
        ASSERT_EQ(lv->topLevelItemCount(), 2);
        QStringList second;
        for (int c = 0; c < 7; ++c)
            second << lv->topLevelItem(1)->text(c);
        // The columns read code, name, quantity, the catalogue price 155, the proforma price 150,
        // the tax 14 and the amount. The amount is 513 = 3 × 150 × 1.14, so the line is priced
        // from the proforma and not from the catalogue.
        EXPECT_EQ(second, (QStringList{"000001", "AGUA MINERAL 33CL", "3", "155", "150", "14", "513"}));
        // 2 × 1400 at no tax plus 513 gives 2800 + 513 = 3313.
        EXPECT_EQ(child<QLineEdit>(&e, "TxtFinalTotal")->text(), QStringLiteral("3,313.00"));
        addPayment(e, 1, 0, QStringLiteral("3313"));
        expectPreview(&printed);
        child<QPushButton>(&e, "CmdSave")->click();
    });
    editor.Showdialog();
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    Recordset h = query(Sql() << "select * from Header where ID = " << firstNewInvoice);
    ASSERT_EQ(h.recordCount(), 1);
    h.moveFirst();
    // The stored ProformaID is what a later FromProforma looks up to ask before invoicing the
    // proforma again.
    EXPECT_EQ(h.number(QStringLiteral("ProformaID")), id);
    EXPECT_EQ(h.number(QStringLiteral("AccountID")), 13);
    EXPECT_EQ(h.decimal(QStringLiteral("Total")), Decimal(3313));
    // The lines are ordered by line ID, so they appear in the order they were entered. Casting to
    // float8 drops trailing zeros, so 1400.00 prints as 1400.
    EXPECT_EQ(scalar(Sql() << "select string_agg(ItemID || 'x' || Qty::float8 || '@' || SellingPrice::float8, ' ' order by ID)"
                              " from InvoiceLine where InvoiceID = " << firstNewInvoice).toString(),
              QStringLiteral("420x2@1400 1x3@150"));

    // Invoicing it again is asked first; No leaves it.
    ui->answers = {false};
    // A fresh editor answers the queued "No" to the question and returns false without opening.
    FrmInvoiceEdit again;
    EXPECT_FALSE(again.FromProforma(id));
    // The question names the invoice made above, firstNewInvoice.
    EXPECT_EQ(ui->questions.value(0).text,
              QStringLiteral("Esta proforma ja foi facturada (factura %1).\r\nFacturar de novo?").arg(firstNewInvoice));
}

// For each set of rights the test opens the proforma browser, selects the proforma by the ID kept
// in column 0's UserRole, and clicks Facturar. Only the cases with opens set expect the editor.
TEST_F(FacturarTest, TheBrowsersFacturarNeedsTheRightsToMakeAndConfirmInvoices)
{
    const qint32 id = proforma();
    const struct {
        // The editor opens only with both make and confirm rights, or for an administrator
        // whatever the other two are.
        bool admin, make, confirm, opens;
    } cases[] = {
        {false, true, false, false},
        {false, false, true, false},
        {false, true, true, true},
        {true, false, false, true},
    };
    for (const auto &c : cases) {
        AppContext.IsAdmin = c.admin;
        AppContext.CanMakeInvoice = c.make;
        AppContext.CanConfirmOfficeInvoice = c.confirm;
        FrmProformaView view;
        view.Run();
        auto *lv = child<QTreeWidget>(&view, "LV");
        for (int i = 0; i < lv->topLevelItemCount(); ++i)
            if (lv->topLevelItem(i)->data(0, Qt::UserRole).toInt() == id)
                lv->setCurrentItem(lv->topLevelItem(i));
        ui->messages.clear();
        bool opened = false;
        // A script is queued only when the editor should open; it records whether the editor came
        // up holding the proforma's two lines.
        if (c.opens)
            ui->modalScripts.push_back([&](QDialog &e) {
                opened = child<QTreeWidget>(&e, "LV")->topLevelItemCount() == 2;
            });
        child<QPushButton>(&view, "CmdFacturar")->click();
        EXPECT_EQ(opened, c.opens) << c.admin << c.make << c.confirm;
        // A refusal shows exactly "Permission denied"; when the editor opens, no message is shown
        // at all.
        EXPECT_EQ(ui->texts(), c.opens ? QStringList() : QStringList{QStringLiteral("Permission denied")});
    }
}

} // namespace
