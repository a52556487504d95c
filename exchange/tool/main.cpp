// tillbook-exchange: exchange files from the command line, for scheduled runs and the head
// office's scripts. Each command does what its screen does, with the same checks and messages,
// and exits with 0 only when it succeeded.
//
//   tillbook-exchange export DATE FILE --host H [--port P] --database D
//       writes the day's sales file (DATE as YYYY-MM-DD, at most the business date)
//   tillbook-exchange import FILE --host H [--port P] --database D [--operator NAME]
//       imports another installation's sales file (the operator, by name, takes the sales of
//       operators this shop does not have; the built-in administrator by default)
//   tillbook-exchange refresh FILE --host H [--port P] --database D
//       refreshes the shop's master data from the head office's master data file
//   tillbook-exchange masterdata FILE --host H [--port P] --database D
//       writes the head office's master data file from an office database, for a shop that
//       refreshes from a file
//   tillbook-exchange template FILE
//       writes the empty keyed template (the build puts one, named Export, beside the program)
//   tillbook-exchange tables FILE
//       lists the tables of an exchange file and their rows
//
// The key is the exchange password (setting Exchange/Password). The database login is the
// program's (settings Database/User and Database/Password) unless PGUSER and PGPASSWORD are set.
// Steps go to standard error, the outcome to standard output (success) or standard error.
#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "DocumentSigner.h"
#include "ExchangeFile.h"
#include "ExchangeJob.h"
#include "ExchangeScreen.h"
#include "FrmImportSale.h"
#include "MasterDataFile.h"
#include "MasterDataRefresh.h"
#include "ProgramFolder.h"
#include "SalesExport.h"
#include "SalesImport.h"
#include "Settings.h"
#include "ToolConnection.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QFileInfo>
#include <csignal>
#include <cstdio>

namespace {

constexpr const char *Tool = "tillbook-exchange";

/// The job of the running command, for Ctrl+C.
ExchangeJob *RunningJob = nullptr;

extern "C" void stopJob(int)
{
    if (RunningJob)
        RunningJob->cancel();
}

int fail(const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", Tool, qPrintable(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
    return 1;
}

int done(const QString &text)
{
    std::printf("%s\n", qPrintable(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
    return 0;
}

int listTables(const QString &path)
{
    auto file = ExchangeFile::open(path, Settings::exchangePassword());
    const QStringList tables = file->tables();
    for (const QString &t : tables) {
        ExchangeTableReader reader(*file, t, {});
        std::printf("%s\t%lld\n", qPrintable(t), static_cast<long long>(reader.rowCount()));
    }
    return 0;
}

/// A job that prints its steps, stopped by Ctrl+C.
struct ToolJob {
    ExchangeJob job;
    ToolJob()
    {
        job.onStep([](const QString &step) { std::fprintf(stderr, "%s\n", qPrintable(step)); });
        RunningJob = &job;
        std::signal(SIGINT, stopJob);
        std::signal(SIGTERM, stopJob);
    }
    ~ToolJob() { RunningJob = nullptr; }
};

int exportDay(const QString &dayText, const QString &path)
{
    const QDate day = QDate::fromString(dayText, Qt::ISODate);
    Recordset business = AppContext.Adapter->query("select BusinessDate()");
    business.moveFirst();
    if (!SalesExport::DayAllowed(day, business.value(0).toDate()))
        return fail(QStringLiteral("Data noa esta valido."));
    const QString templ = ProgramFile(QStringLiteral("Export"));
    if (!CanWriteExchangeFile(path, templ))
        return fail(QStringLiteral("Can not prepare the destination file. check your permission to write at the "
                                   "selected location."));
    ToolJob run;
    try {
        const SalesFileCounts counts =
            SalesExport::Write(path, Settings::exchangePassword(), templ, *AppContext.Adapter, day, &run.job);
        return done(QStringLiteral("Ja esta...\r\n") + counts.text() + QLatin1Char('.'));
    } catch (...) {
        return fail(ExportFailureText(std::current_exception()));
    }
}

int importFile(const QString &path, const QString &operatorName)
{
    qint32 user = 1; // the built-in administrator
    if (!operatorName.isEmpty()) {
        Sql q;
        q << "select ID from \"user\" where Name = " << operatorName;
        Recordset rs = AppContext.Adapter->query(q);
        if (rs.recordCount() == 0)
            return fail(QStringLiteral("O operador %1 noa existe.").arg(operatorName));
        rs.moveFirst();
        user = rs.value(0).toInt();
    }
    ToolJob run;
    try {
        const SalesFileCounts counts =
            SalesImport::Import(*AppContext.Adapter, path, Settings::exchangePassword(), user, run.job);
        return done(FrmImportSale::DoneText(counts));
    } catch (const ExchangeCancelled &) {
        return fail(QStringLiteral("Importacao cancelada: nada foi importado."));
    } catch (const SigningError &e) {
        return fail(e.message());
    }
}

int refreshFile(const QString &path)
{
    ToolJob run;
    try {
        const RefreshSummary summary =
            MasterDataRefresh::FromFile(*AppContext.Adapter, path, Settings::exchangePassword(), run.job);
        AppContext.Adapter->execute("update Config set DataUpToDate = 1 ");
        return done(QStringLiteral("Operation Complete.\r\n") + summary.text());
    } catch (const RefreshError &e) {
        return fail(e.message() + QStringLiteral("\r\n") + e.outcome());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(Tool));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tillbook exchange files: export, import, refresh, masterdata, "
                                                    "template, tables."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("export DATE FILE | import FILE | refresh FILE | masterdata FILE | "
                                                "template FILE | tables FILE"));
    const ToolServerOptions server;
    const QCommandLineOption operatorOption(QStringLiteral("operator"),
                                            QStringLiteral("import: the operator who imports (by name)."),
                                            QStringLiteral("NAME"));
    parser.addOptions({server.host, server.port, server.database, operatorOption});
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    const int expected = command == u"export" ? 3 : 2;
    if (args.size() != expected) {
        std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
        return 2;
    }
    const QString path = QFileInfo(args.last()).absoluteFilePath();
    try {
        if (command == u"template") {
            ExchangeFile::makeTemplate(path, Settings::exchangePassword());
            return 0;
        }
        if (command == u"tables")
            return listTables(path);
        if (command != u"masterdata" && command != u"export" && command != u"import" && command != u"refresh") {
            std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
            return 2;
        }
        if (!HasRequiredOptions(parser, Tool, {server.host, server.database}))
            return 2;
        ConnectTool(parser, server);
        int status = 1;
        if (command == u"masterdata") {
            MasterDataFile::Write(path, Settings::exchangePassword(), ProgramFile(QStringLiteral("Export")),
                                  *AppContext.Adapter);
            status = 0;
        } else if (command == u"export") {
            status = exportDay(args[1], path);
        } else if (command == u"import") {
            status = importFile(path, parser.value(operatorOption));
        } else {
            status = refreshFile(path);
        }
        AppContext.reset();
        return status;
    } catch (const std::exception &e) {
        AppContext.reset();
        return fail(ErrorText(e));
    }
}
