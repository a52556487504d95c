// tillbook-exchange, as a scheduled job or the head office's script runs it: the screens' checks
// and messages, and exit status 0 only when the work was done.
#include "ExchangeTestBase.h"
#include "MasterDataFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

namespace {

class ExchangeToolTest : public ExchangeDbTest {
protected:
    // status stays -1 when the child process does not finish in time or does not exit normally.
    struct Run {
        int status = -1;
        QString out;
        QString err;
    };

    /// Runs the program with this test's settings (exchange password, signing key, login) on
    /// this test's database.
    Run tool(QStringList args)
    {
        const TestCluster &c = TestCluster::get();
        const QString app = QString::fromLatin1(Settings::Application);
        // sync writes this test's settings to disk, so there is a settings file to copy for the
        // child process.
        QSettings(app, app).sync();
        QDir(home.path()).mkpath(app);
        // The old copy is removed first because QFile::copy does not overwrite a file that already
        // exists.
        QFile::remove(home.filePath(app + QLatin1Char('/') + app + QStringLiteral(".conf")));
        QFile::copy(QSettings(app, app).fileName(), home.filePath(app + QLatin1Char('/') + app + QStringLiteral(".conf")));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With HOME and XDG_CONFIG_HOME pointing at the temporary home, the child process reads
        // the copied settings and not the user's own.
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        // The database login reaches the tool through the PostgreSQL environment variables, not
        // through its arguments.
        env.insert(QStringLiteral("PGUSER"), Settings::databaseUser());
        env.insert(QStringLiteral("PGPASSWORD"), Settings::databasePassword());
        p.setProcessEnvironment(env);
        args << QStringLiteral("--host") << c.host << QStringLiteral("--port") << QString::number(c.port)
             << QStringLiteral("--database") << databaseName;
        // The binary is found relative to the test executable's directory.
        p.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/tillbook-exchange")), args);
        Run r;
        // When the process has not finished after 120 s, the empty Run is returned with its status
        // of -1.
        if (!p.waitForFinished(120000))
            return r;
        r.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        r.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return r;
    }

    QTemporaryDir home;
};

TEST_F(ExchangeToolTest, EachCommandSucceedsWithStatusZeroAndFailsWithTheScreensMessage)
{
    // The last day that has documents, in the ISO form the tool takes on its command line.
    const QString day = scalar("select max(Date) from Header").toDate().toString(Qt::ISODate);
    const QString sales = path(QStringLiteral("day.mdb"));

    Run r = tool({QStringLiteral("export"), day, sales});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Ja esta...\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral(" documentos, "))) << r.out.toStdString();
    EXPECT_TRUE(QFile::exists(sales));

    // The day after the business date is refused with status 1, and no file is left behind.
    r = tool({QStringLiteral("export"), AppContext.BusinessDate.addDays(1).toString(Qt::ISODate), path(QStringLiteral("later.mdb"))});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, QStringLiteral("tillbook-exchange: Data noa esta valido."));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("later.mdb"))));

    // this shop's own file
    const QString before = shopState();
    // A file that this shop exported itself is refused, and shopState is unchanged.
    r = tool({QStringLiteral("import"), sales});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("foi exportado por esta loja"))) << r.err.toStdString();
    EXPECT_EQ(shopState(), before);

    // a master data file without its tax table, then the whole file
    const QString master = path(QStringLiteral("master.mdb"));
    writeOfficeMasterFile(master);
    const QString broken = path(QStringLiteral("broken.mdb"));
    ASSERT_TRUE(QFile::copy(master, broken));
    // ReadWrite access is needed here because a file opened without it takes no changes.
    ExchangeFile::open(broken, Settings::exchangePassword(), ExchangeFile::Access::ReadWrite)->exec(QStringLiteral("drop table TaxTableEntry"));
    // A refresh from a file that lacks a table fails as a whole, with status 1: the error output
    // ends with the failure and the line saying nothing was changed.
    r = tool({QStringLiteral("refresh"), broken});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.endsWith(QStringLiteral("tillbook-exchange: O ficheiro noa tem a tabela TaxTableEntry.\n"
                                              "Nada foi alterado: a loja continua a vender com os dados anteriores.")))
        << r.err.toStdString();
    EXPECT_EQ(shopState(), before);

    // The same file without the change refreshes with status 0 and reports its counts on standard
    // output.
    r = tool({QStringLiteral("refresh"), master});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Operation Complete.\nProdutos novos: "))) << r.out.toStdString();

    // a command without its file
    EXPECT_EQ(tool({QStringLiteral("import")}).status, 2);
}

} // namespace
