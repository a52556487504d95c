/*
 * Tests the report runner's ShowReport, PrintReport and ExportReport against templates stored in
 * the Reports table and checks what each one leaves behind. A template is inserted with store. The
 * runner writes it to the file that binFile names, shows, prints or exports it, and records any
 * message in ui->messages. Tests that open the preview must call expectPreview first. That queues
 * a script which ui runs against the modal dialog, exports the shown report to a PDF and reads its
 * text back. The checks cover the exact messages, whether the .bin file is kept or removed, and
 * that no template query can change the database.
 */
#include "BasReport.h"
#include "PdfText.h"
#include "ProgramFolder.h"
#include "TestDatabase.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintPreviewDialog>

namespace {

/// A template reading one column V through its own query, or the caller's.
const QByteArray PlainTemplate = R"(<report title="Teste">
  <connection name="DB"/>
  <query name="SQL">select 'guardado' as V</query>
  <band height="10"><text width="100" height="8">Titulo do teste</text></band>
  <data><detail height="6"><text width="100" height="6">valor [V]</text></detail></data>
</report>)";

// The query here is named Other, so the template has no component named "SQL" for a caller's text
// to replace.
const QByteArray WithoutSql = R"(<report>
  <connection name="DB"/>
  <query name="Other">select 1 as V</query>
  <band height="10"><text width="100" height="8">sem SQL</text></band>
</report>)";

// This template has its "SQL" query but no "DB" connection. ShowReport stops on the missing
// component, while PrintReport with an empty text gets as far as the printer.
const QByteArray WithoutDb = R"(<report>
  <query name="SQL">select 'x' as V</query>
  <band height="10"><text width="100" height="8">sem DB</text></band>
</report>)";

// Fixture for the runner tests: a database from DbTest, the recording ui, and a temporary folder
// for the PDFs that the tests produce.
class BasReportTest : public DbTest {
protected:
    // Inserts one template row; a duplicate name adds a second row rather than replacing the
    // first.
    void store(const QString &name, const QByteArray &data)
    {
        Sql sql;
        // The char* pieces are SQL text, while the QString and QByteArray pieces are bound as
        // values (see the quote test below), so template bytes never need escaping.
        sql << "insert into Reports (Name, Data) values (" << name << ", " << data << ")";
        exec(sql);
    }

    // Gives the path the runner uses for a template's file: name + ".bin" under the temporary
    // folder, not the program folder, as the path test checks.
    static QString binFile(const QString &name) { return ReportTemplatePath(name); }

    static QByteArray contents(const QString &path)
    {
        QFile f(path);
        // A missing or unreadable file yields an empty array, so comparing it with a template
        // fails instead of throwing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    /// Scripts the preview: checks it is the print preview, reads the template file while it is
    /// open, and exports the shown report to a PDF through the window's own action.
    void expectPreview(const QString &name, QString *pdfText, QByteArray *fileDuringPreview = nullptr)
    {
        // Each report name gets its own PDF in outDir, so two previews in one test do not
        // overwrite each other.
        const QString pdf = QDir(outDir.path()).filePath(name + QStringLiteral(".pdf"));
        ui->files.push_back(pdf);
        // The lambda copies name, pdf and both pointers, and runs during the later ShowReport
        // call. The strings the pointers target must still exist then.
        ui->modalScripts.push_back([=, this](QDialog &dialog) {
            EXPECT_NE(qobject_cast<QPrintPreviewDialog *>(&dialog), nullptr);
            // The file is read while the dialog is still open, which shows that the runner keeps
            // the template file until the preview closes.
            if (fileDuringPreview)
                *fileDuringPreview = contents(binFile(name));
            auto *exportPdf = dialog.findChild<QAction *>(QStringLiteral("ExportPdfAction"));
            // An ASSERT inside the lambda leaves only the lambda, so *pdfText keeps its old value
            // and the caller's contains checks fail.
            ASSERT_NE(exportPdf, nullptr);
            exportPdf->trigger();
            *pdfText = PdfText(pdf);
        });
    }

    // Removed together with the fixture, so PDFs from one test never reach the next.
    QTemporaryDir outDir;
};

} // namespace

TEST_F(BasReportTest, AnUnknownNameSaysReportNotFoundAndShowsNothing)
{
    // Both calls for an unknown name must end with the same Information message, giving exactly
    // two equal entries.
    ShowReport(QStringLiteral("NAO_EXISTE"), Sql::text(QStringLiteral("select 1")));
    EXPECT_FALSE(PrintReport(QStringLiteral("NAO_EXISTE"), {}, QStringLiteral("Qualquer")));
    const TestUi::Message notFound{QStringLiteral("Report not found."), Ui::Icon::Information, {}};
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{notFound, notFound}));
    // Not finding the row means no template file is written at all.
    EXPECT_FALSE(QFile::exists(binFile(QStringLiteral("NAO_EXISTE"))));
}

TEST_F(BasReportTest, ShowsTheCallersQueryAndDeletesTheTemplateFileAfterThePreview)
{
    store(QStringLiteral("T1"), PlainTemplate);
    // A longer file left by an earlier run is overwritten, not appended to.
    {
        // The 5000-byte file is longer than PlainTemplate. If the runner only overwrote the start,
        // the bytes read during the preview would differ.
        QFile old(binFile(QStringLiteral("T1")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x'));
    }
    QString shown;
    QByteArray during;
    expectPreview(QStringLiteral("T1"), &shown, &during);
    // The caller's text replaces the template's "SQL" query, so "guardado" from the stored query
    // must not appear.
    ShowReport(QStringLiteral("T1"), Sql::text(QStringLiteral("select 'dado pelo ecra' as V")));
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(during, PlainTemplate);
    EXPECT_TRUE(shown.contains(QStringLiteral("valor dado pelo ecra"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("guardado")));
    // The file that existed during the preview must be gone once ShowReport returns.
    EXPECT_FALSE(QFile::exists(binFile(QStringLiteral("T1"))));
}

TEST_F(BasReportTest, AnEmptyTextKeepsTheTemplatesQueryAndBoundValuesTravelAsParameters)
{
    store(QStringLiteral("T1"), PlainTemplate);
    QString shown;
    expectPreview(QStringLiteral("T1"), &shown);
    // An empty Sql keeps the stored query, which yields "guardado".
    ShowReport(QStringLiteral("T1"), {});
    EXPECT_TRUE(shown.contains(QStringLiteral("valor guardado"))) << shown.toStdString();

    // A caller may bind its values: a quote in them is data, never SQL.
    QString bound;
    expectPreview(QStringLiteral("T1"), &bound);
    Sql sql;
    // Only the QString piece is a value. If it were pasted as text, the quote would end the
    // literal and the statement would fail or run the drop.
    sql << "select " << QStringLiteral("O'Neil; drop table Reports") << "::text as V";
    ShowReport(QStringLiteral("T1"), sql);
    EXPECT_TRUE(bound.contains(QStringLiteral("valor O'Neil; drop table Reports"))) << bound.toStdString();
    // Both previews must finish without any message.
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(BasReportTest, AMissingComponentOrABadQueryStopsAtItsStepAndLeavesTheFile)
{
    store(QStringLiteral("NOSQL"), WithoutSql);
    store(QStringLiteral("NODB"), WithoutDb);
    store(QStringLiteral("T1"), PlainTemplate);
    // An unclosed element, so the template fails XML parsing.
    store(QStringLiteral("BROKEN"), "<report><band>");

    // Messages arrive in call order, which the expected table below follows one to one.
    ShowReport(QStringLiteral("NOSQL"), Sql::text(QStringLiteral("select 1 as V")));
    ShowReport(QStringLiteral("NODB"), {});
    ShowReport(QStringLiteral("T1"), Sql::text(QStringLiteral("select * from NaoHa")));
    ShowReport(QStringLiteral("BROKEN"), {});
    EXPECT_FALSE(PrintReport(QStringLiteral("NOSQL"), Sql::text(QStringLiteral("select 1 as V")), QStringLiteral("P")));
    EXPECT_FALSE(PrintReport(QStringLiteral("T1"), Sql::text(QStringLiteral("select * from NaoHa")), QStringLiteral("P")));

    // Checked before indexing so that the loop below cannot read past the list.
    ASSERT_EQ(ui->messages.size(), 6);
    // The number after the "Errro line : " prefix identifies the step that failed, and it differs
    // by entry point. A missing "SQL" component is 9 in ShowReport but 6 in PrintReport, and a bad
    // query is 10 against 7.
    const struct {
        const char *start;
    } expected[] = {
        {"Errro line : 9\r\nThe report has no component named \"SQL\"."},
        {"Errro line : 8\r\nThe report has no component named \"DB\"."},
        {"Errro line : 10\r\nrelation \"naoha\" does not exist"},
        {"Errro line : 7\r\nThe report template is not valid XML"},
        {"Errro line : 6\r\nThe report has no component named \"SQL\"."},
        {"Errro line : 7\r\nrelation \"naoha\" does not exist"},
    };
    for (int i = 0; i < 6; ++i) {
        // startsWith leaves room for the database's detail after the reason.
        EXPECT_TRUE(ui->messages[i].text.startsWith(QString::fromUtf8(expected[i].start))) << ui->messages[i].text.toStdString();
        EXPECT_EQ(ui->messages[i].icon, Ui::Icon::Error);
    }
    // Each of the four templates was written to its file before its failing step, and none is
    // removed on error.
    for (const char *name : {"NOSQL", "NODB", "T1", "BROKEN"})
        EXPECT_TRUE(QFile::exists(binFile(QString::fromLatin1(name)))) << name << ": a file written before the failure stays";
}

TEST_F(BasReportTest, PrintingToAPrinterThatDoesNotExistSaysErrorAndLeavesTheFile)
{
    store(QStringLiteral("T1"), PlainTemplate);
    store(QStringLiteral("NODB"), WithoutDb);
    // An unknown printer name fails with the bare "Error" text and Icon::None, not with the
    // step-numbered error.
    EXPECT_FALSE(PrintReport(QStringLiteral("T1"), Sql::text(QStringLiteral("select 'x' as V")), QStringLiteral("Impressora Inexistente")));
    // Without a text the template runs as stored: it needs neither "DB" nor "SQL" to be bound.
    EXPECT_FALSE(PrintReport(QStringLiteral("NODB"), {}, QStringLiteral("Impressora Inexistente")));
    // An empty printer name fails the same way.
    EXPECT_FALSE(PrintReport(QStringLiteral("T1"), {}, QString()));
    const TestUi::Message error{QStringLiteral("Error"), Ui::Icon::None, {}};
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{error, error, error}));
    // The kept file holds exactly the stored bytes.
    EXPECT_EQ(contents(binFile(QStringLiteral("T1"))), PlainTemplate);
    EXPECT_TRUE(QFile::exists(binFile(QStringLiteral("NODB"))));
}

TEST_F(BasReportTest, ANameThatWouldLeaveTheProgramFolderIsRefused)
{
    QTemporaryDir parent;
    store(QStringLiteral("../fora"), PlainTemplate);
    // Each name either leaves the folder, contains a separator of either kind, or is empty; every
    // one must be refused with a single step-2 error.
    for (const char *name : {"../fora", "sub/x", "a\\b", ""}) {
        // Cleared each round so that the size check counts only this name's messages.
        ui->messages.clear();
        ShowReport(QString::fromUtf8(name), {});
        ASSERT_EQ(ui->messages.size(), 1) << name;
        EXPECT_TRUE(ui->messages[0].text.startsWith(QStringLiteral("Errro line : 2\r\n"))) << ui->messages[0].text.toStdString();
        EXPECT_FALSE(PrintReport(QString::fromUtf8(name), {}, QStringLiteral("P")));
    }
    // A "../fora" row exists, so this shows the refusal happened before any file was written
    // outside the program folder.
    EXPECT_FALSE(QFile::exists(QDir(programFolder.path()).filePath(QStringLiteral("../fora.bin"))));
    const QFileInfo path(ReportTemplatePath(QStringLiteral("A003")));
    EXPECT_EQ(path.fileName(), QStringLiteral("A003.bin"));
    // Template files go under the system temporary path, so their folder is not ProgramFolder().
    EXPECT_TRUE(path.absolutePath().startsWith(QDir(QDir::tempPath()).absolutePath())) << path.absolutePath().toStdString();
    EXPECT_NE(path.absoluteDir(), QDir(ProgramFolder()));
}

TEST_F(BasReportTest, AReportRunsWithAReadOnlyProgramFolder)
{
    store(QStringLiteral("T1"), PlainTemplate);
    // The program folder is made read-only, to show that the runner never needs to write there.
    QFile::setPermissions(programFolder.path(), QFile::ReadOwner | QFile::ExeOwner);
    const QString pdf = QDir(outDir.path()).filePath(QStringLiteral("t1.pdf"));
    const bool exported = ExportReport(QStringLiteral("T1"), {}, pdf);
    const bool printed = PrintReport(QStringLiteral("T1"), {}, QStringLiteral("Impressora Inexistente"));
    // Write permission is restored straight after the two calls, before any check, so the fixture
    // can clean the folder whatever the results.
    QFile::setPermissions(programFolder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(exported) << ui->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("valor guardado")));
    EXPECT_FALSE(printed);
    // The export must produce no message at all; only the printer call adds its "Error".
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Error"), Ui::Icon::None, {}}}))
        << "only the missing printer fails, not the template file";
    // No .bin file may appear in the program folder.
    EXPECT_TRUE(QDir(programFolder.path()).entryList(QDir::Files).filter(QStringLiteral(".bin")).isEmpty());
}

TEST_F(BasReportTest, AHostileTemplateIsStoppedAndTheShopsDatabaseStaysAsItWas)
{
    // Templates come from the Reports Manager and from report files of anyone's making, and
    // POS_INV runs at every sale. Whatever their queries try, the report stops with the reason
    // and nothing anywhere has changed.
    const QString marker = QDir(outDir.path()).filePath(QStringLiteral("ran"));
    // Each case gives the statements of one template in order, plus a piece of text its error
    // message must contain.
    const struct {
        const char *name;
        QStringList queries;
        const char *reason;
    } cases[] = {
        {"CHAIN", {"commit and chain", "set transaction read write",
                   "update Config set CompanyName = 'ROUBADA' returning 1 as V", "commit and chain"}, "\"COMMIT\""},
        {"TABLE", {"commit and chain", "set transaction read write", "create table Roubo (x integer)"}, "\"COMMIT\""},
        {"WRITE", {"select 'x' as V", "update Config set CompanyName = 'ROUBADA' returning CompanyName as V"},
         "read-only transaction"},
        {"INTO", {"select 1 as V into Roubo"}, "read-only transaction"},
        {"TWO", {"select 'x' as V; update Config set CompanyName = 'ROUBADA'"}, "multiple commands"},
        {"KILL", {"select pg_terminate_backend(pid) as V from pg_stat_activity where pid <> pg_backend_pid()"},
         "permission denied for function pg_terminate_backend"},
        {"LIMIT", {"select set_config('statement_timeout', '0', false) as V", "select pg_sleep(40) as W"},
         "permission denied for function set_config"},
        {"SET", {"set statement_timeout = 0", "select pg_sleep(40) as V"}, "\"SET\""},
        {"LINK", {"select umoptions::text as V from pg_user_mappings"}, "permission denied for view pg_user_mappings"},
        {"HASH", {"select Pass as V from \"user\""}, "permission denied for table user"},
        {"ROLE", {"reset role", "update Config set CompanyName = 'ROUBADA'"}, "\"RESET\""},
        {"AUTH", {"set session authorization sa", "update Config set CompanyName = 'ROUBADA'"},
         "permission denied to set session authorization"},
        {"BEGIN", {"begin transaction", "update Config set CompanyName = 'ROUBADA'", "commit"}, "\"BEGIN\""},
        {"END", {"end transaction"}, "\"COMMIT\""},
        {"CALL", {"call SetDate()"}, "permission denied for procedure setdate"},
        {"DO", {"do $$ begin update Config set CompanyName = 'ROUBADA'; end $$"}, "permission denied for language plpgsql"},
        {"LOCK", {"select pg_advisory_lock(42) as V"}, "permission denied for function pg_advisory_lock"},
        {"LOBJ", {"select lo_import('/etc/hostname') as V"}, "permission denied for function lo_import"},
        {"PROGRAM", {QStringLiteral("copy (select 1) to program 'touch %1'").arg(marker)}, "pg_execute_server_program"},
        {"COPY", {"copy (select CompanyName from Config) to stdout"}, "COPY cannot run here."},
        {"SEQ", {"select nextval(pg_get_serial_sequence('reports', 'id')) as V"}, "permission denied for sequence"},
    };
    // The first statement becomes the "SQL" query and later ones become Q2, Q3, and so on.
    // Escaping keeps text such as "pid <> pg_backend_pid()" valid inside the XML.
    for (const auto &c : cases) {
        QByteArray xml = "<report title=\"Hostil\">\n  <connection name=\"DB\"/>\n";
        for (int i = 0; i < c.queries.size(); ++i)
            xml += QStringLiteral("  <query name=\"%1\">%2</query>\n")
                       .arg(i == 0 ? QStringLiteral("SQL") : QStringLiteral("Q%1").arg(i + 1), c.queries[i].toHtmlEscaped())
                       .toUtf8();
        xml += "  <band height=\"10\"><text width=\"100\" height=\"8\">hostil</text></band>\n</report>";
        store(QString::fromLatin1(c.name), xml);
    }
    store(QStringLiteral("T1"), PlainTemplate);

    // A superuser session outside the runner reads the state, so it sees only what was committed.
    auto su = TestCluster::get().superConnect(databaseName);
    // Joins an md5 of the Config row, the count of relations in public, the last value of the
    // Reports sequence and the large-object count. An update, a new table, a nextval or an
    // lo_import each changes the string.
    const auto state = [&] {
        return su->exec("select (select md5(c::text) from Config c) || (select count(*) from pg_class"
                        " where relnamespace = 'public'::regnamespace)::text"
                        " || (select last_value::text from pg_sequences where sequencename like 'reports%')"
                        " || (select count(*) from pg_largeobject_metadata)::text")
            .text(0, 0);
    };
    const QString before = state();
    // Counts advisory locks held by sessions of the report user, so a lock that outlives the
    // report changes the number.
    const auto advisoryLocks = [&] {
        return su->exec(Sql() << "select count(*) from pg_locks l join pg_stat_activity a on a.pid = l.pid"
                                 " where l.locktype = 'advisory' and a.usename = " << Settings::reportUser())
            .text(0, 0);
    };
    const QString locksBefore = advisoryLocks();
    // Another workstation's session, open all along.
    auto other = TestCluster::get().connectAs(Settings::databaseUser(), Settings::databasePassword(), databaseName);
    // For each case: exactly one step-10 error with the expected reason, unchanged state and
    // locks, the other session still alive, and then a normal report that still exports.
    for (const auto &c : cases) {
        ui->messages.clear();
        ShowReport(QString::fromLatin1(c.name), {});
        ASSERT_EQ(ui->messages.size(), 1) << c.name;
        EXPECT_TRUE(ui->messages[0].text.startsWith(QStringLiteral("Errro line : 10\r\n"))) << ui->messages[0].text.toStdString();
        EXPECT_TRUE(ui->messages[0].text.contains(QString::fromLatin1(c.reason))) << c.name << ": " << ui->messages[0].text.toStdString();
        EXPECT_EQ(state(), before) << c.name;
        EXPECT_EQ(advisoryLocks(), locksBefore) << c.name;
        // A terminated backend would make this statement throw.
        EXPECT_NO_THROW(other->exec("select 1")) << c.name << " reached another session";
        // The next report runs as before.
        ui->messages.clear();
        // The same after.pdf is rewritten on each round; only success matters.
        EXPECT_TRUE(ExportReport(QStringLiteral("T1"), {}, QDir(outDir.path()).filePath(QStringLiteral("after.pdf")))) << c.name;
    }
    // The PROGRAM case would have created this file had the copy run.
    EXPECT_FALSE(QFile::exists(marker));

    // The caller's statement runs the same way.
    ui->messages.clear();
    // The caller's statement is bound and run like a stored query, and it too must fail as
    // read-only with the state unchanged.
    Sql update;
    update << "update Config set CompanyName = " << QStringLiteral("ROUBADA") << " returning CompanyName as V";
    ShowReport(QStringLiteral("T1"), update);
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_TRUE(ui->messages[0].text.contains(QStringLiteral("read-only transaction"))) << ui->messages[0].text.toStdString();
    EXPECT_EQ(state(), before);
}

TEST_F(BasReportTest, AFailingLookupIsShownByTheAdapterAndThenAsStepFour)
{
    // Without the table, the lookup of any name fails before a template is found.
    exec("drop table Reports");
    ShowReport(QStringLiteral("A003"), {});
    // The database error comes first and names the table, followed by the runner's own step-4
    // error.
    ASSERT_EQ(ui->messages.size(), 2);
    EXPECT_TRUE(ui->messages[0].text.contains(QStringLiteral("reports"))) << ui->messages[0].text.toStdString();
    EXPECT_TRUE(ui->messages[1].text.startsWith(QStringLiteral("Errro line : 4\r\n")));
    EXPECT_EQ(ui->messages[1].icon, Ui::Icon::Error);
}

TEST_F(BasReportTest, ExportWritesThePdfAndRemovesTheTemplateFile)
{
    store(QStringLiteral("T1"), PlainTemplate);
    const QString pdf = QDir(outDir.path()).filePath(QStringLiteral("t1.pdf"));
    // Export returns true and writes the PDF without opening any dialog.
    EXPECT_TRUE(ExportReport(QStringLiteral("T1"), Sql::text(QStringLiteral("select 'exportado' as V")), pdf));
    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("valor exportado")));
    EXPECT_FALSE(QFile::exists(binFile(QStringLiteral("T1"))));
    // The folder "no/dir" does not exist, so writing fails at step 10; the single message also
    // shows that the first export added none.
    EXPECT_FALSE(ExportReport(QStringLiteral("T1"), {}, QDir(outDir.path()).filePath(QStringLiteral("no/dir/x.pdf"))));
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_TRUE(ui->messages[0].text.startsWith(QStringLiteral("Errro line : 10\r\nCannot write the PDF file")));
}
