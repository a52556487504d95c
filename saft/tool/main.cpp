// tillbook-saft: the SAF-T (AO) audit file of a period.
//
//   tillbook-saft --host H [--port P] --database D --from YYYY-MM-DD --to YYYY-MM-DD --out FILE
//
// The login is the program's (settings Database/User and Database/Password), unless PGUSER and
// PGPASSWORD are set; a password is never taken from the command line. Exit status 0 when the
// file was written (its document count and control sums go to stdout), 1 on a failure (the
// reason goes to stderr), 2 for wrong arguments.
#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "SaftExport.h"
#include "Settings.h"
#include "ToolConnection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tillbook-saft"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the SAF-T (AO) audit file of a period."));
    parser.addHelpOption();
    const ToolServerOptions server;
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("First day (YYYY-MM-DD)."), QStringLiteral("DATE"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("Last day (YYYY-MM-DD)."), QStringLiteral("DATE"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("File to write."), QStringLiteral("FILE"));
    parser.addOptions({server.host, server.port, server.database, from, to, out});
    parser.process(app);
    if (!HasRequiredOptions(parser, "tillbook-saft", {server.host, server.database, from, to, out}))
        return 2;
    const QDate first = QDate::fromString(parser.value(from), Qt::ISODate);
    const QDate last = QDate::fromString(parser.value(to), Qt::ISODate);

    ConnectTool(parser, server);
    int status = 0;
    try {
        const SaftTotals t = SaftExport::run(AppContext.Adapter->connectionParams(), first, last,
                                             QFileInfo(parser.value(out)).absoluteFilePath());
        std::printf("%d documentos; debito %s; credito %s\n", t.entries, qPrintable(t.debit.toFixed(2)),
                    qPrintable(t.credit.toFixed(2)));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tillbook-saft: %s\n", ErrorText(e).toLocal8Bit().constData());
        status = 1;
    }
    AppContext.reset();
    return status;
}
