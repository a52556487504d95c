// tillbook-agt-standin: the stand-in of the tax authority's electronic invoicing service, for the
// demo and for trying the program without the real service.
//
//   TILLBOOK_AGT_PASSWORD=... tillbook-agt-standin --nif NIF --user USER --taxpayer-key PUB.pem
//       --software-key PUB.pem [--port 8089] [--listen 127.0.0.1] [--state FILE] [--processing-ms 500]
//       [--tls-cert CERT.pem --tls-key KEY.pem] [--fail 500|garbage|hang] [--invalid "FT 26S0001/3"]...
//
// The password of the shop's login comes from the environment, never the command line. The public
// keys are PEM files; --state keeps the series and the registered documents across restarts.
// Stop it with Ctrl+C (or a signal): the program then finds the service out of reach.
#include "AgtStandIn.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <cstdio>

// Exit codes: 2 when a required argument is missing, 1 when a key, the TLS key or the port cannot
// be had; otherwise the event loop's result.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tillbook-agt-standin"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in of the AGT's electronic invoicing service."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port (default 8089)."), QStringLiteral("N"), QStringLiteral("8089"));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address (default 127.0.0.1)."), QStringLiteral("ADDR"),
                                    QStringLiteral("127.0.0.1"));
    const QCommandLineOption nif(QStringLiteral("nif"), QStringLiteral("The shop's NIF."), QStringLiteral("NIF"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("The shop's login (password: TILLBOOK_AGT_PASSWORD)."),
                                  QStringLiteral("USER"));
    const QCommandLineOption taxpayerKey(QStringLiteral("taxpayer-key"), QStringLiteral("The shop's public key (PEM)."),
                                         QStringLiteral("FILE"));
    const QCommandLineOption softwareKey(QStringLiteral("software-key"), QStringLiteral("The producer's public key (PEM)."),
                                         QStringLiteral("FILE"));
    const QCommandLineOption state(QStringLiteral("state"), QStringLiteral("File that keeps series and documents."), QStringLiteral("FILE"));
    const QCommandLineOption processing(QStringLiteral("processing-ms"), QStringLiteral("Time to check a request (default 500)."),
                                        QStringLiteral("MS"), QStringLiteral("500"));
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"), QStringLiteral("Serve HTTPS with this certificate."), QStringLiteral("FILE"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"), QStringLiteral("The certificate's key."), QStringLiteral("FILE"));
    const QCommandLineOption fail(QStringLiteral("fail"), QStringLiteral("Misbehave: 500, garbage or hang."), QStringLiteral("HOW"));
    const QCommandLineOption invalid(QStringLiteral("invalid"), QStringLiteral("Find this document invalid (repeatable)."),
                                     QStringLiteral("DOC"));
    parser.addOptions({port, listen, nif, user, taxpayerKey, softwareKey, state, processing, tlsCert, tlsKey, fail, invalid});
    parser.process(app);

    // An empty variable counts as missing, the same as an unset one.
    const QString password = qEnvironmentVariable("TILLBOOK_AGT_PASSWORD");
    if (parser.value(nif).isEmpty() || parser.value(user).isEmpty() || password.isEmpty() || parser.values(taxpayerKey).isEmpty()
        || parser.values(softwareKey).isEmpty()) {
        std::fprintf(stderr, "tillbook-agt-standin: --nif, --user, --taxpayer-key, --software-key and TILLBOOK_AGT_PASSWORD are needed\n");
        return 2;
    }
    // Only one taxpayer is registered; every --taxpayer-key file goes into its key list.
    AgtStandIn standIn;
    // An EInvoiceError thrown while loading or adding the keys ends the program with code 1 and
    // its message.
    try {
        AgtStandIn::Taxpayer t{parser.value(user), password, parser.value(nif), {}};
        for (const QString &f : parser.values(taxpayerKey))
            t.keys << AgtKey::fromFile(f);
        standIn.addTaxpayer(t);
        for (const QString &f : parser.values(softwareKey))
            standIn.addSoftwareKey(AgtKey::fromFile(f));
    } catch (const EInvoiceError &e) {
        std::fprintf(stderr, "tillbook-agt-standin: %s\n", qUtf8Printable(e.message()));
        return 1;
    }
    standIn.setProcessingMs(parser.value(processing).toInt());
    if (parser.isSet(state))
        standIn.setStateFile(parser.value(state));
    // The key is read from --tls-key; when that option is missing, the empty file name fails to
    // open and the program stops. Only the first certificate in the file is used, and the key is
    // read as an RSA PEM key. This has to happen before start(), because TLS takes effect from the
    // next start().
    if (parser.isSet(tlsCert)) {
        QFile key(parser.value(tlsKey));
        if (!key.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "tillbook-agt-standin: cannot read %s\n", qUtf8Printable(key.fileName()));
            return 1;
        }
        standIn.setTls(QSslCertificate::fromPath(parser.value(tlsCert)).value(0), QSslKey(key.readAll(), QSsl::Rsa));
    }
    // Any other --fail value is ignored. "hang" is set on the HTTP layer and is not one of the
    // Fault values.
    const QString how = parser.value(fail);
    if (how == QLatin1String("500"))
        standIn.setFault(AgtStandIn::Fault::ServerError);
    else if (how == QLatin1String("garbage"))
        standIn.setFault(AgtStandIn::Fault::Garbage);
    else if (how == QLatin1String("hang"))
        standIn.setHang(true);
    // Each document gets the default error code and text of markInvalid.
    for (const QString &doc : parser.values(invalid))
        standIn.markInvalid(doc);
    // A port value that is not a number becomes 0, which asks for any free port.
    if (!standIn.start(quint16(parser.value(port).toUInt()), QHostAddress(parser.value(listen)))) {
        std::fprintf(stderr, "tillbook-agt-standin: cannot listen on %s:%s\n", qUtf8Printable(parser.value(listen)),
                     qUtf8Printable(parser.value(port)));
        return 1;
    }
    std::printf("AGT stand-in at %s\n", qUtf8Printable(standIn.baseUrl()));
    // Flushed so that a script reading a pipe sees the URL at once, instead of when the buffer
    // fills.
    std::fflush(stdout);
    return QCoreApplication::exec();
}
