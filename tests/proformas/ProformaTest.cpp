// Proformas on the demo shop: totals as the server and the printed proforma give them, the save
// checks, insert, update and save-as-new in one transaction each, stored notes kept, and the
// browser's search and printing.
#include "../reports/PdfText.h"
#include "DbError.h"
#include "FrmProformaEdit.h"
#include "FrmProformaView.h"
#include "FrmMain.h"
#include "MainCommands.h"
#include "ProformaDocument.h"
#include "TestDatabase.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

namespace {

using Icon = Ui::Icon;

// Checks proformas in two ways. ProformaDocument is tested on its own for line totals rounded to
// the cent, for the document total as the sum of those rounded totals, and for the order of its
// save checks. The editor, the browser, ProformaStore and the main window are tested against the
// demo database, driven by queued modal scripts, by answers to questions and by a PDF export of
// the print preview. The fixture first removes the demo's own proformas, and linesOf turns a
// proforma's detail rows into one string in ID order for comparison. line builds a document line
// from text quantities and prices, dereferencing each parse unchecked.
ProformaLine line(int item, const char *qty, const char *price)
{
    ProformaLine l;
    l.itemId = item;
    l.qty = *Decimal::parse(QString::fromLatin1(qty));
    l.price = *Decimal::parse(QString::fromLatin1(price));
    return l;
}

TEST(ProformaDocumentTest, TheTotalIsTheSumOfThePrintedLineTotalsAndTheChecksComeInOrder)
{
    ProformaDocument doc;
    // 3 × 0.335 = 1.005 rounds to 1.01, and 0.5 × 1999.99 = 999.995 rounds to 1000.00. Rounding
    // the unrounded sum of 1002.005 would give 1002.01 instead of the 1002.02 the lines print.
    doc.lines = {line(1, "3", "0.335"), line(2, "3", "0.335"), line(3, "0.5", "1999.99")};
    EXPECT_EQ(doc.lines.at(0).total(), Decimal::fromUnits(101, 2)) << "1.005 to the cent, half away from zero";
    EXPECT_EQ(doc.total(), Decimal::fromUnits(100202, 2)) << "1.01 + 1.01 + 1000.00, as the lines print";
    EXPECT_EQ(ProformaDocument{}.total(), Decimal());
    // An item with IVA: the tax on the line's rounded net.
    ProformaLine taxed = line(4, "1.5", "0.99");
    taxed.rate = 14;
    EXPECT_EQ(taxed.figures(), (LineFigures{Decimal::fromUnits(149, 2), Decimal::fromUnits(21, 2), Decimal::fromUnits(170, 2)}));

    // The checks run client, then note, then lines. A fresh document fails on the client, a client
    // of blanks and an apostrophe still counts as none, and empty lines are reported only once the
    // client and note are set.
    EXPECT_EQ(doc.check(), QStringLiteral("Verifique o cliente"));
    doc.clientName = QStringLiteral("  ' ");
    EXPECT_EQ(doc.check(), QStringLiteral("Verifique o cliente"));
    doc.clientName = QStringLiteral("Hotel Baia");
    EXPECT_EQ(doc.check(), QStringLiteral("Escrever a nota"));
    doc.note = QStringLiteral("Geradores");
    EXPECT_EQ(doc.check(), std::nullopt);
    doc.lines.clear();
    EXPECT_EQ(doc.check(), QStringLiteral("O proforma esta vasia"));
}

/// The demo shop on its business day, as the administrator (who may type prices in the picker).
class ProformaTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        exec("call SetDate()");
        // With these rows gone, every Proforma row a test counts is one it wrote itself.
        tamper("delete from ProformaDetail; delete from Proforma"); // the demo's own, signed: removed past the server's rules
        today = scalar("select BusinessDate()").toDate();
        AppContext.BusinessDate = today;
        AppContext.UserID = 1;
        AppContext.IsAdmin = true;
    }
    template <class T> static T *child(QWidget &w, const char *name) { return w.findChild<T *>(QLatin1String(name)); }
    static QLineEdit *box(QWidget &w, const char *name) { return child<QLineEdit>(w, name); }
    static QTreeWidget *lines(QWidget &w) { return child<QTreeWidget>(w, "LvLines"); }
    /// Picks `code` in the back-office picker with a quantity and a price.
    void pickNext(const QString &code, const QString &qty, const QString &price)
    {
        // The script is only queued here; it runs when the next dialog opens, which is the picker
        // that the following CmdAddItem click shows.
        ui->modalScripts.push_back([code, qty, price](QDialog &d) {
            auto *search = box(d, "TxtItem");
            search->setText(code);
            QTest::keyClick(search, Qt::Key_Return);
            box(d, "TxtQty")->setText(qty);
            box(d, "TxtPrice")->setText(price);
            child<QPushButton>(d, "CmdOK")->click();
        });
    }
    /// The printed proforma's preview exported to PDF; its text lands in `text`.
    void expectPrinted(QString *text)
    {
        // The test UI is given the PDF path through ui->files. The script then requires a print
        // preview, triggers its PDF export and reads that file's text into text; its ASSERT ends
        // only the lambda.
        const QString pdf = QDir(programFolder.path()).filePath(QStringLiteral("proforma.pdf"));
        ui->files.push_back(pdf);
        ui->modalScripts.push_back([pdf, text](QDialog &dialog) {
            ASSERT_NE(qobject_cast<QPrintPreviewDialog *>(&dialog), nullptr) << "not printed";
            dialog.findChild<QAction *>(QStringLiteral("ExportPdfAction"))->trigger();
            *text = PdfText(pdf);
        });
    }
    qint32 storeProforma(const QDate &date, const QString &client, const QString &note)
    {
        // Every stored proforma has the same three extra notes and two lines: item 1 at 2 × 155
        // and item 420 at 1.5 × 1500. That gives 310 plus 43.40 IVA plus 2250, which is 2,603.40.
        Sql sql;
        sql << "insert into Proforma (Date, ClientName, Note, Note1, Note2, Note3) values (" << date << ", " << client
            << ", " << note << ", 'Validade 30 dias', 'Entrega em Luanda', 'Pagamento 50%') returning ID";
        const qint32 id = scalar(sql).toInt();
        Sql lines;
        lines << "insert into ProformaDetail (ProformaID, ItemID, Qty, Price) values (" << id << ", 1, 2, 155), (" << id
              << ", 420, 1.5, 1500)";
        exec(lines);
        return id;
    }
    QString linesOf(qint32 id)
    {
        // coalesce turns a proforma without lines into an empty string instead of null.
        Sql sql;
        sql << "select coalesce(string_agg(ItemID || 'x' || Qty::text || '@' || Price::text, ',' order by ID), '') "
               "from ProformaDetail where ProformaID = " << id;
        return scalar(sql).toString();
    }
    QDate today;
};

TEST_F(ProformaTest, ANewProformaIsCheckedSavedWithItsLinesAndPrintedWithTheTotalOnScreen)
{
    FrmProformaEdit editor;
    QSignalSpy saved(&editor, &FrmProformaEdit::SaveComplete);
    QString printed, shown;
    // The first question is answered No and the second Yes.
    ui->answers = {false, true};
    ui->modalScripts.push_back([&](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("EDITAR PROFORMA"));
        EXPECT_FALSE(child<QPushButton>(d, "CmdSaveAs")->isVisible());
        EXPECT_EQ(box(d, "TxtTotal")->text(), QStringLiteral("0.00"));
        // Three saves fail in check order (a blank client, then a missing note, then no lines),
        // and each only raises a warning.
        box(d, "TxtCliente")->setText(QStringLiteral("   "));
        child<QPushButton>(d, "CmdSave")->click();
        box(d, "TxtCliente")->setText(QStringLiteral("Hotel d'Baia"));
        child<QPushButton>(d, "CmdSave")->click();
        box(d, "TxtNote")->setText(QStringLiteral("Material de limpeza"));
        child<QPushButton>(d, "CmdSave")->click();
        EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Verifique o cliente", Icon::Warning, {}},
                                                        {"Escrever a nota", Icon::Warning, {}},
                                                        {"O proforma esta vasia", Icon::Warning, {}}}));
        // The same item twice gives two lines; fractions of a cent add up before rounding.
        for (int i = 0; i < 2; ++i) {
            // Picking the same item twice makes two lines of 3 × 0.335 = 1.005, each shown as
            // 1.01. With 2 × 1500 = 3000 plus 420 IVA, the total is 1.01 + 1.01 + 3420.00 =
            // 3,422.02.
            pickNext(QStringLiteral("000420"), QStringLiteral("3"), QStringLiteral("0.335"));
            child<QPushButton>(d, "CmdAddItem")->click();
        }
        pickNext(QStringLiteral("000001"), QStringLiteral("2"), QStringLiteral("1500"));
        child<QPushButton>(d, "CmdAddItem")->click();
        QTreeWidget *lv = lines(d);
        ASSERT_EQ(lv->topLevelItemCount(), 3);
        EXPECT_EQ(lv->topLevelItem(0)->text(2), QStringLiteral("3"));
        EXPECT_EQ(lv->topLevelItem(0)->text(3), QStringLiteral("0.335"));
        EXPECT_EQ(lv->topLevelItem(0)->text(4), QStringLiteral("0")) << "000420 is exempt";
        EXPECT_EQ(lv->topLevelItem(0)->text(5), QStringLiteral("1.01"));
        EXPECT_EQ(lv->topLevelItem(2)->text(4), QStringLiteral("14")) << "000001 carries its IVA";
        EXPECT_EQ(lv->topLevelItem(2)->text(5), QStringLiteral("3420.00"));
        shown = box(d, "TxtTotal")->text();
        EXPECT_EQ(shown, QStringLiteral("3,422.02")) << "the sum of the lines as they show";
        box(d, "TxtNote2")->setText(QStringLiteral("Entrega 'amanha'"));

        child<QPushButton>(d, "CmdSave")->click(); // "Are you sure ?" No
        EXPECT_TRUE(d.isVisible());
        // The printing script is queued only after the refused save, so that save does not consume
        // it.
        expectPrinted(&printed);
        child<QPushButton>(d, "CmdSave")->click();
        EXPECT_FALSE(d.isVisible());
    });
    editor.Showdialog();
    EXPECT_EQ(ui->questions.at(0).text, QStringLiteral("Are you sure ?"));
    ASSERT_EQ(saved.count(), 1);
    // SaveComplete carries the new proforma's ID as its first argument.
    const qint32 id = saved.at(0).at(0).toInt();
    Recordset p = query("select * from Proforma");
    ASSERT_EQ(p.recordCount(), 1);
    EXPECT_EQ(p.value("ID").toInt(), id);
    EXPECT_EQ(p.text("ClientName"), QStringLiteral("Hotel d'Baia")) << "stored as typed";
    EXPECT_EQ(p.text("Note2"), QStringLiteral("Entrega 'amanha'"));
    EXPECT_EQ(p.value("Date").toDate(), today);
    // The server keeps quantities to four decimals and prices to six, as the expected text shows.
    EXPECT_EQ(linesOf(id), QStringLiteral("420x3.0000@0.335000,420x3.0000@0.335000,1x2.0000@1500.000000"));
    Sql total;
    total << "select dbo.Fn_Proforma_Total(" << id << ")";
    // The server's total function must give the same figure the editor showed and the printout
    // carries.
    EXPECT_EQ(Decimal::fromVariant(scalar(total)).toAmountText(), shown);
    EXPECT_TRUE(printed.contains(shown)) << printed.toStdString();
}

TEST_F(ProformaTest, SavingAStoredProformaIssuesTheChangesAsANewOneWithItsNotesOnTheBusinessDate)
{
    const qint32 id = storeProforma(today.addDays(-10), QStringLiteral("Empresa Alfa"), QStringLiteral("Pecas"));
    FrmProformaEdit editor;
    // An ID set before Showdialog opens that stored proforma, which is why CmdSaveAs is visible.
    editor.setProformaID(id);
    ui->answers = {true};
    ui->modalScripts.push_back([&](QDialog &d) {
        EXPECT_TRUE(child<QPushButton>(d, "CmdSaveAs")->isVisible());
        EXPECT_EQ(box(d, "TxtCliente")->text(), QStringLiteral("Empresa Alfa"));
        EXPECT_EQ(box(d, "TxtNote1")->text(), QStringLiteral("Validade 30 dias"));
        ASSERT_EQ(lines(d)->topLevelItemCount(), 2);
        EXPECT_EQ(lines(d)->topLevelItem(1)->text(1).left(7), QStringLiteral("PIMENTO"));
        EXPECT_EQ(box(d, "TxtTotal")->text(), QStringLiteral("2,603.40")) << "310 + 43.40 IVA, and 2250 exempt";
        // Remove the first line.
        lines(d)->setCurrentItem(lines(d)->topLevelItem(0));
        QTest::keyClick(lines(d), Qt::Key_Delete);
        EXPECT_EQ(box(d, "TxtTotal")->text(), QStringLiteral("2,250.00"));
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible()) << "no Esc on this form";
        ui->modalScripts.push_back([](QDialog &) {}); // the printed proforma
        child<QPushButton>(d, "CmdSave")->click();
    });
    editor.Showdialog();
    EXPECT_EQ(ui->questions.at(0).text, QStringLiteral("Save changes to this proforma ?"));
    // The proforma the client holds is signed and stays as issued; the changes are a new one.
    Recordset p = query("select * from Proforma order by ID");
    ASSERT_EQ(p.recordCount(), 2);
    // In ID order, the first row is the stored proforma with its date and lines unchanged. The
    // second is the new one, on the business date, with the notes carried over, a non-empty Hash
    // and only the remaining line.
    p.moveFirst();
    EXPECT_EQ(p.value("Date").toDate(), today.addDays(-10));
    EXPECT_EQ(linesOf(id), QStringLiteral("1x2.0000@155.000000,420x1.5000@1500.000000"));
    p.moveNext();
    const qint32 issued = p.value("ID").toInt();
    EXPECT_EQ(p.value("Date").toDate(), today);
    EXPECT_EQ(p.text("Note1"), QStringLiteral("Validade 30 dias"));
    EXPECT_EQ(p.text("Note3"), QStringLiteral("Pagamento 50%"));
    EXPECT_FALSE(p.text("Hash").isEmpty());
    EXPECT_EQ(linesOf(issued), QStringLiteral("420x1.5000@1500.000000"));
}

TEST_F(ProformaTest, SaveAsNewLeavesTheOriginalAndTheBrowserListsBoth)
{
    const qint32 id = storeProforma(today, QStringLiteral("Hotel Baia"), QStringLiteral("Quartos"));
    FrmProformaView view;
    view.Run();
    auto *lv = child<QTreeWidget>(view, "LV");
    ASSERT_EQ(lv->topLevelItemCount(), 1);
    // Column 4 of the browser shows the proforma's total as amount text.
    EXPECT_EQ(lv->topLevelItem(0)->text(4), QStringLiteral("2,603.40"));
    lv->setCurrentItem(lv->topLevelItem(0));
    ui->answers = {true};
    // This script runs in the editor that the double click opens; the empty one after it takes the
    // printed copy.
    ui->modalScripts.push_back([](QDialog &d) {
        box(d, "TxtCliente")->setText(QStringLiteral("Hotel Baia II"));
        child<QPushButton>(d, "CmdSaveAs")->click();
    });
    ui->modalScripts.push_back([](QDialog &) {}); // the printed copy
    emit lv->itemDoubleClicked(lv->topLevelItem(0), 0);
    EXPECT_EQ(ui->questions.at(0).text, QStringLiteral("Are you sure that you want to save this proforma as a new one?"));
    // Both proformas carry today's date, so the search the browser runs again after the save lists
    // the copy as well.
    EXPECT_EQ(lv->topLevelItemCount(), 2) << "searched again";
    Sql original;
    original << "select ClientName from Proforma where ID = " << id;
    EXPECT_EQ(scalar(original).toString(), QStringLiteral("Hotel Baia"));
    const qint32 copy = scalar("select max(ID) from Proforma").toInt();
    EXPECT_NE(copy, id);
    EXPECT_EQ(linesOf(copy), linesOf(id));
    EXPECT_EQ(linesOf(id), QStringLiteral("1x2.0000@155.000000,420x1.5000@1500.000000"));
}

TEST_F(ProformaTest, AFailurePartOfTheWayLeavesNoHalfProforma)
{
    const qint32 id = storeProforma(today.addDays(-2), QStringLiteral("Clinica"), QStringLiteral("Equipamento"));
    ProformaDocument doc;
    doc.clientName = QStringLiteral("Outro");
    doc.note = QStringLiteral("Nota");
    // Item 999999 is not in the demo, so the store fails partway through the lines.
    doc.lines = {line(1, "1", "10"), line(999999, "1", "10")}; // the second item does not exist
    QString error;
    // Insert and Update return 0 and set an error text on failure. The counts of one proforma and
    // two detail rows are the ones storeProforma left, so nothing of the failed insert remains.
    EXPECT_EQ(ProformaStore::Insert(doc, today, error), 0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(scalar("select count(*) from Proforma").toInt(), 1);
    EXPECT_EQ(scalar("select count(*) from ProformaDetail").toInt(), 2);

    error.clear();
    // The failed update leaves the stored client, date and lines as they were.
    EXPECT_EQ(ProformaStore::Update(id, doc, today, error), 0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(scalar("select ClientName from Proforma").toString(), QStringLiteral("Clinica"));
    EXPECT_EQ(scalar("select Date from Proforma").toDate(), today.addDays(-2));
    EXPECT_EQ(linesOf(id), QStringLiteral("1x2.0000@155.000000,420x1.5000@1500.000000"));

    // Through the editor: the refusal is shown and the form stays open.
    FrmProformaEdit editor;
    editor.setProformaID(id);
    ui->answers = {true};
    // A line the server refuses after the new proforma's row was written.
    exec("alter table ProformaDetail add constraint no_more check (Qty < 2) not valid");
    ui->modalScripts.push_back([](QDialog &d) {
        child<QPushButton>(d, "CmdSave")->click();
        EXPECT_TRUE(d.isVisible());
    });
    editor.Showdialog();
    // The refusal reaches the user as one warning, and the stored proforma's lines are untouched.
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_EQ(ui->messages.at(0).icon, Icon::Warning);
    EXPECT_EQ(linesOf(id), QStringLiteral("1x2.0000@155.000000,420x1.5000@1500.000000"));
}

TEST_F(ProformaTest, TheSearchTextOutranksTheDatesAndPrintingOffersTheLayouts)
{
    storeProforma(today.addDays(-40), QStringLiteral("Restaurante O Mar"), QStringLiteral("Cozinha"));
    storeProforma(today, QStringLiteral("Escola"), QStringLiteral("Carteiras do mar"));
    storeProforma(today, QStringLiteral("Joao"), QStringLiteral("Pneus"));
    FrmProformaView view;
    view.Run();
    auto *lv = child<QTreeWidget>(view, "LV");
    // Only today's two proformas show at first; the one from 40 days back is outside the default
    // dates.
    EXPECT_EQ(lv->topLevelItemCount(), 2);
    box(view, "TxtSearch")->setText(QStringLiteral("mar"));
    // A search text ignores the dates and matches client or description without regard to case, so
    // "mar" finds both Restaurante O Mar and the note Carteiras do mar.
    QTest::keyClick(box(view, "TxtSearch"), Qt::Key_Return);
    ASSERT_EQ(lv->topLevelItemCount(), 2) << "any date, client or description";
    EXPECT_EQ(lv->topLevelItem(0)->text(2), QStringLiteral("Restaurante O Mar"));
    // A text of blanks and apostrophes counts as empty, so the dates apply again.
    box(view, "TxtSearch")->setText(QStringLiteral(" '' "));
    QTest::keyClick(box(view, "TxtSearch"), Qt::Key_Return);
    EXPECT_EQ(lv->topLevelItemCount(), 2) << "blanks and apostrophes search by date";

    view.PrintProforma(); // nothing selected: nothing happens
    lv->setCurrentItem(lv->topLevelItem(0));
    // With ShowComplexInvoiceOption set, printing first asks for a layout; the script only records
    // that dialog's title.
    AppContext.ShowComplexInvoiceOption = true;
    QString title;
    ui->modalScripts.push_back([&](QDialog &d) { title = d.windowTitle(); });
    view.PrintProforma();
    EXPECT_EQ(title, QStringLiteral("Invoice Display Option"));
    // Without that option the print preview opens directly for the selected first row, Escola's.
    AppContext.ShowComplexInvoiceOption = false;
    QString printed;
    expectPrinted(&printed);
    view.PrintProforma();
    EXPECT_TRUE(printed.contains(QStringLiteral("Escola"))) << printed.toStdString();
}

} // namespace

namespace {

TEST_F(ProformaTest, TheMainWindowOpensTheBrowserWhoseNewNeedsNoRight)
{
    // The command registry is cleared before and after the test, so the registration made here
    // does not outlast it.
    MainCommands::Clear();
    MainCommands::Register(QString::fromLatin1(MainCommands::ProformaView), [] { FrmProformaView::Open(); });
    // With neither admin nor invoice rights, the toolbar still opens the browser, and NEW then
    // opens the editor without any message.
    AppContext.IsAdmin = false;
    AppContext.CanMakeInvoice = false;
    {
        FrmMain main;
        main.TB_ButtonClick(QStringLiteral("PROFORMA"));
        QMdiSubWindow *window = main.MdiArea->currentSubWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->widget()->objectName(), QStringLiteral("FrmProformaView"));
        EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint) << "no control box";
        QString opened;
        ui->modalScripts.push_back([&](QDialog &d) { opened = d.windowTitle(); });
        // NEW acts on the browser, the MDI area's current window, and opens the editor; the script
        // records the editor's title.
        main.TB_ButtonClick(QStringLiteral("NEW"));
        EXPECT_EQ(opened, QStringLiteral("EDITAR PROFORMA"));
        EXPECT_TRUE(ui->messages.isEmpty());
    }
    MainCommands::Clear();
}

} // namespace

namespace {

TEST_F(ProformaTest, AProformaThatCannotBeReadIsSaidSoAndTheEditorDoesNotOpen)
{
    FrmProformaEdit editor;
    // No proforma has this ID, so loading fails before anything opens. The result is one warning,
    // and endCount stays 0.
    editor.setProformaID(987654);
    editor.Showdialog();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("O proforma 987654 noa existe."), Ui::Icon::Warning, {}}}));
    EXPECT_EQ(ui->endCount, 0) << "the program goes on";
}

} // namespace

namespace {

TEST_F(ProformaTest, TheServerRefusesAProformaLineWithoutAPriceOrAQuantity)
{
    // The proforma row is written directly, so each line insert below meets only the server's own
    // checks.
    const qint32 id = scalar(Sql() << "insert into Proforma (Date, ClientName, Note) values (" << AppContext.BusinessDate
                                   << ", 'X', 'Y') returning ID").toInt();
    const struct {
        const char *qty, *price;
        const char *refusal; // null: stored
    } cases[] = {
        {"1", "-5", "Preco invalido."},
        {"1", "0", "Preco invalido."},
        {"0", "10", "Quantidade invalida."},
        {"-2", "10", "Quantidade invalida."},
        {"0.5", "0.01", nullptr},
    };
    for (const auto &c : cases) {
        QString refusal;
        try {
            // A refused insert throws DbError, whose message is the server's text; a stored line
            // leaves refusal empty.
            exec(Sql() << "insert into ProformaDetail (ProformaID, ItemID, Qty, Price) values (" << id << ", 1, "
                       << QString::fromLatin1(c.qty) << "::numeric, " << QString::fromLatin1(c.price) << "::numeric)");
        } catch (const DbError &e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, c.refusal ? QString::fromLatin1(c.refusal) : QString()) << c.qty << " x " << c.price;
    }
    // Of all the cases, only the 0.5 × 0.01 line was stored.
    EXPECT_EQ(scalar(Sql() << "select count(*) from ProformaDetail where ProformaID = " << id).toInt(), 1);
}

} // namespace
