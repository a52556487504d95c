/*
 * Test fixtures for a throwaway PostgreSQL cluster. TestCluster reads the cluster's description
 * from the environment once. DbTest::SetUp clones a fresh database per test from a template and
 * points the program's AppContext and Settings at it. The helpers run SQL three ways: as the
 * database owner, through the program's Adapter, or as superuser with triggers off. TearDown
 * undoes SetUp and drops the database.
 */
#include "TestDatabase.h"

#include "AppContext.h"
#include "ProgramFolder.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QStringList>
#include <atomic>
#include <stdexcept>

namespace {
// An unset variable and an empty one are treated alike. Either gives the fallback when there is
// one, or throws when there is none.
QString env(const char *name, const char *fallback = nullptr)
{
    const QByteArray v = qgetenv(name);
    if (v.isEmpty()) {
        if (fallback)
            return QString::fromLatin1(fallback);
        throw std::runtime_error(std::string("The database tests need the cluster that scripts/test starts: ") + name
                                 + " is not set.");
    }
    return QString::fromLocal8Bit(v);
}
} // namespace

const TestCluster &TestCluster::get()
{
    // The lambda runs once, the first time get() is called. If it throws, the static is left
    // uninitialised, so a later call tries again.
    static const TestCluster cluster = [] {
        TestCluster c;
        c.host = env("TILLBOOK_TEST_PGHOST", "127.0.0.1");
        // The port has no fallback. A value that is not a number gives 0.
        c.port = env("TILLBOOK_TEST_PGPORT").toInt();
        c.socketDir = env("TILLBOOK_TEST_SOCKET_DIR");
        c.superuser = env("TILLBOOK_TEST_SUPERUSER", "postgres");
        c.templateDb = env("TILLBOOK_TEST_TEMPLATE", "tillbook_template");
        c.demoDb = env("TILLBOOK_TEST_DEMO_TEMPLATE", "tillbook_demo");
        c.officeDb = env("TILLBOOK_TEST_OFFICE_DB", "tillbook_office");
        c.signingKey = env("TILLBOOK_TEST_SIGNING_KEY");
        c.loginKey = env("TILLBOOK_TEST_LOGIN_KEY");
        c.officePassword = env("TILLBOOK_OFFICE_PASSWORD");
        c.roles = ClusterRoles::fromEnvironment();
        return c;
    }();
    return cluster;
}

std::unique_ptr<PgConnection> TestCluster::superConnect(const QString &database) const
{
    ConnectionParams p;
    p.host = socketDir;
    p.port = port;
    p.database = database;
    p.user = superuser;
    p.statementTimeoutMs = 0;
    return std::make_unique<PgConnection>(p);
}

std::unique_ptr<PgConnection> TestCluster::connectAs(const QString &role, const QString &password,
                                                    const QString &database) const
{
    ConnectionParams p;
    p.host = host;
    p.port = port;
    p.database = database;
    p.user = role;
    p.password = password;
    p.connectTimeoutS = 10;
    return std::make_unique<PgConnection>(p);
}

QString DbTest::templateName() const { return TestCluster::get().templateDb; }

QString DemoDbTest::templateName() const { return TestCluster::get().demoDb; }

void DbTest::SetUp()
{
    static std::atomic<int> counter{0};
    const TestCluster &cluster = TestCluster::get();
    // The pid keeps names apart between test programs sharing the cluster, and the counter keeps
    // them apart between tests in one program. For example, "t_4120_3" is the third test of
    // process 4120.
    databaseName = QStringLiteral("t_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    {
        // The clone runs from a session on "postgres" rather than on the template, because
        // PostgreSQL refuses to copy a template that has sessions open. The block closes that
        // session before the test starts.
        auto super = cluster.superConnect(QStringLiteral("postgres"));
        CloneDatabase(*super, databaseName, templateName(), false, cluster.roles);
    }
    ui = std::make_unique<TestUi>();
    // A fatal assertion in SetUp skips the test body.
    ASSERT_TRUE(programFolder.isValid());
    SetProgramFolder(programFolder.path());
    AppContext.reset();
    // The program logs in over TCP as host:port, the way a workstation does, not through the
    // superuser's socket.
    AppContext.ServerName = QStringLiteral("%1:%2").arg(cluster.host).arg(cluster.port);
    AppContext.DatabaseName = databaseName;
    AppContext.Adapter = std::make_unique<Adapter>();
    AppContext.Adapter->SetPassword(Settings::databasePassword());
    // The documents the tests post are signed with the cluster's throwaway key.
    Settings::SaveSetting(QString::fromLatin1(Settings::Signing), QString::fromLatin1(Settings::KeyFile), cluster.signingKey);
    Settings::SaveSetting(QString::fromLatin1(Settings::Security), QString::fromLatin1(Settings::LoginKeyFile), cluster.loginKey);
    // Failed logins of an earlier test in the same program slow nobody down here.
    Settings::SaveSetting(QString::fromLatin1(Settings::Security), QString::fromLatin1(Settings::FailedLogins), 0);
}

void DbTest::TearDown()
{
    // Sessions are closed before the drop. "with (force)" would still end any that are left.
    ownerSession.reset();
    AppContext.reset(); // closes the pooled sessions
    ui.reset();
    SetProgramFolder({});
    try {
        auto super = TestCluster::get().superConnect(QStringLiteral("postgres"));
        super->exec(Sql::text(QStringLiteral("drop database if exists %1 with (force)").arg(databaseName)));
    } catch (const DbError &e) {
        // A failed drop is recorded as a test failure rather than thrown, so TearDown always
        // finishes.
        ADD_FAILURE() << "could not drop " << databaseName.toStdString() << ": " << e.message().toStdString();
    }
}

void DbTest::exec(const Sql &sql)
{
    // The owner session is reopened when it is missing or broken, for example after a test ended
    // its backend.
    if (!ownerSession || ownerSession->isBroken()) {
        ownerSession = TestCluster::get().superConnect(databaseName);
        // All later statements run with the owner's role, so the objects they create belong to the
        // owner and not to the superuser.
        ownerSession->exec(Sql::text(QStringLiteral("set role \"%1\"").arg(TestCluster::get().roles.owner)));
    }
    ownerSession->exec(sql);
}

QVariant DbTest::scalar(const Sql &sql)
{
    Recordset rs = adapter().query(sql);
    // With no rows or no columns the result is a null QVariant.
    if (rs.recordCount() == 0 || rs.fieldCount() == 0)
        return {};
    rs.moveFirst();
    return rs.value(0);
}

Recordset DbTest::query(const Sql &sql) { return adapter().query(sql); }

void DbTest::stage(const char *table, const QList<QVariantMap> &rows)
{
    for (const QVariantMap &row : rows) {
        QStringList columns;
        // keys() and the value iteration below both follow QMap's key order. This keeps each bound
        // value lined up with its column.
        for (const QString &column : row.keys())
            columns << QLatin1Char('"') + column.toLower() + QLatin1Char('"'); // "User" is a keyword
        Sql insert = Sql::text(
            QStringLiteral("insert into %1 (%2) values (").arg(QLatin1String(table), columns.join(QStringLiteral(", "))));
        const char *separator = "";
        for (const QVariant &value : row) {
            insert << separator << value;
            separator = ", ";
        }
        insert << ")";
        // Each row is sent as its own insert.
        exec(insert);
    }
}

void DbTest::tamper(const Sql &sql)
{
    auto super = TestCluster::get().superConnect(databaseName);
    // The replica role keeps ordinary triggers from firing in this session. The session is
    // discarded on return, so the setting never reaches other sessions.
    super->exec("set session_replication_role = replica");
    super->exec(sql);
}
