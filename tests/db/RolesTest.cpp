// Who may do what: each login provisioning makes connects as a workstation would and is held to
// what it is for. The workstations read and write the shop's data and own nothing; the reports
// read documents and master data and nothing that is secret or has an effect; the office's
// reader reads master data at the office; the owner cannot log in at all.
#include "TestDatabase.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Logins are made through the cluster's TestCluster::connectAs with the passwords from Settings,
// as a workstation would make them.
class RolesTest : public DemoDbTest {
protected:
    const TestCluster &cluster() const { return TestCluster::get(); }

    std::unique_ptr<PgConnection> workstation()
    {
        return cluster().connectAs(cluster().roles.workstation, Settings::databasePassword(), databaseName);
    }
    std::unique_ptr<PgConnection> reports()
    {
        // The reports' password is not stored separately; it is derived from the workstation
        // password by Settings::reportPassword.
        return cluster().connectAs(cluster().roles.report, Settings::reportPassword(Settings::databasePassword()),
                                   databaseName);
    }

    /// "" when the statement ran; otherwise the server's refusal.
    static QString refusal(PgConnection &conn, const char *statement)
    {
        try {
            conn.exec(Sql::text(QString::fromUtf8(statement)));
            return {};
        } catch (const DbError &e) {
            // After a failed statement inside a transaction, PostgreSQL rejects every statement
            // until rollback. Rolling back here keeps each later case independent.
            if (conn.inTransaction())
                conn.exec("rollback");
            return e.message();
        }
    }

    struct Case {
        const char *statement;
        const char *refusedWith; ///< nullptr: the statement runs
    };

    // The cases run in order on one connection, so entries such as "begin" and "rollback" bracket
    // the cases between them. A null refusedWith requires success; otherwise the error must
    // contain that text.
    void expectCases(PgConnection &conn, const char *who, std::initializer_list<Case> cases)
    {
        for (const Case &c : cases) {
            const QString got = refusal(conn, c.statement);
            if (!c.refusedWith)
                EXPECT_TRUE(got.isEmpty()) << who << ": " << c.statement << " was refused: " << got.toStdString();
            else
                EXPECT_TRUE(got.contains(QString::fromUtf8(c.refusedWith))) << who << ": " << c.statement
                                                                             << " gave \"" << got.toStdString() << '"';
        }
    }

    /// A snapshot of what a statement could have changed: the data (a digest of a few tables),
    /// the schema (its objects), and the roles.
    QString state()
    {
        // The snapshot is read through a superuser connection, so it sees everything whatever the
        // tested role may read. Header contributes only its row count, so writes that were rolled
        // back leave the digest unchanged.
        auto su = cluster().superConnect(databaseName);
        const ClusterRoles &r = cluster().roles;
        return su->exec(Sql() << "select md5(string_agg(x, '|')) from ("
                                 " select md5(c::text) x from Config c union all"
                                 " select md5(u.ID || u.Name || u.Pass || u.IsAdmin) from \"user\" u union all"
                                 " select md5(count(*)::text) from Header union all"
                                 " select md5(string_agg(oid::regclass::text || relacl::text, ',' order by oid)) from pg_class"
                                 "  where relnamespace = 'public'::regnamespace union all"
                                 " select md5(string_agg(rolname || rolsuper || rolcreaterole || coalesce(rolconfig::text, ''), ','"
                                 "  order by rolname)) from pg_roles where rolname in ("
                              << r.owner << ", " << r.workstation << ", " << r.report << ", " << r.office << ")) s")
            .text(0, 0);
    }
};

} // namespace

TEST_F(RolesTest, NoRoleOfTheShopHoldsPowerBeyondItsLoginNorBelongsToAnother)
{
    const ClusterRoles &r = cluster().roles;
    auto su = cluster().superConnect(QStringLiteral("postgres"));
    // The columns are name, can-login, any of the five powers, and number of memberships, for the
    // four roles of the shop.
    PgResult rows = su->exec(Sql() << "select rolname, rolcanlogin, rolsuper or rolcreatedb or rolcreaterole or rolreplication"
                                      " or rolbypassrls, (select count(*) from pg_auth_members m where m.member = a.oid)"
                                      " from pg_roles a where rolname in (" << r.owner << ", " << r.workstation << ", "
                                   << r.report << ", " << r.office << ") order by rolname");
    ASSERT_EQ(rows.rows(), 4);
    for (int i = 0; i < rows.rows(); ++i) {
        const QString role = rows.text(i, 0);
        // Only the owner has no login; every other role can log in.
        EXPECT_EQ(rows.text(i, 1), role == r.owner ? QStringLiteral("f") : QStringLiteral("t")) << role.toStdString();
        EXPECT_EQ(rows.text(i, 2), QStringLiteral("f")) << role.toStdString() << " holds a power";
        EXPECT_EQ(rows.text(i, 3), QStringLiteral("0")) << role.toStdString() << " belongs to another role";
    }
    // The workstations' login owns nothing: not the database, not a table, not a procedure.
    PgResult owned = cluster().superConnect(databaseName)->exec(
        Sql() << "select (select count(*) from pg_class where relowner = r.oid) + (select count(*) from pg_proc"
                 " where proowner = r.oid) + (select count(*) from pg_database where datdba = r.oid)"
                 " + (select count(*) from pg_foreign_server where srvowner = r.oid)"
                 " from pg_roles r where rolname in (" << r.workstation << ", " << r.report << ")");
    for (int i = 0; i < owned.rows(); ++i)
        EXPECT_EQ(owned.text(i, 0), QStringLiteral("0"));
}

TEST_F(RolesTest, TheWorkstationsWorkWithTheDataButChangeNoObjectAndReachNothingElse)
{
    auto ws = workstation();
    const QString before = state();
    // The writes sit between "begin" and "rollback", so they prove permission without leaving
    // changes that state() would detect.
    expectCases(*ws, "workstation",
                {
                    {"begin", nullptr},
                    {"update Config set CompanyName = CompanyName", nullptr},
                    {"insert into Family (Name) values ('NOVA')", nullptr},
                    {"delete from Family where Name = 'NOVA'", nullptr},
                    {"rollback", nullptr},
                    {"select count(*) from \"user\"", nullptr},
                    {"create temporary table scratch (x integer)", nullptr},
                    {"call sp_reindex(current_database())", nullptr},
                    {"create table Roubo (x integer)", "permission denied for schema public"},
                    {"alter table Header add column Roubo integer", "must be owner"},
                    {"drop view VwFullInvoice", "must be owner"},
                    {"create or replace function BusinessDate() returns date language sql as 'select null::date'",
                     "permission denied for schema public"},
                    {"truncate table Header", "permission denied"},
                    {"set role tillbook_owner", "permission denied"},
                    {"create server probe foreign data wrapper postgres_fdw options (host '10.0.0.1', port '22')",
                     "permission denied for foreign-data wrapper"},
                    {"select * from office.Item", "permission denied for schema office"},
                    {"copy (select 1) to program 'true'", "pg_execute_server_program"},
                    {"alter role sa createrole", "permission denied"},
                    {"create database roubo", "permission denied"},
                    {"select pg_terminate_backend(pg_backend_pid())", "permission denied for function"},
                    {"select lo_create(0)", "permission denied for function"},
                });
    // The link's password is the owner's: its mapping shows the workstations no option.
    EXPECT_EQ(ws->exec("select count(*) from pg_user_mappings where umoptions is not null").text(0, 0), QStringLiteral("0"));
    // Neither the allowed writes, which were rolled back, nor the refused statements changed the
    // data, the schema or the roles.
    EXPECT_EQ(state(), before);
}

TEST_F(RolesTest, TheReportsReadDocumentsAndMasterDataAndNothingSecretOrWithAnEffect)
{
    auto rep = reports();
    const QString before = state();
    // Reports sessions start read-only by default.
    EXPECT_EQ(rep->exec("show default_transaction_read_only").text(0, 0), QStringLiteral("on"));
    // The same update appears twice on purpose. It is refused first by the read-only default, and
    // then, once that default is switched off, by the table's privileges. Either layer holds on
    // its own.
    expectCases(*rep, "reports",
                {
                    {"select * from VwFullInvoice", nullptr},
                    {"select CompanyName, Logo from Config", nullptr},
                    {"select ID, Name from \"user\"", nullptr},
                    {"select dbo.FN_ITEM_CURRENT_STOCK(1, 1)", nullptr},
                    {"select * from ReadChangedPrices()", nullptr},
                    {"select Pass from \"user\"", "permission denied for table user"},
                    {"select * from \"user\"", "permission denied for table user"},
                    {"select * from pg_user_mappings", "permission denied for view pg_user_mappings"},
                    {"select * from office.Item", "permission denied for schema office"},
                    {"select * from Tmp_Main_Svr_Items", "permission denied"},
                    {"select * from ImportedDocument", "permission denied"},
                    {"update Config set CompanyName = 'X'", "read-only transaction"},
                    {"set default_transaction_read_only = off", nullptr},
                    {"update Config set CompanyName = 'X'", "permission denied for table config"},
                    {"create temporary table t (x integer)", "permission denied"},
                    {"select set_config('statement_timeout', '0', false)", "permission denied for function set_config"},
                    {"select pg_terminate_backend(pg_backend_pid())", "permission denied for function"},
                    {"select pg_cancel_backend(pg_backend_pid())", "permission denied for function"},
                    {"select pg_advisory_lock(42)", "permission denied for function"},
                    {"select pg_try_advisory_xact_lock(42)", "permission denied for function"},
                    {"select lo_import('/etc/hostname')", "permission denied for function"},
                    {"select lo_from_bytea(0, 'x')", "permission denied for function"},
                    {"select pg_notify('x', 'y')", "permission denied for function"},
                    {"do $$ begin perform 1; end $$", "permission denied for language plpgsql"},
                    {"call SetDate()", "permission denied for procedure"},
                    {"call RegOfficeSvr('10.0.0.1')", "permission denied for procedure"},
                    {"select nextval(pg_get_serial_sequence('reports', 'id'))", "permission denied"},
                    {"set role sa", "permission denied"},
                    {"set session authorization sa", "permission denied"},
                    {"copy (select 1) to program 'true'", "pg_execute_server_program"},
                });
    // No relation the reports can read shows a password's code, its lookup key or a link's options.
    PgResult secret = rep->exec("select c.oid::regclass::text || '.' || a.attname from pg_attribute a"
                                " join pg_class c on c.oid = a.attrelid"
                                " where c.relnamespace in ('public'::regnamespace, 'dbo'::regnamespace)"
                                " and a.attnum > 0 and not a.attisdropped"
                                " and lower(a.attname) in ('pass', 'passkey', 'password', 'umoptions', 'srvoptions')"
                                " and has_column_privilege(c.oid, a.attnum, 'select')");
    // On failure, the first readable secret column is named in the message.
    EXPECT_EQ(secret.rows(), 0) << secret.text(0, 0).toStdString();
    // Every view reads under the reports' login, with what its functions read too (a print
    // mark, a certificate line, a proforma's total...), on the demo's rows.
    PgResult views = cluster().superConnect(databaseName)->exec(
        "select c.oid::regclass::text from pg_class c where c.relkind in ('v', 'm')"
        " and c.relnamespace in ('public'::regnamespace, 'dbo'::regnamespace) order by 1");
    // More than ten views must be found, so an empty list cannot pass the loop by default.
    ASSERT_GT(views.rows(), 10);
    for (int i = 0; i < views.rows(); ++i) {
        // limit 5 is enough to run each view and the functions it calls on the demo's rows.
        const QString refused = refusal(*rep, QStringLiteral("select * from %1 limit 5").arg(views.text(i, 0)).toUtf8());
        EXPECT_TRUE(refused.isEmpty()) << views.text(i, 0).toStdString() << ": " << refused.toStdString();
    }
    EXPECT_EQ(state(), before);
}

TEST_F(RolesTest, EachLoginReachesItsOwnDatabasesOnly)
{
    const TestCluster &c = cluster();
    const ClusterRoles &r = c.roles;
    const QString ws = Settings::databasePassword();
    const struct {
        QString role;
        QString password;
        QString database;
        bool connects;
    } cases[] = {
        {r.workstation, ws, databaseName, true},
        {r.report, Settings::reportPassword(ws), databaseName, true},
        {r.office, c.officePassword, c.officeDb, true},
        {r.office, c.officePassword, databaseName, false},
        {r.office, c.officePassword, c.demoDb, false},
        {r.office, c.officePassword, QStringLiteral("postgres"), false},
        {r.workstation, ws, c.officeDb, false},
        {r.workstation, ws, QStringLiteral("postgres"), false},
        {r.workstation, ws, QStringLiteral("template1"), false},
        {r.report, Settings::reportPassword(ws), c.officeDb, false},
        {r.owner, ws, databaseName, false}, // cannot log in at all
    };
    // A case passes when "no error" matches connects; the error text is printed to tell a refusal
    // from a wrong password.
    for (const auto &k : cases) {
        QString error;
        try {
            (void)c.connectAs(k.role, k.password, k.database);
        } catch (const DbError &e) {
            error = e.message();
        }
        EXPECT_EQ(error.isEmpty(), k.connects) << k.role.toStdString() << " -> " << k.database.toStdString() << ": "
                                               << error.toStdString();
    }
}

TEST_F(RolesTest, TheOfficeReaderReadsMasterDataAndWritesNothing)
{
    const TestCluster &c = cluster();
    auto office = c.connectAs(c.roles.office, c.officePassword, c.officeDb);
    expectCases(*office, "office reader",
                {
                    {"select count(*) from Item", nullptr},
                    {"select count(*) from Wh_Item", nullptr},
                    {"update Item set Price = 0", "permission denied"},
                    {"create table Roubo (x integer)", "permission denied for schema public"},
                });
}

TEST_F(RolesTest, TheLocalClusterTrustsNobodyAndItsSocketIsTheOwnersAlone)
{
    const TestCluster &c = cluster();
    // The cluster's pg_hba.conf is read from the data directory under socketDir.
    QFile hba(QStringLiteral("%1/data/pg_hba.conf").arg(c.socketDir));
    ASSERT_TRUE(hba.open(QIODevice::ReadOnly));
    for (const QByteArray &line : hba.readAll().split('\n')) {
        const QByteArray rule = line.simplified();
        // Blank lines and comment lines are skipped; every other rule must use peer or
        // scram-sha-256.
        if (rule.isEmpty() || rule.startsWith('#'))
            continue;
        EXPECT_TRUE(rule.contains(" peer") || rule.endsWith(" scram-sha-256")) << rule.toStdString();
    }
    const QFileInfo socket(QStringLiteral("%1/.s.PGSQL.%2").arg(c.socketDir).arg(c.port));
    ASSERT_TRUE(socket.exists());
    // No group or other read or write bit may be set on the socket.
    EXPECT_EQ(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    // Through the socket nobody logs in as another role than the one its account maps to.
    ConnectionParams p;
    p.host = c.socketDir;
    p.port = c.port;
    p.database = databaseName;
    p.user = c.roles.workstation;
    // The connection is made through the socket with no password as the workstation role, and must
    // throw.
    EXPECT_THROW((void)PgConnection(p), DbError);
}

TEST_F(RolesTest, RegisteringTheOfficeAwayFromTheLoopbackAsksForAnEncryptedLink)
{
    // sslmode and channel_binding of the link, "" when not set.
    const auto link = [&] {
        // The "sslmode=" prefix is 8 characters, hence substr(o, 9); "channel_binding=" is 16,
        // hence substr(o, 17). An option that is missing yields an empty side of the slash.
        PgResult r = cluster().superConnect(databaseName)
                         ->exec("select coalesce(max(substr(o, 9)) filter (where o like 'sslmode=%'), '') || '/'"
                                " || coalesce(max(substr(o, 17)) filter (where o like 'channel\\_binding=%'), '')"
                                " from pg_foreign_server s, unnest(s.srvoptions) o where s.srvname = 'office_svr'");
        return r.text(0, 0);
    };
    const struct {
        const char *address;
        const char *link;
    } cases[] = {
        {"127.0.0.1:5432", "/"},
        {"10.1.2.3", "require/require"},
        {"escritorio.example:6432", "require/require"},
        {"localhost", "prefer/prefer"},
        {"::1", "prefer/prefer"},
        {"10.1.2.3", "require/require"},
    };
    for (const auto &k : cases) {
        adapter().execute(Sql() << "call RegOfficeSvr(" << QString::fromLatin1(k.address) << ")");
        EXPECT_EQ(link(), QString::fromLatin1(k.link)) << k.address;
    }
    // A stricter mode set by an administrator stays.
    exec("alter server office_svr options (set sslmode 'verify-full')");
    // Re-registering keeps the administrator's verify-full while still setting channel_binding to
    // require.
    adapter().execute("call RegOfficeSvr('10.9.9.9')");
    EXPECT_EQ(link(), QStringLiteral("verify-full/require"));
}
