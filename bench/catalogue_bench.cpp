// The item catalogue at a million items: opening it (warehouses and the first page of the
// list), scrolling on, sorting by a column, searching, and the program's memory meanwhile, on
// the demo shop scaled to 1 000 000 items in each of its three warehouses.
//
//   scripts/bench catalogue_bench [--explain] [benchmark options]
//
// --explain prints the server's plans of the list's statements.
#include "Adapter.h"
#include "AppContext.h"
#include "BenchDatabase.h"
#include "BenchUi.h"
#include "CatalogueModel.h"
#include "FrmItemView.h"
#include "LoadConfig.h"
#include "Recordset.h"
#include "Ui.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTextStream>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int Items = 1000000;
constexpr int Warehouses = 3;

BenchDatabase *database = nullptr;

/// The program's resident memory in MB, as the kernel counts it.
double ResidentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

/// The catalogue grown to a million items (1001 onwards) kept in every warehouse, named after
/// the demo's products; then fresh statistics, as a shop's nightly maintenance leaves them.
void ScaleUp()
{
    QElapsedTimer timer;
    timer.start();
    auto super = database->superConnect();
    super->exec(Sql::text(QStringLiteral(
        "insert into Item (ID, Code, Name, Pack, Price, Cost, FamilyID, Enabled, TaxID)"
        " select g, lpad(g::text, 7, '0'), n.names[1 + g % array_length(n.names, 1)] || ' ' || g, 'UN',"
        "        100 + g % 9000, 50 + g % 4500, 1 + g % 14, case when g % 50 = 0 then 0 else 1 end, 1 + g % 2"
        "   from generate_series(1001, 1000 + %1 - (select count(*) from Item)) g,"
        "        (select array_agg(Name order by ID) as names from Item) n")
                              .arg(Items)));
    super->exec(Sql::text(QStringLiteral("insert into Wh_Item (WhID, ItemID, Qty, Cost, Price)"
                                         " select w, i.ID, 100, i.Cost, i.Price from Item i, generate_series(1, %1) w"
                                         "  where i.ID > 1000")
                              .arg(Warehouses)));
    super->exec("vacuum analyze");
    Recordset rs = AppContext.Adapter->query("select (select count(*) from Item) as items, (select count(*) from Wh_Item) as wh_items");
    rs.moveFirst();
    QTextStream(stderr) << "scaled to " << rs.text(QStringLiteral("items")) << " items, " << rs.text(QStringLiteral("wh_items"))
                        << " warehouse rows in " << timer.elapsed() / 1000 << " s\n";
}

void Explain(const QString &title, const Sql &statement)
{
    QTextStream out(stderr);
    out << "\n== " << title << "\n";
    Sql explain = Sql::text(QStringLiteral("explain (analyze, buffers off) "));
    explain << statement;
    Recordset plan = AppContext.Adapter->query(explain);
    for (plan.moveFirst(); !plan.eof(); plan.moveNext())
        out << plan.value(0).toString() << "\n";
}

void ExplainAll()
{
    CatalogueQuery q;
    q.whId = 1;
    const int n = CatalogueModel::PageSize;
    Explain(QStringLiteral("first page by code"), q.page(nullptr, n));
    const CatalogueRow deep{500000, QStringLiteral("0500000"), QStringLiteral("LEITE 500000"), Decimal(4000), {}};
    Explain(QStringLiteral("a page deep in the list"), q.page(&deep, n));
    q.sortColumn = ColName;
    q.descending = true;
    Explain(QStringLiteral("by name, downwards"), q.page(nullptr, n));
    Explain(QStringLiteral("by name, downwards, a later page"), q.page(&deep, n));
    q.sortColumn = ColPrice;
    Explain(QStringLiteral("by price, downwards"), q.page(nullptr, n));
    Explain(QStringLiteral("by price, downwards, a later page"), q.page(&deep, n));
    q.sortColumn = ColCode;
    q.descending = false;
    q.search = QStringLiteral("MINERAL");
    Explain(QStringLiteral("name search"), q.page(nullptr, n));
    q.search = QStringLiteral("12345");
    Explain(QStringLiteral("code search"), q.page(nullptr, n));
}

QTableView *List(FrmItemView &view) { return view.findChild<QTableView *>(QStringLiteral("LV")); }

/// Opening the catalogue as "Produto" does: warehouses, the first warehouse's list, shown.
void CatalogueOpens(benchmark::State &state)
{
    const double before = ResidentMB();
    double after = 0;
    for (auto _ : state) {
        FrmItemView view;
        view.Showdialog();
        QApplication::processEvents();
        if (List(view)->model()->rowCount() == 0)
            state.SkipWithError("nothing listed");
        after = ResidentMB();
    }
    state.counters["rss_before_MB"] = before;
    state.counters["rss_open_MB"] = after;
}
BENCHMARK(CatalogueOpens)->Unit(benchmark::kMillisecond)->MinTime(3);

/// Scrolling to the end of the list as it stands, over and over: each step reads the next page.
void ScrollOn(benchmark::State &state)
{
    FrmItemView view;
    view.resize(1000, 700);
    view.Showdialog();
    QTableView *list = List(view);
    for (auto _ : state) {
        list->scrollToBottom();
        QScrollBar *bar = list->verticalScrollBar();
        bar->setValue(bar->maximum());
        QApplication::processEvents();
    }
    state.counters["rows"] = list->model()->rowCount();
    state.counters["rss_MB"] = ResidentMB();
}
BENCHMARK(ScrollOn)->Unit(benchmark::kMillisecond)->Iterations(200);

/// A click on a column header: the whole warehouse read again in that column's order.
void SortByColumn(benchmark::State &state)
{
    FrmItemView view;
    view.Showdialog();
    QHeaderView *header = List(view)->horizontalHeader();
    for (auto _ : state)
        emit header->sectionClicked(int(state.range(0)));
}
BENCHMARK(SortByColumn)->Arg(ColCode)->Arg(ColName)->Arg(ColPrice)->Unit(benchmark::kMillisecond);

/// Enter in the search box.
void Search(benchmark::State &state, const char *text)
{
    FrmItemView view;
    view.Showdialog();
    auto *box = view.findChild<QLineEdit *>(QStringLiteral("TxtNote"));
    for (auto _ : state) {
        box->setText(QLatin1String(text));
        box->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &press);
    }
    state.counters["rows"] = List(view)->model()->rowCount();
}
BENCHMARK_CAPTURE(Search, common_word, "MINERAL")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, product_name, "AGUA MINERAL 33CL")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, code_digits, "12345")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, no_match, "QQQ")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    InitBenchApplication(argc, argv);
    bool explain = false;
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
        BenchUi ui;
        Ui::install(&ui);
        BenchDatabase db(true);
        database = &db;
        LoadConfig();
        AppContext.IsAdmin = true;
        ScaleUp();
        if (explain)
            ExplainAll();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        if (!ui.messages.isEmpty())
            QTextStream(stderr) << "messages shown: " << ui.messages.join(QStringLiteral(" | ")) << "\n";
        Ui::install(nullptr);
    } // the bench database is dropped here
    std::fflush(nullptr);
    std::_Exit(0);
}
