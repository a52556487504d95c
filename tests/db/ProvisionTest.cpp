// scripts/provision-db against roles that already exist with more power than they should have:
// it takes the power away, and the office's reader gets a password of its own, shown once.
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#ifndef TILLBOOK_SOURCE_DIR
#error "TILLBOOK_SOURCE_DIR must name the source tree (scripts/ lives there)"
#endif

namespace {

// Role and database names carry the process id, so runs on the same cluster do not collide.
// cleanUp runs both before and after each test, removing leftovers of a run that ended early.
class ProvisionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        suffix = QStringLiteral("%1").arg(QCoreApplication::applicationPid());
        owner = QStringLiteral("p_owner_") + suffix;
        reader = QStringLiteral("p_reader_") + suffix;
        office = QStringLiteral("p_office_") + suffix;
        cleanUp();
    }
    void TearDown() override { cleanUp(); }

    void cleanUp()
    {
        auto su = TestCluster::get().superConnect(QStringLiteral("postgres"));
        // The database goes first and is dropped with force, which ends its connections;
        // PostgreSQL refuses to drop a role that still owns a database.
        su->exec(Sql::text(QStringLiteral("drop database if exists %1 with (force)").arg(office)));
        for (const QString &role : {owner, reader})
            su->exec(Sql::text(QStringLiteral("drop role if exists %1").arg(role)));
    }

    /// Runs provision-db with these arguments; its standard output, or a failure.
    QString provision(const QStringList &args, const QProcessEnvironment &extra = {})
    {
        const TestCluster &c = TestCluster::get();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removing the variable from the inherited environment means the only way it reaches the
        // script is through extra.
        env.remove(QStringLiteral("TILLBOOK_OFFICE_PASSWORD"));
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TILLBOOK_SOURCE_DIR "/scripts/provision-db"),
                QStringList{QStringLiteral("--socket"), c.socketDir, QStringLiteral("--port"), QString::number(c.port)} + args);
        // These are EXPECTs rather than ASSERTs, so the output is still returned after a timeout
        // or a non-zero exit and can be inspected.
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }

    QString suffix, owner, reader, office;
};

} // namespace

TEST_F(ProvisionTest, RolesThatExistedWithPowersLoseThemAndTheOfficeReaderGetsItsOwnPassword)
{
    auto su = TestCluster::get().superConnect(QStringLiteral("postgres"));
    // The owner starts with every power the test later checks for, plus membership in two
    // server-access roles.
    su->exec(Sql::text(QStringLiteral("create role %1 login password 'x' createrole createdb replication bypassrls").arg(owner)));
    su->exec(Sql::text(QStringLiteral("grant pg_execute_server_program, pg_read_server_files to %1").arg(owner)));
    su->exec(Sql::text(QStringLiteral("create role %1 login password 'x' createdb").arg(reader)));
    // Making the reader a member of the owner gives the script a membership to take away.
    su->exec(Sql::text(QStringLiteral("grant %1 to %2").arg(owner, reader)));

    const QString out = provision({QStringLiteral("--database"), office, QStringLiteral("--office"), QStringLiteral("--owner"), owner,
                                   QStringLiteral("--office-user"), reader});

    // The columns are name, can-login, any power, and number of memberships. Ordering by rolname =
    // owner puts the reader first, because false sorts before true.
    PgResult roles = su->exec(Sql() << "select rolname, rolcanlogin, rolsuper or rolcreatedb or rolcreaterole or rolreplication"
                                       " or rolbypassrls, (select count(*) from pg_auth_members m where m.member = r.oid)"
                                       " from pg_roles r where rolname in (" << owner << ", " << reader << ") order by rolname = "
                                    << owner);
    ASSERT_EQ(roles.rows(), 2);
    EXPECT_EQ(roles.text(0, 1), QStringLiteral("t")) << "the reader logs in";
    EXPECT_EQ(roles.text(1, 1), QStringLiteral("f")) << "the owner does not";
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(roles.text(i, 2), QStringLiteral("f")) << roles.text(i, 0).toStdString();
        EXPECT_EQ(roles.text(i, 3), QStringLiteral("0")) << roles.text(i, 0).toStdString();
    }

    // The password is shown once, on its own line, and is the reader's: it logs in with it, to
    // its own database only.
    const QRegularExpression shown(QStringLiteral("^Password of %1 .*: (\\S+)$").arg(reader), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = shown.match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    const QString password = m.captured(1);
    EXPECT_GE(password.size(), 24);
    // The password must appear exactly once in the whole output.
    EXPECT_EQ(out.count(password), 1);
    // It must also differ from the workstations' password.
    EXPECT_NE(password, Settings::databasePassword());
    const TestCluster &c = TestCluster::get();
    EXPECT_NO_THROW((void)c.connectAs(reader, password, office));
    // The right password must still fail against another database, and a wrong password must fail
    // against the reader's own.
    EXPECT_THROW((void)c.connectAs(reader, password, c.demoDb), DbError);
    EXPECT_THROW((void)c.connectAs(reader, QStringLiteral("x"), office), DbError);
}

TEST_F(ProvisionTest, TheFourRolesMustBeFourDifferentRoles)
{
    const TestCluster &c = TestCluster::get();
    QProcess p;
    p.start(QStringLiteral(TILLBOOK_SOURCE_DIR "/scripts/provision-db"),
            {QStringLiteral("--socket"), c.socketDir, QStringLiteral("--port"), QString::number(c.port), QStringLiteral("--database"),
             office, QStringLiteral("--owner"), QStringLiteral("SA")});
    ASSERT_TRUE(p.waitForFinished(60000));
    // Giving SA as the owner must make the script exit with code 2 and say the roles must be four
    // different roles.
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardError()).contains(QStringLiteral("four different roles")));
}
