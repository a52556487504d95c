#include "Startup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tillbk"));
    QCoreApplication::setApplicationName(QStringLiteral("Tillbk"));
    return RunTillbook();
}
