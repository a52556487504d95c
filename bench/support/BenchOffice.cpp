/*
 * Clones the cluster's office database under a per-process name, bench_office_<pid>, and drops it
 * with force when destroyed, ignoring any failure there. Every session here is a superuser session
 * from BenchSuperConnect.
 */
#include "BenchOffice.h"

#include "BenchDatabase.h"
#include "DatabaseClone.h"
#include "Settings.h"

#include <QCoreApplication>
#include <stdexcept>

namespace {
QString env(const char *name)
{
    const QByteArray v = qgetenv(name);
    if (v.isEmpty())
        throw std::runtime_error(std::string("run the benchmarks through scripts/bench: ") + name + " is not set");
    return QString::fromLocal8Bit(v);
}
} // namespace

BenchOffice::BenchOffice()
{
    m_name = QStringLiteral("bench_office_%1").arg(QCoreApplication::applicationPid());
    auto super = BenchSuperConnect(QStringLiteral("postgres"));
    CloneDatabase(*super, m_name, env("TILLBOOK_TEST_OFFICE_DB"), true);
}

BenchOffice::~BenchOffice()
{
    try {
        auto super = BenchSuperConnect(QStringLiteral("postgres"));
        super->exec(Sql::text(QStringLiteral("drop database if exists %1 with (force)").arg(m_name)));
    } catch (const std::exception &) {
    }
}

QString BenchOffice::address() const
{
    // The address is read from the environment on each call, so it throws like env when a variable
    // is missing; its form is host:port.
    return QStringLiteral("%1:%2").arg(env("TILLBOOK_TEST_PGHOST"), env("TILLBOOK_TEST_PGPORT"));
}

std::unique_ptr<PgConnection> BenchOffice::superConnect() const { return BenchSuperConnect(m_name); }
