/*
 * Runs the tillbook-report executable as a child process against the test's database, then checks
 * its exit status, its standard error and the PDF it writes. `run` gives the child its own
 * environment: temporary home and config folders, the database user and password through the PG
 * variables, and the offscreen Qt platform. It then waits up to a minute for the child to finish.
 * `connection` supplies the host, port and database arguments of the shared test cluster, and
 * `out` receives the PDFs. One test renders stored reports with and without `--sql`. The other
 * checks that failures exit with status 1 or 2, report the runner's message and never reveal the
 * password.
 */
#include "PdfText.h"
#include "Settings.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

/// tillbook-report run against the test's database.
class ReportToolTest : public DemoDbTest {
protected:
    // Outcome of one run; the defaults (status -1, empty err) are what a timeout returns.
    struct Result {
        int status = -1;
        QString err;
    };

    // The password defaults to the configured one; passing another exercises a login failure
    // without touching the settings.
    Result run(const QStringList &args, const QString &password = Settings::databasePassword())
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path()); // no settings of the person running the tests
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        env.insert(QStringLiteral("PGUSER"), Settings::databaseUser());
        // The password reaches the child only through the environment, never as an argument, so
        // the failure test can check whether stderr echoes it.
        env.insert(QStringLiteral("PGPASSWORD"), password);
        // The offscreen platform lets the tool load Qt's GUI parts and render without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        // The tool is expected in ../bin relative to the folder holding the test executable.
        p.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/tillbook-report")), args);
        if (!p.waitForFinished(60000))
            return {};
        // A crash gives status -1 whatever the exit code; stderr is decoded with the local 8-bit
        // encoding.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardError())};
    }

    QStringList connection() const
    {
        const TestCluster &c = TestCluster::get();
        return {QStringLiteral("--host"), c.host, QStringLiteral("--port"), QString::number(c.port),
                QStringLiteral("--database"), databaseName};
    }

    QTemporaryDir home;
    QTemporaryDir out;
};

} // namespace

TEST_F(ReportToolTest, RendersAStoredReportWithTheGivenQueryToAPdf)
{
    // Takes the lowest Header ID with a non-empty Note1 and then its system code, which the
    // rendered invoice must show after "N.º ".
    const int id = scalar("select min(ID) from Header where Note1 <> ''").toInt();
    const QString code = scalar(Sql() << "select CodigoSystema from Header where ID = " << id).toString();
    const QString pdf = out.filePath(QStringLiteral("a003.pdf"));
    const Result r = run(connection() << QStringLiteral("--report") << QStringLiteral("A003") << QStringLiteral("--sql")
                                      << QStringLiteral("select * from VwFullInvoice where ID = %1").arg(id)
                                      << QStringLiteral("--pdf") << pdf);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // simplified() collapses the PDF text's line breaks and runs of spaces, so "N.º " followed by
    // the code matches however the layout splits them.
    const QString text = PdfText(pdf).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("N.º ") + code)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ORIGINAL")));
    // PdfInfo returns the value of the "Page size" field, which ends in "(A4)" for an A4 page.
    EXPECT_TRUE(PdfInfo(pdf, QStringLiteral("Page size")).endsWith(QStringLiteral("(A4)")));

    // Without --sql the template's own query runs.
    const QString own = out.filePath(QStringLiteral("a007.pdf"));
    EXPECT_EQ(run(connection() << QStringLiteral("--report") << QStringLiteral("A007") << QStringLiteral("--pdf") << own).status, 0);
    EXPECT_TRUE(PdfText(own).contains(QStringLiteral("RELATÓRIO DE GASTOS")));
}

TEST_F(ReportToolTest, FailuresExitNonZeroWithTheRunnersMessageAndNoPassword)
{
    const QString pdf = out.filePath(QStringLiteral("x.pdf"));
    // An unknown report code gives status 1 and exactly this message, with nothing else on stderr.
    Result r = run(connection() << QStringLiteral("--report") << QStringLiteral("NAO_HA") << QStringLiteral("--pdf") << pdf);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Report not found."));

    // A query on a missing relation also gives status 1. PostgreSQL folds the unquoted NaoHa to
    // "naoha" in its message, which the runner prefixes with its own line marker.
    r = run(connection() << QStringLiteral("--report") << QStringLiteral("A003") << QStringLiteral("--sql")
                         << QStringLiteral("select * from NaoHa") << QStringLiteral("--pdf") << pdf);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Errro line : 10\nrelation \"naoha\" does not exist"))) << r.err.toStdString();
    // A failed render must leave no PDF behind.
    EXPECT_FALSE(QFile::exists(pdf));

    const QString secret = QStringLiteral("WrongSecret77");
    // A wrong password fails at a different runner line (4), and stderr must not contain the
    // secret itself.
    r = run(connection() << QStringLiteral("--report") << QStringLiteral("A003") << QStringLiteral("--pdf") << pdf, secret);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Errro line : 4"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(secret)) << r.err.toStdString();

    // Without connection arguments the tool stops at argument checking with status 2 and names the
    // missing --host.
    r = run({QStringLiteral("--report"), QStringLiteral("A003")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("--host is required"))) << r.err.toStdString();
}
