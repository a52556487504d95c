// tillbook-verify: checks the signature chains of a shop's documents.
//
//   tillbook-verify --host H [--port P] --database D [--key FILE] [--sign-unsigned-series]
//
// Walks every series (invoices, credit notes, proformas...) in number order and prints, for each
// series whose chain breaks, the first document at fault and why: a missing number, no
// signature, dates out of order, a total that is not the sum of its lines, lines or a client
// changed since the document was sealed, a signature that does not verify, a seal that does not
// chain; and every series whose counter is past its last document (the last one deleted). Exit
// status 1 then, 0 and "OK" when every chain holds. --key names the PEM key (private or public; default:
// the setting Signing/KeyFile, else signing-key.pem beside the program). --sign-unsigned-series first signs, in order, the documents that
// carry no signature yet (documents loaded before signing began, such as demo data).
// The login is the program's (settings Database/User and Database/Password), unless PGUSER and
// PGPASSWORD are set.

#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "DocumentSigner.h"
#include "Settings.h"
#include "ToolConnection.h"
#include "SignatureChain.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tillbook-verify"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Checks the signature chains of a Tillbook shop database."));
    parser.addHelpOption();
    const ToolServerOptions server;
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("PEM key file (default: setting Signing/KeyFile)."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption signUnsigned(QStringLiteral("sign-unsigned-series"),
                                          QStringLiteral("Sign the documents that carry no signature yet, in order."));
    parser.addOptions({server.host, server.port, server.database, key, signUnsigned});
    parser.process(app);
    if (!HasRequiredOptions(parser, "tillbook-verify", {server.host, server.database}))
        return 2;

    ConnectTool(parser, server);

    int status = 0;
    try {
        const QString keyFile = parser.isSet(key) ? parser.value(key) : DocumentSigner::keyFileSetting();
        const DocumentSigner signer = DocumentSigner::fromFile(
            keyFile, Settings::GetSetting(QString::fromLatin1(Settings::Signing), QString::fromLatin1(Settings::KeyVersion),
                                          QStringLiteral("1")));
        if (parser.isSet(signUnsigned)) {
            const int n = SignatureChain::signUnsigned(*AppContext.Adapter, signer);
            std::printf("%d documento(s) assinado(s)\n", n);
        }
        const QList<ChainFault> faults = SignatureChain::verify(*AppContext.Adapter, signer);
        for (const ChainFault &f : faults)
            std::printf("%s\n", f.text().toUtf8().constData());
        if (faults.isEmpty())
            std::printf("OK\n");
        status = faults.isEmpty() ? 0 : 1;
    } catch (const SigningError &e) {
        std::fprintf(stderr, "tillbook-verify: %s\n", e.message().toUtf8().constData());
        status = 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tillbook-verify: %s\n", ErrorText(e).toUtf8().constData());
        status = 2;
    }
    AppContext.reset();
    return status;
}
