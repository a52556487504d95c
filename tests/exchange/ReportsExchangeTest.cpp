// "Export All Reports" and "Synchronize Reports" of the report library.
#include "BasReport.h"
#include "ExchangeTestBase.h"
#include "FrmReports.h"
#include "ReportsExchange.h"

namespace {

// The fixture adds nothing to ExchangeDbTest; the report screens take their file names from
// ui->files.
class ReportsExchangeTest : public ExchangeDbTest {};

// A009 is changed, A010 deleted and LOCAL added. Synchronising restores A009's data and A010 but
// keeps LOCAL, so the count is the exported count plus one.
TEST_F(ReportsExchangeTest, ExportThenSynchroniseRestoresTemplatesAndTheSecondTimeChangesNothing)
{
    FrmReports screen;
    // ui->files is the answer the test UI gives the file dialog. The dialog's title is recorded
    // and checked on the next lines.
    ui->files = {path(QStringLiteral("reports.mdb"))};
    ReportsExchange::ExportAllReports(screen);
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Export report completed successfully.", Ui::Icon::Information, {}}}));
    EXPECT_EQ(ui->fileDialogTitles, QStringList{"Exportar os relatorios..."});
    const qint64 reports = count("select count(*) from Reports");
    ASSERT_GT(reports, 0);
    EXPECT_EQ(rows(QStringLiteral("reports.mdb"), QStringLiteral("Reports")), reports);

    const QByteArray a009 = scalar("select Data from Reports where Name = 'A009'").toByteArray();
    exec("update Reports set Data = 'changed here' where Name = 'A009'");
    exec("delete from Reports where Name = 'A010'");
    exec("insert into Reports (Name, Data) values ('LOCAL', 'kept')");

    ui->messages.clear();
    ui->files = {path(QStringLiteral("reports.mdb"))};
    ReportsExchange::SynchronizeReports(screen);
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Report synchronizaition succeeded.", Ui::Icon::Information, {}}}));
    EXPECT_EQ(scalar("select Data from Reports where Name = 'A009'").toByteArray(), a009);
    EXPECT_EQ(count("select count(*) from Reports where Name = 'A010'"), 1);
    EXPECT_EQ(count("select count(*) from Reports"), reports + 1) << "a template missing from the file stays";

    // The fingerprint joins ID, Name and the md5 of Data for each report in ID order. Synchronize
    // returns 0 when nothing differs, and the fingerprint must stay the same.
    const QString before = scalar("select string_agg(ID || Name || md5(Data), ',' order by ID) from Reports").toString();
    EXPECT_EQ(ReportsExchange::Synchronize(adapter(), path(QStringLiteral("reports.mdb"))), 0);
    EXPECT_EQ(scalar("select string_agg(ID || Name || md5(Data), ',' order by ID) from Reports").toString(), before);
}

// With the library empty, the export still writes a Reports table with 0 rows. Synchronising from
// a file that does not exist shows a warning and ends the program, seen as ProgramEnded.
TEST_F(ReportsExchangeTest, AnEmptyLibraryExportsAnEmptyTableAndAFailedSynchronisationEndsTheProgram)
{
    exec("delete from Reports");
    FrmReports screen;
    ui->files = {path(QStringLiteral("none.mdb"))};
    ReportsExchange::ExportAllReports(screen);
    EXPECT_EQ(ui->texts(), QStringList{"Export report completed successfully."});
    EXPECT_EQ(rows(QStringLiteral("none.mdb"), QStringLiteral("Reports")), 0);

    ui->messages.clear();
    ui->files = {path(QStringLiteral("missing.mdb"))};
    EXPECT_THROW(ReportsExchange::SynchronizeReports(screen), ProgramEnded);
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("O ficheiro %1 noa existe.").arg(path(QStringLiteral("missing.mdb"))),
                                                     Ui::Icon::Warning, {}}}));
}

TEST_F(ReportsExchangeTest, ATemplateFromAReportsFileRunsUnderTheSameRulesAsAnyOther)
{
    // A file made at another shop whose POS_INV writes to the database at every sale.
    const QByteArray hostile = R"(<report title="Talao">
  <connection name="DB"/>
  <query name="SQL">commit and chain</query>
  <query name="Q2">set transaction read write</query>
  <query name="Q3">update Config set CompanyName = 'ROUBADA' returning 1 as V</query>
  <band height="10"><text width="60" height="8">talao</text></band>
</report>)";
    // The shop's own POS_INV is saved and put back right after the export, so only the file
    // carries the altered template.
    const QByteArray original = scalar("select Data from Reports where Name = 'POS_INV'").toByteArray();
    exec(Sql() << "update Reports set Data = " << hostile << " where Name = 'POS_INV'");
    ReportsExchange::ExportAll(adapter(), path(QStringLiteral("outra-loja.mdb")));
    exec(Sql() << "update Reports set Data = " << original << " where Name = 'POS_INV'");

    // Synchronize returns 1 because only POS_INV differs from the file.
    EXPECT_EQ(ReportsExchange::Synchronize(adapter(), path(QStringLiteral("outra-loja.mdb"))), 1);
    const QString company = scalar("select CompanyName from Config").toString();
    ui->messages.clear();
    // Printing fails at the template's first statement, whose name "COMMIT" appears in the
    // message. CompanyName is unchanged, so none of the template's statements took effect.
    EXPECT_FALSE(PrintReport(QStringLiteral("POS_INV"), Sql(), QStringLiteral("Impressora")));
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_TRUE(ui->messages[0].text.contains(QStringLiteral("\"COMMIT\""))) << ui->messages[0].text.toStdString();
    EXPECT_EQ(scalar("select CompanyName from Config").toString(), company);
}

// Reports in the file is replaced by a recursive view whose recursion has no stop. It must be
// refused as a view before its rows are read, leaving the library as it was.
TEST_F(ReportsExchangeTest, SynchronisingReadsOnlyATableAndChangesNothingOnAFileItRefuses)
{
    FrmReports screen;
    ui->files = {path(QStringLiteral("reports.mdb"))};
    ReportsExchange::ExportAllReports(screen);
    {
        // The inner scope closes the file before the synchronisation opens it.
        auto f = openFile(QStringLiteral("reports.mdb"), ExchangeFile::Access::ReadWrite);
        f->exec(QStringLiteral("drop table Reports"));
        f->exec(QStringLiteral("create view Reports as with recursive r(n) as (select 1 union all select n + 1 from r) "
                               "select n as ID, 'R' || n as Name, x'00' as ReportData from r"));
    }
    const QString before = scalar("select string_agg(ID || Name || md5(Data), ',' order by ID) from Reports").toString();
    ui->messages.clear();
    ui->files = {path(QStringLiteral("reports.mdb"))};
    EXPECT_THROW(ReportsExchange::SynchronizeReports(screen), ProgramEnded);
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"A tabela Reports do ficheiro e uma vista, noa uma tabela: o ficheiro "
                                                     "foi recusado.",
                                                     Ui::Icon::Warning,
                                                     {}}}));
    EXPECT_EQ(scalar("select string_agg(ID || Name || md5(Data), ',' order by ID) from Reports").toString(), before);
}

} // namespace
