// A login among a hundred operators: the match in the last row, and a refusal that has to check
// every row. Each check is an Argon2id verification, so these figures follow the hash limits in
// BasSecurity.h.
#include "Adapter.h"
#include "AppContext.h"
#include "BasSecurity.h"
#include "BenchDatabase.h"
#include "Ui.h"

#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

constexpr int Operators = 100;

/// Answers nothing and shows nothing: the refusal box of a failed login goes nowhere.
class SilentUi final : public Ui {
public:
    void message(const QString &, Icon, const QString &) override {}
    bool ask(const QString &, Icon, const QString &) override { return false; }
    QString input(const QString &, const QString &, const QString &) override { return {}; }
    QString openFile(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    int runModal(QDialog &) override { return 0; }
    bool startDetached(const QString &, const QStringList &) override { return false; }
    [[noreturn]] void endProgram() override { std::abort(); }
};

void addOperators()
{
    QList<Sql> batch{R"(delete from "user")"};
    for (int id = 1; id <= Operators; ++id) {
        const QString pass = id == Operators ? QStringLiteral("last") : QStringLiteral("op%1").arg(id);
        batch << (Sql() << R"(insert into "user" (ID, Name, Pass, Enabled) values ()" << id << ", "
                        << QStringLiteral("Operador %1").arg(id) << ", " << EncodePassword(pass) << ", 1)");
    }
    QString err;
    qint32 affected = 0;
    if (!AppContext.Adapter->Exec(batch, err, affected, true, 30))
        throw std::runtime_error(err.toStdString());
}

void LoginMatchInLastRow(benchmark::State &state)
{
    for (auto _ : state)
        if (!LogIn(QStringLiteral("last")))
            state.SkipWithError("the last operator did not log in");
}
BENCHMARK(LoginMatchInLastRow)->Unit(benchmark::kMillisecond)->UseRealTime();

void LoginRefusedAfterEveryRow(benchmark::State &state)
{
    for (auto _ : state)
        if (LogIn(QStringLiteral("nobody")))
            state.SkipWithError("an unknown password logged in");
}
BENCHMARK(LoginRefusedAfterEveryRow)->Unit(benchmark::kMillisecond)->UseRealTime();

void VerifyOnePassword(benchmark::State &state)
{
    const QString code = EncodePassword(QStringLiteral("segredo"));
    for (auto _ : state)
        benchmark::DoNotOptimize(VerifyPassword(code, QStringLiteral("segredo")));
}
BENCHMARK(VerifyOnePassword)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    InitBenchApplication(argc, argv);
    SilentUi ui;
    Ui::install(&ui);
    BenchDatabase db(false);
    addOperators();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Ui::install(nullptr);
    return 0;
}
