// tillbook-passwd [--login-key FILE]: reads a password from standard input (first line) and
// prints the code the program stores for it in "user".Pass and, with the workstations' login key,
// its lookup key for "user".PassKey on a second line. Used to set the administrator's password
// when a shop's database is set up, and by IT staff to reset a forgotten one.
#include "BasSecurity.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints the stored code of the password read on standard input."));
    parser.addHelpOption();
    const QCommandLineOption keyFile(QStringLiteral("login-key"),
                                     QStringLiteral("The workstations' login key: print the lookup key too."),
                                     QStringLiteral("FILE"));
    parser.addOption(keyFile);
    parser.process(app);

    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString password = in.readLine();
    if (password.trimmed().isEmpty()) {
        err << "tillbook-passwd: the password must not be blank\n";
        return 2;
    }
    if (const QString refusal = PasswordTypingRefusal(password); !refusal.isEmpty()) {
        err << "tillbook-passwd: " << refusal << '\n';
        return 2;
    }
    try {
        const QString lookupKey = parser.isSet(keyFile) ? PasswordLookupKey(password, ReadLoginKey(parser.value(keyFile)))
                                                        : QString();
        out << EncodePassword(password) << '\n';
        if (!lookupKey.isEmpty())
            out << lookupKey << '\n';
    } catch (const std::exception &e) {
        err << "tillbook-passwd: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
