// tillbook-einvoice: the shop's sender of documents to the tax authority, without a window, for
// the shop's server (a service that runs all day) when no workstation should send.
//
//   tillbook-einvoice --host H [--port P] --database D
//
// It takes the service's settings (section EInvoice: address, login, keys) and the database login
// of the program's settings, or PGUSER/PGPASSWORD; nothing secret comes from the command line. It
// runs until stopped; while another sender works for the same shop it waits.
#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "EInvoiceSender.h"
#include "EInvoiceSettings.h"
#include "ToolConnection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tillbk"));
    QCoreApplication::setApplicationName(QStringLiteral("Tillbk")); // the program's settings
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Registers the shop's documents with the AGT."));
    parser.addHelpOption();
    const ToolServerOptions server;
    parser.addOptions({server.host, server.port, server.database});
    parser.process(app);
    if (!HasRequiredOptions(parser, "tillbook-einvoice", {server.host, server.database}))
        return 2;
    ConnectTool(parser, server);

    EInvoiceSettings s = EInvoiceSettings::load();
    EInvoiceSender::Options o;
    try {
        s.loadShop();
        o.builder = std::make_shared<const AgtRequestBuilder>(s.builder());
    } catch (const EInvoiceError &e) {
        std::fprintf(stderr, "tillbook-einvoice: %s\n", qUtf8Printable(e.message()));
        return 1;
    } catch (const DbError &e) {
        std::fprintf(stderr, "tillbook-einvoice: %s\n", qUtf8Printable(e.message()));
        return 1;
    }
    if (const QString problem = s.endpoint().problem(); !problem.isEmpty()) {
        std::fprintf(stderr, "tillbook-einvoice: %s\n", qUtf8Printable(problem));
        return 1;
    }
    o.database = AppContext.Adapter->connectionParams();
    o.endpoint = s.endpoint();
    o.batchSize = s.batchSize;
    o.contingencyAfterMs = s.contingencyAfterSeconds * 1000;
    EInvoiceSender sender(o);
    sender.start();
    std::printf("tillbook-einvoice: sending the documents of %s to %s\n", qUtf8Printable(s.taxpayer),
                qUtf8Printable(s.url));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
