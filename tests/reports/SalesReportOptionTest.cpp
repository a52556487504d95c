/*
 * Drives the sales report option form (FrmPrintOption) and the operator totals form
 * (FrmTotalByOperator) against the demo database. SalesReportTest starts each test with today's
 * business date and user 2. Its `expectPreview` queues a script for the next dialog that exports
 * the print preview to a numbered PDF in `out` and collects the PDF's text. The tests cover how
 * warehouse entries are written, which warehouses are listed, how the two date pickers follow each
 * other, what OK refuses and in what order, the sales query itself, and the per-operator totals
 * with the report a double-click opens.
 */
#include "FrmPrintOption.h"
#include "FrmTotalByOperator.h"
#include "PdfText.h"
#include "TestDatabase.h"

#include <QAction>
#include <QDateEdit>
#include <QDir>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

class SalesReportTest : public DemoDbTest {
protected:
    // User 2 is not operator 1, so the open-day rule applies to it until a test switches to user
    // 1.
    void SetUp() override
    {
        DemoDbTest::SetUp();
        AppContext.BusinessDate = QDate::currentDate();
        AppContext.UserID = 2;
    }
    /// The next preview writes what it shows to a PDF; its text lands in `shown`.
    void expectPreview(QStringList *shown)
    {
        // `count` numbers the files p1.pdf, p2.pdf and so on, so several previews in one test
        // never overwrite each other.
        const QString pdf = QDir(out.path()).filePath(QStringLiteral("p%1.pdf").arg(++count));
        ui->files.push_back(pdf);
        // The lambda copies `pdf` and the `shown` pointer, so it stays valid after expectPreview
        // returns and runs only when the dialog appears. It checks the dialog is a print preview,
        // triggers its ExportPdfAction and then reads that PDF back.
        ui->modalScripts.push_back([=](QDialog &dialog) {
            EXPECT_NE(qobject_cast<QPrintPreviewDialog *>(&dialog), nullptr);
            dialog.findChild<QAction *>(QStringLiteral("ExportPdfAction"))->trigger();
            *shown << PdfText(pdf).simplified();
        });
    }
    // Checks column 0 of the given row; the warehouse test shows that checking a row also selects
    // it.
    static void tick(FrmPrintOption &form, int row) { form.Lv->topLevelItem(row)->setCheckState(0, Qt::Checked); }

    QTemporaryDir out;
    int count = 0;
};

} // namespace

// EntryText pads or cuts the code to six characters and appends the name: "LJ01" gains two spaces,
// "ARM0123" loses its last character, and an empty code becomes six spaces.
TEST(FrmPrintOption, WarehouseCodesTakeExactlySixCharacters)
{
    const struct {
        const char *code, *name, *entry;
    } cases[] = {{"LJ01", "LOJA CENTRAL", "LJ01  LOJA CENTRAL"},
                 {"ARM0123", "NORTE", "ARM012NORTE"},
                 {"", "SEM CODIGO", "      SEM CODIGO"},
                 {"ABCDEF", "X", "ABCDEFX"}};
    for (const auto &c : cases)
        EXPECT_EQ(FrmPrintOption::EntryText(QString::fromLatin1(c.code), QString::fromLatin1(c.name)),
                  QString::fromLatin1(c.entry));
}

TEST_F(SalesReportTest, ListsTheActiveWarehousesAtTheBusinessDate)
{
    // Deactivating warehouse 2 leaves two entries: LJ01 first, and ARM01 second, which carries its
    // ID 3 in UserRole.
    exec("update WH set Active = null where ID = 2");
    FrmPrintOption form;
    ASSERT_TRUE(form.load());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Sales report option"));
    ASSERT_EQ(form.Lv->topLevelItemCount(), 2);
    EXPECT_EQ(form.Lv->topLevelItem(0)->text(0), QStringLiteral("LJ01  LOJA CENTRAL"));
    EXPECT_EQ(form.Lv->topLevelItem(1)->text(0), QStringLiteral("ARM01 ARMAZEM CENTRAL"));
    EXPECT_EQ(form.Lv->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 3);
    // Both pickers start at the business date.
    EXPECT_EQ(form.Dt1->date(), AppContext.BusinessDate);
    EXPECT_EQ(form.Dt2->date(), AppContext.BusinessDate);

    // Ticking the second row must leave exactly that item selected.
    tick(form, 1);
    EXPECT_EQ(form.Lv->selectedItems(), QList<QTreeWidgetItem *>{form.Lv->topLevelItem(1)});
}

// Without ViewSalesFromDateToDate, setting the first date copies it into the last. The last can
// still be set on its own afterwards.
TEST_F(SalesReportTest, WithoutTheSpanRightTheLastDayFollowsTheFirst)
{
    FrmPrintOption form;
    ASSERT_TRUE(form.load());
    const QDate day = AppContext.BusinessDate.addDays(-3);
    form.Dt1->setDate(day);
    EXPECT_EQ(form.Dt2->date(), day);
    form.Dt2->setDate(day.addDays(1));
    EXPECT_EQ(form.Dt2->date(), day.addDays(1)) << "the last day can still be changed";

    // With the right granted, moving the first date leaves the last where it was.
    AppContext.ViewSalesFromDateToDate = true;
    form.Dt1->setDate(day.addDays(-1));
    EXPECT_EQ(form.Dt2->date(), day.addDays(1));
}

TEST_F(SalesReportTest, AnOpenDayIsTheBuiltInAdministratorsOnly)
{
    FrmPrintOption form;
    ASSERT_TRUE(form.load());
    const QString open = QStringLiteral("Diaria noa esta fechada ahinda.");
    const QString noWarehouse = QStringLiteral("Por favor seleciona armazem.");
    // Each span is pressed as user 2 with no warehouse ticked. When the business day lies between
    // the two dates, in either order, the open-day message comes first. Spans wholly before or
    // wholly after it (-2..-1, 1..3) pass that check and stop at the missing warehouse.
    const struct {
        int from, to; // days from the business day
        QString message;
    } spans[] = {
        {0, 0, open},          // the open day itself
        {-2, -1, noWarehouse}, // days before it pass the day rule
        {-1, 1, open},         // a span around the open day
        {-3, 0, open},
        {2, -2, open},         // typed the wrong way round
        {1, 3, noWarehouse},
    };
    // Dt2 is set after Dt1, so the date coupling cannot overwrite the span under test, and
    // clearing the messages keeps each case's list to one entry.
    for (const auto &s : spans) {
        ui->messages.clear();
        form.Dt1->setDate(AppContext.BusinessDate.addDays(s.from));
        form.Dt2->setDate(AppContext.BusinessDate.addDays(s.to));
        form.CmdOK->click();
        EXPECT_EQ(ui->texts(), QStringList{s.message}) << s.from << ".." << s.to;
    }
    form.Dt1->setDate(AppContext.BusinessDate.addDays(-2));
    form.Dt2->setDate(AppContext.BusinessDate.addDays(-1));

    ui->messages.clear();
    form.Dt2->setDate(AppContext.BusinessDate);
    // With PreventTransactions set in Config, OK reads it into AppContext. The span -2..0, which
    // was refused above, then passes to the warehouse check.
    exec("update Config set PreventTransactions = 1");
    form.CmdOK->click();
    EXPECT_TRUE(AppContext.PreventTransactions);
    EXPECT_EQ(ui->texts(), QStringList{"Por favor seleciona armazem."}) << "the closed day may be reported";

    ui->messages.clear();
    exec("update Config set PreventTransactions = null");
    // After the flag is cleared, OK reads it back as false, and operator 1 still passes the day
    // check on the same span.
    AppContext.UserID = 1;
    form.CmdOK->click();
    EXPECT_FALSE(AppContext.PreventTransactions);
    EXPECT_EQ(ui->texts(), QStringList{"Por favor seleciona armazem."}) << "operator 1 needs no closed day";
}

TEST_F(SalesReportTest, TheSalesQueryGroupsTheChosenWarehousesAndDays)
{
    const QDate from = AppContext.BusinessDate.addDays(-3);
    const QDate to = AppContext.BusinessDate.addDays(-1);
    // SalesQuery takes warehouse IDs and the two dates. Every row repeats the first date as
    // dd/MM/yyyy, and the QTY column summed over all rows must equal sum(Qty) of
    // VwRelatorioDeVenda for the same warehouses and days.
    Recordset rows = query(FrmPrintOption::SalesQuery({1, 3}, from, to));
    ASSERT_GT(rows.recordCount(), 0);
    Decimal total;
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        EXPECT_EQ(rows.text("FromDate"), from.toString(QStringLiteral("dd/MM/yyyy")));
        total += rows.decimal("QTY");
    }
    Sql expected;
    expected << "select sum(Qty) from VwRelatorioDeVenda where WHID in (1, 3) and Date between " << from << " and " << to;
    EXPECT_EQ(total, Decimal::fromVariant(scalar(expected)));
    // Warehouse 2 has no sales in the span, so its query returns no rows.
    EXPECT_EQ(query(FrmPrintOption::SalesQuery({2}, from, to)).recordCount(), 0) << "nothing was sold at Viana";

    FrmPrintOption form;
    ASSERT_TRUE(form.load());
    form.Dt1->setDate(from);
    form.Dt2->setDate(to);
    // Row 0 is LJ01 (LOJA CENTRAL). OK with a valid span and a ticked warehouse must open exactly
    // one preview and no message.
    tick(form, 0);
    QStringList shown;
    expectPreview(&shown);
    form.CmdOK->click();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("LOJA CENTRAL"))) << shown[0].toStdString();
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(SalesReportTest, OperatorTotalsCountSalesInvoicesOnly)
{
    const QDate day = AppContext.BusinessDate.addDays(-1);
    // A sale of another type that day, by the cashier: not a sales invoice.
    exec("call POST_INVOICE_HEADER(11, 'OUTRO', 2, 'nota de debito', 1, 1, 4)");
    Sql other;
    other << "update Header set Date = " << day << ", Total = 999 where ID = (select max(ID) from Header)";
    exec(other);
    // Checks that `day` has more than one header that is not of type 1, so the filter on type 1 is
    // actually exercised.
    ASSERT_GT(scalar(Sql("select count(*) from Header where InvoiceTypeID <> 1 and Date = ") << day).toInt(), 1);

    FrmTotalByOperator form;
    // An empty script is queued before Run. Afterwards the date shows the business date and the
    // list stays empty until Command2 is clicked.
    ui->modalScripts.push_back([](QDialog &) {});
    form.Run();
    EXPECT_EQ(form.DtDate->date(), AppContext.BusinessDate);
    EXPECT_EQ(form.LV->topLevelItemCount(), 0) << "the list starts empty";

    form.DtDate->setDate(day);
    form.Command2->click();
    Sql expected;
    // The reference query sums the Total of type-1 headers per user for the day, ordered by name.
    // Each list row must match it in name, amount text and the user ID held in UserRole.
    expected << "select u.Name, sum(h.Total) as Total, h.UserID from Header h join \"user\" u on u.ID = h.UserID"
                " where h.InvoiceTypeID = 1 and h.Date = " << day << " group by h.UserID, u.Name order by u.Name";
    Recordset totals = query(expected);
    ASSERT_EQ(form.LV->topLevelItemCount(), totals.recordCount());
    int row = 0;
    for (totals.moveFirst(); !totals.eof(); totals.moveNext(), ++row) {
        const QTreeWidgetItem *item = form.LV->topLevelItem(row);
        EXPECT_EQ(item->text(0), totals.text("Name"));
        EXPECT_EQ(item->text(1), totals.decimal("Total").toAmountText());
        EXPECT_EQ(item->data(0, Qt::UserRole).toInt(), int(totals.number("UserID")));
    }

    // Thirty days back there are no sales; Command2 must clear the list and raise no message.
    form.DtDate->setDate(AppContext.BusinessDate.addDays(-30));
    form.Command2->click();
    EXPECT_EQ(form.LV->topLevelItemCount(), 0) << "a day without sales";
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST_F(SalesReportTest, ADoubleClickShowsTheOperatorsSalesOfTheDay)
{
    const QDate day = AppContext.BusinessDate.addDays(-2);
    FrmTotalByOperator form;
    form.DtDate->setDate(day);
    form.Command2->click();
    const auto found = form.LV->findItems(QStringLiteral("Caixa"), Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1);

    // A double-click without an item must return without showing anything.
    form.LV_DblClick(nullptr);
    EXPECT_TRUE(ui->modalScripts.empty()) << "no entry, no report";

    QStringList shown;
    expectPreview(&shown);
    // Double-clicking Caixa must open one preview. Its text must contain the lowest system code of
    // that day's type-1 sales by user 2, the user the reference query takes Caixa to be.
    form.LV_DblClick(found.first());
    ASSERT_EQ(shown.size(), 1);
    Sql first;
    first << "select min(CodigoSystema) from Header where InvoiceTypeID = 1 and UserID = 2 and Date = " << day;
    EXPECT_TRUE(shown[0].contains(scalar(first).toString())) << shown[0].toStdString();
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
}
