// The head-office link: the shop's foreign server logs in to the office as a role that reads
// the master-data tables and can do nothing else, so a workstation pointed at a hostile or
// careless office address cannot be used to write to the office or to log in to the shop.
#include "ExchangeTestBase.h"
#include "FrmRefresh.h"

namespace {

class OfficeLinkTest : public ExchangeDbTest {
protected:
    void SetUp() override
    {
        ExchangeDbTest::SetUp();
        const TestCluster &cluster = TestCluster::get();
        exec(Sql() << "update Config set HeadOffice_DB_Name = " << cluster.officeDb);
        AppContext.OfficeServer = QStringLiteral("%1:%2").arg(cluster.host).arg(cluster.port);
    }

    /// The role the user mapping logs in to the office as.
    QString officeRole()
    {
        auto su = TestCluster::get().superConnect(databaseName);
        return su->exec("select option_value from pg_user_mappings m, pg_options_to_table(m.umoptions)"
                        " where m.srvname = 'office_svr' and option_name = 'user'")
            .text(0, 0);
    }

    /// The server's refusal of a statement sent through the link, "" when it ran. Only the
    /// owner holds the link's user mapping (the network refresh runs with its rights).
    QString refusal(const Sql &sql)
    {
        try {
            exec(sql);
            return {};
        } catch (const DbError &e) {
            return e.message();
        }
    }
};

TEST_F(OfficeLinkTest, TheNetworkRefreshReadsTheOfficeAndTheLinkCanWriteNothingThere)
{
    FrmRefresh screen;
    screen.Showdialog();
    choose(screen, "OptRede"); // points office_svr at the office and pulls the master data
    screen.Start();
    ASSERT_EQ(ui->messages, (QList<TestUi::Message>{{"Actulisacao feito.\r\nProdutos novos: 1, alterados: 10, "
                                                     "desactivados: 0; precos alterados: 30.",
                                                     Ui::Icon::Information,
                                                     {}}}));

    const struct {
        const char *what;
        const char *sql;
    } writes[] = {
        {"insert", "insert into office.Job (ID, Name) values (9999, 'X')"},
        {"update", "update office.Item set Price = 0"},
        {"delete", "delete from office.BankAccounts"},
    };
    for (const auto &w : writes)
        EXPECT_TRUE(refusal(w.sql).contains(QStringLiteral("permission denied"))) << w.what << ": " << refusal(w.sql).toStdString();

    const QString office = TestCluster::get().officeDb;
    const int before = TestCluster::get().superConnect(office)->exec("select count(*) from Job").text(0, 0).toInt();
    EXPECT_GT(before, 0);
    EXPECT_EQ(TestCluster::get().superConnect(office)->exec("select count(*) from Job where ID = 9999").text(0, 0), QStringLiteral("0"));
}

TEST_F(OfficeLinkTest, AnOfficeTableOutsideTheMasterDataCannotBeReadThroughTheLink)
{
    exec(Sql() << "call RegOfficeSvr(" << AppContext.OfficeServer << ")");
    // Something of the office's own that no shop needs; the shop's owner can declare any foreign
    // table, so only the office role's rights keep it out.
    const QString table = QStringLiteral("payroll_%1").arg(databaseName);
    auto su = TestCluster::get().superConnect(TestCluster::get().officeDb);
    su->exec(Sql::text(QStringLiteral("create table %1 (Name text, Salary numeric)").arg(table)));
    su->exec(Sql::text(QStringLiteral("insert into %1 values ('Director', 1000000)").arg(table)));
    exec(Sql::text(QStringLiteral("create foreign table office.Payroll (Name text, Salary numeric) server office_svr"
                                  " options (schema_name 'public', table_name '%1')")
                       .arg(table)));
    const QString refused = refusal("select * from office.Payroll");
    const QString masterData = refusal("select * from office.Item");
    su->exec(Sql::text(QStringLiteral("drop table %1").arg(table)));
    EXPECT_TRUE(refused.contains(QStringLiteral("permission denied"))) << refused.toStdString();
    EXPECT_TRUE(masterData.isEmpty()) << masterData.toStdString();
}

TEST_F(OfficeLinkTest, TheOfficeRoleIsNoSuperuserAndCannotLogInToTheShop)
{
    const QString role = officeRole();
    ASSERT_FALSE(role.isEmpty());
    EXPECT_NE(role, Settings::databaseUser()) << "the shop's own role must not be the office's login";
    auto su = TestCluster::get().superConnect(QStringLiteral("postgres"));
    PgResult r = su->exec(Sql() << "select rolsuper, rolcreatedb, rolcreaterole, rolbypassrls,"
                                   " has_database_privilege(rolname, " << TestCluster::get().demoDb << ", 'connect'),"
                                   " has_database_privilege(rolname, " << TestCluster::get().templateDb << ", 'connect')"
                                   " from pg_roles where rolname = " << role);
    ASSERT_EQ(r.rows(), 1);
    for (int c = 0; c < r.columns(); ++c)
        EXPECT_EQ(r.text(0, c), QStringLiteral("f")) << "column " << c;
}

} // namespace
