// The day's sales, expenses and payments written to a sales exchange file, and read back by
// another installation's import.
#include "Decimal.h"
#include "DocumentSigner.h"
#include "ExchangeTestBase.h"
#include "FrmExport.h"
#include "FrmImportSale.h"
#include "SignatureChain.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>

namespace {

// The helpers drive the export screen and read back files written into this test's folder.
class SalesExportTest : public ExchangeDbTest {
protected:
    /// Exports `day` through the screen into `file`.
    void exportDay(const QDate &day, const QString &file)
    {
        // A fresh screen is used each time; its date editor DtDate and its file are set before
        // Start.
        FrmExport screen;
        screen.Showdialog();
        screen.findChild<QDateEdit *>(QStringLiteral("DtDate"))->setDate(day);
        setFile(screen, path(file));
        screen.Start();
    }
    // "Today" is the business date held in AppContext, not the system clock.
    QDate today() const { return AppContext.BusinessDate; }
    /// The demo shop's last day with sales (before the business day).
    QDate saleDay() { return scalar("select max(Date) from Header").toDate(); }
    /// Invoice numbers in a file's Sales_1.
    QSet<qint64> headersIn(const QString &file)
    {
        // Each Sales_1 row gives its HeaderID, and the set keeps one entry per invoice however
        // many lines it has.
        auto f = openFile(file);
        ExchangeTableReader r(*f, QStringLiteral("Sales_1"), {});
        QSet<qint64> ids;
        while (r.next())
            ids << r.value(QStringLiteral("HeaderID")).toLongLong();
        return ids;
    }
};

// A file that is not an exchange file already sits at the path and must be replaced. The message's
// counts and totals come from the database, and the file's own sums must match the stored figures
// exactly.
TEST_F(SalesExportTest, TheDayIsWrittenWithEveryAmountExactAndAnOldFileReplaced)
{
    {
        QFile old(path(QStringLiteral("day.mdb")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("not an exchange file");
    }
    const QDate day = saleDay();
    exportDay(day, QStringLiteral("day.mdb"));
    const qint64 lines = count("select count(*) from InvoiceLine l join Header h on h.ID = l.InvoiceID "
                               "where h.Date = (select max(Date) from Header)");
    ASSERT_GT(lines, 0);
    // Amounts are formatted with Decimal::toAmountText, the form the message uses; a zero shows as
    // ".00".
    const auto amount = [&](const char *sql) { return Decimal::fromVariant(scalar(Sql(sql))).toAmountText(); };
    EXPECT_EQ(ui->messages,
              (QList<TestUi::Message>{{QStringLiteral("Ja esta...\r\n%1 documentos, %2 linhas, total %3 Kz; %4 gastos, %5 Kz.")
                                           .arg(count("select count(*) from Header where Date = (select max(Date) from Header)"))
                                           .arg(lines)
                                           .arg(amount("select sum(Total) from Header where Date = (select max(Date) from Header)"))
                                           .arg(count("select count(*) from Expenses where Date = (select max(Date) from Header)"))
                                           .arg(amount("select coalesce(sum(Value), 0) from Expenses where Date = "
                                                       "(select max(Date) from Header)")),
                                       Ui::Icon::Information,
                                       {}}}));
    EXPECT_EQ(rows("day.mdb", "Sales"), lines);
    EXPECT_EQ(rows("day.mdb", "Sales_1"), lines);
    EXPECT_EQ(rows("day.mdb", "Expenses"), count("select count(*) from Expenses where Date = (select max(Date) from Header)"));
    EXPECT_EQ(rows("day.mdb", "InvoicePayments"),
              count("select count(*) from InvoicePayments where InvoiceID in (select ID from Header where Date = (select max(Date) from Header))"));

    // the head office adds up the same figures the shop stored
    auto f = openFile(QStringLiteral("day.mdb"));
    // Decimal keeps the sums exact, and comparing string forms leaves no room for floating-point
    // rounding.
    Decimal lineValue, paid;
    ExchangeTableReader sales(*f, QStringLiteral("Sales_1"), {});
    while (sales.next())
        lineValue += Decimal::fromVariant(sales.value(QStringLiteral("Qty"))) * Decimal::fromVariant(sales.value(QStringLiteral("SellingPrice")));
    ExchangeTableReader payments(*f, QStringLiteral("InvoicePayments"), {});
    while (payments.next())
        paid += Decimal::fromVariant(payments.value(QStringLiteral("Amount")));
    EXPECT_EQ(lineValue.toString(), Decimal::fromVariant(scalar("select sum(l.Qty * l.SellingPrice) from InvoiceLine l join Header h "
                                                                "on h.ID = l.InvoiceID where h.Date = (select max(Date) from Header)")).toString());
    EXPECT_EQ(paid.toString(), Decimal::fromVariant(scalar("select sum(Amount) from InvoicePayments where InvoiceID in "
                                                           "(select ID from Header where Date = (select max(Date) from Header))")).toString());
}

TEST_F(SalesExportTest, ADayWithNothingGivesFourEmptyTablesAndALaterDayIsRefused)
{
    // Thirty days before the business date has no sales, so the totals read ".00" and each data
    // table is empty.
    exportDay(today().addDays(-30), QStringLiteral("empty.mdb"));
    EXPECT_EQ(ui->texts(), QStringList{"Ja esta...\r\n0 documentos, 0 linhas, total .00 Kz; 0 gastos, .00 Kz."});
    EXPECT_EQ(openFile(QStringLiteral("empty.mdb"))->tables(),
              (QStringList{"Sales", "Expenses", "Sales_1", "InvoicePayments", "Origin"}));
    for (const char *table : {"Sales", "Expenses", "Sales_1", "InvoicePayments"})
        EXPECT_EQ(rows("empty.mdb", table), 0) << table;
    EXPECT_EQ(rows("empty.mdb", "Origin"), 1) << "the file says which shop wrote it";

    ui->messages.clear();
    // A day after the business date is refused before any file is made.
    exportDay(today().addDays(1), QStringLiteral("later.mdb"));
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Data noa esta valido.", Ui::Icon::Warning, {}}}));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("later.mdb"))));
}

// On a folder that cannot be written, the warning leaves the screen open with no program end, so
// another place can be chosen.
TEST_F(SalesExportTest, AnUnwritablePlaceLeavesTheScreenOpen)
{
    FrmExport screen;
    screen.Showdialog();
    setFile(screen, QStringLiteral("/nonexistent/folder/day.mdb"));
    screen.Start();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Can not prepare the destination file. check your permission to "
                                                     "write at the selected location.",
                                                     Ui::Icon::Warning, {}}}));
    EXPECT_EQ(ui->endCount, 0);
    EXPECT_TRUE(screen.isVisible());
}

TEST_F(SalesExportTest, IdentifiersTake32BitsAndAFailedExportLeavesNoFileOfItsOwn)
{
    // The ID 40000 is larger than 32767, so it fits in 32 bits but not in a signed 16-bit column.
    exec("insert into Item (ID, Code, Name) values (40000, 'BIG', 'ITEM 40000')");
    // (a signed document's line: written past the server's rules)
    tamper("update InvoiceLine set ItemID = 40000 where ID = (select max(l.ID) from InvoiceLine l where l.InvoiceID = "
         "(select max(ID) from Header where Date = (select max(Date) from Header)))");
    exportDay(saleDay(), QStringLiteral("big.mdb"));
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_TRUE(ui->messages[0].text.startsWith(QStringLiteral("Ja esta...")));
    {
        auto f = openFile(QStringLiteral("big.mdb"));
        ExchangeTableReader sales(*f, QStringLiteral("Sales"), {});
        qint64 big = 0;
        while (sales.next())
            big += sales.value(QStringLiteral("ItemID")).toLongLong() == 40000;
        EXPECT_EQ(big, 1);
    }

    // a price the file cannot keep exactly: the export fails whole, the file already there stays
    const QByteArray old = [&] {
        // The bytes of the good file are kept for comparison after the failed export.
        QFile f(path(QStringLiteral("big.mdb")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // decimal(18,4) keeps four decimals, so the six decimals of 1234567890.123456 cannot be stored
    // exactly. The whole export is refused, and neither the existing big.mdb nor any *.part* file
    // is touched or left behind.
    tamper("update InvoiceLine set SellingPrice = 1234567890.123456 where ItemID = 40000");
    ui->messages.clear();
    exportDay(saleDay(), QStringLiteral("big.mdb"));
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"O valor 1234567890.123456 noa cabe na coluna SellingPrice "
                                                     "(decimal(18,4)) da tabela Sales.\r\nNenhum ficheiro foi escrito.",
                                                     Ui::Icon::Warning,
                                                     {}}}));
    EXPECT_EQ(ui->endCount, 0);
    QFile kept(path(QStringLiteral("big.mdb")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), old);
    EXPECT_EQ(QDir(programFolder.path()).entryList({QStringLiteral("*.part*")}, QDir::Files), QStringList{})
        << "nothing half written is left beside it";

    // no file chosen: the export asks for one
    ui->messages.clear();
    // No file is set on this screen, so Start opens the dialog, which answers with asked.mdb. The
    // price is reset to 10 first, so this export can succeed.
    ui->files = {path(QStringLiteral("asked.mdb"))};
    FrmExport screen;
    screen.Showdialog();
    tamper("update InvoiceLine set SellingPrice = 10 where ItemID = 40000");
    screen.Start();
    EXPECT_EQ(ui->fileDialogTitles, QStringList{"Exportar..."});
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("asked.mdb"))));
}

TEST_F(SalesExportTest, ASalePostedAfterItsDaysExportGoesInTheNextExportOnce)
{
    const QDate day = saleDay();
    // The sale day must be before the business day, so that "the next export" is a different day.
    ASSERT_LT(day, today());
    exportDay(day, QStringLiteral("d1.mdb"));
    const QSet<qint64> first = headersIn(QStringLiteral("d1.mdb"));

    // a sale of the same day stored after its file was written
    const qint64 late = scalar("insert into Header (Date, InvoiceTypeID, AccountID, UserID, WhID, Total) "
                               "select Date, InvoiceTypeID, AccountID, UserID, WhID, 0 from Header "
                               "where ID = (select max(ID) from Header where Date = (select max(Date) from Header)) returning ID").toLongLong();
    // The late invoice gets one line: item 1, quantity 1, price 10, tax 14.
    Sql line;
    line << "insert into InvoiceLine (InvoiceID, ItemID, Qty, SellingPrice, TaxPercentage) values (" << late << ", 1, 1, 10, 14)";
    exec(line);
    ASSERT_FALSE(first.contains(late));

    // The late sale is dated on the earlier day, yet the export for the business day must carry
    // it.
    exportDay(today(), QStringLiteral("d2.mdb")); // the next export

    // The next export holds the late invoice and nothing else.
    EXPECT_EQ(headersIn(QStringLiteral("d2.mdb")), QSet<qint64>{late});

    // writing either file again gives the same invoices: each is in one day's file only
    exportDay(day, QStringLiteral("d1again.mdb"));
    // Exporting the first day again gives the same invoices as before, without the late one, so no
    // invoice is ever in two files.
    EXPECT_EQ(headersIn(QStringLiteral("d1again.mdb")), first);
    exportDay(today(), QStringLiteral("d2again.mdb"));
    EXPECT_EQ(headersIn(QStringLiteral("d2again.mdb")), QSet<qint64>{late});
}

TEST_F(SalesExportTest, TheSameSalesFileImportedTwiceCountsOnceEvenOnAClosedDay)
{
    // the file of another installation
    const QString own = scalar("select InstallationID from Config").toString();
    // The file is written under another InstallationID so the import takes it as another
    // installation's. The shop's own ID is then put back, and PreventTransactions closes the day.
    exec("update Config set InstallationID = 'ANOTHER-TILL'");
    exportDay(saleDay(), QStringLiteral("day.mdb"));
    exec(Sql() << "update Config set InstallationID = " << own);
    exec("update Config set PreventTransactions = 1");
    const qint64 headers = count("select count(*) from Header");
    const qint64 lines = count("select count(*) from InvoiceLine");
    const qint64 expenses = count("select count(*) from Expenses");
    // Each import builds a fresh screen with the file option and the same file.
    const auto import = [&] {
        FrmImportSale screen;
        screen.Showdialog();
        choose(screen, "OptFile");
        setFile(screen, path(QStringLiteral("day.mdb")));
        screen.Start();
    };
    ui->messages.clear();
    import();
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_TRUE(ui->messages[0].text.startsWith(QStringLiteral("Ja esta...\r\n"))) << ui->messages[0].text.toStdString();
    // The header count only has to grow, while lines and expenses must grow by exactly the file's
    // rows.
    EXPECT_GT(count("select count(*) from Header"), headers);
    EXPECT_EQ(count("select count(*) from InvoiceLine"), lines + rows("day.mdb", "Sales"));
    EXPECT_EQ(count("select count(*) from Expenses"), expenses + rows("day.mdb", "Expenses"));
    // The imported sales are documents of this shop's series, signed in their chains.
    EXPECT_TRUE(SignatureChain::verify(adapter(), DocumentSigner::fromFile(TestCluster::get().signingKey)).isEmpty());

    const qint64 afterFirst = count("select count(*) from InvoiceLine");
    import();
    EXPECT_EQ(count("select count(*) from InvoiceLine"), afterFirst);
    EXPECT_EQ(count("select count(*) from Expenses"), expenses + rows("day.mdb", "Expenses"));
}

TEST_F(SalesExportTest, AFileWithoutSalesOrWithAnotherKeyIsRefusedByTheImport)
{
    // The template is made with a password other than the exchange password, so the import cannot
    // open the file.
    ExchangeFile::makeTemplate(path(QStringLiteral("otherkey.mdb")), QStringLiteral("not the password"));
    {
        // The file is made with the right password and template but holds only an Item table, so
        // it lacks Sales.
        auto items = ExchangeFile::createFromTemplate(path(QStringLiteral("items.mdb")), Settings::exchangePassword(),
                                                      ProgramFile(QStringLiteral("Export")));
        items->createTables({QStringLiteral("Create table Item(ID int)")});
    }
    const QList<std::pair<QString, QString>> cases{
        {path(QStringLiteral("items.mdb")), QStringLiteral("O ficheiro noa tem a tabela Sales.")},
        {path(QStringLiteral("otherkey.mdb")),
         QStringLiteral("O ficheiro %1 noa abre com a senha dos ficheiros de troca (Exchange/Password), ou noa e um "
                        "ficheiro de troca.").arg(path(QStringLiteral("otherkey.mdb")))},
        {QString(), QStringLiteral("Nenhum ficheiro escolhido.")},
    };
    // Each case uses a fresh screen. Its single warning must match exactly, and the screen must
    // stay open so another file can be chosen.
    for (const auto &[file, message] : cases) {
        ui->messages.clear();
        FrmImportSale screen;
        screen.Showdialog();
        setFile(screen, file);
        screen.Start();
        EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{message, Ui::Icon::Warning, {}}}));
        EXPECT_TRUE(screen.isVisible());
    }
}

} // namespace
