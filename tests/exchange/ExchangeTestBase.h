#pragma once

#include "ExchangeFile.h"
#include "MasterDataFile.h"
#include "MainCommands.h"
#include "ProgramFolder.h"
#include "Settings.h"
#include "TestDatabase.h"

#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>

/// The demo shop on its business day, managed by the head office, with the exchange template
/// in its program folder and the built-in administrator logged in.
class ExchangeDbTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        exec("call SetDate()");
        AppContext.BusinessDate = scalar("select BusinessDate()").toDate();
        AppContext.UserID = 1;
        AppContext.IsAdmin = true;
        AppContext.Managed = true;
        ExchangeFile::makeTemplate(ProgramFile(QStringLiteral("Export")), Settings::exchangePassword());
        MainCommands::Register(QString::fromLatin1(MainCommands::ItemView), [this] { ++catalogueOpened; });
    }
    void TearDown() override
    {
        MainCommands::Clear();
        DemoDbTest::TearDown();
    }
    QString path(const QString &name) const { return QDir(programFolder.path()).filePath(name); }
    /// The head office's master data file, written from the demo office database under the
    /// office's reader login (the shop's logins do not reach the office's database).
    void writeOfficeMasterFile(const QString &file)
    {
        const TestCluster &cluster = TestCluster::get();
        const QString shop = AppContext.DatabaseName;
        AppContext.DatabaseName = cluster.officeDb;
        adapter().SetUser(cluster.roles.office);
        adapter().SetPassword(cluster.officePassword);
        MasterDataFile::Write(file, Settings::exchangePassword(), ProgramFile(QStringLiteral("Export")), adapter());
        adapter().SetUser({});
        adapter().SetPassword(Settings::databasePassword());
        AppContext.DatabaseName = shop;
    }
    /// A file of the program folder, read-only as the program opens what it is handed, or for
    /// writing (a test spoiling a file).
    std::unique_ptr<ExchangeFile> openFile(const QString &name, ExchangeFile::Access access = ExchangeFile::Access::ReadOnly)
    {
        return ExchangeFile::open(path(name), Settings::exchangePassword(), access);
    }
    qint64 rows(const QString &file, const QString &table)
    {
        auto f = openFile(file);
        return ExchangeTableReader(*f, table, {}).rowCount();
    }
    static void setFile(QWidget &screen, const QString &file)
    {
        screen.findChild<QLineEdit *>(QStringLiteral("TxtFile"))->setText(file);
    }
    /// Clicks an option as the user would.
    static void choose(QWidget &screen, const char *option)
    {
        screen.findChild<QRadioButton *>(QString::fromLatin1(option))->click();
    }
    qint64 count(const char *sql) { return scalar(Sql(sql)).toLongLong(); }

    /// What the shop sells with and what it has recorded: every item, price per warehouse,
    /// barcode and tax as they stand, and the documents and expenses.
    QString shopState()
    {
        return scalar("select concat_ws(' | ',"
                      " (select md5(string_agg(i::text, ',' order by ID)) from Item i),"
                      " (select md5(string_agg(w::text, ',' order by WhID, ItemID)) from Wh_Item w),"
                      " (select md5(string_agg(b::text, ',' order by ID)) from ItemBarCode b),"
                      " (select md5(string_agg(t::text, ',' order by ID)) from TaxTableEntry t),"
                      " (select count(*) from Header), (select count(*) from InvoiceLine), (select count(*) from Expenses))")
            .toString();
    }

    int catalogueOpened = 0;
};

inline void PrintTo(const TestUi::Message &m, std::ostream *os)
{
    *os << '"' << m.text.toStdString() << "\" icon " << int(m.icon);
}
