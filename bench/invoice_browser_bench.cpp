// The invoice browser refreshes on every keystroke of its search box. Over a year of invoices
// (about 200,000 headers, 550 a day) each refresh must list its first page at once, whatever
// the filters: the business day (the default), the whole year, or no date at all.
#include "Adapter.h"
#include "AppContext.h"
#include "BenchDatabase.h"
#include "InvoiceListModel.h"
#include "InvoiceSearch.h"
#include "LoadConfig.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int Days = 365;
constexpr int PerDay = 550;

void loadYear(const BenchDatabase &db)
{
    auto super = db.superConnect();
    super->exec(Sql::text(QStringLiteral(
        "insert into Header (Date, InvoiceTypeID, AccountID, ContactName, UserID, Note, JobID, WhID, Total, Cambio,"
        " CodigoSystema, SysYear, SysNumber, Inv_Date_Time) "
        "select current_date - (g / %2), 1, 10, "
        " (array['JOAO MANUEL','HOTEL BAIA','CLIENTE DE CAIXA','ANA PAULA','EMPRESA ALFA','RESTAURANTE O MAR',"
        "        'ESCOLA PRIMARIA','CLINICA BOA ESPERANCA'])[1 + g % 8] || ' ' || (g % 1000), 1, "
        " '1_' || (g % 97) || '_' || md5(g::text), 1, 1, 100 + g % 5000, 830, "
        " 'FT 9999/' || g, 9999, g, current_date - (g / %2) + time '10:00' "
        "from generate_series(1, %1) g").arg(Days * PerDay).arg(PerDay)));
    super->exec("vacuum analyze");
}

/// One refresh as the browser runs it: the first page of the list for the filters.
void refresh(benchmark::State &state, bool from, int fromDays, bool to, const QStringList &keystrokes)
{
    InvoiceListModel model;
    int i = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        InvoiceFilter f{from, AppContext.BusinessDate.addDays(-fromDays), to, AppContext.BusinessDate,
                        keystrokes[i++ % keystrokes.size()]};
        QString error;
        if (!model.Load(InvoiceFilterCondition(f), error))
            state.SkipWithError("refresh failed");
        rows += model.rowCount();
    }
    state.counters["rows"] = benchmark::Counter(double(rows) / double(state.iterations()));
}

const QStringList Typing{"", "J", "JO", "JOA", "JOAO", "JOAO ", "JOAO M", "x", "xy", "HOTEL BAIA 99"};
const QStringList Digits{"1", "12", "123", "1234", "12345"};

// The worst keystrokes: a text few or no invoices hold has to be looked for through the range.
const QStringList Rare{"HOTEL BAIA 99"};
const QStringList Absent{"xyz"};
const QStringList AbsentShort{"xy"};

void BusinessDayTyping(benchmark::State &s) { refresh(s, true, 0, true, Typing); }
void BusinessDayNumber(benchmark::State &s) { refresh(s, true, 0, true, Digits); }
void YearTyping(benchmark::State &s) { refresh(s, true, 365, true, Typing); }
void YearNumber(benchmark::State &s) { refresh(s, true, 365, true, Digits); }
void NoDateTyping(benchmark::State &s) { refresh(s, false, 0, false, Typing); }
void NoDateNumber(benchmark::State &s) { refresh(s, false, 0, false, Digits); }
void FromDateTyping(benchmark::State &s) { refresh(s, true, 365, false, Typing); }

void YearRareText(benchmark::State &s) { refresh(s, true, 365, true, Rare); }
void YearAbsentText(benchmark::State &s) { refresh(s, true, 365, true, Absent); }
void YearAbsentShortText(benchmark::State &s) { refresh(s, true, 365, true, AbsentShort); }
void NoDateAbsentText(benchmark::State &s) { refresh(s, false, 0, false, Absent); }

BENCHMARK(YearRareText)->Unit(benchmark::kMillisecond);
BENCHMARK(YearAbsentText)->Unit(benchmark::kMillisecond);
BENCHMARK(YearAbsentShortText)->Unit(benchmark::kMillisecond);
BENCHMARK(NoDateAbsentText)->Unit(benchmark::kMillisecond);
BENCHMARK(BusinessDayTyping)->Unit(benchmark::kMillisecond);
BENCHMARK(BusinessDayNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(YearTyping)->Unit(benchmark::kMillisecond);
BENCHMARK(YearNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(NoDateTyping)->Unit(benchmark::kMillisecond);
BENCHMARK(NoDateNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(FromDateTyping)->Unit(benchmark::kMillisecond);

/// Scrolling to the end of a long list: every further page.
void ScrollWholeYear(benchmark::State &state)
{
    for (auto _ : state) {
        InvoiceListModel model;
        QString error;
        model.Load(InvoiceFilterCondition({true, AppContext.BusinessDate.addDays(-30), true, AppContext.BusinessDate,
                                           QStringLiteral("JOAO")}),
                   error);
        while (model.canFetchMore({}))
            model.fetchMore({});
        state.counters["rows"] = model.rowCount();
    }
}
BENCHMARK(ScrollWholeYear)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    InitBenchApplication(argc, argv);
    BenchDatabase db(true);
    loadYear(db);
    if (!LoadConfig())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
