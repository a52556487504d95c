/*
 * Tests the database adapter against a live PostgreSQL test database. It covers empty commands,
 * how errors reach the caller, and what the connection string shows. It also covers batches with
 * and without a transaction, bound values, the statement timeout, and pooled sessions. DbTest
 * supplies adapter(), exec(), scalar(), ui and databaseName. The helpers here only wrap adapter
 * calls or open a superuser connection.
 */
#include "Adapter.h"
#include "AppContext.h"
#include "Settings.h"
#include "TestDatabase.h"

namespace {

class AdapterTest : public DbTest {
protected:
    // Reorders Exec's batch arguments so tests read as (batch, inTransaction). The 5 is the
    // timeout the caller asks for; the timeout test shows every statement runs under 30s anyway.
    bool execBatch(const QList<Sql> &batch, bool supportTrans, QString &err, qint32 &affected)
    {
        return adapter().Exec(batch, err, affected, supportTrans, 5);
    }
    int count(const char *table)
    {
        return scalar(Sql::text(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)))).toInt();
    }
    /// Ends the server side of every idle pooled session, as a restarted server would.
    void killPooledSessions()
    {
        // Connects to the postgres database rather than the test database, so the killing session
        // does not match its own datname filter.
        auto super = TestCluster::get().superConnect(QStringLiteral("postgres"));
        Sql kill;
        kill << "select pg_terminate_backend(pid) from pg_stat_activity where datname = " << databaseName
             << " and state = 'idle'";
        super->exec(kill);
    }
};

// An empty Sql and one of only spaces both count as no command. rs is reset to null though it held
// a Recordset, no box is shown, and ConnectionString stays empty.
TEST_F(AdapterTest, EmptyCommandIsRefusedWithoutAMessage)
{
    std::unique_ptr<Recordset> rs = std::make_unique<Recordset>();
    QString err;
    EXPECT_FALSE(adapter().OpenData(rs, Sql(), err));
    EXPECT_EQ(err, QStringLiteral("Command not set."));
    EXPECT_EQ(rs, nullptr);

    qint32 affected = 0;
    EXPECT_FALSE(adapter().Exec(Sql("   "), err, affected, false, 5));
    EXPECT_EQ(err, QStringLiteral("Command not set."));
    EXPECT_TRUE(ui->messages.isEmpty());
    EXPECT_EQ(adapter().ConnectionString(), QString());
}

// Unlike Exec, OpenData also shows its failure: exactly one Error box whose text equals err.
TEST_F(AdapterTest, ABadQueryShowsExactlyOneErrorBoxWithTheServersText)
{
    std::unique_ptr<Recordset> rs;
    QString err;
    EXPECT_FALSE(adapter().OpenData(rs, "selec * from Config", err));
    EXPECT_EQ(rs, nullptr);
    EXPECT_TRUE(err.contains(QStringLiteral("syntax error"))) << err.toStdString();
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_EQ(ui->messages[0].text, err);
    EXPECT_EQ(ui->messages[0].icon, Ui::Icon::Error);
}

TEST_F(AdapterTest, ConnectionStringNamesTheLastSuccessfulTargetWithoutThePassword)
{
    std::unique_ptr<Recordset> rs;
    QString err;
    ASSERT_TRUE(adapter().OpenData(rs, "select 1 as one", err));
    const QString cs = adapter().ConnectionString();
    EXPECT_TRUE(cs.contains(QStringLiteral("dbname=") + databaseName)) << cs.toStdString();
    EXPECT_TRUE(cs.contains(QStringLiteral("user=") + Settings::databaseUser()));
    EXPECT_FALSE(cs.contains(Settings::databasePassword()));

    // A failing call (here: another database that does not exist) leaves it as it was.
    AppContext.DatabaseName = QStringLiteral("no_such_shop");
    // DatabaseName is read from AppContext on each call, so the change reroutes this call. Its
    // failure leaves ConnectionString unchanged, and err names the missing database.
    EXPECT_FALSE(adapter().OpenData(rs, "select 1", err));
    EXPECT_EQ(adapter().ConnectionString(), cs);
    EXPECT_TRUE(err.contains(QStringLiteral("no_such_shop"))) << err.toStdString();

    // A change of server entry takes effect on the next call.
    AppContext.DatabaseName = databaseName;
    ASSERT_TRUE(adapter().OpenData(rs, "select current_database() as db", err));
    rs->moveFirst();
    EXPECT_EQ(rs->text(QStringLiteral("DB")), databaseName);
}

// Neither err nor the one box shown may contain the password set just above.
TEST_F(AdapterTest, AWrongPasswordNeverAppearsInTheMessage)
{
    adapter().SetPassword(QStringLiteral("Wr0ngSecret!"));
    std::unique_ptr<Recordset> rs;
    QString err;
    EXPECT_FALSE(adapter().OpenData(rs, "select 1", err));
    EXPECT_TRUE(err.contains(QStringLiteral("password authentication failed"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("Wr0ngSecret!")));
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_FALSE(ui->messages[0].text.contains(QStringLiteral("Wr0ngSecret!")));
}

// The third insert repeats key 1. In a transaction the batch rolls back to 0 rows; without one the
// first two rows stay. affected starts at 7 and is still 7 after both failing calls.
TEST_F(AdapterTest, ABatchWhoseThirdStatementFailsKeepsNothingInATransactionAndTheFirstTwoOtherwise)
{
    exec("create table t (id integer primary key)");
    const QList<Sql> batch{Sql("insert into t values (1)"), Sql("insert into t values (2)"),
                           Sql("insert into t values (1)")};
    QString err;
    qint32 affected = 7;
    EXPECT_FALSE(execBatch(batch, true, err, affected));
    EXPECT_TRUE(err.contains(QStringLiteral("duplicate key"))) << err.toStdString();
    EXPECT_EQ(count("t"), 0);

    EXPECT_FALSE(execBatch(batch, false, err, affected));
    EXPECT_EQ(count("t"), 2);
    EXPECT_EQ(affected, 7) << "the caller's counter is never written";
    EXPECT_TRUE(ui->messages.isEmpty()) << "Exec shows nothing";
}

// The value holds a quote and a statement terminator. Because streamed values are bound, it is
// stored verbatim and the table survives. The ilike pattern is built on the server around a bound
// value.
TEST_F(AdapterTest, ValuesAreBoundNeverSpliced)
{
    exec("create table names (id integer primary key, name text)");
    Sql insert;
    insert << "insert into names values (" << 1 << ", " << QStringLiteral("x'); drop table names; --") << ")";
    QString err;
    qint32 affected = 0;
    ASSERT_TRUE(adapter().Exec(insert, err, affected, false, 5)) << err.toStdString();
    Sql find;
    find << "select name from names where name ilike '%' || " << QStringLiteral("drop table") << " || '%'";
    EXPECT_EQ(scalar(find).toString(), QStringLiteral("x'); drop table names; --"));
}

// The first call sets a 1 ms limit and asks for 180 seconds. The next call still shows 30s, so
// neither earlier setting nor the caller's figure carries over.
TEST_F(AdapterTest, EveryStatementGetsThirtySecondsWhateverTheCallerAsks)
{
    QString err;
    qint32 affected = 0;
    // A call that changes the limit does not change it for the next call.
    ASSERT_TRUE(adapter().Exec(Sql("set statement_timeout = 1"), err, affected, false, 180));
    std::unique_ptr<Recordset> rs;
    ASSERT_TRUE(adapter().OpenData(rs, "show statement_timeout", err));
    rs->moveFirst();
    EXPECT_EQ(rs->text(QStringLiteral("statement_timeout")), QStringLiteral("30s"));
}

// An idle count of 1 shows the same pooled session is reused. Yet the temp table is gone,
// search_path is restored, and the insert from the open transaction is not in t.
TEST_F(AdapterTest, EveryCallGetsACleanSession)
{
    QString err;
    qint32 affected = 0;
    exec("create table t (id integer primary key)");
    ASSERT_TRUE(adapter().Exec(Sql("create temporary table scratch (x integer)"), err, affected, false, 5));
    ASSERT_TRUE(adapter().Exec(Sql("set search_path = pg_catalog"), err, affected, false, 5));
    // A transaction left open by a call is rolled back, not left holding its locks, and the
    // call says it failed: nothing it did was kept.
    EXPECT_FALSE(adapter().Exec(Sql("begin; insert into t values (1)"), err, affected, false, 5));
    EXPECT_EQ(err, QStringLiteral("The command left a transaction open; nothing it did was kept."));

    EXPECT_EQ(adapter().pool()->idleCount(), 1) << "the session is reused";
    std::unique_ptr<Recordset> rs;
    ASSERT_TRUE(adapter().OpenData(rs, "select to_regclass('scratch') is null as gone, current_setting('search_path') as sp,"
                                       " (select count(*) from t) as n", err));
    rs->moveFirst();
    EXPECT_TRUE(rs->flag(QStringLiteral("gone")));
    EXPECT_NE(rs->text(QStringLiteral("sp")), QStringLiteral("pg_catalog"));
    EXPECT_EQ(rs->number(QStringLiteral("n")), 0);
}

// The only idle session is terminated on the server side. The next Exec must run its insert
// exactly once on a new session, which the count of 1 confirms. The second kill checks the same
// for OpenData, and no box is shown throughout.
TEST_F(AdapterTest, APooledSessionThatBrokeIsReplacedBeforeTheCallRuns)
{
    exec("create table t (id integer primary key)");
    QString err;
    qint32 affected = 0;
    ASSERT_TRUE(adapter().Exec(Sql("select 1"), err, affected, false, 5));
    ASSERT_EQ(adapter().pool()->idleCount(), 1);
    killPooledSessions();

    // The statement runs once, on a fresh session, and nobody hears of the broken one.
    ASSERT_TRUE(adapter().Exec(Sql("insert into t values (1)"), err, affected, false, 5)) << err.toStdString();
    EXPECT_EQ(count("t"), 1);
    killPooledSessions();
    std::unique_ptr<Recordset> rs;
    EXPECT_TRUE(adapter().OpenData(rs, "select * from t", err)) << err.toStdString();
    EXPECT_TRUE(ui->messages.isEmpty());
}

// A raised exception comes back as its message alone, with no severity or state prefix.
TEST_F(AdapterTest, ServerErrorsComeBackAsTheServersText)
{
    QString err;
    qint32 affected = 0;
    EXPECT_FALSE(adapter().Exec(Sql("do $$ begin raise exception 'O item ja existe.'; end $$"), err, affected, false, 5));
    EXPECT_EQ(err, QStringLiteral("O item ja existe."));
}

} // namespace
