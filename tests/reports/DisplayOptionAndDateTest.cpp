/*
 * Drives the invoice display-option dialog and the date selector through scripted modal dialogs
 * and checks what each produces. The fixture's expectPreview queues one PDF path and one preview
 * script per expected print preview, so every preview shown is exported and its text is added to a
 * list in the order the previews open. The first test checks which report name and parameterized
 * statement the form builds for each document kind and layout. The second prints real invoices
 * from the demo database and compares the exported texts. The date test checks the starting date,
 * the signal sent on OK or Enter, and that Escape sends nothing.
 */
#include "FrmInvoiceDisplayoption.h"
#include "FrmSelectDate.h"
#include "PdfText.h"
#include "TestDatabase.h"

#include <QAction>
#include <QDateEdit>
#include <QDir>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Fixture for tests that let the option dialog actually print; the PDFs live in out and are
// numbered by count.
class DisplayOptionTest : public DemoDbTest {
protected:
    /// A preview that writes what it shows to a PDF and keeps its text.
    void expectPreview(QStringList *shown)
    {
        // count is incremented before use, so the files are p1.pdf, p2.pdf and so on, and each
        // preview writes its own file.
        const QString pdf = QDir(out.path()).filePath(QStringLiteral("p%1.pdf").arg(++count));
        ui->files.push_back(pdf);
        // Captures by copy, so the script keeps pdf and the shown pointer after this method
        // returns; shown must outlive the form's run.
        ui->modalScripts.push_back([=](QDialog &dialog) {
            EXPECT_NE(qobject_cast<QPrintPreviewDialog *>(&dialog), nullptr);
            // The text is read right after the trigger, so the export has to have written the file
            // by the time trigger returns.
            dialog.findChild<QAction *>(QStringLiteral("ExportPdfAction"))->trigger();
            *shown << PdfText(pdf).simplified();
        });
    }

    QTemporaryDir out;
    int count = 0;
};

} // namespace

TEST(FrmInvoiceDisplayoption, ChoosesTheReportByDocumentKindAndLayout)
{
    TestUi ui;
    // Original without proforma picks A003 and a copy picks A002. Proforma picks PROFORMA whether
    // or not it is an original. The complex layout adds the _B suffix. Only proforma switches the
    // view to VwProforma.
    const struct {
        bool original, proforma, complex;
        const char *report;
        const char *view;
    } cases[] = {
        {true, false, false, "A003", "VwFullInvoice"}, {true, false, true, "A003_B", "VwFullInvoice"},
        {false, false, false, "A002", "VwFullInvoice"}, {false, false, true, "A002_B", "VwFullInvoice"},
        {true, true, false, "PROFORMA", "VwProforma"}, {false, true, true, "PROFORMA_B", "VwProforma"},
    };
    for (const auto &c : cases) {
        FrmInvoiceDisplayoption form;
        // Captures c by reference, which holds because the script runs inside form.Run in the same
        // loop iteration.
        ui.modalScripts.push_back([&](QDialog &dialog) {
            auto *simple = dialog.findChild<QRadioButton *>(QStringLiteral("OptSimple"));
            auto *complex = dialog.findChild<QRadioButton *>(QStringLiteral("OptComplex"));
            ASSERT_TRUE(simple && complex);
            EXPECT_TRUE(simple->isChecked()) << "Simple is chosen when the dialog opens";
            (c.complex ? complex : simple)->setChecked(true);
        });
        // 42 is the invoice ID and is expected back as the single bound value for $1.
        form.Run(42, c.original, c.proforma);
        EXPECT_EQ(form.reportName(), QString::fromLatin1(c.report));
        EXPECT_EQ(form.statement().statement(), QStringLiteral("select * from %1 where ID = $1").arg(QLatin1String(c.view)));
        EXPECT_EQ(form.statement().values(), (QList<QVariant>{42}));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Invoice Display Option"));
    }
}

TEST_F(DisplayOptionTest, OkShowsTheReportAndTheDialogStaysOpenForTheOtherLayout)
{
    // Uses an existing invoice from the demo data whose Note1 is not empty.
    const int invoice = scalar("select min(ID) from Header where Note1 <> ''").toInt();
    QStringList shown;
    bool stillOpen = false;
    FrmInvoiceDisplayoption form;
    // Clicks OK twice in the simple layout, then once in the complex layout. The three preview
    // scripts queued below answer those three previews, which open while this dialog is still
    // running.
    ui->modalScripts.push_back([&](QDialog &dialog) {
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("CmdOK"));
        ok->click();
        ok->click();
        dialog.findChild<QRadioButton *>(QStringLiteral("OptComplex"))->setChecked(true);
        ok->click();
        // Visibility is recorded before Escape, which then ends form.Run.
        stillOpen = dialog.isVisible();
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    expectPreview(&shown);
    expectPreview(&shown);
    expectPreview(&shown);
    form.Run(invoice, true, false);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(shown.size(), 3) << "pressing OK twice prints the same report twice";
    // The first print is the original, the second a copy of it.
    EXPECT_EQ(QString(shown[0]).replace(QStringLiteral("ORIGINAL"), QStringLiteral("2.ª via")), shown[1]);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("ORIGINAL")));
    EXPECT_TRUE(shown[2].contains(QStringLiteral("2.ª via")));
    EXPECT_FALSE(shown[0].contains(QStringLiteral("DADOS DO VEÍCULO")));
    EXPECT_TRUE(shown[2].contains(QStringLiteral("DADOS DO VEÍCULO")));
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    // Every queued script was used: one for the option dialog and three for the previews.
    EXPECT_TRUE(ui->modalScripts.empty());
}

TEST(FrmSelectDate, StartsAtTheBusinessDateAndReportsTheChosenDateOnOkOrEnter)
{
    TestUi ui;
    // AppContext is global, so it is reset here and again at the end to keep the business date
    // from leaking into other tests.
    AppContext.reset();
    AppContext.BusinessDate = QDate(2024, 3, 5);
    FrmSelectDate form;
    QSignalSpy spy(&form, &FrmSelectDate::SelectComplete);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Date Selector"));

    ui.modalScripts.push_back([](QDialog &dialog) {
        auto *dt = dialog.findChild<QDateEdit *>(QStringLiteral("Dt"));
        EXPECT_EQ(dt->date(), QDate(2024, 3, 5));
        // 29 Feb 2024 is a valid leap day that differs from the business date, so the signal must
        // carry the edited value.
        dt->setDate(QDate(2024, 2, 29));
        dialog.findChild<QPushButton *>(QStringLiteral("CmdOK"))->click();
        EXPECT_FALSE(dialog.isVisible());
    });
    form.Showdialog();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toDate(), QDate(2024, 2, 29));

    ui.modalScripts.push_back([](QDialog &dialog) {
        auto *dt = dialog.findChild<QDateEdit *>(QStringLiteral("Dt"));
        EXPECT_EQ(dt->date(), QDate(2024, 3, 5)) << "every opening starts at the business date";
        dt->setFocus();
        // Enter pressed inside the date edit must accept the dialog just as OK does.
        QTest::keyClick(dt, Qt::Key_Return);
    });
    form.Showdialog();
    // takeFirst emptied the spy earlier, so a count of one means exactly one new emission.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toDate(), QDate(2024, 3, 5));

    // Escape rejects the dialog, so no signal is expected.
    ui.modalScripts.push_back([](QDialog &dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    form.Showdialog();
    EXPECT_EQ(spy.count(), 0) << "Escape changes nothing";
    AppContext.reset();
}
