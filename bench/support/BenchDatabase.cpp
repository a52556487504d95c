/*
 * Prepares a benchmark process against the cluster scripts/bench starts, covering environment
 * lookups, superuser sessions, an offscreen application and a database cloned for each process.
 * The constructor clones a template, points AppContext and a fresh Adapter at the clone, and saves
 * the signing and login key settings. The destructor drops the adapter before it drops the
 * database. InitBenchApplication has to run before a BenchDatabase is made, because it moves the
 * user-scope settings into a temporary folder.
 */
#include "BenchDatabase.h"

#include "Adapter.h"
#include "AppContext.h"
#include "DatabaseClone.h"
#include "Settings.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <stdexcept>

namespace {
// Throws when the variable is unset or empty, so a run outside scripts/bench stops at its first
// lookup.
QString env(const char *name)
{
    const QByteArray v = qgetenv(name);
    if (v.isEmpty())
        throw std::runtime_error(std::string("run the benchmarks through scripts/bench: ") + name + " is not set");
    return QString::fromLocal8Bit(v);
}

ConnectionParams superParams(const QString &db)
{
    ConnectionParams p;
    p.host = env("TILLBOOK_TEST_SOCKET_DIR");
    p.port = env("TILLBOOK_TEST_PGPORT").toInt();
    p.user = env("TILLBOOK_TEST_SUPERUSER");
    p.database = db;
    // The timeout is zero here, while the program's own sessions get Adapter::StatementTimeoutMs.
    p.statementTimeoutMs = 0;
    return p;
}
} // namespace

std::unique_ptr<PgConnection> BenchSuperConnect(const QString &database)
{
    return std::make_unique<PgConnection>(superParams(database));
}

void InitBenchApplication(int &argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The directory is static, so the folder lives until the process exits, and setPath runs
    // before the QApplication exists.
    static QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    static QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tillbk"));
    QCoreApplication::setApplicationName(QStringLiteral("Tillbk"));
}

BenchDatabase::BenchDatabase(bool demo)
{
    // Each process gets its own name, so programs running side by side do not collide: pid 4321
    // gives bench_4321.
    m_name = QStringLiteral("bench_%1").arg(QCoreApplication::applicationPid());
    const QString templ = env(demo ? "TILLBOOK_TEST_DEMO_TEMPLATE" : "TILLBOOK_TEST_TEMPLATE");
    PgConnection super(superParams(QStringLiteral("postgres")));
    CloneDatabase(super, m_name, templ, false);
    AppContext.ServerName = QStringLiteral("%1:%2").arg(env("TILLBOOK_TEST_PGHOST"), env("TILLBOOK_TEST_PGPORT"));
    AppContext.DatabaseName = m_name;
    AppContext.Adapter = std::make_unique<Adapter>();
    AppContext.Adapter->SetPassword(Settings::databasePassword());
    // Postings are signed with the cluster's throwaway key.
    Settings::SaveSetting(QString::fromLatin1(Settings::Signing), QString::fromLatin1(Settings::KeyFile),
                          env("TILLBOOK_TEST_SIGNING_KEY"));
    Settings::SaveSetting(QString::fromLatin1(Settings::Security), QString::fromLatin1(Settings::LoginKeyFile),
                          env("TILLBOOK_TEST_LOGIN_KEY"));
}

BenchDatabase::~BenchDatabase()
{
    // Releases AppContext's adapter and its hold on the session pool before the drop; errors are
    // swallowed because a destructor must not throw.
    AppContext.Adapter.reset();
    try {
        PgConnection super(superParams(QStringLiteral("postgres")));
        super.exec(Sql::text(QStringLiteral("drop database if exists %1 with (force)").arg(m_name)));
    } catch (const std::exception &) {
    }
}

std::unique_ptr<PgConnection> BenchDatabase::superConnect() const
{
    return BenchSuperConnect(m_name);
}

ConnectionParams BenchDatabase::programParams() const { return AppContext.Adapter->connectionParams(); }
