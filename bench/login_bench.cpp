// A login among a hundred operators, with the hash limits of BasSecurity.h (Argon2id, 19 MiB,
// two passes): the operator's lookup key finds the one row whose hash is checked, so a match
// costs one verification and a refusal none. For comparison, one verification alone, and a
// refusal in a shop whose hundred codes all predate the lookup key and its stronger hash (every
// one of those is checked until its operator has logged in once).
#include "Adapter.h"
#include "AppContext.h"
#include "BasSecurity.h"
#include "BenchDatabase.h"
#include "Ui.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <sodium.h>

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

/// A code as the program made it before the lookup key: Argon2id at 2 MiB and three passes.
QString codeFromBefore(const QString &pass)
{
    const QByteArray bytes = pass.toUtf8();
    char out[crypto_pwhash_argon2id_STRBYTES];
    if (sodium_init() < 0 || crypto_pwhash_argon2id_str(out, bytes.constData(), quint64(bytes.size()), 3, 2 * 1024 * 1024) != 0)
        throw std::runtime_error("no memory for the hash");
    return QString::fromLatin1(out);
}

/// A hundred operators, their passwords set as "Reset password" sets them (with the lookup key)
/// or, `keyed` false, as before the shop had a lookup key (with the weaker hash of then). Made once per kind: hashing a hundred
/// passwords takes seconds.
void addOperators(bool keyed)
{
    static int made = -1;
    if (made == int(keyed))
        return;
    made = int(keyed);
    QList<Sql> batch{R"(delete from "user")"};
    for (int id = 1; id <= Operators; ++id) {
        const QString pass = id == Operators ? QStringLiteral("last") : QStringLiteral("op%1").arg(id);
        batch << (Sql() << R"(insert into "user" (ID, Name, Pass, PassKey, Enabled) values ()" << id << ", "
                        << QStringLiteral("Operador %1").arg(id) << ", " << (keyed ? EncodePassword(pass) : codeFromBefore(pass)) << ", "
                        << (keyed ? QVariant(PasswordLookupKey(pass)) : QVariant()) << ", 1)");
    }
    QString err;
    qint32 affected = 0;
    if (!AppContext.Adapter->Exec(batch, err, affected, true, 30))
        throw std::runtime_error(err.toStdString());
}

void LoginMatchInLastRow(benchmark::State &state)
{
    addOperators(true);
    for (auto _ : state)
        if (!LogIn(QStringLiteral("last")))
            state.SkipWithError("the last operator did not log in");
}
BENCHMARK(LoginMatchInLastRow)->Unit(benchmark::kMillisecond)->UseRealTime();

void LoginRefused(benchmark::State &state)
{
    addOperators(true);
    for (auto _ : state)
        if (LogIn(QStringLiteral("nobody")))
            state.SkipWithError("an unknown password logged in");
}
BENCHMARK(LoginRefused)->Unit(benchmark::kMillisecond)->UseRealTime();

void LoginRefusedWithCodesFromBeforeTheKey(benchmark::State &state)
{
    addOperators(false);
    for (auto _ : state)
        if (LogIn(QStringLiteral("nobody")))
            state.SkipWithError("an unknown password logged in");
}
BENCHMARK(LoginRefusedWithCodesFromBeforeTheKey)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Ui::install(nullptr);
    return 0;
}
