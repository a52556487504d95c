// tillbook-passwd: reads a password from standard input (first line) and prints the code the
// program stores for it in "user".Pass. Used to set the administrator's password when a shop's
// database is set up, and by IT staff to reset a forgotten one.
#include "BasSecurity.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString password = in.readLine();
    if (password.trimmed().isEmpty() || password.contains(QLatin1Char('\''))) {
        err << "tillbook-passwd: the password must not be blank nor hold an apostrophe\n";
        return 2;
    }
    out << EncodePassword(password) << '\n';
    return 0;
}
