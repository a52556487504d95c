/*
 * Checks the corrections the invoice browser offers on an issued invoice: client name, date, job,
 * warehouse, reversal, reprint and credit note. The fixture finds the demo's last type-1 invoice
 * dated the day before the business date and opens the browser. show lists that invoice alone and
 * selects it, which every action here needs first. Each change is checked in Header, in the
 * InvoiceCorrection rows read through audit, and against VwBrokenInvoiceSeal, whose count must
 * stay zero after allowed corrections. Dialogs, prompts, answers and previews are scripted on ui
 * before the call that opens them.
 */
#include "FrmCreditNote.h"
#include "FrmInvoiceView.h"
#include "InvoiceListModel.h"
#include "InvoiceTest.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>

namespace {

/// Corrections on the demo's office invoice of yesterday and a sale of today.
class InvoiceCorrectionsTest : public InvoiceTest {
protected:
    void SetUp() override
    {
        InvoiceTest::SetUp();
        // This is the greatest ID among that day's type-1 invoices. If the demo has none,
        // ASSERT_GT fails the setup and the test body does not run.
        yesterday = scalar(Sql("select max(ID) from Header where InvoiceTypeID = 1 and Date = ")
                           << AppContext.BusinessDate.addDays(-1)).toInt();
        ASSERT_GT(yesterday, 0);
        view = std::make_unique<FrmInvoiceView>();
        view->Showdialog();
    }
    void TearDown() override
    {
        view.reset();
        InvoiceTest::TearDown();
    }
    /// Lists exactly invoice `id` and selects it.
    void show(int id)
    {
        // ChkDe is unchecked so the numeric text selects exactly that number, instead of matching
        // it as a substring within a date range.
        if (child<QCheckBox>(view.get(), "ChkDe")->isChecked())
            child<QCheckBox>(view.get(), "ChkDe")->click();
        child<QLineEdit>(view.get(), "TxtNote")->setText(QString::number(id));
        // A fatal assertion here returns only from show; the calling test carries on.
        ASSERT_EQ(view->Model()->rowCount(), 1);
        child<QTableView>(view.get(), "LV")->selectRow(0);
    }
    QString cell(int column) const { return view->Model()->Text(0, column); }
    QString audit(int id)
    {
        // Each audit row becomes Field:old>new:user, with - for a null value and ? for a null
        // user, and rows are joined by spaces in ID order. One name change reads
        // ContactName:A>B:1. With no rows the aggregate is null and compares equal to an empty
        // QString.
        return scalar(Sql("select string_agg(Field || ':' || coalesce(OldValue, '-') || '>' || coalesce(NewValue, '-') || ':'"
                          " || coalesce(UserID::text, '?'), ' ' order by ID) from InvoiceCorrection where InvoiceID = ") << id)
            .toString();
    }
    // Counts the rows VwBrokenInvoiceSeal reports; 0 is expected after every allowed correction.
    int brokenSeals() { return scalar("select count(*) from VwBrokenInvoiceSeal").toInt(); }

    int yesterday = 0;
    std::unique_ptr<FrmInvoiceView> view;
};

TEST_F(InvoiceCorrectionsTest, TheClientNameIsCorrectedWithoutApostrophesAndAudited)
{
    show(yesterday);
    const QString before = cell(InvoiceListModel::ColContacto);
    // Three answers for three prompts. An empty string cancels and the current name changes
    // nothing, so neither writes an audit row. The third, given through the menu option, is
    // trimmed and loses its apostrophe, so " O'Neil Lda " is stored as ONeil Lda.
    ui->inputs = {QString(), before, QStringLiteral(" O'Neil Lda ")};
    view->ChangeClientName(); // cancelled
    view->ChangeClientName(); // unchanged
    EXPECT_EQ(audit(yesterday), QString()) << "nothing sent";
    view->RunOption(QStringLiteral("MnuChangeClientName"));
    EXPECT_EQ(ui->prompts, (QStringList{"Type new client name:", "Type new client name:", "Type new client name:"}));
    EXPECT_EQ(cell(InvoiceListModel::ColContacto), QStringLiteral("ONeil Lda"));
    EXPECT_EQ(scalar(Sql("select ContactName from Header where ID = ") << yesterday).toString(), QStringLiteral("ONeil Lda"));
    EXPECT_EQ(audit(yesterday), QStringLiteral("ContactName:%1>ONeil Lda:1").arg(before));
    EXPECT_EQ(brokenSeals(), 0);
    // Sixty characters exceed ContactName's 50. The update fails with a warning, and the listed
    // name stays as before.
    ui->inputs = {QString(60, QLatin1Char('X'))}; // longer than the column
    view->ChangeClientName();
    EXPECT_EQ(ui->messages.last(), (TestUi::Message{QStringLiteral("Update Client Failed."), Ui::Icon::Warning, {}}));
    EXPECT_EQ(cell(InvoiceListModel::ColContacto), QStringLiteral("ONeil Lda"));
}

TEST_F(InvoiceCorrectionsTest, OnlyAnAdministratorMovesTheDateAndTheSealChainStillVerifies)
{
    show(yesterday);
    ASSERT_EQ(brokenSeals(), 0);
    AppContext.IsAdmin = false;
    view->ChangeDate(); // no dialog: an unscripted one would fail the test
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Permission denied."), Ui::Icon::Warning, {}}}));

    AppContext.IsAdmin = true;
    const QDate moved = AppContext.BusinessDate.addDays(30); // even a future date
    // The issue timestamp is read as text before the move, so it can be compared exactly
    // afterwards.
    const QString issued = scalar(Sql("select Inv_Date_Time::text from Header where ID = ") << yesterday).toString();
    ui->modalScripts.push_back([&](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Date Selector"));
        child<QDateEdit>(&d, "Dt")->setDate(moved);
        // Return closes the dialog with the chosen date.
        QTest::keyClick(&d, Qt::Key_Return);
    });
    view->RunOption(QStringLiteral("mnuChangeDate"));
    EXPECT_EQ(scalar(Sql("select Date from Header where ID = ") << yesterday).toDate(), moved);
    EXPECT_EQ(scalar(Sql("select Inv_Date_Time::text from Header where ID = ") << yesterday).toString(), issued)
        << "the moment of issue stays";
    EXPECT_EQ(cell(InvoiceListModel::ColData), moved.toString(QStringLiteral("dd/MM/yyyy")));
    // The audit row holds the old date, the day before the business date, and the new one, both in
    // ISO form, set by user 1.
    EXPECT_EQ(audit(yesterday), QStringLiteral("Date:%1>%2:1")
                                    .arg(AppContext.BusinessDate.addDays(-1).toString(Qt::ISODate), moved.toString(Qt::ISODate)));
    EXPECT_EQ(brokenSeals(), 0) << "the date is not sealed";
    // A change the corrections do not allow (the total) still breaks the chain.
    tamper(Sql("update Header set Total = Total + 1 where ID = ") << yesterday);
    // tamper changes the row outside the corrections, so at least one broken seal must now be
    // counted.
    EXPECT_GE(brokenSeals(), 1);
}

TEST_F(InvoiceCorrectionsTest, JobAndWarehouseMoveOnlyOnTheBusinessDate)
{
    show(yesterday);
    // On a day before the business date the change is refused. The dialog stays open after OK
    // until Cancel closes it, one warning is shown, and no audit row is written.
    ui->modalScripts.push_back([&](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Modar job"));
        auto *job = child<QComboBox>(&d, "CboJob");
        job->setCurrentIndex(job->findData(2));
        child<QPushButton>(&d, "CmdOK")->click();
        EXPECT_TRUE(d.isVisible()) << "stays open until Cancel";
        child<QPushButton>(&d, "CmdCancel")->click();
    });
    view->ChangeJob();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Noa tem permissaos."), Ui::Icon::Warning, {}}}));
    EXPECT_EQ(audit(yesterday), QString());

    // Today's invoice: the job and the warehouse move, and the goods with it.
    AppContext.BusinessDate = AppContext.BusinessDate.addDays(-1);
    ui->messages.clear();
    // stock sums Wh_Item quantities of the invoice's first item in one warehouse, giving 0 when
    // there is no row. It is read as text, so any change in quantity shows.
    const QString item = scalar(Sql("select min(ItemID) from InvoiceLine where InvoiceID = ") << yesterday).toString();
    const auto stock = [&](int wh) {
        return scalar(Sql("select coalesce(sum(Qty), 0) from Wh_Item where WhID = ") << wh << " and ItemID = " << item.toInt())
            .toString();
    };
    const QString before2 = stock(2);
    ui->modalScripts.push_back([&](QDialog &d) {
        auto *job = child<QComboBox>(&d, "CboJob");
        job->setCurrentIndex(job->findData(2));
        child<QPushButton>(&d, "CmdOK")->click();
    });
    view->ChangeJob();
    EXPECT_EQ(cell(InvoiceListModel::ColJob), QStringLiteral("OFICINA"));
    // The Nav dialog opens on warehouse 1. OK with no choice warns and keeps the dialog open;
    // choosing warehouse 2 then completes the move.
    ui->modalScripts.push_back([&](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Alterar Nav"));
        auto *nav = child<QComboBox>(&d, "CboNav");
        EXPECT_EQ(nav->currentData().toInt(), 1);
        nav->setCurrentIndex(-1);
        child<QPushButton>(&d, "CmdOK")->click();
        nav->setCurrentIndex(nav->findData(2));
        child<QPushButton>(&d, "CmdOK")->click();
    });
    view->RunOption(QStringLiteral("MnuChangeNav"));
    // The messages come in order: the job change's confirmation, the warning for the empty choice,
    // and the warehouse change's confirmation. The earlier refusal is gone because the list was
    // cleared before the job change.
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Ja... "), Ui::Icon::Information, {}},
                                                    {QStringLiteral("Selectiona nav."), Ui::Icon::Warning, {}},
                                                    {QStringLiteral("Ja... "), Ui::Icon::Information, {}}}));
    EXPECT_EQ(cell(InvoiceListModel::ColArmazem), QStringLiteral("LOJA VIANA"));
    EXPECT_NE(stock(2), before2) << "the goods left the new warehouse";
    // Both moves are audited by user 1 in ID order: job 4 to 2, then warehouse 1 to 2.
    EXPECT_EQ(audit(yesterday), QStringLiteral("JobID:4>2:1 WhID:1>2:1"));
    EXPECT_EQ(brokenSeals(), 0);
}

TEST_F(InvoiceCorrectionsTest, AReversalNeedsTheReturnTypeAndPrintsTheReturn)
{
    show(yesterday);
    // Without the user's right to invoice type 2, the reversal is refused before any question is
    // asked.
    exec("delete from User_InvoiceType where InvoiceTypeID = 2");
    view->ReverseSale();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Noa tem privilige."), Ui::Icon::Warning, {}}}));
    EXPECT_TRUE(ui->questions.isEmpty()) << "refused before the question";
    // With the right back but CanMakeInvoice off, a second refusal is added, so the list holds two
    // messages.
    AppContext.CanMakeInvoice = false;
    exec("insert into User_InvoiceType (UserID, InvoiceTypeID) values (1, 2)");
    view->ReverseSale();
    EXPECT_EQ(ui->messages.size(), 2);
    AppContext.CanMakeInvoice = true;

    // A false answer to the confirmation creates no Header row pointing back through ReversesID.
    ui->answers = {false};
    view->ReverseSale();
    EXPECT_EQ(ui->questions.last(), (TestUi::Message{QStringLiteral("Fazer dev. de este factura?"), Ui::Icon::Question, {}}));
    EXPECT_EQ(scalar(Sql("select count(*) from Header where ReversesID = ") << yesterday).toInt(), 0);

    ui->answers = {true};
    QStringList printed;
    // The preview capture is queued before the menu call, so the return printed on issue lands in
    // printed.
    expectPreview(&printed);
    view->RunOption(QStringLiteral("MnuReverseInv"));
    const int ret = scalar(Sql("select ID from Header where ReversesID = ") << yesterday).toInt();
    ASSERT_GT(ret, 0);
    // The reversal carries the same Total as the invoice it reverses, compared as text.
    EXPECT_EQ(scalar(Sql("select Total from Header where ID = ") << ret).toString(),
              scalar(Sql("select Total from Header where ID = ") << yesterday).toString());
    ASSERT_EQ(printed.size(), 1);
    const QString code = scalar(Sql("select CodigoSystema from Header where ID = ") << ret).toString();
    EXPECT_TRUE(printed[0].contains(code)) << printed[0].toStdString();
    // Just issued: the credit note's original, under its own title.
    EXPECT_TRUE(printed[0].contains(QStringLiteral("NOTA DE CRÉDITO"))) << printed[0].toStdString();
    EXPECT_TRUE(printed[0].contains(QStringLiteral("ORIGINAL")));
    EXPECT_FALSE(printed[0].contains(QStringLiteral("2.ª via")));
    EXPECT_EQ(brokenSeals(), 0);

    // A second reversal: the server's refusal is shown.
    ui->answers = {true};
    view->ReverseSale();
    EXPECT_TRUE(ui->messages.last().text.contains(QStringLiteral("ja foi devolvida"))) << ui->messages.last().text.toStdString();
}

TEST_F(InvoiceCorrectionsTest, AReprintIsTheCopyLayoutOrTheDisplayChoice)
{
    show(yesterday);
    QStringList printed;
    expectPreview(&printed);
    // A plain reprint goes straight to the preview with the invoice's system code on it.
    view->RunOption(QStringLiteral("MnuReprint"));
    ASSERT_EQ(printed.size(), 1);
    const QString code = scalar(Sql("select CodigoSystema from Header where ID = ") << yesterday).toString();
    EXPECT_TRUE(printed[0].contains(code));

    // With ShowComplexInvoiceOption on, the reprint first asks for the layout, with OptSimple
    // preselected. It prints once more after OK, so printed grows to two.
    AppContext.ShowComplexInvoiceOption = true;
    ui->modalScripts.push_back([&](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Invoice Display Option"));
        EXPECT_TRUE(child<QRadioButton>(&d, "OptSimple")->isChecked());
        expectPreview(&printed);
        child<QPushButton>(&d, "CmdOK")->click();
    });
    view->RePrintInvoice();
    EXPECT_EQ(printed.size(), 2);
}

TEST_F(InvoiceCorrectionsTest, AReprintShowsTheDocumentAsIssuedAndMarksEveryPrintAfterTheFirst)
{
    show(yesterday);
    const QString issuedDate = AppContext.BusinessDate.addDays(-1).toString(QStringLiteral("dd/MM/yyyy"));
    const QString issuedName = scalar(Sql("select ContactName from Header where ID = ") << yesterday).toString();
    QStringList printed;
    expectPreview(&printed);
    view->RunOption(QStringLiteral("MnuReprint"));
    ASSERT_EQ(printed.size(), 1);
    // This is the invoice's first print in the test, so it is marked ORIGINAL even though it comes
    // through the reprint option.
    EXPECT_TRUE(printed[0].contains(QStringLiteral("ORIGINAL"))) << "its first print";

    // Corrections the browser allows: kept in the audit table, not on the fiscal document.
    const QDate moved = AppContext.BusinessDate.addDays(-12);
    ui->inputs = {QStringLiteral("NOME CORRIGIDO")};
    view->ChangeClientName();
    ui->modalScripts.push_back([&](QDialog &d) {
        child<QDateEdit>(&d, "Dt")->setDate(moved);
        QTest::keyClick(&d, Qt::Key_Return);
    });
    view->ChangeDate();
    // Each audit row holds two colons, so four means exactly the name and the date corrections
    // were recorded.
    ASSERT_EQ(audit(yesterday).count(QLatin1Char(':')), 4) << audit(yesterday).toStdString();
    EXPECT_EQ(cell(InvoiceListModel::ColContacto), QStringLiteral("NOME CORRIGIDO")) << "the browser lists the correction";

    expectPreview(&printed);
    // The second print must be marked 2.ª via and show the date and name stored at issue, not the
    // corrected ones. The seals must still verify.
    view->RunOption(QStringLiteral("MnuReprint"));
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed[1].contains(QStringLiteral("2.ª via"))) << printed[1].toStdString();
    EXPECT_FALSE(printed[1].contains(QStringLiteral("ORIGINAL")));
    EXPECT_TRUE(printed[1].contains(issuedDate)) << printed[1].toStdString();
    EXPECT_FALSE(printed[1].contains(moved.toString(QStringLiteral("dd/MM/yyyy"))));
    EXPECT_TRUE(printed[1].contains(issuedName));
    EXPECT_FALSE(printed[1].contains(QStringLiteral("NOME CORRIGIDO")));
    EXPECT_EQ(brokenSeals(), 0);
}

TEST_F(InvoiceCorrectionsTest, ACreditNoteForChosenLinesAndQuantitiesIsIssuedAndPrinted)
{
    show(yesterday);
    // The invoice's last line and its item, with that item's stock in warehouse 1 before the
    // credit.
    const int line = scalar(Sql("select max(ID) from InvoiceLine where InvoiceID = ") << yesterday).toInt();
    const int item = scalar(Sql("select ItemID from InvoiceLine where ID = ") << line).toInt();
    const double stockBefore = scalar(Sql("select Qty from Wh_Item where WhID = 1 and ItemID = ") << item).toDouble();
    QStringList printed;
    ui->modalScripts.push_back([&](QDialog &d) {
        auto *lines = child<QTableWidget>(&d, "LvLines");
        // Row 1 of the dialog is that last line, sold 10. Asking for 11 is refused and leaves the
        // dialog open.
        ASSERT_EQ(lines->rowCount(), 2);
        EXPECT_EQ(lines->item(1, FrmCreditNote::ColInvoiced)->text(), QStringLiteral("10"));
        // More than was sold: refused before anything is sent.
        lines->item(1, FrmCreditNote::ColQty)->setText(QStringLiteral("11"));
        child<QPushButton>(&d, "CmdIssue")->click();
        EXPECT_TRUE(d.isVisible());
        lines->item(1, FrmCreditNote::ColQty)->setText(QStringLiteral("4"));
        child<QLineEdit>(&d, "TxtReason")->setText(QStringLiteral("Quatro com defeito"));
        // Only this line is credited, so the document total equals the line's total.
        EXPECT_EQ(child<QLineEdit>(&d, "TxtTotal")->text(), lines->item(1, FrmCreditNote::ColTotal)->text());
        // The pushed true answers the confirmation asked on issuing.
        ui->answers.push_back(true);
        expectPreview(&printed);
        child<QPushButton>(&d, "CmdIssue")->click();
    });
    view->RunOption(QStringLiteral("MnuCreditNote"));
    EXPECT_EQ(ui->messages.size(), 1);
    EXPECT_TRUE(ui->messages.value(0).text.startsWith(QStringLiteral("Do produto "))) << ui->texts().join(QLatin1Char('|')).toStdString();
    const int credit = scalar(Sql("select max(ID) from Header where ReversesID = ") << yesterday).toInt();
    ASSERT_GT(credit, 0);
    EXPECT_EQ(scalar(Sql("select string_agg(CreditsLineID || 'x' || Qty::text, ',') from InvoiceLine where InvoiceID = ") << credit)
                  .toString(),
              QStringLiteral("%1x4.0000").arg(line));
    EXPECT_DOUBLE_EQ(scalar(Sql("select Qty from Wh_Item where WhID = 1 and ItemID = ") << item).toDouble(), stockBefore + 4);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains(QStringLiteral("NOTA DE CRÉDITO"))) << printed[0].toStdString();
    // (pdftotext gives the font's "fi" as one character)
    EXPECT_TRUE(QString(printed[0]).replace(QChar(0xFB01), QStringLiteral("fi"))
                    .contains(QStringLiteral("rectificação da factura %1").arg(cell(InvoiceListModel::ColCodigoSystema))))
        << printed[0].toStdString();
    EXPECT_TRUE(printed[0].contains(QStringLiteral("Quatro com defeito")));
    EXPECT_EQ(brokenSeals(), 0);
}

} // namespace
