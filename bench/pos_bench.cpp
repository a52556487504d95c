// The till at a million items: the time from Enter in the code box to the new cart line, and the
// item picker's searches, on the demo shop scaled to 1 000 000 items and 2 000 000 barcodes.
//
//   scripts/bench pos_bench [--explain] [benchmark options]
//
// --explain prints the server's plans of the statements measured.
#include "Adapter.h"
#include "AppContext.h"
#include "BenchDatabase.h"
#include "BenchUi.h"
#include "FrmPOSOperator.h"
#include "FrmSelectItem.h"
#include "FrmSelectItem_B.h"
#include "ItemOffer.h"
#include "LoadConfig.h"
#include "PagedItemList.h"
#include "Recordset.h"
#include "Ui.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Grows the demo shop's database to the sizes below, can print the server's plans for the scan and
// picker statements, then times real sale-screen and picker widgets driven by synthetic key
// events. main installs the bench UI and database, loads the configuration and fills AppContext,
// and only then calls ScaleUp, which also fills the two sample lists the scan benchmarks cycle
// through, so the benchmarks must run after it. The picker benchmarks put their timing loop in
// benchUi->script, set before the dialog is opened and cleared after it returns.
constexpr int Items = 1000000;
constexpr int Barcodes = 2000000;
constexpr int Warehouses = 3;

// Point at main's local BenchUi and BenchDatabase and are valid only inside main's inner block.
BenchUi *benchUi = nullptr;
BenchDatabase *database = nullptr;
// Filled once by ScaleUp; they must not be empty when a scan benchmark runs, since ScanAndAddLine
// takes its index modulo their size.
QStringList sampleBarcodes;
QStringList sampleCodes;

void pressEnter(QWidget *w)
{
    // Only the press is sent, with no release; sendEvent delivers synchronously, so the widget has
    // handled Enter by the time pressEnter returns, and callers can read the result straight
    // after.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

/// The catalogue grown to a million items (1001 onwards) in every warehouse, named after the
/// demo's products, with two million barcodes; then fresh statistics, as a shop's nightly
/// maintenance leaves them.
void ScaleUp()
{
    QElapsedTimer timer;
    timer.start();
    // The inserts run on a superuser connection; the counts and samples below go through the
    // application's own adapter.
    auto super = database->superConnect();
    // Each new item g gets a seven-digit zero-padded code (1001 gives 0001001) and an existing
    // name picked by g modulo the name count, suffixed with g; prices, family and tax are derived
    // from g. The series ends at 1000 + Items minus the rows present, so if the table holds 1000
    // items it runs 1001 to 1000000 and the total is exactly Items; on an already scaled table it
    // yields no rows.
    super->exec(Sql::text(QStringLiteral(
        "insert into Item (ID, Code, Name, Pack, Price, Cost, FamilyID, Enabled, TaxID)"
        " select g, lpad(g::text, 7, '0'), n.names[1 + g % array_length(n.names, 1)] || ' ' || g, 'UN',"
        "        100 + g % 9000, 50 + g % 4500, 1 + g % 14, 1, 1 + g % 2"
        "   from generate_series(1001, 1000 + %1 - (select count(*) from Item)) g,"
        "        (select array_agg(Name order by ID) as names from Item) n")
                              .arg(Items)));
    // Every item above ID 1000 gets a stock row of 100 in each warehouse 1 to Warehouses; the
    // items up to 1000 keep the rows they had.
    super->exec(Sql::text(QStringLiteral("insert into Wh_Item (WhID, ItemID, Qty, Cost, Price)"
                                         " select w, i.ID, 100, i.Cost, i.Price from Item i, generate_series(1, %1) w"
                                         "  where i.ID > 1000")
                              .arg(Warehouses)));
    // Two barcodes per new item, a fixed three-digit prefix plus the ten-digit padded ID, so no
    // two collide; the next insert's greatest(0, ...) makes it add nothing once the table holds
    // Barcodes rows or more.
    super->exec(Sql::text(QStringLiteral(
        "insert into ItemBarCode (ItemID, BarCode)"
        " select ID, p || lpad(ID::text, 10, '0') from Item, (values ('560'), ('789')) v(p) where ID > 1000")));
    // A third barcode for the first items brings the count to exactly two million.
    super->exec(Sql::text(QStringLiteral(
        "insert into ItemBarCode (ItemID, BarCode)"
        " select ID, '999' || lpad(ID::text, 10, '0') from Item where ID > 1000 order by ID"
        "  limit greatest(0, %1 - (select count(*) from ItemBarCode))")
                              .arg(Barcodes)));
    // Refreshes the planner's statistics after millions of inserted rows, so the plans measured
    // are those for the scaled tables.
    super->exec("vacuum analyze");
    // Reports the three row counts to stderr, with the elapsed time truncated to whole seconds.
    Recordset rs = AppContext.Adapter->query("select (select count(*) from Item) as items,"
                                             " (select count(*) from ItemBarCode) as barcodes,"
                                             " (select count(*) from Wh_Item) as wh_items");
    rs.moveFirst();
    QTextStream(stderr) << "scaled to " << rs.text(QStringLiteral("items")) << " items, "
                        << rs.text(QStringLiteral("barcodes")) << " barcodes, " << rs.text(QStringLiteral("wh_items"))
                        << " warehouse rows in " << timer.elapsed() / 1000 << " s\n";

    // About 2000 random IDs drawn with repetition; `in` drops duplicates and IDs with no row, so
    // the sample holds at most 2000 barcodes, in whatever order the server returns.
    Recordset sample = AppContext.Adapter->query(
        "select BarCode from ItemBarCode where ID in (select 1 + (random() * 1999000)::int from generate_series(1, 2000))");
    for (sample.moveFirst(); !sample.eof(); sample.moveNext())
        sampleBarcodes << sample.text(QStringLiteral("BarCode"));
    // IDs are drawn between 1001 and 999001, among the generated items only, so each sampled code
    // is one of the seven-digit codes made above.
    Recordset codes = AppContext.Adapter->query(
        "select Code from Item where ID in (select 1001 + (random() * 998000)::int from generate_series(1, 2000))");
    for (codes.moveFirst(); !codes.eof(); codes.moveNext())
        sampleCodes << codes.text(QStringLiteral("Code"));
}

// Under explain analyze the statement is actually executed, so the plan carries real times and row
// counts; each result row is one plan line, printed from its first column.
void Explain(const QString &title, const QString &statement)
{
    QTextStream out(stderr);
    out << "\n== " << title << "\n";
    Recordset plan = AppContext.Adapter->query(Sql::text(QStringLiteral("explain (analyze, buffers off) ") + statement));
    for (plan.moveFirst(); !plan.eof(); plan.moveNext())
        out << plan.value(0).toString() << "\n";
}

// The scan statement matches the text against both Item.Code and ItemBarCode.BarCode, here with
// the first sampled barcode; OfferedItem is spliced in as an extra condition in every statement.
void ExplainAll()
{
    const QString offered = QLatin1String(OfferedItem);
    Explain(QStringLiteral("scan by barcode"),
            QStringLiteral("select ID, Code, Name, Price, IVAPercent, 1000000000 as RestQty from VwWhItem where WhID = 1"
                           " and %1 and ID in (select ID from Item where Code = '%2' union all"
                           " select ItemID from ItemBarCode where BarCode = '%2')")
                .arg(offered, sampleBarcodes.value(0)));
    const QString picker = QStringLiteral("select ID, Code, Name, Price, Cost, IVAPercent from VwWhItem where WhID = 1"
                                          " and %1 %2 order by Code limit %3");
    // With an empty second argument the search condition vanishes, leaving the warehouse and
    // offered filters, the order by Code and the PageSize limit.
    Explain(QStringLiteral("picker, empty search"), picker.arg(offered, QString()).arg(PagedItemList::PageSize));
    // Each text is wrapped in wildcards on both sides, MINERAL becoming '%MINERAL%', and matched
    // case-insensitively against Name or Code.
    for (const char *text : {"MINERAL", "AGUA MINERAL 33CL", "12345", "QQQ", "QZ"})
        Explain(QStringLiteral("picker, '%1'").arg(QLatin1String(text)),
                picker.arg(offered, QStringLiteral("and (Name ilike '%%1%' or Code ilike '%%1%')").arg(QLatin1String(text)))
                    .arg(PagedItemList::PageSize));
}

// ---------------------------------------------------------------------------------------------

/// Enter in the code box of a real sale screen until the new line is in the cart. The cart is
/// emptied every 50 lines, as sales end.
void ScanAndAddLine(benchmark::State &state, const QStringList &codes)
{
    // A fresh screen per benchmark; the code box and cart are found by object name, so the
    // benchmark relies on the names TxtBarCode and LV.
    auto *screen = new FrmPOSOperator;
    if (!screen->Showdialog()) {
        state.SkipWithError("the sale screen did not open");
        return;
    }
    auto *box = screen->findChild<QLineEdit *>(QStringLiteral("TxtBarCode"));
    auto *cart = screen->findChild<QTreeWidget *>(QStringLiteral("LV"));
    qsizetype i = 0;
    for (auto _ : state) {
        // A scan counts only when the cart grew by exactly one row; any other result stops the
        // benchmark with an error, so failed scans never enter the figure.
        const int before = cart->topLevelItemCount();
        // i wraps modulo the list size, so a run longer than the list repeats codes in the same
        // order.
        box->setText(codes.at(i++ % codes.size()));
        pressEnter(box);
        if (cart->topLevelItemCount() != before + 1) {
            state.SkipWithError("no line was added");
            break;
        }
        // The clear happens outside the timed region, so only scans are measured and every scan
        // starts on a cart of fewer than 50 lines.
        if (cart->topLevelItemCount() >= 50) {
            state.PauseTiming();
            cart->clear();
            state.ResumeTiming();
        }
    }
    delete screen;
}

void ScanBarcode(benchmark::State &state) { ScanAndAddLine(state, sampleBarcodes); }
BENCHMARK(ScanBarcode)->Unit(benchmark::kMillisecond)->MinTime(3);

void ScanItemCode(benchmark::State &state) { ScanAndAddLine(state, sampleCodes); }
BENCHMARK(ScanItemCode)->Unit(benchmark::kMillisecond)->MinTime(3);

void ScanScaleLabel(benchmark::State &state)
{
    // Fifty labels: a fixed eight-digit prefix followed by w*1000+500 in five zero-padded digits,
    // w=1 giving 01500 and w=50 giving 50500.
    QStringList labels;
    for (int w = 1; w <= 50; ++w)
        labels << QStringLiteral("21000420%1").arg(w * 1000 + 500, 5, 10, QLatin1Char('0'));
    ScanAndAddLine(state, labels);
}
BENCHMARK(ScanScaleLabel)->Unit(benchmark::kMillisecond)->MinTime(3);

/// Opening the sale screen's picker: the empty search of the whole warehouse, first page shown.
void PickerOpens(benchmark::State &state)
{
    // Clears any script left over; each iteration builds, opens and checks a fresh picker, so
    // construction and filling the first page are both timed.
    benchUi->script = {};
    for (auto _ : state) {
        FrmSelectItem picker;
        picker.setWhID(1);
        picker.Showdialog();
        if (picker.findChild<QTreeWidget *>(QStringLiteral("LV"))->topLevelItemCount() == 0)
            state.SkipWithError("nothing listed");
    }
}
BENCHMARK(PickerOpens)->Unit(benchmark::kMillisecond);

/// Enter in the picker's search box with `text`, until the list is filled.
template <typename Picker>
void PickerSearch(benchmark::State &state, const QString &text, std::function<void(Picker &)> open)
{
    // The timing loop runs inside the script, capturing state and text by reference, so only the
    // searches are timed, not opening the dialog; the counter keeps the row count of the last
    // search only.
    benchUi->script = [&](QDialog &dialog) {
        auto *box = dialog.findChild<QLineEdit *>(QStringLiteral("TxtItem"));
        auto *list = dialog.findChild<QTreeWidget *>(QStringLiteral("LV"));
        int rows = 0;
        for (auto _ : state) {
            box->setText(text);
            box->setFocus();
            pressEnter(box);
            rows = list->topLevelItemCount();
        }
        state.counters["rows"] = rows;
    };
    Picker picker;
    open(picker);
    // Cleared once the dialog is done, so no later dialog runs this loop with references into a
    // finished frame.
    benchUi->script = {};
}

void SaleSearch(benchmark::State &state, const char *text)
{
    PickerSearch<FrmSelectItem>(state, QLatin1String(text), [](FrmSelectItem &p) {
        p.setWhID(1);
        p.Showdialog();
    });
}
BENCHMARK_CAPTURE(SaleSearch, common_word, "MINERAL")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SaleSearch, product_name, "AGUA MINERAL 33CL")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SaleSearch, digits, "12345")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SaleSearch, one_letter, "A")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SaleSearch, no_match, "QQQ")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SaleSearch, two_letters_no_match, "QZ")->Unit(benchmark::kMillisecond);

void BackOfficeSearch(benchmark::State &state, int whId, const char *text)
{
    PickerSearch<FrmSelectItem_B>(state, QLatin1String(text), [whId](FrmSelectItem_B &p) {
        p.setWhID(whId);
        p.Showdialog(QStringLiteral("X"), 1, 1); // opened for a line: no search before the loop
    });
}
// An empty text measures the search that lists everything, once with whId 1 and once with 0.
BENCHMARK_CAPTURE(BackOfficeSearch, warehouse_empty, 1, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BackOfficeSearch, catalogue_empty, 0, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BackOfficeSearch, catalogue_word, 0, "MINERAL")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Runs before any widget is created.
    InitBenchApplication(argc, argv);
    bool explain = false;
    // Only the first --explain is taken out: later arguments shift down by one and argc drops, so
    // only benchmark options reach benchmark::Initialize.
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--explain") {
            explain = true;
            for (int j = i; j < argc - 1; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    {
        // The UI is installed before the database and configuration and uninstalled before the
        // block closes; AppContext then gets a fixed user, warehouse 1 and a printer name before
        // any screen is built.
        BenchUi ui;
        benchUi = &ui;
        Ui::install(&ui);
        BenchDatabase db(true);
        database = &db;
        LoadConfig();
        AppContext.DefaultPrinterName = QStringLiteral("_");
        AppContext.UserID = 2;
        AppContext.UserName = QStringLiteral("Caixa");
        AppContext.DefaultWhID = 1;
        AppContext.LocalIP = QStringLiteral("192.168.1.25");
        // ScaleUp must come before the benchmarks, which read the sample lists it fills.
        ScaleUp();
        if (explain)
            ExplainAll();

        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        // Messages shown through the bench UI during all runs are listed on stderr after the
        // results.
        if (!ui.messages.isEmpty())
            QTextStream(stderr) << "messages shown: " << ui.messages.join(QStringLiteral(" | ")) << "\n";
        Ui::install(nullptr);
    } // the bench database is dropped here
    // The bench support's static QApplication is destroyed after Qt's input-device registry
    // once key events have been sent, which crashes at exit: leave without static destructors.
    std::fflush(nullptr);
    // The fflush above matters because _Exit does not flush stdio buffers; the status is 0
    // whatever the benchmarks reported.
    std::_Exit(0);
}
