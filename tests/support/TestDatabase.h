#pragma once

#include "Adapter.h"
#include "AppContext.h"
#include "DatabaseClone.h"
#include "PgConnection.h"
#include "QtPrinters.h"
#include "Recordset.h"
#include "TestUi.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

/// The throwaway PostgreSQL cluster that scripts/test starts, as its environment describes it.
struct TestCluster {
    QString host;       ///< TCP address the program's login uses
    int port = 0;
    QString socketDir;  ///< where the superuser connects without a password
    QString superuser;
    QString templateDb; ///< schema, no demo data
    QString demoDb;     ///< schema and demo data
    QString officeDb;   ///< the head office's database
    QString signingKey; ///< PEM file of the throwaway key that signs documents
    QString loginKey;   ///< the workstations' login key (operators' password lookup)
    QString officePassword; ///< the office reader's password, as the shops' user mappings hold it
    ClusterRoles roles;

    /// @throw std::runtime_error when the tests run without the cluster.
    static const TestCluster &get();
    /// A superuser session on `database`.
    [[nodiscard]] std::unique_ptr<PgConnection> superConnect(const QString &database) const;
    /// A session on `database` logged in over TCP as `role`, as a workstation would.
    /// @throw DbError when the server refuses it.
    [[nodiscard]] std::unique_ptr<PgConnection> connectAs(const QString &role, const QString &password,
                                                          const QString &database) const;
};

/// Each test gets a fresh shop database cloned from the provisioned template, an Adapter
/// connected to it as the program connects, a TestUi, and a program folder of its own.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    /// The template this fixture clones; DemoDbTest takes the one with demo data.
    [[nodiscard]] virtual QString templateName() const;

    /// Runs statements as the owner of the shop's database, as provisioning and upgrades do:
    /// the tests' own tables, procedures and rows. What the program sends goes through
    /// adapter(), under the workstations' login. @throw DbError
    void exec(const Sql &sql);
    /// First column of the first row, as the adapter reads it. @throw DbError
    QVariant scalar(const Sql &sql);
    /// All rows. @throw DbError
    Recordset query(const Sql &sql);
    /// Adds rows to a refresh's staging table, each row's values bound by column name, as a
    /// file's rows arrive there. @throw DbError
    void stage(const char *table, const QList<QVariantMap> &rows);
    /// Runs statements as the database's superuser with the server's triggers off: how a test
    /// makes what the server refuses (a signed document changed or deleted, a clock gone back),
    /// the way someone past the server's rules would. @throw DbError
    void tamper(const Sql &sql);

    Adapter &adapter() { return *AppContext.Adapter; }

    QString databaseName;
    std::unique_ptr<TestUi> ui;
    std::unique_ptr<PgConnection> ownerSession; ///< exec's, opened at its first statement
    QTemporaryDir programFolder;
};

/// The same with the demo data loaded.
class DemoDbTest : public DbTest {
protected:
    [[nodiscard]] QString templateName() const override;
};
